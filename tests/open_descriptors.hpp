// What descriptors a process holds, for the tests that check what a started
// child inherits: the child lists its own, the starter its standard streams, in
// the same form.
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vorlan::testing {

// The numbers of this process's open descriptors, blank-separated in the order
// /proc/self/fd lists them, the listing's own left out; nothing when it cannot be
// read.
inline std::optional<std::string> OpenDescriptors() {
    std::string numbers;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return std::nullopt;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir)) continue;
        numbers += (numbers.empty() ? "" : " ") + std::string(entry->d_name);
    }
    ::closedir(dir);
    return numbers;
}

// The numbers of the standard streams this process has open, in the same form.
inline std::string OpenStandardStreams() {
    std::string numbers;
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) numbers += (numbers.empty() ? "" : " ") + std::to_string(fd);
    return numbers;
}

} // namespace vorlan::testing
