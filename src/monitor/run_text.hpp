// Texts of a ping run: the reply lines, the statistics record and its panel, and the
// summary block. Plain functions on plain records, so that every text can be checked
// without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

inline constexpr size_t ReplyLineWidth = 100;
inline constexpr size_t RunTargetWidth = 15;
inline constexpr size_t RunHostWidth = 255;
inline constexpr int32_t NoReplyYet = 9999; // minimum time until the first reply

// Figures of the current or last run. The counters are doubles, as the panel and the
// summary print them without a fraction.
struct RunStats {
    std::string target = std::string(RunTargetWidth, ' ');
    std::string host = std::string(RunHostWidth, ' '); // blank; nothing writes it
    int32_t averageTime = 0;
    int32_t minimumTime = 0;
    int32_t maximumTime = 0;
    int32_t averageTtl = 0;
    double sent = 0;
    double sumOfTimes = 0;
    double sumOfTtls = 0;
    double lost = 0;
};

// Both texts blank, every number 0 (the run start then sets the minimum to 9999).
void ResetRunStats(RunStats& stats);
// The target text filled with blanks to, or cut at, 15 characters.
void SetRunTarget(RunStats& stats, std::string_view target);

// The outcome of one echo.
struct EchoOutcome {
    bool replied = false;      // the status text contains "success"
    int32_t roundTripTime = 0; // ms, as measured
    int ttl = 0;
    std::string statusText; // used when nothing came back
};

// Calendar fields of the moment an echo was processed (local time).
struct Stamp {
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
Stamp StampNow();
// "MM/DD hh:mm:ss".
std::string StampText(const Stamp& stamp);

// Sequence number as printed: past 9999 only its last four digits (leading zeros
// kept), then blanks in front by the value: 4 up to 9, 2 up to 99, 1 up to 999.
std::string WidenSequence(int64_t n);

// Counts the echo in stats and returns its line (before the 100-character field).
std::string RecordEcho(RunStats& stats, int64_t sequence, const Stamp& stamp, std::string_view targetAddress,
                       const EchoOutcome& outcome);

// Cut after 100 characters and filled with blanks up to 100.
std::string FitReplyLine(std::string_view line);

// lost / sent rounded to four places (ties to even), times 100, two decimals, e.g.
// "33.33". Nothing when nothing was sent: the rate does not exist.
std::optional<std::string> LossRateText(double lost, double sent);

// The twelve label lines and the twelve value lines of the statistics panel, each
// joined by CR LF with no break at the end.
std::string StatsLabelsText();
std::string StatsValuesText(const RunStats& stats, std::string_view hostText);

// Lines 1 to 12 of the summary block. The loss-rate line needs at least one echo:
// with nothing sent it reads "Loss Rate:   " and one blank.
std::vector<std::string> SummaryLines(const RunStats& stats);
// Lines 1 to 12 joined by CR LF for the clipboard; nothing when nothing was sent.
std::optional<std::string> SummaryClipboardText(const RunStats& stats);

// The address given on the command line: the first ","-field of the trimmed text;
// nothing when the trimmed text is empty.
std::optional<std::string> CommandLineAddress(std::string_view commandLine);

// The argument of the second copy: trimmed address, left and top in twips.
std::string SecondCopyArgument(std::string_view addressField, int leftTwips, int topTwips);

} // namespace vorlan
