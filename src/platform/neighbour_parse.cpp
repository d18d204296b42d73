// Reading netlink neighbour messages. Headers are copied out of the buffer rather
// than cast in place, so a buffer at any alignment reads correctly.
#include "platform/neighbour_parse.hpp"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace vorlan {
namespace {

template <typename T>
T CopyAt(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint32_t TicksToMs(uint32_t ticks, long clockTicksPerSecond) {
    const uint64_t ms = uint64_t(ticks) * 1000 / uint64_t(clockTicksPerSecond);
    return uint32_t(std::min<uint64_t>(ms, UINT32_MAX));
}

// The entry of one RTM_NEWNEIGH message that fits the buffer (nlmsg_len bytes at
// message); false when it is no entry of the family with a destination.
bool ReadEntry(const uint8_t* message, uint32_t length, long clockTicksPerSecond, int family, NeighbourEntry* entry) {
    if (length < NLMSG_LENGTH(NLMSG_ALIGN(sizeof(ndmsg)))) return false;
    const auto header = CopyAt<ndmsg>(message + NLMSG_HDRLEN);
    if (header.ndm_family != family) return false;
    NeighbourEntry e;
    e.ifindex = header.ndm_ifindex;
    e.state = header.ndm_state;
    bool haveAddress = false;
    // The attributes follow the aligned ndmsg (28 bytes in, no more than the check above).
    const uint8_t* at = message + NLMSG_LENGTH(NLMSG_ALIGN(sizeof(ndmsg)));
    int left = int(length - NLMSG_LENGTH(NLMSG_ALIGN(sizeof(ndmsg))));
    while (left >= int(sizeof(rtattr))) {
        const auto attribute = CopyAt<rtattr>(at);
        if (!RTA_OK(&attribute, left)) break;
        const uint8_t* payload = at + RTA_LENGTH(0);
        const size_t payloadSize = attribute.rta_len - RTA_LENGTH(0);
        switch (attribute.rta_type) {
        case NDA_DST:
            if (family == AF_INET && payloadSize == sizeof e.address) {
                std::memcpy(&e.address, payload, sizeof e.address);
                haveAddress = true;
            } else if (family == AF_INET6 && payloadSize == e.address6.size()) {
                std::memcpy(e.address6.data(), payload, e.address6.size());
                haveAddress = true;
            }
            break;
        case NDA_LLADDR:
            e.linkAddress.reset();
            if (std::array<uint8_t, 6> octets; payloadSize == octets.size()) {
                std::memcpy(octets.data(), payload, octets.size());
                e.linkAddress = HardwareAddress::FromOctets(octets);
            }
            break;
        case NDA_CACHEINFO:
            if (payloadSize >= sizeof(nda_cacheinfo) && clockTicksPerSecond > 0) {
                const auto info = CopyAt<nda_cacheinfo>(payload);
                e.hasCacheInfo = true;
                e.confirmedAgoMs = TicksToMs(info.ndm_confirmed, clockTicksPerSecond);
                e.updatedAgoMs = TicksToMs(info.ndm_updated, clockTicksPerSecond);
            }
            break;
        default: break;
        }
        // The last attribute need not be padded to its alignment.
        const int step = int(RTA_ALIGN(attribute.rta_len));
        if (step >= left) break;
        at += step;
        left -= step;
    }
    if (!haveAddress) return false;
    *entry = e;
    return true;
}

std::vector<NeighbourEntry> ParseMessages(std::span<const uint8_t> bytes, long clockTicksPerSecond, int family,
                                          bool* done, int* dumpError) {
    std::vector<NeighbourEntry> entries;
    const uint8_t* at = bytes.data();
    // One recv() of a dump is far below INT_MAX, which the netlink macros count in.
    int left = int(std::min<size_t>(bytes.size(), INT_MAX));
    while (left >= int(sizeof(nlmsghdr))) {
        const auto header = CopyAt<nlmsghdr>(at);
        // NLMSG_OK written out: the macro compares the unsigned length with an int.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > uint32_t(left)) break;
        if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
            // Both carry an int first: the dump's error (negative) or 0.
            if (dumpError && header.nlmsg_len >= NLMSG_LENGTH(sizeof(int))) *dumpError = CopyAt<int>(at + NLMSG_HDRLEN);
            if (done) *done = true;
            break;
        }
        NeighbourEntry entry;
        if (header.nlmsg_type == RTM_NEWNEIGH && ReadEntry(at, header.nlmsg_len, clockTicksPerSecond, family, &entry))
            entries.push_back(entry);
        const int step = int(NLMSG_ALIGN(header.nlmsg_len));
        if (step >= left) break;
        at += step;
        left -= step;
    }
    return entries;
}

} // namespace

std::vector<NeighbourEntry> ParseNeighbourMessages(std::span<const uint8_t> bytes, long clockTicksPerSecond,
                                                   bool* done) {
    return ParseMessages(bytes, clockTicksPerSecond, AF_INET, done, nullptr);
}

std::vector<NeighbourEntry> ParseNeighbourMessages(std::span<const uint8_t> bytes, long clockTicksPerSecond, bool* done,
                                                   int* dumpError) {
    return ParseMessages(bytes, clockTicksPerSecond, AF_INET, done, dumpError);
}

std::vector<NeighbourEntry> ParseNeighbour6Messages(std::span<const uint8_t> bytes, long clockTicksPerSecond,
                                                    bool* done, int* dumpError) {
    return ParseMessages(bytes, clockTicksPerSecond, AF_INET6, done, dumpError);
}

bool NeighbourResolved(const NeighbourEntry& entry) {
    constexpr uint16_t Answered = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;
    return (entry.state & Answered) != 0 && entry.linkAddress.has_value();
}

bool NeighbourUnanswered(const NeighbourEntry& entry) { return (entry.state & (NUD_INCOMPLETE | NUD_FAILED)) != 0; }

bool NeighbourReachable(const NeighbourEntry& entry) {
    return (entry.state & NUD_REACHABLE) != 0 && entry.linkAddress.has_value();
}

} // namespace vorlan
