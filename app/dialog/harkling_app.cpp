#include "harkling_app.h"

#include "app_icons.h"
#include "dialog_settings.h"
#include "harkling_dlg.h"
#include "qt_file_chooser.h"

#include <QSettings>

#include <memory>

CHarklingApp::CHarklingApp(int& argc, char** argv) : QApplication(argc, argv) {}

int CHarklingApp::InitInstance()
{
    setWindowIcon(makeAppIcon());
    // Remembered between runs: folders, samples, input, threshold, geometry.
    QSettings store(QStringLiteral("Harkling"), QStringLiteral("Harkling"));
    CHarklingDlg dialog(std::make_unique<CQtFileChooser>());
    // Qt has taken its own options out of the arguments by now.
    dialog.ApplySettings(WithOpenedFiles(ReadDialogSettings(store), arguments().mid(1)));
    dialog.exec();
    WriteDialogSettings(store, dialog.CurrentSettings());
    return 0;
}
