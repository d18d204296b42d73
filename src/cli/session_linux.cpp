#include "cli/session_linux.hpp"

#include "platform/file_io.hpp"

#include <algorithm>
#include <climits>
#include <csignal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vorlan::cli {
namespace {

int SignalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(SignalPipe[1], &byte, 1); // a full pipe already holds the request
    errno = saved;
}

} // namespace

Session::Session() : terminal_(::isatty(STDERR_FILENO) == 1) {
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call blocked in the kernel (a write to a terminal or socket
    // that has less room than it was told) returns with EINTR, and write() below
    // then sees the signal's byte.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

Session::~Session() { clearProgress(); }

bool Session::write(std::string_view text) {
    // Standard output stays blocking (its file description may be shared with other
    // programs); each write waits for room together with the signal pipe, and
    // writes at most PIPE_BUF bytes, which a pipe with room takes without blocking.
    while (output_ == Output::Open && !text.empty()) {
        pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {SignalPipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, SignalPipe[0] >= 0 ? 2 : 1, interrupted_ ? 0 : -1);
        if (ready < 0 && errno != EINTR) {
            fail(errno);
            break;
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            interrupted(); // from now on without waiting
            continue;
        }
        if (ready == 0) {
            output_ = Output::LeftAtQuit;
            break;
        }
        if (ready < 0 || fds[0].revents == 0) continue;
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), std::min(text.size(), size_t(PIPE_BUF)));
        if (n > 0)
            text.remove_prefix(size_t(n));
        else if (n < 0 && errno == EPIPE)
            output_ = Output::ReaderGone;
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            fail(n == 0 ? EIO : errno);
    }
    return output_ == Output::Open;
}

void Session::fail(int error) {
    output_ = Output::Failed;
    tell(OutputFailure(error));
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

int Session::signalFd() const { return SignalPipe[0]; }

bool Session::interrupted() {
    char bytes[16];
    while (SignalPipe[0] >= 0 && ::read(SignalPipe[0], bytes, sizeof bytes) > 0) interrupted_ = true;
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

std::string OutputFailure(int error) { return std::string("cannot write to standard output: ") + std::strerror(error); }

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
