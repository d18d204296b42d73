#include "history/device_label.hpp"

#include "text/fields.hpp"
#include "text/utf8.hpp"

namespace vorlan {

std::string TrimmedDeviceLabel(std::string_view label) { return TrimBlanks(label); }

std::string DeviceLabelError(std::string_view label) {
    if (ValidUtf8(label) != label) return "the name is not valid UTF-8";
    size_t characters = 0;
    for (size_t at = 0; at < label.size(); ++at) {
        const auto c = static_cast<unsigned char>(label[at]);
        const auto next = [&](size_t k) { return static_cast<unsigned char>(label[at + k]); };
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next(1) <= 0x9F) ||
            (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)))
            return "the name holds a control character";
        if ((c & 0xC0) != 0x80) ++characters;
    }
    if (characters > MaxDeviceLabelCharacters)
        return "the name is longer than " + std::to_string(MaxDeviceLabelCharacters) + " characters";
    return {};
}

std::optional<HardwareAddress> DeviceAddressOf(std::string_view text, std::string& error) {
    const std::optional<HardwareAddress> address = HardwareAddress::FromText(text);
    if (!address)
        error =
            "bad hardware address '" + ValidUtf8(text) + "' (six pairs of hexadecimal digits, as AA-BB-CC-DD-EE-FF)";
    else if (address->group() || address->bits() == 0)
        error = "the hardware address " + address->text() + " is no device's (a group or an all-zero address)";
    else
        return address;
    return std::nullopt;
}

} // namespace vorlan
