// A console command's child process: its one output pipe, finding its program
// file, starting it without a shell, and reaping it. libc and Linux only.
#pragma once

#include "platform/spawn.hpp"
#include "platform/unique_fd.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace vorlan {

struct OutputPipe {
    UniqueFd readEnd;  // this process's end; non-blocking
    UniqueFd writeEnd; // the child's standard output and standard error
};

// Makes the pipe, both ends close-on-exec. Returns 0, or the errno of the failure.
int CreateOutputPipe(OutputPipe& pipe);

// Makes a pseudo-terminal in the pipe's place, for a program that holds its output
// back while it writes into a pipe and that stdbuf cannot reach: the read end is its
// master side, the write end its terminal side, both close-on-exec. A program
// writing there sees a terminal, so stdio writes each line at once. Output
// processing is off (a line ends in LF, as in a pipe), and the terminal is no
// controlling terminal: the child still has none. Once the read end is closed, the
// child's writes fail (EIO) while it goes on to its own end. Returns 0, or the errno
// of the failure.
int CreateTerminalOutput(OutputPipe& pipe);

// The file that the program `name` would run from, or empty: a name with a "/" is
// taken as a path, any other is looked for in each folder of PATH in turn (an
// empty entry is the current folder; PATH unset: /bin:/usr/bin), and with
// `systemFolders` then in /usr/sbin and /sbin. Only regular files that this user
// may execute count, so a shell built-in such as cd is never found.
std::string FindProgram(const std::string& name, bool systemFolders);

// A ProcessStarter (platform/spawn.hpp) for the console's commands: starts
// request.path with request.argv and this process's environment, without waiting
// for it: standard input reads /dev/null, standard output and standard error both
// write to request.outputFd, no other descriptor is inherited, the child leads a
// session of its own (no controlling terminal, so it cannot wait for a terminal's
// input), with an empty signal mask and the default dispositions (a write after
// the read end closed ends it with SIGPIPE). Returns 0 and fills `child`, its
// pidfd included, or the errno of the failure (ENOENT, EACCES, ENOEXEC: the file
// cannot be run). The caller reaps the child (ReapChild).
int StartPipedChild(const StartRequest& request, StartedChild& child);

// ReadPipe's results besides a count of bytes.
inline constexpr long PipeEnd = 0;     // every write end (terminal side) is closed
inline constexpr long PipeEmpty = -1;  // nothing to read yet
inline constexpr long PipeFailed = -2; // a read error; errno holds it

// Reads at most `size` bytes from the non-blocking read end `fd`, never waiting.
long ReadPipe(int fd, char* buffer, size_t size);

// Reaps the child `pid` if it has ended; never waits. True once it is reaped, or
// when it is no child of this process (any more).
bool ReapChild(int pid);

} // namespace vorlan
