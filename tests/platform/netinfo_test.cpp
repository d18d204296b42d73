// Name look-ups from the test network's hosts file, and the local address.
#include "platform/netinfo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vorlan;

TEST(ResolveHostName, HostsFile) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"alpha.vorlan.test", "127.0.0.2"},   {"alpha", "127.0.0.2"},           {"peer.vorlan.test", "198.18.0.2"},
        {"localhost", "127.0.0.1"},           {"no-such-host.vorlan.test", ""}, {"", ""},
        {std::string("alpha\0junk", 10), ""}, {std::string(300, 'a'), ""},      {"\xC3\xA9t\xC3\xA9", ""},
    };
    for (const auto& [name, address] : rows) EXPECT_EQ(ResolveHostName(name), address) << name;
}

// The test network has lo and, with --peer, the veth end 198.18.0.1 without a
// default route; a default route elsewhere must win over the first interface.
TEST(LocalAddress, FirstUpInterfaceThenDefaultRoute) {
    ASSERT_NE(std::getenv("VORLAN_PEER_PID"), nullptr);
    EXPECT_EQ(LocalAddress(), "198.18.0.1");
    ASSERT_EQ(std::system("ip link add vorlan8 type veth peer name vorlan9 && ip link set vorlan9 up && "
                          "ip addr add 198.19.7.7/24 dev vorlan8 "
                          "&& ip link set vorlan8 up && ip route add default via 198.19.7.1"),
              0);
    EXPECT_EQ(LocalAddress(), "198.19.7.7");
    ASSERT_EQ(std::system("ip link del vorlan8 && ip link set vorlan0 down"), 0);
    EXPECT_EQ(LocalAddress(), "127.0.0.1");
    ASSERT_EQ(std::system("ip link set vorlan0 up"), 0);
}
