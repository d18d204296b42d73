// The ping run of vorlan-scan: PingRun and EchoEngine as the monitor drives them,
// one record per echo, the summary at the end.
#pragma once

#include "cli/arguments.hpp"
#include "cli/session_linux.hpp"

#include <string>

namespace vorlan::cli {

// Pings `address` (dotted, resolved already) and returns the exit status.
int RunPing(const Options& options, const std::string& address, Session& session);

} // namespace vorlan::cli
