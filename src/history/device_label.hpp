// The names a user gives devices, by hardware address: what a name may be and
// which addresses can have one. Pure; the store keeps them (history_store.hpp).
#pragma once

#include "host/hardware_address.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vorlan {

// A device's name is at most this many characters long.
inline constexpr size_t MaxDeviceLabelCharacters = 64;

// The name as it is kept: blanks around it trimmed. "" removes a device's name.
std::string TrimmedDeviceLabel(std::string_view label);
// Why the (trimmed) name cannot be kept, or "" when it can: invalid UTF-8, a
// control character (C0, DEL, C1, the line and paragraph separators), or longer
// than MaxDeviceLabelCharacters.
std::string DeviceLabelError(std::string_view label);

// The hardware address of a device a name is given to: FromText's forms, and no
// group (multicast or broadcast) or all-zero address, which no device has. An
// error for the user in `error` otherwise.
std::optional<HardwareAddress> DeviceAddressOf(std::string_view text, std::string& error);

} // namespace vorlan
