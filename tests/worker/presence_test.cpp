// The worker's reading of a neighbour entry: present, absent or not known yet.
#include "worker/presence.hpp"

#include <gtest/gtest.h>

using namespace vorlan::worker;

TEST(JudgeSighting, Table) {
    struct Row {
        const char* name;
        NeighbourSighting sighting;
        uint32_t sinceProbeMs;
        LinkVerdict verdict;
        uint32_t nextMs;
    };
    const NeighbourSighting none{};
    const NeighbourSighting asking{true, false, true, true, 0, 300};
    const NeighbourSighting answered{true, true, false, true, 20, 20};
    const std::vector<Row> rows = {
        {"no entry", none, 500, LinkVerdict::Undecided, 50},
        {"answered after the probe", answered, 100, LinkVerdict::Present, 50},
        {"answered after the window's probe, before the worker's",
         {true, true, false, true, 1500, 1500},
         10,
         LinkVerdict::Present,
         50},
        {"an old confirmation: a host that left",
         {true, true, false, true, 20000, 20000},
         300,
         LinkVerdict::Undecided,
         50},
        {"answered, no cache info", {true, true, false, false, 0, 0}, 300, LinkVerdict::Undecided, 50},
        {"asking for 300 ms", asking, 100, LinkVerdict::Undecided, 1700},
        {"asking, the worker's own probe 2000 ms ago", asking, 2000, LinkVerdict::Absent, 50},
        {"asking for 1.2 s: a late answer still counts", asking, 1200, LinkVerdict::Undecided, 800},
        {"asking for two seconds since the window's probe",
         {true, false, true, true, 0, 2000},
         0,
         LinkVerdict::Absent,
         50},
        {"asking just now", {true, false, true, true, 0, 0}, 0, LinkVerdict::Undecided, 2000},
        {"asking, nearly two seconds", {true, false, true, true, 0, 1995}, 0, LinkVerdict::Undecided, 10},
        {"failed long ago", {true, false, true, true, 0, 60000}, 0, LinkVerdict::Absent, 50},
        {"asking, no cache info: the worker's probe counts",
         {true, false, true, false, 0, 0},
         2200,
         LinkVerdict::Absent,
         50},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(JudgeSighting(row.sighting, row.sinceProbeMs), row.verdict) << row.name;
        EXPECT_EQ(NextSightingMs(row.sighting, row.sinceProbeMs), row.nextMs) << row.name;
    }
}

// Whose hardware address a link report carries: only an entry that this probe
// confirmed, never one left by a host that has gone.
TEST(HardwareConfirmed, Table) {
    struct Row {
        const char* name;
        NeighbourSighting sighting;
        bool answered;
        bool confirmed;
    };
    const NeighbourSighting fresh{true, true, false, true, 20, 20};
    const NeighbourSighting old{true, true, false, true, 20000, 20000};
    const std::vector<Row> rows = {
        {"no entry", {}, true, false},
        {"asking: no address yet", {true, false, true, true, 0, 300}, true, false},
        {"confirmed after the probe", fresh, false, true},
        {"an old confirmation, no answer: a host that left", old, false, false},
        {"an old confirmation the echo reply came through", old, true, true},
        {"no cache info, no answer", {true, true, false, false, 0, 0}, false, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HardwareConfirmed(row.sighting, 300, row.answered), row.confirmed) << row.name;
}
