// The chart's window over the run's time, without a widget.
#include "monitor/chart_view.hpp"

#include <gtest/gtest.h>

namespace vorlan {
namespace {

using Range = std::pair<int64_t, int64_t>;

TEST(ChartView, FollowsTheNewestEchoUntilMoved) {
    const ChartBox plot = PlotBox(652, 300); // 590 columns
    ASSERT_EQ(plot.width, 590);
    ChartView view;
    view.setSpan(ChartSpan::Minute);
    EXPECT_EQ(view.visibleRange(0), Range(0, 60'000)); // a young run fills the span from its start
    EXPECT_EQ(view.visibleRange(99'000), Range(40'000, 100'000));
    // Zooming about the right edge keeps following; the span shrinks by 0.8 a step.
    view.zoomAt(plot.right() + 1, 1, 99'000, plot);
    EXPECT_EQ(view.visibleRange(99'000), Range(52'000, 100'000));
    EXPECT_EQ(view.visibleRange(119'000), Range(72'000, 120'000));
    // A drag leaves the newest end behind: the window stays where it was put.
    view.panBy(plot.width / 2, 119'000, plot);
    EXPECT_EQ(view.visibleRange(119'000), Range(48'000, 96'000));
    EXPECT_EQ(view.visibleRange(500'000), Range(48'000, 96'000));
    // Choosing a span follows again.
    view.setSpan(ChartSpan::WholeRun);
    EXPECT_EQ(view.visibleRange(500'000), Range(0, 501'000));
    EXPECT_EQ(view.visibleRange(1'000), Range(0, 5'000)); // at least five seconds
}

TEST(ChartView, ZoomStaysBetweenFiveSecondsAndFourHundredDays) {
    const ChartBox plot = PlotBox(652, 300);
    ChartView view;
    view.zoomAt(plot.left, 100, 0, plot);
    const auto [from, to] = view.visibleRange(0);
    EXPECT_EQ(to - from, 5'000);
    view.zoomAt(plot.left, -500, 0, plot);
    const auto [wideFrom, wideTo] = view.visibleRange(0);
    EXPECT_EQ(wideTo - wideFrom, int64_t{400} * 24 * 3'600'000);
}

TEST(ChartView, ColumnsAndBoxes) {
    const ChartBox plot = PlotBox(652, 300);
    ChartView view;
    view.setSpan(ChartSpan::Minute);
    EXPECT_EQ(view.columnAt(0, 0, plot), plot.left);
    EXPECT_EQ(view.columnAt(30'000, 0, plot), plot.left + plot.width / 2);
    EXPECT_EQ(view.columnAt(-1, 0, plot), plot.left - 1); // before the window: outside the plot
    const ChartBox strip = StripBox(652, 300);
    EXPECT_EQ(strip.left, plot.left);
    EXPECT_EQ(strip.width, plot.width);
    EXPECT_EQ(strip.bottom(), 299 - 0); // the strip ends at the widget's foot
    // A widget too small for its margins still has a plot of one pixel.
    EXPECT_EQ(PlotBox(10, 10).width, 1);
    EXPECT_EQ(PlotBox(10, 10).height, 1);
}

} // namespace
} // namespace vorlan
