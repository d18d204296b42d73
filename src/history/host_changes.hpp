// What changed since the earlier scans, without storage: the rows a finished scan
// gives the history (one per reported address), what the history knows of each
// address before it, and the comparison of the two, with the words and lines the
// table and the command line show for a change.
#pragma once

#include "scanner/scan_range.hpp"
#include "scanner/scan_results.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlan {

// How an address answered: an echo reply, present on the local link without one
// ("No echo"), or dead.
enum class Verdict : int32_t { Echo = 0, Present = 1, Dead = 2 };

// One reported address of a scan, as the history keeps it.
struct HostRow {
    uint32_t address = 0; // host byte order
    Verdict verdict = Verdict::Dead;
    std::optional<int32_t> roundTripMs, ttl;
    std::string name, hardware; // as the table shows them, "AA-BB-CC-DD-EE-FF"
    bool operator==(const HostRow&) const = default;
};

// A finished scan for the history: when it began and ended (seconds since the
// epoch), its box, and a row for every address that reported. A scan is complete
// when every address of its box reported; an incomplete one (stopped) covers its
// reported addresses only.
struct FinishedScan {
    int64_t started = 0, finished = 0;
    ScanBox box;
    bool complete = false;
    std::vector<HostRow> rows;
};

// The address of a dotted IPv4 text in host byte order; nothing for any other text.
std::optional<uint32_t> AddressFromText(const std::string& text);
std::string AddressText(uint32_t address);
bool BoxCovers(const ScanBox& box, uint32_t address);
uint32_t BoxFirstAddress(const ScanBox& box);
uint32_t BoxLastAddress(const ScanBox& box);

// The rows of a finished scan's records: every reported entry (Ping not empty),
// in order. Round trip and TTL are kept when they are whole numbers.
std::vector<HostRow> RowsOfRecords(const ScanResults& records);
FinishedScan FinishedScanOf(const ScanResults& records, const ScanBox& box, int64_t started, int64_t finished);
// The same for a list of addresses in any order (the command line's operands):
// the box from the lowest to the highest address, complete only when the list
// is that whole box, each address once, and every one reported.
FinishedScan FinishedScanOfList(const ScanResults& records, int64_t started, int64_t finished);

// A hardware address text whose first octet has the locally administered bit
// (0x02): randomised addresses, as phones and laptops use per network.
bool LocallyAdministered(const std::string& hardware);

// What the history knows of one address before the scan.
struct AddressPast {
    bool coveredBefore = false;            // some earlier scan covered it
    bool presentLastTime = false;          // it answered in the latest earlier scan that covered it
    std::optional<HostRow> lastSeen;       // its row in the latest scan where it answered
    int64_t firstSeen = 0, lastSeenAt = 0; // start times of the first and latest scan where it answered
};

// One address's change. New: answering now, never before, though earlier scans
// covered it. Back: answering now, seen before, absent the last time. Gone:
// present last time, absent now. Beside any of these, the hardware address or the
// name may differ from the last sighting (both known, now and then); a hardware
// address that is locally administered before and after is rotated, not changed.
enum class Presence { Same, New, Back, Gone };
struct HostChange {
    uint32_t address = 0;
    Presence presence = Presence::Same;
    bool hardwareChanged = false, hardwareRotated = false, nameChanged = false;
    std::string oldHardware, newHardware, oldName, newName;
    int64_t firstSeen = 0, lastSeen = 0; // 0: never seen before this scan
    bool isChange() const { return presence != Presence::Same || hardwareChanged || hardwareRotated || nameChanged; }
    bool operator==(const HostChange&) const = default;
};

// The change of an address reported now (`now`) against what was known before.
// `scanStarted` is the scan's start, the first sighting of an address never seen.
// A dead address whose neighbour entry is still REACHABLE (`stillReachable`) is not
// gone: a host that drops echo and UDP cannot show itself again before the entry
// ends, so it keeps its last row (HistoryStore::record stores that row again).
HostChange CompareHost(const HostRow& now, const AddressPast& past, int64_t scanStarted, bool stillReachable = false);
// Whether `now` keeps its last row instead: dead, still reachable, present last time.
bool KeepsLastRow(const HostRow& now, const AddressPast& past, bool stillReachable);

// A short word for the command line's field: "new", "back", "gone",
// "hardware changed", "hardware rotated", "name changed", joined by "+", or "" for
// no change.
std::string ChangeWord(const HostChange& change);
// The lines of the table's tooltip that say what changed (none for no change),
// e.g. "New on the network", "Hardware address changed: 02-.. → 0A-..".
std::vector<std::string> ChangeLines(const HostChange& change);

} // namespace vorlan
