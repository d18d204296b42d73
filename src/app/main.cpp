// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the desktop program. Before main runs, the start-up step of
// platform/icmp_privilege.hpp has kept the raw ICMP socket and dropped every
// capability.
#include "app/program_shell.hpp"
#include "app/start_up_threads.hpp"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* HelpText = "Usage: vorlan [ADDRESS]\n"
                                 "       vorlan --help | --version\n"
                                 "\n"
                                 "Vorlan is a network diagnostic tool: a ping monitor that watches one host, an\n"
                                 "IPv4 range scanner, a console for the system's network commands and an address\n"
                                 "book shared by both windows.\n"
                                 "\n"
                                 "  ADDRESS    an IPv4 address or host name that the monitor pings at once; text\n"
                                 "             after a comma is ignored, and words are joined into one text\n"
                                 "  --help     print this help and exit\n"
                                 "  --version  print the version and exit\n"
                                 "\n"
                                 "The manual page vorlan(1) describes the windows, their shortcuts, the files Vorlan\n"
                                 "keeps and how to allow ICMP.\n";

// `vorlan --help` and `vorlan --version`, as the whole command line, answer at once
// on standard output, with no window and no display; every other command line is
// the monitor's address text. Returns the exit status, or -1 to go on.
int AnswerInformationRequest(int argc, char** argv) {
    if (argc != 2) return -1;
    const char* text = nullptr;
    if (std::strcmp(argv[1], "--help") == 0)
        text = HelpText;
    else if (std::strcmp(argv[1], "--version") == 0)
        text = "vorlan " VORLAN_VERSION "\n";
    else
        return -1;
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "vorlan: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

// SIGTERM (a desktop logging out), SIGINT and SIGHUP (a terminal) ask the program
// to quit. A handler may run only async-signal-safe code, so it writes one byte
// into a pipe, and the window thread, watching the pipe, quits as "Exit" does.
int QuitPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(QuitPipe[1], &byte, 1); // a full pipe already holds a request
    errno = saved;
}

// Installs the handlers; false (and the signals keep their default action) when
// the pipe cannot be made. A signal that the starter set to be ignored stays
// ignored (nohup, or a shell's background job). A second signal of the same kind
// ends the program at once, for a window that no longer comes back to its event loop.
bool CatchQuitSignals() {
    if (::pipe2(QuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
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

// Standard error's line when a thread of start-up did not start.
void TellThreadLimit(int error) {
    std::string limit = "unlimited";
    struct rlimit processes {};
    if (::getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY)
        limit = std::to_string(processes.rlim_cur);
    std::fprintf(stderr,
                 "vorlan: cannot start the threads it needs (%s); the limit on this user's processes "
                 "and threads (ulimit -u) is %s: end some of them or raise the limit\n",
                 std::strerror(error), limit.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (const int status = AnswerInformationRequest(argc, argv); status >= 0) return status;
    // Before the window opens its endpoint, so that no signal can end the program
    // with the endpoint still in place; a request made before the event loop runs
    // waits in the pipe.
    const bool catching = CatchQuitSignals();
    if (const int error = vorlan::StartUpThreads()) {
        TellThreadLimit(error);
        return 1;
    }
    // Window placement needs a platform that lets programs place their windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // The desktop entry's name (a Wayland compositor matches the windows to it) and
    // its icon, for the windows' frames and the task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vorlan.Vorlan"));
    Q_INIT_RESOURCE(icon);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/vorlan.svg")));
    // The program takes one argument text; words the shell split are joined again.
    QStringList words = QCoreApplication::arguments();
    words.removeFirst();
    // The two windows and what they share.
    vorlan::FormMain::Options options;
    options.commandLine = words.join(' ');
    vorlan::ProgramShell shell(std::move(options));
    vorlan::FormMain& window = shell.monitor();
    if (catching) {
        auto* quitRequests = new QSocketNotifier(QuitPipe[0], QSocketNotifier::Read, &window);
        QObject::connect(quitRequests, &QSocketNotifier::activated, &window, [&window] {
            char bytes[16];
            while (::read(QuitPipe[0], bytes, sizeof bytes) > 0) {
            }
            // As "Exit": the window's close removes its result watch, closes the
            // other windows and quits; the ping log closes with the window.
            window.close();
        });
    }
    window.show();
    return app.exec();
}
