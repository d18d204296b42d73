// One scanned host, typed once when its report is filed: what the table, the
// exports, the history and vorlan-scan read. The report's texts stay beside it,
// as they came, for the cells and exports that show them as they stand.
#pragma once

#include "host/hardware_address.hpp"
#include "host/ip_address.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// One scanned address as its report's texts: the table's cells and the exports'
// values. Ping: round-trip digits, "No echo", "Dead", or empty while unreported.
struct ScanRecord {
    std::string ip;
    std::string ping;
    std::string hostName;
    std::string macAddress;
    std::string sysType;
    std::string ttl;
    bool operator==(const ScanRecord&) const = default;
};

// What a worker's names report (kind 4) says of a host: where its name came from
// ("mDNS", "LLMNR"), the name, the service types and the model.
struct NameDetails {
    std::string source;
    std::string name;
    std::vector<std::string> services;
    std::string model;
    bool operator==(const NameDetails&) const = default;
};

// How an address answered. The values of the first three are stored in the
// history's database.
enum class HostVerdict : int32_t {
    Echo = 0,       // an echo reply came
    Present = 1,    // on the local link without an echo reply ("No echo")
    Dead = 2,       // neither
    Unreported = 3, // no report yet
};

// Where the record's name came from.
enum class NameSource { None, Dns, Mdns, Llmnr, Other };

struct HostRecord {
    ScanRecord texts; // as filed; shown where the table and the exports show them
    std::optional<IpAddress> address;
    HostVerdict verdict = HostVerdict::Unreported;
    std::optional<int32_t> roundTripMs;      // Echo only
    std::optional<int64_t> roundTripUs;      // Echo only, from a timing report that agrees with roundTripMs
    std::optional<int32_t> ttl;              // Echo and Present
    std::optional<HardwareAddress> hardware; // the result message's
    // The link report's: the neighbour entry that the worker's probe confirmed.
    std::optional<HardwareAddress> linkHardware;
    std::string name; // the best name known: reverse DNS's, else the host's own
    NameSource nameSource = NameSource::None;
    std::optional<NameDetails> ownNames; // what the host told of itself, if it did
    std::vector<IpAddress> ipv6;         // its IPv6 addresses on the link, link-local first
    bool operator==(const HostRecord&) const = default;
};

// The one reading of a report's texts, and of its names report when there is one:
// - verdict: the Ping text without its blanks; empty is Unreported, "Dead" Dead,
//   "No echo" Present, any other text Echo (the table shows it green);
// - round trip (Echo) and TTL (Echo, Present): whole numbers from 0 up, else none;
// - round trip in µs (Echo): the timing report's, when its whole milliseconds
//   (truncated) are the round trip, else none;
// - hardware address (not Dead): HardwareAddress::FromText of the trimmed text;
// - name: the reverse-DNS name (trimmed), else the names report's name;
// - link hardware address (not Dead): the link report's.
HostRecord HostRecordOf(const ScanRecord& texts, const NameDetails* names = nullptr,
                        std::optional<int64_t> roundTripUs = std::nullopt,
                        std::optional<HardwareAddress> linkHardware = std::nullopt);

// Whether the host showed itself in this scan: an echo reply, or present on the
// local link without one.
bool HostAnswered(const HostRecord& record);

// The best known hardware address of the host: the result message's (the worker's
// look-up), else the link report's; its IPv6 addresses are matched by it.
std::optional<HardwareAddress> KnownHardware(const HostRecord& record);

// "DNS", "mDNS", "LLMNR", the names report's own word for Other, "" for None.
std::string NameSourceWord(const HostRecord& record);

} // namespace vorlan
