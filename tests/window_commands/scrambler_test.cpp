// The text scrambler and the link label's stored caption.
#include "window_commands/link_target.hpp"
#include "window_commands/scrambler.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

TEST(Scrambler, AbcGivesTheThreeCodes) {
    EXPECT_EQ(ScrambleText("abc"), std::string("\x62\x60\x62"));
    EXPECT_EQ(UnscrambleText("\x62\x60\x62"), "abc");
}

TEST(Scrambler, PositionsCountFromTheReversedText) {
    // "ab" reversed is "ba": 'b' ^ 1, 'a' ^ 2.
    EXPECT_EQ(ScrambleText("ab"), std::string({char('b' ^ 1), char('a' ^ 2)}));
    // The first scrambled byte becomes the last plain one.
    EXPECT_EQ(UnscrambleText(std::string({char('z' ^ 1), char('y' ^ 2), char('x' ^ 3)})), "xyz");
}

TEST(Scrambler, RoundTrips) {
    std::string allBytes;
    for (int c = 0; c < 256; ++c) allBytes += char(c);
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"one letter", "a"},
        {"a NUL byte, which position 1 turns into 1", std::string(1, '\0')},
        {"a byte that position 1 turns into NUL", "\x01"},
        {"blanks and punctuation", "  Vorlan 3.06, (c) -- ok.  "},
        {"UTF-8 bytes one by one", "Grüße, 東京"},
        {"every byte value", allBytes.substr(0, 255)},
        {"255 bytes, the longest position that fits", std::string(255, 'q')},
        {"beyond 255, positions wrap and stay reversible", allBytes + allBytes},
    };
    for (const auto& row : rows) {
        const std::string scrambled = ScrambleText(row.text);
        EXPECT_EQ(scrambled.size(), row.text.size()) << row.name;
        EXPECT_EQ(UnscrambleText(scrambled), row.text) << row.name;
        if (row.text.size() > 1) {
            EXPECT_NE(scrambled, row.text) << row.name;
        }
    }
}

TEST(LinkTarget, StoredCaptionIsScrambled) {
    const std::string caption = UnscrambleText(StoredLinkCaption());
    EXPECT_EQ(caption, "Open the Vorlan user guide");
    EXPECT_EQ(ScrambleText(caption), StoredLinkCaption());
    EXPECT_EQ(std::string(StoredLinkCaption()).find("Vorlan"), std::string::npos);
}

TEST(LinkTarget, AddressIsTheBuildSetting) { EXPECT_EQ(LinkAddress(), VORLAN_EXPECTED_LINK_ADDRESS); }
