#include "scanner/ui/result_watch.hpp"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace vorlan {
namespace {

// Pause before taking connections again after some were left waiting.
constexpr int AcceptRetryMs = 100;
// Least wait between two rounds of closing silent connections: one whose frame
// has come stays past its deadline until its notifier reads it.
constexpr int IdleRoundMinMs = 10;

} // namespace

uint32_t NewWindowHandle() {
    // Linux process ids stay below 2^22, so the ids and counts never collide.
    static uint32_t count = 0;
    count = (count + 1) & 0x3FF;
    if (count == 0) count = 1;
    return uint32_t(::getpid()) << 10 | count;
}

ResultWatch::ResultWatch(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    for (int attempt = 0; attempt < 1023 && !receiver_; ++attempt) {
        int error = 0;
        receiver_ = ResultReceiver::open(NewWindowHandle(), &error);
        if (!receiver_ && error != EADDRINUSE) break;
    }
    if (!receiver_) return;
    listenNotifier_ = new QSocketNotifier(receiver_->listenFd(), QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, [this] { closeIdleConnections(); });
}

ResultWatch::~ResultWatch() {
    // The notifiers are children of this object; stop them before the sockets go.
    if (listenNotifier_) listenNotifier_->setEnabled(false);
    for (auto& [fd, notifier] : connectionNotifiers_) notifier->setEnabled(false);
}

bool ResultWatch::accepting() const { return listenNotifier_ && listenNotifier_->isEnabled(); }

void ResultWatch::acceptConnections() {
    if (!receiver_) return;
    ResultReceiver::Accepted round = receiver_->acceptWaiting();
    // Closed to make room: their descriptor numbers may already be in `opened`.
    for (int fd : round.closed) forget(fd);
    if (round.error && listenNotifier_->isEnabled()) {
        // Connections are left queued and their senders wait. The socket stays
        // readable, so listening on at once would wake this thread without end;
        // listen again a little later, whatever stopped this round.
        listenNotifier_->setEnabled(false);
        QTimer::singleShot(AcceptRetryMs, this, [this] { listenNotifier_->setEnabled(true); });
    }
    for (int fd : round.opened) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connectionNotifiers_[fd] = notifier;
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { readConnection(fd); });
        // The message is usually there already; read it without another wake-up.
        readConnection(fd);
    }
    armIdleTimer();
}

void ResultWatch::closeIdleConnections() {
    if (!receiver_) return;
    for (int fd : receiver_->closeIdle()) forget(fd);
    armIdleTimer();
}

void ResultWatch::armIdleTimer() {
    const auto deadline = receiver_->nextIdleDeadline();
    if (!deadline) {
        idleTimer_->stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ResultReceiver::Clock::now());
    const int ms = std::max(IdleRoundMinMs, int(wait.count()));
    // A timer already due earlier stays: it re-arms itself for the rest.
    if (!idleTimer_->isActive() || idleTimer_->remainingTime() > ms) idleTimer_->start(ms);
}

void ResultWatch::readConnection(int fd) {
    if (!receiver_ || !connectionNotifiers_.count(fd)) return;
    ReceivedMessage message;
    switch (receiver_->read(fd, &message)) {
    case ResultReceiver::ReadOutcome::NotYet: return;
    case ResultReceiver::ReadOutcome::Closed: forget(fd); return;
    case ResultReceiver::ReadOutcome::Message:
        // Stop watching first: the socket closes in Answer.
        forget(fd);
        handler_(message);
        receiver_->answer(fd);
        return;
    }
}

void ResultWatch::forget(int fd) {
    auto it = connectionNotifiers_.find(fd);
    if (it == connectionNotifiers_.end()) return;
    it->second->setEnabled(false);
    it->second->deleteLater();
    connectionNotifiers_.erase(it);
}

std::unique_ptr<ResultWatch> InstallHook(QObject* window, ResultWatch::Handler handler) {
    // The returned pointer owns the watch, not the window, so RemoveHook closes the
    // endpoint while the window still exists. Its notifiers belong to this thread,
    // which must be the window's.
    Q_ASSERT(!window || window->thread() == QThread::currentThread());
    (void)window;
    return std::make_unique<ResultWatch>(std::move(handler));
}

void RemoveHook(std::unique_ptr<ResultWatch>& watch) { watch.reset(); }

} // namespace vorlan
