// One ICMP echo request per call, on a socket the engine keeps for its life: an
// unprivileged ping socket where the ping group range allows it, else the raw
// socket the process kept at start-up (icmp_privilege.hpp), else a raw socket of
// its own, else, in the desktop program, through the echo helper (echo_helper.hpp).
// A socket that fails is closed and the next echo opens a new one (the
// kept raw socket, which cannot be opened again, stays). Replies are matched by
// identifier, sequence and source, so several engines, in one process or many, can
// ping the same host at once, and a reply that comes after its echo timed out is
// never taken for a later echo's.
#pragma once

#include "platform/unique_fd.hpp"
#include "probe/echo_reply.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// Helper: the echoes go through the echo helper, which holds the socket.
enum class IcmpSocketKind { None, Ping, Raw, Helper };

class EchoHelper;

// Asked while an echo waits for its reply, at most intervalMs apart (and once the
// reply is late): true ends the wait at once, and the echo then gives 11010 as at
// its timeout. The scan worker ends the wait when the neighbour table shows that
// nobody holds the address.
struct EchoWatch {
    std::function<bool()> giveUp = nullptr;
    int intervalMs = 50;
    // A reply to the engine's previous echo, when it timed out and went to the same
    // address, answers this echo if it comes while this one waits: status 0 with
    // the previous echo's own round-trip time.
    bool takesLateReply = false;
    // When set, the wait until giveUp is asked again, instead of intervalMs: a watch
    // that knows when its answer can next change spares the wake-ups between.
    std::function<int()> nextAskMs = nullptr;
    // When set, a descriptor (or -1) whose readiness, input or error, has giveUp
    // asked at once; asked before each wait.
    std::function<int()> wakeFd = nullptr;
};

// The interface index that an IPv6 address's zone names ("eth0", or the index
// itself, "2"); 0 when it names none, as for an empty zone or "0".
uint32_t Ipv6ZoneIndex(const std::string& zone);

class EchoEngine {
public:
    explicit EchoEngine(int timeoutMs = 500);
    ~EchoEngine();
    EchoEngine(const EchoEngine&) = delete;
    EchoEngine& operator=(const EchoEngine&) = delete;

    // Sends one echo to the dotted address text (inet_addr forms) with the payload
    // bytes and waits at most the timeout. Returns 0 for a reply (time, TTL and data
    // written to the record), a status code of the table otherwise, -1 for an
    // address that does not convert (255.255.255.255 included), 11018 for 0.0.0.0,
    // 11010 when nothing matching arrives, 11001 when the echoed data would not fit
    // the record, and 11050 when no ICMP socket can be opened (see openErrno()).
    int32_t sendEcho(std::string_view address, std::string_view payload, EchoReply& reply,
                     const EchoWatch* watch = nullptr);
    // The same over ICMPv6 (vorlan-scan's --ping; the windows stay IPv4): the
    // address as IpAddress::FromV6Text reads it, perhaps with "%" and the interface
    // (name or index) of a link-local one; -1 when it does not convert, 11018 for
    // "::". An ICMPv6 ping socket where the group range allows one, else the raw
    // ICMPv6 socket the process kept, else one of its own; never the echo helper.
    // The reply's hop limit goes to ttl; its IPv4 address stays 0.
    int32_t sendEcho6(std::string_view address, std::string_view payload, EchoReply& reply);

    // Where this process can open neither socket, echoes go through the echo helper
    // at this path (the desktop program's; empty: none, the default). The helper
    // starts at the first such echo and ends with the engine. There the echo's
    // watch is not asked, and the kind is None when the helper could open no
    // socket either (the errnos are then this process's own).
    void setHelperProgram(std::string path) { helperProgram_ = std::move(path); }

    int timeoutMs() const { return timeoutMs_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    // The kind of socket the last echo used; None when none could be opened.
    IcmpSocketKind lastSocketKind() const { return lastKind_; }
    // errno of the ping-socket and raw-socket attempts of the last echo that could
    // open neither; both 0 once a socket opened.
    int pingOpenErrno() const { return pingErrno_; }
    int rawOpenErrno() const { return rawErrno_; }
    // The socket the engine holds, -1 before the first echo, after a failed one
    // closed it, and while the echo helper sends.
    int socketDescriptor() const { return socket_.get(); }

private:
    bool openSocket();
    bool openSocket6();
    void socketFailed();
    int32_t sendThroughHelper(uint32_t target, std::string_view payload, EchoReply& reply);

    int timeoutMs_;
    UniqueFd socket_;
    bool keptSocket_ = false; // socket_ is the process's kept raw socket
    uint16_t identifier_;     // this engine's echo identifier on raw sockets
    uint16_t sequence_ = 0;
    IcmpSocketKind lastKind_ = IcmpSocketKind::None;
    int pingErrno_ = 0;
    int rawErrno_ = 0;
    std::vector<unsigned char> packet_;
    std::string helperProgram_;
    std::unique_ptr<EchoHelper> helper_; // set while the echoes go through the helper
    int ownPingErrno_ = 0;               // why this process opened neither socket itself
    int ownRawErrno_ = 0;
    UniqueFd socket6_;         // the ICMPv6 socket, opened at the first such echo
    bool keptSocket6_ = false; // socket6_ is the process's kept raw ICMPv6 socket
    bool raw6_ = false;

    // The last echo, when it timed out: its reply may still come.
    struct TimedOut {
        uint32_t target = 0;
        uint16_t identifier = 0, sequence = 0;
        std::chrono::steady_clock::time_point sent{};
    };
    std::optional<TimedOut> timedOut_;
};

} // namespace vorlan
