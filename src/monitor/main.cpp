// Entry point of the desktop program.
#include "monitor/form_main.hpp"

#include <QApplication>

int main(int argc, char** argv) {
    // Window placement needs a platform that lets programs place their windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    vorlan::FormMain window;
    window.show();
    return app.exec();
}
