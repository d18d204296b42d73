#include "ui_kit/background_picture.hpp"

#include "ui_kit/twips.hpp"

#include <QMouseEvent>
#include <QPainter>

namespace vorlan {

BackgroundPicture::BackgroundPicture(QWidget* parent, const QString& picture, std::function<void(QPoint)> onPress)
    : QWidget(parent), renderer_(picture), onPress_(std::move(onPress)) {}

void BackgroundPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (cache_.size() != size()) {
        cache_ = QPixmap(size());
        cache_.fill(QColor(96, 104, 120));
        QPainter cachePainter(&cache_);
        renderer_.render(&cachePainter, QRectF(QPointF(0, 0), QSizeF(size())));
    }
    painter.drawPixmap(0, 0, cache_);
}

void BackgroundPicture::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (onPress_) onPress_(QPoint(Twips(p.x()), Twips(p.y())));
}

} // namespace vorlan
