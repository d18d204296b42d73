#include "wake/wake_sender.hpp"

#include "platform/unique_fd.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vorlan {
namespace {

uint32_t HostOrder(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

} // namespace

std::vector<BroadcastInterface> ListBroadcastInterfaces() {
    std::vector<BroadcastInterface> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) continue;
        // The subnet's all-ones address, for which the kernel keeps a broadcast
        // route even where the address was given without "brd" (getifaddrs then
        // shows the interface's own address there). A /31 or /32 has none.
        const uint32_t address = HostOrder(i->ifa_addr), netmask = HostOrder(i->ifa_netmask);
        if (netmask >= 0xFFFFFFFEu) continue;
        found.push_back({i->ifa_name, IpAddress::V4(address), netmask, IpAddress::V4(address | ~netmask)});
    }
    ::freeifaddrs(list);
    return found;
}

WakeOutcome SendWakePacket(const HardwareAddress& hardware, const std::optional<IpAddress>& host) {
    WakeOutcome outcome;
    const std::vector<BroadcastInterface> interfaces = WakeInterfaces(ListBroadcastInterfaces(), host);
    if (interfaces.empty()) {
        outcome.error = "no network interface that can broadcast is up";
        return outcome;
    }
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    if (!socket || ::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        outcome.error = std::string("cannot open a UDP socket: ") + std::strerror(errno);
        return outcome;
    }
    const auto packet = MagicPacket(hardware);
    int firstErrno = 0;
    for (const BroadcastInterface& i : interfaces) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(WakePort);
        to.sin_addr.s_addr = htonl(i.broadcast.v4());
        // A subnet's broadcast address routes out of the interface that holds the
        // subnet, so no binding to the interface (and no privilege) is needed.
        if (::sendto(socket.get(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) == ssize_t(packet.size()))
            outcome.sentOn.push_back(i);
        else if (!firstErrno)
            firstErrno = errno;
    }
    if (outcome.sentOn.empty())
        outcome.error = "cannot send the wake-up packet: " + std::string(std::strerror(firstErrno ? firstErrno : EIO));
    return outcome;
}

} // namespace vorlan
