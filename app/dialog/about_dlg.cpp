#include "about_dlg.h"

#include "app_icons.h"
#include "dialog_units.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QStringLiteral("About Harkling"));
    const DialogBaseUnits base = dialogBaseUnits(font());
    auto place = [&base](QWidget* widget, int x, int y, int w, int h) {
        widget->setGeometry(dialogRectToPixels(QRect(x, y, w, h), base));
    };

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IDR_MAINFRAME"));
    icon->setPixmap(makeAppIcon().pixmap(32, 32));
    place(icon, 14, 14, 21, 20);

    auto* name = new QLabel(QStringLiteral("Harkling, Version 1.0.0.1"), this);
    name->setObjectName(QStringLiteral("IDC_STATIC_VERSION"));
    place(name, 42, 14, 150, 8);

    auto* what = new QLabel(QStringLiteral("Finds known short sounds in long recordings."), this);
    what->setObjectName(QStringLiteral("IDC_STATIC_ABOUT"));
    place(what, 42, 26, 150, 8);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    place(ok, 143, 41, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(dialogRectToPixels(QRect(0, 0, 200, 62), base).size());
    ok->setFocus();
}
