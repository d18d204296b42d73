// The background picture of a main window, with the two window tabs drawn at its
// top left; it reports where a mouse button is pressed on it, in twips, so that
// each window decides which of its strips switch windows.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSvgRenderer>
#include <QWidget>

#include <functional>

namespace vorlan {

class BackgroundPicture : public QWidget {
public:
    BackgroundPicture(QWidget* parent, const QString& picture, std::function<void(QPoint twips)> onPress);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSvgRenderer renderer_;
    QPixmap cache_; // the picture at the widget's size, drawn once
    std::function<void(QPoint)> onPress_;
};

} // namespace vorlan
