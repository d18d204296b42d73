#include "cli/watch_command_linux.hpp"

#include "cli/exit_status.hpp"
#include "cli/scan_command_linux.hpp"
#include "cli/watch_metrics.hpp"
#include "metrics/metrics_server.hpp"

#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace vorlan::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The metrics of the watch, published to the server after each scan.
class MetricsPublisher : public ScanObserver {
public:
    explicit MetricsPublisher(metrics::MetricsServer& server) : server_(server) {
        server_.publish(metrics_.exposition());
    }
    void scanFinished(const WatchedScan& scan) override {
        metrics_.add(scan);
        server_.publish(metrics_.exposition());
    }

private:
    metrics::MetricsServer& server_;
    WatchMetrics metrics_;
};

// Waits until `until` or a quit signal; false after a quit signal.
bool PauseUntil(Clock::time_point until, Session& session) {
    while (!session.interrupted()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return true;
        pollfd signal{session.signalFd(), POLLIN, 0};
        ::poll(&signal, 1, int(std::min<int64_t>(left, 60000)));
    }
    return false;
}

} // namespace

bool StartMetricsServer(const Options& options, Session& session, std::unique_ptr<metrics::MetricsServer>& server) {
    if (!options.metrics) return true;
    std::string error;
    server = metrics::MetricsServer::start(*options.metrics, error);
    if (!server) session.tell("cannot serve the metrics: " + error);
    return server != nullptr;
}

int RunWatch(const Options& options, const std::vector<std::string>& addresses, bool namesNotFound, Session& session) {
    if (addresses.empty()) return ScanExitStatus({0, 0, namesNotFound, false});
    const std::string worker = RunnableWorker(options, session);
    if (worker.empty()) return ExitStatus::SystemFailure;

    // Each finished scan goes to every observer, in this order.
    std::vector<std::unique_ptr<ScanObserver>> observers;
    std::unique_ptr<metrics::MetricsServer> server;
    if (!StartMetricsServer(options, session, server)) return ExitStatus::SystemFailure;
    if (server) observers.push_back(std::make_unique<MetricsPublisher>(*server));
    BecomeWorkersReaper();

    DesktopNotices notices(session); // one bus connection, and one failure told, for the whole watch
    const auto interval = std::chrono::seconds(*options.watchSeconds);
    bool first = true;
    do {
        const auto started = Clock::now();
        ScanOutcome outcome;
        WatchedScan watched;
        // The scan is handed on only where someone takes it (its hosts' vendors cost the list).
        ScanOnce(options, addresses, worker, first, outcome, session, notices, observers.empty() ? nullptr : &watched);
        first = false;
        if (session.outputStopped()) break;
        if (outcome.systemFailure) session.tell("the scan failed; the next one starts as planned");
        for (const auto& observer : observers) observer->scanFinished(watched);
        // What the scan held (its records, the vendor list) goes back to the system
        // for the pause, instead of staying with the allocator.
        ::malloc_trim(0);
        if (!PauseUntil(started + interval, session)) break;
    } while (!session.outputStopped());
    return session.outputFailed() ? ExitStatus::SystemFailure : ExitStatus::AllReachable;
}

} // namespace vorlan::cli
