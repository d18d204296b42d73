// Wake-on-LAN without a socket: the magic packet a sleeping network card looks
// for, and the interfaces a wake-up is broadcast on.
#pragma once

#include "host/hardware_address.hpp"
#include "host/ip_address.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlan {

// The port the packet goes to: "discard", which nothing answers; cards look at
// every frame, whatever its port.
inline constexpr uint16_t WakePort = 9;
inline constexpr size_t MagicPacketBytes = 6 + 16 * 6;

// Six bytes of 0xFF, then the hardware address sixteen times.
std::array<uint8_t, MagicPacketBytes> MagicPacket(const HardwareAddress& hardware);

// An IPv4 interface that can broadcast, as getifaddrs gives it.
struct BroadcastInterface {
    std::string name;
    IpAddress address;   // the interface's own
    uint32_t netmask;    // host byte order
    IpAddress broadcast; // the subnet's broadcast address
    bool operator==(const BroadcastInterface&) const = default;
};

// The interfaces to send on: the ones whose subnet holds `host` when it is given
// and one does; else every one (a host whose address is unknown or on no local
// subnet may sleep on any of them).
std::vector<BroadcastInterface> WakeInterfaces(const std::vector<BroadcastInterface>& interfaces,
                                               const std::optional<IpAddress>& host);

// "vorlan0 (198.18.0.255)", joined by ", ": where a packet went, for the user.
std::string SentOnText(const std::vector<BroadcastInterface>& sentOn);

} // namespace vorlan
