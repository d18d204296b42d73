// Entry point of the desktop program.
#include "monitor/form_main.hpp"

#include <QApplication>

int main(int argc, char** argv) {
    // Window placement needs a platform that lets programs place their windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // The program takes one argument text; words the shell split are joined again.
    QStringList words = QCoreApplication::arguments();
    words.removeFirst();
    vorlan::FormMain::Options options;
    options.commandLine = words.join(' ');
    vorlan::FormMain window(options);
    window.show();
    return app.exec();
}
