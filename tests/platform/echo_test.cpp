// Echo engine against the test network: real replies, silences and ICMP errors.
// Runs once with ping sockets allowed and once with raw sockets only
// (VORLAN_EXPECT_SOCKET says which the engine must pick).
#include "netns/testnet.hpp"
#include "platform/echo.hpp"
#include "probe/status.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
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

TEST(Echo, ReplyWithTtlAndTime) {
    EchoEngine engine;
    auto reply = NewReply();
    ASSERT_EQ(engine.SendEcho("127.0.0.1", std::string(32, 'X'), *reply), 0);
    EXPECT_EQ(engine.lastSocketKind(), ExpectedKind());
    EXPECT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->ttl, 64);
    EXPECT_GE(reply->roundTripTime, 0);
    EXPECT_LT(reply->roundTripTime, 500);
    EXPECT_EQ(Dotted(reply->address), "127.0.0.1");
}

TEST(Echo, PeerTtlFromTheReply) {
    if (!std::getenv("VORLAN_PEER_PID")) GTEST_SKIP() << "needs the test network's peer host";
    EchoEngine engine(1000);
    auto reply = NewReply();
    ASSERT_EQ(engine.SendEcho(testnet::Peer, "abc", *reply), 0);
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
        const int32_t status = engine.SendEcho(row.target, "ping", *reply);
        EXPECT_EQ(status, row.status) << row.target;
        EXPECT_EQ(reply->status, uint32_t(row.status)) << row.target;
    }
}

TEST(Echo, DefaultTimeoutIsHalfASecond) {
    EchoEngine engine;
    EXPECT_EQ(engine.timeoutMs(), 500);
    auto reply = NewReply();
    EXPECT_EQ(engine.SendEcho(testnet::Silent, "", *reply), 11010);
    EXPECT_EQ(StatusText(11010), "Request  timed  out.");
}

TEST(Echo, PayloadsEchoedWhole) {
    EchoEngine engine;
    auto reply = NewReply();
    for (size_t size : {0u, 32u, 16000u, 32000u}) {
        std::string payload(size, 'X');
        for (size_t i = 0; i < size; ++i) payload[i] = char('A' + i % 26);
        ASSERT_EQ(engine.SendEcho("127.0.0.1", payload, *reply), 0) << size;
        EXPECT_EQ(reply->dataSize, size);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(reply->data), size), payload) << size;
    }
}

TEST(Echo, ReplyLargerThanTheRecord) {
    EchoEngine engine;
    auto reply = NewReply();
    reply->ttl = 7;
    EXPECT_EQ(engine.SendEcho("127.0.0.1", std::string(32001, 'X'), *reply), 11001);
    EXPECT_EQ(reply->ttl, 7) << "nothing of a reply that does not fit is kept";
    // Past the largest IPv4 payload the send itself fails.
    EXPECT_EQ(engine.SendEcho("127.0.0.1", std::string(65508, 'X'), *reply), 11009);
    EXPECT_EQ(engine.SendEcho("127.0.0.1", "", *reply), 0) << "the next echo is not disturbed";
}

TEST(Echo, AddressForms) {
    EchoEngine engine(300);
    auto reply = NewReply();
    EXPECT_EQ(engine.SendEcho("127.1", "", *reply), 0);
    EXPECT_EQ(Dotted(reply->address), "127.0.0.1");
    EXPECT_EQ(engine.SendEcho("127.1.2", "", *reply), 0);
    EXPECT_EQ(Dotted(reply->address), "127.1.0.2");
    EXPECT_EQ(engine.SendEcho("0x7f.0.0.3", "", *reply), 0);
    EXPECT_EQ(Dotted(reply->address), "127.0.0.3");

    reply->status = 77;
    for (const std::string& bad : std::vector<std::string>{"255.255.255.255", "junk", "", " 127.0.0.1", "127.0.0.1x",
                                                           std::string("127.0.0.1\0", 10), "08.1.1.1"}) {
        EXPECT_EQ(engine.SendEcho(bad, "", *reply), -1) << bad;
        EXPECT_EQ(StatusText(-1), "inet_addr: bad IP format");
    }
    EXPECT_EQ(reply->status, 77u) << "a bad address sends nothing and writes nothing";
    EXPECT_EQ(engine.SendEcho("0.0.0.0", "", *reply), 11018);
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
                if (engine.SendEcho("127.0.0.9", payload, *reply) == 0 &&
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
        const int32_t status = engine.SendEcho("127.0.0.1", "x", *reply);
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

} // namespace
