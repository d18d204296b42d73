#include "scanner/scan_range.hpp"
#include "host/ip_address.hpp"

#include "probe/address.hpp"
#include "text/fields.hpp"

#include <charconv>

namespace vorlan {
namespace {

std::optional<std::array<uint8_t, 4>> Octets(std::string_view address) {
    std::vector<std::string> parts = SplitText(address, '.');
    if (parts.size() != 4) return std::nullopt;
    std::array<uint8_t, 4> octets{};
    for (size_t k = 0; k < 4; ++k) {
        const std::string& part = parts[k];
        unsigned value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value > 255) return std::nullopt;
        octets[k] = uint8_t(value);
    }
    return octets;
}

// How many values octet k takes; 0 when its end lies below its start.
uint64_t Span(const ScanBox& box, size_t k) {
    return box.last[k] < box.first[k] ? 0 : uint64_t(box.last[k] - box.first[k]) + 1;
}

} // namespace

std::optional<ScanBox> ScanBoxFrom(std::string_view start, std::string_view end) {
    auto first = Octets(start);
    auto last = Octets(end);
    if (!first || !last) return std::nullopt;
    return ScanBox{*first, *last};
}

uint64_t BoxCount(const ScanBox& box) {
    uint64_t count = 1;
    for (size_t k = 0; k < 4; ++k) count *= Span(box, k);
    return count;
}

std::string BoxAddress(const ScanBox& box, uint64_t entry) {
    if (entry >= BoxCount(box)) return {};
    // The entry number in mixed radix, the fourth octet the lowest digit.
    std::array<uint8_t, 4> octet{};
    for (size_t k = 4; k-- > 0;) {
        const uint64_t span = Span(box, k);
        octet[k] = uint8_t(box.first[k] + entry % span);
        entry /= span;
    }
    return IpAddress::V4(octet).text();
}

std::vector<std::string> BoxAddresses(const ScanBox& box) {
    const uint64_t count = BoxCount(box);
    if (count > MaxScanAddresses) return {};
    std::vector<std::string> addresses;
    addresses.reserve(size_t(count));
    for (uint64_t entry = 0; entry < count; ++entry) addresses.push_back(BoxAddress(box, entry));
    return addresses;
}

std::string ScanRangeRefusal(std::string_view startText, std::string_view endText) {
    const std::string start = CheckAddress(startText);
    const std::string end = CheckAddress(endText);
    const auto box = ScanBoxFrom(start, end);
    if (!box) return {}; // empty text or HostNameMark: the start command says so itself
    const uint64_t count = BoxCount(*box);
    if (count <= MaxScanAddresses) return {};
    return "The range " + start + " to " + end + " holds " + GroupedDecimal(count) +
           " addresses; a scan takes at most " + GroupedDecimal(MaxScanAddresses) + ".";
}

} // namespace vorlan
