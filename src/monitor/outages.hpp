// Outages of a ping run: a run of at least `minimumLosses` lost echoes in a row.
// The tracker follows the echoes one by one and says when an outage begins (its
// minimumLosses-th lost echo) and when it ends (the first reply after it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlan {

inline constexpr int DefaultOutageLosses = 3;

struct Outage {
    int64_t startMs = 0;  // the first lost echo, after the run's start
    int64_t endMs = 0;    // the reply that ended it; the last lost echo while it goes on
    int64_t lost = 0;     // lost echoes in a row
    bool ongoing = false; // no reply since
    bool operator==(const Outage&) const = default;
};

struct EchoMark {
    int64_t atMs = 0;
    bool replied = false;
};

class OutageTracker {
public:
    enum class Event { None, Began, Ended };

    explicit OutageTracker(int minimumLosses = DefaultOutageLosses);
    void clear();
    // A new minimum counts from the next echo on; the outages found stay.
    void setMinimumLosses(int minimumLosses);
    int minimumLosses() const { return minimumLosses_; }
    Event add(const EchoMark& echo);
    const std::vector<Outage>& outages() const { return outages_; }

private:
    int minimumLosses_;
    int64_t lostInRow_ = 0;
    int64_t firstLostMs_ = 0;
    std::vector<Outage> outages_;
};

// The outages of a whole series of echoes, in time order.
std::vector<Outage> FindOutages(const std::vector<EchoMark>& echoes, int minimumLosses);

// Duration as "1 h 02 min 03 s", "2 min 05 s" or "7.5 s".
std::string DurationText(int64_t ms);
// The chart window's outage list, one line per outage, each ended by "\n":
// "<start>  to  <end>  <duration>, <n> lost", with the clock times of the run's
// milliseconds ("12:00:03"), and "(still down)" for the end while it goes on.
std::string OutageListText(const std::vector<Outage>& outages, int64_t runStartEpochMs);
// The clock time of a moment as "hh:mm:ss" in local time.
std::string ClockText(int64_t epochMs);

} // namespace vorlan
