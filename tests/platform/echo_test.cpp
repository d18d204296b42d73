// Echo engine against the test network: real replies, silences and ICMP errors,
// answers that come late, engines side by side, a socket that fails, and the raw
// socket a program keeps at start-up. Runs once with ping sockets allowed and once
// with raw sockets only (VORLAN_EXPECT_SOCKET says which the engine must pick).
#include "netns/testnet.hpp"
#include "platform/echo.hpp"
#include "platform/icmp_privilege.hpp"
#include "probe/status.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/icmp.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

using namespace vorlan;

namespace {

IcmpSocketKind ExpectedKind() {
    const char* mode = std::getenv("VORLAN_EXPECT_SOCKET");
    return mode && std::string(mode) == "raw" ? IcmpSocketKind::Raw : IcmpSocketKind::Ping;
}

std::string Dotted(uint32_t networkOrder) {
    in_addr a{networkOrder};
    return inet_ntoa(a);
}

std::unique_ptr<EchoReply> NewReply() { return std::make_unique<EchoReply>(); }

std::string Data(const EchoReply& reply) {
    return std::string(reinterpret_cast<const char*>(reply.data), reply.dataSize);
}

uint16_t Checksum(const unsigned char* data, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (len & 1) sum += uint32_t(data[len - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// The test network's peer, answering late on request. A child process enters the
// peer's namespace, switches the kernel's own echo answers off and answers with a
// raw socket: each echo request first releases the one held before it (its reply,
// or a host-unreachable error quoting it), then is held itself when its payload
// starts with "hold-reply" or "hold-error", else answered at once. release()
// releases the held request without waiting for the next one.
class LatePeer {
public:
    LatePeer() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(pair[0]);
            ::_exit(serve(pair[1]));
        }
        ::close(pair[1]);
        control_ = pair[0];
        char byte = 0;
        ready_ = child_ > 0 && ::read(control_, &byte, 1) == 1 && byte == 'r';
    }
    ~LatePeer() {
        if (control_ >= 0) {
            (void)!::write(control_, "q", 1);
            ::close(control_);
        }
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    bool ready() const { return ready_; }
    bool release() {
        char byte = 0;
        return ::write(control_, "f", 1) == 1 && ::read(control_, &byte, 1) == 1 && byte == 'k';
    }

private:
    static int serve(int control) {
        const char* peer = std::getenv("VORLAN_PEER_PID");
        const int ns = ::open((std::string("/proc/") + peer + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return 2;
        const char* ignore = "/proc/sys/net/ipv4/icmp_echo_ignore_all";
        std::ofstream(ignore) << "1\n";
        const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw < 0) return 3;
        icmp_filter filter{~(1u << ICMP_ECHO)};
        ::setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
        (void)!::write(control, "r", 1);

        std::vector<unsigned char> held; // the held request: IP header and ICMP message
        bool heldAsError = false;
        auto answer = [raw](const std::vector<unsigned char>& request, bool asError) {
            const size_t ihl = size_t(request[0] & 0x0F) * 4;
            std::vector<unsigned char> message;
            if (asError) {
                message = {ICMP_DEST_UNREACH, ICMP_HOST_UNREACH, 0, 0, 0, 0, 0, 0};
                message.insert(message.end(), request.begin(), request.begin() + long(ihl + 8));
            } else {
                message.assign(request.begin() + long(ihl), request.end());
                message[0] = ICMP_ECHOREPLY;
            }
            if (message.size() < 8) return;
            message[2] = message[3] = 0;
            const uint16_t sum = Checksum(message.data(), message.size());
            message[2] = uint8_t(sum >> 8);
            message[3] = uint8_t(sum);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            std::memcpy(&to.sin_addr, request.data() + 12, 4);
            ::sendto(raw, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        };
        auto releaseHeld = [&] {
            if (!held.empty()) answer(held, heldAsError);
            held.clear();
        };
        for (;;) {
            pollfd fds[2] = {{raw, POLLIN, 0}, {control, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) {
                char byte = 0;
                if (::read(control, &byte, 1) != 1 || byte == 'q') break;
                releaseHeld();
                (void)!::write(control, "k", 1);
            }
            if (fds[0].revents) {
                std::vector<unsigned char> packet(65536);
                const ssize_t n = ::recv(raw, packet.data(), packet.size(), 0);
                if (n < 28) continue;
                packet.resize(size_t(n));
                const size_t ihl = size_t(packet[0] & 0x0F) * 4;
                const std::string payload(packet.begin() + long(ihl + 8), packet.end());
                releaseHeld();
                if (payload.rfind("hold-", 0) == 0) {
                    held = packet;
                    heldAsError = payload.rfind("hold-error", 0) == 0;
                } else {
                    answer(packet, false);
                }
            }
        }
        std::ofstream(ignore) << "0\n";
        return 0;
    }

    pid_t child_ = -1;
    int control_ = -1;
    bool ready_ = false;
};

TEST(Echo, ReplyWithTtlAndTime) {
    EchoEngine engine;
    auto reply = NewReply();
    ASSERT_EQ(engine.sendEcho("127.0.0.1", std::string(32, 'X'), *reply), 0);
    EXPECT_EQ(engine.lastSocketKind(), ExpectedKind());
    EXPECT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->ttl, 64);
    EXPECT_GE(reply->roundTripTime, 0);
    EXPECT_LT(reply->roundTripTime, 500);
    // Loopback answers within the millisecond: the microseconds show it, and the
    // whole milliseconds are the same round trip truncated.
    EXPECT_GT(reply->roundTripUs, 0);
    EXPECT_EQ(reply->roundTripTime, reply->roundTripUs / 1000);
    EXPECT_EQ(Dotted(reply->address), "127.0.0.1");
}

TEST(Echo, PeerTtlFromTheReply) {
    if (!std::getenv("VORLAN_PEER_PID")) GTEST_SKIP() << "needs the test network's peer host";
    EchoEngine engine(1000);
    auto reply = NewReply();
    ASSERT_EQ(engine.sendEcho(testnet::Peer, "abc", *reply), 0);
    EXPECT_EQ(reply->ttl, 128);
    EXPECT_EQ(Dotted(reply->address), testnet::Peer);
}

TEST(Echo, StatusFromTheNetwork) {
    struct Row {
        const char* target;
        int32_t status;
    };
    const std::vector<Row> rows = {
        {testnet::Silent, 11010},
        {testnet::HostUnreachable, 11003},
        {testnet::NetUnreachable, 11002},
        {testnet::ProtUnreachable, 11004},
        {"1.2.3", 11002}, // 1.2.0.3: no route out of the test network
    };
    EchoEngine engine(300);
    auto reply = NewReply();
    for (const auto& row : rows) {
        const int32_t status = engine.sendEcho(row.target, "ping", *reply);
        EXPECT_EQ(status, row.status) << row.target;
        EXPECT_EQ(reply->status, uint32_t(row.status)) << row.target;
    }
}

// A watch is asked while the echo waits and may end the wait; one that never does
// leaves the reply as it comes.
TEST(Echo, AWatchEndsTheWait) {
    EchoEngine engine(60000);
    auto reply = NewReply();
    int asked = 0;
    const EchoWatch watch{.giveUp = [&asked] { return ++asked == 3; }, .intervalMs = 10};
    EXPECT_EQ(engine.sendEcho(testnet::Silent, "ping", *reply, &watch), 11010);
    EXPECT_EQ(asked, 3);

    const EchoWatch never{.giveUp = [] { return false; }, .intervalMs = 10};
    EXPECT_EQ(engine.sendEcho("127.0.0.1", "ping", *reply, &never), 0);
}

TEST(Echo, DefaultTimeoutIsHalfASecond) {
    EchoEngine engine;
    EXPECT_EQ(engine.timeoutMs(), 500);
    auto reply = NewReply();
    EXPECT_EQ(engine.sendEcho(testnet::Silent, "", *reply), 11010);
    EXPECT_EQ(StatusText(11010), "Request  timed  out.");
}

TEST(Echo, PayloadsEchoedWhole) {
    EchoEngine engine;
    auto reply = NewReply();
    for (size_t size : {0u, 32u, 16000u, 32000u}) {
        std::string payload(size, 'X');
        for (size_t i = 0; i < size; ++i) payload[i] = char('A' + i % 26);
        ASSERT_EQ(engine.sendEcho("127.0.0.1", payload, *reply), 0) << size;
        EXPECT_EQ(reply->dataSize, size);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(reply->data), size), payload) << size;
    }
}

TEST(Echo, ReplyLargerThanTheRecord) {
    EchoEngine engine;
    auto reply = NewReply();
    reply->ttl = 7;
    EXPECT_EQ(engine.sendEcho("127.0.0.1", std::string(32001, 'X'), *reply), 11001);
    EXPECT_EQ(reply->ttl, 7) << "nothing of a reply that does not fit is kept";
    // Past the largest IPv4 payload the send itself fails.
    EXPECT_EQ(engine.sendEcho("127.0.0.1", std::string(65508, 'X'), *reply), 11009);
    EXPECT_EQ(engine.sendEcho("127.0.0.1", "", *reply), 0) << "the next echo is not disturbed";
}

TEST(Echo, AddressForms) {
    EchoEngine engine(300);
    auto reply = NewReply();
    EXPECT_EQ(engine.sendEcho("127.1", "", *reply), 0);
    EXPECT_EQ(Dotted(reply->address), "127.0.0.1");
    EXPECT_EQ(engine.sendEcho("127.1.2", "", *reply), 0);
    EXPECT_EQ(Dotted(reply->address), "127.1.0.2");
    EXPECT_EQ(engine.sendEcho("0x7f.0.0.3", "", *reply), 0);
    EXPECT_EQ(Dotted(reply->address), "127.0.0.3");

    reply->status = 77;
    for (const std::string& bad : std::vector<std::string>{"255.255.255.255", "junk", "", " 127.0.0.1", "127.0.0.1x",
                                                           std::string("127.0.0.1\0", 10), "08.1.1.1"}) {
        EXPECT_EQ(engine.sendEcho(bad, "", *reply), -1) << bad;
        EXPECT_EQ(StatusText(-1), "inet_addr: bad IP format");
    }
    EXPECT_EQ(reply->status, 77u) << "a bad address sends nothing and writes nothing";
    EXPECT_EQ(engine.sendEcho("0.0.0.0", "", *reply), 11018);
}

TEST(Echo, ConcurrentEnginesEachCountTheirOwnReply) {
    constexpr int Engines = 4, Echoes = 50;
    std::vector<std::thread> threads;
    std::vector<int> good(Engines, 0);
    for (int e = 0; e < Engines; ++e)
        threads.emplace_back([e, &good] {
            EchoEngine engine;
            auto reply = std::make_unique<EchoReply>();
            const std::string payload(64 + e, char('a' + e));
            for (int i = 0; i < Echoes; ++i)
                if (engine.sendEcho("127.0.0.9", payload, *reply) == 0 &&
                    std::string(reinterpret_cast<char*>(reply->data), reply->dataSize) == payload)
                    ++good[e];
        });
    for (auto& t : threads) t.join();
    for (int e = 0; e < Engines; ++e) EXPECT_EQ(good[e], Echoes) << "engine " << e;
}

// With the ping group range closed and CAP_NET_RAW dropped, no ICMP socket opens:
// the echo must report a failure, never a reply, and keep both reasons.
TEST(Echo, NoSocketAtAllIsAFailure) {
    const char* rangeFile = "/proc/sys/net/ipv4/ping_group_range";
    std::string saved;
    std::getline(std::ifstream(rangeFile), saved);
    std::ofstream(rangeFile) << "1 0\n";
    pid_t child = fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        syscall(SYS_capget, &header, data);
        data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
        data[CAP_NET_RAW / 32].permitted &= ~(1u << (CAP_NET_RAW % 32));
        if (syscall(SYS_capset, &header, data) != 0) _exit(10);
        EchoEngine engine;
        auto reply = std::make_unique<EchoReply>();
        const int32_t status = engine.sendEcho("127.0.0.1", "x", *reply);
        if (status != 11050) _exit(11);
        if (engine.lastSocketKind() != IcmpSocketKind::None) _exit(12);
        if (engine.pingOpenErrno() != EACCES || engine.rawOpenErrno() != EPERM) _exit(13);
        _exit(0);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    std::ofstream(rangeFile) << saved << "\n";
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

// An answer that comes after its echo timed out, as a reply or as an ICMP error,
// while the next echo waits or before it is sent, is never taken for the next
// echo's: each later echo gets its own reply, on the same socket.
TEST(Echo, ALateAnswerNeverCountsForALaterEcho) {
    if (!std::getenv("VORLAN_PEER_PID")) GTEST_SKIP() << "needs the test network's peer host";
    struct Row {
        const char* name;
        const char* first;
        bool releasedBetween; // the late answer comes before the next echo is sent
    };
    const std::vector<Row> rows = {
        {"a late reply during the next echo", "hold-reply", false},
        {"a late error during the next echo", "hold-error", false},
        {"a late reply between two echoes", "hold-reply", true},
        {"a late error between two echoes", "hold-error", true},
    };
    LatePeer peer;
    ASSERT_TRUE(peer.ready());
    EchoEngine engine(300);
    auto reply = NewReply();
    ASSERT_EQ(engine.sendEcho(testnet::Peer, "now-first", *reply), 0);
    const int socket = engine.socketDescriptor();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(engine.sendEcho(testnet::Peer, row.first, *reply), 11010);
        if (row.releasedBetween) {
            ASSERT_TRUE(peer.release());
        }
        const std::string payload = std::string("now-") + row.name;
        EXPECT_EQ(engine.sendEcho(testnet::Peer, payload, *reply), 0);
        EXPECT_EQ(Data(*reply), payload);
        EXPECT_EQ(Dotted(reply->address), testnet::Peer);
        EXPECT_EQ(engine.socketDescriptor(), socket) << "the engine keeps its socket";
    }
}

// Engines in several processes, two in each, alive side by side and pinging the
// same host in turns: each counts exactly its own replies.
TEST(Echo, EnginesInSeveralProcessesEachCountTheirOwnReply) {
    constexpr int Processes = 3, Echoes = 40;
    auto run = [](int process) {
        EchoEngine first, second;
        auto reply = std::make_unique<EchoReply>();
        const std::string payloads[2] = {std::string(40 + process, char('a' + process)),
                                         std::string(50 + process, char('A' + process))};
        EchoEngine* engines[2] = {&first, &second};
        int good = 0;
        for (int i = 0; i < Echoes; ++i)
            for (int e = 0; e < 2; ++e)
                if (engines[e]->sendEcho("127.0.0.9", payloads[e], *reply) == 0 && Data(*reply) == payloads[e]) ++good;
        return good;
    };
    std::vector<pid_t> children;
    for (int p = 1; p < Processes; ++p) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(run(p) == 2 * Echoes ? 0 : 1);
        children.push_back(child);
    }
    EXPECT_EQ(run(0), 2 * Echoes);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// A socket that stops working (here its descriptor is made to refer to a file)
// fails that one echo; the next echo opens a new socket and gets its reply.
TEST(Echo, AFailedSocketIsReplacedAtTheNextEcho) {
    EchoEngine engine;
    auto reply = NewReply();
    ASSERT_EQ(engine.sendEcho("127.0.0.1", "a", *reply), 0);
    const int socket = engine.socketDescriptor();
    ASSERT_GE(socket, 0);
    ASSERT_EQ(engine.sendEcho("127.0.0.1", "b", *reply), 0);
    EXPECT_EQ(engine.socketDescriptor(), socket);

    const int file = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::dup2(file, socket), socket);
    ::close(file);
    EXPECT_EQ(engine.sendEcho("127.0.0.1", "c", *reply), 11050);
    EXPECT_EQ(engine.socketDescriptor(), -1);
    EXPECT_EQ(engine.sendEcho("127.0.0.1", "d", *reply), 0);
    EXPECT_EQ(Data(*reply), "d");
    EXPECT_GE(engine.socketDescriptor(), 0);
    EXPECT_EQ(engine.lastSocketKind(), ExpectedKind());
}

// The capability sets of this process, from /proc/self/status.
std::string CapabilityLines() {
    std::ifstream status("/proc/self/status");
    std::string line, caps;
    while (std::getline(status, line))
        if (line.rfind("Cap", 0) == 0 && line.rfind("CapBnd", 0) != 0) caps += line + "\n";
    return caps;
}

// The start-up step of the programs, in a child: it keeps a raw socket only where
// ping sockets are closed, leaves no capability but the bounding set, and its
// socket serves one engine at a time (another engine, unable to open one of its
// own now, fails until the first one goes).
TEST(Echo, TheSocketKeptAtStartUpServesOneEngineAtATime) {
    const pid_t child = ::fork();
    if (child == 0) {
        KeepRawSocketAndDropCapabilities();
        const StartupPrivilege& state = StartupPrivilegeState();
        std::istringstream caps(CapabilityLines());
        for (std::string line; std::getline(caps, line);)
            if (line.find("0000000000000000") == std::string::npos) ::_exit(20);
        auto reply = std::make_unique<EchoReply>();
        if (ExpectedKind() == IcmpSocketKind::Ping) {
            if (!state.pingSocketsAllowed || state.rawSocket != -1) ::_exit(21);
            EchoEngine engine;
            if (engine.sendEcho("127.0.0.1", "x", *reply) != 0 || engine.lastSocketKind() != IcmpSocketKind::Ping)
                ::_exit(22);
            ::_exit(0);
        }
        if (state.pingSocketsAllowed || state.rawSocket < 0) ::_exit(23);
        if (!(::fcntl(state.rawSocket, F_GETFD) & FD_CLOEXEC)) ::_exit(24);
        {
            EchoEngine first;
            if (first.sendEcho("127.0.0.1", "first", *reply) != 0 || Data(*reply) != "first") ::_exit(25);
            if (first.socketDescriptor() != state.rawSocket || first.lastSocketKind() != IcmpSocketKind::Raw)
                ::_exit(26);
            EchoEngine second;
            if (second.sendEcho("127.0.0.1", "second", *reply) != 11050 || second.rawOpenErrno() != EPERM) ::_exit(27);
        }
        EchoEngine third;
        if (third.sendEcho("127.0.0.1", "third", *reply) != 0 || third.socketDescriptor() != state.rawSocket)
            ::_exit(28);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the exit codes in the child above";
}

} // namespace
