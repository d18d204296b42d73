// Status texts and the mapping of Linux evidence onto status codes.
#include "probe/status.hpp"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vorlan;

TEST(StatusText, EveryCodeOfTheTable) {
    const std::vector<std::pair<int32_t, std::string>> table = {
        {0, "ip success"},
        {500, "Ping timed out"},
        {11001, "ip buf too_small"},
        {11002, "ip dest net unreachable"},
        {11003, "ip dest host unreachable"},
        {11004, "ip dest port unreachable"},
        {11005, "ip dest port unreachable"},
        {11006, "ip no resources"},
        {11007, "ip bad option"},
        {11008, "ip hw_error"},
        {11009, "ip packet too_big"},
        {11010, "Request  timed  out."},
        {11011, "ip bad req"},
        {11012, "ip bad route"},
        {11013, "ip ttl expired transit"},
        {11014, "ip ttl expired reassem"},
        {11015, "ip param_problem"},
        {11016, "ip source quench"},
        {11017, "ip option too_big"},
        {11018, "ip bad destination"},
        {11019, "ip addr deleted"},
        {11020, "ip spec mtu change"},
        {11021, "ip mtu_change"},
        {11022, "ip unload"},
        {11023, "ip addr added"},
        {11050, "ip general failure"},
        {11255, "ip pending"},
        {-1, "inet_addr: bad IP format"},
        {1, "unknown msg returned"},
        {11024, "unknown msg returned"},
        {-2, "unknown msg returned"},
        {Status::KeepWaiting, "unknown msg returned"},
        {INT32_MAX, "unknown msg returned"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(StatusText(code), text) << code;
    // Only a reply reads as success, and only a timeout carries "timed  out".
    for (int32_t code = -5; code < 12000; ++code) {
        EXPECT_EQ(StatusText(code).find("success") != std::string::npos, code == 0) << code;
        EXPECT_EQ(StatusText(code).find("timed  out") != std::string::npos, code == 11010) << code;
    }
}

TEST(IcmpErrorStatus, LinuxEvidence) {
    struct Row {
        int type, code;
        int32_t status;
    };
    const std::vector<Row> rows = {
        {3, 0, 11002},
        {3, 6, 11002},
        {3, 9, 11002},
        {3, 11, 11002},
        {3, 1, 11003},
        {3, 7, 11003},
        {3, 8, 11003},
        {3, 10, 11003},
        {3, 12, 11003},
        {3, 13, 11003},
        {3, 15, 11003},
        {3, 2, 11004},
        {3, 3, 11005},
        {3, 4, 11009},
        {3, 5, 11050},
        {11, 0, 11013},
        {11, 1, 11014},
        {12, 0, 11015},
        {4, 0, 11016},
        {5, 1, Status::KeepWaiting},
        {0, 0, Status::KeepWaiting},
        {8, 0, Status::KeepWaiting},
        {42, 0, 11050},
    };
    for (const auto& r : rows) EXPECT_EQ(IcmpErrorStatus(r.type, r.code), r.status) << r.type << "/" << r.code;
}

TEST(SendErrnoStatus, LinuxEvidence) {
    const std::vector<std::pair<int, int32_t>> rows = {
        {ENETUNREACH, 11002}, {EHOSTUNREACH, 11003}, {ENOBUFS, 11006}, {ENOMEM, 11006}, {EAGAIN, 11006},
        {EMSGSIZE, 11009},    {EACCES, 11050},       {EPERM, 11050},   {EINVAL, 11050},
    };
    for (const auto& [err, status] : rows) EXPECT_EQ(SendErrnoStatus(err), status) << err;
}

TEST(IcmpAccessHint, NamesBothWaysAndTheErrors) {
    const std::string hint =
        IcmpAccessHint(EACCES, EPERM, "/opt/v/bin/vorlan", "/home/u/.local/share/vorlan/Quellix306");
    EXPECT_NE(hint.find("ping_group_range"), std::string::npos);
    EXPECT_NE(hint.find("cap_net_raw"), std::string::npos);
    EXPECT_NE(hint.find("Permission denied"), std::string::npos);
    EXPECT_NE(hint.find("Operation not permitted"), std::string::npos);
    EXPECT_NE(hint.find(IcmpRemedy("/opt/v/bin/vorlan", "/home/u/.local/share/vorlan/Quellix306")), std::string::npos);
}

// What helps both windows: the ping group range, the capability on both files at
// their paths (quoted for the shell where needed), or the package.
TEST(IcmpAccessHint, RemedyNamesBothFiles) {
    struct Case {
        const char* program;
        const char* worker;
        const char* setcap;
    };
    const Case cases[] = {
        {"/b/src/vorlan", "/h/.local/share/vorlan/Quellix306",
         "    sudo setcap cap_net_raw+ep /b/src/vorlan /h/.local/share/vorlan/Quellix306\n"},
        {"/my builds/vorlan", "/h/it's/Quellix306",
         "    sudo setcap cap_net_raw+ep '/my builds/vorlan' '/h/it'\\''s/Quellix306'\n"},
        {"/b/src/vorlan", "", "    sudo setcap cap_net_raw+ep /b/src/vorlan\n"},
    };
    for (const Case& c : cases) {
        const std::string remedy = IcmpRemedy(c.program, c.worker);
        EXPECT_NE(remedy.find(c.setcap), std::string::npos) << remedy;
        EXPECT_NE(remedy.find("sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"), std::string::npos);
        EXPECT_NE(remedy.find("package"), std::string::npos);
    }
}

TEST(IcmpAccessHint, WorkerHintSaysWhatIsWrongAndWhatHelps) {
    const std::string hint = WorkerIcmpHint(EACCES, "/b/src/vorlan", "/h/w/Quellix306");
    EXPECT_EQ(hint.rfind("The scan workers cannot send ICMP echo requests: this user may not open an unprivileged "
                         "ICMP socket (Permission denied), and the worker /h/w/Quellix306 gains no raw-socket "
                         "capability when it starts. Hosts on this machine's local network are still found, "
                         "through the kernel's neighbour table, and show \"No echo\"; every address beyond a "
                         "router will show as Dead.\n\n",
                         0),
              0u)
        << hint;
    EXPECT_NE(hint.find(IcmpRemedy("/b/src/vorlan", "/h/w/Quellix306")), std::string::npos);
}
