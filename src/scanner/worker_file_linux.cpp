// The worker file on disk (POSIX).
#include "scanner/worker_file.hpp"

#include "platform/data_folder.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_trust.hpp"
#include "platform/unique_fd.hpp"
#include "protocol/result_protocol.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

namespace vorlan {
namespace {

WorkerDeployment Failure(std::string path, int code, const std::string& cause) {
    std::string description = "Cannot put the scan worker at " + path + ": " + cause;
    return {std::move(path), false, code, std::move(description)};
}

WorkerDeployment Failure(std::string path, int code) { return Failure(std::move(path), code, std::strerror(code)); }

// Whether the file at path is one to keep: see DeployWorker. A FIFO or device at
// the path is refused by lstat before it could be opened.
bool Trusted(const std::string& path, std::string_view bytes) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISREG(link.st_mode)) return false;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    // Judge the file that was opened, whatever was renamed there meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return false;
    if (uint64_t(st.st_size) != bytes.size()) return false;
    return ReadAll(fd.get(), bytes.size()) == bytes;
}

} // namespace

std::string InstalledWorkerDirectory(std::string_view programFolder) {
    if (programFolder.empty()) return {};
    std::string lexical(programFolder);
    if (lexical.back() != '/') lexical += '/';
    lexical += VORLAN_INSTALLED_WORKER_FROM_BIN;
    char real[PATH_MAX];
    if (!::realpath(lexical.c_str(), real)) return {};
    std::string folder(real);
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool InstalledWorkerUsable(std::string_view folder, std::string_view bytes) {
    std::string dir(folder);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Every folder up to / root's; a sticky one, the folder itself too, keeps
    // others from renaming what is root's in it.
    if (dir.empty() || dir[0] != '/' || FolderChainDistrust(dir, FolderOwners::Root, StickyFolders::AllOfThem))
        return false;
    const std::string path = WorkerPathIn(folder);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != 0) return false;
    return Trusted(path, bytes);
}

std::string SystemDirectory(std::string_view programFolder, std::string_view bytes) {
    const std::string installed = InstalledWorkerDirectory(programFolder);
    if (!installed.empty() && InstalledWorkerUsable(installed, bytes)) return installed;
    const std::string data = DataFolder().path;
    return data.empty() ? std::string() : data + "/";
}

std::string WorkerPathIn(std::string_view folder) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    return path + std::string(protocol::WorkerProgramName);
}

WorkerDeployment DeployWorker(std::string_view folder, std::string_view bytes) {
    std::string path = WorkerPathIn(folder);
    if (bytes.empty()) return Failure(path, ENOEXEC, "this program was built without it");
    std::string dir(folder);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (auto error = MakeFolder(dir)) return Failure(path, error.code, error.description);
    // The checks and the file go by the resolved path: a link on the way could be
    // changed later, the folders it resolves to only by this user or root.
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return Failure(path, errno);
    dir = real;
    path = WorkerPathIn(dir);
    // The folder and each one above it this user's or root's and writable by nobody
    // else, sticky ones above it aside: else another user could rename a file of
    // their own over the worker, which the next scan would run with this user's
    // rights.
    if (const FolderDistrust distrust = FolderChainDistrust(dir, FolderOwners::RootOrSelf, StickyFolders::AboveOnly))
        return Failure(path, distrust.code, distrust.cause);
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC))
        return Failure(path, EACCES,
                       "programs cannot run from the folder " + dir + ": its file system is mounted noexec");
    if (Trusted(path, bytes)) return {path, false, 0, {}};

    // A unique temporary name: two copies of the program starting at once never
    // write into the same file.
    std::string temp = dir + "/." + std::string(protocol::WorkerProgramName) + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return Failure(path, errno);
    int code = 0;
    if (::fchmod(fd.get(), 0700) != 0 || !WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) code = errno;
    if (fd.close() != 0 && code == 0) code = errno;
    // Whatever else keeps programs from running here shows before the file is used.
    std::string cause;
    if (code == 0 && !WorkerFileRunnable(temp)) {
        code = errno;
        cause = std::string("a program there cannot be run: ") + std::strerror(code);
    }
    // rename replaces the old file, or the link, as a whole; a worker running from
    // the old file keeps it.
    if (code == 0 && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(temp.c_str());
        return cause.empty() ? Failure(path, code) : Failure(path, code, cause);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    UniqueFd folderFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd) ::fsync(folderFd.get());
    return {path, true, 0, {}};
}

bool WorkerFileRunnable(const std::string& path) {
    return !path.empty() && ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string MakeFreshWorkerFolder(std::string_view parent, UniqueFd* lock) {
    std::string pattern(parent);
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    pattern += "/" + std::string(FreshWorkerFolderPrefix) + std::to_string(::getpid()) + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    if (lock) {
        *lock = UniqueFd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (*lock) ::flock(lock->get(), LOCK_EX | LOCK_NB); // new: no one else holds it
    }
    return pattern;
}

namespace {

// The process id in a fresh folder's name ("vorlan-worker.<pid>.XXXXXX"), or 0.
pid_t FreshFolderOwner(std::string_view name) {
    if (!name.starts_with(FreshWorkerFolderPrefix)) return 0;
    name.remove_prefix(FreshWorkerFolderPrefix.size());
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || name.size() - dot - 1 != 6) return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dot, pid);
    return error == std::errc() && end == name.data() + dot && pid > 0 ? pid : 0;
}

bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The names in the open folder `folder` that `keep` takes, read through a
// descriptor of their own so that the folder's stays open; none when it cannot be
// listed.
template <typename Keep>
std::vector<std::string> NamesIn(int folder, Keep keep) {
    std::vector<std::string> names;
    const int listed = ::dup(folder);
    if (listed < 0) return names;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(entries))
        if (keep(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(entries);
    return names;
}

// Removes the files in the folder `name` of `parent` and then the folder, going
// by descriptors so that no link is followed: a link in it is removed itself, a
// folder in it left (and the folder then stays).
void RemoveFolderAt(int parent, const char* name, const struct stat& seen) {
    UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) return;
    // Its maker holds this lock while it runs (also one whose process id this
    // process cannot see, in another process namespace).
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return;
    const std::vector<std::string> files = NamesIn(folder.get(), [&](const char* file) {
        const std::string_view name = file;
        struct stat inside {};
        return name != "." && name != ".." && ::fstatat(folder.get(), file, &inside, AT_SYMLINK_NOFOLLOW) == 0 &&
               !S_ISDIR(inside.st_mode);
    });
    for (const std::string& file : files) ::unlinkat(folder.get(), file.c_str(), 0);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

void RemoveStaleWorkerFolders(std::string_view parentFolder) {
    UniqueFd parent(::open(std::string(parentFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return;
    const std::vector<std::string> stale = NamesIn(parent.get(), [](const char* name) {
        const pid_t owner = FreshFolderOwner(name);
        return owner != 0 && owner != ::getpid() && !ProcessAlive(owner);
    });
    for (const std::string& name : stale) {
        struct stat st {};
        // Only a real folder (not a link) of this user's.
        if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        RemoveFolderAt(parent.get(), name.c_str(), st);
    }
}

void RemoveFreshWorkerFolder(const std::string& folder) {
    ::unlink(WorkerPathIn(folder).c_str());
    ::rmdir(folder.c_str());
}

} // namespace vorlan
