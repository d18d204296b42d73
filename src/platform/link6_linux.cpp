// The all-nodes echo of link6.hpp: one ICMPv6 socket, one echo request to ff02::1
// per interface and source address, the replies read as they come.
#include "platform/link6.hpp"

#include "platform/icmp_privilege.hpp"
#include "platform/message_header.hpp"
#include "platform/neighbour.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorlan {
namespace {

// Every echo of one start carries this sequence number.
constexpr uint16_t EchoSequence = 1;

IpAddress AddressOf(const in6_addr& address) {
    std::array<uint8_t, 16> bytes;
    std::memcpy(bytes.data(), address.s6_addr, bytes.size());
    return IpAddress::V6(bytes);
}

struct OwnAddress {
    IpAddress address;
    int ifindex = 0;
};

// This machine's IPv6 addresses, with their interfaces.
std::vector<OwnAddress> OwnAddresses() {
    std::vector<OwnAddress> own;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return own;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET6) continue;
        sockaddr_in6 address;
        std::memcpy(&address, a->ifa_addr, sizeof address);
        own.push_back({AddressOf(address.sin6_addr), int(::if_nametoindex(a->ifa_name))});
    }
    ::freeifaddrs(list);
    return own;
}

bool Own(const std::vector<IpAddress>& own, const IpAddress& address) {
    return std::find(own.begin(), own.end(), address) != own.end();
}

// One echo request to ff02::1 out of the interface, from the source address (::
// lets the kernel choose the link-local one).
void SendAllNodesEcho(int fd, int ifindex, const in6_addr& source, uint16_t identifier) {
    unsigned char request[8] = {
        ICMP6_ECHO_REQUEST,   0, 0, 0, uint8_t(identifier >> 8), uint8_t(identifier), uint8_t(EchoSequence >> 8),
        uint8_t(EchoSequence)};
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "ff02::1", &to.sin6_addr);
    to.sin6_scope_id = uint32_t(ifindex);
    iovec iov{request, sizeof request};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in6_pktinfo))] = {};
    msghdr msg = MessageHeader(iov, to, control, sizeof control);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IPV6;
    c->cmsg_type = IPV6_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in6_pktinfo));
    in6_pktinfo info{};
    info.ipi6_addr = source;
    info.ipi6_ifindex = unsigned(ifindex);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    ssize_t sent;
    do sent = ::sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
}

// An ICMPv6 ping socket that reports the interface of each reply; -1 (errno set)
// where the group range leaves this process out.
int OpenPing6() {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMPV6);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
    return fd;
}

// Readies a raw ICMPv6 socket: echo replies only (the kernel computes the
// checksum of what an ICMPv6 raw socket sends), and the kept socket's filter,
// which passes nothing, taken off.
void ConfigureRaw6(int fd) {
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
    ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    int unused = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
    int on = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
}

} // namespace

AllNodesEcho::~AllNodesEcho() {
    if (keptSocket_) ReturnKeptRawSocket6(std::move(sockets_.front()));
}

bool AllNodesEcho::start(const std::vector<int>& interfaces, Sockets sockets) {
    for (int ifindex : interfaces)
        if (ifindex > 0 && std::find(interfaces_.begin(), interfaces_.end(), ifindex) == interfaces_.end())
            interfaces_.push_back(ifindex);
    if (interfaces_.empty()) return true;

    UniqueFd first(OpenPing6());
    const int pingErrno = errno;
    int rawErrno = 0;
    if (!first && sockets == Sockets::PingOrRaw) {
        first = TakeKeptRawSocket6();
        keptSocket_ = bool(first);
        if (!first) first.reset(::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMPV6));
        rawErrno = errno;
        raw_ = bool(first);
    }
    if (!first) {
        problem_ = Icmpv6AccessProblem(pingErrno, rawErrno, sockets == Sockets::PingOrRaw);
        return false;
    }
    if (raw_) {
        ConfigureRaw6(first.get());
        identifier_ = uint16_t(uint32_t(::getpid()) * 0x9E37u);
    }
    sockets_.push_back(std::move(first));

    // A ping socket takes no source address with its echo: each global address
    // gets a ping socket bound to it. A raw socket takes it with the echo.
    const std::vector<OwnAddress> own = OwnAddresses();
    for (const OwnAddress& o : own) own_.push_back(o.address);
    for (int ifindex : interfaces_) {
        SendAllNodesEcho(sockets_.front().get(), ifindex, in6addr_any, identifier_);
        for (const OwnAddress& o : own) {
            if (o.ifindex != ifindex || LinkLocal(o.address) || o.address.bytes()[0] == 0xFF) continue;
            in6_addr source;
            std::memcpy(source.s6_addr, o.address.bytes().data(), sizeof source.s6_addr);
            if (IN6_IS_ADDR_LOOPBACK(&source)) continue;
            if (raw_) {
                SendAllNodesEcho(sockets_.front().get(), ifindex, source, identifier_);
                continue;
            }
            UniqueFd bound(OpenPing6());
            sockaddr_in6 local{};
            local.sin6_family = AF_INET6;
            local.sin6_addr = source;
            if (!bound || ::bind(bound.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) continue;
            SendAllNodesEcho(bound.get(), ifindex, in6addr_any, identifier_);
            sockets_.push_back(std::move(bound));
        }
    }
    sent_ = Clock::now();
    return true;
}

std::vector<int> AllNodesEcho::descriptors() const {
    std::vector<int> fds;
    for (const UniqueFd& socket : sockets_) fds.push_back(socket.get());
    if (resolveSocket_) fds.push_back(resolveSocket_.get());
    return fds;
}

void AllNodesEcho::takeReplies() {
    for (const UniqueFd& socket : sockets_) takeReplies(socket.get());
    if (sockets_.empty() || resolved_) return;
    if (!resolving_ && Clock::now() >= endsAt()) resolveRepliers();
    if (resolving_) takeResolveAnswers();
}

void AllNodesEcho::resolveRepliers() {
    resolving_ = true;
    resolveSent_ = Clock::now();
    const std::vector<NeighbourEntry> table = ReadNeighbours6();
    resolveSocket_.reset(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int on = 1;
    if (resolveSocket_) ::setsockopt(resolveSocket_.get(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    for (const Link6Address& reply : replies_) {
        const bool known = std::any_of(table.begin(), table.end(), [&reply](const NeighbourEntry& e) {
            return e.ifindex == reply.ifindex && IpAddress::V6(e.address6) == reply.address && NeighbourResolved(e);
        });
        if (known || !resolveSocket_) continue;
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(ResolveProbePort);
        std::memcpy(to.sin6_addr.s6_addr, reply.address.bytes().data(), 16);
        to.sin6_scope_id = uint32_t(reply.ifindex);
        // An answer to an earlier datagram, pending, fails the send once (it stays
        // in the error queue, where it is counted): send again.
        ssize_t sent = -1;
        for (int tries = 0; tries < 4 && sent < 0; ++tries) {
            sent = ::sendto(resolveSocket_.get(), nullptr, 0, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                            sizeof to);
            if (sent < 0 && errno != ECONNREFUSED && errno != EINTR) break;
        }
        if (sent == 0) ++awaitedAnswers_;
    }
    resolved_ = awaitedAnswers_ == 0;
    if (resolved_) resolveSocket_.reset();
}

void AllNodesEcho::takeResolveAnswers() {
    // Each port unreachable comes once the kernel has the replier's entry.
    for (;;) {
        unsigned char data[64];
        alignas(cmsghdr) unsigned char control[512];
        sockaddr_in6 from{};
        iovec iov{data, sizeof data};
        msghdr msg = MessageHeader(iov, from, control, sizeof control);
        if (!resolveSocket_ || ::recvmsg(resolveSocket_.get(), &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
        if (awaitedAnswers_ > 0) --awaitedAnswers_;
    }
    if (awaitedAnswers_ == 0 || Clock::now() >= resolveSent_ + Link6ResolveWait) {
        resolved_ = true;
        resolveSocket_.reset();
    }
}

void AllNodesEcho::takeReplies(int fd) {
    // A ping socket may report a pending error once instead of a datagram; a few
    // of those in a row end the round.
    for (int errors = 0; errors < 8;) {
        unsigned char data[1500];
        sockaddr_in6 from{};
        alignas(cmsghdr) unsigned char control[256];
        iovec iov{data, sizeof data};
        msghdr msg = MessageHeader(iov, from, control, sizeof control);
        const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            ++errors;
            continue;
        }
        if (n < 8 || data[0] != ICMP6_ECHO_REPLY || (data[6] << 8 | data[7]) != EchoSequence) continue;
        if (raw_ && (data[4] << 8 | data[5]) != identifier_) continue;
        int ifindex = int(from.sin6_scope_id);
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c && !ifindex; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IPV6 || c->cmsg_type != IPV6_PKTINFO ||
                c->cmsg_len < CMSG_LEN(sizeof(in6_pktinfo)))
                continue;
            in6_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            ifindex = int(info.ipi6_ifindex);
        }
        if (std::find(interfaces_.begin(), interfaces_.end(), ifindex) == interfaces_.end()) continue;
        const IpAddress address = AddressOf(from.sin6_addr);
        // Our own echo comes back to us on the link, and we answer it.
        if (Own(own_, address)) continue;
        lastReply_ = Clock::now();
        const Link6Address seen{address, ifindex, std::nullopt, true};
        if (replies_.size() < MaxLink6Replies && std::find(replies_.begin(), replies_.end(), seen) == replies_.end())
            replies_.push_back(seen);
    }
}

AllNodesEcho::Clock::time_point AllNodesEcho::endsAt() const {
    if (resolving_) return resolveSent_ + Link6ResolveWait;
    const Clock::time_point window = sent_ + Link6ReplyWindow;
    return lastReply_ == Clock::time_point{} ? window : std::min(window, lastReply_ + Link6QuietEnd);
}

std::vector<Link6Address> AllNodesEcho::addresses() const {
    std::vector<Link6Address> seen = replies_;
    if (sockets_.empty()) return seen;
    for (const NeighbourEntry& entry : ReadNeighbours6()) {
        if (std::find(interfaces_.begin(), interfaces_.end(), entry.ifindex) == interfaces_.end() ||
            !NeighbourResolved(entry))
            continue;
        const IpAddress address = IpAddress::V6(entry.address6);
        if (Own(own_, address) || address.bytes()[0] == 0xFF) continue;
        auto known = std::find_if(seen.begin(), seen.end(), [&](const Link6Address& s) {
            return s.address == address && s.ifindex == entry.ifindex;
        });
        if (known != seen.end()) {
            known->hardware = entry.linkAddress;
            continue;
        }
        // An entry that did not answer the echo counts only when the host confirmed
        // it since the echo went out: an older one may be a host that left, or
        // another hardware address the host had before.
        const auto sinceEcho = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent_).count();
        if (entry.hasCacheInfo && int64_t(entry.confirmedAgoMs) <= sinceEcho)
            seen.push_back({address, entry.ifindex, entry.linkAddress, false});
    }
    return seen;
}

std::vector<int> WhollyScannedInterfaces(const std::vector<int>& interfaces, std::vector<IpAddress> scanned) {
    std::sort(scanned.begin(), scanned.end());
    scanned.erase(std::unique(scanned.begin(), scanned.end()), scanned.end());
    std::vector<int> whole;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return whole;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_netmask || a->ifa_addr->sa_family != AF_INET) continue;
        const int ifindex = int(::if_nametoindex(a->ifa_name));
        if (std::find(interfaces.begin(), interfaces.end(), ifindex) == interfaces.end() ||
            std::find(whole.begin(), whole.end(), ifindex) != whole.end())
            continue;
        sockaddr_in address, mask;
        std::memcpy(&address, a->ifa_addr, sizeof address);
        std::memcpy(&mask, a->ifa_netmask, sizeof mask);
        const uint32_t bits = ntohl(mask.sin_addr.s_addr);
        uint32_t first = ntohl(address.sin_addr.s_addr) & bits, last = first | ~bits;
        if (last - first >= 2) ++first, --last; // without the network and broadcast address
        const auto from = std::lower_bound(scanned.begin(), scanned.end(), IpAddress::V4(first));
        const auto to = std::upper_bound(scanned.begin(), scanned.end(), IpAddress::V4(last));
        if (uint64_t(std::distance(from, to)) >= uint64_t(last) - first + 1) whole.push_back(ifindex);
    }
    ::freeifaddrs(list);
    return whole;
}

std::vector<Link6Host> Ipv6OnlyHosts(std::vector<Link6Address> seen, const std::vector<int>& wholeLinks,
                                     std::vector<HardwareAddress> known) {
    std::erase_if(seen, [&wholeLinks](const Link6Address& s) {
        return std::find(wholeLinks.begin(), wholeLinks.end(), s.ifindex) == wholeLinks.end();
    });
    if (seen.empty()) return {};
    for (const NeighbourEntry& entry : ReadNeighbours())
        if (entry.linkAddress && NeighbourResolved(entry)) known.push_back(*entry.linkAddress);
    return Link6HostsBesides(seen, known);
}

std::string Icmpv6AccessProblem(int pingErrno, int rawErrno, bool rawTried) {
    const std::string ping = pingErrno == EACCES ? "net.ipv4.ping_group_range leaves out this user's groups"
                                                 : std::string(std::strerror(pingErrno));
    if (!rawTried) return "no IPv6 addresses: no ICMPv6 ping socket (" + ping + ")";
    const std::string raw = rawErrno == EPERM || rawErrno == EACCES ? "no cap_net_raw" : std::strerror(rawErrno);
    return "no IPv6 addresses: no ICMPv6 ping socket (" + ping + ") and no raw socket (" + raw + ")";
}

} // namespace vorlan
