// The scan of vorlan-scan: the workers started from the scan worker's file, their
// reports received on an endpoint of this process and filed into a ScanRun, one
// record per address printed in scan order.
#pragma once

#include "cli/arguments.hpp"
#include "cli/session_linux.hpp"

#include <string>
#include <vector>

namespace vorlan::cli {

// The worker file to start: --worker, else $VORLAN_WORKER when set, else the
// installed one (libexec/vorlan/Quellix306 beside the program's bin/), else the
// build's (worker/Quellix306 beside the program in the build folder). Empty when
// none of the last two can run.
std::string FindWorker(const std::string& option);

// Scans the addresses and returns the exit status. `namesNotFound`: a name of the
// command line did not resolve (reported already).
int RunScan(const Options& options, const std::vector<std::string>& addresses, bool namesNotFound, Session& session);

} // namespace vorlan::cli
