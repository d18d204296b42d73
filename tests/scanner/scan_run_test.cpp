// The scan run without a window: the records of a box, the worker command lines it
// gives out, the reports it files, its progress, the finish decision and the stop.
#include "host_records.hpp"
#include "scanner/scan_run.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>

using namespace vorlan;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t Handle = 8392705;
const ScanClock::time_point T0 = ScanClock::time_point{} + 1000s;

ScanBox Box(const char* first, const char* last) { return *ScanBoxFrom(first, last); }

// A scan of the box started as the window starts one.
ScanRun Started(const char* first, const char* last) {
    ScanRun run;
    run.begin(T0);
    run.settle();
    run.reset(Box(first, last));
    return run;
}

// Passes `count` entries (all: -1), starting the workers met on the way; their
// command lines, the thread rate becoming `laterRate` from worker `rateFrom` on.
std::vector<std::string> Dispatch(ScanRun& run, int32_t count = -1, size_t rateFrom = SIZE_MAX, int laterRate = 0) {
    std::vector<std::string> lines;
    for (int32_t passed = 0; run.dispatching() && passed != count; ++passed) {
        if (const auto group = run.workerHere())
            lines.push_back(run.workerCommandLine(*group, Handle, lines.size() >= rateFrom ? laterRate : 350));
        run.entryPassed();
    }
    return lines;
}

ScanRecord Record(std::string ip, std::string ping = "", std::string host = "", std::string mac = "",
                  std::string type = "", std::string ttl = "") {
    return {std::move(ip), std::move(ping), std::move(host), std::move(mac), std::move(type), std::move(ttl)};
}

// A report received as a scan's driver receives it.
std::optional<int32_t> File(ScanRun& run, const std::string& text, uint32_t kind = 3) {
    ResultRoute route;
    route.messageMode = MessageMode::Scan;
    return ReceiveCopyData(kind, text, uint32_t(text.size()), route, run);
}

// Each entry as R (settled), L (lost) or - (still to come).
std::string SettledMarks(const ScanRun& run) {
    std::string marks;
    for (int32_t j = 0; j < int32_t(run.intake().results.size()); ++j)
        marks += run.entryLost(j) ? 'L' : run.entrySettled(j) ? 'R' : '-';
    return marks;
}

struct Counters {
    int32_t received, active, dead, outstanding;
    bool operator==(const Counters&) const = default;
};
Counters CountersOf(const ScanRun& run) {
    const ScanIntakeState& i = run.intake();
    return {i.receivedCount, i.activeCount, i.deadCount, i.outstandingCount};
}

} // namespace

TEST(ScanRun, ResetForABox) {
    struct Row {
        const char* name;
        const char* first;
        const char* last;
        int32_t entries;
        const char* firstIp;
        const char* lastIp;
    } rows[] = {
        {"one address", "10.0.0.5", "10.0.0.5", 1, "10.0.0.5", "10.0.0.5"},
        {"a /24", "192.168.1.0", "192.168.1.255", 256, "192.168.1.0", "192.168.1.255"},
        {"each octet its own span", "10.1.2.3", "10.2.3.4", 8, "10.1.2.3", "10.2.3.4"},
        {"the most a scan takes", "10.0.0.0", "10.0.127.255", 32768, "10.0.0.0", "10.0.127.255"},
        {"an end octet below its start", "127.0.0.200", "127.0.0.100", 0, nullptr, nullptr},
        {"more than a scan takes", "10.0.0.0", "10.0.128.255", 0, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScanRun run;
        run.begin(T0);
        run.settle();
        EXPECT_EQ(run.reset(Box(row.first, row.last)), row.entries);
        EXPECT_EQ(run.entryCount(), row.entries);
        ASSERT_EQ(int32_t(run.intake().results.size()), row.entries);
        if (row.entries > 0) {
            EXPECT_EQ(run.intake().results.front().texts.ip, row.firstIp);
            EXPECT_EQ(run.intake().results.back().texts.ip, row.lastIp);
        }
        for (const HostRecord& r : run.intake().results) EXPECT_EQ(r, HostRecordOf(Record(r.texts.ip)));
        EXPECT_EQ(CountersOf(run), (Counters{0, 0, 0, row.entries}));
        EXPECT_EQ(run.progress().dispatchedCount, 0);
        EXPECT_EQ(run.progress().dispatchTotal, 0);
        EXPECT_EQ(run.dispatching(), row.entries > 0);
        EXPECT_FALSE(run.statusReadsOk());
        EXPECT_FALSE(run.finished());
        EXPECT_EQ(run.exportedSnapshot(), nullptr);
    }
}

TEST(ScanRun, ResetForAListOfAddresses) {
    ScanRun run;
    run.begin(T0);
    run.settle();
    EXPECT_EQ(run.reset({"10.0.0.9", "127.0.0.1", "10.0.0.9"}), 3);
    EXPECT_EQ(run.intake().results,
              RecordsOf({Record("10.0.0.9"), Record("127.0.0.1"), Record("10.0.0.9")})); // as given, repeats kept
    EXPECT_EQ(CountersOf(run), (Counters{0, 0, 0, 3}));
    EXPECT_EQ(Dispatch(run), (std::vector<std::string>{"8392705,10.0.0.9,0,,,,,350", "8392705,127.0.0.1,1,,,,,350",
                                                       "8392705,10.0.0.9,2,,,,,350"}));

    EXPECT_EQ(run.reset(std::vector<std::string>(MaxScanAddresses + 1, "10.0.0.1")), 0);
    EXPECT_TRUE(run.intake().results.empty());
    EXPECT_FALSE(run.dispatching());
}

// The next scan's start over a finished one: begin drops the snapshot (the exports
// keep taking it) and the stop; the grace ticks, the user's scrolling and the
// records go only at settle, after the window's repaint pause.
TEST(ScanRun, BeginAndSettleOverAFinishedScan) {
    ScanRun run = Started("10.0.0.1", "10.0.0.3");
    Dispatch(run);
    run.dispatchEnded();
    File(run, "0,Dead");
    run.requestStop();
    run.graceTick();
    run.userScrolled();
    run.finish(T0 + 1s);
    ASSERT_EQ(run.snapshot().size(), 3u);

    run.begin(T0 + 5s);
    EXPECT_TRUE(run.snapshot().empty());
    ASSERT_NE(run.exportedSnapshot(), nullptr);
    EXPECT_TRUE(run.exportedSnapshot()->empty());
    EXPECT_FALSE(run.stopRequested());
    EXPECT_FALSE(run.finished());
    EXPECT_FALSE(run.dispatching());
    EXPECT_EQ(CountersOf(run), (Counters{0, 0, 0, 2})); // the outstanding count waits for reset
    EXPECT_EQ(run.intake().results.size(), 3u);
    EXPECT_EQ(run.stopTicks(), 1);
    EXPECT_FALSE(run.progress().userScrolled); // the progress starts over at begin

    run.userScrolled(); // during the repaint pause
    run.graceTick();
    run.settle();
    EXPECT_TRUE(run.intake().results.empty());
    EXPECT_EQ(run.stopTicks(), 0);
    EXPECT_FALSE(run.progress().userScrolled);
    EXPECT_EQ(run.reset(Box("10.0.0.7", "10.0.0.8")), 2);
    EXPECT_EQ(run.finish(T0 + 7s + 999ms), 2); // seconds from the second begin
}

TEST(ScanRun, WorkerCommandLines) {
    const std::string h = std::to_string(Handle);
    struct Row {
        const char* name;
        const char* first;
        const char* last;
        size_t rateFrom; // from this worker on the thread rate is 7
        size_t workers;
        std::vector<std::pair<size_t, std::string>> lines; // worker number, its line
    } rows[] = {
        {"one address", "127.0.0.1", "127.0.0.1", SIZE_MAX, 1, {{0, h + ",127.0.0.1,0,,,,,350"}}},
        {"26 addresses go out alone",
         "127.0.0.0",
         "127.0.0.25",
         SIZE_MAX,
         26,
         {{0, h + ",127.0.0.0,0,,,,,350"}, {25, h + ",127.0.0.25,25,,,,,350"}}},
        {"27 addresses: three, then alone",
         "127.0.0.0",
         "127.0.0.26",
         SIZE_MAX,
         25,
         {{0, h + ",127.0.0.0,0,127.0.0.1,1,127.0.0.2,2,350"},
          {1, h + ",127.0.0.3,3,,,,,350"},
          {24, h + ",127.0.0.26,26,,,,,350"}}},
        {"a /24, the thread rate changed during the dispatch",
         "127.0.0.0",
         "127.0.0.255",
         10,
         77 + 25,
         {{0, h + ",127.0.0.0,0,127.0.0.1,1,127.0.0.2,2,350"},
          {9, h + ",127.0.0.27,27,127.0.0.28,28,127.0.0.29,29,350"},
          {10, h + ",127.0.0.30,30,127.0.0.31,31,127.0.0.32,32,7"},
          {76, h + ",127.0.0.228,228,127.0.0.229,229,127.0.0.230,230,7"},
          {77, h + ",127.0.0.231,231,,,,,7"},
          {101, h + ",127.0.0.255,255,,,,,7"}}},
        {"an empty box starts none", "127.0.0.2", "127.0.0.1", SIZE_MAX, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScanRun run = Started(row.first, row.last);
        const std::vector<std::string> lines = Dispatch(run, -1, row.rateFrom, 7);
        ASSERT_EQ(lines.size(), row.workers);
        for (const auto& [k, line] : row.lines) EXPECT_EQ(lines[k], line) << k;
        // Every entry goes out exactly once.
        std::multiset<int> indexes;
        for (const std::string& line : lines) {
            std::vector<std::string> fields;
            std::stringstream in(line);
            for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
            for (size_t slot : {2, 4, 6})
                if (slot < fields.size() && !fields[slot].empty()) indexes.insert(std::stoi(fields[slot]));
        }
        ASSERT_EQ(int32_t(indexes.size()), run.entryCount());
        for (int32_t j = 0; j < run.entryCount(); ++j) EXPECT_EQ(indexes.count(j), 1u) << j;
        EXPECT_FALSE(run.dispatching());
        EXPECT_EQ(run.progress().dispatchTotal, 0); // until dispatchEnded
        run.dispatchEnded();
        EXPECT_EQ(run.progress().dispatchTotal, run.entryCount());
    }
}

// Ten entries, all dispatched; reports filed while the scan runs, after a stop
// left the dispatch at entry 4, and after the finish.
// The addresses given for resolving ahead: each once, never more than `ahead`
// past the dispatch, none once the dispatch has ended.
TEST(ScanRun, AddressesToResolveRunAheadOfTheDispatch) {
    ScanRun run = Started("10.0.0.1", "10.0.0.10");
    EXPECT_EQ(run.addressesToResolve(4), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}));
    EXPECT_TRUE(run.addressesToResolve(4).empty());
    Dispatch(run, 2);
    EXPECT_EQ(run.addressesToResolve(4), (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(run.addressesToResolve(100).size(), 4u) << "never past the last entry";
    EXPECT_TRUE(run.addressesToResolve(100).empty());
    EXPECT_TRUE(run.addressesToResolve(-1).empty());

    ScanRun again = Started("10.0.0.1", "10.0.0.3");
    Dispatch(again);
    EXPECT_TRUE(again.addressesToResolve(10).empty()) << "after the dispatch";
    again.begin(T0);
    again.settle();
    again.reset(Box("10.0.0.1", "10.0.0.2"));
    EXPECT_EQ(again.addressesToResolve(10).size(), 2u) << "a new scan starts over";
}

TEST(ScanRun, FilingReports) {
    enum class When { Running, Stopped, Finished };
    struct Row {
        const char* name;
        When when;
        std::vector<std::pair<uint32_t, std::string>> reports; // kind, text
        std::vector<std::optional<int32_t>> shown;             // what ReceiveCopyData returned
        Counters counters;
        int entry; // the record compared, -1 none
        ScanRecord record;
    } rows[] = {
        {"an answer",
         When::Running,
         {{3, "2,12,64,pc,00-0C-29-3A-4B-5C"}},
         {9},
         {1, 1, 0, 9},
         2,
         Record("10.0.0.2", "12", "pc", "00-0C-29-3A-4B-5C", "LINUX", "64")},
        {"a dead address", When::Running, {{3, "4,Dead"}}, {9}, {1, 0, 1, 9}, 4, Record("10.0.0.4", "Dead")},
        {"the same entry twice: both count, the later one stays",
         When::Running,
         {{3, "2,Dead"}, {3, "2,12,128,pc"}},
         {9, 8},
         {2, 1, 1, 8},
         2,
         Record("10.0.0.2", "12", "pc", "", "Win2K/XP", "128")},
        {"an entry beyond the box counts and files nothing",
         When::Running,
         {{3, "10,Dead"}, {3, "-1,Dead"}},
         {9, 8},
         {2, 0, 2, 8},
         -1,
         Record("")},
        {"another kind is not filed",
         When::Running,
         {{2, "2,Dead"}},
         {std::nullopt},
         {0, 0, 0, 10},
         2,
         Record("10.0.0.2")},
        {"more reports than entries",
         When::Running,
         std::vector<std::pair<uint32_t, std::string>>(11, {3, "0,Dead"}),
         {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1},
         {11, 0, 11, -1},
         0,
         Record("10.0.0.0", "Dead")},
        {"after a stop only the entries passed are outstanding; any entry is filed",
         When::Stopped,
         {{3, "7,Dead"}},
         {3},
         {1, 0, 1, 3},
         7,
         Record("10.0.0.7", "Dead")},
        {"after the finish: counted, the snapshot stays",
         When::Finished,
         {{3, "5,Dead"}},
         {9},
         {1, 0, 1, 9},
         5,
         Record("10.0.0.5", "Dead")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScanRun run = Started("10.0.0.0", "10.0.0.9");
        Dispatch(run, row.when == When::Stopped ? 4 : -1);
        if (row.when == When::Stopped) {
            run.requestStop();
            run.dispatchStopped();
        } else {
            run.dispatchEnded();
        }
        if (row.when == When::Finished) run.finish(T0);
        const ScanResults before = run.intake().results;
        std::vector<std::optional<int32_t>> shown;
        for (const auto& [kind, text] : row.reports) shown.push_back(File(run, text, kind));
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(CountersOf(run), row.counters);
        for (int i = 0; i < 10; ++i) {
            if (i == row.entry) {
                EXPECT_EQ(run.intake().results[size_t(i)], HostRecordOf(row.record));
            } else {
                EXPECT_EQ(run.intake().results[size_t(i)], before[size_t(i)]) << i;
            }
        }
        if (row.when == When::Finished) {
            EXPECT_EQ(run.snapshot(), before);
        }
    }
}

// What each refresh tick decides. Steps: "r<n>" a report for entry n (dead), "R" a
// refresh (tick, and the drawing when it says Draw), "c" the status line replaced
// by the caption, "s" Stop (as the window takes it: the stop and the caption),
// "g" a grace tick. `ticks` is what the refreshes said, D(raw) or F(inish).
TEST(ScanRun, FinishDecision) {
    enum class End { Running, Ended, Stopped, StartFailed };
    struct Row {
        const char* name;
        const char* first;
        const char* last;
        int32_t passed; // entries passed before the dispatch ends (-1: all)
        End end;
        const char* steps;
        const char* ticks;
        int32_t dispatchTotal;
    } rows[] = {
        {"every address in: the second \"OK\" tick finishes", "10.0.0.0", "10.0.0.2", -1, End::Ended, "r0 r1 r2 R R R",
         "DDF", 3},
        {"an address missing: no finish", "10.0.0.0", "10.0.0.2", -1, End::Ended, "r0 r2 R R R R R", "DDDDD", 3},
        {"a report in between shows its count, not \"OK\"", "10.0.0.0", "10.0.0.2", -1, End::Ended,
         "r0 r1 r2 R r1 R R R", "DDDF", 3},
        {"the caption over \"OK\" holds the finish back", "10.0.0.0", "10.0.0.2", -1, End::Ended,
         "r0 r1 r2 R c R c R R R", "DDDDF", 3},
        {"no \"OK\" before the dispatch has ended", "10.0.0.0", "10.0.0.2", -1, End::Running, "r0 r1 r2 R R R R",
         "DDDD", 0},
        {"stop: the third grace tick finishes", "10.0.0.0", "10.0.0.2", -1, End::Ended, "s R g R g R g R", "DDDF", 3},
        {"a stop once every address is in: \"OK\" again, then the finish", "10.0.0.0", "10.0.0.2", -1, End::Ended,
         "r0 r1 r2 R s R R R", "DDDF", 3},
        {"a stop in the dispatch: the entries passed", "10.0.0.0", "10.0.0.9", 4, End::Stopped, "r0 r1 r2 r3 R R R",
         "DDF", 4},
        {"a worker that cannot start after two went out", "10.0.0.0", "10.0.0.4", 2, End::StartFailed, "r0 R r1 R R R",
         "DDDF", 2},
        {"an empty box waits for Stop", "10.0.0.1", "10.0.0.0", -1, End::Ended, "R R s g g R g R", "DDDF", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScanRun run = Started(row.first, row.last);
        Dispatch(run, row.passed);
        switch (row.end) {
        case End::Running: break;
        case End::Ended: run.dispatchEnded(); break;
        case End::Stopped:
            run.requestStop();
            run.dispatchStopped();
            break;
        case End::StartFailed: EXPECT_FALSE(run.workerStartFailed()); break;
        }
        EXPECT_EQ(run.progress().dispatchTotal, row.dispatchTotal);
        EXPECT_FALSE(run.dispatching());
        std::string ticks;
        std::istringstream steps(row.steps);
        for (std::string step; steps >> step;) {
            if (step[0] == 'r') {
                File(run, step.substr(1) + ",Dead");
            } else if (step == "R") {
                const ScanRun::Tick tick = run.tick(FinishPolicy::SecondOkTick);
                ticks += tick == ScanRun::Tick::Draw ? 'D' : 'F';
                if (tick == ScanRun::Tick::Finish) break;
                run.view(0, run.scrollRange().maximum);
            } else if (step == "c") {
                run.statusLineReplaced();
            } else if (step == "s") {
                run.requestStop();
                run.statusLineReplaced();
            } else if (step == "g") {
                run.graceTick();
            }
        }
        EXPECT_EQ(ticks, row.ticks);
    }
}

// A worker that cannot start before any address went out finishes the scan at
// once; the outstanding count is what went out.
TEST(ScanRun, AFailedFirstStartFinishesAtOnce) {
    struct Row {
        const char* name;
        int32_t passed;
        bool atOnce;
        int32_t outstanding;
    } rows[] = {{"the first worker", 0, true, 0}, {"the third worker", 2, false, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScanRun run = Started("10.0.0.0", "10.0.0.4");
        Dispatch(run, row.passed);
        ASSERT_TRUE(run.workerHere().has_value());
        EXPECT_EQ(run.workerStartFailed(), row.atOnce);
        EXPECT_FALSE(run.dispatching());
        EXPECT_EQ(run.progress().dispatchTotal, row.passed);
        EXPECT_EQ(run.intake().outstandingCount, row.outstanding);
        EXPECT_EQ(run.stopTicks(), 0);
    }
}

TEST(ScanRun, StopAndItsGraceTicks) {
    ScanRun run = Started("10.0.0.0", "10.0.0.255");
    Dispatch(run, 13);
    EXPECT_TRUE(run.dispatching());
    run.requestStop();
    EXPECT_TRUE(run.stopRequested());
    run.dispatchStopped();
    EXPECT_FALSE(run.dispatching());
    EXPECT_EQ(run.progress().dispatchTotal, 13);
    EXPECT_EQ(run.intake().outstandingCount, 13);
    std::vector<bool> timerDone;
    for (int k = 0; k < 4; ++k) timerDone.push_back(run.graceTick());
    EXPECT_EQ(timerDone, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(run.tick(FinishPolicy::SecondOkTick), ScanRun::Tick::Finish);
}

// A failure in the start: nothing more goes out, and only Stop ends the scan.
TEST(ScanRun, AnAbandonedDispatchWaitsForStop) {
    ScanRun run = Started("10.0.0.0", "10.0.0.2");
    Dispatch(run, 1);
    run.dispatchAbandoned();
    EXPECT_FALSE(run.dispatching());
    for (const char* report : {"0,Dead", "1,Dead", "2,Dead"}) File(run, report);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(run.tick(FinishPolicy::SecondOkTick), ScanRun::Tick::Draw);
        EXPECT_FALSE(run.view(0, 0).showOk);
    }
}

// The finish: the elapsed seconds, the snapshot, no "OK" after it; scrolling then
// redraws, and the filters work on the snapshot.
TEST(ScanRun, FinishAndTheTableAfterIt) {
    ScanRun run = Started("10.0.0.0", "10.0.0.2");
    EXPECT_FALSE(run.userScrolled()); // no redraw while the scan runs
    Dispatch(run);
    run.dispatchEnded();
    File(run, "0,Dead");
    File(run, "1,3,64,pc");
    File(run, "2,Dead");
    EXPECT_TRUE(run.view(0, 2).showOk);
    EXPECT_TRUE(run.statusReadsOk());
    EXPECT_FALSE(run.applyFilter(FilterMode::Active)); // no snapshot yet

    EXPECT_EQ(run.finish(T0 + 2999ms), 2);
    EXPECT_TRUE(run.finished());
    EXPECT_FALSE(run.statusReadsOk());
    EXPECT_EQ(run.snapshot(), run.intake().results);
    ASSERT_EQ(run.exportedSnapshot(), &run.snapshot());
    EXPECT_FALSE(run.view(0, 2).showOk);
    EXPECT_TRUE(run.userScrolled());

    ASSERT_TRUE(run.applyFilter(FilterMode::Inactive));
    EXPECT_EQ(run.intake().results.size(), 2u);
    EXPECT_EQ(run.scrollRange(), (ScrollRange{1, 1}));
    EXPECT_EQ(CountersOf(run), (Counters{0, 1, 2, 0}));
    ASSERT_TRUE(run.applyFilter(FilterMode::All));
    EXPECT_EQ(run.intake().results, run.snapshot());
}

// Names reports go beside the entries: the status line keeps its "OK", the filter
// still finds them by the entry's address, and the next scan starts without them.
TEST(ScanRun, NamesReportsBesideTheEntries) {
    ScanRun run = Started("10.0.0.1", "10.0.0.3");
    Dispatch(run);
    run.dispatchEnded();
    EXPECT_EQ(File(run, "0,Dead"), 2);
    EXPECT_EQ(File(run, "1,3,64,,"), 1);
    EXPECT_EQ(File(run, "2,5,64,,"), 0);
    const TableView done = run.view(2, 2);
    EXPECT_TRUE(done.showOk);
    EXPECT_EQ(File(run, "2,LLMNR,box9,,", 4), std::nullopt);
    EXPECT_TRUE(run.statusReadsOk());
    EXPECT_EQ(CountersOf(run), (Counters{3, 2, 1, 0}));
    EXPECT_EQ(run.intake().results[2].texts, Record("10.0.0.3", "5", "", "", "LINUX", "64"));

    run.finish(T0 + 5s);
    // One that comes after the finish is found by the filter too.
    EXPECT_EQ(File(run, "1,mDNS,box8.local,,", 4), std::nullopt);
    ASSERT_TRUE(run.applyFilter(FilterMode::Active));
    const TableView active = run.view(1, 1);
    ASSERT_EQ(active.rows.size(), 2u);
    EXPECT_EQ(active.hostTips, (std::vector<std::string>{"Name from mDNS: box8.local", "Name from LLMNR: box9"}));
    // One that comes while a filter shows part of the scan names the entry of the
    // row it gives, and the whole table finds it too.
    EXPECT_EQ(File(run, "0,LLMNR,box2,,", 4), std::nullopt);
    EXPECT_EQ(run.view(1, 1).hostTips, (std::vector<std::string>{"Name from LLMNR: box2", "Name from LLMNR: box9"}));
    ASSERT_TRUE(run.applyFilter(FilterMode::All));
    EXPECT_EQ(run.view(2, 2).hostTips,
              (std::vector<std::string>{"", "Name from LLMNR: box2", "Name from LLMNR: box9"}));

    run.begin(T0 + 10s);
    run.settle();
    run.reset(Box("10.0.0.1", "10.0.0.3"));
    EXPECT_TRUE(run.intake().nameDetails.empty());
}

// A names report types every entry of its address; a box, whose addresses never
// repeat, has only the one.
TEST(ScanRun, NamesReportsTypeEachEntryOfTheirAddress) {
    ScanRun run;
    run.reset(std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.1"});
    EXPECT_FALSE(run.intake().uniqueAddresses);
    EXPECT_EQ(File(run, "0,mDNS,box7.local,,", 4), std::nullopt);
    EXPECT_EQ(run.intake().results[2].ownNames, (NameDetails{"mDNS", "box7.local", {}, ""}));
    EXPECT_FALSE(run.intake().results[1].ownNames);
    run.reset(Box("10.0.0.1", "10.0.0.3"));
    EXPECT_TRUE(run.intake().uniqueAddresses);
    EXPECT_EQ(File(run, "1,mDNS,box8.local,,", 4), std::nullopt);
    EXPECT_EQ(run.intake().results[1].ownNames, (NameDetails{"mDNS", "box8.local", {}, ""}));
}

// The end of a scan whose driver follows its workers, one address to a worker
// (worker 100 + n for entry n). Steps: "p" the next entry passed with its worker
// started, "E" the dispatch ended, "S" a stop in the dispatch, "r<n>" a report for
// entry n, "e<n>" the worker of entry n ended, "G" no worker left (its lost
// entries told), "g" a grace tick. `entries`: each entry settled with its report
// (R), lost (L) or neither (-).
TEST(ScanRun, CompleteOnceEveryEntryIsInAndEveryWorkerEnded) {
    struct Row {
        const char* name;
        const char* steps;
        bool complete;
        const char* ticks; // the tick under WhenComplete, then under SecondOkTick
        const char* entries;
        std::vector<int32_t> told;
    } rows[] = {
        {"every report in, every worker ended", "p p p E r0 r1 r2 e0 e1 e2", true, "FD", "RRR", {}},
        {"a worker still running", "p p p E r0 r1 r2 e0 e1", false, "DD", "RR-", {}},
        {"a report not yet in: later entries settle all the same", "p p p E r0 r2 e0 e1 e2", false, "DD", "R-R", {}},
        {"no worker left: the entry is lost, told once", "p p p E r0 r2 e0 e1 e2 G G", true, "FD", "RLR", {1}},
        {"a report that comes after the worker ended", "p p E e0 e1 r0 r1", true, "FD", "RR", {}},
        {"no worker left before its report was read", "p E e0 G r0", true, "FD", "L", {0}},
        {"the dispatch not closed yet", "p p p r0 r1 r2 e0 e1 e2", false, "DD", "RRR", {}},
        {"a stop: only the entries passed", "p S r0 e0", true, "FD", "R--", {}},
        {"a worker the run was not told of", "p E r0 e7", false, "DD", "-", {}},
        {"the third grace tick after a stop", "p S g g g", false, "FF", "--", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t count = std::string_view(row.entries).size();
        ScanRun run;
        run.begin(T0);
        run.settle();
        run.reset(std::vector<std::string>(count, "10.0.0.1"));
        std::vector<int32_t> told;
        std::istringstream steps(row.steps);
        for (std::string step; steps >> step;) {
            const int32_t n = step.size() > 1 ? std::stoi(step.substr(1)) : 0;
            if (step == "p") {
                const WorkerGroup group{run.progress().dispatchedCount, 1};
                run.workerStarted(group, 100 + group.first);
                run.entryPassed();
            } else if (step == "E") {
                run.dispatchEnded();
            } else if (step == "S") {
                run.requestStop();
                run.dispatchStopped();
            } else if (step[0] == 'r') {
                File(run, std::to_string(n) + ",1,64,,");
            } else if (step[0] == 'e') {
                run.workerEnded(100 + n);
            } else if (step == "G") {
                for (int32_t entry : run.workersGone()) told.push_back(entry);
            } else if (step == "g") {
                run.graceTick();
            }
        }
        EXPECT_EQ(run.complete(), row.complete);
        std::string ticks;
        for (FinishPolicy policy : {FinishPolicy::WhenComplete, FinishPolicy::SecondOkTick})
            ticks += run.tick(policy) == ScanRun::Tick::Finish ? 'F' : 'D';
        EXPECT_EQ(ticks, row.ticks);
        std::string entries;
        for (int32_t j = 0; j < int32_t(count); ++j)
            entries += run.entryLost(j) ? 'L' : run.entrySettled(j) ? 'R' : '-';
        EXPECT_EQ(entries, row.entries);
        EXPECT_EQ(told, row.told);
        EXPECT_EQ(run.lostCount(), int32_t(row.told.size()));
    }
}

// A worker of many addresses ends each entry by itself: a dead report has nothing
// after it, any other entry settles at its entry-end message, which may carry the
// timing report's text; one that names no entry of the scan settles nothing.
TEST(ScanRun, EntriesOfAManyAddressWorker) {
    ScanRun run = Started("10.0.0.1", "10.0.0.4");
    run.workerStarted(WorkerGroup{0, 4}, 42);
    for (int k = 0; k < 4; ++k) run.entryPassed();
    run.dispatchEnded();
    File(run, "0,Dead");
    File(run, "1,12,64,,");
    File(run, "2,No echo,,,");
    File(run, "3,0,64,,");
    EXPECT_EQ(run.awaitedCount(), 0);
    EXPECT_EQ(SettledMarks(run), "R---");
    for (const std::string end : {"1,x", "9", "1,2", "-1", "2,1,5,6"}) File(run, end, 8);
    EXPECT_EQ(SettledMarks(run), "R---");
    File(run, "1,1,12408", 8);
    File(run, "2", 8);
    EXPECT_EQ(SettledMarks(run), "RRR-");
    EXPECT_EQ(run.intake().results[1].roundTripUs, std::optional<int64_t>(12408));
    File(run, "3,1,59", 8);
    EXPECT_EQ(SettledMarks(run), "RRRR");
    EXPECT_EQ(run.intake().results[3].roundTripUs, std::optional<int64_t>(59));
    run.workerEnded(42);
    EXPECT_TRUE(run.complete());
}

// A worker for a group of three: its end settles each entry of the group that
// reported; the awaited count is what has neither reported nor been lost.
TEST(ScanRun, AWorkerForAGroup) {
    ScanRun run = Started("10.0.0.1", "10.0.0.27"); // 27 entries: the first worker takes three
    const std::optional<WorkerGroup> group = run.workerHere();
    ASSERT_TRUE(group.has_value());
    ASSERT_EQ(group->count, 3);
    run.workerStarted(*group, 42);
    for (int k = 0; k < 3; ++k) run.entryPassed();
    EXPECT_EQ(run.awaitedCount(), 3);
    File(run, "0,1,64,,");
    File(run, "2,1,64,,");
    EXPECT_EQ(run.awaitedCount(), 1);
    EXPECT_FALSE(run.entrySettled(0));
    run.workerEnded(42);
    EXPECT_TRUE(run.entrySettled(0));
    EXPECT_FALSE(run.entrySettled(1));
    EXPECT_TRUE(run.entrySettled(2));
    EXPECT_EQ(run.workersGone(), (std::vector<int32_t>{1}));
    EXPECT_EQ(run.awaitedCount(), 0);
}
