#include "harkling_app.h"

#include "app_icons.h"
#include "harkling_dlg.h"
#include "qt_file_chooser.h"

#include <memory>

CHarklingApp::CHarklingApp(int& argc, char** argv) : QApplication(argc, argv) {}

int CHarklingApp::InitInstance()
{
    setWindowIcon(makeAppIcon());
    CHarklingDlg dialog(std::make_unique<CQtFileChooser>());
    dialog.exec();
    return 0;
}
