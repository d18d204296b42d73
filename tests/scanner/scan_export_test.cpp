// The exports' content without files: the text export's lines, the file names and
// the workbook's layout and column widths.
#include "host_records.hpp"
#include "scanner/result_table.hpp"
#include "scanner/scan_export.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

std::tm Stamp(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Three addresses, the second did not answer, and one never reported.
const std::vector<HostRecord> Mixed = RecordsOf({
    {"10.0.0.1", "3", "alpha.lan", "00-0C-29-3A-4B-5C", "LINUX", "64"},
    {"10.0.0.2", "Dead", "", "", "", ""},
    {"10.0.0.3", "0", "bravo", "00-00-00-00-00-01", "Win2K/XP", "128"},
    {"10.0.0.4", "", "", "", "", ""},
});

} // namespace

TEST(ScanExport, TextHasTheTitleLineAndOneLinePerEntry) {
    EXPECT_EQ(ExportText(Mixed), "No,IP,Ping,Host Name,MAC Address,TTL\r\n"
                                 "1,10.0.0.1,3,alpha.lan,00-0C-29-3A-4B-5C,64\r\n"
                                 "2,10.0.0.2,Dead,,,\r\n"
                                 "3,10.0.0.3,0,bravo,00-00-00-00-00-01,128\r\n"
                                 "4,10.0.0.4,,,,\r\n");
    EXPECT_EQ(ExportText({}), "No,IP,Ping,Host Name,MAC Address,TTL\r\n");
}

TEST(ScanExport, ValuesAreTakenAsStored) {
    // Nothing is trimmed or escaped: a comma in a host name stays a comma.
    const ScanRecord odd{" 10.0.0.9", "12 ", "a,b", "", "Unix", "255"};
    const Fields expected{{"No", FieldKind::Number, "257"},     {"IP", FieldKind::Text, " 10.0.0.9"},
                          {"Ping", FieldKind::Text, "12 "},     {"Host Name", FieldKind::Text, "a,b"},
                          {"MAC Address", FieldKind::Text, ""}, {"TTL", FieldKind::Text, "255"}};
    EXPECT_EQ(ExportFields(HostRecordOf(odd), 256), expected);
}

TEST(ScanExport, ExportedTextShowsWhatBreaksAFileAsReplacement) {
    const std::string R = "\xEF\xBF\xBD"; // U+FFFD
    const struct {
        const char* name;
        std::string value, shown;
    } rows[] = {
        {"a host name", "alpha.lan", "alpha.lan"},
        {"UTF-8 kept", "b\xC3\xBCro-\xE6\x9D\xB1", "b\xC3\xBCro-\xE6\x9D\xB1"},
        {"commas and blanks kept", " a,b ", " a,b "},
        {"a byte that is no UTF-8", "b\xFCro-pc", "b" + R + "ro-pc"},
        {"CR and LF", "evil\r\n8", "evil" + R + R + "8"},
        {"other C0 controls and DEL", "\x01\t\x1F\x7F", R + R + R + R},
        {"C1 controls, NEL among them", "a\xC2\x85z\xC2\x80\xC2\x9F", "a" + R + "z" + R + R},
        {"beyond C1 kept", "\xC2\xA0\xC3\xBF", "\xC2\xA0\xC3\xBF"},
        {"line and paragraph separators", "\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xA7", R + "|" + R + "|\xE2\x80\xA7"},
        {"non-characters U+FFFE, U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", R + R + R},
    };
    for (const auto& row : rows) EXPECT_EQ(ExportedText(row.value), row.shown) << row.name;
}

TEST(ScanExport, EveryEntryIsOneLineWhateverItsValues) {
    const std::string R = "\uFFFD";
    const std::vector<HostRecord> forged = RecordsOf({
        {"10.0.0.1", "1", "evil\r\n2", "", "LINUX", "64"},
        {"10.0.0.2", "1\r", "a\vb\fc\u0085d\u2028e", "\n", "", "64\n"},
    });
    const std::string lines[] = {
        "No,IP,Ping,Host Name,MAC Address,TTL",
        "1,10.0.0.1,1,evil" + R + R + "2,,64",
        "2,10.0.0.2,1" + R + ",a" + R + "b" + R + "c" + R + "d" + R + "e," + R + ",64" + R,
    };
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    EXPECT_EQ(ExportText(forged), expected);
}

TEST(ScanExport, FileNamesSayWhatAndWhen) {
    const std::tm t = Stamp(2026, 12, 22, 9, 5, 59);
    EXPECT_EQ(ExportFileName(t, 1, "txt"), "Vorlan scan 2026-12-22 09.05.txt");
    EXPECT_EQ(ExportFileName(t, 2, "xlsx"), "Vorlan scan 2026-12-22 09.05 (2).xlsx");
    EXPECT_EQ(ExportFileName(Stamp(2027, 1, 1, 0, 0, 0), 11, "txt"), "Vorlan scan 2027-01-01 00.00 (11).txt");
}

// What the hosts give on the local link fills the Host Name and MAC Address cells
// the reports left empty, in the table and both exports alike; switched off, every
// cell is the report's text as it was. A report's own name and address always win.
TEST(ScanExport, DetailsFromTheLinkFillOnlyEmptyCells) {
    const NameDetails mdns{"mDNS", "box7.local", {"_workstation._tcp"}, ""};
    const NameDetails llmnr{"LLMNR", "box8", {}, ""};
    const auto link = [](uint64_t bits) { return std::optional(HardwareAddress::FromBits(bits)); };
    const std::vector<HostRecord> snapshot = {
        HostRecordOf({"10.0.0.1", "1", "", "", "LINUX", "64"}, &mdns, std::nullopt, link(0x020000000001)),
        HostRecordOf({"10.0.0.2", "No echo", "", "", "", ""}, &llmnr, std::nullopt, link(0x020000000002)),
        HostRecordOf({"10.0.0.3", "2", "dns.lan", "00-0C-29-3A-4B-5C", "LINUX", "64"}, &mdns, std::nullopt,
                     link(0x020000000003)),
        HostRecordOf({"10.0.0.4", "3", "", "", "LINUX", "64"}),
        HostRecordOf({"10.0.0.5", "Dead", "", "", "", ""}, &mdns, std::nullopt, link(0x020000000005)),
    };
    const std::string head = "No,IP,Ping,Host Name,MAC Address,TTL\r\n";
    EXPECT_EQ(ExportText(snapshot, ShownDetails::WithLink), head + "1,10.0.0.1,1,box7.local,02-00-00-00-00-01,64\r\n"
                                                                   "2,10.0.0.2,No echo,box8,02-00-00-00-00-02,\r\n"
                                                                   "3,10.0.0.3,2,dns.lan,00-0C-29-3A-4B-5C,64\r\n"
                                                                   "4,10.0.0.4,3,,,64\r\n"
                                                                   "5,10.0.0.5,Dead,,,\r\n");
    EXPECT_EQ(ExportText(snapshot, ShownDetails::Report), head + "1,10.0.0.1,1,,,64\r\n"
                                                                 "2,10.0.0.2,No echo,,,\r\n"
                                                                 "3,10.0.0.3,2,dns.lan,00-0C-29-3A-4B-5C,64\r\n"
                                                                 "4,10.0.0.4,3,,,64\r\n"
                                                                 "5,10.0.0.5,Dead,,,\r\n");
    for (const ShownDetails details : {ShownDetails::Report, ShownDetails::WithLink}) {
        const std::vector<Cell> cells = WorkbookCells(snapshot, details);
        for (size_t i = 0; i < snapshot.size(); ++i) {
            const ScanRecord shown = ShownTexts(snapshot[i], details);
            const RowView row = EntryRow(snapshot[i], int32_t(i), details);
            EXPECT_EQ(row.hostName, shown.hostName);
            EXPECT_EQ(row.macAddress, shown.macAddress);
            const auto cell = [&](int column) {
                for (const Cell& c : cells)
                    if (c.row == WorkbookEntryRow(i) && c.column == column) return c.value;
                return std::string("(none)");
            };
            EXPECT_EQ(cell(4), shown.hostName);
            EXPECT_EQ(cell(5), shown.macAddress);
        }
    }
}

TEST(ScanExport, WorkbookRows) {
    EXPECT_EQ(WorkbookEntryRow(0), 2);
    EXPECT_EQ(WorkbookEntryRow(255), 257);
    EXPECT_EQ(WorkbookDateRow(0), 1); // no entry: the date stands alone in row 1
    EXPECT_EQ(WorkbookDateRow(1), 4);
    EXPECT_EQ(WorkbookDateRow(256), 259); // one empty row (258) below the last entry
    EXPECT_EQ(WorkbookDateText(Stamp(2026, 2, 3, 4, 5, 6)), "2026-02-03 04:05:06");
}

TEST(ScanExport, ShownWidth) {
    const struct {
        const char* text;
        double width;
    } rows[] = {
        {"", 0},     {"64", 2},  {"10.0.0.1", 6.5}, {"Dead", 4.25},
        {"mw", 3},   {"MAC", 4}, {"ili", 1.5},      {"über", 4}, // ü is one character of two bytes
        {"東京", 2},
    };
    for (const auto& row : rows) EXPECT_DOUBLE_EQ(ShownWidth(row.text), row.width) << row.text;
}

TEST(ScanExport, ColumnWidthsFitTheWidestText) {
    const std::string date = "2026-12-22 10:15:00";
    const std::vector<HostRecord>& records = Mixed;
    const auto widths = WorkbookColumnWidths(WorkbookCells(records), date);
    ASSERT_EQ(widths.size(), 8u);
    // Every column that holds something is at least as wide as its widest text
    // and a digit more, and at most a quarter beyond that.
    std::array<double, 6> widest{};
    for (size_t k = 0; k < 6; ++k) widest[k] = ShownWidth(ExportTitles[k]);
    for (size_t i = 0; i < records.size(); ++i) {
        const Fields fields = ExportFields(records[i], i);
        for (size_t k = 0; k < 6; ++k) widest[k] = std::max(widest[k], ShownWidth(fields[k].value));
    }
    widest[1] = std::max(widest[1], ShownWidth(date)); // the date sits in column B
    for (size_t k = 0; k < 6; ++k) {
        ASSERT_TRUE(widths[k].has_value()) << k;
        EXPECT_GE(*widths[k], widest[k] + 1) << k;
        EXPECT_LT(*widths[k], widest[k] + 1.25) << k;
    }
    EXPECT_FALSE(widths[6].has_value()); // G and H hold nothing: standard width
    EXPECT_FALSE(widths[7].has_value());
    EXPECT_GT(*widths[4], *widths[0]); // "00-0C-29-3A-4B-5C" against "No"

    // Without entries only the date's column is fitted.
    const auto alone = WorkbookColumnWidths({}, date);
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(alone[k].has_value(), k == 1) << k;
}
