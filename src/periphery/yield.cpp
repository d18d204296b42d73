#include "periphery/yield.hpp"

#include <QCoreApplication>

namespace vorlan {

void Yield(int times) {
    for (int i = 0; i < times; ++i) QCoreApplication::processEvents();
}

} // namespace vorlan
