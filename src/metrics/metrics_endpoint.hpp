// Where vorlan-scan's metrics are served: the option's value, read by the
// command line and used by the server.
#pragma once

#include <string>

namespace vorlan::metrics {

inline constexpr const char* DefaultMetricsAddress = "127.0.0.1";

// An IPv4 address of this machine and a TCP port.
struct MetricsEndpoint {
    std::string address = DefaultMetricsAddress;
    int port = 0;
    bool operator==(const MetricsEndpoint&) const = default;
};

} // namespace vorlan::metrics
