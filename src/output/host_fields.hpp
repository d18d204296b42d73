// The field sets of a host record: the scanner window's exports and vorlan-scan's
// records. The writers (writers.hpp) turn them into each format.
#pragma once

#include "host/host_record.hpp"
#include "output/fields.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan {

// The window's exports: "No" (a number), then five texts as filed.
inline constexpr std::array<std::string_view, 6> ExportTitles = {"No", "IP", "Ping", "Host Name", "MAC Address", "TTL"};

// What the window's cells and exports show of a record: the report's texts alone,
// or with the host's details from the local link where the report has none.
enum class ShownDetails { Report, WithLink };

// The texts the cells and exports show: the report's as filed; WithLink gives an
// empty host name the record's best name (the host's own mDNS or LLMNR name) and
// an empty MAC address the best known hardware address (KnownHardware).
ScanRecord ShownTexts(const HostRecord& record, ShownDetails details);

// Entry `index` (0-based): index + 1, then the IP, Ping as stored (digits, "No
// echo", "Dead", or empty when never reported), host name, MAC address and TTL
// texts that ShownTexts gives, each as ExportedText shows it. The system type is
// not exported.
Fields ExportFields(const HostRecord& record, size_t index, ShownDetails details = ShownDetails::Report);

// A stored value as both exports write it: valid UTF-8 in which every control
// character (C0, DEL, C1), the line and paragraph separators U+2028 and U+2029,
// and the non-characters U+FFFE and U+FFFF show as U+FFFD, so that a value never
// breaks a line of the text export nor the workbook's XML. All else stays as stored.
std::string ExportedText(std::string_view value);

// vorlan-scan's records: address, verdict, rtt_ms and ttl (numbers, echo replies
// only; rtt_ms with three decimals where the record has the round trip in µs, else
// whole milliseconds), host_name, name_source (NameSourceWord), hardware_address
// (KnownHardware), vendor (of that hardware address, given by the caller), kind
// (DeviceKindOf: what the host says it is, or empty), ipv6 (a list: the host's IPv6
// addresses on the link, link-local first), with `label` (the name the user gave
// the device, "" for none) a field label, absent where the record has no hardware
// address, and with `change` (ChangeWord, "" for no change) a last field, change.
// Values come from the typed record.
Fields AddressFields(const HostRecord& record, std::string_view vendor,
                     std::optional<std::string_view> change = std::nullopt,
                     std::optional<std::string_view> label = std::nullopt);

// "alive" (Echo), "present", "dead" (Dead and Unreported).
std::string_view VerdictWord(HostVerdict verdict);

} // namespace vorlan
