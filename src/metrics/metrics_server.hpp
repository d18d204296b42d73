// The HTTP side of vorlan-scan's metrics: GET /metrics answered with the latest
// exposition the program published, on libmicrohttpd's own thread, so that a
// scrape never waits for a scan and a scan never waits for a scrape. Nothing
// else is served: another path is 404, another method 405. Requests and
// connections are bounded (MetricsLimits).
#pragma once

#include "metrics/metrics_endpoint.hpp"

#include <memory>
#include <mutex>
#include <string>

struct MHD_Daemon;

namespace vorlan::metrics {

// What one server takes at most: connections in all and from one address, the
// seconds a connection may stay idle (a slow client is closed after them), and
// the bytes of a request's headers (a larger one is refused with 431).
struct MetricsLimits {
    unsigned connections = 64;
    unsigned connectionsPerAddress = 16;
    unsigned idleSeconds = 5;
    size_t requestBytes = 8192;
};

class MetricsServer {
public:
    // Listens at once; null with the reason in `error` when the address cannot
    // be used (taken, not this machine's, no IPv4 address).
    static std::unique_ptr<MetricsServer> start(const MetricsEndpoint& endpoint, std::string& error,
                                                const MetricsLimits& limits = {});
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // The exposition the next scrapes get (the one before until then).
    void publish(std::string exposition);
    // A copy of the exposition published last (the server's thread).
    std::string current() const;

private:
    MetricsServer() = default;

    mutable std::mutex mutex_;
    std::string exposition_;
    MHD_Daemon* daemon_ = nullptr;
};

} // namespace vorlan::metrics
