#include "platform/data_folder.hpp"

#include "platform/folder_trust.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorlan {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path == "/" ? std::string() : path;
}

FolderError Failure(int code, const std::string& what, const std::string& path) {
    return {code, what + " " + path + ": " + std::strerror(code)};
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

std::string ForeignFolderCause(const std::string& folder) { return UserFolderDistrust(folder).cause; }

FolderError MakeFolder(const std::string& folder) {
    if (folder.empty()) return {ENOENT, DataFolder().problem};
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return Failure(ENOTDIR, "Cannot use the folder", folder);
    }
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Failure(errno, "Cannot create the folder", part);
    }
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Failure(ENOTDIR, "Cannot use the folder", folder);
    return {};
}

} // namespace vorlan
