// The scanner options "Scan Speed" and "Thread Rate": the texts the options dialog
// shows for ScanPause and ThreadRate, and the values its texts give back.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// The ranges the dialog names, "( 0 - 100 )" and "( 0 - 1000 )". Values outside
// them are clamped in: ScanPause (100 - speed) never goes negative, and no worker
// is told to pause longer than the dialog offers.
inline constexpr int MaxScanSpeed = 100;
inline constexpr int MaxThreadRate = 1000;

// The values at start: ScanPause 10 ms between worker starts ("Scan Speed" 90)
// and ThreadRate 350.
inline constexpr int DefaultScanPause = 10;
inline constexpr int DefaultThreadRate = 350;

// ScanPause for a "Scan Speed" text: 100 minus the number the text begins with
// (the worker's leading-number rule: leading blanks skipped, a text that begins
// with no number counts as 0), rounded to a whole number with halves to even and
// clamped into 0-100. "90" gives 10, "100" 0, "0" and "abc" 100, "250" 0, "-5" 100.
int ScanPauseFromSpeedText(std::string_view text);

// ThreadRate for a "Thread Rate" text: the number it begins with by the same rule,
// rounded with halves to even, clamped into 0-1000. "350" gives 350, "2.5" 2,
// "9999" 1000, "-3" and "x" 0.
int ThreadRateFromText(std::string_view text);

// The texts the dialog shows each time it becomes active: 100 - ScanPause, and
// ThreadRate, in decimal ("90" and "350" with the defaults).
std::string SpeedText(int scanPause);
std::string ThreadRateText(int threadRate);

} // namespace vorlan
