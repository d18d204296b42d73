// The ping log on disk: the append stream a run writes through, and the creation
// and overwrite of the file when a log is started. Every line goes to the file
// with its own write(2), so a crash of the program loses no record already shown.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// errno as text for the user, with what was being done and the path.
std::string LogFileErrorText(int code, std::string_view what, const std::string& path);

class LogStream {
public:
    LogStream() = default;
    ~LogStream() { close(); }
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    // Opens an existing file for appending (never creates it); 0 or errno.
    int open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // Appends text + CR LF; false when nothing is open or the write failed.
    bool writeLine(std::string_view text);
    void close();

private:
    int fd_ = -1;
};

// Whether anything stands at the path (a dangling link counts).
bool LogFileExists(const std::string& path);
// Creates the file empty when it does not exist (an existing file is left as it
// is); 0 or errno.
int CreateLogFile(const std::string& path);
// Removes the file, also when it is read-only; 0 or errno.
int DeleteLogFile(const std::string& path);

} // namespace vorlan
