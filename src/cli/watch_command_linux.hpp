// The watch of vorlan-scan (--watch): the ranges scanned again and again, each
// scan stored in the history and its changes printed as they are found, each
// finished scan handed to the observers (the metrics, served with --metrics).
#pragma once

#include "cli/arguments.hpp"
#include "cli/session_linux.hpp"
#include "metrics/metrics_server.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vorlan::cli {

// Watches the addresses until a quit signal or the output's end; the exit
// status: 0 once interrupted, 4 when the worker or the metrics' address cannot
// be used, or the output failed. A scan that fails is told and the next one runs.
// The server of --metrics, listening, in `server` (none without the option);
// false, told, when its address cannot be used.
bool StartMetricsServer(const Options& options, Session& session, std::unique_ptr<metrics::MetricsServer>& server);

int RunWatch(const Options& options, const std::vector<std::string>& addresses, bool namesNotFound, Session& session);

} // namespace vorlan::cli
