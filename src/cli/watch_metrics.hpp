// The metrics of a watch and of a ping run, as the exposition format gives them
// (metrics/exposition.hpp). Pure: the watch loop and the ping run feed them, the
// metrics server hands their text out.
//
// A watch's hosts are every address that was there in any of its scans: a host
// that went stays with vorlan_host_present 0, so that an alert can see it. Each
// host's series carry the labels address, hardware_address, vendor, name and
// label; a host whose hardware address or name changed gets new series.
#pragma once

#include "cli/watch.hpp"
#include "host/ip_address.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace vorlan::cli {

class WatchMetrics {
public:
    // Takes a finished scan: its hosts (a failed scan's too: those that reported),
    // its changes, and unless it failed its duration, end and verdicts.
    void add(const WatchedScan& scan);
    std::string exposition() const;

private:
    struct KnownHost {
        WatchedHost host;
        bool up = false, present = false;
        int64_t lastSeen = 0;
    };
    std::map<IpAddress, KnownHost> hosts_;
    int64_t scans_ = 0, failures_ = 0;
    double lastDuration_ = 0;
    int64_t lastFinished_ = 0;
    std::array<int64_t, 3> verdicts_{}; // of the latest scan that did not fail: alive, present, dead
    std::array<int64_t, 6> changes_{};  // since the start, by ChangeKindNames
};

// The round trips of a ping run as a histogram (the bounds of
// PingRoundTripBounds, in seconds), and its echoes and lost echoes as counters.
class PingMetrics {
public:
    explicit PingMetrics(std::string address);
    void add(bool replied, int64_t roundTripUs);
    std::string exposition() const;

private:
    std::string address_;
    std::vector<uint64_t> buckets_; // one per bound
    uint64_t replies_ = 0, sent_ = 0;
    double sumSeconds_ = 0;
};

} // namespace vorlan::cli
