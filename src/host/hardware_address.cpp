#include "host/hardware_address.hpp"

#include "text/fields.hpp"

namespace vorlan {

std::optional<HardwareAddress> HardwareAddress::FromText(std::string_view text) {
    const bool joined = text.size() == 17;
    if (!joined && text.size() != 12) return std::nullopt;
    const char separator = joined ? text[2] : 0;
    if (joined && separator != '-' && separator != ':') return std::nullopt;
    uint64_t bits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (joined && i % 3 == 2) {
            if (text[i] != separator) return std::nullopt;
            continue;
        }
        const int value = HexDigitValue(text[i]);
        if (value < 0) return std::nullopt;
        bits = bits << 4 | uint64_t(value);
    }
    return FromBits(bits);
}

std::string HardwareAddress::text() const {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < octets_.size(); ++i) {
        if (i) text += '-';
        text += Digits[octets_[i] >> 4];
        text += Digits[octets_[i] & 15];
    }
    return text;
}

} // namespace vorlan
