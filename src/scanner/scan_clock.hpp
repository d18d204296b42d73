// The elapsed time of a scan, on the monotonic clock: a change of the wall clock
// or midnight during a scan does not change it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vorlan {

using ScanClock = std::chrono::steady_clock;

// The whole seconds from start to now, cut (never rounded up); 0 when now lies
// before start.
int64_t ElapsedWholeSeconds(ScanClock::time_point start, ScanClock::time_point now);

// The text of the finish box: "Scanning finished:   " + seconds + "  Second    ".
std::string ScanFinishedText(int64_t seconds);

} // namespace vorlan
