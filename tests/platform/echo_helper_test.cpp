// The echo helper: its messages (pure), the real helper program fed real and
// hostile requests over its channel, and the echo engine of a process without
// CAP_NET_RAW pinging through it. Runs in the test network with the ping group
// range closed, as root with the capability taken out of this process's own sets:
// the helper, started as root, gains it back and holds the raw socket.
#include "netns/testnet.hpp"
#include "platform/echo.hpp"
#include "platform/echo_helper.hpp"
#include "probe/status.hpp"
#include "protocol/echo_helper_protocol.hpp"
#include "raw_capability.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace vorlan;
namespace p = vorlan::protocol;

namespace {

uint32_t Address(const char* dotted) { return ::inet_addr(dotted); }

// The request's bytes with the header's payload length replaced.
std::string WithDeclaredLength(std::string message, uint16_t length) {
    message[2] = char(length >> 8);
    message[3] = char(length);
    return message;
}

// One helper process started by the test itself, its channel on descriptor 3, so
// that the test can send what the desktop program never would.
class HelperProcess {
public:
    HelperProcess() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pair[1], p::EchoHelperChannelFd);
            ::close_range(p::EchoHelperChannelFd + 1, ~0u, 0);
            char* argv[] = {const_cast<char*>(VORLAN_ECHO_HELPER), nullptr};
            char* envp[] = {nullptr};
            ::execve(VORLAN_ECHO_HELPER, argv, envp);
            ::_exit(127);
        }
        ::close(pair[1]);
        channel_ = pair[0];
    }
    ~HelperProcess() {
        if (channel_ >= 0) ::close(channel_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool send(const std::string& message) {
        return ::send(channel_, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size());
    }
    // The next answer, or nothing once the helper has closed its end (or after 5 s).
    std::optional<p::EchoAnswer> answer() {
        pollfd pfd{channel_, POLLIN, 0};
        if (::poll(&pfd, 1, 5000) != 1) return std::nullopt;
        std::string buf(p::MaxEchoAnswerSize + 1, '\0');
        const ssize_t n = ::recv(channel_, buf.data(), buf.size(), 0);
        if (n <= 0) return std::nullopt;
        return p::DecodeEchoAnswer(std::string_view(buf.data(), size_t(n)));
    }
    std::optional<p::EchoAnswer> echo(const char* address, std::string payload, uint32_t timeoutMs = 500) {
        if (!send(p::EncodeEchoRequest({Address(address), timeoutMs, std::move(payload)}))) return std::nullopt;
        return answer();
    }
    // The helper's exit status once it ended by itself (within 5 s), else -1.
    int exitStatus() {
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }
    void closeChannel() {
        ::close(channel_);
        channel_ = -1;
    }
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int channel_ = -1;
};

// The one child of this process (the engine's helper).
int OnlyChild() {
    std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    int child = 0;
    children >> child;
    return child;
}

std::string StatusLine(int pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":\t", 0) == 0) return line.substr(key.size() + 2);
    return {};
}

std::vector<int> OpenDescriptors(int pid) {
    std::vector<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        fds.push_back(std::stoi(entry.path().filename()));
    std::sort(fds.begin(), fds.end());
    return fds;
}

class EchoHelperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(vorlan::testing::DropOwnNetRaw()); }
};

TEST(EchoHelperMessages, RequestAndAnswerRoundTrip) {
    const p::EchoRequest request{Address("198.18.0.2"), 500, std::string("ab\0c", 4)};
    const auto decoded = p::DecodeEchoRequest(p::EncodeEchoRequest(request));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->address, request.address);
    EXPECT_EQ(decoded->timeoutMs, 500u);
    EXPECT_EQ(decoded->payload, request.payload);

    p::EchoAnswer answer{0, Address("127.0.0.1"), 3, 64, p::HelperSocketRaw, 4, "ab\0c"};
    answer.data.assign("ab\0c", 4);
    answer.roundTripExtraUs = 59;
    const auto back = p::DecodeEchoAnswer(p::EncodeEchoAnswer(answer));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 0);
    EXPECT_EQ(back->address, answer.address);
    EXPECT_EQ(back->roundTripMs, 3);
    EXPECT_EQ(back->roundTripExtraUs, 59);
    EXPECT_EQ(back->ttl, 64);
    EXPECT_EQ(back->socketKind, p::HelperSocketRaw);
    EXPECT_EQ(back->data, answer.data);

    // A failure carries its data size but not the bytes.
    const p::EchoAnswer timedOut{Status::ReqTimedOut, 0, 0, 0, p::HelperSocketRaw, 32, {}};
    const std::string encoded = p::EncodeEchoAnswer(timedOut);
    EXPECT_EQ(encoded.size(), p::EchoAnswerHeaderSize);
    const auto failure = p::DecodeEchoAnswer(encoded);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status, Status::ReqTimedOut);
    EXPECT_EQ(failure->dataSize, 32);
}

TEST(EchoHelperMessages, MalformedOnesAreRefused) {
    const std::string good = p::EncodeEchoRequest({Address("127.0.0.1"), 500, "abcd"});
    std::string version = good, kind = good;
    version[0] = 2;
    kind[1] = char(p::EchoAnswerKind);
    const std::string oversized =
        WithDeclaredLength(p::EncodeEchoRequest({Address("127.0.0.1"), 500, std::string(p::MaxEchoPayload + 1, 'x')}),
                           uint16_t(p::MaxEchoPayload + 1));
    const struct {
        const char* name;
        std::string message;
    } requests[] = {
        {"empty", ""},
        {"short header", good.substr(0, p::EchoRequestHeaderSize - 1)},
        {"other version", version},
        {"other kind", kind},
        {"payload shorter than declared", WithDeclaredLength(good, 5)},
        {"payload longer than declared", WithDeclaredLength(good, 3)},
        {"payload over the IPv4 limit", oversized},
        {"timeout 0", p::EncodeEchoRequest({Address("127.0.0.1"), 0, "abcd"})},
        {"timeout over a minute", p::EncodeEchoRequest({Address("127.0.0.1"), p::MaxEchoTimeoutMs + 1, "abcd"})},
    };
    for (const auto& c : requests) EXPECT_FALSE(p::DecodeEchoRequest(c.message)) << c.name;

    p::EchoAnswer big{0, 0, 0, 0, p::HelperSocketRaw, uint16_t(p::MaxEchoAnswerData + 1), {}};
    big.data.assign(p::MaxEchoAnswerData + 1, 'x');
    std::string badKind = p::EncodeEchoAnswer({Status::ReqTimedOut, 0, 0, 0, p::HelperSocketRaw, 0, {}});
    badKind[17] = 3;
    std::string missingData = p::EncodeEchoAnswer({0, 0, 0, 0, p::HelperSocketRaw, 0, {}});
    missingData[3] = 4; // says 4 bytes of data, carries none
    p::EchoAnswer wholeMs{Status::ReqTimedOut, 0, 0, 0, p::HelperSocketRaw, 0, {}};
    wholeMs.roundTripExtraUs = 1000; // a whole millisecond more belongs to the ms field
    const struct {
        const char* name;
        std::string message;
    } answers[] = {
        {"short header", std::string(p::EchoAnswerHeaderSize - 1, '\1')},
        {"data over the record", p::EncodeEchoAnswer(big)},
        {"unknown socket kind", badKind},
        {"data missing", missingData},
        {"extra microseconds of a whole ms", p::EncodeEchoAnswer(wholeMs)},
        {"data after a failure", p::EncodeEchoAnswer({Status::ReqTimedOut, 0, 0, 0, 2, 0, {}}) + "x"},
    };
    for (const auto& c : answers) EXPECT_FALSE(p::DecodeEchoAnswer(c.message)) << c.name;
}

TEST_F(EchoHelperTest, AnswersEchoesAndHoldsNothingButItsSocket) {
    ASSERT_EQ(::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP), -1) << "this process should hold no CAP_NET_RAW";
    HelperProcess helper;
    const std::string payload(1000, 'v');
    const auto reply = helper.echo("127.0.0.1", payload);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->socketKind, p::HelperSocketRaw);
    EXPECT_EQ(reply->address, Address("127.0.0.1"));
    EXPECT_EQ(reply->ttl, 64);
    EXPECT_EQ(reply->data, payload);

    // Capabilities gone before main; the standard streams, the channel and the
    // raw socket are all it holds.
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(StatusLine(helper.pid(), set), "0000000000000000") << set;
    EXPECT_EQ(OpenDescriptors(helper.pid()), (std::vector<int>{0, 1, 2, 3, 4}));

    const struct {
        const char* address;
        int32_t status;
    } cases[] = {
        {testnet::Silent, Status::ReqTimedOut},
        {testnet::HostUnreachable, Status::DestHostUnreachable},
        {"0.0.0.0", Status::BadDestination},
        {"255.255.255.255", Status::BadAddress},
    };
    for (const auto& c : cases) {
        const auto answer = helper.echo(c.address, "x", 200);
        ASSERT_TRUE(answer) << c.address;
        EXPECT_EQ(answer->status, c.status) << c.address;
    }
    // Larger than the record holds: the status, no data.
    const auto large = helper.echo("127.0.0.1", std::string(p::MaxEchoAnswerData + 1, 'x'));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, Status::BufTooSmall);
    EXPECT_TRUE(large->data.empty());

    helper.closeChannel();
    EXPECT_EQ(helper.exitStatus(), 0);
}

TEST_F(EchoHelperTest, EndsAtAMalformedRequest) {
    const std::string good = p::EncodeEchoRequest({Address("127.0.0.1"), 500, "abcd"});
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"bad length", WithDeclaredLength(good, 9)},
        {"oversized payload",
         WithDeclaredLength(p::EncodeEchoRequest({Address("127.0.0.1"), 500, std::string(p::MaxEchoPayload + 1, 'x')}),
                            uint16_t(p::MaxEchoPayload + 1))},
        {"other version", std::string(1, '\x07') + good.substr(1)},
        {"timeout 0", p::EncodeEchoRequest({Address("127.0.0.1"), 0, "abcd"})},
        {"one byte", "\x01"},
    };
    for (const auto& c : cases) {
        HelperProcess helper; // a fresh process each
        ASSERT_TRUE(helper.echo("127.0.0.1", "first")) << c.name;
        ASSERT_TRUE(helper.send(c.message)) << c.name;
        EXPECT_FALSE(helper.answer()) << c.name;
        EXPECT_EQ(helper.exitStatus(), 2) << c.name;
    }
}

TEST_F(EchoHelperTest, RefusesToRunWithoutItsChannel) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p::EchoHelperChannelFd);
        ::execl(VORLAN_ECHO_HELPER, VORLAN_ECHO_HELPER, nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

TEST_F(EchoHelperTest, EndsWhenItsParentEnds) {
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        // A parent that starts a helper, tells its id and is killed while the
        // helper waits for a reply that never comes.
        EchoHelper helper(VORLAN_ECHO_HELPER);
        std::thread([&] {
            ::usleep(300000);
            const int child = helper.processId();
            (void)!::write(pids[1], &child, sizeof child);
            ::kill(::getpid(), SIGKILL);
        }).detach();
        helper.exchange({Address(testnet::Silent), 30000, "x"});
        ::_exit(0);
    }
    ::close(pids[1]);
    int child = -1;
    ASSERT_EQ(::read(pids[0], &child, sizeof child), ssize_t(sizeof child));
    ASSERT_GT(child, 0);
    ::waitpid(parent, nullptr, 0);
    // The helper, re-parented, ends by PR_SET_PDEATHSIG.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = ::kill(child, 0) != 0 || StatusLine(child, "State").rfind("Z", 0) == 0;
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST_F(EchoHelperTest, EngineWithoutASocketOfItsOwnPingsThroughTheHelper) {
    EchoEngine engine(500);
    engine.setHelperProgram(VORLAN_ECHO_HELPER);
    auto reply = std::make_unique<EchoReply>();
    ASSERT_EQ(engine.sendEcho("127.0.0.1", "abcdefgh", *reply), 0);
    EXPECT_EQ(engine.lastSocketKind(), IcmpSocketKind::Helper);
    EXPECT_EQ(engine.socketDescriptor(), -1);
    EXPECT_EQ(reply->status, 0u);
    EXPECT_EQ(reply->ttl, 64);
    // The helper's microseconds come through: loopback answers within the millisecond.
    EXPECT_GT(reply->roundTripUs, 0);
    EXPECT_EQ(reply->roundTripTime, reply->roundTripUs / 1000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data), reply->dataSize), "abcdefgh");
    EXPECT_EQ(engine.sendEcho(testnet::HostUnreachable, "x", *reply), Status::DestHostUnreachable);
    EXPECT_EQ(reply->address, Address(testnet::HostUnreachable));
    // The helper got the standard streams and its channel from this process, and
    // opened its raw socket itself.
    const int helper = OnlyChild();
    ASSERT_GT(helper, 0);
    EXPECT_EQ(OpenDescriptors(helper), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(StatusLine(helper, "CapEff"), "0000000000000000");
}

TEST_F(EchoHelperTest, EngineTellsAMissingHelperAsNoSocket) {
    vorlan::testing::TempFolder folder("echo-helper");
    EchoEngine engine(500);
    engine.setHelperProgram(folder.path() + "/vorlan-echo-helper");
    auto reply = std::make_unique<EchoReply>();
    EXPECT_EQ(engine.sendEcho("127.0.0.1", "x", *reply), Status::GeneralFailure);
    EXPECT_EQ(engine.lastSocketKind(), IcmpSocketKind::None);
    EXPECT_EQ(engine.pingOpenErrno(), EACCES);
    EXPECT_EQ(engine.rawOpenErrno(), EPERM);
}

TEST_F(EchoHelperTest, EngineTellsAHelperWithoutASocketAsNoSocket) {
    // A process whose bounding set lacks the capability: its helper, started as
    // root, gains none, and the engine gives this process's own errnos for the hint.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0) ::_exit(10);
        EchoEngine engine(500);
        engine.setHelperProgram(VORLAN_ECHO_HELPER);
        auto reply = std::make_unique<EchoReply>();
        if (engine.sendEcho("127.0.0.1", "x", *reply) != Status::GeneralFailure) ::_exit(11);
        if (engine.lastSocketKind() != IcmpSocketKind::None) ::_exit(12);
        if (engine.pingOpenErrno() != EACCES || engine.rawOpenErrno() != EPERM) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(EchoHelperTest, EngineStartsANewHelperAfterOneEnded) {
    EchoEngine engine(500);
    engine.setHelperProgram(VORLAN_ECHO_HELPER);
    auto reply = std::make_unique<EchoReply>();
    ASSERT_EQ(engine.sendEcho("127.0.0.1", "x", *reply), 0);
    const int helper = OnlyChild();
    ASSERT_GT(helper, 0);
    ::kill(helper, SIGKILL);
    EXPECT_EQ(engine.sendEcho("127.0.0.1", "x", *reply), Status::GeneralFailure);
    EXPECT_EQ(engine.sendEcho("127.0.0.1", "x", *reply), 0);
    EXPECT_EQ(engine.lastSocketKind(), IcmpSocketKind::Helper);
}

} // namespace
