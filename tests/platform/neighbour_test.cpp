// Presence on the link against the test network (--peers 5 --quiet-peers 2
// --router): peers 198.18.0.2 to .4 answer echoes, .5 and .6 drop them; the far
// peer sits behind the router. Each test uses addresses of its own, so that none
// finds an entry another made. Waits are bounded poll loops; nothing is timed.
#include "netns/testnet.hpp"
#include "platform/neighbour.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vorlan;
using Clock = std::chrono::steady_clock;

namespace {

uint32_t At(const char* text) { return inet_addr(text); }

// Generous: ARP gives up on an absent address after about 3 s.
constexpr auto WaitLimit = std::chrono::seconds(20);

// Polls the condition every 5 ms until it holds or the limit passes.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto end = Clock::now() + WaitLimit;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The process that holds the namespace of peer 198.18.0.(k + 1).
std::string PeerPid(int k) {
    const char* pids = std::getenv("VORLAN_PEER_PIDS");
    std::istringstream in(pids ? pids : "");
    std::string pid;
    for (int i = 0; i < k && in >> pid;) ++i;
    return pid;
}

std::string InPeer(const std::string& pid, const std::string& command) {
    return "nsenter --net=/proc/" + pid + "/ns/net " + command;
}

// The hardware address of vorlan1 as the peer's own `ip link` shows it.
std::optional<HardwareAddress> PeerLinkAddress(const std::string& pid) {
    FILE* out = ::popen(InPeer(pid, "ip -o link show vorlan1").c_str(), "r");
    if (!out) return std::nullopt;
    std::string text;
    char part[512];
    while (std::fgets(part, sizeof part, out)) text += part;
    ::pclose(out);
    const size_t at = text.find("link/ether ");
    std::array<unsigned, 6> b{};
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "link/ether %x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
        return std::nullopt;
    std::array<uint8_t, 6> address;
    for (size_t i = 0; i < 6; ++i) address[i] = uint8_t(b[i]);
    return HardwareAddress::FromOctets(address);
}

bool Resolved(const char* address) {
    const auto entry = ReadNeighbour(At(address));
    return entry && NeighbourResolved(*entry);
}

uint32_t MsSince(Clock::time_point start) {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// One clock tick of the cache-info ages: the kernel counts them from its own tick,
// which may have begun just before our clock's reading.
uint32_t TickMs() { return uint32_t(1000 / ::sysconf(_SC_CLK_TCK)); }

// Waits until the port probe's socket reports something or the limit passes.
void WaitForAnswer(PortProbe& probe) {
    WaitUntil([&] {
        pollfd p{probe.descriptor(), POLLIN, 0};
        ::poll(&p, 1, 50);
        return probe.refused() || probe.error() != 0;
    });
}

} // namespace

TEST(RouteKindOf, TestNetwork) {
    ASSERT_EQ(std::system("ip route add 10.99.0.0/24 dev lo"), 0);
    const std::vector<std::pair<const char*, RouteKind>> rows = {
        {testnet::Peer, RouteKind::OnLink},        {"198.18.0.6", RouteKind::OnLink},
        {testnet::AbsentPeer, RouteKind::OnLink},  {testnet::Router, RouteKind::OnLink},
        {testnet::FarPeer, RouteKind::ViaGateway}, {"198.18.1.77", RouteKind::ViaGateway},
        {"127.0.0.5", RouteKind::Local},           {testnet::PeerSide, RouteKind::Local},
        {"198.18.0.255", RouteKind::Local},        {"10.99.0.1", RouteKind::Local}, // unicast out of lo
        {"203.0.113.9", RouteKind::None},          {"255.255.255.255", RouteKind::None},
    };
    for (const auto& [address, kind] : rows) EXPECT_EQ(RouteKindOf(At(address)), kind) << address;
    ASSERT_EQ(std::system("ip route del 10.99.0.0/24 dev lo"), 0);
}

// The harness's quiet peers: echo requests dropped, the host still there.
TEST(TestNetwork, QuietPeersDropOnlyEchoRequests) {
    EXPECT_EQ(std::system("ping -n -q -c 1 -W 5 198.18.0.4 > /dev/null"), 0);
    EXPECT_NE(std::system("ping -n -q -c 1 -W 1 198.18.0.6 > /dev/null"), 0);
    EXPECT_TRUE(Resolved("198.18.0.6"));
}

// One round of datagrams resolves every on-link peer, the quiet one too, with its
// own hardware address and a confirmation newer than the probe; the absent address
// is left unanswered.
TEST(SendResolveProbes, PeersResolveAbsentStaysUnanswered) {
    const char* echoPeer = testnet::Peer;
    const char* quietPeer = "198.18.0.5";
    for (const char* a : {echoPeer, quietPeer, testnet::AbsentPeer}) ASSERT_FALSE(ReadNeighbour(At(a))) << a;
    const auto probeAt = Clock::now();
    ASSERT_EQ(SendResolveProbes({At(echoPeer), At(quietPeer), At(testnet::AbsentPeer)}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Resolved(echoPeer) && Resolved(quietPeer); }));
    for (const auto& [address, peer] : {std::pair{echoPeer, 1}, std::pair{quietPeer, 4}}) {
        const auto entry = ReadNeighbour(At(address));
        const uint32_t sinceProbe = MsSince(probeAt);
        ASSERT_TRUE(entry) << address;
        EXPECT_EQ(entry->address, At(address));
        EXPECT_GT(entry->ifindex, 0);
        EXPECT_EQ(entry->linkAddress, PeerLinkAddress(PeerPid(peer))) << address;
        ASSERT_TRUE(entry->hasCacheInfo);
        EXPECT_LE(entry->confirmedAgoMs, sinceProbe + TickMs()) << address;
    }
    const auto absent = ReadNeighbour(At(testnet::AbsentPeer));
    ASSERT_TRUE(absent);
    EXPECT_TRUE(NeighbourUnanswered(*absent));
    EXPECT_FALSE(NeighbourResolved(*absent));
    EXPECT_FALSE(absent->linkAddress);
    // The dump holds them all.
    int found = 0;
    for (const NeighbourEntry& e : ReadNeighbours())
        found += e.address == At(echoPeer) || e.address == At(quietPeer) || e.address == At(testnet::AbsentPeer);
    EXPECT_EQ(found, 3);
}

// The entry asked for alone is the one the dump holds, read again and again on the
// same socket; an address without an entry, or asked for on another device, has none.
TEST(NeighbourQuery, OneEntryAsTheDumpHoldsIt) {
    const char* quietPeer = "198.18.0.6";
    const char* absent = "198.18.0.202";
    ASSERT_EQ(SendResolveProbes({At(quietPeer), At(absent)}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Resolved(quietPeer); }));
    const std::optional<int> device = OnLinkDevice(At(quietPeer));
    ASSERT_TRUE(device);
    EXPECT_FALSE(OnLinkDevice(At(testnet::FarPeer)));
    EXPECT_FALSE(OnLinkDevice(At("127.0.0.5")));
    for (const char* address : {quietPeer, absent}) {
        NeighbourQuery query(At(address), *device);
        for (int read = 0; read < 3; ++read) {
            const std::optional<NeighbourEntry> entry = query.read();
            ASSERT_TRUE(entry) << address;
            std::optional<NeighbourEntry> dumped;
            for (const NeighbourEntry& e : ReadNeighbours())
                if (e.address == At(address)) dumped = e;
            ASSERT_TRUE(dumped) << address;
            EXPECT_EQ(entry->ifindex, dumped->ifindex);
            EXPECT_EQ(entry->state, dumped->state) << address;
            EXPECT_EQ(entry->linkAddress, dumped->linkAddress);
            EXPECT_TRUE(entry->hasCacheInfo);
        }
    }
    EXPECT_FALSE(NeighbourQuery(At("198.18.0.203"), *device).read());
    EXPECT_FALSE(NeighbourQuery(At(quietPeer), 1).read()); // loopback holds no entry
}

// The route sockets are shared by the process's threads: many threads asking at
// once, routes and entries mixed, each get the answer to their own question.
TEST(RouteSockets, ThreadsAskingAtOnceEachGetTheirOwnAnswer) {
    const std::vector<const char*> peers = {"198.18.0.2", "198.18.0.3", "198.18.0.4"};
    std::vector<uint32_t> addresses;
    for (const char* peer : peers) addresses.push_back(At(peer));
    ASSERT_EQ(SendResolveProbes(addresses), 0);
    ASSERT_TRUE(WaitUntil([&] { return Resolved(peers[0]) && Resolved(peers[1]) && Resolved(peers[2]); }));
    const std::optional<int> device = OnLinkDevice(addresses[0]);
    ASSERT_TRUE(device);
    const std::vector<std::pair<const char*, RouteKind>> routes = {
        {peers[1], RouteKind::OnLink}, {testnet::FarPeer, RouteKind::ViaGateway}, {"203.0.113.9", RouteKind::None}};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 16; ++t)
        askers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto& [address, kind] = routes[size_t(t + i) % routes.size()];
                if (RouteKindOf(At(address)) != kind) ++wrong;
                const uint32_t peer = addresses[size_t(t * 7 + i) % addresses.size()];
                const std::optional<NeighbourEntry> entry = NeighbourQuery(peer, *device).read();
                if (!entry || entry->address != peer || !entry->linkAddress) ++wrong;
            }
        });
    for (std::thread& asker : askers) asker.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A host that drops echo requests still answers a closed port; so does one beyond
// the router. An address nobody holds is never refused: ARP gives up instead.
TEST(PortProbe, RefusedByPresentHostsOnly) {
    for (const char* address : {"198.18.0.6", "198.18.0.4", testnet::FarPeer}) {
        PortProbe probe;
        ASSERT_TRUE(probe.start(At(address))) << address;
        WaitForAnswer(probe);
        EXPECT_TRUE(probe.refused()) << address;
        EXPECT_EQ(probe.error(), ECONNREFUSED) << address;
    }
    PortProbe absent;
    ASSERT_TRUE(absent.start(At("198.18.0.201")));
    WaitForAnswer(absent);
    EXPECT_FALSE(absent.refused());
    EXPECT_EQ(absent.error(), EHOSTUNREACH);
}

// The stale trap: a host that answered and then left keeps its entry and old link
// address, but its confirmation grows older than any later probe, which is what a
// caller needs to refuse that presence.
TEST(ReadNeighbour, LeftHostConfirmationOlderThanNewProbe) {
    const char* address = "198.18.0.3";
    const std::string pid = PeerPid(2);
    ASSERT_EQ(SendResolveProbes({At(address)}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Resolved(address); }));
    const auto linkAddress = ReadNeighbour(At(address))->linkAddress;
    ASSERT_EQ(std::system(InPeer(pid, "ip link set vorlan1 down").c_str()), 0);
    // Let the confirmation age well beyond a clock tick.
    ASSERT_TRUE(WaitUntil([&] {
        const auto entry = ReadNeighbour(At(address));
        return entry && entry->confirmedAgoMs >= 500;
    }));
    const auto probeAt = Clock::now();
    ASSERT_EQ(SendResolveProbes({At(address)}), 0);
    const uint32_t sinceProbe = MsSince(probeAt);
    const auto entry = ReadNeighbour(At(address));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(NeighbourResolved(*entry)) << entry->state;
    EXPECT_TRUE(entry->state & (NUD_REACHABLE | NUD_STALE)) << entry->state;
    EXPECT_EQ(entry->linkAddress, linkAddress);
    EXPECT_GT(entry->confirmedAgoMs, sinceProbe);
    ASSERT_EQ(std::system(InPeer(pid, "ip link set vorlan1 up").c_str()), 0);
}
