// The IEEE registry files read as CSV (RFC 4180) and the vendor list's look-up:
// longest assignment first, and a label for every address, never a blank.
#include "vendor/ieee_csv.hpp"
#include "vendor/vendor_list.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

const std::string Header = "Registry,Assignment,Organization Name,Organization Address\r\n";

using Fields = std::vector<std::string>;

} // namespace

TEST(CsvRecords, QuotesCommasAndLineBreaks) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Fields> records;
        bool lastClosed;
    } cases[] = {
        {"plain, CRLF", "a,b,c\r\nd,e,f\r\n", {{"a", "b", "c"}, {"d", "e", "f"}}, true},
        {"LF, no end line", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, true},
        {"empty fields", ",x,,\r\n", {{"", "x", "", ""}}, true},
        {"quoted comma", "a,\"1, Road\",c\r\n", {{"a", "1, Road", "c"}}, true},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\r\n", {{"say \"hi\"", "\""}}, true},
        {"line breaks inside quotes", "a,\"one\r\ntwo\nthree\"\r\nb\r\n", {{"a", "one\r\ntwo\nthree"}, {"b"}}, true},
        {"empty lines hold nothing", "\r\n\na\r\n\r\n", {{"a"}}, true},
        {"quote inside a plain field", "ab\"c,d\r\n", {{"ab\"c", "d"}}, true},
        {"text after a closing quote", "\"ab\"cd,e\r\n", {{"abcd", "e"}}, true},
        {"quoted empty field is a record", "\"\"\r\n", {{""}}, true},
        {"lone CR stays in the field", "a\rb,c\r\n", {{"a\rb", "c"}}, true},
        {"quote left open", "a,\"open,\r\nstill", {{"a", "open,\r\nstill"}}, false},
    };
    for (const auto& c : cases) {
        const std::vector<CsvRecord> records = ParseCsvRecords(c.text);
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        for (size_t r = 0; r < records.size(); ++r) EXPECT_EQ(records[r].fields, c.records[r]) << c.name;
        EXPECT_EQ(records.back().closed, c.lastClosed) << c.name;
    }
}

TEST(IeeeCsv, AssignmentsAndBadRows) {
    const std::string text = Header +
                             "MA-L,002272,American Micro-Fuel Device Corp.,2181 Buchanan Loop Ferndale WA US 98248 \r\n"
                             "MA-M,741AE09,Private,\r\n"
                             "MA-S,70B3D5F2F,\"TELEPLATFORMS, Ltd\",\"Polbina st., 3/1 Moscow  RU 109388 \"\r\n"
                             "IAB,0050c27d5, DEUTA-WERKE GmbH ,Paffrather Strasse 140\r\n"
                             "MA-L,ACDE48,\"Two\r\nLines \"\"Inc\"\"\",\"Street\r\nTown\"\r\n"
                             "MA-L,0022,Short Digits,x\r\n"    // bad: 4 digits
                             "MA-L,00227G,Not Hex,x\r\n"       // bad: G
                             "MA-L,002273,,x\r\n"              // bad: no organization
                             "MA-L,002274\r\n"                 // bad: two fields
                             "MA-L,002275,A,B,C\r\n"           // bad: five fields
                             "MA-L,002276,Three Fields\r\n"    // an assignment without an address
                             + Header +                        // a header again is skipped
                             "MA-L,002277,\"Open quote,x\r\n"; // bad: open to the end
    const IeeeCsv file = ParseIeeeCsv(text);
    EXPECT_EQ(file.badRows, 6u);
    const struct {
        const char* registry;
        uint64_t prefix;
        int bits;
        const char* organization;
    } expected[] = {
        {"MA-L", 0x002272, 24, "American Micro-Fuel Device Corp."},
        {"MA-M", 0x741AE09, 28, "Private"},
        {"MA-S", 0x70B3D5F2F, 36, "TELEPLATFORMS, Ltd"},
        {"IAB", 0x0050C27D5, 36, "DEUTA-WERKE GmbH"},
        {"MA-L", 0xACDE48, 24, "Two Lines \"Inc\""},
        {"MA-L", 0x002276, 24, "Three Fields"},
    };
    ASSERT_EQ(file.assignments.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(file.assignments[i].registry, expected[i].registry) << i;
        EXPECT_EQ(file.assignments[i].prefix, expected[i].prefix) << i;
        EXPECT_EQ(file.assignments[i].bits, expected[i].bits) << i;
        EXPECT_EQ(file.assignments[i].organization, expected[i].organization) << i;
    }
    // A byte-order mark before the header, and a file of the header alone.
    EXPECT_EQ(ParseIeeeCsv("\xEF\xBB\xBF" + Header + "MA-L,000000,X,\r\n").assignments.size(), 1u);
    const IeeeCsv headerOnly = ParseIeeeCsv(Header);
    EXPECT_TRUE(headerOnly.assignments.empty());
    EXPECT_EQ(headerOnly.badRows, 0u);
}

TEST(HardwareAddress, Forms) {
    EXPECT_EQ(ParseHardwareAddress("00-1A-2B-3C-4D-5E"), 0x001A2B3C4D5Eu);
    EXPECT_EQ(ParseHardwareAddress("00:1a:2b:3c:4d:5e"), 0x001A2B3C4D5Eu);
    EXPECT_EQ(ParseHardwareAddress("001A2B3C4D5E"), 0x001A2B3C4D5Eu);
    for (const char* bad : {"", "00-1A-2B-3C-4D", "00-1A:2B-3C-4D-5E", "00-1A-2B-3C-4D-5G", "00.1A.2B.3C.4D.5E",
                            "001A2B3C4D5", "00-1A-2B-3C-4D-5E-"})
        EXPECT_FALSE(ParseHardwareAddress(bad)) << bad;
}

TEST(ListDate, LastUpdateAndDays) {
    EXPECT_EQ(ParseLastUpdate("1661630937\n"), 1661630937);
    EXPECT_EQ(ParseLastUpdate(" 0 \r\n"), 0);
    for (const char* bad : {"", "\n", "-5", "12a", "2022-08-27", "123456789012"})
        EXPECT_FALSE(ParseLastUpdate(bad)) << bad;
    EXPECT_EQ(ListDateText(1661630937), "2022-08-27");
    EXPECT_EQ(ListDateText(0), "1970-01-01");
    EXPECT_EQ(ListDateText(951782400), "2000-02-29");
}

TEST(VendorLabel, LongestAssignmentFirstAndEveryLabel) {
    VendorList list;
    list.add(ParseIeeeCsv(Header + "MA-S,70B3D5F2F,Thirty-Six Bits Ltd,\r\n"
                                   "IAB,0050C27D5,Old Block GmbH,\r\n"
                                   "MA-S,70B3D5F2F,Later Duplicate,\r\n"));
    list.add(ParseIeeeCsv(Header + "MA-M,741AE09,Private,\r\n"
                                   "MA-M,208593B,Twenty-Eight Bits LLC,\r\n"));
    list.add(ParseIeeeCsv(Header + "MA-L,70B3D5,IEEE Registration Authority,\r\n"
                                   "MA-L,208593,Parent Of The Block,\r\n"
                                   "MA-L,002272,Twenty-Four Bits Corp.,\r\n"
                                   "MA-L,ACDE48,Private,\r\n"));
    list.setDate("2022-08-27");
    EXPECT_EQ(list.size(), 8u);
    const struct {
        const char* address;
        std::string label;
    } cases[] = {
        {"00-22-72-01-02-03", "Twenty-Four Bits Corp."},
        {"20-85-93-B0-00-01", "Twenty-Eight Bits LLC"}, // beats its 24-bit parent
        {"20-85-93-C0-00-01", "Parent Of The Block"},   // the parent's own part
        {"70-B3-D5-F2-F1-23", "Thirty-Six Bits Ltd"},   // the first file's, beating its 24-bit parent
        {"70-B3-D5-F3-01-23", "IEEE Registration Authority"},
        {"00:50:C2:7D:5F:FF", "Old Block GmbH"},
        {"74-1A-E0-9A-BC-DE", "Private assignment"},
        {"AC-DE-48-00-11-22", "Private assignment"},
        {"00-11-22-33-44-55", "Not in the vendor list of 2022-08-27"},
        {"02-22-72-01-02-03", "Locally administered (randomised) address"},
        {"DA-A1-19-00-00-01", "Locally administered (randomised) address"},
        {"01-00-5E-00-00-FB", "Group address"},
        {"33-33-00-00-00-01", "Group address"}, // group before local
        {"FF-FF-FF-FF-FF-FF", "Group address"},
        {" 00-22-72-01-02-03 ", "Twenty-Four Bits Corp."},
        {"", "Not a hardware address"},
        {"gateway", "Not a hardware address"},
    };
    for (const auto& c : cases) EXPECT_EQ(VendorLabel(list, c.address), c.label) << c.address;

    const VendorList none;
    EXPECT_EQ(VendorLabel(none, "00-22-72-01-02-03"), "No vendor list installed");
    EXPECT_EQ(VendorLabel(none, "02-22-72-01-02-03"), "Locally administered (randomised) address");
    EXPECT_EQ(VendorLabel(none, "01-22-72-01-02-03"), "Group address");
}
