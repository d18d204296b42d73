#include "scanner/scan_clock.hpp"

namespace vorlan {

int64_t ElapsedWholeSeconds(ScanClock::time_point start, ScanClock::time_point now) {
    if (now <= start) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
}

std::string ScanFinishedText(int64_t seconds) {
    return "Scanning finished:   " + std::to_string(seconds) + "  Second    ";
}

} // namespace vorlan
