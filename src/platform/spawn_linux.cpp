#include "platform/spawn.hpp"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

extern char** environ;

namespace vorlan {

namespace {

// File actions that leave the child only the standard streams: descriptors the
// starter opened without close-on-exec (its sockets, files, a library's) are none
// of the child's business. The caller destroys them.
int OnlyStandardStreams(posix_spawn_file_actions_t* actions) {
    if (int error = ::posix_spawn_file_actions_init(actions)) return error;
    if (int error = ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1)) {
        ::posix_spawn_file_actions_destroy(actions);
        return error;
    }
    return 0;
}

// The request's argv as posix_spawn takes it; points into `words`.
std::vector<char*> ArgumentPointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

int InitDefaultSignalAttributes(posix_spawnattr_t* attributes, short moreFlags) {
    if (int error = ::posix_spawnattr_init(attributes)) return error;
    // The starter's handlers and ignored signals (SIGPIPE) are not the child's
    // business.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    ::posix_spawnattr_setsigmask(attributes, &none);
    ::posix_spawnattr_setsigdefault(attributes, &defaults);
    ::posix_spawnattr_setflags(attributes, short(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | moreFlags));
    return 0;
}

int StartOwnProgram(const StartRequest& request, StartedChild& child) {
    std::vector<std::string> words = request.argv;
    std::vector<char*> argv = ArgumentPointers(words);
    posix_spawn_file_actions_t actions;
    if (int error = OnlyStandardStreams(&actions)) return error;
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, request.path.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error == 0) child.pid = pid;
    return error;
}

namespace {

// StartProgram, with these further posix_spawn flags.
int StartWithDefaults(const StartRequest& request, StartedChild& child, short moreFlags) {
    std::vector<std::string> words = request.argv;
    std::vector<char*> argv = ArgumentPointers(words);
    posix_spawn_file_actions_t actions;
    if (int error = OnlyStandardStreams(&actions)) return error;
    posix_spawnattr_t attributes;
    if (int error = InitDefaultSignalAttributes(&attributes, moreFlags)) {
        ::posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, request.path.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error == 0) child.pid = pid;
    return error;
}

} // namespace

int StartProgram(const StartRequest& request, StartedChild& child) { return StartWithDefaults(request, child, 0); }

int StartProgramInSession(const StartRequest& request, StartedChild& child) {
    if (const int error = StartWithDefaults(request, child, POSIX_SPAWN_SETSID)) return error;
    // The pid cannot be reused before the child is reaped, so the descriptor
    // refers to this child.
    child.pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
    return 0;
}

void ReapEnded(std::vector<int>& children) {
    auto ended = [](int child) {
        int status = 0;
        pid_t r = ::waitpid(child, &status, WNOHANG);
        while (r < 0 && errno == EINTR) r = ::waitpid(child, &status, WNOHANG);
        return r == child || (r < 0 && errno == ECHILD);
    };
    children.erase(std::remove_if(children.begin(), children.end(), ended), children.end());
}

} // namespace vorlan
