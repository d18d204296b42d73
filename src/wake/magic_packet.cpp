#include "wake/magic_packet.hpp"

#include <algorithm>

namespace vorlan {

std::array<uint8_t, MagicPacketBytes> MagicPacket(const HardwareAddress& hardware) {
    std::array<uint8_t, MagicPacketBytes> packet{};
    std::fill_n(packet.begin(), 6, uint8_t(0xFF));
    for (size_t copy = 0; copy < 16; ++copy)
        std::copy(hardware.octets().begin(), hardware.octets().end(), packet.begin() + 6 + copy * 6);
    return packet;
}

std::vector<BroadcastInterface> WakeInterfaces(const std::vector<BroadcastInterface>& interfaces,
                                               const std::optional<IpAddress>& host) {
    std::vector<BroadcastInterface> chosen;
    if (host && host->isV4())
        for (const BroadcastInterface& i : interfaces)
            if ((i.address.v4() & i.netmask) == (host->v4() & i.netmask)) chosen.push_back(i);
    return chosen.empty() ? interfaces : chosen;
}

std::string SentOnText(const std::vector<BroadcastInterface>& sentOn) {
    std::string text;
    for (const BroadcastInterface& i : sentOn) {
        if (!text.empty()) text += ", ";
        text += i.name + " (" + i.broadcast.text() + ")";
    }
    return text;
}

} // namespace vorlan
