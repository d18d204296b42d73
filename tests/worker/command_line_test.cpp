// The worker's reading of its command line and the texts of its reports.
#include "worker/command_line.hpp"

#include "protocol/result_protocol.hpp"

#include <gtest/gtest.h>

using namespace vorlan::worker;

TEST(WorkerCommandLine, SplitKeepsFieldsAsTheyStand) {
    EXPECT_EQ(SplitFields(""), std::vector<std::string>{""});
    EXPECT_EQ(SplitFields("12, 1.2.3.4 , 7,,,,,350"),
              (std::vector<std::string>{"12", " 1.2.3.4 ", " 7", "", "", "", "", "350"}));
}

TEST(WorkerCommandLine, PauseRoundsByTheLeadingNumberRule) {
    const std::vector<std::pair<std::string, uint64_t>> rows = {
        {"A(7)", 1},
        {"0", 1},
        {"2.5", 3},
        {"-1", 0},
        {"-0.5", 0},
        {"350", 351},
        {"  12abc", 13},
        {"", 1},
        {"+4", 5},
        {"1e2", 101},
        {"1e", 2},
        {".5", 1},
        {"3.", 4},
        {"x5", 1},
        {"1e400", 32767},
        {"-1e400", 0},
        {"nan", 1},
        {"inf", 1},
        {"0x10", 1},
        // The cap: the largest thread rate, and values that would pause for minutes.
        {"32765", 32766},
        {"32766", 32767},
        {"32767", 32767},
        {"99999999999", 32767},
        {"1e308", 32767},
    };
    for (const auto& [field, rounds] : rows) EXPECT_EQ(PauseRoundCount(field), rounds) << '"' << field << '"';
}

TEST(WorkerCommandLine, Handle) {
    EXPECT_EQ(ParseHandle("4242"), 4242u);
    EXPECT_EQ(ParseHandle(" 17 "), 17u);
    EXPECT_EQ(ParseHandle("4294967295"), 4294967295u);
    for (const char* bad : {"", " ", "x", "12x", "-1", "+1", "4294967296", "1 2", "0x10"})
        EXPECT_FALSE(ParseHandle(bad).has_value()) << bad;
}

TEST(WorkerCommandLine, ModesAndSlots) {
    EXPECT_TRUE(NameOnlyMode(SplitFields("1,0,1.2.3.4")));
    EXPECT_FALSE(NameOnlyMode(SplitFields("1,0.0.0.0,1")));
    EXPECT_FALSE(NameOnlyMode(SplitFields("1")));
    auto f = SplitFields("1,a,10,,11,c,12,350");
    EXPECT_TRUE(SlotPresent(f, 0));
    EXPECT_FALSE(SlotPresent(f, 1)); // an empty address: the slot is absent
    EXPECT_TRUE(SlotPresent(f, 2));
}

// vorlan-scan's pause rounds: none at all.
TEST(WorkerCommandLine, NoPauseRoundsPausesNever) {
    EXPECT_EQ(PauseRoundCount(std::to_string(vorlan::protocol::NoPauseRounds)), 0u);
}

TEST(WorkerCommandLine, FollowOnArgumentsMoveTheSlotsUp) {
    auto f = SplitFields("99,a,10,b,11,c,12,350");
    EXPECT_EQ(FollowOnArguments(f, 0), "99,b,11,c,12,,,A(7)");
    EXPECT_EQ(FollowOnArguments(f, 1), "99,c,12,,,,,A(7)");
    EXPECT_EQ(SplitFields(FollowOnArguments(f, 0)).size(), 8u);
    EXPECT_EQ(SplitFields(FollowOnArguments(f, 1)).size(), 8u);
    // Fields are passed on as they stand.
    EXPECT_EQ(FollowOnArguments(SplitFields(" 99,a,10, b , 11,,,350"), 0), " 99, b , 11,,,,,A(7)");
}

TEST(WorkerCommandLine, ReportTexts) {
    EXPECT_EQ(DeadReport("7"), "7,Dead");
    EXPECT_EQ(DeadReport(" 7"), " 7,Dead");
    EXPECT_EQ(AnswerReport("7", "12", 128, "PC1", "00-0C-29-3A-4B-5C"), "7,12,128,PC1,00-0C-29-3A-4B-5C");
    EXPECT_EQ(AnswerReport("7", "12", 128, "", ""), "7,12,128,,");
    EXPECT_EQ(AnswerReport("7", "12", 128, "PC1", ""), "7,12,128,PC1,");
    EXPECT_EQ(NoEchoReport("7", "PC1", "00-0C-29-3A-4B-5C"), "7,No echo,,PC1,00-0C-29-3A-4B-5C");
    EXPECT_EQ(NoEchoReport("7", "", "00-0C-29-3A-4B-5C"), "7,No echo,,,00-0C-29-3A-4B-5C");
    EXPECT_EQ(TimingReport("7", 59), "7,1,59");
    EXPECT_EQ(TimingReport(" 7", 1234567), " 7,1,1234567");
    // Never cut: an index that leaves no room for the whole number sends none.
    EXPECT_EQ(TimingReport(std::string(249, '7'), 59).size(), 254u);
    EXPECT_EQ(TimingReport(std::string(250, '7'), 59), "");
    EXPECT_EQ(LinkReport("7", "00-0C-29-3A-4B-5C"), "7,1,00-0C-29-3A-4B-5C");
    EXPECT_EQ(LinkReport("7", ""), "");
    EXPECT_EQ(LinkReport(std::string(234, '7'), "00-0C-29-3A-4B-5C").size(), 254u);
    EXPECT_EQ(LinkReport(std::string(235, '7'), "00-0C-29-3A-4B-5C"), "");
    EXPECT_EQ(CutReport(std::string(254, 'x')).size(), 254u);
    EXPECT_EQ(CutReport(std::string(300, 'x')), std::string(254, 'x'));
}

// The names report: the model keeps its commas, which the receiver reads as part of
// the last field; the name and the services never carry a separator or a control byte.
TEST(WorkerCommandLine, NamesReportText) {
    EXPECT_EQ(NamesReport("7", "mDNS", "box7.local", {"_workstation._tcp", "_ssh._tcp"}, "Box, 2nd"),
              "7,mDNS,box7.local,_workstation._tcp _ssh._tcp,Box, 2nd");
    EXPECT_EQ(NamesReport("7", "LLMNR", "box7", {}, ""), "7,LLMNR,box7,,");
    EXPECT_EQ(NamesReport("7", "", "", {"_a,b._tcp"}, ""), "7,,,_a_b._tcp,");
    EXPECT_EQ(NamesReport("7", "mDNS", std::string("a,b\0c\n", 6), {}, std::string("m\0,\r", 4)),
              "7,mDNS,a_b_c_,,m_,_");
}
