#include "monitor/chart_view.hpp"

#include <algorithm>
#include <cmath>

namespace vorlan {
namespace {

constexpr int RightMargin = 10;
constexpr int TopMargin = 8;
constexpr int StripHeight = 36;
constexpr int StripGap = 6;
constexpr int64_t MinimumSpanMs = 5000;
constexpr int64_t MaximumSpanMs = int64_t{400} * 24 * 3'600'000;

int64_t SpanOf(ChartSpan span) {
    switch (span) {
    case ChartSpan::Minute: return 60'000;
    case ChartSpan::TenMinutes: return 600'000;
    case ChartSpan::Hour: return 3'600'000;
    case ChartSpan::WholeRun: break;
    }
    return 0;
}

// The newest echo stands a little inside the right edge.
int64_t LatestEnd(int64_t lastMs) { return lastMs + 1000; }

} // namespace

ChartBox PlotBox(int widgetWidth, int widgetHeight) {
    return {ChartLeftMargin, TopMargin, std::max(1, widgetWidth - ChartLeftMargin - RightMargin),
            std::max(1, widgetHeight - TopMargin - ChartAxisHeight - StripGap - StripHeight)};
}

ChartBox StripBox(int widgetWidth, int widgetHeight) {
    const ChartBox plot = PlotBox(widgetWidth, widgetHeight);
    return {plot.left, plot.bottom() + 1 + ChartAxisHeight + StripGap, plot.width, StripHeight};
}

void ChartView::setSpan(ChartSpan span) {
    span_ = span;
    zoomSpanMs_.reset();
    endMs_.reset();
}

int64_t ChartView::spanMs(int64_t lastMs) const {
    if (zoomSpanMs_) return *zoomSpanMs_;
    if (span_ == ChartSpan::WholeRun) return std::max(LatestEnd(lastMs), MinimumSpanMs);
    return SpanOf(span_);
}

std::pair<int64_t, int64_t> ChartView::visibleRange(int64_t lastMs) const {
    const int64_t span = spanMs(lastMs);
    const int64_t end = endMs_ ? *endMs_ : std::max(LatestEnd(lastMs), span);
    return {end - span, end};
}

int ChartView::columnAt(int64_t ms, int64_t lastMs, const ChartBox& plot) const {
    const auto [from, to] = visibleRange(lastMs);
    return plot.left + static_cast<int>(std::floor(static_cast<double>(ms - from) * plot.width / (to - from)));
}

void ChartView::zoomAt(int x, double steps, int64_t lastMs, const ChartBox& plot) {
    const auto [from, to] = visibleRange(lastMs);
    const double share = std::clamp(static_cast<double>(x - plot.left) / plot.width, 0.0, 1.0);
    const double anchor = from + share * (to - from);
    // Clamped before it is rounded: a long fling of the wheel would overflow.
    const double span =
        std::clamp(static_cast<double>(to - from) * std::pow(0.8, steps), double(MinimumSpanMs), double(MaximumSpanMs));
    const int64_t newSpan = std::llround(span);
    const auto newEnd = static_cast<int64_t>(std::llround(anchor + (1.0 - share) * newSpan));
    zoomSpanMs_ = newSpan;
    if (newEnd >= LatestEnd(lastMs) && !endMs_)
        endMs_.reset();
    else
        endMs_ = newEnd;
}

void ChartView::panBy(int pixels, int64_t lastMs, const ChartBox& plot) {
    const auto [from, to] = visibleRange(lastMs);
    endMs_ = to - static_cast<int64_t>(std::llround(static_cast<double>(pixels) * (to - from) / plot.width));
}

} // namespace vorlan
