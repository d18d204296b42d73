#include "cli/session_linux.hpp"

#include "platform/file_io.hpp"

#include <climits>
#include <csignal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vorlan::cli {
namespace {

int signalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1); // a full pipe already holds the request
    errno = saved;
}

} // namespace

Session::Session() : terminal_(::isatty(STDERR_FILENO) == 1) {
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

Session::~Session() { clearProgress(); }

bool Session::write(std::string_view text) {
    if (outputClosed_) return false;
    if (!WriteAll(STDOUT_FILENO, text)) outputClosed_ = true;
    return !outputClosed_;
}

void Session::tell(std::string_view message) {
    clearProgress();
    WriteAll(STDERR_FILENO, "vorlan-scan: " + std::string(message) + "\n");
}

void Session::tellPlain(std::string_view text) {
    clearProgress();
    WriteAll(STDERR_FILENO, text);
}

void Session::progress(std::string_view text) {
    if (!terminal_) return;
    WriteAll(STDERR_FILENO, "\r\033[K" + std::string(text));
    progressShown_ = true;
}

void Session::clearProgress() {
    if (!progressShown_) return;
    WriteAll(STDERR_FILENO, "\r\033[K");
    progressShown_ = false;
}

int Session::signalFd() const { return signalPipe[0]; }

bool Session::interrupted() {
    char bytes[16];
    while (signalPipe[0] >= 0 && ::read(signalPipe[0], bytes, sizeof bytes) > 0) interrupted_ = true;
    return interrupted_;
}

void Session::endAsClosedPipe() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    ::raise(SIGPIPE);
    ::_exit(1); // not reached
}

std::string ProgramFile() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

std::string ProgramFolder() {
    std::string file = ProgramFile();
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

} // namespace vorlan::cli
