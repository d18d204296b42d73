#include "monitor/outages.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vorlan {

OutageTracker::OutageTracker(int minimumLosses) : minimumLosses_(std::max(1, minimumLosses)) {}

void OutageTracker::clear() {
    lostInRow_ = 0;
    firstLostMs_ = 0;
    outages_.clear();
}

void OutageTracker::setMinimumLosses(int minimumLosses) { minimumLosses_ = std::max(1, minimumLosses); }

OutageTracker::Event OutageTracker::add(const EchoMark& echo) {
    const bool down = !outages_.empty() && outages_.back().ongoing;
    if (echo.replied) {
        lostInRow_ = 0;
        if (!down) return Event::None;
        outages_.back().ongoing = false;
        outages_.back().endMs = echo.atMs;
        return Event::Ended;
    }
    if (lostInRow_++ == 0) firstLostMs_ = echo.atMs;
    if (down) {
        outages_.back().lost = lostInRow_;
        outages_.back().endMs = echo.atMs;
        return Event::None;
    }
    if (lostInRow_ < minimumLosses_) return Event::None;
    outages_.push_back({.startMs = firstLostMs_, .endMs = echo.atMs, .lost = lostInRow_, .ongoing = true});
    return Event::Began;
}

std::vector<Outage> FindOutages(const std::vector<EchoMark>& echoes, int minimumLosses) {
    OutageTracker tracker(minimumLosses);
    for (const EchoMark& echo : echoes) tracker.add(echo);
    return tracker.outages();
}

std::string DurationText(int64_t ms) {
    char text[64];
    const int64_t seconds = ms / 1000;
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else if (seconds >= 60)
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld.%lld s", static_cast<long long>(seconds),
                      static_cast<long long>(ms % 1000 / 100));
    return text;
}

std::string ClockText(int64_t epochMs) {
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string OutageListText(const std::vector<Outage>& outages, int64_t runStartEpochMs) {
    std::string text;
    for (const Outage& o : outages) {
        text += ClockText(runStartEpochMs + o.startMs) + "  to  ";
        text += o.ongoing ? std::string("(still down)") : ClockText(runStartEpochMs + o.endMs);
        text += "  " + DurationText(o.endMs - o.startMs) + ", " + std::to_string(o.lost) + " lost\n";
    }
    return text;
}

} // namespace vorlan
