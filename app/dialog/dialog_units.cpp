/*
 * Measures a font's dialog base units and turns rectangles in dialog units into pixels with them.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>

DialogBaseUnits dialogBaseUnits(const QFont& font)
{
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    const int letters = static_cast<int>(kLetters.size());
    DialogBaseUnits base;
    // Adding half the count before dividing rounds to nearest: 290 px over 52 letters gives (290 +
    // 26) / 52 = 6.
    base.x = (metrics.horizontalAdvance(kLetters) + letters / 2) / letters;
    base.y = metrics.height();
    if (base.x < 1) base.x = 1;
    if (base.y < 1) base.y = 1;
    return base;
}

QRect dialogRectToPixels(const QRect& units, const DialogBaseUnits& base)
{
    return QRect(units.x() * base.x / 4, units.y() * base.y / 8, units.width() * base.x / 4,
                 units.height() * base.y / 8);
}
