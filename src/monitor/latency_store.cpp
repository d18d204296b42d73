#include "monitor/latency_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace vorlan {

namespace {

uint32_t ClampRoundTrip(int64_t us) {
    return static_cast<uint32_t>(std::clamp<int64_t>(us, 0, LatencyStore::MaxRoundTripUs));
}

LatencyCell Merge(const LatencyCell& a, const LatencyCell& b) {
    LatencyCell c = a;
    if (b.replies > 0) {
        c.minimum = a.replies > 0 ? std::min(a.minimum, b.minimum) : b.minimum;
        c.maximum = a.replies > 0 ? std::max(a.maximum, b.maximum) : b.maximum;
    }
    c.sum = a.sum + b.sum;
    c.replies = static_cast<uint16_t>(a.replies + b.replies);
    c.losses = static_cast<uint16_t>(a.losses + b.losses);
    return c;
}

} // namespace

double LatencyBucket::lossPercent() const {
    const int32_t all = replies + losses;
    return all == 0 ? 0.0 : 100.0 * losses / all;
}

void LatencyStore::clear() {
    cells_ = {};
    echoes_ = 0;
    lastMs_ = 0;
    perCell_ = 1;
    inLastCell_ = 0;
}

void LatencyStore::add(int64_t atMs, bool replied, int64_t roundTripUs) {
    atMs = std::clamp<int64_t>(std::max(atMs, lastMs_), 0, std::numeric_limits<uint32_t>::max());
    LatencyCell echo;
    echo.atMs = static_cast<uint32_t>(atMs);
    if (replied) {
        echo.minimum = echo.maximum = ClampRoundTrip(roundTripUs);
        echo.sum = echo.minimum;
        echo.replies = 1;
    } else {
        echo.losses = 1;
    }
    bool startCell = cells_.empty() || inLastCell_ >= perCell_;
    if (startCell && cells_.size() == MaxCells) {
        compact();
        startCell = inLastCell_ >= perCell_;
    }
    if (startCell) {
        cells_.push_back(echo);
        inLastCell_ = 1;
    } else {
        cells_.back() = Merge(cells_.back(), echo);
        ++inLastCell_;
    }
    ++echoes_;
    lastMs_ = atMs;
}

// Each pair of neighbouring cells becomes one; a cell then holds twice as many echoes.
void LatencyStore::compact() {
    const size_t half = cells_.size() / 2;
    for (size_t i = 0; i < half; ++i) cells_[i] = Merge(cells_[2 * i], cells_[2 * i + 1]);
    const bool odd = cells_.size() % 2 != 0;
    if (odd) cells_[half] = cells_.back();
    cells_.resize(half + (odd ? 1 : 0));
    perCell_ *= 2;
    // The last cell is full unless it was the odd one out, which keeps its echoes.
    inLastCell_ = odd ? inLastCell_ : perCell_;
}

std::vector<LatencyBucket> BucketCells(const std::vector<LatencyCell>& cells, int64_t fromMs, int64_t toMs,
                                       int columns) {
    std::vector<LatencyBucket> buckets;
    if (columns <= 0 || toMs <= fromMs) return buckets;
    buckets.resize(static_cast<size_t>(columns));
    const double span = static_cast<double>(toMs - fromMs) / columns;
    for (int k = 0; k < columns; ++k) {
        buckets[k].fromMs = fromMs + static_cast<int64_t>(std::llround(span * k));
        buckets[k].toMs = fromMs + static_cast<int64_t>(std::llround(span * (k + 1)));
    }
    // Jitter: each reply's difference from the reply just before it (also one in an
    // earlier bucket), no pair across a loss; summed here, their mean at the end.
    double lastMean = -1;
    std::vector<int32_t> pairs(buckets.size(), 0);
    auto it = std::lower_bound(cells.begin(), cells.end(), fromMs,
                               [](const LatencyCell& c, int64_t ms) { return int64_t{c.atMs} < ms; });
    if (it != cells.begin() && std::prev(it)->losses == 0 && std::prev(it)->replies > 0)
        lastMean = static_cast<double>(std::prev(it)->sum) / std::prev(it)->replies;
    // The cells are in time order: the bucket only moves on.
    size_t k = 0;
    for (; it != cells.end() && int64_t{it->atMs} < toMs; ++it) {
        while (k + 1 < buckets.size() && it->atMs >= buckets[k + 1].fromMs) ++k;
        LatencyBucket& b = buckets[k];
        b.losses += it->losses;
        if (it->losses > 0) lastMean = -1;
        if (it->replies == 0) continue;
        const double cellMean = static_cast<double>(it->sum) / it->replies;
        const auto cellMinimum = static_cast<int32_t>(it->minimum), cellMaximum = static_cast<int32_t>(it->maximum);
        b.minimum = b.replies == 0 ? cellMinimum : std::min(b.minimum, cellMinimum);
        b.maximum = b.replies == 0 ? cellMaximum : std::max(b.maximum, cellMaximum);
        if (lastMean >= 0 && it->losses == 0) {
            b.jitter += std::abs(cellMean - lastMean);
            ++pairs[k];
        }
        lastMean = cellMean;
        b.mean += static_cast<double>(it->sum);
        b.replies += it->replies;
    }
    for (size_t k = 0; k < buckets.size(); ++k) {
        if (buckets[k].replies > 0) buckets[k].mean /= buckets[k].replies;
        buckets[k].jitter = pairs[k] > 0 ? buckets[k].jitter / pairs[k] : 0.0;
    }
    return buckets;
}

int32_t RobustScaleTop(const std::vector<LatencyBucket>& buckets) {
    std::vector<int32_t> maxima;
    for (const LatencyBucket& b : buckets)
        if (b.replies > 0) maxima.push_back(b.maximum);
    if (maxima.empty()) return 1000;
    const size_t at = (maxima.size() - 1) * 95 / 100;
    std::nth_element(maxima.begin(), maxima.begin() + static_cast<std::ptrdiff_t>(at), maxima.end());
    const double wanted = std::max(double{MinScaleTopUs}, maxima[at] * 1.2);
    for (double step = 1;; step *= 10)
        for (const double m : {1.0, 2.0, 5.0})
            if (m * step >= wanted) return static_cast<int32_t>(m * step);
}

} // namespace vorlan
