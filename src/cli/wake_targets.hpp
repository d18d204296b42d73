// The operands of vorlan-scan --wake: each a hardware address, or an IPv4 address
// whose hardware address the scan history is asked for. Pure.
#pragma once

#include "host/hardware_address.hpp"
#include "host/ip_address.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::cli {

struct WakeTarget {
    std::string operand;                     // as given
    std::optional<HardwareAddress> hardware; // given, or none: look `address` up
    std::optional<IpAddress> address;        // given as an IPv4 address
};

struct WakeTargets {
    std::vector<WakeTarget> targets;
    std::string error; // the first bad operand, for the user; then no target
};

// Every operand read before anything is sent: a hardware address as
// HardwareAddress::FromText reads it (a group address wakes no card and is
// refused), else a dotted IPv4 address.
WakeTargets ParseWakeTargets(const std::vector<std::string>& operands);

} // namespace vorlan::cli
