#include "console/ui/child_reaper.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <map>
#include <memory>

namespace vorlan {

namespace {

class Reaper : public QObject {
public:
    explicit Reaper(QObject* parent) : QObject(parent) {
        poll_.setInterval(100);
        connect(&poll_, &QTimer::timeout, this, &Reaper::pollAll);
    }

    void watch(StartedChild child) {
        Watch& w = children_[child.pid];
        w.pidfd = std::move(child.pidfd);
        if (w.pidfd) {
            const int pid = child.pid;
            w.notifier = std::make_unique<QSocketNotifier>(w.pidfd.get(), QSocketNotifier::Read);
            connect(w.notifier.get(), &QSocketNotifier::activated, this, [this, pid] { reapIfEnded(pid); });
        } else if (!poll_.isActive()) {
            poll_.start();
        }
        reapIfEnded(child.pid); // it may have ended already
    }

    int count() const { return static_cast<int>(children_.size()); }

private:
    struct Watch {
        UniqueFd pidfd;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    void reapIfEnded(int pid) {
        auto it = children_.find(pid);
        if (it == children_.end() || !ReapChild(pid)) return;
        if (QSocketNotifier* n = it->second.notifier.release()) {
            n->setEnabled(false); // before its descriptor closes
            n->deleteLater();     // it may be the sender of this call
        }
        children_.erase(it);
    }

    void pollAll() {
        bool anyWithoutPidfd = false;
        for (auto it = children_.begin(); it != children_.end();) {
            const int pid = it->first;
            const bool polled = !it->second.pidfd;
            ++it;
            if (!polled) continue;
            anyWithoutPidfd = true;
            reapIfEnded(pid);
        }
        if (!anyWithoutPidfd) poll_.stop();
    }

    std::map<int, Watch> children_;
    QTimer poll_;
};

Reaper* TheReaper(bool create) {
    static QPointer<Reaper> reaper;
    if (!reaper && create) reaper = new Reaper(QCoreApplication::instance());
    return reaper;
}

} // namespace

void ReapWhenEnded(StartedChild child) { TheReaper(true)->watch(std::move(child)); }

int UnreapedChildren() {
    Reaper* r = TheReaper(false);
    return r ? r->count() : 0;
}

} // namespace vorlan
