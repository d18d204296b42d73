// The worker's names from a host's own responders, against real ones in the test
// network (run-in-testnet --peers 6, the hosts file replaced): avahi-daemon from
// Debian on 198.18.0.2, the LLMNR responder of tests/netns on 198.18.0.3 and on
// 198.18.0.5 (which the hosts file names, and which drops mDNS queries), nothing on
// 198.18.0.4, on 198.18.0.6 a host that drops mDNS queries and answers nothing, and
// the LLMNR responder on 198.18.0.7, which drops echo requests, so that its names are
// looked up while the echo's verdict waits.
// Each case runs a fresh worker against a receiver that records every message, then
// files them into a scan as the scanner does.
#include "host/device_kind.hpp"
#include "platform/local_names.hpp"
#include "platform/result_endpoint.hpp"
#include "protocol/result_protocol.hpp"
#include "recording_receiver.hpp"
#include "scanner/scan_run.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

using namespace vorlan;
using namespace std::chrono_literals;

namespace {

using vorlan::testing::Recorded;
using vorlan::testing::RecordingReceiver;

constexpr uint32_t Handle = 4343;

pid_t Spawn(std::vector<std::string> args, int out = -1) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::vector<std::string> PeerPids() {
    std::istringstream in(std::getenv("VORLAN_PEER_PIDS") ? std::getenv("VORLAN_PEER_PIDS") : "");
    std::vector<std::string> pids;
    for (std::string pid; in >> pid;) pids.push_back(pid);
    return pids;
}

class LocalNamesProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::vector<std::string> peers = PeerPids();
        ASSERT_EQ(peers.size(), 6u) << "needs run-in-testnet --peers 6";
        // The test network's own copy of the hosts file: only 198.18.0.5 has a name.
        std::ofstream("/etc/hosts") << "127.0.0.1\tlocalhost\n198.18.0.5\tdns.vorlan.test\n";

        work_ = std::filesystem::temp_directory_path() / ("vorlan-names-" + std::to_string(::getpid()));
        std::filesystem::create_directories(work_);
        const std::string netns = VORLAN_TESTNET_DIR;
        ASSERT_EQ(
            std::system(
                (netns + "/start-avahi " + peers[0] + " mdns-peer 'Vorlan Test Box, 2nd' " + work_.string()).c_str()),
            0);
        std::ifstream(work_ / "avahi.pid") >> avahi_;
        startLlmnr(peers[1], "198.18.0.3", "llmnr-peer");
        startLlmnr(peers[3], "198.18.0.5", "llmnr-named");
        dropMdns(peers[3]);
        dropMdns(peers[4]);
        startLlmnr(peers[5], "198.18.0.7", "llmnr-quiet");
        drop(peers[5], "icmp type echo-request");
        // avahi probes its names for about a second before it answers for them.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::string log;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(work_ / "avahi.log");
            log.assign(std::istreambuf_iterator<char>(in), {});
            if (log.find("successfully established") != std::string::npos) break;
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_NE(log.find("successfully established"), std::string::npos) << log;
    }
    static void TearDownTestSuite() {
        for (pid_t pid : helpers_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        helpers_.clear();
        if (avahi_ > 0) {
            ::kill(avahi_, SIGTERM);
            ::waitpid(avahi_, nullptr, 0);
        }
        std::filesystem::remove_all(work_);
    }
    static void startLlmnr(const std::string& peer, const std::string& address, const std::string& name) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = Spawn({"nsenter", "--net=/proc/" + peer + "/ns/net", "python3",
                                 std::string(VORLAN_TESTNET_DIR) + "/llmnr-responder", address, name},
                                ready[1]);
        ::close(ready[1]);
        ASSERT_GT(pid, 0);
        helpers_.push_back(pid);
        char line[16] = {};
        EXPECT_GT(::read(ready[0], line, sizeof line - 1), 0) << "the LLMNR responder did not start";
        ::close(ready[0]);
    }

    // Drops what the nftables match selects on input in the peer's namespace.
    static void drop(const std::string& peer, const std::string& match) {
        ASSERT_EQ(std::system(("nsenter --net=/proc/" + peer +
                               "/ns/net nft 'add table ip vorlan_names; add chain ip vorlan_names input { type filter "
                               "hook input priority 0; policy accept; }; add rule ip vorlan_names input " +
                               match + " drop'")
                                  .c_str()),
                  0);
    }
    // The peer's mDNS port neither answers nor is refused.
    static void dropMdns(const std::string& peer) { drop(peer, "udp dport 5353"); }

    // Runs one single-slot worker for the address and returns its messages, and
    // the hardware address of its link report in `link`.
    static std::vector<Recorded> Scan(const std::string& address, std::string* link = nullptr) {
        RecordingReceiver receiver(Handle);
        const pid_t pid = Spawn({VORLAN_WORKER_PATH, std::to_string(Handle) + "," + address + ",7,,,,,0"});
        EXPECT_GT(pid, 0);
        ::waitpid(pid, nullptr, 0);
        if (link) {
            const std::map<std::string, std::string> found = receiver.linkHardware();
            *link = found.count("7") ? found.at("7") : std::string();
        }
        return receiver.reports();
    }
    // The hardware address of the peer with this address, as the worker writes it.
    static std::string PeerHardware(const std::string& address) {
        const std::vector<std::string> peers = PeerPids();
        const size_t k = size_t(std::stoi(address.substr(address.rfind('.') + 1)) - 2);
        FILE* p = ::popen(("nsenter --net=/proc/" + peers.at(k) + "/ns/net ip -o link show vorlan1").c_str(), "r");
        std::string out;
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        if (p) ::pclose(p);
        std::smatch m;
        if (!std::regex_search(out, m, std::regex("link/ether ([0-9a-f:]{17})"))) return "(none)";
        std::string mac = m[1];
        for (char& c : mac) c = c == ':' ? '-' : char(std::toupper(static_cast<unsigned char>(c)));
        return mac;
    }

    static inline std::filesystem::path work_;
    static inline pid_t avahi_ = -1;
    static inline std::vector<pid_t> helpers_;
};

} // namespace

// Each name source, and a host without any responder. The result message is the
// one it would be without the new look-ups; the names report follows it and the
// scan files it beside the entry, leaving the counts alone.
TEST_F(LocalNamesProgram, NameSources) {
    struct Case {
        const char* name;
        std::string address;
        std::string result; // pattern of the result message after "7,"
        std::optional<NameDetails> details;
    };
    const std::vector<Case> cases = {
        {"mDNS, with services and the model", "198.18.0.2", "[0-9]+,128,,",
         NameDetails{"mDNS", "mdns-peer.local", {"_device-info._tcp", "_workstation._tcp"}, "Vorlan Test Box, 2nd"}},
        {"LLMNR", "198.18.0.3", "[0-9]+,128,,", NameDetails{"LLMNR", "llmnr-peer", {}, ""}},
        {"LLMNR, asked while the echo's verdict waits", "198.18.0.7", "No echo,,,[0-9A-F-]{17}",
         NameDetails{"LLMNR", "llmnr-quiet", {}, ""}},
        {"no responder", "198.18.0.4", "[0-9]+,128,,", std::nullopt},
        {"nothing answers: the budget ends the wait", "198.18.0.6", "[0-9]+,128,,", std::nullopt},
        {"reverse DNS wins: nothing more is asked", "198.18.0.5", "[0-9]+,128,dns\\.vorlan\\.test,[0-9A-F-]{17}",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        std::string link;
        const std::vector<Recorded> got = Scan(c.address, &link);
        // A check of the one-second budget for all name look-ups, not of speed: the
        // bound is deliberately generous.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        ASSERT_EQ(got.size(), c.details ? 2u : 1u);
        EXPECT_EQ(got[0].kind, protocol::ResultKind);
        EXPECT_TRUE(std::regex_match(ReceivedText(got[0].payload, got[0].byteCount), std::regex("7," + c.result)))
            << ReceivedText(got[0].payload, got[0].byteCount);

        ResultRoute route;
        route.messageMode = MessageMode::Scan;
        ScanRun run;
        std::vector<std::string> addresses(8);
        addresses[7] = c.address;
        run.reset(addresses);
        const ScanIntakeState& scan = run.intake();
        for (const Recorded& r : got) ReceiveCopyData(r.kind, r.payload, r.byteCount, route, run);
        EXPECT_EQ(scan.receivedCount, 1);
        EXPECT_EQ(scan.outstandingCount, 7);
        // Every host on the link, named or not, says its hardware address: the
        // entry its probe confirmed, whatever the result message holds.
        EXPECT_EQ(link, PeerHardware(c.address));
        if (!c.details) {
            EXPECT_TRUE(scan.nameDetails.empty());
            continue;
        }
        EXPECT_EQ(got[1].kind, protocol::NamesKind);
        ASSERT_EQ(scan.nameDetails.count(c.address), 1u);
        NameDetails filed = scan.nameDetails.at(c.address);
        std::sort(filed.services.begin(), filed.services.end());
        EXPECT_EQ(filed, *c.details) << ReceivedText(got[1].payload, got[1].byteCount);
        // avahi-daemon announces the workstation service, and so says what it is.
        if (c.details->source == "mDNS") {
            EXPECT_EQ(DeviceKindOf(scan.results[7]), (DeviceKind{"workstation", "its mDNS services"}));
        }
    }
}

// The host's own look-ups end once nothing more is to come, long before a long
// budget: a name that is in (the rest gets a short wait), or LLMNR's short wait
// where mDNS is refused. Only a host whose mDNS port stays silent and that names
// itself nowhere waits the whole budget. The bounds are hang checks, not speed checks.
TEST_F(LocalNamesProgram, LookUpsEndOnceNothingMoreIsToCome) {
    struct Case {
        const char* name;
        std::string address;
        int budgetMs;
        bool waitsBudget;
        std::optional<NameDetails> details;
    };
    const std::vector<Case> cases = {
        {"mDNS, with services and the model", "198.18.0.2", 60000, false,
         NameDetails{"mDNS", "mdns-peer.local", {"_device-info._tcp", "_workstation._tcp"}, "Vorlan Test Box, 2nd"}},
        {"LLMNR, the mDNS port closed", "198.18.0.3", 60000, false, NameDetails{"LLMNR", "llmnr-peer", {}, ""}},
        {"LLMNR, the mDNS port silent", "198.18.0.5", 60000, false, NameDetails{"LLMNR", "llmnr-named", {}, ""}},
        {"no name, the mDNS port closed", "198.18.0.4", 60000, false, std::nullopt},
        {"nothing answers", "198.18.0.6", 1500, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        LocalNames got = LookUpLocalNames(::inet_addr(c.address.c_str()), c.budgetMs);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, 10s);
        if (c.waitsBudget) {
            EXPECT_GE(elapsed, std::chrono::milliseconds(c.budgetMs));
        }
        if (!c.details) {
            EXPECT_FALSE(got.found());
            continue;
        }
        std::sort(got.services.begin(), got.services.end());
        EXPECT_EQ((NameDetails{got.source, got.name, got.services, got.model}), *c.details);
    }
}
