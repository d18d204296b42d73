// The result-message endpoint: synchronous delivery, the 255-byte cut, senders of
// another user, missing and stale endpoints, many senders at once.
#include "platform/result_endpoint.hpp"
#include "protocol/result_protocol.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

using namespace vorlan;
using namespace std::chrono_literals;

namespace {

// Every test gets a private runtime folder.
class Endpoint : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1); }
    vorlan::testing::TempFolder temp_{"endpoint-test"};
    std::string dir_ = temp_.path();
};

// Serves the receiver until `count` messages are filed or the deadline passes,
// answering each; `hold` delays each answer, and `beforeAnswer` runs just before it.
std::vector<ReceivedMessage> Serve(ResultReceiver& r, size_t count, std::chrono::milliseconds hold = 0ms,
                                   std::chrono::milliseconds limit = 5000ms,
                                   const std::function<void()>& beforeAnswer = {}) {
    std::vector<ReceivedMessage> got;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds{{r.listenFd(), POLLIN, 0}};
        for (int fd : r.connections()) fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
        r.acceptWaiting();
        for (int fd : std::vector<int>(r.connections())) {
            ReceivedMessage m;
            if (r.read(fd, &m) != ResultReceiver::ReadOutcome::Message) continue;
            got.push_back(m);
            std::this_thread::sleep_for(hold);
            if (beforeAnswer) beforeAnswer();
            r.answer(fd);
        }
    }
    return got;
}

} // namespace

TEST_F(Endpoint, FolderIsPrivate) {
    EXPECT_EQ(EndpointFolder(), dir_ + "/vorlan");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/vorlan").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(EndpointPath(12), dir_ + "/vorlan/12");

    ASSERT_EQ(::chmod((dir_ + "/vorlan").c_str(), 0755), 0);
    EXPECT_EQ(EndpointFolder(), "");
    EXPECT_FALSE(ResultReceiver::open(12).has_value());
    EXPECT_EQ(SendResultMessage(12, 3, "x"), SendOutcome::NotDelivered);
    ASSERT_EQ(::rmdir((dir_ + "/vorlan").c_str()), 0);
    ASSERT_EQ(::symlink("/tmp", (dir_ + "/vorlan").c_str()), 0);
    EXPECT_EQ(EndpointFolder(), "") << "a link is no private folder";
}

TEST_F(Endpoint, SynchronousDeliveryAndTheFrame) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    std::atomic<bool> returned{false};
    SendOutcome outcome{};
    std::thread sender([&] {
        outcome = SendResultMessage(7, 3, std::string("7,Dead\0", 7));
        returned = true;
    });
    // The sender is still waiting while the receiver holds its answer back.
    bool waited = false;
    auto got = Serve(*r, 1, 300ms, 5000ms, [&] { waited = !returned.load(); });
    EXPECT_TRUE(waited) << "returned before the answer";
    sender.join();
    EXPECT_EQ(outcome, SendOutcome::Delivered);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 3u);
    EXPECT_EQ(got[0].byteCount, 7u);
    EXPECT_EQ(got[0].payload, std::string("7,Dead\0", 7));
}

TEST_F(Endpoint, LongPayloadIsCutAt255) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    std::thread sender([] { EXPECT_EQ(SendResultMessage(7, 3, std::string(1000, 'z')), SendOutcome::Delivered); });
    auto got = Serve(*r, 1);
    sender.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].byteCount, 1000u);
    EXPECT_EQ(got[0].payload, std::string(255, 'z'));
}

TEST_F(Endpoint, MissingEndpointReturnsAtOnce) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendResultMessage(99, 3, "7,Dead"), SendOutcome::NotDelivered);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// A receiver that goes away while the sender waits releases the sender.
TEST_F(Endpoint, ClosingReleasesWaitingSenders) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    std::thread sender([] { EXPECT_EQ(SendResultMessage(7, 3, "7,Dead"), SendOutcome::NotDelivered); });
    for (int i = 0; i < 500 && r->connections().empty(); ++i) {
        r->acceptWaiting();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(r->connections().size(), 1u);
    r.reset();
    sender.join();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/vorlan/7"));
}

TEST_F(Endpoint, FiftySendersAtOnceAreAllFiled) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    std::vector<std::thread> senders;
    std::atomic<int> delivered{0};
    for (int i = 0; i < 50; ++i)
        senders.emplace_back([i, &delivered] {
            std::string text = std::to_string(i) + ",Dead";
            if (SendResultMessage(7, 3, text + '\0') == SendOutcome::Delivered) ++delivered;
        });
    auto got = Serve(*r, 50, 0ms, 20000ms);
    for (auto& t : senders) t.join();
    EXPECT_EQ(delivered.load(), 50);
    ASSERT_EQ(got.size(), 50u);
    std::vector<bool> seen(50);
    for (const auto& m : got) seen[size_t(std::stoi(m.payload))] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 50);
}

// A receiver that closes a connection before it answers has not filed its frame
// (it closes only connections it takes for silent, to make room): the sender tries
// again on a new connection, a few times at most, and a receiver that keeps
// closing leaves the message undelivered.
TEST_F(Endpoint, ConnectionClosedUnreadIsTriedAgain) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    auto closeNextUnread = [&r] {
        for (int i = 0; i < 2500; ++i) {
            const int fd = ::accept4(r->listenFd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) return ::close(fd) == 0;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    };
    std::atomic<int> outcome{-1};
    std::thread sender([&outcome] { outcome = int(SendResultMessage(7, 3, std::string("7,Dead\0", 7))); });
    ASSERT_TRUE(closeNextUnread());
    const auto got = Serve(*r, 1);
    sender.join();
    EXPECT_EQ(outcome.load(), int(SendOutcome::Delivered));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, std::string("7,Dead\0", 7));

    std::thread refused([&outcome] { outcome = int(SendResultMessage(7, 3, std::string("8,Dead\0", 7))); });
    for (int attempt = 0; attempt < 4; ++attempt) ASSERT_TRUE(closeNextUnread()) << "attempt " << attempt;
    refused.join();
    EXPECT_EQ(outcome.load(), int(SendOutcome::NotDelivered));
    EXPECT_TRUE(Serve(*r, 1, 0ms, 100ms).empty());
}

// SO_PEERCRED: a receiver that reads only another user's connections closes ours
// unread, and the sender goes on as with no window.
TEST_F(Endpoint, SenderOfAnotherUserIsClosedUnread) {
    int error = 0;
    auto r = ResultReceiver::open(7, ::geteuid() + 1, &error);
    ASSERT_TRUE(r) << error;
    std::thread sender([] { EXPECT_EQ(SendResultMessage(7, 3, "7,Dead"), SendOutcome::NotDelivered); });
    auto got = Serve(*r, 1, 0ms, 500ms);
    sender.join();
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(r->connections().empty());
}

// A real process of another user cannot reach the endpoint at all.
TEST_F(Endpoint, ProcessOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    std::string path = r->path();
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0); // let nobody walk to the folder
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (connected) (void)::send(fd, "\3\0\0\0\1\0\0\0x", 9, MSG_NOSIGNAL);
        ::_exit(connected ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody could connect";
    EXPECT_TRUE(Serve(*r, 1, 0ms, 200ms).empty());
}

TEST_F(Endpoint, StaleEndpointIsReplacedLiveOneIsNot) {
    std::string path = EndpointPath(7);
    ASSERT_FALSE(path.empty());
    {
        // A socket file left behind by a receiver that died.
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    int error = 0;
    EXPECT_FALSE(ResultReceiver::open(7, &error).has_value());
    EXPECT_EQ(error, EADDRINUSE);
    EXPECT_TRUE(std::filesystem::exists(path)) << "the live endpoint stays";
}

// A connection that sends no valid frame is dropped without a message.
TEST_F(Endpoint, ShortFrameIsDropped) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", r->path().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::send(fd, "\3\0\0", 3, 0), 3);
    EXPECT_TRUE(Serve(*r, 1, 0ms, 200ms).empty());
    char b;
    EXPECT_EQ(::recv(fd, &b, 1, 0), 0) << "closed without an answer";
    ::close(fd);
}

namespace {

int ConnectRaw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Senders that die mid-exchange: one after its frame (the message is still filed
// and the answer into the closed connection raises no SIGPIPE), one before any
// frame (dropped). Neither leaves a connection behind.
TEST_F(Endpoint, SendersThatDieMidExchange) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    int afterFrame = ConnectRaw(r->path());
    int beforeFrame = ConnectRaw(r->path());
    ASSERT_GE(afterFrame, 0);
    ASSERT_GE(beforeFrame, 0);
    ASSERT_EQ(::send(afterFrame,
                     "\3\0\0\0\7\0\0\0"
                     "7,Dead\0",
                     15, 0),
              15);
    ::close(afterFrame);
    ::close(beforeFrame);
    auto got = Serve(*r, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, std::string("7,Dead\0", 7));
    Serve(*r, 1, 0ms, 200ms); // lets the silent one be seen closed
    EXPECT_TRUE(r->connections().empty());
}

// A frame whose envelope claims more than it carries gives the bytes it carries.
TEST_F(Endpoint, EnvelopeClaimingMoreBytesThanSent) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    int fd = ConnectRaw(r->path());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd,
                     "\xEF\xBE\xAD\xDE\xFF\xFF\xFF\xFF"
                     "abc",
                     11, 0),
              11);
    auto got = Serve(*r, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 0xDEADBEEFu);
    EXPECT_EQ(got[0].byteCount, 0xFFFFFFFFu);
    EXPECT_EQ(got[0].payload, "abc");
    char answer[8];
    EXPECT_EQ(::recv(fd, answer, sizeof answer, 0), 4);
    ::close(fd);
}

namespace {

// Whether the receiver has closed a raw connection (its end reads as closed).
bool ClosedByReceiver(int fd) {
    char b;
    return ::recv(fd, &b, 1, MSG_DONTWAIT) == 0;
}

} // namespace

// A flood of silent connections: the receiver never holds more than its bound;
// the connections silent longest make room, and a frame behind the flood is filed.
TEST_F(Endpoint, SilentFloodIsBoundedAndTheOldestMakeRoom) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    const size_t extra = 20;
    std::vector<int> silent;
    for (size_t i = 0; i < ResultReceiver::MaxConnections + extra; ++i) {
        silent.push_back(ConnectRaw(r->path()));
        ASSERT_GE(silent.back(), 0);
    }
    int sender = ConnectRaw(r->path());
    ASSERT_GE(sender, 0);
    ASSERT_EQ(::send(sender, "\3\0\0\0\2\0\0\0ok", 10, 0), 10);

    size_t most = 0;
    std::vector<ReceivedMessage> got;
    for (int round = 0; round < 100 && got.empty(); ++round) {
        auto accepted = r->acceptWaiting();
        EXPECT_EQ(accepted.error, 0);
        most = std::max(most, r->connections().size());
        for (int fd : accepted.opened) {
            ReceivedMessage m;
            if (r->read(fd, &m) != ResultReceiver::ReadOutcome::Message) continue;
            got.push_back(m);
            r->answer(fd);
        }
    }
    EXPECT_EQ(most, ResultReceiver::MaxConnections);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, "ok");
    char answer[4];
    EXPECT_EQ(::recv(sender, answer, sizeof answer, 0), 4);
    // The extra silent ones and one more for the sender's slot were closed, oldest first.
    for (size_t i = 0; i < silent.size(); ++i) EXPECT_EQ(ClosedByReceiver(silent[i]), i <= extra) << "connection " << i;
    EXPECT_EQ(r->connections().size(), ResultReceiver::MaxConnections - 1);
    for (int fd : silent) ::close(fd);
    ::close(sender);
}

// CloseIdle closes a connection that has sent nothing for the idle limit; one
// whose frame is waiting, and one whose message was read, stay.
TEST_F(Endpoint, SilentConnectionsCloseAtTheIdleLimit) {
    auto r = ResultReceiver::open(7);
    ASSERT_TRUE(r);
    int quiet = ConnectRaw(r->path());
    int waiting = ConnectRaw(r->path());
    int read = ConnectRaw(r->path());
    ASSERT_TRUE(quiet >= 0 && waiting >= 0 && read >= 0);
    ASSERT_EQ(::send(read, "\3\0\0\0\1\0\0\0r", 9, 0), 9);
    const auto start = ResultReceiver::Clock::now();
    auto accepted = r->acceptWaiting(start);
    ASSERT_EQ(accepted.opened.size(), 3u);
    ReceivedMessage m;
    ASSERT_EQ(r->read(accepted.opened[2], &m), ResultReceiver::ReadOutcome::Message);
    ASSERT_EQ(::send(waiting, "\3\0\0\0\1\0\0\0w", 9, 0), 9);
    EXPECT_EQ(r->nextIdleDeadline(), start + ResultReceiver::IdleLimit);

    EXPECT_TRUE(r->closeIdle(start + ResultReceiver::IdleLimit - std::chrono::milliseconds(1)).empty());
    EXPECT_EQ(r->closeIdle(start + ResultReceiver::IdleLimit), std::vector<int>{accepted.opened[0]});
    EXPECT_TRUE(ClosedByReceiver(quiet));
    EXPECT_FALSE(ClosedByReceiver(read));
    EXPECT_EQ(r->connections().size(), 2u);
    r->answer(accepted.opened[2]);
    char answer[4];
    EXPECT_EQ(::recv(read, answer, sizeof answer, 0), 4);
    ASSERT_EQ(r->read(accepted.opened[1], &m), ResultReceiver::ReadOutcome::Message);
    EXPECT_EQ(m.payload, "w");
    for (int fd : {quiet, waiting, read}) ::close(fd);
}
