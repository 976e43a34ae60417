/*
 * Draws every icon in code with one helper that renders at five pixmap sizes. Each make function
 * passes a lambda that paints in 32-unit coordinates.
 */
#include "app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Draws on a 32 x 32 canvas scaled to the pixmap size, so every size of an
// icon has the same picture.
template <typename Draw>
QIcon drawIcon(Draw draw)
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // At size 16 the scale is 0.5, so the 32-unit canvas fills the 16-pixel pixmap.
        painter.scale(size / 32.0, size / 32.0);
        draw(painter);
        // The painter is ended before the pixmap is handed to the icon, so all painting on it is
        // finished first.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon makeAppIcon()
{
    return drawIcon([](QPainter& p) {
        // Rounded tile.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x5f, 0xa8));
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        // A short burst of sound: bars of uneven height.
        p.setBrush(QColor(0xd8, 0xe8, 0xff));
        const int heights[] = {6, 12, 20, 14, 8, 16, 10};
        for (int i = 0; i < 7; ++i) {
            const double h = heights[i];
            // Seven bars 2.2 units wide start at x = 4 in steps of 3.2, with the last one at 23.2,
            // and each is centred on y = 16.
            p.drawRoundedRect(QRectF(4 + i * 3.2, 16 - h / 2, 2.2, h), 1, 1);
        }
        // Magnifying glass over the burst.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xff, 0xc4, 0x2e), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(19, 14), 7, 7);
        // The handle starts at (24, 19), close to where the ring of radius 7 around (19, 14) meets
        // the diagonal at about (23.9, 18.9).
        p.drawLine(QPointF(24, 19), QPointF(29, 24));
    });
}

QIcon makeLearntIcon()
{
    return drawIcon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x9d, 0x44));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        QPainterPath tick;
        // The tick runs down to (14, 21.5) and then up to (23, 11), with round joins at the bend.
        tick.moveTo(9, 16.5);
        tick.lineTo(14, 21.5);
        tick.lineTo(23, 11);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    });
}

QIcon makeRefusedIcon()
{
    return drawIcon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc6, 0x28, 0x28));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    });
}
