// The address list file on disk (POSIX).
#include "addressbook/list_file.hpp"

#include "platform/data_folder.hpp"
#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorlan {
namespace {

ListFileError Failure(int code, const std::string& what, const std::string& path) {
    return {code, what + " " + path + ": " + std::strerror(code)};
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a rewrite replaces: the list file itself, or, where a symbolic link
// stands at its place, the file at the end of the chain of links (which need not
// exist yet), so that the links stay. 0 or the errno in `code`.
std::string ReplacedFile(const std::string& path, int& code) {
    code = 0;
    std::string current = path;
    for (int hops = 0; hops <= 40; ++hops) { // the kernel's own limit of links in a row
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;
            code = errno;
            return {};
        }
        if (!S_ISLNK(st.st_mode)) return current;
        char target[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), target, sizeof target);
        if (n < 0 || n == static_cast<ssize_t>(sizeof target)) {
            code = n < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        std::string next(target, static_cast<size_t>(n));
        current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
    code = ELOOP;
    return {};
}

bool InOwnGroups(gid_t gid) {
    if (gid == ::getegid()) return true;
    int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = ::getgroups(count, groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// Whether the file's mode lets this process write it, decided from the owner,
// group and other bits the way the kernel decides for a user without privileges.
// access() cannot tell: it lets root write every file, so a list file made
// read-only would still be replaced when the program runs as root.
bool ModeAllowsWriting(const struct stat& st) {
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
    if (InOwnGroups(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Gives the new file the old one's owner and group where this process may (root,
// or a group of the user's); where it may not, the new file stays its own.
void KeepOwner(int fd, const struct stat& old) {
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0 || (fresh.st_uid == old.st_uid && fresh.st_gid == old.st_gid)) return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) return; // not allowed
}

} // namespace

std::string AddressListPath(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path + std::string(AddressListFileName);
}

std::string AddressListLockPath(const std::string& folder) { return AddressListPath(folder) + ".lock"; }

namespace {

ListFileError RefuseForeignFolder(const std::string& folder) {
    if (const std::string cause = ForeignFolderCause(folder); !cause.empty())
        return {EPERM, "Cannot use the address list in " + folder + ": " + cause};
    return {};
}

} // namespace

ListFileLines ReadAddressList(const std::string& folder, ListFileError& error) {
    error = {};
    if (folder.empty()) return {}; // no data folder: no list (said once, at start)
    if ((error = RefuseForeignFolder(folder))) return {};
    std::string path = AddressListPath(folder);
    // Opened without blocking, so that a FIFO there is refused, not waited on.
    UniqueFd fd(OpenRegularFile(path));
    if (!fd) {
        if (errno == EINVAL || errno == EISDIR)
            error = {errno, "Cannot read " + path + ": " + FileReadFaultText(errno)};
        else if (errno != ENOENT)
            error = Failure(errno, "Cannot read", path);
        return {};
    }
    // A read error ends the list like the end of the file; past MaxListFileBytes
    // the file is no list.
    std::string text = ReadAll(fd.get(), MaxListFileBytes);
    if (text.size() > MaxListFileBytes) {
        error = Failure(EFBIG, "Cannot read", path);
        return {};
    }
    return ParseListText(text);
}

ListFileError WriteAddressListAtomic(const std::string& folder, const std::vector<std::string>& lines,
                                     std::string_view tail) {
    const std::string path = AddressListPath(folder);
    int code = 0;
    const std::string file = ReplacedFile(path, code);
    if (code != 0) return Failure(code, "Cannot write", path);
    struct stat old {};
    const bool exists = ::stat(file.c_str(), &old) == 0;
    // A read-only list file is refused like a read-only folder: nothing changes.
    if (exists && !ModeAllowsWriting(old)) return Failure(EACCES, "Cannot write", path);
    // A fixed name is enough: only the holder of the lock writes it, and one left
    // by a killed writer is simply overwritten by the next change.
    const std::string temp = file + ".new";
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) return Failure(errno, "Cannot write", path);
    if (exists) {
        KeepOwner(fd.get(), old);
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) code = errno;
    }
    if (code == 0 && (!WriteAll(fd.get(), FormatListFile(lines, tail)) || ::fsync(fd.get()) != 0)) code = errno;
    if (fd.close() != 0 && code == 0) code = errno;
    if (code == 0 && ::rename(temp.c_str(), file.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(temp.c_str());
        return Failure(code, "Cannot write", path);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    UniqueFd dir(::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return {};
}

ListFileError ChangeAddressList(const std::string& folder, const ListChange& change, ListFileLines* seen,
                                const LockWait& wait) {
    if (auto error = MakeFolder(folder)) return {error.code, error.description};
    if (auto error = RefuseForeignFolder(folder)) return error;
    std::string lockPath = AddressListLockPath(folder);
    UniqueFd lock(OpenRegularFile(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
    if (!lock && errno == EINVAL) // opened, and no regular file
        return {errno, "Cannot lock " + lockPath + ": " + FileReadFaultText(errno)};
    if (!lock) return Failure(errno, "Cannot lock", lockPath);
    const int mode = wait ? LOCK_EX | LOCK_NB : LOCK_EX;
    while (::flock(lock.get(), mode) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Failure(errno, "Cannot lock", lockPath);
        if (!wait()) return Failure(EWOULDBLOCK, "Cannot lock", lockPath);
    }
    ListFileError error;
    ListFileLines file = ReadAddressList(folder, error);
    if (seen) *seen = file;
    if (error) return error;
    std::optional<std::vector<std::string>> lines = change(file);
    if (!lines) return {};
    return WriteAddressListAtomic(folder, *lines, file.tail);
    // The lock goes with the descriptor.
}

} // namespace vorlan
