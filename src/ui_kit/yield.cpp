#include "ui_kit/yield.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace vorlan {

namespace {

// Counts the events delivered to any object of the window thread: a filter on the
// application object sees each of them before its receiver does.
class EventCounter : public QObject {
public:
    static unsigned long count() {
        static QPointer<EventCounter> counter;
        if (!counter && QCoreApplication::instance()) {
            counter = new EventCounter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(counter);
        }
        return counter ? counter->events_ : 0;
    }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++events_;
        return false;
    }

private:
    using QObject::QObject;
    unsigned long events_ = 0;
};

} // namespace

void Yield(int times) {
    for (int i = 0; i < times; ++i) QCoreApplication::processEvents();
}

void Sleep(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

void YieldWhileBusy(int times) {
    for (int i = 0; i < times; ++i) {
        const unsigned long before = EventCounter::count();
        QCoreApplication::processEvents();
        if (EventCounter::count() == before) return;
    }
}

} // namespace vorlan
