// The services probe: TCP connections (connect(2), no privilege, no raw packet)
// to each port of a list on each host, all without blocking from one poll loop,
// and what each open port's server says (service_reply.hpp). Blocking: call it
// from a thread of its own where a window waits.
#pragma once

#include "services/service_list.hpp"
#include "services/service_reply.hpp"

#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vorlan {

struct ProbeLimits {
    // Connections in flight at once, over all hosts, and on one host.
    int inFlight = 64;
    int perHost = 16;
    // A port that neither accepts nor refuses (its SYN dropped) counts as closed
    // after this; once the host has accepted or refused a connection, after
    // answerFactor times its slowest such answer, but no sooner than
    // minConnectTimeout: the round trip of the link, as nmap measures it, so that
    // filtered ports on a LAN cost a fraction of a second.
    std::chrono::milliseconds connectTimeout{1500};
    std::chrono::milliseconds minConnectTimeout{250};
    int answerFactor = 10;
    // What an open port's server says, from the connection's start: a slow
    // server is cut at this.
    std::chrono::milliseconds replyTimeout{3000};
    // Everything on one host, from its first connection: what is not settled
    // then is counted in HostServices::unfinished.
    std::chrono::milliseconds hostBudget{8000};
};
inline constexpr ProbeLimits DefaultProbeLimits{};

// The probe for a caller's own poll loop, hosts added as they come: add(), then
// until busy() is false, pollSet() into the caller's poll (with waitMs() as its
// longest wait) and step() with the poll's answers for those entries. A host is
// done() once each of its ports is settled or its budget is spent. SIGPIPE is
// blocked in the thread that makes it, for its life: use it on that thread.
class ServiceProbe {
public:
    explicit ServiceProbe(std::vector<ServicePort> ports, const ProbeLimits& limits = DefaultProbeLimits);
    ~ServiceProbe();
    ServiceProbe(const ServiceProbe&) = delete;
    ServiceProbe& operator=(const ServiceProbe&) = delete;

    // Queues a host (an IPv4 text) and starts what the bounds let; its index.
    size_t add(std::string host);
    // Appends the descriptors to wait for, in the order step() reads them.
    void pollSet(std::vector<pollfd>& fds);
    // The longest wait before step() is due; -1 when nothing is in flight.
    int waitMs() const;
    // `fds`: the entries pollSet() appended, after the poll.
    void step(const pollfd* fds);
    bool busy() const;
    bool done(size_t host) const;
    HostServices result(size_t host) const;
    // Ends every connection: what was found open stays, the rest is unfinished.
    void stop();

private:
    class Prober;
    std::unique_ptr<Prober> prober_;
};

// Probes every port of `ports` on every host of `hosts` (IPv4 texts), and returns
// one HostServices per host in the given order. Ends early when `stopFd` (one
// that is never read here, e.g. a pipe or signalfd; -1 for none) becomes
// readable: what is settled by then is returned, the rest counted unfinished.
std::vector<HostServices> ProbeServices(const std::vector<std::string>& hosts, const std::vector<ServicePort>& ports,
                                        int stopFd = -1, const ProbeLimits& limits = DefaultProbeLimits);

} // namespace vorlan
