// Hosts on the link that make the worker's life hard, each played by the peer of
// run-in-testnet --peer (198.18.0.2, joined by a veth pair): one that floods the
// worker's mDNS or LLMNR socket, one whose echo replies or ARP answers come late,
// and one that drops echo requests and UDP. The kernel here has no netem, so the
// delays are made in the peer's namespace by responders of this test: the peer's
// kernel ignores echo requests (icmp_echo_ignore_all) or ARP requests (arp_ignore 8)
// and a thread of the test answers them after the delay, from a raw or packet socket.
#include "history/history_store.hpp"
#include "platform/echo.hpp"
#include "platform/echo_helper.hpp"
#include "platform/neighbour.hpp"
#include "probe/status.hpp"
#include "recording_receiver.hpp"
#include "temp_folder.hpp"
#include "testnet.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

extern char** environ;

using namespace vorlan;
using namespace std::chrono_literals;

namespace {

using vorlan::testing::Recorded;
using vorlan::testing::RecordingReceiver;
using Clock = std::chrono::steady_clock;

constexpr uint32_t Handle = 4545;

std::string PeerPid() { return std::getenv("VORLAN_PEER_PID") ? std::getenv("VORLAN_PEER_PID") : ""; }

void InPeer(const std::string& command) {
    ASSERT_EQ(std::system(("nsenter --net=/proc/" + PeerPid() + "/ns/net sh -c '" + command + "'").c_str()), 0)
        << command;
}

// A thread of the test in the peer's network namespace: what it opens is the
// peer's. `body` runs until `stop` is set and calls `ready` once it listens.
class PeerThread {
public:
    using Body = std::function<void(const std::atomic<bool>& stop, const std::function<void()>& ready)>;
    explicit PeerThread(Body body) {
        thread_ = std::thread([this, body = std::move(body)] {
            const std::string path = "/proc/" + PeerPid() + "/ns/net";
            const int ns = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
                ready_ = true;
                return;
            }
            ::close(ns);
            body(stop_, [this] { ready_ = true; });
            ready_ = true;
        });
        while (!ready_) std::this_thread::sleep_for(1ms);
    }
    ~PeerThread() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false}, ready_{false};
    std::thread thread_;
};

sockaddr_in Address(const char* text, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = ::inet_addr(text);
    return a;
}

// An answer to the query `query` that costs its reader much more than its sender:
// a full datagram of records whose owner names all point to one long name, none of
// them what was asked.
std::vector<uint8_t> CostlyAnswer(const uint8_t* query) {
    std::vector<uint8_t> m = {query[0], query[1], 0x84, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int label = 0; label < 4; ++label) {
        m.push_back(60);
        m.insert(m.end(), 60, uint8_t('a' + label));
    }
    m.push_back(0);
    const uint8_t fields[10] = {0, 12, 0, 1, 0, 0, 0, 120, 0, 0}; // PTR, IN, TTL, no data
    m.insert(m.end(), fields, fields + 10);
    uint16_t records = 1;
    while (m.size() + 12 <= 1472) {
        m.insert(m.end(), {0xC0, 12}); // the name at offset 12
        m.insert(m.end(), fields, fields + 10);
        ++records;
    }
    m[6] = uint8_t(records >> 8);
    m[7] = uint8_t(records);
    return m;
}

// Answers to the worker's mDNS or LLMNR query without pause: it waits for the
// query on `port`, then four threads send CostlyAnswer from that port to the
// worker's, until stopped.
PeerThread::Body Flood(uint16_t port) {
    return [port](const std::atomic<bool>& stop, const std::function<void()>& ready) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in own = Address("0.0.0.0", port);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof own);
        const ip_mreq group{{::inet_addr("224.0.0.252")}, {::inet_addr(testnet::Peer)}};
        ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
        ready();
        uint8_t query[1500];
        sockaddr_in worker{};
        socklen_t len = sizeof worker;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (stop) {
                ::close(fd);
                return;
            }
            if (::poll(&p, 1, 20) > 0 &&
                ::recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&worker), &len) >= 12)
                break;
        }
        const std::vector<uint8_t> answer = CostlyAnswer(query);
        std::vector<std::thread> senders;
        for (int i = 0; i < 4; ++i)
            senders.emplace_back([&] {
                while (!stop)
                    ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&worker),
                             sizeof worker);
            });
        for (std::thread& t : senders) t.join();
        ::close(fd);
    };
}

uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (size & 1) sum += uint32_t(data[size - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// Answers echo requests `delay` after they came (the peer's kernel ignores them);
// with `altered`, the last byte of the echoed data is changed.
PeerThread::Body SlowEcho(std::chrono::milliseconds delay, bool altered = false) {
    return [delay, altered](const std::atomic<bool>& stop, const std::function<void()>& ready) {
        const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        ready();
        struct Due {
            Clock::time_point at;
            sockaddr_in to;
            std::vector<uint8_t> reply;
        };
        std::deque<Due> due;
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                uint8_t packet[2048];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t got = ::recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &len);
                const size_t ihl = got > 0 ? size_t(packet[0] & 0x0F) * 4 : 0;
                if (got > 0 && size_t(got) >= ihl + 8 && packet[ihl] == 8) {
                    std::vector<uint8_t> reply(packet + ihl, packet + got);
                    reply[0] = 0;
                    reply[2] = reply[3] = 0;
                    if (altered && reply.size() > 8) reply.back() ^= 0x20;
                    const uint16_t sum = Checksum(reply.data(), reply.size());
                    reply[2] = uint8_t(sum >> 8);
                    reply[3] = uint8_t(sum);
                    due.push_back({Clock::now() + delay, from, std::move(reply)});
                }
            }
            while (!due.empty() && due.front().at <= Clock::now()) {
                const Due& d = due.front();
                ::sendto(fd, d.reply.data(), d.reply.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
                due.pop_front();
            }
        }
        ::close(fd);
    };
}

// Answers ARP requests for the peer's address `delay` after they came (the peer's
// kernel answers none), from a packet socket on its interface.
PeerThread::Body SlowArp(std::chrono::milliseconds delay) {
    return [delay](const std::atomic<bool>& stop, const std::function<void()>& ready) {
        const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ARP));
        ifreq ifr{};
        std::strcpy(ifr.ifr_name, "vorlan1");
        ::ioctl(fd, SIOCGIFHWADDR, &ifr);
        uint8_t own[6];
        std::memcpy(own, ifr.ifr_hwaddr.sa_data, 6);
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ARP);
        link.sll_ifindex = int(::if_nametoindex("vorlan1"));
        ::bind(fd, reinterpret_cast<const sockaddr*>(&link), sizeof link);
        ready();
        const in_addr_t peer = ::inet_addr(testnet::Peer);
        std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> due;
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            uint8_t frame[128];
            if (::poll(&p, 1, 5) > 0 && ::recv(fd, frame, sizeof frame, 0) >= 42 && frame[20] == 0 && frame[21] == 1 &&
                std::memcmp(frame + 38, &peer, 4) == 0) {
                std::vector<uint8_t> answer(42);
                std::memcpy(answer.data(), frame + 22, 6); // to the asker
                std::memcpy(answer.data() + 6, own, 6);
                std::memcpy(answer.data() + 12, frame + 12, 10); // ethertype, hardware and protocol types, sizes
                answer[21] = 2;                                  // reply
                std::memcpy(answer.data() + 22, own, 6);
                std::memcpy(answer.data() + 28, &peer, 4);
                std::memcpy(answer.data() + 32, frame + 22, 10); // the asker's hardware and protocol address
                due.emplace_back(Clock::now() + delay, std::move(answer));
            }
            while (!due.empty() && due.front().first <= Clock::now()) {
                ::send(fd, due.front().second.data(), due.front().second.size(), 0);
                due.pop_front();
            }
        }
        ::close(fd);
    };
}

struct WorkerRun {
    std::vector<Recorded> messages;
    Clock::duration took{};
};

// One single-slot worker for the peer.
WorkerRun ScanPeer() {
    RecordingReceiver receiver(Handle);
    std::string arg0 = "Quellix306", arg1 = std::to_string(Handle) + "," + testnet::Peer + ",7,,,,,0";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, VORLAN_WORKER_PATH, nullptr, nullptr, argv, environ), 0);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return {receiver.reports(), Clock::now() - start};
}

// The round trip of an answer report ("7,<ms>,<ttl>,..."), or -1 for any other.
int RoundTrip(const WorkerRun& run) {
    std::smatch m;
    if (run.messages.size() != 1 || !std::regex_search(run.messages[0].text, m, std::regex("^7,([0-9]+),128,")))
        return -1;
    return std::stoi(m[1]);
}

class HostilePeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(PeerPid().empty()) << "needs run-in-testnet --peer";
        // No name for the peer in this network's own hosts file, so that the worker
        // asks the peer itself.
        std::ofstream("/etc/hosts") << "127.0.0.1\tlocalhost\n";
    }
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        InPeer("sysctl -qw net.ipv4.icmp_echo_ignore_all=0 net.ipv4.conf.all.arp_ignore=0 "
               "net.ipv4.conf.vorlan1.arp_ignore=0; nft flush ruleset; ip neigh flush dev vorlan1");
        ASSERT_EQ(std::system("ip neigh flush dev vorlan0"), 0);
    }
};

} // namespace

// A flood of answers to the worker's name queries ends with the name budget: the
// slot reports within its usual time. The bound is generous; without the budget
// the worker reads the flood for as long as it lasts.
TEST_F(HostilePeers, AFloodOfNameAnswersEndsWithTheBudget) {
    for (const auto& [name, port] : {std::pair{"mDNS", uint16_t(5353)}, std::pair{"LLMNR", uint16_t(5355)}}) {
        SCOPED_TRACE(name);
        Reset();
        WorkerRun run;
        {
            PeerThread flood(Flood(port));
            run = ScanPeer();
        }
        EXPECT_LT(run.took, 4s);
        EXPECT_GE(RoundTrip(run), 0) << (run.messages.empty() ? "no report" : run.messages[0].text);
    }
}

// Late answers that come while the worker still waits for the address count: an
// echo reply 400 ms late is a reply with its time, not presence without one, and a
// host whose ARP answer takes 1.2 s answers the echo once the kernel has it.
TEST_F(HostilePeers, LateAnswersWithinTheWorkersWait) {
    {
        InPeer("sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
        PeerThread echo(SlowEcho(400ms));
        const WorkerRun run = ScanPeer();
        const int ms = RoundTrip(run);
        EXPECT_GE(ms, 400) << (run.messages.empty() ? "no report" : run.messages[0].text);
        EXPECT_LT(ms, 1000);
    }
    Reset();
    {
        InPeer("sysctl -qw net.ipv4.conf.all.arp_ignore=8 net.ipv4.conf.vorlan1.arp_ignore=8");
        PeerThread arp(SlowArp(1200ms));
        const WorkerRun run = ScanPeer();
        EXPECT_GE(RoundTrip(run), 0) << (run.messages.empty() ? "no report" : run.messages[0].text);
    }
}

// An echo reply 1.2 s late misses its echo's wait of a second but comes while the
// second echo to the address waits: it answers that one, with its own time.
TEST_F(HostilePeers, AReplyAfterItsEchosWaitAnswersTheNextEcho) {
    InPeer("sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    PeerThread echo(SlowEcho(1200ms));
    EchoEngine engine(1000);
    const EchoWatch late{.intervalMs = 50, .takesLateReply = true};
    EchoReply reply{};
    EXPECT_EQ(engine.sendEcho(testnet::Peer, "late", reply, &late), Status::ReqTimedOut);
    EXPECT_EQ(engine.sendEcho(testnet::Peer, "late", reply, &late), Status::Success);
    EXPECT_GE(reply.roundTripTime, 1200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data), reply.dataSize), "late");
    // Without asking for it, a reply to an earlier echo is never this one's.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(engine.sendEcho(testnet::Peer, "late", reply), Status::ReqTimedOut);
    EXPECT_EQ(engine.sendEcho(testnet::Peer, "late", reply), Status::ReqTimedOut);
}

// A host that drops echo requests and UDP shows itself by its ARP answer once;
// scanned again a few seconds later its entry is still REACHABLE, with nothing
// newer that an unprivileged worker could ask for, so the worker finds it dead. The
// history, told which addresses are still REACHABLE, keeps its row: no "gone".
TEST_F(HostilePeers, AHostThatDropsEchoAndUdpIsNotGoneWhileItsEntryIsReachable) {
    InPeer(
        "nft add table ip quiet; "
        "nft add chain ip quiet input \"{ type filter hook input priority 0; }\"; "
        "nft add rule ip quiet input icmp type echo-request drop; nft add rule ip quiet input meta l4proto udp drop");
    const WorkerRun first = ScanPeer();
    ASSERT_EQ(first.messages.size(), 1u);
    ASSERT_TRUE(first.messages[0].text.starts_with("7,No echo,")) << first.messages[0].text;
    std::this_thread::sleep_for(2500ms); // the ARP answer older than the worker's probe allows
    const WorkerRun second = ScanPeer();
    ASSERT_EQ(second.messages.size(), 1u);
    EXPECT_EQ(second.messages[0].text, "7,Dead");
    const std::vector<IpAddress> reachable = ReachableNeighbourHosts();
    const IpAddress peer = IpAddress::V4(ntohl(::inet_addr(testnet::Peer)));
    ASSERT_EQ(std::count(reachable.begin(), reachable.end(), peer), 1) << "the entry is still REACHABLE";

    vorlan::testing::TempFolder folder("hostile-history");
    HistoryStore store;
    std::string error;
    ASSERT_TRUE(store.open(folder.path() + "/history.sqlite", error)) << error;
    const AddressBox box{peer, peer};
    const HostRow seen{peer, HostVerdict::Present, {}, {}, "", HardwareAddress::FromBits(0x020000000001)};
    ASSERT_TRUE(store.record({100, 101, box, true, {seen}}, error, true, reachable));
    const auto changes = store.record({200, 201, box, true, {{peer, HostVerdict::Dead, {}, {}, "", {}}}}, error, true,
                                      ReachableNeighbourHosts());
    ASSERT_TRUE(changes) << error;
    ASSERT_EQ(changes->size(), 1u);
    EXPECT_EQ((*changes)[0].presence, Presence::Same);
    const auto past = store.pastOf(std::vector<IpAddress>{peer}, error);
    ASSERT_TRUE(past);
    EXPECT_TRUE((*past)[0].presentLastTime);
    EXPECT_EQ((*past)[0].lastSeen, seen);
}

// The echo helper hands on only a reply that carries what its echo sent: its raw
// socket sees every process's replies, and a caller who guessed another's
// identifier and sequence would read them. The engine itself takes the reply.
TEST_F(HostilePeers, TheEchoHelperHandsOnOnlyItsEchosOwnReply) {
    InPeer("sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    PeerThread echo(SlowEcho(0ms, true));
    EchoEngine engine(1000);
    EchoReply reply{};
    ASSERT_EQ(engine.sendEcho(testnet::Peer, "abcd", reply), Status::Success);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data), reply.dataSize), "abcD");

    EchoHelper helper(VORLAN_ECHO_HELPER);
    const auto answer = helper.exchange({::inet_addr(testnet::Peer), 1000, "abcd"});
    ASSERT_TRUE(answer) << "helper errno " << helper.startErrno();
    EXPECT_EQ(answer->status, Status::ReqTimedOut);
    EXPECT_TRUE(answer->data.empty());
}
