// The reply list's drawing surface: the lines it keeps and their painting.
#include "monitor/ui/reply_surface.hpp"

#include "monitor/reply_pager.hpp"
#include "ui_kit/twips.hpp"

#include <QPaintEvent>
#include <QPainter>

namespace vorlan {

namespace {
constexpr int LinePx = Px(LineTwips);
}

ReplySurface::ReplySurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void ReplySurface::print(const QString& text) {
    const QStringList parts = text.split('\n');
    const int first = static_cast<int>(lines_.size());
    for (const QString& part : parts) lines_.append(part);
    update(0, first * LinePx, width(), static_cast<int>(parts.size()) * LinePx);
}

void ReplySurface::clear() {
    lines_.clear();
    update();
}

void ReplySurface::setTopTwips(int twips) {
    topTwips_ = twips;
    move(x(), Px(twips));
}

void ReplySurface::moveUpOneLine() { setTopTwips(topTwips_ - LineTwips); }

void ReplySurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const int from = std::max(0, area.top() / LinePx);
    const int to = std::min(static_cast<int>(lines_.size()) - 1, area.bottom() / LinePx);
    for (int i = from; i <= to; ++i)
        painter.drawText(QRect(0, i * LinePx, width(), LinePx), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         lines_[i]);
}

} // namespace vorlan
