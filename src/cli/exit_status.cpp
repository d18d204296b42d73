#include "cli/exit_status.hpp"

namespace vorlan::cli {

int ScanExitStatus(const ScanOutcome& outcome) {
    if (outcome.systemFailure) return ExitStatus::SystemFailure;
    if (outcome.nameNotFound) return ExitStatus::NameNotFound;
    return outcome.unreachable > 0 ? ExitStatus::SomeUnreachable : ExitStatus::AllReachable;
}

int PingExitStatus(int64_t replies, bool nameNotFound, bool systemFailure) {
    if (systemFailure) return ExitStatus::SystemFailure;
    if (nameNotFound) return ExitStatus::NameNotFound;
    return replies > 0 ? ExitStatus::AllReachable : ExitStatus::SomeUnreachable;
}

} // namespace vorlan::cli
