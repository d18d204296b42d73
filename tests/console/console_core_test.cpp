// The console's pure parts: splitting a command line into words, the listed
// commands' stand-ins, and holding back a character split between two pieces.
#include "console/command_words.hpp"
#include "console/console_commands.hpp"
#include "console/utf8_carry.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace vorlan;
using Words = std::vector<std::string>;

TEST(SplitCommandWords, Table) {
    struct Case {
        const char* name;
        std::string line;
        Words words;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"blanks only", "  \t ", {}},
        {"one word", "Ipconfig", {"Ipconfig"}},
        {"blanks around and between", "  Tracert   192.168.1.1 ", {"Tracert", "192.168.1.1"}},
        {"tab separates", "ping\t-c\t1", {"ping", "-c", "1"}},
        {"help argument", "Netstat /?", {"Netstat", "/?"}},
        {"double quotes keep blanks", R"(printf "%s|" "a b")", {"printf", "%s|", "a b"}},
        {"single quotes keep everything", R"(echo 'a "b" \c $HOME')", {"echo", R"(a "b" \c $HOME)"}},
        {"escaped quote inside double quotes", R"(echo "say \"hi\"")", {"echo", R"(say "hi")"}},
        {"escaped backslash inside double quotes", R"(echo "a\\b")", {"echo", R"(a\b)"}},
        {"other backslash inside double quotes stays", R"(echo "a\nb")", {"echo", R"(a\nb)"}},
        {"backslash outside quotes", R"(echo a\ b \"c)", {"echo", "a b", R"("c)"}},
        {"backslash at the very end stands for itself", R"(echo a\)", {"echo", R"(a\)"}},
        {"touching parts form one word", R"(echo a"b c"'d')", {"echo", "ab cd"}},
        {"empty double quotes are an empty word", R"(printf "%s|" "" x)", {"printf", "%s|", "", "x"}},
        {"empty single quotes are an empty word", "a '' b", {"a", "", "b"}},
        {"an open double quote runs to the end", R"(echo "a b)", {"echo", "a b"}},
        {"an open single quote runs to the end", "echo 'a b", {"echo", "a b"}},
        {"no expansion of shell syntax",
         "netstat -an | grep 80 > out; ls * ~ $PATH &",
         {"netstat", "-an", "|", "grep", "80", ">", "out;", "ls", "*", "~", "$PATH", "&"}},
        {"UTF-8 passes whole", "echo 'grüße' ü", {"echo", "grüße", "ü"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandWords(c.line), c.words) << c.name;
}

namespace {

// A machine with the given programs in /usr/bin, and those given as system ones in
// /usr/sbin only (found only when the search includes the system folders).
ProgramFinder Machine(std::set<std::string> programs, std::set<std::string> systemPrograms = {}) {
    return [=](const std::string& name, bool systemFolders) -> std::string {
        if (programs.count(name)) return "/usr/bin/" + name;
        if (systemFolders && systemPrograms.count(name)) return "/usr/sbin/" + name;
        return {};
    };
}

const std::set<std::string> AllTools = {"stdbuf", "ping", "netstat", "ss", "nmblookup", "ip", "printf"};

} // namespace

TEST(PlanCommand, Table) {
    struct Case {
        const char* name;
        std::string line;
        ProgramFinder find;
        std::string path;
        Words argv;
        bool missing = false;
        bool terminal = false; // the output goes into a pseudo-terminal
    };
    const ProgramFinder debian = Machine(AllTools, {"traceroute"});
    const Case cases[] = {
        {"nothing", "", debian, "", {}},
        {"empty first word", R"("" x)", debian, "", {}},
        {"a program on PATH runs as typed", "printf '%s' x", debian, "/usr/bin/printf", {"printf", "%s", "x"}},
        {"lower-case ping is the program itself", "ping 127.0.0.1", debian, "/usr/bin/ping", {"ping", "127.0.0.1"}},
        {"Ping sends four echoes, into a terminal",
         "Ping 127.0.0.2",
         debian,
         "/usr/bin/ping",
         {"ping", "-c", "4", "127.0.0.2"},
         false,
         true},
        {"listed names in any case",
         "PING -c 2 127.0.0.2",
         debian,
         "/usr/bin/ping",
         {"ping", "-c", "4", "-c", "2", "127.0.0.2"},
         false,
         true},
        {"Ping help", "Ping /?", debian, "/usr/bin/ping", {"ping", "-h"}, false, true},
        {"Tracert from /usr/sbin, line by line",
         "Tracert 192.168.1.1",
         debian,
         "/usr/bin/stdbuf",
         {"stdbuf", "-oL", "/usr/sbin/traceroute", "192.168.1.1"}},
        {"Tracert help", "tracert /?", debian, "/usr/bin/stdbuf", {"stdbuf", "-oL", "/usr/sbin/traceroute", "--help"}},
        {"Tracert without stdbuf",
         "Tracert 10.0.0.1",
         Machine({}, {"traceroute"}),
         "/usr/sbin/traceroute",
         {"traceroute", "10.0.0.1"}},
        {"Tracert, traceroute missing", "Tracert 10.0.0.1", Machine(AllTools), "", {}, true},
        {"Netstat", "Netstat -an", debian, "/usr/bin/netstat", {"netstat", "-an"}},
        {"Netstat help", "Netstat /?", debian, "/usr/bin/netstat", {"netstat", "--help"}},
        {"Netstat falls back to ss", "netstat -tn", Machine({"ss"}), "/usr/bin/ss", {"ss", "-tn"}},
        {"ss help", "Netstat /?", Machine({"ss"}), "/usr/bin/ss", {"ss", "--help"}},
        {"Netstat, neither installed", "Netstat", Machine({}), "", {}, true},
        {"Nbtstat address is a node-status query, line by line",
         "Nbtstat 127.0.0.2",
         debian,
         "/usr/bin/stdbuf",
         {"stdbuf", "-oL", "/usr/bin/nmblookup", "-A", "127.0.0.2"}},
        {"Nbtstat -A address stays",
         "Nbtstat -A 127.0.0.2",
         debian,
         "/usr/bin/stdbuf",
         {"stdbuf", "-oL", "/usr/bin/nmblookup", "-A", "127.0.0.2"}},
        {"Nbtstat -a name",
         "Nbtstat -a alpha",
         debian,
         "/usr/bin/stdbuf",
         {"stdbuf", "-oL", "/usr/bin/nmblookup", "-S", "alpha"}},
        {"Nbtstat help", "Nbtstat /?", debian, "/usr/bin/stdbuf", {"stdbuf", "-oL", "/usr/bin/nmblookup", "--help"}},
        {"Nbtstat without stdbuf",
         "Nbtstat 127.0.0.2",
         Machine({"nmblookup"}),
         "/usr/bin/nmblookup",
         {"nmblookup", "-A", "127.0.0.2"}},
        {"Ipconfig", "Ipconfig", debian, "/usr/bin/ip", {"ip", "address"}},
        {"Ipconfig /all", "IPCONFIG /ALL", debian, "/usr/bin/ip", {"ip", "address"}},
        {"Ipconfig other options pass", "Ipconfig show lo", debian, "/usr/bin/ip", {"ip", "address", "show", "lo"}},
        {"Ipconfig help", "Ipconfig /?", debian, "/usr/bin/ip", {"ip", "address", "help"}},
        {"a program of a listed name wins", "Tracert x", Machine({"Tracert"}), "/usr/bin/Tracert", {"Tracert", "x"}},
        {"a name that is neither", "Ifconfig", debian, "", {}},
        {"an address alone is no program", "192.168.1.1", debian, "", {}},
    };
    for (const Case& c : cases) {
        const CommandPlan plan = PlanCommand(SplitCommandWords(c.line), c.find);
        EXPECT_EQ(plan.path, c.path) << c.name;
        EXPECT_EQ(plan.argv, c.argv) << c.name;
        EXPECT_EQ(!plan.missing.empty(), c.missing) << c.name;
        EXPECT_EQ(plan.terminal, c.terminal) << c.name;
    }
}

TEST(PlanCommand, MissingToolSaysWhichPackage) {
    EXPECT_EQ(PlanCommand({"Tracert", "x"}, Machine({})).missing,
              "Tracert runs traceroute here, which is not installed: it comes with the Debian package traceroute.");
    EXPECT_EQ(PlanCommand({"Netstat"}, Machine({})).missing,
              "Netstat runs netstat here, or ss in its place; neither is installed: they come with the Debian "
              "packages net-tools and iproute2.");
}

TEST(PlanCommand, EveryListedCommandHasAStandIn) {
    for (std::string_view listed : ListedCommands) {
        const CommandPlan plan = PlanCommand({std::string(listed)}, Machine({}));
        EXPECT_TRUE(plan.path.empty()) << listed;
        EXPECT_FALSE(plan.missing.empty()) << listed;
    }
}

TEST(Utf8Carry, Table) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> taken; // one per piece, then what finish() gives
    };
    const std::string e = "\xC3\xA9";            // é, two bytes
    const std::string euro = "\xE2\x82\xAC";     // €, three bytes
    const std::string face = "\xF0\x9F\x98\x80"; // four bytes
    const Case cases[] = {
        {"ASCII passes", {"abc", "def"}, {"abc", "def", ""}},
        {"whole characters pass", {"a" + e + euro + face}, {"a" + e + euro + face, ""}},
        {"two-byte split", {"x\xC3", "\xA9y"}, {"x", e + "y", ""}},
        {"three-byte split after one", {"\xE2", "\x82\xAC"}, {"", euro, ""}},
        {"three-byte split after two", {"\xE2\x82", "\xAC"}, {"", euro, ""}},
        {"four-byte split over three pieces", {"\xF0\x9F", "\x98", "\x80!"}, {"", "", face + "!", ""}},
        {"empty pieces keep what is held", {"\xC3", "", "\xA9"}, {"", "", e, ""}},
        {"an unfinished last character comes out at the end", {"ok\xE2\x82"}, {"ok", "\xE2\x82"}},
        {"a stray continuation byte passes", {"a\x80", "b"}, {"a\x80", "b", ""}},
        {"five continuation bytes pass", {"\x80\x80\x80\x80\x80"}, {"\x80\x80\x80\x80\x80", ""}},
        {"an invalid lead byte passes", {"a\xFF"}, {"a\xFF", ""}},
        {"a new lead byte ends an unfinished one", {"\xC3\xC3", "\xA9"}, {"\xC3", e, ""}},
    };
    for (const Case& c : cases) {
        Utf8Carry carry;
        std::vector<std::string> taken;
        for (const std::string& p : c.pieces) taken.push_back(carry.take(p));
        taken.push_back(carry.finish());
        EXPECT_EQ(taken, c.taken) << c.name;
    }
}
