// The round trips of one ping run, kept for the latency chart: compact cells in time
// order, and their reduction to one bucket per pixel column.
//
// A cell is 24 bytes and holds one echo, or after compaction several neighbouring
// ones (their minimum, maximum, sum, replies and losses), round trips in
// microseconds. The store keeps one cell per echo until it holds MaxCells (1,048,576:
// 24 MiB, over 24 hours at the 0.1-second interval); then each pair of neighbouring
// cells becomes one, so that a run of any length stays within that bound at half the
// resolution each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlan {

struct LatencyCell {
    uint32_t atMs = 0;    // the first echo's time after the run's start
    uint32_t minimum = 0; // µs, over the replies
    uint32_t maximum = 0;
    uint16_t replies = 0;
    uint16_t losses = 0;
    uint64_t sum = 0; // of the replies' round trips, µs
};
static_assert(sizeof(LatencyCell) == 24);

// One pixel column of the chart: the echoes whose time falls in [fromMs, toMs).
struct LatencyBucket {
    int64_t fromMs = 0;
    int64_t toMs = 0;
    int32_t minimum = 0; // µs; meaningful when replies > 0
    int32_t maximum = 0;
    double mean = 0;
    // The mean difference of the bucket's round trips from the one before each (also
    // in an earlier bucket; none across a loss), µs.
    double jitter = 0;
    int32_t replies = 0;
    int32_t losses = 0;
    bool empty() const { return replies == 0 && losses == 0; }
    // Lost echoes as a share of all echoes, in percent; 0 for an empty bucket.
    double lossPercent() const;
};

class LatencyStore {
public:
    static constexpr size_t MaxCells = size_t{1} << 20;
    // The longest round trip a cell keeps as it is (65,535 ms).
    static constexpr int64_t MaxRoundTripUs = 65'535'000;

    // A new run: nothing kept.
    void clear();
    // One echo at atMs after the run's start (not before the last one), its round
    // trip in µs, or lost. Round trips beyond MaxRoundTripUs are kept as that.
    void add(int64_t atMs, bool replied, int64_t roundTripUs);

    const std::vector<LatencyCell>& cells() const { return cells_; }
    int64_t echoCount() const { return echoes_; }
    // The time of the last echo, 0 before the first.
    int64_t lastMs() const { return lastMs_; }
    // How many echoes one cell holds at most (1, then 2, 4, ... after compactions).
    uint32_t echoesPerCell() const { return perCell_; }
    // Bytes the cells take, reserved room included.
    size_t bytes() const { return cells_.capacity() * sizeof(LatencyCell); }

private:
    void compact();

    std::vector<LatencyCell> cells_;
    int64_t echoes_ = 0;
    int64_t lastMs_ = 0;
    uint32_t perCell_ = 1;
    uint32_t inLastCell_ = 0;
};

// The echoes in [fromMs, toMs) split into `columns` buckets of equal span.
std::vector<LatencyBucket> BucketCells(const std::vector<LatencyCell>& cells, int64_t fromMs, int64_t toMs,
                                       int columns);

// The top of the chart's round-trip scale in µs: a little above the 95th percentile of
// the buckets' maxima, rounded up to a step of 1, 2 or 5 times a power of ten, so that
// one spike does not flatten the rest; at least MinScaleTopUs (so sub-millisecond
// round trips get a scale of their own, 0.05 ms or 0.5 ms), 1 ms with no reply at all.
inline constexpr int32_t MinScaleTopUs = 10;
int32_t RobustScaleTop(const std::vector<LatencyBucket>& buckets);

} // namespace vorlan
