#pragma once
// The about box: the program's icon, name and version, and an OK button.
// Shown modally from the main dialog's window menu; closing it returns to
// the main dialog.

#include <QDialog>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
