// harkling-dialog-shot OUT.png [ABOUT.png]: shows the dialog as a user would
// see it after a search (generated recordings, both searches run) and saves
// a picture of the window, and of the about box if asked. A developer's tool
// for looking at the layout; not a test.

#include "about_dlg.h"
#include "dialog_driver.h"
#include "test_recordings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: harkling-dialog-shot OUT.png [ABOUT.png]\n");
        return 2;
    }
    QTemporaryDir dir;
    TestRecordings rec;
    if (!dir.isValid() || !WriteTestRecordings(dir.path(), rec)) {
        std::fprintf(stderr, "cannot write the recordings\n");
        return 1;
    }
    CDialogDriver ui;
    ui.chooser().inputs << rec.input;
    ui.chooser().samples << QStringList{rec.sample, rec.shortSample};
    CHarklingDlg& dlg = ui.dlg();
    dlg.show();
    auto click = [&ui](const char* name) { ui.click(name); };
    click("IDC_BROWSE");
    click("IDC_ADD_SAMPLES");
    click("IDC_START_SEARCH");
    QElapsedTimer timer;
    timer.start();
    while (dlg.IsSearching() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    click("IDC_TONE_SEARCH");
    while (dlg.IsSearching() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!dlg.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        CAboutDlg about(&dlg);
        about.show();
        QApplication::processEvents();
        if (!about.grab().save(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "cannot save %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
