// What both commands of vorlan-scan share: standard output that notices when its
// reader has gone, messages on standard error, the progress line, and the quit
// signals turned into a descriptor to poll.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::cli {

class Session {
public:
    // Installs the handlers of SIGINT, SIGTERM and SIGHUP (one that the starter
    // set to be ignored stays ignored) and ignores SIGPIPE, so that a closed
    // standard output shows as EPIPE.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Writes the records to standard output at once; false, and nothing more is
    // written, once its reader has gone (or writing failed otherwise).
    bool write(std::string_view text);
    bool outputClosed() const { return outputClosed_; }
    // "vorlan-scan: <message>" on standard error (the progress line cleared first).
    void tell(std::string_view message);
    // Text on standard error as it stands.
    void tellPlain(std::string_view text);
    // Rewrites the progress line, when standard error is a terminal.
    void progress(std::string_view text);
    void clearProgress();

    // Readable once a quit signal came.
    int signalFd() const;
    bool interrupted();

    // Ends this process as a closed pipe ends a program that writes into it.
    [[noreturn]] static void endAsClosedPipe();

private:
    bool outputClosed_ = false;
    bool terminal_ = false;
    bool progressShown_ = false;
    bool interrupted_ = false;
};

// The folder of the running program's file, without a trailing "/"; empty when
// /proc/self/exe cannot be read.
std::string ProgramFolder();
// The running program's file, or empty.
std::string ProgramFile();

} // namespace vorlan::cli
