// The few values that the two windows share; everything else belongs to its
// window or its record. The program's shell owns the one object and hands each
// window the parts it uses.
#pragma once

#include "scanner/scan_results.hpp"
#include "scanner/ui/scanner_state.hpp"

namespace vorlan {

struct ProgramState {
    // Which run's reports arriving messages belong to, and the monitor's host text:
    // both windows' endpoints route by it (RouteResultMessage).
    ResultRoute route;
    // The scan pause and thread rate, the worker file's path and why it could not be
    // placed: the scanner's, the path also named by the monitor's ICMP hint.
    ScannerState scanner;
};

} // namespace vorlan
