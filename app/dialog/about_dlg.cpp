/*
 * Builds the about box with each widget placed in dialog units and converted to pixels for the
 * dialog's font. It then widens the box to fit the labels and pins OK to the right edge.
 */
#include "about_dlg.h"

#include "app_icons.h"
#include "dialog_units.h"
#include "harkling_version.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QStringLiteral("About Harkling"));
    const DialogBaseUnits base = dialogBaseUnits(font());
    // The same dialog-unit rectangle gives larger pixel sizes with a larger font, so the layout
    // scales with the font.
    auto place = [&base](QWidget* widget, int x, int y, int w, int h) {
        widget->setGeometry(dialogRectToPixels(QRect(x, y, w, h), base));
    };

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IDR_MAINFRAME"));
    icon->setPixmap(makeAppIcon().pixmap(32, 32));
    place(icon, 14, 14, 21, 20);

    auto* name = new QLabel(QStringLiteral("Harkling, Version ") + QString::fromLatin1(kHarklingVersion), this);
    name->setObjectName(QStringLiteral("IDC_STATIC_VERSION"));
    place(name, 42, 14, 150, 8);

    auto* what = new QLabel(QStringLiteral("Finds known short sounds in long recordings."), this);
    what->setObjectName(QStringLiteral("IDC_STATIC_ABOUT"));
    place(what, 42, 26, 150, 8);

    // Text never clips: a line wider than its box in this font widens the
    // box, and the OK button stays at the right edge.
    QRect box = dialogRectToPixels(QRect(0, 0, 200, 62), base);
    // The margin is the pixel width of 7 dialog units, which is used on the right of both the
    // labels and the button.
    const int margin = dialogRectToPixels(QRect(0, 0, 7, 7), base).width();
    for (QLabel* label : {name, what}) {
        label->resize(std::max(label->width(), label->sizeHint().width()),
                      std::max(label->height(), label->sizeHint().height()));
        // right() + 1 is the label's exclusive right edge, so the box is at least that plus one
        // margin wide.
        box.setWidth(std::max(box.width(), label->geometry().right() + 1 + margin));
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    place(ok, 143, 41, 50, 14);
    // OK keeps its vertical place from the layout, but its x is recomputed from the box width,
    // which the label loop may have increased.
    ok->move(box.width() - margin - ok->width(), ok->y());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(box.size());
    ok->setFocus();
}
