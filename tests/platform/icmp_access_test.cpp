// Whether a started program (the scan worker) can send echoes: the decision from
// the facts, the file capability's bytes, and the facts as found here. Runs twice
// in the test network: with ping sockets open, and with the ping group range
// closed and cap_net_raw out of the bounding set (VORLAN_EXPECT_ICMP=open|closed).
#include "platform/icmp_access.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorlan {
namespace {

TEST(StartedProgramIcmp, DecisionFromTheFacts) {
    struct Case {
        const char* name;
        StartedIcmpFacts facts;
        bool canPing;
    };
    StartedIcmpFacts none;
    none.boundingNetRaw = true;
    auto with = [none](auto change) {
        StartedIcmpFacts f = none;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"nothing", none, false},
        {"ping sockets", with([](auto& f) { f.pingSockets = true; }), true},
        {"ping sockets beat a missing capability",
         with([](auto& f) { f.pingSockets = true, f.boundingNetRaw = false, f.noNewPrivileges = true; }), true},
        {"file capability", with([](auto& f) { f.fileCapability = true; }), true},
        {"file capability on a nosuid mount", with([](auto& f) { f.fileCapability = f.nosuidMount = true; }), false},
        {"file capability outside the bounding set",
         with([](auto& f) { f.fileCapability = true, f.boundingNetRaw = false; }), false},
        {"file capability under no_new_privs", with([](auto& f) { f.fileCapability = f.noNewPrivileges = true; }),
         false},
        {"no_new_privs, already permitted",
         with([](auto& f) { f.fileCapability = f.noNewPrivileges = f.permittedNetRaw = true; }), true},
        {"root", with([](auto& f) { f.root = true; }), true},
        {"root on a nosuid mount", with([](auto& f) { f.root = f.nosuidMount = true; }), true},
        {"root outside the bounding set", with([](auto& f) { f.root = true, f.boundingNetRaw = false; }), false},
    };
    for (const Case& c : cases) EXPECT_EQ(StartedProgramCanPing(c.facts), c.canPing) << c.name;
}

TEST(StartedProgramIcmp, FileCapabilityBytes) {
    // Little-endian words: magic (revision | effective flag), then permitted and
    // inheritable per 32 capabilities; cap_net_raw is bit 13 of the first word.
    auto bytes = [](std::initializer_list<unsigned> words) {
        std::string s;
        for (unsigned w : words)
            for (int i = 0; i < 4; ++i) s += char((w >> (8 * i)) & 0xff);
        return s;
    };
    struct Case {
        const char* name;
        std::string attribute;
        bool gives;
    };
    const Case cases[] = {
        {"revision 2, effective", bytes({0x02000001, 1u << 13, 0, 0, 0}), true},
        {"revision 2, not effective", bytes({0x02000000, 1u << 13, 0, 0, 0}), false},
        {"revision 2, another capability", bytes({0x02000001, 1u << 12, 0, 0, 0}), false},
        {"revision 2, only inheritable", bytes({0x02000001, 0, 1u << 13, 0, 0}), false},
        {"revision 1", bytes({0x01000001, 1u << 13, 0}), true},
        {"revision 3, another namespace's", bytes({0x03000001, 1u << 13, 0, 0, 0, 1000}), false},
        {"cut short", bytes({0x02000001, 1u << 13}), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileCapabilityGivesNetRaw(c.attribute), c.gives) << c.name;
}

// The facts of this process, and of a file given the capability by setcap(8).
TEST(StartedProgramIcmp, FactsFoundHere) {
    const char* expect = std::getenv("VORLAN_EXPECT_ICMP");
    ASSERT_NE(expect, nullptr) << "run by ctest with VORLAN_EXPECT_ICMP set";
    const bool open = std::string(expect) == "open";
    testing::TempFolder folder("icmp-access");
    const std::string file = folder.path() + "/program";
    std::filesystem::copy_file("/bin/true", file);

    StartedIcmpFacts facts = StartedProgramIcmpFacts(file);
    EXPECT_EQ(facts.pingSockets, open);
    EXPECT_EQ(facts.pingErrno, open ? 0 : EACCES);
    EXPECT_FALSE(facts.fileCapability);
    EXPECT_EQ(facts.boundingNetRaw, open);
    EXPECT_EQ(StartedProgramCanPing(facts), open);

    if (std::system(("setcap cap_net_raw+ep " + file + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "setcap cannot give the file a capability here";
    facts = StartedProgramIcmpFacts(file);
    EXPECT_TRUE(facts.fileCapability);
    // Outside the bounding set the capability cannot be gained.
    EXPECT_EQ(StartedProgramCanPing(facts), open);
}

} // namespace
} // namespace vorlan
