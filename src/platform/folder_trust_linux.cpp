// Folder trust (POSIX).
#include "platform/folder_trust.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlan {
namespace {

// Whose folders `owners` allows: the owner check shared by both rules.
bool OwnerAllowed(const struct stat& st, FolderOwners owners) {
    return st.st_uid == 0 || (owners == FolderOwners::RootOrSelf && st.st_uid == ::geteuid());
}

// Whether gid is this user's own private group: the user's primary group, named
// as the user and with no members of its own. Only such a group's write is the
// user's; a shared primary group such as "users" lets every member in.
bool AskPrivateGroup() {
    const gid_t gid = ::getegid();
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size() / 2, &foundUser) != 0 || !foundUser) return false;
    group entry{};
    group* foundGroup = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data() + buffer.size() / 2, buffer.size() / 2, &foundGroup) != 0 ||
        !foundGroup)
        return false;
    return std::strcmp(entry.gr_name, user.pw_name) == 0 && (!entry.gr_mem || !entry.gr_mem[0]);
}

// The look-ups run once for the process's user and group (asked again only if
// they change, as in a child that takes another user's identity).
bool PrivateGroup(gid_t gid) {
    struct Answer {
        uid_t user;
        gid_t group;
        bool isPrivate;
    };
    static std::mutex guard; // the history's and the vendor list's threads ask too
    static std::optional<Answer> known;
    if (gid != ::getegid()) return false;
    const std::lock_guard<std::mutex> lock(guard);
    if (!known || known->user != ::geteuid() || known->group != gid)
        known = Answer{::geteuid(), gid, AskPrivateGroup()};
    return known->isPrivate;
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
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !PrivateGroup(st.st_gid))) return WritableByOthers(folder);
    return {};
}

} // namespace vorlan
