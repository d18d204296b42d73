// The IPv6 hosts found on the local link (by the all-nodes echo and the IPv6
// neighbour table, platform/link6.hpp), matched to the IPv4 hosts by hardware
// address. Pure.
#pragma once

#include "host/hardware_address.hpp"
#include "host/host_record.hpp"
#include "host/ip_address.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vorlan {

// One IPv6 address seen on the link: from an echo reply, or an entry of the IPv6
// neighbour table.
struct Link6Address {
    IpAddress address;
    int ifindex = 0;
    std::optional<HardwareAddress> hardware;
    bool replied = false; // an echo reply came from it
    bool operator==(const Link6Address&) const = default;
};

// fe80::/10.
bool LinkLocal(const IpAddress& address);

// The addresses of the hardware address, each once: link-local first, then the
// others, each group in the order of its bytes.
std::vector<IpAddress> Ipv6AddressesOf(const std::vector<Link6Address>& seen, const HardwareAddress& hardware);

// One host as IPv6 knows it: the addresses of one hardware address (an address
// without one is a host of its own).
struct Link6Host {
    std::vector<IpAddress> addresses; // as Ipv6AddressesOf orders them
    std::optional<HardwareAddress> hardware;
    bool replied = false; // one of its addresses answered the echo
    bool operator==(const Link6Host&) const = default;
};

// The hosts of the addresses, in the order of their first address, but those
// whose hardware address is one of `known` (the hosts IPv4 knows).
std::vector<Link6Host> Link6HostsBesides(const std::vector<Link6Address>& seen,
                                         const std::vector<HardwareAddress>& known);

// The window's notice of the hosts known only by IPv6: a line each, the addresses
// and the hardware address, for the first ShownLink6Hosts and then how many more.
// Any host on the link can answer the echo from as many made-up addresses as it
// likes, so the notice stays of a size to read.
inline constexpr size_t ShownLink6Hosts = 20;
std::string Link6HostsText(const std::vector<Link6Host>& hosts);

// The record of a host known only by IPv6: its first address as the address,
// alive when it answered the echo and present otherwise, its hardware address and
// every address in ipv6.
HostRecord Link6HostRecord(const Link6Host& host);

} // namespace vorlan
