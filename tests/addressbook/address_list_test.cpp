// The list file format and what each change writes.
#include "addressbook/address_list.hpp"

#include <gtest/gtest.h>

namespace vorlan {
namespace {

using Lines = std::vector<std::string>;

const std::string Range19 = RangeText("10.0.0.1", "10.0.0.9");

TEST(AddressListFormat, WrittenFileReadsBackToTheSameLines) {
    Lines lines{"10.0.0.2", "Router", "=" + Range19, "10.0.0.1"};
    std::string bytes = FormatListFile(lines);
    EXPECT_EQ(bytes, "10.0.0.2\r\nRouter\r\n=" + Range19 + "\r\n10.0.0.1\r\n \r\n");
    ListFileLines back = ParseListText(bytes);
    EXPECT_EQ(back.lines, lines);

    EXPECT_EQ(FormatListFile({}), " \r\n");
    EXPECT_TRUE(ParseListText(FormatListFile({})).lines.empty());
}

TEST(AddressListFormat, RangeTextHasFortyBlanksBetweenTheAddresses) {
    EXPECT_EQ(RangeText("10.0.0.1", "10.0.0.254"), "10.0.0.1" + std::string(40, ' ') + "10.0.0.254");
    EXPECT_EQ(RangeLine("a"), "=a");
    EXPECT_EQ(RangeTextOfLine("=" + Range19), Range19);
    // Behind the "=" at most 99 characters count, then trimmed.
    std::string longLine = "=" + std::string(98, 'x') + "  yz";
    EXPECT_EQ(RangeTextOfLine(longLine), std::string(98, 'x'));
}

TEST(AddressListFormat, ReadingStopsAtTheFirstBlankLine) {
    struct Case {
        const char* name;
        std::string text;
        Lines lines;
        std::string tail; // the bytes behind the line that ended the list
    };
    const Case cases[] = {
        {"crlf", "a\r\nb\r\n \r\n", {"a", "b"}, ""},
        {"lf only", "a\nb\n \n", {"a", "b"}, ""},
        {"no end line, no last line end", "a\r\nb", {"a", "b"}, ""},
        {"blanks around entries are dropped", "  a  \r\n\tb\r\n", {"a", "\tb"}, ""},
        {"blank line in the middle ends the list", "a\r\n\r\nb\r\n \r\n", {"a"}, "b\r\n \r\n"},
        {"line of blanks ends the list", "a\r\n   \r\nb\r\n", {"a"}, "b\r\n"},
        {"first line blank", "\r\na\r\n", {}, "a\r\n"},
        {"blank last line without line end", "a\r\n  ", {"a"}, ""},
        {"tail kept as it stands", "a\n \n\n x\r\n\r", {"a"}, "\n x\r\n\r"},
        {"empty file", "", {}, ""},
        {"only the end line", " \r\n", {}, ""},
    };
    for (const auto& c : cases) {
        ListFileLines file = ParseListText(c.text);
        EXPECT_EQ(file.lines, c.lines) << c.name;
        EXPECT_EQ(file.tail, c.tail) << c.name;
        // What a rewrite writes reads back to the same lines and tail.
        ListFileLines again = ParseListText(FormatListFile(file.lines, file.tail));
        EXPECT_EQ(again.lines, file.lines) << c.name;
        EXPECT_EQ(again.tail, file.tail) << c.name;
    }
}

TEST(AddressListFormat, EachWindowShowsItsOwnKindSorted) {
    ListFileLines file = ParseListText("10.0.0.2\r\n10.0.0.1\r\n=" + Range19 + "\r\n \r\n");
    EXPECT_EQ(MonitorEntries(file), (Lines{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(ScannerRanges(file), (Lines{Range19}));
    // Doubled lines are all shown.
    ListFileLines doubled = ParseListText("h\r\nh\r\n");
    EXPECT_EQ(MonitorEntries(doubled).size(), 2u);
}

TEST(AddressListFormat, DuplicateTests) {
    Lines shown{"Server.Lan", "10.0.0.1"};
    EXPECT_TRUE(ListHoldsIgnoringCase(shown, "server.lan"));
    EXPECT_FALSE(ListHoldsExactly(shown, "server.lan"));
    EXPECT_TRUE(ListHoldsExactly(shown, "Server.Lan"));
    EXPECT_FALSE(ListHoldsExactly(shown, " 10.0.0.1"));
    EXPECT_FALSE(EqualIgnoringCase("ab", "abc"));
    EXPECT_FALSE(IsStorableEntry("a\nb"));
    EXPECT_FALSE(IsStorableEntry("a\r"));
    EXPECT_TRUE(IsStorableEntry("host name"));
}

TEST(AddressListChanges, BothKindsSurviveEveryChange) {
    const std::string rangeA = "=" + Range19;
    const std::string rangeB = "=" + RangeText("10.0.1.1", "10.0.1.5");
    ListFileLines file{{"10.0.0.2", rangeA, "host", rangeB, "10.0.0.1"}, ""};

    EXPECT_EQ(LinesAfterAddMonitor(file, "new"), (Lines{"new", "10.0.0.2", rangeA, "host", rangeB, "10.0.0.1"}));
    EXPECT_EQ(LinesAfterDeleteMonitor(file, "host"), (Lines{"10.0.0.2", rangeA, rangeB, "10.0.0.1"}));
    EXPECT_EQ(LinesAfterAddRange(file, RangeText("1.1.1.1", "1.1.1.2")),
              (Lines{"=" + RangeText("1.1.1.1", "1.1.1.2"), "10.0.0.2", rangeA, "host", rangeB, "10.0.0.1"}));
    EXPECT_EQ(LinesAfterDeleteRange(file, Range19), (Lines{"10.0.0.2", "host", rangeB, "10.0.0.1"}));
    // The ping start writes the singles as the list shows them, the target, then the
    // ranges in file order.
    EXPECT_EQ(LinesAfterAppendPinged(file, " 10.0.0.3 "),
              (Lines{"10.0.0.1", "10.0.0.2", "host", " 10.0.0.3 ", rangeA, rangeB}));
    // A target the file already holds (written by another copy) is not doubled; one
    // that differs in case or blanks is a new line.
    EXPECT_EQ(LinesAfterAppendPinged(file, "host"), (Lines{"10.0.0.1", "10.0.0.2", "host", rangeA, rangeB}));
    EXPECT_EQ(LinesAfterAppendPinged(file, "Host"), (Lines{"10.0.0.1", "10.0.0.2", "host", "Host", rangeA, rangeB}));
}

TEST(AddressListChanges, DeletingIsExactAndRemovesEveryCopy) {
    ListFileLines file{{"Host", "10.0.0.1", "host", "10.0.0.1"}, ""};
    EXPECT_EQ(LinesAfterDeleteMonitor(file, "10.0.0.1"), (Lines{"Host", "host"}));
    EXPECT_EQ(LinesAfterDeleteMonitor(file, "host"), (Lines{"Host", "10.0.0.1", "10.0.0.1"}));
    // A single entry never matches a range line and the other way round.
    ListFileLines mixed{{"=" + Range19, Range19}, ""};
    EXPECT_EQ(LinesAfterDeleteMonitor(mixed, "=" + Range19).size(), 1u);
    EXPECT_EQ(LinesAfterDeleteRange(mixed, Range19), (Lines{Range19}));
}

TEST(AddressListChanges, LinesBehindABlankLineComeBackBehindTheEndLine) {
    ListFileLines file = ParseListText("a\r\n\r\nhidden\r\n \r\n");
    EXPECT_EQ(FormatListFile(LinesAfterAddMonitor(file, "b"), file.tail), "b\r\na\r\n \r\nhidden\r\n \r\n");
}

} // namespace
} // namespace vorlan
