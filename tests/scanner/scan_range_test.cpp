// The scan range as a box: its size without walking it, the address texts in
// scan order, and the refusal of a box larger than the result table can show.
#include "probe/address.hpp"
#include "scanner/scan_range.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

ScanBox Box(std::string_view start, std::string_view end) {
    auto box = ScanBoxFrom(start, end);
    EXPECT_TRUE(box.has_value()) << start << " to " << end;
    return box.value_or(ScanBox{});
}

} // namespace

TEST(ScanBox, CountIsTheProductOfTheOctetSpans) {
    struct Row {
        const char *start, *end;
        uint64_t count;
    };
    const std::vector<Row> rows = {
        {"192.168.1.0", "192.168.1.255", 256},
        {"10.0.1.5", "10.0.2.9", 10},
        {"10.0.0.1", "10.0.0.1", 1},
        {"192.168.1.200", "192.168.1.100", 0},
        // Not a stretch of consecutive addresses: the first octet ends below its start.
        {"11.0.0.0", "10.255.255.255", 0},
        {"10.0.0.9", "10.0.5.1", 0},
        {"1.1.1.1", "2.2.2.2", 16},
        {"10.0.0.0", "10.255.255.255", 16777216},
        {"0.0.0.0", "255.255.255.255", 4294967296},
    };
    for (const auto& row : rows) EXPECT_EQ(BoxCount(Box(row.start, row.end)), row.count) << row.start << " " << row.end;
}

TEST(ScanBox, OnlyNormalisedAddressesMakeABox) {
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1..3.4", "1.2.3.x", " 1.2.3.4", "%#@24r5*"}) {
        EXPECT_FALSE(ScanBoxFrom(bad, "1.2.3.4").has_value()) << bad;
        EXPECT_FALSE(ScanBoxFrom("1.2.3.4", bad).has_value()) << bad;
    }
}

TEST(ScanBox, EntriesInScanOrderFourthOctetFastest) {
    EXPECT_EQ(BoxAddresses(Box("10.0.1.5", "10.0.2.9")),
              (std::vector<std::string>{"10.0.1.5", "10.0.1.6", "10.0.1.7", "10.0.1.8", "10.0.1.9", "10.0.2.5",
                                        "10.0.2.6", "10.0.2.7", "10.0.2.8", "10.0.2.9"}));
    EXPECT_EQ(BoxAddresses(Box("1.1.1.1", "2.2.2.2")),
              (std::vector<std::string>{"1.1.1.1", "1.1.1.2", "1.1.2.1", "1.1.2.2", "1.2.1.1", "1.2.1.2", "1.2.2.1",
                                        "1.2.2.2", "2.1.1.1", "2.1.1.2", "2.1.2.1", "2.1.2.2", "2.2.1.1", "2.2.1.2",
                                        "2.2.2.1", "2.2.2.2"}));
    EXPECT_EQ(BoxAddresses(Box("192.168.1.200", "192.168.1.100")), std::vector<std::string>{});
    EXPECT_EQ(BoxAddresses(Box("7.7.7.7", "7.7.7.7")), std::vector<std::string>{"7.7.7.7"});

    const auto all = BoxAddresses(Box("192.168.1.0", "192.168.1.255"));
    ASSERT_EQ(all.size(), 256u);
    EXPECT_EQ(all[0], "192.168.1.0");
    EXPECT_EQ(all[9], "192.168.1.9"); // no leading zeros
    EXPECT_EQ(all[255], "192.168.1.255");
}

TEST(ScanBox, SingleEntriesOfHugeBoxesWithoutWalkingThem) {
    const ScanBox all = Box("0.0.0.0", "255.255.255.255");
    EXPECT_EQ(BoxAddress(all, 0), "0.0.0.0");
    EXPECT_EQ(BoxAddress(all, 256), "0.0.1.0");
    EXPECT_EQ(BoxAddress(all, 4294967295), "255.255.255.255");
    EXPECT_EQ(BoxAddress(all, 4294967296), "");
    EXPECT_EQ(BoxAddress(Box("10.0.1.5", "10.0.2.9"), 10), "");
    // Too large to list: the start refuses it first.
    EXPECT_TRUE(BoxAddresses(all).empty());
}

TEST(ScanBox, LimitOf32768Addresses) {
    const ScanBox atLimit = Box("10.0.0.0", "10.0.127.255");
    ASSERT_EQ(BoxCount(atLimit), MaxScanAddresses);
    const auto listed = BoxAddresses(atLimit);
    ASSERT_EQ(listed.size(), 32768u);
    EXPECT_EQ(listed.back(), "10.0.127.255");
    EXPECT_EQ(ScanRangeRefusal("10.0.0.0", "10.0.127.255"), "");

    ASSERT_EQ(BoxCount(Box("1.1.1.1", "2.5.29.113")), 32770u); // 2 x 5 x 29 x 113
    EXPECT_TRUE(BoxAddresses(Box("1.1.1.1", "2.5.29.113")).empty());
}

TEST(ScanRangeRefusal, ExactTextsForTheTypedFields) {
    struct Row {
        const char *start, *end, *refusal;
    };
    const std::vector<Row> rows = {
        {"10.0.0.0", "10.255.255.255",
         "The range 10.0.0.0 to 10.255.255.255 holds 16,777,216 addresses; a scan takes at most 32,768."},
        // The texts are checked the way the start checks them, and named normalised.
        {" 010.0.0.0 ", "10.255.255.255 ",
         "The range 10.0.0.0 to 10.255.255.255 holds 16,777,216 addresses; a scan takes at most 32,768."},
        {"0.0.0.0", "255.255.255.255",
         "The range 0.0.0.0 to 255.255.255.255 holds 4,294,967,296 addresses; a scan takes at most 32,768."},
        {"1.1.1.1", "2.5.29.113",
         "The range 1.1.1.1 to 2.5.29.113 holds 32,770 addresses; a scan takes at most 32,768."},
        {"192.168.1.0", "192.168.1.255", ""},
        {"192.168.1.200", "192.168.1.100", ""}, // empty box: the scan waits for the stop command
        // Invalid texts are the start's own check, with its own message.
        {"abc", "10.255.255.255", ""},
        {"10.0.0.0", "", ""},
        {"10.0.0.0", "10.0.0.256", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(ScanRangeRefusal(row.start, row.end), row.refusal) << row.start;
}
