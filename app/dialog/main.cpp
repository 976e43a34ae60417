// Harkling: the desktop program. Everything happens in the main dialog.

#include "harkling_app.h"

int main(int argc, char** argv)
{
    CHarklingApp app(argc, argv);
    return app.InitInstance();
}
