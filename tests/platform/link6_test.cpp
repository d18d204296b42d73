// The all-nodes echo against the test network (--peers 3 --quiet-peers 1
// --v6-only-peers 1): every peer, the one that drops IPv4 echo and the one with
// only an IPv6 address too, answers it with its link-local address, which the
// IPv6 neighbour table gives the hardware address of. With the ping group range
// closed and cap_net_raw out of reach (VORLAN_EXPECT_ICMP=closed) no echo goes
// out and the problem says what is missing.
#include "host/link6_hosts.hpp"
#include "netns/testnet.hpp"
#include "platform/link6.hpp"
#include "platform/neighbour.hpp"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

bool Closed() {
    const char* expect = std::getenv("VORLAN_EXPECT_ICMP");
    return expect && std::string(expect) == "closed";
}

std::vector<std::string> Words(const char* variable) {
    std::istringstream in(std::getenv(variable) ? std::getenv(variable) : "");
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string InPeer(const std::string& pid, const std::string& command) {
    return Output("nsenter --net=/proc/" + pid + "/ns/net " + command);
}

struct Peer {
    HardwareAddress hardware;
    IpAddress linkLocal;
};

Peer PeerOf(const std::string& pid) {
    const auto hardware = HardwareAddress::FromText(
        InPeer(pid, "sh -c \"ip -o link show vorlan1 | grep -o 'link/ether [^ ]*' | cut -d' ' -f2\""));
    const std::string address =
        InPeer(pid, "sh -c \"ip -o -6 addr show dev vorlan1 scope link | awk '{print \\$4}' | cut -d/ -f1\"");
    const auto linkLocal = IpAddress::FromV6Text(address);
    EXPECT_TRUE(hardware && linkLocal) << pid << ": " << address;
    return {hardware.value_or(HardwareAddress()), linkLocal.value_or(IpAddress())};
}

// The echo on the bridge, waited for until it is finished (at most 5 s: a hang
// check; the echo ends within its reply window).
std::vector<Link6Address> EchoOnTheBridge() {
    AllNodesEcho echo;
    const std::vector<int> interfaces = OnLinkInterfaces({*IpAddress::FromV4Text(testnet::Peer)});
    EXPECT_EQ(interfaces.size(), 1u);
    EXPECT_TRUE(echo.start(interfaces)) << echo.problem();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!echo.finished() && std::chrono::steady_clock::now() < limit) {
        std::vector<pollfd> fds;
        for (int fd : echo.descriptors()) fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 10);
        echo.takeReplies();
    }
    EXPECT_TRUE(echo.finished());
    return echo.addresses();
}

void CheckEveryPeer(const std::vector<Link6Address>& seen, const std::vector<std::string>& pids);

TEST(AllNodesEcho, EveryPeerAnswersWithItsLinkLocalAddressAndHardware) {
    if (Closed()) GTEST_SKIP() << "the ping group range is closed";
    std::vector<std::string> pids = Words("VORLAN_PEER_PIDS");
    const std::vector<std::string> v6Only = Words("VORLAN_V6_PEER_PIDS");
    ASSERT_EQ(pids.size(), 3u);
    ASSERT_EQ(v6Only.size(), 1u);
    pids.insert(pids.end(), v6Only.begin(), v6Only.end());
    // The second time the peers have this machine's hardware address cached and
    // ask nothing before they answer, while its own table was flushed: the
    // echo's resolve datagrams make the kernel ask them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(std::system("ip -6 neigh flush dev vorlan0"), 0);
        CheckEveryPeer(EchoOnTheBridge(), pids);
    }
}

void CheckEveryPeer(const std::vector<Link6Address>& seen, const std::vector<std::string>& pids) {
    for (const std::string& pid : pids) {
        const Peer peer = PeerOf(pid);
        EXPECT_EQ(Ipv6AddressesOf(seen, peer.hardware), std::vector<IpAddress>{peer.linkLocal}) << pid;
        const bool replied = std::any_of(seen.begin(), seen.end(), [&peer](const Link6Address& s) {
            return s.address == peer.linkLocal && s.replied;
        });
        EXPECT_TRUE(replied) << pid;
    }
    // This machine's own answer to its echo is no host of the link.
    const std::string own =
        Output("sh -c \"ip -o -6 addr show dev vorlan0 scope link | awk '{print \\$4}' | cut -d/ -f1\"");
    for (const Link6Address& s : seen) EXPECT_NE(s.address.text(), own);
}

TEST(AllNodesEcho, GlobalAddressesAnswerFromTheirOwn) {
    if (Closed()) GTEST_SKIP() << "the ping group range is closed";
    const std::vector<std::string> pids = Words("VORLAN_PEER_PIDS");
    ASSERT_FALSE(pids.empty());
    ASSERT_EQ(std::system("ip addr add 2001:db8:6::1/64 dev vorlan0"), 0);
    ASSERT_EQ(
        std::system(("nsenter --net=/proc/" + pids[0] + "/ns/net ip addr add 2001:db8:6::2/64 dev vorlan1").c_str()),
        0);
    const Peer peer = PeerOf(pids[0]);
    const std::vector<IpAddress> addresses = Ipv6AddressesOf(EchoOnTheBridge(), peer.hardware);
    EXPECT_EQ(addresses, (std::vector<IpAddress>{peer.linkLocal, *IpAddress::FromV6Text("2001:db8:6::2")}));
    std::system("ip addr del 2001:db8:6::1/64 dev vorlan0");
}

TEST(AllNodesEcho, NoInterfaceSendsNothing) {
    AllNodesEcho echo;
    EXPECT_TRUE(echo.start({}));
    EXPECT_TRUE(echo.finished());
    EXPECT_TRUE(echo.problem().empty());
    EXPECT_TRUE(echo.addresses().empty());
}

TEST(AllNodesEcho, ClosedPingGroupRangeSaysWhatIsMissing) {
    if (!Closed()) GTEST_SKIP() << "ICMPv6 ping sockets are open";
    const std::vector<int> interfaces = OnLinkInterfaces({*IpAddress::FromV4Text(testnet::Peer)});
    ASSERT_EQ(interfaces.size(), 1u);
    AllNodesEcho echo;
    EXPECT_FALSE(echo.start(interfaces));
    EXPECT_EQ(echo.problem(), "no IPv6 addresses: no ICMPv6 ping socket (net.ipv4.ping_group_range leaves out "
                              "this user's groups) and no raw socket (no cap_net_raw)");
    EXPECT_TRUE(echo.finished());
    AllNodesEcho pingOnly; // the desktop program's: never a raw socket
    EXPECT_FALSE(pingOnly.start(interfaces, AllNodesEcho::Sockets::PingOnly));
    EXPECT_EQ(pingOnly.problem(),
              "no IPv6 addresses: no ICMPv6 ping socket (net.ipv4.ping_group_range leaves out this user's groups)");
}

} // namespace
