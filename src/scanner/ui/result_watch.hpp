// The result watch of a window: its result-message endpoint, watched by socket
// notifiers in the window thread's event loop, so messages are filed on that
// thread whenever it lets events through (its event loop or a yield). The limits
// that keep a flood of silent connections from taking the window down are the
// receiver's (platform/result_endpoint.hpp); the watch closes silent connections
// on time and always takes connections up again after a pause.
#pragma once

#include "platform/result_endpoint.hpp"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace vorlan {

// A handle of this process that no other running window of the user has: the
// process id in the high bits, a per-process count in the low ten.
uint32_t NewWindowHandle();

class ResultWatch : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const ReceivedMessage&)>;

    // Opens the endpoint of a new handle, watched on the calling thread. The
    // handler, which the owning window gives, files each message.
    explicit ResultWatch(Handler handler, QObject* parent = nullptr);
    // Closes the endpoint; senders still waiting on it go on at once.
    ~ResultWatch() override;

    // Whether the endpoint is open; false where the runtime folder is unusable,
    // and then the window simply receives nothing.
    bool isOpen() const { return receiver_.has_value(); }
    // The handle that goes into field 1 of the worker command line.
    uint32_t handle() const { return receiver_ ? receiver_->handle() : 0; }
    // Whether new connections are taken at the next wake-up; false for a short
    // while after connections were left waiting (the process ran out of
    // descriptors, or only the reserve was free).
    bool accepting() const;

private:
    void acceptConnections();
    void readConnection(int fd);
    void forget(int fd);
    void closeIdleConnections();
    void armIdleTimer();

    Handler handler_;
    std::optional<ResultReceiver> receiver_;
    QSocketNotifier* listenNotifier_ = nullptr;
    std::map<int, QSocketNotifier*> connectionNotifiers_;
    QTimer* idleTimer_ = nullptr;
};

// Puts a watch on a window: InstallHook when the window loads (on the window's
// thread), with the window's handler for its messages; RemoveHook when it unloads
// (also safe on an empty pointer).
std::unique_ptr<ResultWatch> InstallHook(QObject* window, ResultWatch::Handler handler);
void RemoveHook(std::unique_ptr<ResultWatch>& watch);

} // namespace vorlan
