#include "scanner/scan_options.hpp"

#include "protocol/result_protocol.hpp"
#include "worker/command_line.hpp"

#include <cmath>

namespace vorlan {
namespace {

static_assert(uint64_t(MaxThreadRate) <= protocol::MaxPauseRounds, "a worker would cut the thread rate short");

// The leading number of the text, rounded with halves to even (the default
// rounding mode) and clamped into lowest..highest; infinities clamp too.
int RoundedWithin(std::string_view text, int lowest, int highest) {
    const double value = std::nearbyint(worker::LeadingNumberAfterBlanks(text));
    if (!(value >= lowest)) return lowest;
    if (value > highest) return highest;
    return int(value);
}

} // namespace

int ScanPauseFromSpeedText(std::string_view text) { return MaxScanSpeed - RoundedWithin(text, 0, MaxScanSpeed); }

int ThreadRateFromText(std::string_view text) { return RoundedWithin(text, 0, MaxThreadRate); }

std::string SpeedText(int scanPause) { return std::to_string(MaxScanSpeed - scanPause); }

std::string ThreadRateText(int threadRate) { return std::to_string(threadRate); }

} // namespace vorlan
