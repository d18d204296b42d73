#include "platform/file_io.hpp"

#include <cerrno>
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

} // namespace vorlan
