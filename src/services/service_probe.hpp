// The services probe: TCP connections (connect(2), no privilege, no raw packet)
// to each port of a list on each host, all without blocking from one poll loop,
// and what each open port's server says (service_reply.hpp). Blocking: call it
// from a thread of its own where a window waits.
#pragma once

#include "services/service_list.hpp"
#include "services/service_reply.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace vorlan {

struct ProbeLimits {
    // Connections in flight at once, over all hosts, and on one host.
    int inFlight = 64;
    int perHost = 16;
    // A port that neither accepts nor refuses (its SYN dropped) counts as closed
    // after this.
    std::chrono::milliseconds connectTimeout{1500};
    // What an open port's server says, from the connection's start: a slow
    // server is cut at this.
    std::chrono::milliseconds replyTimeout{3000};
    // Everything on one host, from its first connection: what is not settled
    // then is counted in HostServices::unfinished.
    std::chrono::milliseconds hostBudget{8000};
};
inline constexpr ProbeLimits DefaultProbeLimits{};

// Probes every port of `ports` on every host of `hosts` (IPv4 texts), and returns
// one HostServices per host in the given order. Ends early when `stopFd` (one
// that is never read here, e.g. a pipe or signalfd; -1 for none) becomes
// readable: what is settled by then is returned, the rest counted unfinished.
std::vector<HostServices> ProbeServices(const std::vector<std::string>& hosts, const std::vector<ServicePort>& ports,
                                        int stopFd = -1, const ProbeLimits& limits = DefaultProbeLimits);

} // namespace vorlan
