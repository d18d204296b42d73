// A 48-bit hardware (MAC) address as a value, with the two bits of its first octet
// that say what kind of address it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan {

class HardwareAddress {
public:
    constexpr HardwareAddress() = default;
    static constexpr HardwareAddress FromOctets(const std::array<uint8_t, 6>& octets) {
        HardwareAddress address;
        address.octets_ = octets;
        return address;
    }
    // From the low 48 bits, the first octet highest.
    static constexpr HardwareAddress FromBits(uint64_t bits) {
        HardwareAddress address;
        for (int i = 5; i >= 0; --i, bits >>= 8) address.octets_[size_t(i)] = uint8_t(bits);
        return address;
    }
    // Six pairs of hexadecimal digits (either case) joined by "-" or by ":", one
    // separator throughout, or twelve digits without separators; nothing else
    // (blanks neither).
    static std::optional<HardwareAddress> FromText(std::string_view text);

    constexpr const std::array<uint8_t, 6>& octets() const { return octets_; }
    constexpr uint64_t bits() const {
        uint64_t bits = 0;
        for (uint8_t octet : octets_) bits = bits << 8 | octet;
        return bits;
    }
    // The group bit (0x01 of the first octet): a multicast or broadcast address.
    constexpr bool group() const { return (octets_[0] & 0x01) != 0; }
    // The locally administered bit (0x02): randomised addresses, as phones and
    // laptops use per network, and addresses that an administrator set.
    constexpr bool locallyAdministered() const { return (octets_[0] & 0x02) != 0; }

    // "AA-BB-CC-DD-EE-FF", as the worker reports it and the table shows it.
    std::string text() const;

    constexpr bool operator==(const HardwareAddress&) const = default;
    constexpr bool operator<(const HardwareAddress& other) const { return octets_ < other.octets_; }

private:
    std::array<uint8_t, 6> octets_{};
};

} // namespace vorlan
