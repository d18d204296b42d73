#include "monitor/run_text.hpp"

#include "text/fields.hpp"

#include "probe/address.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

namespace vorlan {

namespace {

std::string Whole(double value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    return std::string(buf, res.ptr);
}

std::string Two(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string Fitted(std::string_view text, size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

} // namespace

void ResetRunStats(RunStats& stats) { stats = RunStats{}; }

void SetRunTarget(RunStats& stats, std::string_view target) {
    // An IPv6 address (vorlan-scan's; the windows are IPv4) is never cut short.
    const bool v6 = target.find(':') != std::string_view::npos;
    stats.target = Fitted(target, v6 ? std::max(RunTargetWidth, target.size()) : RunTargetWidth);
}

Stamp StampNow() {
    std::time_t now = std::time(nullptr);
    const std::tm* tm = std::localtime(&now);
    if (!tm) return {};
    return {tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec};
}

std::string StampText(const Stamp& s) {
    return Two(s.month) + "/" + Two(s.day) + " " + Two(s.hour) + ":" + Two(s.minute) + ":" + Two(s.second);
}

std::string WidenSequence(int64_t n) {
    std::string text = std::to_string(n);
    if (n > 9999) text = text.substr(text.size() - 4);
    const long v = std::stol(text);
    if (v <= 9) return "    " + text;
    if (v <= 99) return "  " + text;
    if (v <= 999) return " " + text;
    return text;
}

std::string RecordEcho(RunStats& stats, int64_t sequence, const Stamp& stamp, std::string_view targetAddress,
                       const EchoOutcome& outcome) {
    stats.sent += 1;
    std::string line = WidenSequence(sequence) + ".   " + StampText(stamp) + "  ";
    if (!outcome.replied) {
        stats.lost += 1;
        return line + outcome.statusText;
    }
    int32_t time = outcome.roundTripTime;
    std::string timeText;
    if (time > 0) {
        timeText = "=" + std::to_string(time);
    } else {
        timeText = "<1";
        time = 1;
    }
    line += std::string(targetAddress) + "  time" + timeText + "ms  TTL=" + std::to_string(outcome.ttl);
    stats.sumOfTimes += time;
    if (time > stats.maximumTime) stats.maximumTime = time;
    if (time < stats.minimumTime) stats.minimumTime = time;
    stats.sumOfTtls += outcome.ttl;
    const double replies = stats.sent - stats.lost;
    stats.averageTime = static_cast<int32_t>(std::floor(stats.sumOfTimes / replies));
    stats.averageTtl = static_cast<int32_t>(std::floor(stats.sumOfTtls / replies));
    return line;
}

std::string FitReplyLine(std::string_view line) { return Fitted(line, ReplyLineWidth); }

std::optional<std::string> LossRateText(double lost, double sent) {
    if (!(sent != 0)) return std::nullopt;
    const double ratio = lost / sent;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double percent = std::nearbyint(ratio * 10000.0) / 10000.0 * 100.0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, percent, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

std::string StatsLabelsText() {
    return JoinCrLf({"Sent:", "Received:", "Lost:", "Loss Rate:", " ",
                     "Min Time:", "Max Time:", "Avg Time:", "Avg TTL:", " ", " ", "Host:"});
}

std::string StatsValuesText(const RunStats& s, std::string_view hostText) {
    const auto rate = LossRateText(s.lost, s.sent);
    return JoinCrLf({Whole(s.sent), Whole(s.sent - s.lost), Whole(s.lost), rate.value_or("") + " %", " ",
                     s.minimumTime == NoReplyYet ? " " : std::to_string(s.minimumTime) + " ms",
                     std::to_string(s.maximumTime) + " ms", std::to_string(s.averageTime) + " ms",
                     std::to_string(s.averageTtl), " ", " ", std::string(hostText)});
}

std::vector<std::string> SummaryLines(const RunStats& s) {
    const auto rate = LossRateText(s.lost, s.sent);
    return {"Host:   " + Fitted(s.host, RunHostWidth),
            "IP:   " + Fitted(s.target, std::max(RunTargetWidth, s.target.size())),
            " ",
            "Sent:   " + Whole(s.sent),
            "Received:   " + Whole(s.sent - s.lost),
            "Lost:   " + Whole(s.lost),
            "Loss Rate:   " + (rate ? *rate + " %" : std::string(" ")),
            " ",
            "Min Time:   " + (s.minimumTime == NoReplyYet ? std::string(" ") : std::to_string(s.minimumTime) + " ms"),
            "Max Time:   " + std::to_string(s.maximumTime) + " ms",
            "Avg Time:   " + std::to_string(s.averageTime) + " ms",
            "Avg TTL:   " + std::to_string(s.averageTtl)};
}

std::optional<std::string> SummaryClipboardText(const RunStats& s) {
    if (!LossRateText(s.lost, s.sent)) return std::nullopt;
    return JoinCrLf(SummaryLines(s));
}

std::optional<std::string> CommandLineAddress(std::string_view commandLine) {
    const std::string text = TrimBlanks(commandLine);
    if (text.empty()) return std::nullopt;
    return text.substr(0, text.find(','));
}

std::string SecondCopyArgument(std::string_view addressField, int leftTwips, int topTwips) {
    return TrimBlanks(addressField) + "," + std::to_string(leftTwips) + "," + std::to_string(topTwips);
}

} // namespace vorlan
