// Entry point of the desktop program.
#include "monitor/form_main.hpp"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// SIGTERM (a desktop logging out), SIGINT and SIGHUP (a terminal) ask the program
// to quit. A handler may run only async-signal-safe code, so it writes one byte
// into a pipe, and the window thread, watching the pipe, quits as "Exit" does.
int quitPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(quitPipe[1], &byte, 1); // a full pipe already holds a request
    errno = saved;
}

// Installs the handlers; false (and the signals keep their default action) when
// the pipe cannot be made. A signal that the starter set to be ignored stays
// ignored (nohup, or a shell's background job). A second signal of the same kind
// ends the program at once, for a window that no longer comes back to its event loop.
bool CatchQuitSignals() {
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Before the window opens its endpoint, so that no signal can end the program
    // with the endpoint still in place; a request made before the event loop runs
    // waits in the pipe.
    const bool catching = CatchQuitSignals();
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
    if (catching) {
        auto* quitRequests = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &window);
        QObject::connect(quitRequests, &QSocketNotifier::activated, &window, [&window] {
            char bytes[16];
            while (::read(quitPipe[0], bytes, sizeof bytes) > 0) {
            }
            // As "Exit": the window's close removes its message filter, closes the
            // other windows and quits; the ping log closes with the window.
            window.close();
        });
    }
    window.show();
    return app.exec();
}
