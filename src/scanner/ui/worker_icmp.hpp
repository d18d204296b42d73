// Whether the scan workers can send echoes, told to the user once per program: a
// worker that can open no ICMP socket reports every address Dead, and nothing in
// its reports says why.
#pragma once

#include "scanner/ui/scanner_state.hpp"

#include <string>

namespace vorlan {

// The text for the user the first time that workers started from the state's
// worker path would find no ICMP socket (neither a ping socket nor, by a file
// capability or root's, a raw one); empty otherwise, and every time after it
// (the state's workerIcmpTold).
// The remedy names the echo helper at echoHelperPath (the monitor's ICMP program)
// beside the worker; empty: where the helper is looked for beside this program.
std::string WorkerIcmpNoticeOnce(ScannerState& state, const std::string& echoHelperPath);

} // namespace vorlan
