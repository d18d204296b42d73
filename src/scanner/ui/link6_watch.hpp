// The scanner window's all-nodes echo (platform/link6.hpp), once per scan, in the
// window thread beside the scan: its sockets watched by notifiers, its wait ended
// by a timer, so that the scan's own time does not grow. The desktop program
// holds no raw socket: only an ICMPv6 ping socket is used.
#pragma once

#include "host/link6_hosts.hpp"
#include "platform/link6.hpp"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlan {

class Link6Watch : public QObject {
    Q_OBJECT
public:
    // `done` is called once, in the window thread, with what the echo found (none
    // when nothing could be sent).
    Link6Watch(const std::vector<std::string>& scanned, std::function<void(std::vector<Link6Address>)> done,
               QObject* parent = nullptr);
    ~Link6Watch() override;

    bool finished() const { return finished_; }
    // The interfaces whose IPv4 subnet the scan takes whole (WhollyScannedInterfaces).
    const std::vector<int>& wholeLinks() const { return wholeLinks_; }
    // Why no echo went out (AllNodesEcho::problem), or empty.
    const std::string& problem() const { return echo_.problem(); }

private:
    void take();

    AllNodesEcho echo_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
    QTimer end_;
    std::vector<int> wholeLinks_;
    std::function<void(std::vector<Link6Address>)> done_;
    bool finished_ = false;
};

} // namespace vorlan
