// What changed since the earlier scans, without storage: the rows a finished scan
// gives the history (one per reported address), what the history knows of each
// address before it, and the comparison of the two, with the words and lines the
// table and the command line show for a change.
#pragma once

#include "host/host_record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlan {

// One reported address of a scan, as the history keeps it. The verdict is Echo,
// Present or Dead (HostVerdict's stored values).
struct HostRow {
    IpAddress address;
    HostVerdict verdict = HostVerdict::Dead;
    std::optional<int32_t> roundTripMs, ttl;
    std::string name; // reverse DNS's, as the Host Name cell shows it
    std::optional<HardwareAddress> hardware;
    bool operator==(const HostRow&) const = default;
};

// The addresses a scan covered: each octet runs from first's to last's,
// independently of the others (the scanner's box).
struct AddressBox {
    IpAddress first, last;
    bool operator==(const AddressBox&) const = default;
};
bool BoxCovers(const AddressBox& box, const IpAddress& address);
// The product of the four octet spans, 0 when any end octet lies below its start.
uint64_t BoxSize(const AddressBox& box);

// A finished scan for the history: when it began and ended (seconds since the
// epoch), its box, and a row for every address that reported. A scan is complete
// when every address of its box reported; an incomplete one (stopped) covers its
// reported addresses only.
struct FinishedScan {
    int64_t started = 0, finished = 0;
    AddressBox box;
    bool complete = false;
    std::vector<HostRow> rows;
};

// The rows of a finished scan's records: every reported entry with an IPv4
// address, in order, with its round trip, TTL, hardware address and reverse-DNS
// name (none of them for a dead one).
std::vector<HostRow> RowsOfRecords(const std::vector<HostRecord>& records);
FinishedScan FinishedScanOf(const std::vector<HostRecord>& records, const AddressBox& box, int64_t started,
                            int64_t finished);
// The same for a list of addresses in any order (the command line's operands):
// the box from the lowest to the highest address, complete only when the list
// is that whole box, each address once, and every one reported.
FinishedScan FinishedScanOfList(const std::vector<HostRecord>& records, int64_t started, int64_t finished);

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
// Apart from the address: a new device is a hardware address that no earlier
// scan saw at any address (NewDevice).
enum class Presence { Same, New, Back, Gone };
struct HostChange {
    IpAddress address;
    Presence presence = Presence::Same;
    bool hardwareChanged = false, hardwareRotated = false, nameChanged = false;
    bool newDevice = false;
    std::optional<HardwareAddress> oldHardware, newHardware; // set when the hardware address changed or rotated
    // The device's hardware address: the row's now, or for one gone its last.
    std::optional<HardwareAddress> hardware;
    std::string oldName, newName;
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

// Whether the row shows a new device: it has a hardware address that no earlier
// scan saw at any address (`hardwareSeenBefore` false), at an address that
// earlier scans covered (the first scan of a range announces nothing), and the
// address is no randomised one that rotated at the same address (`change`, from
// CompareHost, says hardwareRotated): that is the same device with its next
// address.
bool NewDevice(const HostRow& now, const AddressPast& past, const HostChange& change, bool hardwareSeenBefore);

// A short word for the command line's field: "new", "back", "gone",
// "hardware changed", "hardware rotated", "name changed", joined by "+", or "" for
// no change.
std::string ChangeWord(const HostChange& change);
// The lines of the table's tooltip that say what changed (none for no change),
// e.g. "New on the network", "Hardware address changed: 02-.. → 0A-..".
std::vector<std::string> ChangeLines(const HostChange& change);

} // namespace vorlan
