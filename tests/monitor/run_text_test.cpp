// Texts of a ping run: reply lines, sequence widening, loss rate, panel and summary.
#include "monitor/run_text.hpp"

#include <gtest/gtest.h>

#include <clocale>

using namespace vorlan;

namespace {

const Stamp At030000{12, 21, 3, 0, 0};

EchoOutcome Reply(int ms, int ttl) { return {true, ms, ttl, "ip success"}; }
EchoOutcome NoReply(const char* status = "Request  timed  out.") { return {false, 0, 0, status}; }

RunStats FreshRun() {
    RunStats s;
    s.minimumTime = NoReplyYet;
    SetRunTarget(s, "10.0.0.1");
    return s;
}

} // namespace

TEST(WidenSequence, BlanksByValueAndLastFourDigitsPast9999) {
    struct Case {
        int64_t n;
        const char* text;
    } cases[] = {{1, "    1"},      {7, "    7"},    {9, "    9"},        {10, "  10"},
                 {42, "  42"},      {99, "  99"},    {100, " 100"},       {999, " 999"},
                 {1000, "1000"},    {9999, "9999"},  {10000, "    0000"}, {10005, "    0005"},
                 {10042, "  0042"}, {12345, "2345"}, {32768, "2768"},     {100999, " 0999"}};
    for (const auto& c : cases) EXPECT_EQ(WidenSequence(c.n), c.text) << c.n;
}

TEST(ReplyLine, ReplyAndTimeoutLines) {
    RunStats s = FreshRun();
    EXPECT_EQ(RecordEcho(s, 1, At030000, "10.0.0.1", Reply(12, 64)),
              "    1.   12/21 03:00:00  10.0.0.1  time=12ms  TTL=64");
    EXPECT_EQ(RecordEcho(s, 2, {12, 21, 3, 0, 1}, "10.0.0.1", NoReply()),
              "    2.   12/21 03:00:01  Request  timed  out.");
    EXPECT_EQ(RecordEcho(s, 42, {1, 2, 13, 4, 5}, "10.0.0.1", Reply(0, 128)),
              "  42.   01/02 13:04:05  10.0.0.1  time<1ms  TTL=128");
    EXPECT_EQ(s.sent, 3);
    EXPECT_EQ(s.lost, 1);
    // The reply under a millisecond counts as 1 ms.
    EXPECT_EQ(s.minimumTime, 1);
    EXPECT_EQ(s.maximumTime, 12);
    EXPECT_EQ(s.sumOfTimes, 13);
    EXPECT_EQ(s.averageTime, 6); // 13 / 2, cut
    EXPECT_EQ(s.averageTtl, 96);
}

TEST(ReplyLine, AveragesAreCutNotRounded) {
    RunStats s = FreshRun();
    RecordEcho(s, 1, At030000, "10.0.0.1", Reply(1, 63));
    RecordEcho(s, 2, At030000, "10.0.0.1", Reply(2, 64));
    EXPECT_EQ(s.averageTime, 1);
    EXPECT_EQ(s.averageTtl, 63);
}

TEST(ReplyLine, FieldOfHundredCharacters) {
    EXPECT_EQ(FitReplyLine("abc"), "abc" + std::string(97, ' '));
    EXPECT_EQ(FitReplyLine(std::string(120, 'x')), std::string(100, 'x'));
}

TEST(LossRate, FourPlacesTiesToEvenTwoDecimals) {
    // The text must not follow the user's locale: a German one writes a decimal comma.
    // The build makes that locale and points LOCPATH at it.
    struct GermanLocale {
        bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        ~GermanLocale() { std::setlocale(LC_ALL, "C"); }
    } german;
    if (!german.ok) GTEST_SKIP() << "the de_DE.UTF-8 locale is missing (LOCPATH unset or localedef failed)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    struct Case {
        double lost, sent;
        const char* text;
    } cases[] = {{1, 3, "33.33"}, {1, 4, "25.00"}, {0, 5, "0.00"},  {3, 3, "100.00"},
                 {2, 3, "66.67"}, {1, 32, "3.12"}, {3, 32, "9.38"}, {1, 7, "14.29"}};
    for (const auto& c : cases) EXPECT_EQ(LossRateText(c.lost, c.sent), c.text) << c.lost << " of " << c.sent;
    EXPECT_FALSE(LossRateText(0, 0).has_value());
}

TEST(StatsPanel, LabelsAndValues) {
    EXPECT_EQ(
        StatsLabelsText(),
        "Sent:\r\nReceived:\r\nLost:\r\nLoss Rate:\r\n \r\nMin Time:\r\nMax Time:\r\nAvg Time:\r\nAvg TTL:\r\n \r\n "
        "\r\nHost:");
    RunStats s = FreshRun();
    RecordEcho(s, 1, At030000, "10.0.0.1", Reply(12, 64));
    RecordEcho(s, 2, At030000, "10.0.0.1", Reply(3, 64));
    RecordEcho(s, 3, At030000, "10.0.0.1", NoReply());
    EXPECT_EQ(StatsValuesText(s, "echo.vorlan.test"),
              "3\r\n2\r\n1\r\n33.33 %\r\n \r\n3 ms\r\n12 ms\r\n7 ms\r\n64\r\n \r\n \r\necho.vorlan.test");

    RunStats silent = FreshRun();
    for (int i = 1; i <= 4; ++i) RecordEcho(silent, i, At030000, "10.0.0.1", NoReply());
    EXPECT_EQ(StatsValuesText(silent, ""), "4\r\n0\r\n4\r\n100.00 %\r\n \r\n \r\n0 ms\r\n0 ms\r\n0\r\n \r\n \r\n");
}

TEST(Summary, RunWithLosses) {
    RunStats s = FreshRun();
    RecordEcho(s, 1, At030000, "10.0.0.1", Reply(12, 64));
    RecordEcho(s, 2, At030000, "10.0.0.1", NoReply());
    RecordEcho(s, 3, At030000, "10.0.0.1", Reply(2, 64));
    RecordEcho(s, 4, At030000, "10.0.0.1", Reply(0, 64));
    const std::vector<std::string> expected{"Host:   " + std::string(255, ' '),
                                            "IP:   10.0.0.1       ",
                                            " ",
                                            "Sent:   4",
                                            "Received:   3",
                                            "Lost:   1",
                                            "Loss Rate:   25.00 %",
                                            " ",
                                            "Min Time:   1 ms",
                                            "Max Time:   12 ms",
                                            "Avg Time:   5 ms",
                                            "Avg TTL:   64"};
    EXPECT_EQ(SummaryLines(s), expected);
    std::string joined;
    for (size_t i = 0; i < expected.size(); ++i) joined += (i ? "\r\n" : "") + expected[i];
    EXPECT_EQ(SummaryClipboardText(s), joined);
}

TEST(Summary, NothingAnswered) {
    RunStats s = FreshRun();
    SetRunTarget(s, "127.0.0.200");
    for (int i = 1; i <= 2; ++i) RecordEcho(s, i, At030000, "127.0.0.200", NoReply());
    const auto lines = SummaryLines(s);
    EXPECT_EQ(lines[1], "IP:   127.0.0.200    ");
    EXPECT_EQ(lines[6], "Loss Rate:   100.00 %");
    EXPECT_EQ(lines[8], "Min Time:    ");
    EXPECT_EQ(lines[9], "Max Time:   0 ms");
    EXPECT_EQ(lines[10], "Avg Time:   0 ms");
    EXPECT_EQ(lines[11], "Avg TTL:   0");
}

TEST(Summary, NothingSentGivesNoClipboardTextButLogLines) {
    RunStats s;
    EXPECT_FALSE(SummaryClipboardText(s).has_value());
    const auto lines = SummaryLines(s);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[6], "Loss Rate:    ");
    EXPECT_EQ(lines[1], "IP:   " + std::string(15, ' '));
}

TEST(RunStats, TargetIsCutAndFilledToFifteen) {
    RunStats s;
    SetRunTarget(s, "alpha.vorlan.test.example");
    EXPECT_EQ(s.target, "alpha.vorlan.te");
    SetRunTarget(s, "1.2.3");
    EXPECT_EQ(s.target, "1.2.3          ");
}

TEST(CommandLine, FirstFieldOfTrimmedText) {
    EXPECT_EQ(CommandLineAddress("127.0.0.5,100,200"), "127.0.0.5");
    EXPECT_EQ(CommandLineAddress("  echo.vorlan.test  "), "echo.vorlan.test");
    EXPECT_EQ(CommandLineAddress(",100,200"), "");
    EXPECT_FALSE(CommandLineAddress("   ").has_value());
    EXPECT_FALSE(CommandLineAddress("").has_value());
    EXPECT_EQ(SecondCopyArgument("  10.0.0.5 ", 4500, 3000), "10.0.0.5,4500,3000");
    EXPECT_EQ(SecondCopyArgument("10.0.0.5", -450, 0), "10.0.0.5,-450,0");
}
