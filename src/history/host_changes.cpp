#include "history/host_changes.hpp"

#include "scanner/result_table.hpp"
#include "text/fields.hpp"

#include <algorithm>
#include <charconv>

namespace vorlan {
namespace {

std::optional<int32_t> WholeNumber(const std::string& text) {
    const std::string trimmed = TrimBlanks(text);
    int32_t value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [next, error] = std::from_chars(trimmed.data(), end, value);
    if (trimmed.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

uint32_t Pack(const std::array<uint8_t, 4>& octets) {
    return uint32_t(octets[0]) << 24 | uint32_t(octets[1]) << 16 | uint32_t(octets[2]) << 8 | octets[3];
}

} // namespace

std::optional<uint32_t> AddressFromText(const std::string& text) {
    uint32_t address = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        unsigned value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc() || next == p || next - p > 3 || value > 255) return std::nullopt;
        address = address << 8 | value;
        p = next;
    }
    if (p != end) return std::nullopt;
    return address;
}

std::string AddressText(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 255) + "." +
           std::to_string(address >> 8 & 255) + "." + std::to_string(address & 255);
}

bool BoxCovers(const ScanBox& box, uint32_t address) {
    for (int i = 0; i < 4; ++i) {
        const auto octet = uint8_t(address >> (24 - 8 * i));
        if (octet < box.first[size_t(i)] || octet > box.last[size_t(i)]) return false;
    }
    return true;
}

uint32_t BoxFirstAddress(const ScanBox& box) { return Pack(box.first); }
uint32_t BoxLastAddress(const ScanBox& box) { return Pack(box.last); }

std::vector<HostRow> RowsOfRecords(const ScanResults& records) {
    std::vector<HostRow> rows;
    for (const ScanRecord& record : records) {
        const std::string ping = TrimBlanks(record.ping);
        const std::optional<uint32_t> address = AddressFromText(record.ip);
        if (ping.empty() || !address) continue;
        HostRow row;
        row.address = *address;
        const RowKind kind = EntryKind(record);
        if (kind == RowKind::Dead) {
            row.verdict = Verdict::Dead;
        } else if (kind == RowKind::Present) {
            row.verdict = Verdict::Present;
        } else {
            row.verdict = Verdict::Echo;
            row.roundTripMs = WholeNumber(ping);
        }
        if (row.verdict != Verdict::Dead) {
            row.ttl = WholeNumber(record.ttl);
            row.name = TrimBlanks(record.hostName);
            row.hardware = TrimBlanks(record.macAddress);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

FinishedScan FinishedScanOf(const ScanResults& records, const ScanBox& box, int64_t started, int64_t finished) {
    FinishedScan scan{started, finished, box, false, RowsOfRecords(records)};
    scan.complete = !records.empty() && scan.rows.size() == records.size() && records.size() == BoxCount(box);
    return scan;
}

FinishedScan FinishedScanOfList(const ScanResults& records, int64_t started, int64_t finished) {
    FinishedScan scan{started, finished, {}, false, RowsOfRecords(records)};
    std::vector<uint32_t> addresses;
    for (const ScanRecord& record : records)
        if (const auto address = AddressFromText(record.ip)) addresses.push_back(*address);
    if (addresses.empty()) return scan;
    std::sort(addresses.begin(), addresses.end());
    auto octets = [](uint32_t a) {
        return std::array<uint8_t, 4>{uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    };
    scan.box = {octets(addresses.front()), octets(addresses.back())};
    const bool distinct = std::adjacent_find(addresses.begin(), addresses.end()) == addresses.end();
    scan.complete = distinct && addresses.size() == records.size() && scan.rows.size() == records.size() &&
                    BoxCount(scan.box) == records.size() &&
                    std::all_of(addresses.begin(), addresses.end(), [&](uint32_t a) { return BoxCovers(scan.box, a); });
    return scan;
}

bool LocallyAdministered(const std::string& hardware) {
    if (hardware.size() < 2) return false;
    const int high = HexDigitValue(hardware[0]), low = HexDigitValue(hardware[1]);
    if (high < 0 || low < 0) return false;
    return ((high << 4 | low) & 0x02) != 0;
}

bool KeepsLastRow(const HostRow& now, const AddressPast& past, bool stillReachable) {
    return stillReachable && now.verdict == Verdict::Dead && past.presentLastTime && past.lastSeen;
}

HostChange CompareHost(const HostRow& now, const AddressPast& past, int64_t scanStarted, bool stillReachable) {
    HostChange change;
    change.address = now.address;
    change.firstSeen = past.lastSeen ? past.firstSeen : 0;
    change.lastSeen = past.lastSeen ? past.lastSeenAt : 0;
    if (now.verdict == Verdict::Dead) {
        if (past.presentLastTime && !KeepsLastRow(now, past, stillReachable)) change.presence = Presence::Gone;
        return change;
    }
    if (!past.lastSeen) {
        change.firstSeen = scanStarted;
        if (past.coveredBefore) change.presence = Presence::New;
        return change;
    }
    if (!past.presentLastTime) change.presence = Presence::Back;
    const HostRow& then = *past.lastSeen;
    if (!now.hardware.empty() && !then.hardware.empty() && now.hardware != then.hardware) {
        if (LocallyAdministered(now.hardware) && LocallyAdministered(then.hardware))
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
        lines.push_back("Hardware address changed: " + change.oldHardware + " \u2192 " + change.newHardware);
    if (change.hardwareRotated)
        lines.push_back("Randomised hardware address rotated: " + change.oldHardware + " \u2192 " + change.newHardware);
    if (change.nameChanged) lines.push_back("Name changed: " + change.oldName + " \u2192 " + change.newName);
    return lines;
}

} // namespace vorlan
