// The latency chart's Qt-free parts: the sample store, the bucketing, the scale and
// the outages.
#include "monitor/latency_store.hpp"
#include "monitor/outages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

// One echo a second: 'r' a reply, 'x' a loss.
std::vector<EchoMark> Series(const std::string& marks) {
    std::vector<EchoMark> echoes;
    for (size_t i = 0; i < marks.size(); ++i) echoes.push_back({static_cast<int64_t>(i) * 1000, marks[i] == 'r'});
    return echoes;
}

} // namespace

TEST(Outages, FoundInSeries) {
    struct Case {
        const char* marks;
        int minimum;
        std::vector<Outage> expected;
    } cases[] = {
        {"", 3, {}},
        {"rrrr", 3, {}},
        {"rxxrr", 3, {}},
        {"rxxxr", 3, {{1000, 4000, 3, false}}},
        {"xxx", 3, {{0, 2000, 3, true}}},
        {"rxxxxxrrxxxxr", 3, {{1000, 6000, 5, false}, {8000, 12000, 4, false}}},
        {"rxrxrxr", 1, {{1000, 2000, 1, false}, {3000, 4000, 1, false}, {5000, 6000, 1, false}}},
        {"rxxxxx", 5, {{1000, 5000, 5, true}}},
        {"rxxxxr", 5, {}},
        {"rxxr", 0, {{1000, 3000, 2, false}}}, // a minimum below 1 counts as 1
    };
    for (const Case& c : cases) EXPECT_EQ(FindOutages(Series(c.marks), c.minimum), c.expected) << c.marks;
}

TEST(Outages, TrackerTellsBeginAndEnd) {
    OutageTracker tracker;
    std::string events;
    for (const EchoMark& echo : Series("rxxxxrxr")) {
        const auto e = tracker.add(echo);
        events += e == OutageTracker::Event::Began ? 'B' : e == OutageTracker::Event::Ended ? 'E' : '.';
    }
    EXPECT_EQ(events, "...B.E..");
    tracker.clear();
    EXPECT_TRUE(tracker.outages().empty());
}

TEST(Outages, ListText) {
    EXPECT_EQ(DurationText(7540), "7.5 s");
    EXPECT_EQ(DurationText(125000), "2 min 05 s");
    EXPECT_EQ(DurationText(3723000), "1 h 02 min 03 s");
    setenv("TZ", "UTC", 1);
    tzset();
    const int64_t start = 1'700'000'000'000; // 22:13:20 UTC
    EXPECT_EQ(OutageListText({{3000, 6000, 3, false}, {10000, 12000, 3, true}}, start),
              "22:13:23  to  22:13:26  3.0 s, 3 lost\n22:13:30  to  (still down)  2.0 s, 3 lost\n");
}

TEST(LatencyStore, KeepsOneCellPerEchoAndClears) {
    LatencyStore store;
    store.add(0, true, 12'000);
    store.add(1000, false, 0);
    store.add(2000, true, 70'000'000);
    ASSERT_EQ(store.cells().size(), 3u);
    EXPECT_EQ(store.cells()[0].maximum, 12'000u);
    EXPECT_EQ(store.cells()[1].losses, 1);
    EXPECT_EQ(store.cells()[2].maximum, 65'535'000u); // kept as the largest it keeps
    EXPECT_EQ(store.echoCount(), 3);
    EXPECT_EQ(store.lastMs(), 2000);
    store.clear();
    EXPECT_TRUE(store.cells().empty());
    EXPECT_EQ(store.echoCount(), 0);
}

// Past MaxCells echoes neighbouring cells merge: the count of cells stays bounded and
// no echo's figures are lost from the sums.
TEST(LatencyStore, CompactsBeyondItsBound) {
    LatencyStore store;
    const int64_t echoes = static_cast<int64_t>(LatencyStore::MaxCells) * 2 + 5;
    int64_t sum = 0, losses = 0;
    for (int64_t i = 0; i < echoes; ++i) {
        const bool replied = i % 7 != 0;
        const int64_t rtt = (i % 50) * 1000 + i % 1000;
        store.add(i * 100, replied, rtt);
        if (replied)
            sum += rtt;
        else
            ++losses;
    }
    EXPECT_LE(store.cells().size(), LatencyStore::MaxCells);
    EXPECT_EQ(store.echoesPerCell(), 4u);
    EXPECT_EQ(store.echoCount(), echoes);
    EXPECT_LE(store.bytes(), LatencyStore::MaxCells * sizeof(LatencyCell) * 2);
    uint64_t keptSum = 0;
    int64_t keptLosses = 0;
    uint32_t lastAt = 0;
    for (const LatencyCell& c : store.cells()) {
        EXPECT_GE(c.atMs, lastAt);
        lastAt = c.atMs;
        keptSum += c.sum;
        keptLosses += c.losses;
    }
    EXPECT_EQ(keptSum, static_cast<uint64_t>(sum));
    EXPECT_EQ(keptLosses, losses);
}

TEST(Buckets, FiguresPerColumn) {
    LatencyStore store;
    // Column 0: 10, 20, lost, 40 ms; column 1: nothing; column 2: lost only; column 3: 46 ms.
    store.add(0, true, 10'000);
    store.add(100, true, 20'000);
    store.add(200, false, 0);
    store.add(300, true, 40'000);
    store.add(2500, false, 0);
    store.add(3200, true, 52'000);
    store.add(3900, true, 46'000);
    const auto b = BucketCells(store.cells(), 0, 4000, 4);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].minimum, 10'000);
    EXPECT_EQ(b[0].maximum, 40'000);
    EXPECT_DOUBLE_EQ(b[0].mean, 70'000.0 / 3);
    EXPECT_DOUBLE_EQ(b[0].jitter, 10'000.0); // |20-10|; none across the loss
    EXPECT_EQ(b[0].losses, 1);
    EXPECT_DOUBLE_EQ(b[0].lossPercent(), 25.0);
    EXPECT_TRUE(b[1].empty());
    EXPECT_EQ(b[2].losses, 1);
    EXPECT_EQ(b[2].replies, 0);
    EXPECT_DOUBLE_EQ(b[2].lossPercent(), 100.0);
    EXPECT_DOUBLE_EQ(b[3].jitter, 6'000.0); // |46-52|, the loss before 52
    // The reply before the range counts for the first one in it.
    const auto one = BucketCells(store.cells(), 3500, 4000, 1);
    EXPECT_EQ(one[0].replies, 1);
    EXPECT_DOUBLE_EQ(one[0].jitter, 6'000.0);
    // Outside the range nothing counts.
    const auto late = BucketCells(store.cells(), 1000, 2000, 4);
    for (const LatencyBucket& x : late) EXPECT_TRUE(x.empty());
    EXPECT_TRUE(BucketCells(store.cells(), 0, 0, 10).empty());
}

TEST(Buckets, ScaleIgnoresASpike) {
    std::vector<LatencyBucket> buckets(100);
    for (LatencyBucket& b : buckets) {
        b.replies = 1;
        b.maximum = 8'000;
    }
    buckets[50].maximum = 900'000;
    EXPECT_EQ(RobustScaleTop(buckets), 10'000);
    for (LatencyBucket& b : buckets) b.maximum = 120'000;
    EXPECT_EQ(RobustScaleTop(buckets), 200'000);
    EXPECT_EQ(RobustScaleTop({}), 1'000);
}

// Round trips within the millisecond get a scale of their own, down to MinScaleTopUs.
TEST(Buckets, ScaleFitsSubMillisecondRoundTrips) {
    const struct {
        int32_t maximumUs, top;
    } cases[] = {{59, 100}, {180, 500}, {400, 500}, {700, 1'000}, {3, MinScaleTopUs}, {0, MinScaleTopUs}};
    for (const auto& c : cases) {
        std::vector<LatencyBucket> buckets(10);
        for (LatencyBucket& b : buckets) {
            b.replies = 1;
            b.maximum = c.maximumUs;
        }
        EXPECT_EQ(RobustScaleTop(buckets), c.top) << c.maximumUs;
    }
}
