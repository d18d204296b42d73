// The kernel's neighbour (ARP) table as netlink gives it: the record of one
// entry, the reading of a dump's bytes and what an entry's state says about the
// host. Pure: no I/O (the socket side is in neighbour.hpp).
#pragma once

#include "host/hardware_address.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorlan {

// Addresses are IPv4 in network byte order (as in_addr.s_addr); an IPv6 table's
// entries hold theirs in address6 and leave address 0.
struct NeighbourEntry {
    uint32_t address = 0; // network byte order
    std::array<uint8_t, 16> address6{};
    int ifindex = 0;
    uint16_t state = 0;                         // ndm_state NUD_* bits as the kernel gives them
    std::optional<HardwareAddress> linkAddress; // NDA_LLADDR of 6 bytes, when present
    bool hasCacheInfo = false;                  // NDA_CACHEINFO present
    uint32_t confirmedAgoMs = 0; // ndm_confirmed, converted from clock ticks (sysconf(_SC_CLK_TCK)) to ms
    uint32_t updatedAgoMs = 0;   // ndm_updated
};

// The entries of the AF_INET RTM_NEWNEIGH messages in `bytes` (one recv() of a
// netlink dump: several nlmsghdr, possibly NLMSG_DONE or NLMSG_ERROR), in their
// order. Every length is checked: reading stops at the first message that does not
// fit the rest of the buffer, an attribute that does not fit its message ends that
// message's attributes, and a message without a 4-byte NDA_DST gives no entry. Sets
// *done (when done is not null) when NLMSG_DONE or an error message ends the dump,
// and leaves it alone otherwise. clockTicksPerSecond converts the cache-info ticks
// (ages beyond 32 bits of milliseconds read as the largest value); when it is not
// positive no entry has cache info.
std::vector<NeighbourEntry> ParseNeighbourMessages(std::span<const uint8_t> bytes, long clockTicksPerSecond,
                                                   bool* done);
// The same, and *dumpError (when not null) takes the int that an ending NLMSG_DONE
// or NLMSG_ERROR carries: 0 for a complete dump, else the negative errno.
std::vector<NeighbourEntry> ParseNeighbourMessages(std::span<const uint8_t> bytes, long clockTicksPerSecond, bool* done,
                                                   int* dumpError);
// The same for the AF_INET6 messages (a 16-byte NDA_DST, into address6).
std::vector<NeighbourEntry> ParseNeighbour6Messages(std::span<const uint8_t> bytes, long clockTicksPerSecond,
                                                    bool* done, int* dumpError);

// The host answered ARP: REACHABLE, STALE, DELAY, PROBE, PERMANENT with a link address.
bool NeighbourResolved(const NeighbourEntry& entry);
// ARP is going on without an answer yet (INCOMPLETE) or gave up (FAILED).
bool NeighbourUnanswered(const NeighbourEntry& entry);
// REACHABLE with a link address: the host confirmed itself within the kernel's
// reachable time (15 to 45 s), and no packet of an unprivileged program can make
// the kernel ask it again before that ends.
bool NeighbourReachable(const NeighbourEntry& entry);

} // namespace vorlan
