#pragma once
// CHarklingApp: the program's application object. It sets up Qt, shows the
// main dialog modally, and returns when the dialog closes; there is no other
// main loop than the dialog's.
//
//   int main(int argc, char** argv) {
//       CHarklingApp app(argc, argv);
//       return app.InitInstance();
//   }

#include <QApplication>

class CHarklingApp : public QApplication {
public:
    // Qt keeps references to argc and argv: both must outlive the object.
    CHarklingApp(int& argc, char** argv);

    // Runs the main dialog modally; its result is not used. Returns 0.
    int InitInstance();
};
