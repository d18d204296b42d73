// The range a scan covers: a box of addresses (each octet runs from its start to
// its end value, independently of the others), its size, the address texts of its
// entries in scan order, and the refusal of a box too large for the result table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The most addresses one scan takes: the result table's scroll value is a 16-bit
// signed number that names an entry, so entries 0 to 32,767 can be shown.
inline constexpr uint64_t MaxScanAddresses = 32768;

// The four octets of the start and of the end address.
struct ScanBox {
    std::array<uint8_t, 4> first{};
    std::array<uint8_t, 4> last{};
    bool operator==(const ScanBox&) const = default;
};

// The box between two normalised dotted addresses (as CheckAddress gives them:
// four decimal octets 0-255); nothing for any other text.
std::optional<ScanBox> ScanBoxFrom(std::string_view start, std::string_view end);

// How many addresses the box holds: the product of the four octet spans, 0 when
// any end octet lies below its start. Computed, never counted by walking the box,
// and exact up to the 4,294,967,296 of 0.0.0.0 to 255.255.255.255.
uint64_t BoxCount(const ScanBox& box);

// The IP text of entry `entry` (0-based) in scan order: ascending, the first octet
// varying slowest and the fourth fastest, decimal without leading zeros. Empty
// when the box holds no such entry.
std::string BoxAddress(const ScanBox& box, uint64_t entry);

// The IP texts of entries 0 to BoxCount - 1. Empty when the box holds more than
// MaxScanAddresses (such a range is refused before the scan starts, see below).
std::vector<std::string> BoxAddresses(const ScanBox& box);

// The start command's first check, made before anything of the window changes:
// when both texts are addresses by CheckAddress and their box holds more than
// MaxScanAddresses, the text of the refusal, for instance "The range 10.0.0.0 to
// 10.255.255.255 holds 16,777,216 addresses; a scan takes at most 32,768.";
// otherwise empty text (invalid addresses are left to the start's own check).
std::string ScanRangeRefusal(std::string_view startText, std::string_view endText);

} // namespace vorlan
