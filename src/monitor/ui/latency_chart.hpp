// The latency chart: the round trips of a ping run over clock time, one bucket per
// pixel column (minimum to maximum as a band, the mean as the line), the line broken
// at every column with a lost echo, each such column marked red at the foot of the
// plot, outages shaded, and below the plot a strip with the loss percentage (red) and
// the jitter (green) of each column. The wheel zooms about the pointer, a drag moves
// the view; choosing a time window follows the newest echo again.
#pragma once

#include "monitor/chart_view.hpp"
#include "monitor/latency_store.hpp"
#include "monitor/outages.hpp"

#include <QColor>
#include <QPainter>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vorlan {

class LatencyChart : public QWidget {
    Q_OBJECT
public:
    static inline const QColor LineColour{0, 0, 160};
    static inline const QColor BandColour{170, 190, 230};
    static inline const QColor LossColour{220, 0, 0};
    static inline const QColor OutageColour{255, 215, 215};
    static inline const QColor JitterColour{0, 130, 0};
    static constexpr int LossMarkHeight = 8;

    explicit LatencyChart(QWidget* parent = nullptr);

    // What the chart draws; both outlive it, or are replaced before they go.
    void setSeries(const LatencyStore* store, const std::vector<Outage>* outages, int64_t runStartEpochMs);
    // The time window, following the newest echo.
    void setSpan(ChartSpan span);
    ChartSpan span() const { return view_.span(); }
    // Zooms in (steps > 0) or out about pixel column x of the widget.
    void zoomAt(int x, double steps);
    // Moves the view by this many pixels (positive: back in time).
    void panBy(int pixels);

    // The run's milliseconds the plot shows, [from, to).
    std::pair<int64_t, int64_t> visibleRange() const;
    // The plot's rectangle inside the widget, and the loss and jitter strip below it.
    QRect plotRect() const;
    QRect stripRect() const;
    // The pixel column of a moment of the run (may lie outside the plot).
    int columnAt(int64_t ms) const;
    // The top of the round-trip scale for the visible range, in µs.
    int32_t scaleTop() const;
    // The scale's labels for the visible range, from 0 up: 0, half and the top.
    QStringList scaleLabels() const;

    QSize sizeHint() const override { return {720, 320}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The newest echo's moment of the run, 0 before any.
    int64_t lastMs() const { return store_ ? store_->lastMs() : 0; }
    ChartBox plotBox() const { return PlotBox(width(), height()); }
    // The parts of a paint, in the order they are drawn.
    void drawOutages(QPainter& p) const;
    void drawScale(QPainter& p, int32_t top) const;
    void drawSeries(QPainter& p, const std::vector<LatencyBucket>& buckets, int32_t top) const;
    void drawStrip(QPainter& p, const std::vector<LatencyBucket>& buckets) const;
    // The row of a round trip in the plot, for a scale of `top`, both in µs.
    int rowOf(double us, int32_t top) const;
    // A round trip of the scale as its label, in ms ("0.25 ms", "20 ms").
    static QString scaleLabel(double us);

    const LatencyStore* store_ = nullptr;
    const std::vector<Outage>* outages_ = nullptr;
    int64_t runStartEpochMs_ = 0;
    ChartView view_;
    std::optional<int> dragX_;
};

} // namespace vorlan
