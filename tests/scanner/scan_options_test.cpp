// The options "Scan Speed" and "Thread Rate": texts to values and back, and the
// clamping of values outside the ranges the dialog names; the repeated scan's
// interval as its setting keeps it.
#include "scanner/scan_options.hpp"
#include "scanner/scan_repeat.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

TEST(ScanOptions, SpeedTextGivesThePause) {
    const std::vector<std::pair<std::string, int>> rows = {
        {"90", 10},      {"100", 0},  {"0", 100},  {" 50", 50}, // leading blanks skipped
        {"12abc", 88},                                          // the number the text begins with
        {"+7", 93},      {"1e1", 90}, {"2.5", 98},              // the speed 2.5 rounds to the even 2
        {"3.5", 96},                                            // halves to even: 4
        {"97.5", 2},                                            // 100 - 97.5 = 2.5, to the even 2
        {"0.5", 100},                                           // 0.5 to the even 0
        {"", 100},                                              // no number counts as 0
        {"abc", 100},    {"9 0", 91}, // the number ends at the blank (unlike the payload-size rule)
        {"250", 0},                   // clamped: the pause never goes negative
        {"1e9", 0},      {"-5", 100}, // clamped: at most 100 ms
        {"-1e400", 100},              // strtod's -HUGE_VAL
    };
    for (const auto& [text, pause] : rows) EXPECT_EQ(ScanPauseFromSpeedText(text), pause) << '"' << text << '"';
}

TEST(ScanOptions, ThreadRateText) {
    const std::vector<std::pair<std::string, int>> rows = {
        {"350", 350},   {"0", 0},        {"1000", 1000}, {"2.5", 2},  {"3.5", 4},    {"0.5", 0},
        {"1.5", 2},     {" 12x", 12},    {"x", 0},       {"", 0},     {"A(7)", 0},   {"1001", 1000},
        {"9999", 1000}, {"1e400", 1000}, {"-3", 0},      {"-0.4", 0}, {"-1e400", 0},
    };
    for (const auto& [text, rate] : rows) EXPECT_EQ(ThreadRateFromText(text), rate) << '"' << text << '"';
}

TEST(ScanOptions, DialogTextsShowTheValues) {
    EXPECT_EQ(SpeedText(DefaultScanPause), "90");
    EXPECT_EQ(ThreadRateText(DefaultThreadRate), "350");
    EXPECT_EQ(SpeedText(0), "100");
    EXPECT_EQ(SpeedText(100), "0");
    // What the dialog shows reads back as the same value.
    for (int pause = 0; pause <= 100; ++pause) EXPECT_EQ(ScanPauseFromSpeedText(SpeedText(pause)), pause);
    for (int rate = 0; rate <= 1000; ++rate) EXPECT_EQ(ThreadRateFromText(ThreadRateText(rate)), rate);
}

TEST(ScanRepeatSetting, OnlyAnOfferedIntervalIsKept) {
    const std::vector<std::pair<std::string, int>> rows = {
        {"repeat=300\n", 300},
        {" repeat= 60 \r\n", 60},
        {"other=1\nrepeat=3600", 3600},
        {"repeat=301\n", 0},
        {"repeat=-60", 0},
        {"repeat=1e3", 0},
        {"", 0},
        {"repeat=", 0},
    };
    for (const auto& [text, seconds] : rows) EXPECT_EQ(ScanRepeatOf(text), seconds) << text;
    for (int seconds : ScanRepeatChoices) EXPECT_EQ(ScanRepeatOf(ScanRepeatSetting(seconds)), seconds);
    EXPECT_EQ(ScanRepeatSetting(42), "repeat=0\n");
    EXPECT_EQ(ScanRepeatText(0), "Off");
    EXPECT_EQ(ScanRepeatText(60), "1 minute");
    EXPECT_EQ(ScanRepeatText(900), "15 minutes");
    EXPECT_EQ(ScanRepeatText(3600), "1 hour");
}
