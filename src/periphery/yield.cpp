#include "periphery/yield.hpp"

#include <QCoreApplication>
#include <QThread>

namespace vorlan {

void Yield(int times) {
    for (int i = 0; i < times; ++i) QCoreApplication::processEvents();
}

void Sleep(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

} // namespace vorlan
