// What both commands of vorlan-scan share: standard output that notices when its
// reader has gone or writing fails, and that a quit signal ends while its reader
// is not reading; messages on standard error, the progress line, and the quit
// signals turned into a descriptor to poll.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::cli {

class Session {
public:
    // Installs the handlers of SIGINT, SIGTERM and SIGHUP (one that the starter
    // set to be ignored stays ignored), without SA_RESTART, so that they also end
    // a blocked call with EINTR, and ignores SIGPIPE, so that a closed standard
    // output shows as EPIPE.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Writes the records to standard output at once, waiting while its reader
    // does not read; false, and nothing more is written, once the output stopped:
    // its reader has gone (EPIPE), writing failed otherwise (told once on standard
    // error), or a quit signal came while it waited. After a quit signal only
    // what the output takes without waiting is written.
    bool write(std::string_view text);
    bool outputStopped() const { return output_ != Output::Open; }
    // The reader has gone: end with endAsClosedPipe().
    bool outputClosed() const { return output_ == Output::ReaderGone; }
    // Writing failed otherwise, and was told: a system failure.
    bool outputFailed() const { return output_ == Output::Failed; }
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
    enum class Output { Open, ReaderGone, Failed, LeftAtQuit };
    void fail(int error);

    Output output_ = Output::Open;
    bool terminal_ = false;
    bool progressShown_ = false;
    bool interrupted_ = false;
};

// "cannot write to standard output: <the error's text>".
std::string OutputFailure(int error);

// The folder of the running program's file, without a trailing "/"; empty when
// /proc/self/exe cannot be read.
std::string ProgramFolder();
// The running program's file, or empty.
std::string ProgramFile();

} // namespace vorlan::cli
