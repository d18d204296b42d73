// Black-box tests of the real worker program in the test network: each case
// starts a fresh worker against a receiver endpoint that records every message
// (kind, byte count, text, sending process) and reaps the whole process tree as
// its subreaper.
#include "platform/host_lookup.hpp"
#include "platform/result_endpoint.hpp"
#include "recording_receiver.hpp"
#include "scanner/scan_run.hpp"
#include "silent_resolver.hpp"
#include "testnet.hpp"
#include "worker/presence.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

extern char** environ;

using namespace vorlan;
using namespace std::chrono_literals;

namespace {

using vorlan::testing::Recorded;
using vorlan::testing::RecordingReceiver;

constexpr uint32_t Handle = 4242;

// Helpers of a test that stay alive across worker runs (the node-status responder).
std::set<pid_t> g_helpers;

// Children of this process, from every thread's children list.
std::set<pid_t> Children() {
    std::set<pid_t> pids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        pid_t pid;
        while (list >> pid) pids.insert(pid);
    }
    return pids;
}

// Runs the worker with one argument text and waits until it and every process it
// started have ended and been reaped; false when the tree is still alive after
// the deadline. Orphaned follow-on workers come to this process, the subreaper.
// With hideProc the worker runs in a mount namespace of its own whose /proc is an
// empty tmpfs, so it cannot start its own program file again.
bool RunWorkerTree(std::vector<std::string> arguments, bool hideProc = false) {
    arguments.insert(arguments.begin(), "Quellix306");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (hideProc) {
        pid = ::fork();
        if (pid == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)
                ::_exit(127);
            ::execve(VORLAN_WORKER_PATH, argv.data(), environ);
            ::_exit(127);
        }
        if (pid < 0) return false;
    } else if (::posix_spawn(&pid, VORLAN_WORKER_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (pid_t child : Children()) {
            if (!g_helpers.count(child)) ::waitpid(child, nullptr, WNOHANG);
        }
        bool left = false;
        for (pid_t child : Children()) left = left || !g_helpers.count(child);
        if (!left) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

bool RunWorkerTree(const std::string& argument, bool hideProc = false) {
    return RunWorkerTree(std::vector<std::string>{argument}, hideProc);
}

std::string H(const std::string& rest) { return std::to_string(Handle) + "," + rest; }

// Echo requests that reached an address, by an nftables counter placed before the
// test network's own rules.
class EchoCounter {
public:
    explicit EchoCounter(std::string address) : address_(std::move(address)) {
        std::string cmd =
            "nft insert rule ip vorlan_testnet input ip daddr " + address_ + " icmp type echo-request counter";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    int packets() const {
        FILE* p = ::popen("nft list chain ip vorlan_testnet input", "r");
        std::string out;
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        if (p) ::pclose(p);
        std::smatch m;
        std::regex rule("daddr " + std::regex_replace(address_, std::regex("\\."), "\\.") +
                        " icmp type echo-request counter packets ([0-9]+)");
        return std::regex_search(out, m, rule) ? std::stoi(m[1]) : -1;
    }

private:
    std::string address_;
};

std::string PeerHardwareAddress() {
    const char* peer = std::getenv("VORLAN_PEER_PID");
    if (!peer) return {};
    std::string cmd = std::string("nsenter --net=/proc/") + peer + "/ns/net ip -o link show vorlan1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("link/ether ([0-9a-f:]{17})"))) return {};
    std::string mac = m[1];
    for (char& c : mac) c = c == ':' ? '-' : char(std::toupper(static_cast<unsigned char>(c)));
    return mac;
}

void ExpectAnswer(const Recorded& r, const std::string& index, const std::string& rest) {
    EXPECT_EQ(r.kind, 3u);
    EXPECT_EQ(r.byteCount, r.text.size() + 1) << r.text;
    std::regex form(std::regex_replace(index, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") + ",[0-9]+," + rest);
    EXPECT_TRUE(std::regex_match(r.text, form)) << r.text << " / " << rest;
}

std::set<pid_t> Senders(const std::vector<Recorded>& m) {
    std::set<pid_t> s;
    for (auto& r : m) s.insert(r.sender);
    return s;
}

class WorkerProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};

} // namespace

// The peer has TTL 128, a name in the hosts file and, after the echo, an entry in
// the neighbour table: all five fields, and the intake makes it "Win2K/XP".
TEST_F(WorkerProgram, AnsweringPeerWithNameAndHardwareAddress) {
    ASSERT_NE(std::getenv("VORLAN_PEER_PID"), nullptr) << "needs run-in-testnet --peer";
    std::string mac = PeerHardwareAddress();
    ASSERT_EQ(mac.size(), 17u);
    std::vector<Recorded> got;
    {
        RecordingReceiver receiver(Handle);
        ASSERT_TRUE(RunWorkerTree(H("198.18.0.2,7,,,,,350")));
        got = receiver.reports();
    }
    ASSERT_EQ(got.size(), 1u);
    ExpectAnswer(got[0], "7", "128,peer\\.vorlan\\.test," + mac);

    ResultRoute route;
    route.messageMode = MessageMode::Scan;
    ScanRun run;
    run.reset(std::vector<std::string>(8, "198.18.0.2"));
    const ScanIntakeState& scan = run.intake();
    std::string payload = got[0].text + '\0';
    ReceiveCopyData(got[0].kind, payload, got[0].byteCount, route, run);
    EXPECT_EQ(scan.results[7].texts.sysType, "Win2K/XP");
    EXPECT_EQ(scan.results[7].texts.hostName, "peer.vorlan.test");
    EXPECT_EQ(scan.results[7].texts.macAddress, mac);
    EXPECT_EQ(scan.activeCount, 1);
}

// A host on the link is followed by a link report with the hardware address of the
// entry its echo went through, named or not (the result message alone leaves an
// unnamed host's empty). A peer that has left, whose entry still shows its old
// hardware address, is dead and gets none.
TEST_F(WorkerProgram, LinkReportHoldsTheConfirmedHardwareAddressOnly) {
    const char* peer = std::getenv("VORLAN_PEER_PID");
    ASSERT_NE(peer, nullptr) << "needs run-in-testnet --peer";
    const std::string mac = PeerHardwareAddress();
    ASSERT_EQ(mac.size(), 17u);
    const std::string inPeer = std::string("nsenter --net=/proc/") + peer + "/ns/net ";
    // The hosts file and the peer as they were, whatever assertion ends the test:
    // the tests after it in this namespace rely on both.
    struct Restore {
        std::string hosts, inPeer;
        ~Restore() {
            std::ofstream("/etc/hosts", std::ios::trunc) << hosts;
            (void)std::system((inPeer + "nft delete table netdev vorlan_off 2> /dev/null").c_str());
        }
    } restore{{}, inPeer};
    {
        std::ifstream in("/etc/hosts");
        restore.hosts.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        std::string hosts; // the test network's hosts file
        bool leaves;       // the peer gives its address up after an echo filled the table
    };
    const Case cases[] = {
        {"named", "198.18.0.2\tpeer.vorlan.test\n", false},
        {"unnamed", "127.0.0.1\tlocalhost\n", false},
        {"left, its entry still there", "127.0.0.1\tlocalhost\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("/etc/hosts", std::ios::trunc) << c.hosts;
        if (c.leaves) {
            // The echo fills the table; then the peer is switched off (it drops
            // everything, ARP included), and its entry's confirmation grows older
            // than any probe of a scan may be.
            ASSERT_EQ(std::system("ping -c 1 -W 1 198.18.0.2 > /dev/null"), 0);
            ASSERT_EQ(std::system((inPeer + "nft 'add table netdev vorlan_off; add chain netdev vorlan_off in { type "
                                            "filter hook ingress device vorlan1 priority 0; policy drop; }'")
                                      .c_str()),
                      0);
            std::this_thread::sleep_for(std::chrono::milliseconds(worker::ProbeAheadMs + 500));
        }
        std::map<std::string, std::string> link;
        std::vector<Recorded> got;
        {
            RecordingReceiver receiver(Handle);
            ASSERT_TRUE(RunWorkerTree(H("198.18.0.2,7,,,,,0")));
            got = receiver.messages();
            link = receiver.linkHardware();
        }
        if (c.leaves) {
            ASSERT_EQ(std::system((inPeer + "nft delete table netdev vorlan_off").c_str()), 0);
        }
        ASSERT_FALSE(got.empty());
        if (c.leaves) {
            EXPECT_EQ(got[0].text, "7,Dead");
            EXPECT_TRUE(link.empty());
            continue;
        }
        EXPECT_EQ(link, (std::map<std::string, std::string>{{"7", mac}}));
        ScanRun run;
        run.reset(std::vector<std::string>(8, "198.18.0.2"));
        for (ResultRoute route{MessageMode::Scan, {}}; const Recorded& m : got)
            ReceiveCopyData(m.kind, m.payload, m.byteCount, route, run);
        const HostRecord& filed = run.intake().results[7];
        const std::optional<HardwareAddress> known = KnownHardware(filed);
        ASSERT_TRUE(known);
        EXPECT_EQ(known->text(), mac);
        EXPECT_EQ(filed.linkHardware, HardwareAddress::FromText(mac));
    }
}

// A hosts file written in Latin-1: the worker reports the name's bytes as they
// stand, and the intake files them as valid UTF-8 for the table and the exports.
TEST_F(WorkerProgram, Latin1NameFromTheHostsFile) {
    {
        std::ofstream hosts("/etc/hosts", std::ios::app);
        hosts << "127.0.0.6\tb\xFCro-pc\n";
    }
    std::vector<Recorded> got;
    {
        RecordingReceiver receiver(Handle);
        ASSERT_TRUE(RunWorkerTree(H("127.0.0.6,7,,,,,350")));
        got = receiver.reports();
    }
    ASSERT_EQ(got.size(), 1u);
    ExpectAnswer(got[0], "7", "64,b\xFCro-pc,.*");

    ResultRoute route;
    route.messageMode = MessageMode::Scan;
    ScanRun run;
    run.reset(std::vector<std::string>(8, "127.0.0.6"));
    const ScanIntakeState& scan = run.intake();
    ReceiveCopyData(got[0].kind, got[0].text + '\0', got[0].byteCount, route, run);
    EXPECT_EQ(scan.results[7].texts.hostName, "b\xEF\xBF\xBDro-pc"); // U+FFFD for the byte 0xFC
    EXPECT_EQ(scan.activeCount, 1);
}

// After the answer comes its round trip in microseconds (kind 5), which the intake
// files beside the entry; the entry's texts stay the answer's.
TEST_F(WorkerProgram, AnswerIsFollowedByItsRoundTripInMicroseconds) {
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H("127.0.0.7,3,,,,,350")));
    const std::vector<Recorded> got = receiver.messages();
    ASSERT_EQ(got.size(), 2u);
    ExpectAnswer(got[0], "3", "64,.*");
    EXPECT_EQ(got[1].kind, protocol::TimingKind);
    EXPECT_EQ(got[1].byteCount, got[1].text.size() + 1);
    ASSERT_TRUE(std::regex_match(got[1].text, std::regex("3,1,[0-9]+"))) << got[1].text;

    ScanRun run;
    run.reset(std::vector<std::string>(4, "127.0.0.7"));
    for (ResultRoute route{MessageMode::Scan, {}}; const Recorded& m : got)
        ReceiveCopyData(m.kind, m.payload, m.byteCount, route, run);
    const HostRecord& filed = run.intake().results[3];
    const int64_t us = std::stoll(got[1].text.substr(4));
    EXPECT_EQ(filed.roundTripUs, us);
    EXPECT_EQ(filed.roundTripMs, us / 1000);
    EXPECT_EQ(filed.texts.ping, std::to_string(us / 1000));
    EXPECT_EQ(run.intake().receivedCount, 1);
}

// Many-address mode: one process probes every address side by side (the answers
// come before the silent address's end), a dead address has its result message
// alone, and every other entry ends with an entry-end message that carries the
// round trip; the intake settles each entry by them.
TEST_F(WorkerProgram, ManyAddressesSideBySideInOneProcess) {
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(
        RunWorkerTree({"--many", std::to_string(Handle), "0", "127.0.0.201", "1", "127.0.0.7", "2", "127.0.0.2"}));
    const std::vector<Recorded> got = receiver.messages();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(Senders(got).size(), 1u);
    std::map<std::string, std::vector<std::string>> byIndex;
    for (const Recorded& m : got) byIndex[m.text.substr(0, m.text.find(','))].push_back(std::to_string(m.kind));
    EXPECT_EQ(byIndex["0"], (std::vector<std::string>{"3"}));
    EXPECT_EQ(byIndex["1"], (std::vector<std::string>{"3", "8"}));
    EXPECT_EQ(byIndex["2"], (std::vector<std::string>{"3", "8"}));
    EXPECT_EQ(got.back().text, "0,Dead");
    for (const Recorded& m : got) {
        if (m.kind == protocol::EntryEndKind) {
            EXPECT_TRUE(std::regex_match(m.text, std::regex("[12],1,[0-9]+"))) << m.text;
        }
    }

    ScanRun run;
    run.reset(std::vector<std::string>{"127.0.0.201", "127.0.0.7", "127.0.0.2"});
    for (ResultRoute route{MessageMode::Scan, {}}; const Recorded& m : got)
        ReceiveCopyData(m.kind, m.payload, m.byteCount, route, run);
    for (int32_t j = 0; j < 3; ++j) EXPECT_TRUE(run.entrySettled(j)) << j;
    EXPECT_EQ(run.intake().results[2].texts.hostName, "alpha.vorlan.test");
    EXPECT_TRUE(run.intake().results[1].roundTripUs.has_value());

    // A handle that is none, and a last index without its address: nothing, or the
    // pairs that are whole.
    RecordingReceiver second(Handle + 1);
    ASSERT_TRUE(RunWorkerTree({"--many", "x", "0", "127.0.0.7"}));
    ASSERT_TRUE(RunWorkerTree({"--many", std::to_string(Handle + 1), "0", "127.0.0.7", "1"}));
    EXPECT_EQ(second.messages().size(), 2u);
}

TEST_F(WorkerProgram, SilentAddressIsTriedTwiceThenDead) {
    EchoCounter echoes("127.0.0.201");
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H("127.0.0.201,7,,,,,350")));
    auto got = receiver.reports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, 3u);
    EXPECT_EQ(got[0].text, "7,Dead");
    EXPECT_EQ(got[0].byteCount, 7u);
    EXPECT_EQ(echoes.packets(), 2);
}

// Which process reports which slot shows where follow-on workers were started.
TEST_F(WorkerProgram, ThreeSlotsFirstAnswers) {
    EchoCounter silentB("127.0.0.202");
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H("127.0.0.2,10,127.0.0.202,11,127.0.0.3,12,350")));
    auto got = receiver.reports();
    ASSERT_EQ(got.size(), 3u);
    std::map<std::string, Recorded> byIndex;
    for (auto& r : got) byIndex[r.text.substr(0, 2)] = r;
    // The first worker reports slot A only; its follow-on reports B (dead) and C.
    ExpectAnswer(byIndex["10"], "10", "64,alpha\\.vorlan\\.test,");
    EXPECT_EQ(byIndex["11"].text, "11,Dead");
    ExpectAnswer(byIndex["12"], "12", "64,bravo\\.vorlan\\.test,");
    EXPECT_NE(byIndex["10"].sender, byIndex["11"].sender);
    EXPECT_EQ(byIndex["11"].sender, byIndex["12"].sender);
    EXPECT_EQ(Senders(got).size(), 2u);
    EXPECT_EQ(silentB.packets(), 2);
}

TEST_F(WorkerProgram, ThreeSlotsSecondAnswers) {
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H("127.0.0.203,10,127.0.0.2,11,127.0.0.9,12,350")));
    auto got = receiver.reports();
    ASSERT_EQ(got.size(), 3u);
    std::map<std::string, Recorded> byIndex;
    std::vector<std::string> order;
    for (auto& r : got) {
        byIndex[r.text.substr(0, 2)] = r;
        order.push_back(r.text.substr(0, 2));
    }
    EXPECT_EQ(byIndex["10"].text, "10,Dead");
    ExpectAnswer(byIndex["11"], "11", "64,alpha\\.vorlan\\.test,");
    ExpectAnswer(byIndex["12"], "12", "64,,"); // no name: no hardware-address query
    // Slots A and B come from the first worker, in that order; C from its follow-on.
    EXPECT_EQ(byIndex["10"].sender, byIndex["11"].sender);
    EXPECT_NE(byIndex["11"].sender, byIndex["12"].sender);
    EXPECT_LT(std::find(order.begin(), order.end(), "10"), std::find(order.begin(), order.end(), "11"));
}

TEST_F(WorkerProgram, ThreeSlotsNoneAnswers) {
    EchoCounter a("127.0.0.204"), b("127.0.0.205"), c("127.0.0.206");
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H("127.0.0.204,10,127.0.0.205,11,127.0.0.206,12,350")));
    auto got = receiver.reports();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, "10,Dead");
    EXPECT_EQ(got[1].text, "11,Dead");
    EXPECT_EQ(got[2].text, "12,Dead");
    EXPECT_EQ(Senders(got).size(), 1u);
    EXPECT_EQ(a.packets(), 2);
    EXPECT_EQ(b.packets(), 2);
    EXPECT_EQ(c.packets(), 2);
}

// Single-message cases, each with its exact text or pattern.
TEST_F(WorkerProgram, OneMessageCases) {
    // A hosts-file name of 255 characters makes a report longer than 254 bytes.
    std::string longName =
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(63, 'd');
    {
        std::ofstream hosts("/etc/hosts", std::ios::app);
        hosts << "127.0.0.77\t" << longName << "\n";
    }
    struct Case {
        const char* name;
        std::string argument;
        std::string exact;   // text expected, or
        std::string pattern; // ExpectAnswer's pattern after "index,rtt,"
        std::string index;
    };
    const std::vector<Case> cases = {
        {"broadcast converts to no address", H("255.255.255.255,7,,,,,0"), "7,Dead", "", ""},
        {"index sent back unchanged", H("127.0.0.2, 7,,,,,0"), "", "64,alpha\\.vorlan\\.test,", " 7"},
        {"no name, no hardware address", H("127.0.0.9,7,,,,,2.5"), "", "64,,", "7"},
        {"blanks around the address are trimmed for the echo", H(" 127.0.0.2 ,3,,,,,-1"), "", "64,,", "3"},
        {"name-only mode", H("0,127.0.0.2"), "alpha.vorlan.test", "", ""},
        {"name-only mode without a name", H("0,127.0.0.9"), "", "", ""},
        {"fields after the eighth are ignored", H("127.0.0.3,5,,,,,A(7),x,y"), "", "64,bravo\\.vorlan\\.test,", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReceiver receiver(Handle);
        ASSERT_TRUE(RunWorkerTree(c.argument));
        auto got = receiver.reports();
        ASSERT_EQ(got.size(), 1u);
        if (c.pattern.empty()) {
            EXPECT_EQ(got[0].text, c.exact);
            EXPECT_EQ(got[0].byteCount, c.exact.size() + 1);
            EXPECT_EQ(got[0].kind, 3u);
        } else {
            ExpectAnswer(got[0], c.index, c.pattern);
        }
    }

    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H("127.0.0.77,7,,,,,0")));
    auto got = receiver.reports();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text.size(), 254u);
    EXPECT_EQ(got[0].byteCount, 255u);
    EXPECT_TRUE(got[0].text.starts_with("7,"));
    EXPECT_TRUE(got[0].text.ends_with(std::string(20, 'd'))) << "cut inside the name";
}

// Lines that end the worker without any report; the tree still ends.
TEST_F(WorkerProgram, SilentEndings) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"three fields", H("127.0.0.2,7")},
        {"seven fields", H("127.0.0.2,7,,,,")},
        {"field 1 not a number", "x4242,127.0.0.2,7,,,,,0"},
        {"name-only mode with two fields", H("0")},
        {"empty line", ""},
    };
    for (const auto& [name, argument] : cases) {
        SCOPED_TRACE(name);
        RecordingReceiver receiver(Handle);
        ASSERT_TRUE(RunWorkerTree(argument));
        EXPECT_TRUE(receiver.reports().empty());
    }
}

// A follow-on worker that cannot be started ends the worker before its look-ups,
// without reporting the answering address; without a next slot nothing is started
// and the report goes out.
TEST_F(WorkerProgram, FollowOnThatCannotStartEndsSilently) {
    {
        RecordingReceiver receiver(Handle);
        ASSERT_TRUE(RunWorkerTree(H("127.0.0.2,10,127.0.0.3,11,,,0"), true));
        EXPECT_TRUE(receiver.reports().empty());
    }
    {
        RecordingReceiver receiver(Handle);
        ASSERT_TRUE(RunWorkerTree(H("127.0.0.210,10,127.0.0.2,11,127.0.0.3,12,0"), true));
        auto got = receiver.reports();
        ASSERT_EQ(got.size(), 1u) << "slot B answered, its follow-on failed";
        EXPECT_EQ(got[0].text, "10,Dead");
    }
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H("127.0.0.2,10,,,,,0"), true));
    auto got = receiver.reports();
    ASSERT_EQ(got.size(), 1u);
    ExpectAnswer(got[0], "10", "64,alpha\\.vorlan\\.test,");
}

// With a resolver that never answers, the worker gives up on a name at its budget
// of 1 s: the scan report and the name-only report come without a name, and the
// worker ends though its look-up still runs on. Without the budget each run takes
// 10 s; the bound is deliberately generous: it checks that the budget holds, not speed.
TEST_F(WorkerProgram, SilentResolverCostsNoMoreThanTheBudget) {
    vorlan::testing::SilentResolver resolver;
    ASSERT_TRUE(resolver.ready()) << "needs run-in-testnet --peer";
    struct Case {
        const char* name;
        std::string argument;
        std::string pattern; // ExpectAnswer's pattern after "7,rtt,", or empty: the empty name
    };
    const std::vector<Case> cases = {
        {"scan", H("127.0.0.9,7,,,,,0"), "64,,"},
        {"name-only mode", H("0,127.0.0.9"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReceiver receiver(Handle);
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(RunWorkerTree(c.argument));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        auto got = receiver.reports();
        ASSERT_EQ(got.size(), 1u);
        if (c.pattern.empty())
            EXPECT_EQ(got[0].text, "");
        else
            ExpectAnswer(got[0], "7", c.pattern);
    }
    EXPECT_GT(resolver.droppedQueries(), 0) << "the queries reached the silent resolver";
}

// Under a process limit that leaves the worker no thread for its look-ups, it
// looks the name up itself and reports the answering address as ever. Root is
// exempt from the limit, so the worker runs as a user of its own, and the
// endpoint's folder (in a runtime folder that user can enter) is handed to it.
TEST_F(WorkerProgram, UnderAProcessLimitTheNamesAreLookedUpWithoutAThread) {
    constexpr uid_t User = 54321;
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path open =
        std::filesystem::temp_directory_path() / ("vorlan-limit-" + std::to_string(::getpid()));
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec |
                                           std::filesystem::perms::group_exec);
    ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    std::vector<Recorded> got;
    int status = -1;
    {
        RecordingReceiver receiver(Handle, User);
        const std::string folder = EndpointFolder(), endpoint = EndpointPath(Handle);
        EXPECT_EQ(::chown(folder.c_str(), User, User), 0);
        EXPECT_EQ(::chown(endpoint.c_str(), User, User), 0);
        // Under the sanitizers, the leak check at exit needs a thread of its own.
        std::vector<std::string> variables{"ASAN_OPTIONS=detect_leaks=0"};
        for (char** v = environ; *v; ++v)
            if (std::string_view(*v).starts_with("ASAN_OPTIONS="))
                variables.front() = *v + std::string(":detect_leaks=0");
            else
                variables.emplace_back(*v);
        std::vector<char*> environment;
        for (std::string& v : variables) environment.push_back(v.data());
        environment.push_back(nullptr);
        std::string arg0 = "Quellix306", arg1 = H("127.0.0.2,7,,,,,0");
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit one{1, 1}; // the worker itself: no second thread or process
            if (::setgroups(0, nullptr) != 0 || ::setresgid(User, User, User) != 0 ||
                ::setrlimit(RLIMIT_NPROC, &one) != 0 || ::setresuid(User, User, User) != 0)
                ::_exit(126);
            ::execve(VORLAN_WORKER_PATH, argv, environment.data());
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        if (pid > 0) ::waitpid(pid, &status, 0);
        got = receiver.reports();
    }
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::filesystem::remove_all(open);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(got.size(), 1u);
    ExpectAnswer(got[0], "7", "64,alpha\\.vorlan\\.test,");
}

// With no endpoint for the handle the worker goes on at once and still reports
// every slot of its group (to nobody); the tree ends without leftovers.
TEST_F(WorkerProgram, NoReceiver) { ASSERT_TRUE(RunWorkerTree(H("127.0.0.2,1,127.0.0.3,2,127.0.0.4,3,0"))); }

namespace {

// Two hosts behind the peer (on its loopback, routed via 198.18.0.2), so the
// neighbour table cannot name them and the node-status query is made:
// 198.19.5.5 drops UDP 137 (the query waits its full second), 198.19.5.6 answers
// from a node-status responder in the peer's namespace.
constexpr const char* SlowHost = "198.19.5.5";
constexpr const char* NetbiosHost = "198.19.5.6";
const std::array<uint8_t, 6> NetbiosUnit = {0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x0A};

std::vector<uint8_t> NodeStatusAnswer(uint16_t id) {
    std::vector<uint8_t> p = {uint8_t(id >> 8), uint8_t(id), 0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 0, 0x20, 'C', 'K'};
    p.insert(p.end(), 30, 'A');
    p.push_back(0);
    p.insert(p.end(), {0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0, 0, 1 + 18 + 46, 1});
    std::string name = "PC1            ";
    p.insert(p.end(), name.begin(), name.end());
    p.insert(p.end(), {0x00, 0x04, 0x00});
    p.insert(p.end(), NetbiosUnit.begin(), NetbiosUnit.end());
    p.insert(p.end(), 40, 0);
    return p;
}

class HostsBehindPeer : public WorkerProgram {
protected:
    static void SetUpTestSuite() {
        WorkerProgram::SetUpTestSuite();
        const char* peer = std::getenv("VORLAN_PEER_PID");
        ASSERT_NE(peer, nullptr);
        std::string in = std::string("nsenter --net=/proc/") + peer + "/ns/net ";
        ASSERT_EQ(std::system((in + "ip addr add 198.19.5.5/32 dev lo && " + in +
                               "ip addr add 198.19.5.6/32 dev lo && " + in +
                               "nft 'add table ip peer; add chain ip peer input { type filter hook input "
                               "priority 0; }; add rule ip peer input ip daddr 198.19.5.5 udp dport 137 drop' && "
                               "ip route add 198.19.5.0/24 via 198.18.0.2")
                                  .c_str()),
                  0);
        std::ofstream hosts("/etc/hosts", std::ios::app);
        hosts << SlowHost << "\tslow.vorlan.test\n" << NetbiosHost << "\tnetbios.vorlan.test\n";
        hosts.close();

        // The responder: a child that joins the peer's namespace and answers
        // node-status requests until it is killed.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        responder_ = ::fork();
        if (responder_ == 0) {
            int ns = ::open((std::string("/proc/") + peer + "/ns/net").c_str(), O_RDONLY);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) ::_exit(1);
            int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(137);
            a.sin_addr.s_addr = inet_addr(NetbiosHost);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(1);
            (void)::write(ready[1], "x", 1);
            for (;;) {
                uint8_t request[600];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t got = ::recvfrom(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (got != 50 || request[13] != 'C' || request[14] != 'K' || request[47] != 0x21) continue;
                auto answer = NodeStatusAnswer(uint16_t(request[0] << 8 | request[1]));
                ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
        g_helpers.insert(responder_);
        char x;
        ASSERT_EQ(::read(ready[0], &x, 1), 1) << "responder did not start";
        ::close(ready[0]);
        ::close(ready[1]);
    }
    static void TearDownTestSuite() {
        if (responder_ > 0) {
            ::kill(responder_, SIGKILL);
            ::waitpid(responder_, nullptr, 0);
            g_helpers.erase(responder_);
        }
    }
    static pid_t responder_;
};

pid_t HostsBehindPeer::responder_ = -1;

} // namespace

TEST_F(HostsBehindPeer, HardwareAddressFromNodeStatus) {
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H(std::string(NetbiosHost) + ",7,,,,,0")));
    auto got = receiver.reports();
    ASSERT_EQ(got.size(), 1u);
    ExpectAnswer(got[0], "7", "128,netbios\\.vorlan\\.test,00-0C-29-3A-4B-0A");
}

// Slot A's hardware-address query waits its full second; the follow-on worker was
// started before it, so slots B and C are reported long before slot A.
TEST_F(HostsBehindPeer, FollowOnStartsBeforeTheLookUps) {
    RecordingReceiver receiver(Handle);
    ASSERT_TRUE(RunWorkerTree(H(std::string(SlowHost) + ",10,127.0.0.2,11,127.0.0.3,12,0")));
    auto got = receiver.reports();
    ASSERT_EQ(got.size(), 3u);
    // B and C are reported by workers of their own, in either order.
    const bool inOrder = got[0].text.starts_with("11,") && got[1].text.starts_with("12,");
    const bool swapped = got[0].text.starts_with("12,") && got[1].text.starts_with("11,");
    EXPECT_TRUE(inOrder || swapped) << got[0].text << " | " << got[1].text;
    ExpectAnswer(got[2], "10", "128,slow\\.vorlan\\.test,"); // the query timed out: no address
    EXPECT_EQ(Senders(got).size(), 3u);
}
