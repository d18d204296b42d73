#include "history/host_changes.hpp"

#include <algorithm>

namespace vorlan {
namespace {

std::string HardwareText(const std::optional<HardwareAddress>& hardware) {
    return hardware ? hardware->text() : std::string();
}

} // namespace

bool BoxCovers(const AddressBox& box, const IpAddress& address) {
    if (!address.isV4()) return false;
    const auto octets = address.v4Octets(), first = box.first.v4Octets(), last = box.last.v4Octets();
    for (size_t i = 0; i < 4; ++i)
        if (octets[i] < first[i] || octets[i] > last[i]) return false;
    return true;
}

uint64_t BoxSize(const AddressBox& box) {
    const auto first = box.first.v4Octets(), last = box.last.v4Octets();
    uint64_t size = 1;
    for (size_t i = 0; i < 4; ++i) size *= last[i] < first[i] ? 0 : uint64_t(last[i] - first[i]) + 1;
    return size;
}

std::vector<HostRow> RowsOfRecords(const std::vector<HostRecord>& records) {
    std::vector<HostRow> rows;
    for (const HostRecord& record : records) {
        if (record.verdict == HostVerdict::Unreported || !record.address) continue;
        HostRow row{*record.address, record.verdict, record.roundTripMs, record.ttl, {}, KnownHardware(record)};
        // The history keeps the name the Host Name cell shows, not the host's own.
        if (record.nameSource == NameSource::Dns) row.name = record.name;
        rows.push_back(std::move(row));
    }
    return rows;
}

FinishedScan FinishedScanOf(const std::vector<HostRecord>& records, const AddressBox& box, int64_t started,
                            int64_t finished) {
    FinishedScan scan{started, finished, box, false, RowsOfRecords(records)};
    scan.complete = !records.empty() && scan.rows.size() == records.size() && records.size() == BoxSize(box);
    return scan;
}

FinishedScan FinishedScanOfList(const std::vector<HostRecord>& records, int64_t started, int64_t finished) {
    FinishedScan scan{started, finished, {}, false, RowsOfRecords(records)};
    std::vector<IpAddress> addresses;
    for (const HostRecord& record : records)
        if (record.address) addresses.push_back(*record.address);
    if (addresses.empty()) return scan;
    std::sort(addresses.begin(), addresses.end());
    scan.box = {addresses.front(), addresses.back()};
    const bool distinct = std::adjacent_find(addresses.begin(), addresses.end()) == addresses.end();
    scan.complete =
        distinct && addresses.size() == records.size() && scan.rows.size() == records.size() &&
        BoxSize(scan.box) == records.size() &&
        std::all_of(addresses.begin(), addresses.end(), [&](const IpAddress& a) { return BoxCovers(scan.box, a); });
    return scan;
}

bool KeepsLastRow(const HostRow& now, const AddressPast& past, bool stillReachable) {
    return stillReachable && now.verdict == HostVerdict::Dead && past.presentLastTime && past.lastSeen;
}

HostChange CompareHost(const HostRow& now, const AddressPast& past, int64_t scanStarted, bool stillReachable) {
    HostChange change;
    change.address = now.address;
    change.firstSeen = past.lastSeen ? past.firstSeen : 0;
    change.lastSeen = past.lastSeen ? past.lastSeenAt : 0;
    if (now.verdict == HostVerdict::Dead) {
        if (past.presentLastTime && !KeepsLastRow(now, past, stillReachable)) change.presence = Presence::Gone;
        if (past.lastSeen) change.hardware = past.lastSeen->hardware;
        return change;
    }
    change.hardware = now.hardware;
    if (!past.lastSeen) {
        change.firstSeen = scanStarted;
        if (past.coveredBefore) change.presence = Presence::New;
        return change;
    }
    if (!past.presentLastTime) change.presence = Presence::Back;
    const HostRow& then = *past.lastSeen;
    if (now.hardware && then.hardware && *now.hardware != *then.hardware) {
        if (now.hardware->locallyAdministered() && then.hardware->locallyAdministered())
            change.hardwareRotated = true;
        else
            change.hardwareChanged = true;
        change.oldHardware = then.hardware;
        change.newHardware = now.hardware;
    }
    if (!now.name.empty() && !then.name.empty() && now.name != then.name) {
        change.nameChanged = true;
        change.oldName = then.name;
        change.newName = now.name;
    }
    return change;
}

bool NewDevice(const HostRow& now, const AddressPast& past, const HostChange& change, bool hardwareSeenBefore) {
    return now.verdict != HostVerdict::Dead && now.hardware && !hardwareSeenBefore && past.coveredBefore &&
           !change.hardwareRotated;
}

std::string ChangeWord(const HostChange& change) {
    std::string word;
    auto add = [&word](const char* part) {
        if (!word.empty()) word += '+';
        word += part;
    };
    if (change.presence == Presence::New) add("new");
    if (change.presence == Presence::Back) add("back");
    if (change.presence == Presence::Gone) add("gone");
    if (change.hardwareChanged) add("hardware changed");
    if (change.hardwareRotated) add("hardware rotated");
    if (change.nameChanged) add("name changed");
    return word;
}

std::vector<std::string> ChangeLines(const HostChange& change) {
    std::vector<std::string> lines;
    if (change.presence == Presence::New) lines.emplace_back("New: not seen in earlier scans");
    if (change.presence == Presence::Back) lines.emplace_back("Back: absent in the last scan");
    if (change.presence == Presence::Gone) lines.emplace_back("Gone: present in the last scan, absent now");
    if (change.hardwareChanged)
        lines.push_back("Hardware address changed: " + HardwareText(change.oldHardware) + " \u2192 " +
                        HardwareText(change.newHardware));
    if (change.hardwareRotated)
        lines.push_back("Randomised hardware address rotated: " + HardwareText(change.oldHardware) + " \u2192 " +
                        HardwareText(change.newHardware));
    if (change.nameChanged) lines.push_back("Name changed: " + change.oldName + " \u2192 " + change.newName);
    return lines;
}

} // namespace vorlan
