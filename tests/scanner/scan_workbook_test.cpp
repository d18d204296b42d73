// The spreadsheet export's workbook, written with libxlsxwriter and read back cell
// by cell with openpyxl.
#include "host_records.hpp"
#include "scanner/scan_workbook.hpp"

#include "scanner/scan_export.hpp"
#include "scanner/scan_run.hpp"
#include "temp_folder.hpp"
#include "workbook_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace vorlan;
using vorlan::testing::ReadWorkbook;
using vorlan::testing::WorkbookCell;

namespace {

class ScanWorkbook : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp_.path() + "/" + name; }

    vorlan::testing::TempFolder temp_{"workbook"};
};

std::tm Now() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 22;
    t.tm_hour = 10;
    t.tm_min = 15;
    t.tm_sec = 7;
    return t;
}

std::string Column(size_t k) { return std::string(1, char('A' + k)); }

WorkbookCell Text(const std::string& value) { return {"str", value, "General"}; }
WorkbookCell Number(int value) { return {"int", std::to_string(value), "General"}; }
const WorkbookCell DateCell{"datetime", "2026-12-22 10:15:07", "yyyy-mm-dd hh:mm:ss"};

} // namespace

TEST_F(ScanWorkbook, MixedScanCellByCell) {
    const ScanResults snapshot = RecordsOf({
        {"10.0.0.1", "3", "alpha.lan", "00-0C-29-3A-4B-5C", "LINUX", "64"},
        {"10.0.0.2", "Dead", "", "", "", ""},
        {"10.0.0.3", "12", "", "", "Win2K/XP", "128"},
        {"10.0.0.4", "", "", "", "", ""}, // never reported
    });
    const WorkbookResult result = WriteScanWorkbook(path("mixed.xlsx"), snapshot, Now());
    ASSERT_TRUE(result.written) << result.error;
    const auto book = ReadWorkbook(path("mixed.xlsx"));
    ASSERT_TRUE(book.read) << book.output;

    std::map<std::string, WorkbookCell> expected = {
        {"A1", Text("No")},
        {"B1", Text("IP")},
        {"C1", Text("Ping")},
        {"D1", Text("Host Name")},
        {"E1", Text("MAC Address")},
        {"F1", Text("TTL")},
        {"A2", Number(1)},
        {"B2", Text("10.0.0.1")},
        {"C2", Text("3")}, // round-trip digits and TTLs are text, as exported
        {"D2", Text("alpha.lan")},
        {"E2", Text("00-0C-29-3A-4B-5C")},
        {"F2", Text("64")},
        {"A3", Number(2)},
        {"B3", Text("10.0.0.2")},
        {"C3", Text("Dead")},
        {"A4", Number(3)},
        {"B4", Text("10.0.0.3")},
        {"C4", Text("12")},
        {"F4", Text("128")}, // sysType is not exported
        {"A5", Number(4)},
        {"B5", Text("10.0.0.4")},
        {"B7", DateCell}, // row 6 stays empty
    };
    EXPECT_EQ(book.cells, expected) << book.output;
    EXPECT_EQ(book.rows, 7);

    // A to F fitted to their widest text, the date in B included; G and H hold
    // nothing and keep the standard width. The file holds the width with the
    // cell's padding (about 0.7 digits) added.
    const auto widths = WorkbookColumnWidths(WorkbookCells(snapshot), "2026-12-22 10:15:07");
    for (size_t k = 0; k < 6; ++k) {
        ASSERT_TRUE(book.widths.count(Column(k))) << Column(k) << "\n" << book.output;
        EXPECT_GE(book.widths.at(Column(k)), *widths[k]) << Column(k);
        EXPECT_LT(book.widths.at(Column(k)), *widths[k] + 1) << Column(k);
    }
    EXPECT_FALSE(book.widths.count("G"));
    EXPECT_FALSE(book.widths.count("H"));
    EXPECT_GT(book.widths.at("B"), 8.43); // wider than standard: the date would not fit
}

TEST_F(ScanWorkbook, TwoHundredFiftySixEntriesLeaveRow258Empty) {
    ScanResults snapshot;
    for (int i = 0; i < 256; ++i)
        snapshot.push_back(HostRecordOf({"10.1.0." + std::to_string(i), "1", "", "", "", "64"}));
    ASSERT_TRUE(WriteScanWorkbook(path("full.xlsx"), snapshot, Now()).written);
    const auto book = ReadWorkbook(path("full.xlsx"));
    ASSERT_TRUE(book.read) << book.output;
    EXPECT_EQ(book.cells.at("A1"), Text("No"));
    for (int i = 0; i < 256; ++i) {
        const std::string row = std::to_string(i + 2);
        EXPECT_EQ(book.cells.at("A" + row), Number(i + 1)) << row;
        EXPECT_EQ(book.cells.at("B" + row), Text("10.1.0." + std::to_string(i))) << row;
    }
    for (size_t k = 0; k < 8; ++k) EXPECT_FALSE(book.cells.count(Column(k) + "258")) << k;
    EXPECT_EQ(book.cells.at("B259"), DateCell);
    EXPECT_EQ(book.cells.size(), 6 + 256 * 4 + 1); // No, IP, Ping, TTL per entry
    EXPECT_EQ(book.rows, 259);
}

TEST_F(ScanWorkbook, NoEntryGivesTheDateInRowOne) {
    ASSERT_TRUE(WriteScanWorkbook(path("empty.xlsx"), {}, Now()).written);
    const auto book = ReadWorkbook(path("empty.xlsx"));
    ASSERT_TRUE(book.read) << book.output;
    EXPECT_EQ(book.cells, (std::map<std::string, WorkbookCell>{{"B1", DateCell}})) << book.output;
    EXPECT_EQ(book.rows, 1);
    EXPECT_TRUE(book.widths.count("B")); // wide enough for the date
}

TEST_F(ScanWorkbook, UnwritablePathFailsAndLeavesNothing) {
    const ScanResults snapshot = RecordsOf({{"10.0.0.1", "1", "", "", "", "64"}});
    const struct {
        const char* name;
        std::string path;
    } rows[] = {
        {"missing folder", path("no-such-folder/x.xlsx")},
        {"a folder in the way", path("")},
    };
    for (const auto& row : rows) {
        const WorkbookResult result = WriteScanWorkbook(row.path, snapshot, Now());
        EXPECT_FALSE(result.written) << row.name;
        EXPECT_FALSE(result.error.empty()) << row.name;
    }
    ASSERT_TRUE(std::filesystem::is_directory(temp_.path()));
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

// A Latin-1 name from a hosts file and forged reports, filed by the intake and
// exported both ways: every name arrives as valid UTF-8, control characters show
// as U+FFFD, each entry stays one line of the text, and the workbook reads back.
TEST_F(ScanWorkbook, HostileNamesThroughTheIntakeToBothExports) {
    const std::string R = "\xEF\xBF\xBD"; // U+FFFD
    ResultRoute route;
    route.messageMode = MessageMode::Scan;
    ScanRun run;
    std::vector<std::string> addresses;
    for (int i = 1; i <= 5; ++i) addresses.push_back("10.0.0." + std::to_string(i));
    run.reset(addresses);
    const ScanIntakeState& scan = run.intake();
    const std::string reports[] = {
        "0,3,64,b\xFCro-pc,00-0C-29-3A-4B-5C",
        "1,3,64,evil\r\n9,Dead", // a name that would forge a line "9,Dead,64"
        "2,3,64,bell\x07\x1B[31m,",
        "3,3,64,\xEF\xBF\xBF\xEF\xBF\xBE,", // U+FFFF and U+FFFE, which XML forbids
        "4,3,64,\xE6\x9D\xB1\xE4\xBA\xAC.lan,",
    };
    for (const std::string& report : reports) ReceiveCopyData(3, report, uint32_t(report.size()), route, run);
    const std::string names[] = {"b" + R + "ro-pc", "evil" + R + R + "9", "bell" + R + R + "[31m", R + R,
                                 "\xE6\x9D\xB1\xE4\xBA\xAC.lan"};

    const std::string text = ExportText(scan.results);
    std::string expected = "No,IP,Ping,Host Name,MAC Address,TTL\r\n";
    const std::string macs[] = {"00-0C-29-3A-4B-5C", "Dead", "", "", ""};
    for (size_t i = 0; i < 5; ++i)
        expected +=
            std::to_string(i + 1) + ",10.0.0." + std::to_string(i + 1) + ",3," + names[i] + "," + macs[i] + ",64\r\n";
    EXPECT_EQ(text, expected);

    const WorkbookResult result = WriteScanWorkbook(path("hostile.xlsx"), scan.results, Now());
    ASSERT_TRUE(result.written) << result.error;
    const auto book = ReadWorkbook(path("hostile.xlsx"));
    ASSERT_TRUE(book.read) << book.output;
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(book.cells.at("D" + std::to_string(i + 2)), Text(names[i])) << i;
    EXPECT_EQ(book.cells.at("E3"), Text("Dead"));
    EXPECT_EQ(book.rows, 8);
}
