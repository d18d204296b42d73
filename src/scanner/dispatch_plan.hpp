// Which entries of a scan go out together, and the command line of each worker.
// The dispatch loop asks, entry by entry, what starts there: it yields, sleeps and
// checks the stop flag between entries, and builds each command line when it
// starts the worker, so a thread rate changed meanwhile goes to the next worker.
#pragma once

#include "scanner/scan_results.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vorlan {

// Entries go out three to a worker while more than this many entries follow the
// first of the three; every entry after the last such worker goes out alone.
inline constexpr int32_t SingleAddressTail = 25;

// The entries one worker probes: `count` (1 or 3) consecutive entries from `first`.
struct WorkerGroup {
    int32_t first = 0;
    int32_t count = 0;
    bool operator==(const WorkerGroup&) const = default;
};

// The worker that starts at entry `entry` of a scan of `total` entries, or nothing
// (the entry went out with the three-address worker started at the multiple of 3
// before it, or lies outside 0..total-1). Stateless: asked for every entry in
// order, it gives out each entry exactly once, three-address workers on every
// third entry while more than SingleAddressTail entries follow, then single ones.
std::optional<WorkerGroup> WorkerStartingAt(int32_t entry, int32_t total);

// The IP text of entry j, or empty text when there is no entry j.
std::string AddressAt(const ScanResults& results, int32_t j);

// The worker's one argument: the eight ","-separated fields of the worker
// protocol: the receiving window's handle, address and index of each entry of
// the group (empty fields for the slots a single-address worker leaves free) and
// the thread rate, all decimal: "8392705,192.168.1.5,0,,,,,350".
std::string WorkerArgument(uint32_t handle, const WorkerGroup& group, const ScanResults& results, int threadRate);

} // namespace vorlan
