// The address list file on disk (POSIX).
#include "addressbook/list_file.hpp"

#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlan {
namespace {

ListFileError Failure(int code, const std::string& what, const std::string& path) {
    return {code, what + " " + path + ": " + std::strerror(code)};
}

std::string LockPath(const std::string& folder) { return AddressListPath(folder) + ".lock"; }

} // namespace

std::string AddressBookFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "") + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/vorlan";
}

std::string AddressListPath(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path + std::string(AddressListFileName);
}

ListFileError MakeFolder(const std::string& folder) {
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

ListFileLines ReadAddressList(const std::string& folder, ListFileError& error) {
    error = {};
    std::string path = AddressListPath(folder);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT) error = Failure(errno, "Cannot read", path);
        return {};
    }
    // A read error ends the list like the end of the file.
    return ParseListText(ReadAll(fd.get()));
}

ListFileError WriteAddressListAtomic(const std::string& folder, const std::vector<std::string>& lines,
                                     std::string_view tail) {
    std::string path = AddressListPath(folder);
    // A fixed name is enough: only the holder of the lock writes it, and one left
    // by a killed writer is simply overwritten by the next change.
    std::string temp = path + ".new";
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) return Failure(errno, "Cannot write", path);
    int code = 0;
    if (!WriteAll(fd.get(), FormatListFile(lines, tail)) || ::fsync(fd.get()) != 0) code = errno;
    if (fd.close() != 0 && code == 0) code = errno;
    if (code == 0 && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(temp.c_str());
        return Failure(code, "Cannot write", path);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return {};
}

ListFileError ChangeAddressList(const std::string& folder, const ListChange& change, ListFileLines* seen) {
    if (auto error = MakeFolder(folder)) return error;
    std::string lockPath = LockPath(folder);
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return Failure(errno, "Cannot lock", lockPath);
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return Failure(errno, "Cannot lock", lockPath);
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
