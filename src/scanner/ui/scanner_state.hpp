// The scanner window's values that outlive it: the pace its options dialog sets
// and the worker file that start-up placed. The program's shell keeps the one
// object and hands it to the scanner window; a window made without one keeps its
// own.
#pragma once

#include "scanner/scan_options.hpp"

#include <string>

namespace vorlan {

struct ScannerState {
    int scanPause = DefaultScanPause; // ms between worker starts
    int threadRate = DefaultThreadRate;
    std::string workerPath;      // the worker program file the scanner starts
    std::string workerProblem;   // why no folder took the worker file; empty once it is on disk
    bool workerIcmpTold = false; // the workers' ICMP notice was shown (WorkerIcmpNoticeOnce)
};

} // namespace vorlan
