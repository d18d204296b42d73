#include "scanner/ui/link6_watch.hpp"

#include "platform/neighbour.hpp"

#include <algorithm>
#include <chrono>

namespace vorlan {

Link6Watch::Link6Watch(const std::vector<std::string>& scanned, std::function<void(std::vector<Link6Address>)> done,
                       QObject* parent)
    : QObject(parent), done_(std::move(done)) {
    std::vector<IpAddress> numbers;
    for (const std::string& text : scanned)
        if (const auto number = IpAddress::FromV4Text(text)) numbers.push_back(*number);
    const std::vector<int> interfaces = OnLinkInterfaces(numbers);
    echo_.start(interfaces, AllNodesEcho::Sockets::PingOnly);
    wholeLinks_ = WhollyScannedInterfaces(interfaces, std::move(numbers));
    for (int fd : echo_.descriptors()) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, &Link6Watch::take);
        notifiers_.push_back(std::move(notifier));
    }
    end_.setSingleShot(true);
    connect(&end_, &QTimer::timeout, this, &Link6Watch::take);
    // Through the event loop even when there is nothing to wait for, so that
    // `done` never runs inside the caller's own call.
    end_.start(0);
}

Link6Watch::~Link6Watch() = default;

void Link6Watch::take() {
    if (finished_) return;
    echo_.takeReplies();
    const auto now = AllNodesEcho::Clock::now();
    if (!echo_.finished(now)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(echo_.endsAt() - now).count();
        end_.start(int(std::max<int64_t>(left, 1)));
        return;
    }
    finished_ = true;
    notifiers_.clear();
    done_(echo_.addresses());
}

} // namespace vorlan
