// What one scan of a watch hands on once it has ended: its hosts as reported and
// the changes that were printed. Each part of the program that follows a watch
// (the metrics, and whatever comes next) is a ScanObserver, told every scan in
// the order the observers were added.
#pragma once

#include "history/host_changes.hpp"
#include "host/host_record.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlan::cli {

struct WatchedHost {
    HostRecord record;  // a reported entry
    std::string vendor; // the label of its hardware address (VendorLookup), or empty
    std::string label;  // the user's label of the device, or empty
};

struct WatchedScan {
    int64_t started = 0, finished = 0; // seconds since the epoch
    double durationSeconds = 0;        // on the monotonic clock
    // The scan could not run to its end (the worker could not start, the wait
    // failed, it was interrupted): its hosts are what came in before.
    bool failed = false;
    std::vector<WatchedHost> hosts;  // in scan order
    std::vector<HostChange> changes; // as printed, in scan order
};

class ScanObserver {
public:
    virtual ~ScanObserver() = default;
    virtual void scanFinished(const WatchedScan& scan) = 0;
};

} // namespace vorlan::cli
