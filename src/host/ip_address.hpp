// An IP address of either family as a value: what the records, the history and the
// command line's operands hold instead of texts and packed integers.
//
// IPv4 is what the windows give: the scanner's box, the worker's command line, the
// result message, the address book and the monitor's target are IPv4 only, and take
// the address through v4() and V4(). IPv6 comes in through the same type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan {

class IpAddress {
public:
    enum class Family : uint8_t { V4, V6 };

    // 0.0.0.0.
    constexpr IpAddress() = default;
    // An IPv4 address from its value in host byte order (192.168.1.2 is 0xC0A80102).
    static constexpr IpAddress V4(uint32_t value) {
        IpAddress address;
        address.bytes_[0] = uint8_t(value >> 24);
        address.bytes_[1] = uint8_t(value >> 16);
        address.bytes_[2] = uint8_t(value >> 8);
        address.bytes_[3] = uint8_t(value);
        return address;
    }
    static constexpr IpAddress V4(const std::array<uint8_t, 4>& octets) {
        return V4(uint32_t(octets[0]) << 24 | uint32_t(octets[1]) << 16 | uint32_t(octets[2]) << 8 | octets[3]);
    }
    // An IPv6 address from its 16 bytes in network order.
    static constexpr IpAddress V6(const std::array<uint8_t, 16>& bytes) {
        IpAddress address;
        address.family_ = Family::V6;
        address.bytes_ = bytes;
        return address;
    }

    // A dotted IPv4 text: four decimal parts of one to three digits, each at most
    // 255, and nothing else ("10.0.0.1"; not " 10.0.0.1", "10.1" or "1.2.3.4.").
    static std::optional<IpAddress> FromV4Text(std::string_view text);
    // An IPv6 text as inet_pton reads it ("fe80::1", "::ffff:10.0.0.1"), without a
    // zone; brackets and "%eth0" are refused.
    static std::optional<IpAddress> FromV6Text(std::string_view text);
    // Either of the two.
    static std::optional<IpAddress> FromText(std::string_view text);

    constexpr Family family() const { return family_; }
    constexpr bool isV4() const { return family_ == Family::V4; }
    constexpr bool isV6() const { return family_ == Family::V6; }
    // The IPv4 value in host byte order; 0 for an IPv6 address.
    constexpr uint32_t v4() const {
        return isV4() ? uint32_t(bytes_[0]) << 24 | uint32_t(bytes_[1]) << 16 | uint32_t(bytes_[2]) << 8 | bytes_[3]
                      : 0;
    }
    constexpr std::array<uint8_t, 4> v4Octets() const { return {bytes_[0], bytes_[1], bytes_[2], bytes_[3]}; }
    // IPv6: the 16 bytes. IPv4: the four octets first, then zeros.
    constexpr const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    // "192.168.1.2"; IPv6 in the shortest form of RFC 5952 ("fe80::1").
    std::string text() const;

    constexpr bool operator==(const IpAddress&) const = default;
    // IPv4 addresses first, each family in the order of its bytes. (No <=>: the
    // Qt 6.4 moc cannot read the <compare> header's concepts.)
    constexpr bool operator<(const IpAddress& other) const {
        return family_ != other.family_ ? family_ < other.family_ : bytes_ < other.bytes_;
    }

private:
    Family family_ = Family::V4;
    std::array<uint8_t, 16> bytes_{};
};

} // namespace vorlan
