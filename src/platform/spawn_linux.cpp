#include "platform/spawn.hpp"

#include <spawn.h>
#include <sys/types.h>

#include <cerrno>

extern char** environ;

namespace vorlan {

int StartOwnProgram(std::string_view name, std::string_view argument) {
    std::string arg0(name);
    std::string arg1(argument);
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn reports a failed exec as its result, so a program file that
    // cannot be run counts as a failure to start.
    return ::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ);
}

} // namespace vorlan
