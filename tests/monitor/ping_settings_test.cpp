// Payload sizes, the dialog's size text rule, the multi-size cycle and the reply
// list's paging.
#include "monitor/ping_settings.hpp"
#include "monitor/reply_pager.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace vorlan;

TEST(Payload, BlocksOfSixteenX) {
    EXPECT_EQ(PayloadForSize(32), std::string(32, 'X'));
    EXPECT_EQ(PayloadForSize(16000), std::string(16000, 'X'));
    EXPECT_EQ(PayloadForSize(32000).size(), 32000u);
    // Sizes outside the table give an empty payload.
    for (int32_t size : {0, 100, 16384, -16}) EXPECT_EQ(PayloadForSize(size), "") << size;
}

TEST(SizeText, LeadingNumberRoundedHalvesToEven) {
    struct Case {
        const char* text;
        int32_t size;
    } cases[] = {
        {"16  Bytes", 16},
        {"32000  Bytes", 32000},
        {"100", 100},
        {"  64", 64},
        {"1 0 24 Bytes", 1024},
        {"2.5", 2},
        {"3.5", 4},
        {"7.4 kB", 7},
        {"1e3", 1000},
        {"-16", -16},
        {"abc", 32},
        {"", 32},
        {"Bytes 16", 32},
        {"0", 32},
        {"0.4", 32},
        {".5", 32},
        {"99999999999", 32},
        {"-99999999999", 32},
        {"1e400", 32},
        {"2147483647", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeFromText(c.text), c.size) << '"' << c.text << '"';
}

TEST(SizeText, CaptionOfTheMultiSizeItem) {
    EXPECT_EQ(MultiSizeCaption(StartMultiSizes), "16/32/64/1024  Bytes");
    EXPECT_EQ(MultiSizeCaption({100, 32, 64, 1024}), "100/32/64/1024  Bytes");
}

TEST(MultiSizeCycle, SeventeenEchoesOfARunStartedInTheMode) {
    const MultiSizes sizes = StartMultiSizes;
    MultiSizeCycle cycle;
    cycle.pingCommand(true);
    int32_t current = sizes[0]; // the Ping command's first payload
    std::vector<int32_t> sent;
    std::vector<int> headersAt;
    for (int echo = 1; echo <= 17; ++echo) {
        if (auto index = cycle.tick()) {
            current = sizes[*index];
            headersAt.push_back(echo);
        }
        sent.push_back(current);
    }
    const std::vector<int32_t> expected{16, 16, 16, 16, 32, 32, 32, 32, 64, 64, 64, 64, 1024, 1024, 1024, 1024, 16};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(headersAt, (std::vector<int>{5, 9, 13, 17}));
    EXPECT_EQ(MultiSizeHeader(1024), "           Pinging  with -- 1024 bytes :");
}

TEST(ReplyPager, FirstPageMovesFromTheTwentyFourthLine) {
    ReplyPager pager;
    for (int line = 1; line <= 400; ++line) {
        const auto step = pager.echoLine();
        EXPECT_EQ(step.moveUp, line >= 24) << line;
        EXPECT_FALSE(step.newPage) << line;
    }
    EXPECT_EQ(pager.scrollMaximum(), 0);
    const auto step401 = pager.echoLine();
    EXPECT_TRUE(step401.newPage);
    EXPECT_EQ(pager.pageNumber, 2);
    EXPECT_EQ(pager.extraRows, 3);
    EXPECT_EQ(pager.scrollMaximum(), 1);
    // Later pages have no opening lines: the 27th line on the page moves first.
    for (int line = 2; line <= 400; ++line) EXPECT_EQ(pager.echoLine().moveUp, line >= 27) << line;
    EXPECT_TRUE(pager.echoLine().newPage); // the 801st
    EXPECT_EQ(pager.pageNumber, 3);
}

TEST(ReplyPager, MultiSizeLinesCountButNeverStartAPage) {
    ReplyPager pager;
    for (int line = 1; line <= 22; ++line) pager.echoLine();
    const auto first = pager.multiSizeLines(); // lines 23 and 24
    EXPECT_FALSE(first.moveUpForBlank);
    EXPECT_TRUE(first.moveUpForHeader);
    for (int line = 25; line <= 399; ++line) pager.echoLine();
    const auto atEnd = pager.multiSizeLines(); // lines 400 and 401: still page 1
    EXPECT_TRUE(atEnd.moveUpForBlank && atEnd.moveUpForHeader);
    EXPECT_EQ(pager.pageNumber, 1);
    EXPECT_EQ(pager.drawnLineCount, 401);
    EXPECT_TRUE(pager.echoLine().newPage); // the first echo line after 400 counted lines
}

TEST(ReplyPager, StopScrollsToTheEnd) {
    EXPECT_EQ(ScrollEndPosition(0), 0);
    EXPECT_EQ(ScrollEndPosition(23), 0);
    EXPECT_EQ(ScrollEndPosition(24), 1);
    EXPECT_EQ(ScrollEndPosition(100), 77);
}
