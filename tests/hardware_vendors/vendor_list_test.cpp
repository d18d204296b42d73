// The IEEE registry files read as CSV (RFC 4180) and the vendor list's look-up:
// longest assignment first, and a label for every address, never a blank.
#include "hardware_vendors/ieee_csv.hpp"
#include "hardware_vendors/vendor_list.hpp"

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

// A quote left open ends its record as one bad row at the next line that starts
// an assignment's row, or once the record is longer than a record may be; the
// rows after it are read.
TEST(IeeeCsv, AStrayQuoteCostsOneRow) {
    const std::string longLine(MaxCsvRecordBytes + 10, 'a');
    const struct {
        const char* name;
        std::string text;
        std::vector<uint64_t> prefixes;
        size_t badRows;
    } rows[] = {
        {"open in the organization",
         "MA-L,000001,\"Stray Corp,Road\r\nMA-L,000002,Next,\r\nMA-L,000003,Last,\r\n",
         {2, 3},
         1},
        {"open in the address", "MA-L,000001,Corp,\"Road\r\nMA-S,70B3D5F2F,Next,\r\n", {0x70B3D5F2F}, 1},
        {"lines of text after it",
         "MA-L,000001,\"Stray\r\nmore text\r\nand more\r\nIAB,0050C27D5,Next,\r\n",
         {0x0050C27D5},
         1},
        {"a line break inside quotes is no stray",
         "MA-L,000001,\"Two\r\nLines\",x\r\nMA-L,000002,Next,\r\n",
         {1, 2},
         0},
        {"open past the longest record",
         "MA-L,000001,\"Stray\n" + longLine + "\n" + longLine + "\nx,y\nMA-L,000002,B,\n",
         {2},
         1},
        {"a line past the longest record", longLine + "\nMA-L,000002,Next,\n", {2}, 1},
        {"open at the end", "MA-L,000002,Next,\r\nMA-L,000001,\"Stray\r\n", {2}, 1},
    };
    for (const auto& row : rows) {
        const IeeeCsv file = ParseIeeeCsv(Header + row.text);
        std::vector<uint64_t> prefixes;
        for (const IeeeAssignment& a : file.assignments) prefixes.push_back(a.prefix);
        EXPECT_EQ(prefixes, row.prefixes) << row.name;
        EXPECT_EQ(file.badRows, row.badRows) << row.name;
    }
}

// Fed in pieces of any size, the reader gives what the whole text gives.
TEST(IeeeCsv, PiecesOfAnySize) {
    const std::string text = Header + "MA-L,002272,Plain,Road\r\nMA-S,70B3D5F2F,\"Quoted, \"\"Ltd\"\"\",\"1 Road\r\n"
                                      "Town\"\r\nMA-L,0022,Bad,x\r\nMA-L,000001,\"Stray\r\nMA-L,ACDE48,Last,\r\n";
    const IeeeCsv whole = ParseIeeeCsv(text);
    ASSERT_EQ(whole.assignments.size(), 3u);
    EXPECT_EQ(whole.badRows, 2u);
    for (size_t size : {1, 2, 3, 7, 64}) {
        std::vector<IeeeAssignment> got;
        IeeeCsvReader reader([&got](IeeeAssignment&& a) { got.push_back(std::move(a)); });
        for (size_t at = 0; at < text.size(); at += size) reader.feed(std::string_view(text).substr(at, size));
        reader.finish();
        ASSERT_EQ(got.size(), whole.assignments.size()) << size;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].prefix, whole.assignments[i].prefix) << size;
            EXPECT_EQ(got[i].organization, whole.assignments[i].organization) << size;
        }
        EXPECT_EQ(reader.badRows(), whole.badRows) << size;
    }
}

// A list keeps at most MaxVendorAssignments, and of a name at most
// MaxOrganizationBytes, cut where a character starts.
TEST(VendorList, KeepsNoMoreThanItsBound) {
    VendorList list;
    IeeeAssignment a{"MA-L", 0, 24, "Maker"};
    for (uint64_t p = 0; p < MaxVendorAssignments; ++p) {
        a.prefix = p;
        ASSERT_TRUE(list.add(a));
    }
    a.prefix = MaxVendorAssignments;
    EXPECT_FALSE(list.add(a));
    a.prefix = 1;
    EXPECT_TRUE(list.add(a)); // already there
    EXPECT_EQ(list.size(), MaxVendorAssignments);

    VendorList names;
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9"; // é, two bytes
    names.add(IeeeAssignment{"MA-L", 0x002272, 24, accented});
    const std::string* kept = names.organizationOf(0x002272000000);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, accented.substr(0, 254));
}

TEST(HardwareAddress, Forms) {
    EXPECT_EQ(HardwareAddress::FromText("00-1A-2B-3C-4D-5E")->bits(), 0x001A2B3C4D5Eu);
    EXPECT_EQ(HardwareAddress::FromText("00:1a:2b:3c:4d:5e")->bits(), 0x001A2B3C4D5Eu);
    EXPECT_EQ(HardwareAddress::FromText("001A2B3C4D5E")->bits(), 0x001A2B3C4D5Eu);
    for (const char* bad : {"", "00-1A-2B-3C-4D", "00-1A:2B-3C-4D-5E", "00-1A-2B-3C-4D-5G", "00.1A.2B.3C.4D.5E",
                            "001A2B3C4D5", "00-1A-2B-3C-4D-5E-"})
        EXPECT_FALSE(HardwareAddress::FromText(bad)) << bad;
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
