// The dispatch plan: which worker starts at which entry, and the command line each
// worker gets, read back with the worker's own parser.
#include "host_records.hpp"
#include "scanner/dispatch_plan.hpp"
#include "scanner/scan_range.hpp"
#include "worker/command_line.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

// What the dispatch loop starts, entry by entry.
std::vector<WorkerGroup> Plan(int32_t total) {
    std::vector<WorkerGroup> plan;
    for (int32_t j = 0; j < total; ++j)
        if (auto group = WorkerStartingAt(j, total)) {
            EXPECT_EQ(group->first, j) << "a worker starts at its own first entry";
            plan.push_back(*group);
        }
    return plan;
}

std::vector<WorkerGroup> Triples(int32_t from, int32_t to) {
    std::vector<WorkerGroup> groups;
    for (int32_t j = from; j <= to; j += 3) groups.push_back({j, 3});
    return groups;
}

std::vector<WorkerGroup> Singles(int32_t from, int32_t to) {
    std::vector<WorkerGroup> groups;
    for (int32_t j = from; j <= to; ++j) groups.push_back({j, 1});
    return groups;
}

std::vector<WorkerGroup> operator+(std::vector<WorkerGroup> a, const std::vector<WorkerGroup>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ScanResults ResultsFor(std::string_view start, std::string_view end) {
    ScanResults results;
    for (auto& ip : BoxAddresses(*ScanBoxFrom(start, end))) results.push_back(HostRecordOf({ip, "", "", "", "", ""}));
    return results;
}

} // namespace

TEST(DispatchPlan, Table) {
    struct Row {
        const char* name;
        int32_t total;
        std::vector<WorkerGroup> plan;
    };
    const std::vector<Row> rows = {
        {"256: 77 triples at 0..228, then 25 singles", 256, Triples(0, 228) + Singles(231, 255)},
        {"27: entries 0-2 together, then 3..26 alone", 27, Triples(0, 0) + Singles(3, 26)},
        {"28: entry 3 is among the last 25", 28, Triples(0, 0) + Singles(3, 27)},
        {"29: 26 singles after the one triple", 29, Triples(0, 0) + Singles(3, 28)},
        {"30: the last triple ends in the tail", 30, Triples(0, 3) + Singles(6, 29)},
        {"26: singles only", 26, Singles(0, 25)},
        {"one address", 1, Singles(0, 0)},
        {"10.0.1.5 to 10.0.2.9", 10, Singles(0, 9)},
        {"an empty box", 0, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(Plan(row.total), row.plan) << row.name;
    EXPECT_EQ(Triples(0, 228).size(), 77u);
}

// For every size: each entry goes out exactly once and in order; triples start on
// multiples of 3 with more than 25 entries after them; 24 to 26 singles end a
// scan that has a triple.
TEST(DispatchPlan, EveryEntryExactlyOnce) {
    for (int32_t total = 0; total <= 400; ++total) {
        int32_t next = 0, singles = 0, triples = 0;
        for (const auto& group : Plan(total)) {
            ASSERT_EQ(group.first, next) << total;
            if (group.count == 3) {
                ASSERT_EQ(singles, 0) << total << ": a triple after a single";
                ASSERT_EQ(group.first % 3, 0) << total;
                ASSERT_GT(total - (group.first + 1), SingleAddressTail) << total;
                ++triples;
            } else {
                ASSERT_EQ(group.count, 1) << total;
                ASSERT_LE(total - (group.first + 1), SingleAddressTail) << total;
                ++singles;
            }
            next += group.count;
        }
        ASSERT_EQ(next, total);
        if (triples > 0) {
            EXPECT_GE(singles, 24) << total;
            EXPECT_LE(singles, 26) << total;
        }
    }
    EXPECT_FALSE(WorkerStartingAt(-1, 10));
    EXPECT_FALSE(WorkerStartingAt(10, 10));
    EXPECT_EQ(Plan(MaxScanAddresses).size(), 10914u + 26u); // 32742 / 3 triples, then 26 singles
}

TEST(DispatchPlan, CommandLines) {
    const ScanResults results = ResultsFor("192.168.1.0", "192.168.1.255");
    const uint32_t handle = 8392705;
    EXPECT_EQ(WorkerArgument(handle, {0, 3}, results, 350), "8392705,192.168.1.0,0,192.168.1.1,1,192.168.1.2,2,350");
    EXPECT_EQ(WorkerArgument(handle, {228, 3}, results, 350),
              "8392705,192.168.1.228,228,192.168.1.229,229,192.168.1.230,230,350");
    // Five commas in a row before the rate.
    EXPECT_EQ(WorkerArgument(handle, {231, 1}, results, 350), "8392705,192.168.1.231,231,,,,,350");
    EXPECT_EQ(WorkerArgument(4294967295u, {255, 1}, results, 0), "4294967295,192.168.1.255,255,,,,,0");

    const ScanResults box = ResultsFor("10.0.1.5", "10.0.2.9");
    EXPECT_EQ(WorkerArgument(1, {5, 1}, box, 1000), "1,10.0.2.5,5,,,,,1000");
    EXPECT_EQ(AddressAt(box, 9), "10.0.2.9");
    EXPECT_EQ(AddressAt(box, 10), "");
    EXPECT_EQ(AddressAt(box, -1), "");
}

// The worker reads exactly what the scanner meant: slots, indexes and pause.
TEST(DispatchPlan, TheWorkerReadsTheCommandLineBack) {
    const ScanResults results = ResultsFor("192.168.1.0", "192.168.1.255");
    const auto triple = worker::SplitFields(WorkerArgument(77, {3, 3}, results, 350));
    ASSERT_EQ(triple.size(), 8u);
    EXPECT_EQ(worker::ParseHandle(triple[0]), 77u);
    EXPECT_FALSE(worker::NameOnlyMode(triple));
    for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(worker::SlotPresent(triple, slot));
    EXPECT_EQ(triple[1], "192.168.1.3");
    EXPECT_EQ(triple[6], "5");
    EXPECT_EQ(worker::PauseRoundCount(triple[7]), 351u);

    const auto single = worker::SplitFields(WorkerArgument(77, {240, 1}, results, 0));
    ASSERT_EQ(single.size(), 8u);
    EXPECT_TRUE(worker::SlotPresent(single, 0));
    EXPECT_FALSE(worker::SlotPresent(single, 1));
    EXPECT_FALSE(worker::SlotPresent(single, 2));
    EXPECT_EQ(single[2], "240");
    EXPECT_EQ(worker::PauseRoundCount(single[7]), 1u);
}

// The loop builds each command line as it starts the worker: a thread rate changed
// in the options while the scan runs reaches the next worker started.
TEST(DispatchPlan, ANewThreadRateReachesTheNextWorker) {
    const ScanResults results = ResultsFor("10.0.0.0", "10.0.0.29");
    int threadRate = 350;
    std::vector<std::string> started;
    for (int32_t j = 0; j < int32_t(results.size()); ++j) {
        if (auto group = WorkerStartingAt(j, int32_t(results.size())))
            started.push_back(WorkerArgument(5, *group, results, threadRate));
        if (j == 4) threadRate = 20; // the options dialog, during the yields after entry 4
    }
    ASSERT_EQ(started.size(), 2u + 24u);
    EXPECT_EQ(started[0], "5,10.0.0.0,0,10.0.0.1,1,10.0.0.2,2,350");
    EXPECT_EQ(started[1], "5,10.0.0.3,3,10.0.0.4,4,10.0.0.5,5,350");
    EXPECT_EQ(started[2], "5,10.0.0.6,6,,,,,20");
}
