// The monitor window: pings one target continuously.
#pragma once

#include <QMainWindow>

namespace vorlan {

class FormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit FormMain(QWidget* parent = nullptr);
};

} // namespace vorlan
