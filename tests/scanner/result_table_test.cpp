// The result table without widgets: the rows a scroll value shows, their texts and
// colours, the counters, the "OK" mark, the scroll range and the filter.
#include "host_records.hpp"
#include "scanner/result_table.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

// A scan of `count` addresses 10.0.x.y; reported entries get their Ping.
ScanIntakeState Scan(int32_t count) {
    ScanIntakeState scan;
    for (int32_t i = 0; i < count; ++i)
        scan.results.push_back(
            HostRecordOf({"10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "", "", "", "", ""}));
    return scan;
}

void Report(ScanIntakeState& scan, int32_t entry, const std::string& ping) {
    ScanRecord& record = scan.results[size_t(entry)].texts;
    record.ping = ping;
    if (ping != "Dead") {
        record.ttl = "64";
        record.hostName = "host" + std::to_string(entry);
        record.macAddress = "00-0C-29-3A-4B-5C";
        ++scan.activeCount;
    } else {
        ++scan.deadCount;
    }
    scan.results[size_t(entry)] = HostRecordOf(record);
    ++scan.receivedCount;
}

std::vector<std::string> Numbers(const TableView& view) {
    std::vector<std::string> numbers;
    for (const auto& row : view.rows) numbers.push_back(row.number);
    return numbers;
}

std::vector<std::string> NumbersFrom(int first, int last) {
    std::vector<std::string> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(std::to_string(n) + ".");
    return numbers;
}

} // namespace

TEST(ResultTable, ScrollRangeFollowsTheEntryCount) {
    const std::vector<std::pair<int32_t, ScrollRange>> rows = {
        {0, {0, 0, 1, 26}},      {1, {0, 0, 1, 26}},          {10, {9, 9, 1, 26}},
        {25, {24, 24, 1, 26}},   {26, {25, 25, 1, 26}},       {27, {25, 26, 1, 26}},
        {256, {25, 255, 1, 26}}, {32768, {25, 32767, 1, 26}}, // the scroll bar's 16 bits hold the largest scan
    };
    for (const auto& [entries, range] : rows) EXPECT_EQ(ScrollRangeFor(entries), range) << entries;
}

TEST(ResultTable, RowChoice) {
    struct Row {
        const char* name;
        int32_t value, maximum, dispatched, total;
        size_t available;
        RowChoice rows;
    };
    const std::vector<Row> rows = {
        {"nothing dispatched yet", 0, 0, 0, 0, 256, {0, 0}},
        {"10 entries, finished", 9, 9, 10, 10, 10, {0, 10}},
        {"256 untouched: the newest 26", 255, 255, 256, 256, 256, {230, 26}},
        {"during dispatch, following", 99, 99, 100, 0, 256, {74, 26}},
        {"during dispatch, scrolled by the user", 40, 120, 121, 0, 256, {15, 26}},
        {"finished, scrolled to 40", 40, 255, 256, 256, 256, {15, 26}},
        {"the lowest scroll value", 25, 255, 256, 256, 256, {0, 26}},
        {"a value below 25 with more than 25 dispatched", 3, 255, 256, 256, 256, {0, 26}},
        {"a value below 25 with 26 dispatched", 3, 25, 26, 26, 26, {0, 26}},
        {"a value below 25 with 25 dispatched", 3, 24, 25, 25, 25, {0, 4}},
        {"a value below 25 with 24 dispatched", 3, 23, 24, 24, 24, {0, 24}},
        {"small scan during dispatch", 4, 4, 5, 0, 10, {0, 5}},
        {"25 entries, finished", 24, 24, 25, 25, 25, {0, 25}},
        {"26 entries, finished", 25, 25, 26, 26, 26, {0, 26}},
        {"entries missing from the results stay unused", 40, 255, 256, 256, 30, {15, 15}},
        {"no results at all", 40, 255, 256, 256, 0, {0, 0}},
    };
    for (const auto& row : rows) {
        ScanProgress progress;
        progress.dispatchedCount = row.dispatched;
        progress.dispatchTotal = row.total;
        EXPECT_EQ(ChooseRows(row.value, row.maximum, progress, row.available), row.rows) << row.name;
    }
}

TEST(ResultTable, RowTextsAndColours) {
    struct Row {
        const char* name;
        ScanRecord record;
        RowView view;
    };
    const std::vector<Row> rows = {
        {"not reported yet",
         {"10.0.0.8", "", "", "", "", ""},
         {"8.", "10.0.0.8", "Ping ...", "", "", "", RowKind::Pending}},
        {"dead", {"10.0.0.8", "Dead", "", "", "", ""}, {"8.", "10.0.0.8", "Dead", "", "", "", RowKind::Dead}},
        {"dead, blanks around",
         {"10.0.0.8", " Dead ", "", "", "", ""},
         {"8.", "10.0.0.8", "Dead", "", "", "", RowKind::Dead}},
        {"blanks only: not reported",
         {"10.0.0.8", "  ", "", "", "", ""},
         {"8.", "10.0.0.8", "Ping ...", "", "", "", RowKind::Pending}},
        {"answered",
         {"10.0.0.8", "12", "PC1", "00-0C-29-3A-4B-5C", "Win2K/XP", "128"},
         {"8.", "10.0.0.8", "12 ms", "PC1", "00-0C-29-3A-4B-5C", "128", RowKind::Answered}},
        {"a round trip of 0",
         {"10.0.0.8", "0", "", "", "", "64"},
         {"8.", "10.0.0.8", "0 ms", "", "", "64", RowKind::Answered}},
        {"present without an echo reply",
         {"10.0.0.8", "No echo", "PC1", "00-0C-29-3A-4B-5C", "", ""},
         {"8.", "10.0.0.8", "No echo", "PC1", "00-0C-29-3A-4B-5C", "", RowKind::Present}},
    };
    for (const auto& row : rows) EXPECT_EQ(EntryRow(HostRecordOf(row.record), 7), row.view) << row.name;
    EXPECT_EQ(EntryRow({}, 32767).number, "32768.");

    EXPECT_EQ(RowColour(RowKind::Unused), (Rgb{192, 255, 255}));
    EXPECT_EQ(RowColour(RowKind::Pending), (Rgb{255, 192, 255}));
    EXPECT_EQ(RowColour(RowKind::Dead), (Rgb{255, 255, 192}));
    EXPECT_EQ(RowColour(RowKind::Answered), (Rgb{128, 255, 128}));
    EXPECT_EQ(RowColour(RowKind::Present), (Rgb{150, 200, 255}));
}

TEST(ResultTable, ScanOf256UntouchedShowsTheLast26) {
    ScanIntakeState scan = Scan(256);
    for (int32_t i = 0; i < 256; ++i) Report(scan, i, i % 85 == 0 ? "Dead" : std::to_string(i % 7));
    ScanProgress progress{256, 256, 0, false, false};
    const ScrollRange range = ScrollRangeFor(progress.dispatchedCount);
    const TableView view = DrawTable(scan, progress, range.maximum, range.maximum);
    EXPECT_EQ(Numbers(view), NumbersFrom(231, 256));
    EXPECT_EQ(view.rows.front().ip, "10.0.0.230");
    EXPECT_EQ(view.rows.back().ip, "10.0.0.255");
    EXPECT_EQ(view.rows[25].kind, RowKind::Dead); // entry 255 = 3 x 85
    EXPECT_EQ(view.counters, (CounterTexts{"252", "/", "4"}));
    EXPECT_TRUE(view.showOk);
}

TEST(ResultTable, CountersAndTheOkMark) {
    ScanIntakeState scan = Scan(10);
    ScanProgress progress;
    // Before the first entry is passed nothing is drawn: the counters keep the
    // captions the start emptied.
    TableView none = DrawTable(scan, progress, 0, 0);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_FALSE(none.counters.has_value());
    EXPECT_FALSE(none.showOk);

    progress.dispatchedCount = 10;
    for (int32_t i = 0; i < 9; ++i) Report(scan, i, i < 3 ? "Dead" : "1");
    EXPECT_FALSE(DrawTable(scan, progress, 9, 9).showOk) << "still dispatching (DispatchTotal 0)";
    progress.dispatchTotal = 10;
    TableView waiting = DrawTable(scan, progress, 9, 9);
    EXPECT_EQ(waiting.counters, (CounterTexts{"6", "/", "3"}));
    EXPECT_FALSE(waiting.showOk) << "one report missing";
    EXPECT_EQ(waiting.rows[9].ping, "Ping ...");
    Report(scan, 9, "1");
    EXPECT_TRUE(DrawTable(scan, progress, 9, 9).showOk);
    ++scan.receivedCount; // a late report beyond the dispatched ones
    EXPECT_TRUE(DrawTable(scan, progress, 9, 9).showOk);
    progress.scanFinished = true;
    EXPECT_FALSE(DrawTable(scan, progress, 9, 9).showOk) << "scrolling after the finish keeps the link caption";
}

TEST(ResultTable, FilterModes) {
    EXPECT_EQ(FilterModeFromName("Active"), FilterMode::Active);
    EXPECT_EQ(FilterModeFromName("Inactive"), FilterMode::Inactive);
    EXPECT_EQ(FilterModeFromName("All"), FilterMode::All);
    EXPECT_EQ(FilterModeFromName("active"), FilterMode::All);
    EXPECT_EQ(FilterModeFromName(""), FilterMode::All);
}

// After a scan of 256 with 3 dead, 250 answering and 3 never reported.
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        scan_ = Scan(256);
        for (int32_t i = 0; i < 256; ++i) {
            if (i == 10 || i == 100 || i == 200)
                Report(scan_, i, "Dead");
            else if (i != 5 && i != 6 && i != 7)
                Report(scan_, i, std::to_string(i % 4));
        }
        snapshot_ = scan_.results;
        progress_ = {256, 256, 2, true, true};
    }
    TableView draw() {
        const ScrollRange range = ScrollRangeFor(progress_.dispatchedCount);
        return DrawTable(scan_, progress_, range.maximum, range.maximum);
    }

    ScanIntakeState scan_;
    ScanResults snapshot_;
    ScanProgress progress_;
};

TEST_F(FilterTest, InactiveShowsTheDeadNumberedFromOne) {
    ASSERT_TRUE(ApplyFilter(FilterMode::Inactive, snapshot_, scan_, progress_));
    EXPECT_EQ(progress_.dispatchedCount, 3);
    EXPECT_EQ(progress_.dispatchTotal, 3);
    EXPECT_EQ(scan_.receivedCount, 0);
    EXPECT_EQ(progress_.okTicks, 0);
    EXPECT_TRUE(progress_.scanFinished);
    EXPECT_TRUE(progress_.userScrolled) << "the program's own changes never count as the user's";
    EXPECT_EQ(ScrollRangeFor(3), (ScrollRange{2, 2, 1, 26}));
    const TableView view = draw();
    EXPECT_EQ(Numbers(view), NumbersFrom(1, 3));
    for (const auto& row : view.rows) EXPECT_EQ(row.kind, RowKind::Dead);
    EXPECT_EQ(view.rows[1].ip, "10.0.0.100");
    EXPECT_EQ(view.counters, (CounterTexts{"250", "/", "3"})) << "the counters keep the whole scan's figures";
    EXPECT_FALSE(view.showOk);
}

TEST_F(FilterTest, FiltersDoNotStack) {
    ASSERT_TRUE(ApplyFilter(FilterMode::Inactive, snapshot_, scan_, progress_));
    ASSERT_TRUE(ApplyFilter(FilterMode::Active, snapshot_, scan_, progress_));
    EXPECT_EQ(scan_.results.size(), 250u);
    for (const auto& record : scan_.results) EXPECT_EQ(EntryKind(record), RowKind::Answered);
    EXPECT_EQ(scan_.results.front().texts.ip, "10.0.0.0");
    EXPECT_EQ(scan_.results[5].texts.ip, "10.0.0.8"); // 5, 6 and 7 were never reported
    const TableView view = draw();
    EXPECT_EQ(Numbers(view), NumbersFrom(225, 250));
    EXPECT_EQ(view.counters, (CounterTexts{"250", "/", "3"}));

    ASSERT_TRUE(ApplyFilter(FilterMode::All, snapshot_, scan_, progress_));
    EXPECT_EQ(scan_.results, snapshot_);
    EXPECT_EQ(progress_.dispatchedCount, 256);
}

TEST_F(FilterTest, NothingChangesWithoutAFinishedScan) {
    // No scan finished since the start of the program, or one is running: the
    // start emptied the snapshot.
    const ScanIntakeState before = scan_;
    const ScanProgress progressBefore = progress_;
    for (auto mode : {FilterMode::Active, FilterMode::Inactive, FilterMode::All}) {
        EXPECT_FALSE(ApplyFilter(mode, {}, scan_, progress_));
        EXPECT_EQ(scan_.results, before.results);
        EXPECT_EQ(scan_.receivedCount, before.receivedCount);
        EXPECT_EQ(progress_.dispatchedCount, progressBefore.dispatchedCount);
        EXPECT_EQ(progress_.dispatchTotal, progressBefore.dispatchTotal);
        EXPECT_EQ(progress_.okTicks, progressBefore.okTicks);
    }
}

// A host present without an echo reply is active: Active keeps it beside the
// answering ones, Inactive leaves it out.
TEST_F(FilterTest, ActiveKeepsThePresentWithoutAnEchoReply) {
    snapshot_[20].texts.ping = "No echo";
    snapshot_[20].texts.ttl.clear();
    snapshot_[20] = HostRecordOf(snapshot_[20].texts);
    ASSERT_TRUE(ApplyFilter(FilterMode::Active, snapshot_, scan_, progress_));
    EXPECT_EQ(scan_.results.size(), 250u);
    EXPECT_EQ(EntryKind(scan_.results[16]), RowKind::Present); // 5, 6, 7 unreported, 10 dead
    ASSERT_TRUE(ApplyFilter(FilterMode::Inactive, snapshot_, scan_, progress_));
    EXPECT_EQ(scan_.results.size(), 3u);
}

// A filter that keeps nothing: an empty table (every row unused), the counters as
// they were (the whole scan's figures), the scroll bar at 0 to 0.
TEST_F(FilterTest, AFilterThatKeepsNothing) {
    for (auto& record : snapshot_)
        if (record.texts.ping == "Dead") {
            record.texts.ping = "3";
            record = HostRecordOf(record.texts);
        }
    ASSERT_TRUE(ApplyFilter(FilterMode::Inactive, snapshot_, scan_, progress_));
    EXPECT_TRUE(scan_.results.empty());
    EXPECT_EQ(progress_.dispatchedCount, 0);
    EXPECT_EQ(ScrollRangeFor(0), (ScrollRange{0, 0, 1, 26}));
    const TableView view = draw();
    EXPECT_TRUE(view.rows.empty());
    EXPECT_FALSE(view.counters.has_value());
    EXPECT_FALSE(view.showOk);
    // A later filter still starts from the whole snapshot.
    ASSERT_TRUE(ApplyFilter(FilterMode::Active, snapshot_, scan_, progress_));
    EXPECT_EQ(scan_.results.size(), 253u);
}

TEST(ResultTable, HostNameTips) {
    const ScanRecord named{"10.0.0.8", "12", "PC1", "", "", "128"};
    const ScanRecord unnamed{"10.0.0.8", "12", "", "", "", "128"};
    const NameDetails mdns{"mDNS", "box7.local", {"_workstation._tcp", "_ssh._tcp"}, "Box, 2nd"};
    const NameDetails servicesOnly{"", "", {"_http._tcp"}, ""};
    const struct {
        const char* name;
        ScanRecord record;
        std::optional<NameDetails> details;
        std::string tip;
    } rows[] = {
        {"a name of the result message", named, std::nullopt, "Name from DNS"},
        {"no name, no names report", unnamed, std::nullopt, ""},
        {"mDNS with services and model", unnamed, mdns,
         "Name from mDNS: box7.local\nServices: _workstation._tcp, _ssh._tcp\nModel: Box, 2nd"},
        {"LLMNR", unnamed, NameDetails{"LLMNR", "box7", {}, ""}, "Name from LLMNR: box7"},
        {"services without a name", unnamed, servicesOnly, "Services: _http._tcp"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HostNameTip(HostRecordOf(row.record, row.details ? &*row.details : nullptr)), row.tip) << row.name;
    // With the details from the link shown, also the kind the host says it is.
    EXPECT_EQ(HostNameTip(HostRecordOf(unnamed, &mdns), ShownDetails::WithLink),
              "Name from mDNS: box7.local\nServices: _workstation._tcp, _ssh._tcp\nModel: Box, 2nd\n"
              "Kind: SSH, from its mDNS services");
    EXPECT_EQ(HostNameTip(HostRecordOf(named), ShownDetails::WithLink), "Name from DNS");
}
