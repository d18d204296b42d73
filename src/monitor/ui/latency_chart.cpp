#include "monitor/ui/latency_chart.hpp"

#include "ui_kit/qt_text.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vorlan {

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
    view_.setSpan(span);
    update();
}

std::pair<int64_t, int64_t> LatencyChart::visibleRange() const { return view_.visibleRange(lastMs()); }

QRect LatencyChart::plotRect() const {
    const ChartBox box = plotBox();
    return QRect(box.left, box.top, box.width, box.height);
}

QRect LatencyChart::stripRect() const {
    const ChartBox box = StripBox(width(), height());
    return QRect(box.left, box.top, box.width, box.height);
}

int LatencyChart::columnAt(int64_t ms) const { return view_.columnAt(ms, lastMs(), plotBox()); }

int32_t LatencyChart::scaleTop() const {
    if (!store_) return RobustScaleTop({});
    const auto [from, to] = visibleRange();
    return RobustScaleTop(BucketCells(store_->cells(), from, to, plotBox().width));
}

void LatencyChart::zoomAt(int x, double steps) {
    view_.zoomAt(x, steps, lastMs(), plotBox());
    update();
}

void LatencyChart::panBy(int pixels) {
    view_.panBy(pixels, lastMs(), plotBox());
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
    const auto [from, to] = visibleRange();
    const int columns = plotBox().width;
    const std::vector<LatencyBucket> buckets =
        store_ ? BucketCells(store_->cells(), from, to, columns) : std::vector<LatencyBucket>(columns);
    const int32_t top = RobustScaleTop(buckets);
    // Outages first, as a shade behind everything.
    drawOutages(p);
    drawScale(p, top);
    drawSeries(p, buckets, top);
    drawStrip(p, buckets);
}

QString LatencyChart::scaleLabel(double us) { return QString::number(us / 1000.0, 'g', 4) + " ms"; }

QStringList LatencyChart::scaleLabels() const {
    const int32_t top = scaleTop();
    QStringList labels;
    for (int k = 0; k <= 2; ++k) labels << scaleLabel(top * k / 2.0);
    return labels;
}

int LatencyChart::rowOf(double us, int32_t top) const {
    const QRect plot = plotRect();
    const double share = std::clamp(us / top, 0.0, 1.0);
    return plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
}

void LatencyChart::drawOutages(QPainter& p) const {
    if (!outages_) return;
    const QRect plot = plotRect();
    const int64_t latestEnd = lastMs() + 1000;
    for (const Outage& o : *outages_) {
        const int left = std::max(plot.left(), columnAt(o.startMs));
        const int right = std::min(plot.right(), columnAt(o.ongoing ? latestEnd : o.endMs));
        if (right >= left) p.fillRect(QRect(left, plot.top(), right - left + 1, plot.height()), OutageColour);
    }
}

// Grid and scale (0, half and the top), and clock times at both ends and the middle.
void LatencyChart::drawScale(QPainter& p, int32_t top) const {
    const QRect plot = plotRect();
    p.setPen(QColor(225, 225, 225));
    for (int k = 0; k <= 4; ++k)
        p.drawLine(plot.left(), rowOf(top * k / 4.0, top), plot.right(), rowOf(top * k / 4.0, top));
    p.setPen(QColor(90, 90, 90));
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
    const QFontMetrics metrics(font());
    for (int k = 0; k <= 2; ++k) {
        const QString label = scaleLabel(top * k / 2.0);
        p.drawText(QRect(0, rowOf(top * k / 2.0, top) - metrics.height() / 2, ChartLeftMargin - 4, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, label);
    }
    const auto [from, to] = visibleRange();
    for (int k = 0; k <= 2; ++k) {
        const int64_t at = from + (to - from) * k / 2;
        const QString label = ToQString(ClockText(runStartEpochMs_ + at));
        const int x = plot.left() + plot.width() * k / 2;
        const int w = metrics.horizontalAdvance(label) + 4;
        const int left = std::clamp(x - w / 2, 0, width() - w);
        p.drawText(QRect(left, plot.bottom() + 2, w, ChartAxisHeight - 2), Qt::AlignCenter, label);
    }
}

// Minimum to maximum of each column, then the mean line, broken at every column
// that lost an echo, then the loss marks.
void LatencyChart::drawSeries(QPainter& p, const std::vector<LatencyBucket>& buckets, int32_t top) const {
    const QRect plot = plotRect();
    const int columns = static_cast<int>(buckets.size());
    p.setPen(BandColour);
    for (int c = 0; c < columns; ++c) {
        const LatencyBucket& b = buckets[static_cast<size_t>(c)];
        if (b.replies > 0 && b.maximum > b.minimum)
            p.drawLine(plot.left() + c, rowOf(b.minimum, top), plot.left() + c, rowOf(b.maximum, top));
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
        const QPoint here(plot.left() + c, rowOf(b.mean, top));
        if (last)
            p.drawLine(*last, here);
        else
            p.drawPoint(here);
        last = here;
    }
    for (int c = 0; c < columns; ++c)
        if (buckets[static_cast<size_t>(c)].losses > 0)
            p.fillRect(QRect(plot.left() + c, plot.bottom() - LossMarkHeight + 1, 1, LossMarkHeight), LossColour);
}

// The strip: loss percentage as red bars from its foot, jitter as a green line
// against the strip's own maximum.
void LatencyChart::drawStrip(QPainter& p, const std::vector<LatencyBucket>& buckets) const {
    const QRect strip = stripRect();
    p.fillRect(strip, QColor(245, 245, 245));
    double jitterTop = 1;
    for (const LatencyBucket& b : buckets) jitterTop = std::max(jitterTop, b.jitter);
    std::optional<QPoint> lastJitter;
    for (size_t c = 0; c < buckets.size(); ++c) {
        const LatencyBucket& b = buckets[c];
        const int x = strip.left() + static_cast<int>(c);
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
    p.drawText(QRect(0, strip.top(), ChartLeftMargin - 4, strip.height() / 2), Qt::AlignRight | Qt::AlignVCenter,
               "loss %");
    p.setPen(JitterColour);
    p.drawText(QRect(0, strip.top() + strip.height() / 2, ChartLeftMargin - 4, strip.height() / 2),
               Qt::AlignRight | Qt::AlignVCenter, "jitter");
}

} // namespace vorlan
