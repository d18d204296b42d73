// The IPv6 addresses seen on the link, matched to hosts by hardware address.
#include "host/link6_hosts.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

IpAddress V6(const char* text) { return *IpAddress::FromV6Text(text); }
HardwareAddress Mac(uint64_t bits) { return HardwareAddress::FromBits(bits); }

// Two hosts with a link-local and a global address each, seen in no order; one
// address whose hardware address the table did not give.
const std::vector<Link6Address> Seen = {
    {V6("2001:db8::b"), 3, Mac(0x0b), true}, {V6("fe80::b"), 3, Mac(0x0b), true},
    {V6("fe80::a"), 3, Mac(0x0a), false},    {V6("2001:db8::a"), 3, Mac(0x0a), false},
    {V6("fe80::a"), 4, Mac(0x0a), true},     {V6("fe80::c"), 3, std::nullopt, true},
};

TEST(Link6Hosts, AddressesOfAHardwareAddressLinkLocalFirstEachOnce) {
    EXPECT_EQ(Ipv6AddressesOf(Seen, Mac(0x0a)), (std::vector<IpAddress>{V6("fe80::a"), V6("2001:db8::a")}));
    EXPECT_EQ(Ipv6AddressesOf(Seen, Mac(0x0b)), (std::vector<IpAddress>{V6("fe80::b"), V6("2001:db8::b")}));
    EXPECT_TRUE(Ipv6AddressesOf(Seen, Mac(0x0d)).empty());
}

TEST(Link6Hosts, HostsThatIpv4DoesNotKnow) {
    const std::vector<Link6Host> hosts = Link6HostsBesides(Seen, {Mac(0x0b)});
    ASSERT_EQ(hosts.size(), 2u);
    // One of its addresses answered the echo, so it is alive.
    EXPECT_EQ(hosts[0], (Link6Host{{V6("fe80::a"), V6("2001:db8::a")}, Mac(0x0a), true}));
    EXPECT_EQ(hosts[1], (Link6Host{{V6("fe80::c")}, std::nullopt, true}));

    const HostRecord record = Link6HostRecord(hosts[0]);
    EXPECT_EQ(record.texts.ip, "fe80::a");
    EXPECT_EQ(record.address, V6("fe80::a"));
    EXPECT_EQ(record.verdict, HostVerdict::Echo);
    EXPECT_EQ(record.hardware, Mac(0x0a));
    EXPECT_EQ(record.ipv6, hosts[0].addresses);
    // Known to the neighbour table alone: present.
    EXPECT_EQ(Link6HostRecord({{V6("fe80::d")}, Mac(0x0d), false}).verdict, HostVerdict::Present);
}

TEST(Link6Hosts, LinkLocalIsFe80Slash10) {
    EXPECT_TRUE(LinkLocal(V6("fe80::1")));
    EXPECT_TRUE(LinkLocal(V6("febf::1")));
    EXPECT_FALSE(LinkLocal(V6("fec0::1")));
    EXPECT_FALSE(LinkLocal(V6("2001:db8::1")));
    EXPECT_FALSE(LinkLocal(*IpAddress::FromV4Text("254.128.0.1")));
}

} // namespace

// The notice lists a line per host, then says how many more there are beyond the
// first ShownLink6Hosts: a host on the link can answer from any number of addresses.
TEST(Link6Hosts, NoticeTextIsBounded) {
    EXPECT_EQ(Link6HostsText({{{V6("fe80::a"), V6("2001:db8::a")}, Mac(0x0a), true}, {{V6("fe80::c")}, {}, true}}),
              "Hosts found only by IPv6 on the local link:\n"
              "fe80::a, 2001:db8::a  (00-00-00-00-00-0A)\n"
              "fe80::c");
    std::vector<Link6Host> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back({{*IpAddress::FromV6Text("fe80::" + std::to_string(i + 1))}, {}, true});
    const std::string text = Link6HostsText(many);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(ShownLink6Hosts) + 1);
    EXPECT_TRUE(text.ends_with("\nfe80::20\nand 980 more.")) << text;
}
