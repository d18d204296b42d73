// The IPv6 hosts of the local link: one ICMPv6 echo request to the all-nodes group
// ff02::1 on each interface given, which every IPv6 host on the link answers (the
// hosts whose firewall drops IPv4 echo too), and then the IPv6 neighbour table,
// which holds each replier's hardware address. One socket serves every interface:
// an ICMPv6 ping socket where the ping group range (net.ipv4.ping_group_range,
// which governs ICMPv6 ping sockets too) allows it, else, where the caller allows
// it, the raw ICMPv6 socket the process kept at start-up or one of its own. Each
// interface gets one echo from its link-local address and one from each of its
// global addresses, so that the hosts answer from their global addresses too (a
// ping socket takes no source address with an echo: each global address gets a
// ping socket bound to it).
// Driven by its caller's poll: nothing here blocks.
#pragma once

#include "host/link6_hosts.hpp"
#include "platform/unique_fd.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlan {

// How long the replies are waited for at most after the echoes left, and how long
// after the last reply the wait ends early. A replier whose hardware address the
// neighbour table lacks then (it had this machine's own cached, so nothing made
// the kernel ask for its) gets one UDP datagram to a closed port, which makes the
// kernel resolve it; that is waited for until each such replier answers port
// unreachable, at most Link6ResolveWait.
inline constexpr std::chrono::milliseconds Link6ReplyWindow{500};
inline constexpr std::chrono::milliseconds Link6QuietEnd{60};
inline constexpr std::chrono::milliseconds Link6ResolveWait{100};
// Far more hosts than a link holds: any host on it sees the echo and could forge
// replies from as many addresses as it likes.
inline constexpr size_t MaxLink6Replies = 1024;

class AllNodesEcho {
public:
    using Clock = std::chrono::steady_clock;
    enum class Sockets { PingOnly, PingOrRaw };

    AllNodesEcho() = default;
    ~AllNodesEcho();
    AllNodesEcho(const AllNodesEcho&) = delete;
    AllNodesEcho& operator=(const AllNodesEcho&) = delete;

    // Sends the echoes on the interfaces (by index; duplicates are sent once).
    // False when no socket could be opened: problem() then says what is missing.
    // With no interface nothing is sent and the echo is finished at once.
    bool start(const std::vector<int>& interfaces, Sockets sockets = Sockets::PingOrRaw);
    // The sockets to poll (for input; errors wake a poll too); none before start()
    // or when it failed.
    std::vector<int> descriptors() const;
    // Reads every reply that has come, without waiting, and once the wait for
    // replies is over sends the resolve datagrams (see Link6ResolveWait).
    void takeReplies();
    // When the next step is due: the end of the wait for replies (Link6ReplyWindow
    // after the echoes, sooner Link6QuietEnd after the last reply), then the end of
    // the resolve wait.
    Clock::time_point endsAt() const;
    bool finished(Clock::time_point now = Clock::now()) const {
        return sockets_.empty() || (resolving_ && (resolved_ || now >= endsAt()));
    }
    // The addresses that replied, and the resolved entries of the IPv6 neighbour
    // table on the interfaces (read now) that the host confirmed since the echo,
    // each with its hardware address where the table holds it; this machine's own
    // addresses left out.
    std::vector<Link6Address> addresses() const;
    // Why no echo went out; empty when one did or none was asked for.
    const std::string& problem() const { return problem_; }

private:
    void takeReplies(int fd);
    void resolveRepliers();
    void takeResolveAnswers();

    std::vector<UniqueFd> sockets_; // the first: the raw socket, or the unbound ping socket
    bool keptSocket_ = false;
    bool raw_ = false;
    uint16_t identifier_ = 0;
    std::vector<int> interfaces_;
    std::vector<IpAddress> own_;        // this machine's IPv6 addresses, read once at start()
    std::vector<Link6Address> replies_; // at most MaxLink6Replies
    Clock::time_point sent_{}, lastReply_{}, resolveSent_{};
    bool resolving_ = false; // the wait for replies is over
    bool resolved_ = false;  // and every replier answered its datagram
    UniqueFd resolveSocket_;
    size_t awaitedAnswers_ = 0;
    std::string problem_;
};

// Of the interfaces, those where every host address of an IPv4 subnet of the
// interface (without its network and broadcast address) is among the scanned
// ones: only there can a host be known to have no IPv4 address.
std::vector<int> WhollyScannedInterfaces(const std::vector<int>& interfaces, std::vector<IpAddress> scanned);

// The hosts known only by IPv6 among what the echo saw on the wholly scanned
// interfaces: those whose hardware address is none of `known` (the scan's
// records') nor of a resolved entry of the IPv4 neighbour table (read now).
std::vector<Link6Host> Ipv6OnlyHosts(std::vector<Link6Address> seen, const std::vector<int>& wholeLinks,
                                     std::vector<HardwareAddress> known);

// The line that says what an ICMPv6 echo lacks: no ping socket (the errno of the
// attempt, EACCES for the group range) and no raw socket.
std::string Icmpv6AccessProblem(int pingErrno, int rawErrno, bool rawTried);

} // namespace vorlan
