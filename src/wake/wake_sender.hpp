// Wake-on-LAN on the wire: the magic packet as a UDP broadcast to port 9 on each
// interface that can broadcast. An ordinary datagram socket with SO_BROADCAST
// needs no privilege.
#pragma once

#include "wake/magic_packet.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vorlan {

// The IPv4 interfaces that are up and can broadcast, loopback left out.
std::vector<BroadcastInterface> ListBroadcastInterfaces();

struct WakeOutcome {
    std::vector<BroadcastInterface> sentOn; // where the packet went
    std::string error;                      // empty when it went out at least once
};

// Sends the packet for `hardware` to the broadcast address of each interface
// WakeInterfaces chooses for `host` (none given: all of them), port WakePort.
// An interface whose send fails is left out of sentOn; the error names the first
// failure when no send succeeded, or that no interface can broadcast.
WakeOutcome SendWakePacket(const HardwareAddress& hardware, const std::optional<IpAddress>& host);

} // namespace vorlan
