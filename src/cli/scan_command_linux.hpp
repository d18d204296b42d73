// The scan of vorlan-scan: the workers started from the scan worker's file, their
// reports received on an endpoint of this process and filed into a ScanRun, one
// record per address printed in scan order.
#pragma once

#include "cli/arguments.hpp"
#include "cli/desktop_notices_linux.hpp"
#include "cli/exit_status.hpp"
#include "cli/session_linux.hpp"
#include "cli/watch.hpp"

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

// The worker to start, checked; empty (told) when there is none that can run.
// Workers that could not ping are told the hint.
std::string RunnableWorker(const Options& options, Session& session);
// Makes this process the subreaper of its workers, before the first scan.
void BecomeWorkersReaper();
// One scan with a runnable worker: its records printed (after the header row
// when `header`), its outcome added to `outcome`, stored in the history; the
// exit status it alone gives. Its notices go through `notices`, which a watch
// keeps from scan to scan. With `watched`, the scan as a watch hands it on.
int ScanOnce(const Options& options, const std::vector<std::string>& addresses, const std::string& worker, bool header,
             ScanOutcome& outcome, Session& session, DesktopNotices& notices, WatchedScan* watched);

} // namespace vorlan::cli
