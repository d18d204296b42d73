#include "platform/file_io.hpp"

#include "platform/unique_fd.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlan {

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string ReadAll(int fd, size_t limit) {
    std::string bytes;
    char buffer[4096]; // small: the scan worker reads /proc through it, many at once
    while (bytes.size() <= limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
    if (!fd) return -1;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return -1;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd.release();
}

bool WriteRegularFile(const std::string& path, std::string_view text, mode_t mode) {
    UniqueFd fd(OpenRegularFile(path, O_WRONLY | O_CREAT, mode));
    if (!fd) return false;
    if (::ftruncate(fd.get(), 0) != 0) return false;
    return WriteAll(fd.get(), text) && fd.close() == 0;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit) {
    UniqueFd fd(OpenRegularFile(path));
    if (!fd) return std::nullopt;
    // Each read asks for no more than what still fits below limit + 1, so that a
    // file that grows without end (or a huge one) costs no more than that.
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const size_t left = limit - bytes.size(); // never wraps: bytes.size() <= limit here
        const ssize_t n = ::read(fd.get(), buffer, left < sizeof buffer ? left + 1 : sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt; // a read error, errno set
        if (n == 0) return bytes;
        bytes.append(buffer, size_t(n));
        if (bytes.size() > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
}

std::string FileReadFaultText(int code) {
    return code == EINVAL || code == EISDIR ? "it is not a regular file" : std::strerror(code);
}

} // namespace vorlan
