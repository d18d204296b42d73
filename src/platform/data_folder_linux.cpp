#include "platform/data_folder.hpp"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlan {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path == "/" ? std::string() : path;
}

} // namespace

DataFolderPlace DataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/') {
        base = WithoutTrailingSlashes(data);
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = WithoutTrailingSlashes(home) + "/.local/share";
    } else {
        return {{},
                "Vorlan has no folder for its data: HOME is not set and XDG_DATA_HOME is not an absolute path, so "
                "the address list, the scan history and your own vendor lists are not kept."};
    }
    return {base + "/vorlan", {}};
}

std::string ForeignFolderCause(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return "the folder " + folder + " belongs to another user";
    // Group write of the user's own primary group is the user's (the private group
    // a umask of 002 leaves writable); of any other group it is not.
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid()))
        return "the folder " + folder + " is writable by other users";
    return {};
}

} // namespace vorlan
