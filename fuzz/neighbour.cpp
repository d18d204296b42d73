// Fuzz target: the reading of one receive of a netlink neighbour dump
// (ParseNeighbourMessages of platform/neighbour_parse.hpp).
// Input: the clock ticks per second (2 bytes, little-endian, signed), then the bytes.
#include "fuzz_input.hpp"

#include "platform/neighbour_parse.hpp"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

using namespace vorlan;

namespace {

// A message as the framing alone gives it: where it starts and how long it is.
struct Framed {
    size_t at;
    size_t length;
};

// The messages that fit the buffer, walked by the netlink rules without the
// parser's help, up to an ending DONE or ERROR (*ended).
std::vector<Framed> Frame(const unsigned char* p, size_t size, bool* ended) {
    std::vector<Framed> messages;
    size_t at = 0;
    *ended = false;
    while (size - at >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, p + at, sizeof header);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - at) break;
        if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
            *ended = true;
            break;
        }
        messages.push_back({at, header.nlmsg_len});
        at += NLMSG_ALIGN(header.nlmsg_len);
        if (at >= size) break;
    }
    return messages;
}

bool Contains(const unsigned char* p, size_t size, const void* run, size_t runSize) {
    const auto* r = static_cast<const unsigned char*>(run);
    return std::search(p, p + size, r, r + runSize) != p + size;
}

// The entry was read from this message: an AF_INET RTM_NEWNEIGH whose ndmsg gives
// its interface and state and whose attributes hold its address and link address.
bool ReadFrom(const unsigned char* p, const Framed& m, const NeighbourEntry& e) {
    if (m.length < NLMSG_LENGTH(sizeof(ndmsg))) return false;
    nlmsghdr header;
    std::memcpy(&header, p + m.at, sizeof header);
    ndmsg neighbour;
    std::memcpy(&neighbour, p + m.at + NLMSG_HDRLEN, sizeof neighbour);
    if (header.nlmsg_type != RTM_NEWNEIGH || neighbour.ndm_family != AF_INET || neighbour.ndm_ifindex != e.ifindex ||
        neighbour.ndm_state != e.state)
        return false;
    const unsigned char* attributes = p + m.at + NLMSG_LENGTH(sizeof(ndmsg));
    const size_t attributesSize = m.length - NLMSG_LENGTH(sizeof(ndmsg));
    return Contains(attributes, attributesSize, &e.address, sizeof e.address) &&
           (!e.linkAddress ||
            Contains(attributes, attributesSize, e.linkAddress->octets().data(), e.linkAddress->octets().size()));
}

bool SameEntries(const std::vector<NeighbourEntry>& a, const std::vector<NeighbourEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const NeighbourEntry& x, const NeighbourEntry& y) {
        return x.address == y.address && x.ifindex == y.ifindex && x.state == y.state &&
               x.linkAddress == y.linkAddress && x.hasCacheInfo == y.hasCacheInfo &&
               x.confirmedAgoMs == y.confirmedAgoMs && x.updatedAgoMs == y.updatedAgoMs;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const long ticksPerSecond = int16_t(in.le16());
    const fuzz::ExactBytes bytes(in.rest());
    const std::span<const uint8_t> span(bytes.data(), bytes.size());

    bool done = false;
    const auto entries = ParseNeighbourMessages(span, ticksPerSecond, &done);

    // Every entry comes, in order, from a message of its own that fits the buffer.
    bool ended = false;
    const auto messages = Frame(bytes.data(), bytes.size(), &ended);
    FUZZ_CHECK(done == ended);
    FUZZ_CHECK(entries.size() <= messages.size());
    size_t next = 0;
    for (const NeighbourEntry& e : entries) {
        while (next < messages.size() && !ReadFrom(bytes.data(), messages[next], e)) ++next;
        FUZZ_CHECK(next < messages.size());
        ++next;
        FUZZ_CHECK(!e.hasCacheInfo || ticksPerSecond > 0);
    }

    // The other form gives the same; so does the same buffer at an odd address.
    bool doneToo = false;
    int dumpError = 0;
    FUZZ_CHECK(SameEntries(ParseNeighbourMessages(span, ticksPerSecond, &doneToo, &dumpError), entries));
    FUZZ_CHECK(doneToo == done && (done || dumpError == 0));
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::copy(span.begin(), span.end(), shifted.begin() + 1);
    FUZZ_CHECK(SameEntries(
        ParseNeighbourMessages(std::span<const uint8_t>(shifted).subspan(1), ticksPerSecond, nullptr), entries));
    return 0;
}
