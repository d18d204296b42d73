// The scanner window's repeated scan (Scan Again Every…): the intervals offered
// and the setting that keeps the chosen one, a line "repeat=SECONDS" in the data
// folder's scanner.conf. Pure; the window reads and writes the file.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vorlan {

// The intervals offered, in seconds; 0 is off, the default.
inline constexpr std::array<int, 6> ScanRepeatChoices = {0, 60, 300, 900, 1800, 3600};
// The setting's file is a line or two; one far longer is not read.
inline constexpr size_t MaxScanRepeatSettingBytes = 4096;

// "Off", "1 minute", "5 minutes", "1 hour".
std::string ScanRepeatText(int seconds);
// The interval the setting's text keeps: its line "repeat=SECONDS" (blanks and a
// CR around it do not matter) when SECONDS is one of ScanRepeatChoices, else 0.
int ScanRepeatOf(std::string_view setting);
// The setting's text for an interval.
std::string ScanRepeatSetting(int seconds);

} // namespace vorlan
