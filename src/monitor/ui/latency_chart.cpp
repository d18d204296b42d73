#include "monitor/ui/latency_chart.hpp"

#include "ui_kit/qt_text.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vorlan {

namespace {

constexpr int LeftMargin = 52;
constexpr int RightMargin = 10;
constexpr int TopMargin = 8;
constexpr int AxisHeight = 18;
constexpr int StripHeight = 36;
constexpr int StripGap = 6;
constexpr int64_t MinimumSpanMs = 5000;

int64_t SpanOf(ChartSpan span) {
    switch (span) {
    case ChartSpan::Minute: return 60'000;
    case ChartSpan::TenMinutes: return 600'000;
    case ChartSpan::Hour: return 3'600'000;
    case ChartSpan::WholeRun: break;
    }
    return 0;
}

} // namespace

LatencyChart::LatencyChart(QWidget* parent) : QWidget(parent) {
    setObjectName("LatencyChart");
    setMinimumSize(320, 160);
    setAutoFillBackground(false);
}

void LatencyChart::setSeries(const LatencyStore* store, const std::vector<Outage>* outages, int64_t runStartEpochMs) {
    store_ = store;
    outages_ = outages;
    runStartEpochMs_ = runStartEpochMs;
    update();
}

void LatencyChart::setSpan(ChartSpan span) {
    span_ = span;
    zoomSpanMs_.reset();
    endMs_.reset();
    update();
}

int64_t LatencyChart::latestEndMs() const {
    // The newest echo stands a little inside the right edge.
    const int64_t last = store_ ? store_->lastMs() : 0;
    return last + 1000;
}

int64_t LatencyChart::spanMs() const {
    if (zoomSpanMs_) return *zoomSpanMs_;
    if (span_ == ChartSpan::WholeRun) return std::max(latestEndMs(), MinimumSpanMs);
    return SpanOf(span_);
}

std::pair<int64_t, int64_t> LatencyChart::visibleRange() const {
    const int64_t span = spanMs();
    const int64_t end = endMs_ ? *endMs_ : std::max(latestEndMs(), span);
    return {end - span, end};
}

QRect LatencyChart::plotRect() const {
    return QRect(LeftMargin, TopMargin, std::max(1, width() - LeftMargin - RightMargin),
                 std::max(1, height() - TopMargin - AxisHeight - StripGap - StripHeight));
}

QRect LatencyChart::stripRect() const {
    const QRect plot = plotRect();
    return QRect(plot.left(), plot.bottom() + 1 + AxisHeight + StripGap, plot.width(), StripHeight);
}

int LatencyChart::columnAt(int64_t ms) const {
    const auto [from, to] = visibleRange();
    const QRect plot = plotRect();
    return plot.left() + static_cast<int>(std::floor(static_cast<double>(ms - from) * plot.width() / (to - from)));
}

int32_t LatencyChart::scaleTop() const {
    if (!store_) return 1;
    const auto [from, to] = visibleRange();
    return RobustScaleTop(BucketCells(store_->cells(), from, to, plotRect().width()));
}

void LatencyChart::zoomAt(int x, double steps) {
    const auto [from, to] = visibleRange();
    const QRect plot = plotRect();
    const double share = std::clamp(static_cast<double>(x - plot.left()) / plot.width(), 0.0, 1.0);
    const double anchor = from + share * (to - from);
    const auto span = static_cast<int64_t>(std::llround((to - from) * std::pow(0.8, steps)));
    const int64_t newSpan = std::clamp<int64_t>(span, MinimumSpanMs, int64_t{400} * 24 * 3'600'000);
    const auto newEnd = static_cast<int64_t>(std::llround(anchor + (1.0 - share) * newSpan));
    zoomSpanMs_ = newSpan;
    // Zooming about the newest end keeps following it.
    if (newEnd >= latestEndMs() && !endMs_)
        endMs_.reset();
    else
        endMs_ = newEnd;
    update();
}

void LatencyChart::panBy(int pixels) {
    const auto [from, to] = visibleRange();
    const int64_t shift =
        static_cast<int64_t>(std::llround(static_cast<double>(pixels) * (to - from) / plotRect().width()));
    endMs_ = to - shift;
    update();
}

void LatencyChart::wheelEvent(QWheelEvent* event) {
    zoomAt(static_cast<int>(event->position().x()), event->angleDelta().y() / 120.0);
    event->accept();
}

void LatencyChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragX_ = static_cast<int>(event->position().x());
}

void LatencyChart::mouseMoveEvent(QMouseEvent* event) {
    if (!dragX_) return;
    const int x = static_cast<int>(event->position().x());
    panBy(x - *dragX_);
    dragX_ = x;
}

void LatencyChart::mouseReleaseEvent(QMouseEvent*) { dragX_.reset(); }

void LatencyChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect plot = plotRect();
    const QRect strip = stripRect();
    const auto [from, to] = visibleRange();
    const int columns = plot.width();
    const std::vector<LatencyBucket> buckets =
        store_ ? BucketCells(store_->cells(), from, to, columns) : std::vector<LatencyBucket>(columns);
    const int32_t top = RobustScaleTop(buckets);
    auto yOf = [&](double ms) {
        const double share = std::clamp(ms / top, 0.0, 1.0);
        return plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
    };

    // Outages first, as a shade behind everything.
    if (outages_)
        for (const Outage& o : *outages_) {
            const int left = std::max(plot.left(), columnAt(o.startMs));
            const int right = std::min(plot.right(), columnAt(o.ongoing ? latestEndMs() : o.endMs));
            if (right >= left) p.fillRect(QRect(left, plot.top(), right - left + 1, plot.height()), OutageColour);
        }

    // Grid and scale: 0, half and the top.
    p.setPen(QColor(225, 225, 225));
    for (int k = 0; k <= 4; ++k) p.drawLine(plot.left(), yOf(top * k / 4.0), plot.right(), yOf(top * k / 4.0));
    p.setPen(QColor(90, 90, 90));
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    const QFontMetrics metrics(font());
    for (int k = 0; k <= 2; ++k) {
        const QString label = QString::number(top * k / 2.0, 'g', 4) + " ms";
        p.drawText(QRect(0, yOf(top * k / 2.0) - metrics.height() / 2, LeftMargin - 4, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // Clock times at both ends and the middle.
    for (int k = 0; k <= 2; ++k) {
        const int64_t at = from + (to - from) * k / 2;
        const QString label = ToQString(ClockText(runStartEpochMs_ + at));
        const int x = plot.left() + plot.width() * k / 2;
        const int w = metrics.horizontalAdvance(label) + 4;
        const int left = std::clamp(x - w / 2, 0, width() - w);
        p.drawText(QRect(left, plot.bottom() + 2, w, AxisHeight - 2), Qt::AlignCenter, label);
    }

    // Minimum to maximum of each column, then the mean line, broken at every column
    // that lost an echo, then the loss marks.
    p.setPen(BandColour);
    for (int c = 0; c < columns; ++c) {
        const LatencyBucket& b = buckets[static_cast<size_t>(c)];
        if (b.replies > 0 && b.maximum > b.minimum)
            p.drawLine(plot.left() + c, yOf(b.minimum), plot.left() + c, yOf(b.maximum));
    }
    p.setPen(LineColour);
    std::optional<QPoint> last;
    for (int c = 0; c < columns; ++c) {
        const LatencyBucket& b = buckets[static_cast<size_t>(c)];
        if (b.losses > 0) {
            last.reset();
            continue;
        }
        if (b.replies == 0) continue;
        const QPoint here(plot.left() + c, yOf(b.mean));
        if (last)
            p.drawLine(*last, here);
        else
            p.drawPoint(here);
        last = here;
    }
    for (int c = 0; c < columns; ++c)
        if (buckets[static_cast<size_t>(c)].losses > 0)
            p.fillRect(QRect(plot.left() + c, plot.bottom() - LossMarkHeight + 1, 1, LossMarkHeight), LossColour);

    // The strip: loss percentage as red bars from its foot, jitter as a green line
    // against the strip's own maximum.
    p.fillRect(strip, QColor(245, 245, 245));
    double jitterTop = 1;
    for (const LatencyBucket& b : buckets) jitterTop = std::max(jitterTop, b.jitter);
    std::optional<QPoint> lastJitter;
    for (int c = 0; c < columns; ++c) {
        const LatencyBucket& b = buckets[static_cast<size_t>(c)];
        const int x = strip.left() + c;
        if (b.losses > 0) {
            const int h = std::max(1, static_cast<int>(std::lround(b.lossPercent() / 100.0 * strip.height())));
            p.fillRect(QRect(x, strip.bottom() - h + 1, 1, h), LossColour);
        }
        if (b.replies == 0) continue;
        p.setPen(JitterColour);
        const QPoint here(x,
                          strip.bottom() - static_cast<int>(std::lround(b.jitter / jitterTop * (strip.height() - 1))));
        if (lastJitter) p.drawLine(*lastJitter, here);
        lastJitter = here;
    }
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRect(0, strip.top(), LeftMargin - 4, strip.height() / 2), Qt::AlignRight | Qt::AlignVCenter, "loss %");
    p.setPen(JitterColour);
    p.drawText(QRect(0, strip.top() + strip.height() / 2, LeftMargin - 4, strip.height() / 2),
               Qt::AlignRight | Qt::AlignVCenter, "jitter");
}

} // namespace vorlan
