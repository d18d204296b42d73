// The exit status of vorlan-scan, as fping's: 0 all reachable, 1 some not, 2 a
// name not found, 3 bad arguments, 4 a system failure; the highest that applies.
#pragma once

#include <cstdint>

namespace vorlan::cli {

namespace ExitStatus {
inline constexpr int AllReachable = 0;
inline constexpr int SomeUnreachable = 1;
inline constexpr int NameNotFound = 2;
inline constexpr int BadArguments = 3;
inline constexpr int SystemFailure = 4;
} // namespace ExitStatus

struct ScanOutcome {
    int64_t reachable = 0;   // alive or present
    int64_t unreachable = 0; // dead, or never reported
    bool nameNotFound = false;
    bool systemFailure = false;
};
int ScanExitStatus(const ScanOutcome& outcome);

// A ping run: 0 when any reply came, as ping's.
int PingExitStatus(int64_t replies, bool nameNotFound, bool systemFailure);

} // namespace vorlan::cli
