// Folder trust (POSIX).
#include "platform/folder_trust.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlan {
namespace {

// Whose folders `owners` allows: the owner check shared by both rules.
bool OwnerAllowed(const struct stat& st, FolderOwners owners) {
    return st.st_uid == 0 || (owners == FolderOwners::RootOrSelf && st.st_uid == ::geteuid());
}

FolderDistrust ForeignOwner(const std::string& shown) {
    return {EPERM, "the folder " + shown + " belongs to another user"};
}

FolderDistrust WritableByOthers(const std::string& shown) {
    return {EPERM, "the folder " + shown + " is writable by other users"};
}

} // namespace

FolderDistrust FolderChainDistrust(const std::string& folder, FolderOwners owners, StickyFolders sticky) {
    if (!folder.empty() && folder[0] != '/') return {EINVAL, folder + " is not an absolute path"};
    std::string path = folder;
    for (bool itself = true;; itself = false) {
        const std::string shown = path.empty() ? "/" : path;
        struct stat st {};
        if (::lstat(shown.c_str(), &st) != 0) return {errno, shown + ": " + std::strerror(errno)};
        if (!S_ISDIR(st.st_mode)) return {ENOTDIR, shown + " is not a folder"};
        if (!OwnerAllowed(st, owners)) return ForeignOwner(shown);
        const bool stickyAllowed = (st.st_mode & S_ISVTX) && (!itself || sticky == StickyFolders::AllOfThem);
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !stickyAllowed) return WritableByOthers(shown);
        if (path.empty() || path == "/") return {};
        path.erase(path.rfind('/'));
    }
}

FolderDistrust UserFolderDistrust(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return {ENOTDIR, folder + " is not a folder"};
    if (!OwnerAllowed(st, FolderOwners::RootOrSelf)) return ForeignOwner(folder);
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid())) return WritableByOthers(folder);
    return {};
}

} // namespace vorlan
