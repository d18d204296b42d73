#include "monitor/form_main.hpp"

#include "periphery/twips.hpp"

namespace vorlan {

FormMain::FormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("FormMain");
    setWindowTitle("Vorlan 3.06");
    setFixedSize(Px(11940), Px(8130));
}

} // namespace vorlan
