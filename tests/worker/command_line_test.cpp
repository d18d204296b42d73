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

// The worker pauses only before a slot it goes on to: one that ends after a report
// spends no pause on nothing.
TEST(WorkerCommandLine, NextSlotOrEnd) {
    const auto three = SplitFields("1,a,10,b,11,c,12,350");
    const auto one = SplitFields("1,a,10,,,,,350");
    const auto gap = SplitFields("1,a,10,,11,c,12,350");
    struct Row {
        const std::vector<std::string>& fields;
        int slot;
        bool handedOff;
        std::optional<int> next;
    };
    const Row rows[] = {
        {three, 0, false, 1},           {three, 1, false, 2},          {three, 2, false, std::nullopt}, // after slot C
        {three, 0, true, std::nullopt},                                // the rest went to a follow-on worker
        {three, 1, true, std::nullopt}, {one, 0, false, std::nullopt}, // slot B absent
        {gap, 0, false, std::nullopt},                                 // an empty address B ends the group
    };
    for (const Row& row : rows)
        EXPECT_EQ(NextSlot(row.fields, row.slot, row.handedOff), row.next) << row.slot << ' ' << row.handedOff;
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
