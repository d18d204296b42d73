// The reading of netlink neighbour dumps on hand-built bytes: every length is
// checked, only AF_INET entries with a destination count, DONE and ERROR end the
// dump, and the cache-info ticks become milliseconds. Then what an entry's state
// says about the host.
#include "platform/neighbour_parse.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

using Bytes = std::vector<uint8_t>;

const uint32_t Address = inet_addr("198.18.0.7");
const std::array<uint8_t, 6> LinkAddress = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

void Append(Bytes& bytes, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

// One attribute; rtaLength overrides the length it claims (its payload stays as given).
Bytes Attribute(uint16_t type, const void* payload, size_t size, std::optional<uint16_t> rtaLength = {}) {
    rtattr header{};
    header.rta_len = rtaLength.value_or(uint16_t(RTA_LENGTH(size)));
    header.rta_type = type;
    Bytes bytes;
    Append(bytes, &header, sizeof header);
    Append(bytes, payload, size);
    bytes.resize(RTA_ALIGN(bytes.size()));
    return bytes;
}

Bytes Destination(uint32_t address = Address) { return Attribute(NDA_DST, &address, sizeof address); }
Bytes Lladdr(size_t size = 6) {
    const uint8_t bytes[8] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    return Attribute(NDA_LLADDR, bytes, size);
}
Bytes CacheInfo(uint32_t confirmed, uint32_t used, uint32_t updated, size_t size = sizeof(nda_cacheinfo)) {
    nda_cacheinfo info{confirmed, used, updated, 1};
    return Attribute(NDA_CACHEINFO, &info, size);
}

// A whole netlink message: header, ndmsg, then the attributes; nlmsgLength
// overrides the length it claims.
Bytes Message(uint16_t type, std::vector<Bytes> attributes = {}, uint8_t family = AF_INET,
              uint16_t state = NUD_REACHABLE, std::optional<uint32_t> nlmsgLength = {}) {
    Bytes body;
    ndmsg neighbour{};
    neighbour.ndm_family = family;
    neighbour.ndm_ifindex = 3;
    neighbour.ndm_state = state;
    Append(body, &neighbour, sizeof neighbour);
    body.resize(NLMSG_ALIGN(body.size()));
    for (const Bytes& a : attributes) body.insert(body.end(), a.begin(), a.end());
    nlmsghdr header{};
    header.nlmsg_len = nlmsgLength.value_or(uint32_t(NLMSG_LENGTH(body.size())));
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    Bytes bytes;
    Append(bytes, &header, sizeof header);
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.resize(NLMSG_ALIGN(bytes.size()));
    return bytes;
}

Bytes Entry(std::vector<Bytes> attributes = {Destination(), Lladdr(), CacheInfo(25, 3, 100000)}) {
    return Message(RTM_NEWNEIGH, std::move(attributes));
}

// The dump's end: NLMSG_DONE or NLMSG_ERROR with the error it carries.
Bytes End(uint16_t type, int error) {
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(type == NLMSG_ERROR ? sizeof(nlmsgerr) : sizeof error);
    header.nlmsg_type = type;
    Bytes bytes;
    Append(bytes, &header, sizeof header);
    nlmsgerr payload{};
    payload.error = error;
    Append(bytes, &payload, header.nlmsg_len - NLMSG_HDRLEN);
    return bytes;
}

Bytes Join(std::vector<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

} // namespace

TEST(ParseNeighbourMessages, CompleteEntry) {
    bool done = false;
    const Bytes bytes = Entry();
    const auto entries = ParseNeighbourMessages(bytes, 100, &done);
    ASSERT_EQ(entries.size(), 1u);
    const NeighbourEntry& e = entries[0];
    EXPECT_EQ(e.address, Address);
    EXPECT_EQ(e.ifindex, 3);
    EXPECT_EQ(e.state, NUD_REACHABLE);
    EXPECT_EQ(e.linkAddress, HardwareAddress::FromOctets(LinkAddress));
    EXPECT_TRUE(e.hasCacheInfo);
    EXPECT_EQ(e.confirmedAgoMs, 250u);
    EXPECT_EQ(e.updatedAgoMs, 1000000u);
    EXPECT_FALSE(done);
}

// Each row: the bytes of one receive, the tick rate, the addresses of the entries
// read (in order), and whether the dump ended.
TEST(ParseNeighbourMessages, Cases) {
    const uint32_t other = inet_addr("198.18.0.8");
    const Bytes entry = Entry();
    const Bytes otherEntry = Entry({Destination(other)});
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<uint32_t> addresses;
        bool done;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}, false},
        {"truncated header", Cut(entry, sizeof(nlmsghdr) - 1), {}, false},
        {"header only, claiming the whole message", Cut(entry, sizeof(nlmsghdr)), {}, false},
        {"message cut before its end", Cut(entry, entry.size() - 1), {}, false},
        {"second message cut short", Join({entry, Cut(otherEntry, otherEntry.size() - 2)}), {Address}, false},
        {"length below a header", Join({Message(RTM_NEWNEIGH, {Destination()}, AF_INET, 0, 8), entry}), {}, false},
        {"length beyond the buffer", Message(RTM_NEWNEIGH, {Destination()}, AF_INET, NUD_REACHABLE, 4096), {}, false},
        {"ndmsg cut short",
         Join({Cut(Message(RTM_NEWNEIGH, {}, AF_INET, 0, NLMSG_LENGTH(8)), NLMSG_LENGTH(8)), otherEntry}),
         {other},
         false},
        {"two entries", Join({entry, otherEntry}), {Address, other}, false},
        {"IPv6 family skipped", Join({Message(RTM_NEWNEIGH, {Destination()}, AF_INET6), otherEntry}), {other}, false},
        {"bridge family skipped",
         Join({Message(RTM_NEWNEIGH, {Destination()}, AF_BRIDGE), otherEntry}),
         {other},
         false},
        {"other message type skipped", Join({Message(RTM_DELNEIGH, {Destination()}), otherEntry}), {other}, false},
        {"no destination", Entry({Lladdr()}), {}, false},
        {"destination of 16 bytes", Entry({Attribute(NDA_DST, std::string(16, 'x').data(), 16)}), {}, false},
        {"done ends the dump", Join({entry, End(NLMSG_DONE, 0), otherEntry}), {Address}, true},
        {"error ends the dump", Join({End(NLMSG_ERROR, -EBUSY), entry}), {}, true},
        {"done cut short still ends it", Join({entry, Cut(End(NLMSG_DONE, 0), sizeof(nlmsghdr))}), {Address}, false},
        {"rta_len below a header ends the attributes",
         Entry({Attribute(NDA_LLADDR, LinkAddress.data(), 6, 3), Destination()}),
         {},
         false},
        {"rta_len beyond the message ends the attributes",
         Entry({Destination(), Attribute(NDA_LLADDR, LinkAddress.data(), 6, 200)}),
         {Address},
         false},
    };
    for (const Case& c : cases) {
        bool done = false;
        std::vector<uint32_t> addresses;
        for (const NeighbourEntry& e : ParseNeighbourMessages(c.bytes, 100, &done)) addresses.push_back(e.address);
        EXPECT_EQ(addresses, c.addresses) << c.name;
        EXPECT_EQ(done, c.done) << c.name;
    }
}

TEST(ParseNeighbourMessages, DumpError) {
    for (const auto& [bytes, error] : std::vector<std::pair<Bytes, int>>{
             {End(NLMSG_DONE, 0), 0}, {End(NLMSG_DONE, -EINTR), -EINTR}, {End(NLMSG_ERROR, -ENOBUFS), -ENOBUFS}}) {
        bool done = false;
        int got = 12345;
        EXPECT_TRUE(ParseNeighbourMessages(bytes, 100, &done, &got).empty());
        EXPECT_TRUE(done);
        EXPECT_EQ(got, error);
    }
    // A null done is allowed.
    EXPECT_EQ(ParseNeighbourMessages(Join({Entry(), End(NLMSG_DONE, 0)}), 100, nullptr).size(), 1u);
}

// Attributes of the wrong size are ignored, the others kept.
TEST(ParseNeighbourMessages, AttributeSizes) {
    struct Case {
        const char* name;
        std::vector<Bytes> attributes;
        bool hasLinkAddress;
        bool hasCacheInfo;
    };
    const std::vector<Case> cases = {
        {"lladdr of 6", {Destination(), Lladdr(6)}, true, false},
        {"lladdr of 0", {Destination(), Lladdr(0)}, false, false},
        {"lladdr of 4", {Destination(), Lladdr(4)}, false, false},
        {"lladdr of 8", {Destination(), Lladdr(8)}, false, false},
        {"cacheinfo of 16", {Destination(), CacheInfo(1, 2, 3)}, false, true},
        {"cacheinfo of 12", {Destination(), CacheInfo(1, 2, 3, 12)}, false, false},
        {"attributes after the destination", {Lladdr(), CacheInfo(1, 2, 3), Destination()}, true, true},
    };
    for (const Case& c : cases) {
        const auto entries = ParseNeighbourMessages(Entry(c.attributes), 100, nullptr);
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].linkAddress.has_value(), c.hasLinkAddress) << c.name;
        EXPECT_EQ(entries[0].hasCacheInfo, c.hasCacheInfo) << c.name;
    }
}

TEST(ParseNeighbourMessages, CacheInfoTicksToMilliseconds) {
    struct Case {
        long ticksPerSecond;
        uint32_t ticks;
        bool hasCacheInfo;
        uint32_t ms;
    };
    const std::vector<Case> cases = {
        {100, 0, true, 0},  {100, 1, true, 10},   {100, 6000, true, 60000},          {250, 25, true, 100},
        {1000, 7, true, 7}, {3, 1, true, 333},    {1, 0xFFFFFFFF, true, UINT32_MAX}, // beyond 32 bits of milliseconds
        {0, 25, false, 0},  {-100, 25, false, 0},
    };
    for (const Case& c : cases) {
        const auto entries = ParseNeighbourMessages(Entry({Destination(), CacheInfo(c.ticks, c.ticks, c.ticks)}),
                                                    c.ticksPerSecond, nullptr);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].hasCacheInfo, c.hasCacheInfo) << c.ticksPerSecond << " " << c.ticks;
        EXPECT_EQ(entries[0].confirmedAgoMs, c.ms) << c.ticksPerSecond << " " << c.ticks;
        EXPECT_EQ(entries[0].updatedAgoMs, c.ms);
    }
}

// Headers are read at any alignment of the buffer.
TEST(ParseNeighbourMessages, UnalignedBuffer) {
    const Bytes bytes = Join({Entry(), Entry({Destination(inet_addr("198.18.0.8")), Lladdr()})});
    Bytes shifted(1);
    shifted.insert(shifted.end(), bytes.begin(), bytes.end());
    const auto entries = ParseNeighbourMessages(std::span<const uint8_t>(shifted).subspan(1), 100, nullptr);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].address, Address);
    EXPECT_EQ(entries[0].linkAddress, HardwareAddress::FromOctets(LinkAddress));
    EXPECT_EQ(entries[1].address, inet_addr("198.18.0.8"));
}

TEST(NeighbourState, ResolvedAndUnanswered) {
    struct Case {
        uint16_t state;
        bool hasLinkAddress;
        bool resolved;
        bool unanswered;
    };
    const std::vector<Case> cases = {
        {NUD_REACHABLE, true, true, false},   {NUD_STALE, true, true, false},     {NUD_DELAY, true, true, false},
        {NUD_PROBE, true, true, false},       {NUD_PERMANENT, true, true, false}, {NUD_REACHABLE, false, false, false},
        {NUD_INCOMPLETE, false, false, true}, {NUD_FAILED, false, false, true},   {NUD_NOARP, true, false, false},
        {NUD_NONE, false, false, false},
    };
    for (const Case& c : cases) {
        NeighbourEntry e;
        e.state = c.state;
        if (c.hasLinkAddress) e.linkAddress = HardwareAddress::FromOctets(LinkAddress);
        EXPECT_EQ(NeighbourResolved(e), c.resolved) << c.state;
        EXPECT_EQ(NeighbourUnanswered(e), c.unanswered) << c.state;
    }
}
