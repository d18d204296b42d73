// Ping log file access (POSIX).
#include "monitor/ping_log_file.hpp"

#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlan {

std::string LogFileErrorText(int code, std::string_view what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(code);
}

int LogStream::open(const std::string& path) {
    close();
    // Without blocking: a FIFO with no reader fails at once instead of holding the
    // window, and one with a reader drops the lines it has no room for.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    return fd_ >= 0 ? 0 : errno;
}

bool LogStream::writeLine(std::string_view text) {
    if (fd_ < 0) return false;
    std::string line(text);
    line += "\r\n";
    return WriteAll(fd_, line);
}

void LogStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LogFileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

int CreateLogFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    return fd ? 0 : errno;
}

int DeleteLogFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

} // namespace vorlan
