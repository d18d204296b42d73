// Presence on the local link: how the kernel routes an address, the neighbour
// (ARP) table read over netlink, datagrams that make the kernel resolve addresses,
// and a probe that a host dropping only echo requests still answers. None of it
// needs a privilege. Addresses are IPv4 in network byte order (as in_addr.s_addr),
// but for the IpAddress values of ReachableNeighbourHosts.
#pragma once

#include "host/ip_address.hpp"
#include "platform/neighbour_parse.hpp"
#include "platform/unique_fd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlan {

enum class RouteKind { OnLink, ViaGateway, Local, None };

// One RTM_GETROUTE query for the address: OnLink for a unicast route (RTN_UNICAST)
// without RTA_GATEWAY whose output device is not a loopback device; ViaGateway when
// it has a gateway; Local for local, broadcast, multicast, loopback-device and other
// non-unicast routes; None when there is no route or the query fails.
RouteKind RouteKindOf(uint32_t address);

// The output device of the address's route when RouteKindOf gives OnLink for it;
// nullopt otherwise.
std::optional<int> OnLinkDevice(uint32_t address);

// The devices that the on-link addresses among these IPv4 ones go out of
// (OnLinkDevice), each once, in the order first met, on one route socket: a /24
// is asked about until one of its addresses is on the link or beyond a router.
std::vector<int> OnLinkInterfaces(const std::vector<IpAddress>& addresses);

// One RTM_GETNEIGH dump (NLM_F_DUMP, AF_INET) on a NETLINK_ROUTE socket,
// unprivileged; empty on failure.
std::vector<NeighbourEntry> ReadNeighbours();
// The same for the IPv6 table (AF_INET6), the addresses in address6.
std::vector<NeighbourEntry> ReadNeighbours6();

// The neighbour entry of one address on one device, asked for alone (RTM_GETNEIGH
// with NDA_DST and ndm_ifindex, without NLM_F_DUMP: Linux 5.0 and later), so that a
// read costs the same however large the table is. Unprivileged. Every read, and
// RouteKindOf and OnLinkDevice, go through route sockets that the process's threads
// share.
class NeighbourQuery {
public:
    NeighbourQuery(uint32_t address, int ifindex);
    // The entry, or nullopt when the table holds none (or the question failed).
    std::optional<NeighbourEntry> read();

private:
    uint32_t address_;
    int ifindex_;
};

// The entry for an on-link address on its route's device (OnLinkDevice), if the
// table holds one; nullopt for an address that is not on the link.
std::optional<NeighbourEntry> ReadNeighbour(uint32_t address);
// The addresses whose entry is REACHABLE (NeighbourReachable), from one dump;
// empty on failure.
std::vector<IpAddress> ReachableNeighbourHosts();

// From one unconnected UDP socket, one empty datagram to port ResolveProbePort of
// each address, so that the kernel resolves them all at once; per-address send
// errors are ignored. Returns 0, or the errno when no socket could be made. Needs
// no privilege.
inline constexpr uint16_t ResolveProbePort = 33434; // traceroute's first port: closed on nearly every host
int SendResolveProbes(const std::vector<uint32_t>& addresses);
// Of these dotted address texts, those on the local link (RouteKindOf) get one
// resolve datagram each (SendResolveProbes); addresses beyond a router and this
// machine's own get nothing. Returns how many were sent to.
size_t ResolveOnLink(const std::vector<std::string>& addressTexts);

// A UDP datagram to a closed port of one host on a connected socket: a host that
// drops only echo requests answers ICMP port unreachable, which the socket reports
// as ECONNREFUSED.
class PortProbe {
public:
    // Sends the datagram; false when no socket or the send failed at once (the
    // errno stays in error()). A probe may be started again; each start opens a
    // new socket.
    bool start(uint32_t address, uint16_t port = ResolveProbePort);
    // Non-blocking: true once the host answered port unreachable (ECONNREFUSED
    // seen on the socket). Any other ICMP error the socket reports goes to error()
    // and is no refusal: EHOSTUNREACH when ARP for an on-link address gave up (after
    // about 3 s) or a router found no way to the host.
    bool refused();
    int descriptor() const; // for poll() by a caller that waits on several things
    int error() const;

private:
    UniqueFd socket_;
    bool refused_ = false;
    int error_ = 0;
};

} // namespace vorlan
