// What the latency chart shows, without painting: where its plot and strip stand in
// a widget of a given size, the window of the run's time it covers (a chosen span
// that follows the newest echo, or where the wheel and a drag left it), and which
// pixel column a moment of the run falls into.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace vorlan {

enum class ChartSpan { Minute, TenMinutes, Hour, WholeRun };

// A rectangle in pixels, as Qt counts them: right and bottom are the last pixel.
struct ChartBox {
    int left = 0, top = 0, width = 1, height = 1;
    int right() const { return left + width - 1; }
    int bottom() const { return top + height - 1; }
    bool operator==(const ChartBox&) const = default;
};

// The plot in a widget of this size, and the loss and jitter strip below it.
ChartBox PlotBox(int widgetWidth, int widgetHeight);
ChartBox StripBox(int widgetWidth, int widgetHeight);
// The margin at the plot's left, where the scale's labels stand.
inline constexpr int ChartLeftMargin = 52;
inline constexpr int ChartAxisHeight = 18;

class ChartView {
public:
    // The time window, following the newest echo (zoom and position forgotten).
    void setSpan(ChartSpan span);
    ChartSpan span() const { return span_; }

    // With the newest echo `lastMs` after the run's start: the run's milliseconds
    // the plot shows, [from, to); the newest echo stands a second inside the end.
    std::pair<int64_t, int64_t> visibleRange(int64_t lastMs) const;
    // The pixel column of a moment of the run (may lie outside the plot).
    int columnAt(int64_t ms, int64_t lastMs, const ChartBox& plot) const;
    // Zooms in (steps > 0) or out about pixel column x, each step by 0.8, between
    // 5 seconds and 400 days; zooming about the newest end keeps following it.
    void zoomAt(int x, double steps, int64_t lastMs, const ChartBox& plot);
    // Moves the view by this many pixels (positive: back in time).
    void panBy(int pixels, int64_t lastMs, const ChartBox& plot);

private:
    int64_t spanMs(int64_t lastMs) const;

    ChartSpan span_ = ChartSpan::TenMinutes;
    std::optional<int64_t> zoomSpanMs_; // set by the wheel
    std::optional<int64_t> endMs_;      // set by a drag or a zoom off the newest end
};

} // namespace vorlan
