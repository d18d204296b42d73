// Starting processes without waiting for them: one request and one result for
// every start the programs make, whichever way the child is set up.
#pragma once

#include "platform/unique_fd.hpp"

#include <spawn.h>

#include <functional>
#include <string>
#include <vector>

namespace vorlan {

// The running program's own file, through the kernel: a renamed or removed file
// still starts.
inline constexpr const char* OwnProgramFile = "/proc/self/exe";

// Start this program with these arguments.
struct StartRequest {
    std::string path;              // the program file
    std::vector<std::string> argv; // argv[0] first
    // StartPipedChild only: the descriptor that the child's standard output and
    // standard error both write to.
    int outputFd = -1;
};

struct StartedChild {
    int pid = -1;
    UniqueFd pidfd; // readable once the child has ended; StartPipedChild only, where the kernel has one
};

// The one signature of a start: returns 0 and fills `child`, or the errno of the
// failure. A window holds one of these so that tests see its starts.
using ProcessStarter = std::function<int(const StartRequest& request, StartedChild& child)>;

// Every start below inherits this process's environment, keeps no descriptor but
// 0 to 2 (and the ones it sets up itself), and never waits for the child: the
// caller arranges its reaping. posix_spawn reports a failed exec as its result, so
// a program file that cannot be run counts as a failure to start.

// The scanner's worker: the child also gets an empty signal mask and the default
// dispositions of SIGPIPE and SIGCHLD, and inherits the standard streams. Errors:
// EAGAIN: out of processes for now; ENOENT, EACCES, ENOEXEC: the file cannot be
// run. The caller reaps the child with ReapEnded.
int StartProgram(const StartRequest& request, StartedChild& child);

// The desktop program's second copy: as StartProgram, and the child leads a
// session of its own, as a program started from the desktop does (a hang-up or
// Ctrl-C of the terminal the first copy runs in does not reach it), and `child`
// gets its pidfd where the kernel has one. The caller reaps it; the child outlives
// this process as any program does.
int StartProgramInSession(const StartRequest& request, StartedChild& child);

// The worker's follow-on worker (request.path: OwnProgramFile): the child keeps
// this process's signal mask and dispositions and inherits the standard streams.
int StartOwnProgram(const StartRequest& request, StartedChild& child);

// Initialises posix_spawn attributes for a child that starts with an empty signal
// mask and the default dispositions of SIGPIPE and SIGCHLD, whatever its starter
// blocks, handles or ignores, with these further POSIX_SPAWN_* flags: the set-up
// of StartProgram, StartProgramInSession and the echo helper's start. Returns 0,
// and the caller destroys the attributes, or the errno of posix_spawnattr_init.
int InitDefaultSignalAttributes(posix_spawnattr_t* attributes, short moreFlags = 0);

// Reaps each child of `children` that has ended and removes it from the list;
// never blocks. Children that are not this process's any more are dropped too.
void ReapEnded(std::vector<int>& children);

} // namespace vorlan
