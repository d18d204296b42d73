#include "console/piped_child.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

namespace vorlan {

namespace {

bool IsProgramFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

int CreateOutputPipe(OutputPipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe.readEnd.reset(fds[0]);
    pipe.writeEnd.reset(fds[1]);
    if (::fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) return errno;
    return 0;
}

int CreateTerminalOutput(OutputPipe& pipe) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return errno;
    pipe.readEnd.reset(master);
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return errno;
    if (const int error = ::ptsname_r(master, name, sizeof name)) return error;
    const int terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return errno;
    pipe.writeEnd.reset(terminal);
    termios modes{};
    if (::tcgetattr(terminal, &modes) != 0) return errno;
    ::cfmakeraw(&modes); // no LF to CR LF, no echo, no signal characters
    if (::tcsetattr(terminal, TCSANOW, &modes) != 0) return errno;
    if (::fcntl(master, F_SETFL, O_NONBLOCK) != 0) return errno;
    return 0;
}

std::string FindProgram(const std::string& name, bool systemFolders) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsProgramFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/bin:/usr/bin";
    if (systemFolders) folders += ":/usr/sbin:/sbin";
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = folder.empty() ? name : folder + "/" + name;
        if (IsProgramFile(candidate)) return candidate;
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

int StartPipedChild(const StartRequest& request, StartedChild& child) {
    const int outputFd = request.outputFd;
    std::vector<std::string> words = request.argv;
    std::vector<char*> pointers;
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int error = ::posix_spawn_file_actions_init(&actions)) return error;
    if (int error = ::posix_spawnattr_init(&attributes)) {
        ::posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    int error = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!error) error = ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    if (!error) error = ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    // The window program's sockets, notifiers and files are none of the child's business.
    if (!error) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored dispositions survive exec: give back the ones a tool relies on.
    for (int s :
         {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGTSTP, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, s);
    if (!error) error = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (!error) error = ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (!error)
        error = ::posix_spawnattr_setflags(&attributes,
                                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // posix_spawn reports a failed exec as its result.
    if (!error) error = ::posix_spawn(&pid, request.path.c_str(), &actions, &attributes, pointers.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error) return error;
    child.pid = pid;
    // The pid cannot be reused before the child is reaped, and only ReapChild
    // reaps it, so the descriptor refers to this child.
    child.pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return 0;
}

long ReadPipe(int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EIO) return PipeEnd; // a pseudo-terminal whose terminal side is closed
        return errno == EAGAIN || errno == EWOULDBLOCK ? PipeEmpty : PipeFailed;
    }
}

bool ReapChild(int pid) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r == 0) return false;
        if (errno != EINTR) return true; // ECHILD: not ours
    }
}

} // namespace vorlan
