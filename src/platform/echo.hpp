// One ICMP echo request per call, on a socket opened and closed for that echo:
// an unprivileged ping socket where the ping group range allows it, else a raw
// socket. Replies are matched by identifier, sequence and source, so several
// engines, in one process or many, can ping the same host at once.
#pragma once

#include "probe/echo_reply.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan {

enum class IcmpSocketKind { None, Ping, Raw };

class EchoEngine {
public:
    explicit EchoEngine(int timeoutMs = 500) : timeoutMs_(timeoutMs) {}

    // Sends one echo to the dotted address text (inet_addr forms) with the payload
    // bytes and waits at most the timeout. Returns 0 for a reply (time, TTL and data
    // written to the record), a status code of the table otherwise, -1 for an
    // address that does not convert (255.255.255.255 included), 11018 for 0.0.0.0,
    // 11010 when nothing matching arrives, 11001 when the echoed data would not fit
    // the record, and 11050 when no ICMP socket can be opened (see openErrno()).
    int32_t SendEcho(std::string_view address, std::string_view payload, EchoReply& reply);

    int timeoutMs() const { return timeoutMs_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    // The kind of socket the last echo used; None when none could be opened.
    IcmpSocketKind lastSocketKind() const { return lastKind_; }
    // errno of the ping-socket and raw-socket attempts of the last echo that could
    // open neither; both 0 once a socket opened.
    int pingOpenErrno() const { return pingErrno_; }
    int rawOpenErrno() const { return rawErrno_; }

private:
    int timeoutMs_;
    uint16_t sequence_ = 0;
    IcmpSocketKind lastKind_ = IcmpSocketKind::None;
    int pingErrno_ = 0;
    int rawErrno_ = 0;
};

} // namespace vorlan
