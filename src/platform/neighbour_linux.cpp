// Route and neighbour queries over NETLINK_ROUTE, and the UDP probes, on Linux.
#include "platform/neighbour.hpp"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
// After time.h: it uses struct timespec.
#include <linux/errqueue.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <span>

namespace vorlan {
namespace {

// A NETLINK_ROUTE socket that gives up a receive after a second: the kernel
// answers at once, so a wait that long means the answer is lost.
UniqueFd OpenRouteSocket() {
    UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket) return socket;
    const timeval wait{1, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) socket.reset();
    return socket;
}

// Route sockets for single questions (a route, one neighbour entry), shared by the
// process's threads: a scan worker's threads ask thousands of them, and opening a
// socket for each cost more than the questions. A thread takes an idle socket for
// one question and its answer, or opens one when none is idle, and gives it back:
// no lock is held while the kernel answers, and there are never more sockets than
// threads asking at once. Sequence numbers are the process's, so that a late answer
// to an earlier question on the same socket is told from this one's.
class RouteSockets {
public:
    static RouteSockets& instance() {
        static auto* sockets = new RouteSockets; // never destroyed: threads may ask while the process exits
        return *sockets;
    }
    // Calls question(fd, sequence) on a socket of its own; `fallback` when no socket
    // can be had (a descriptor limit).
    template <typename Question, typename Result>
    Result ask(Question&& question, Result fallback) {
        UniqueFd socket = take();
        if (!socket) socket = OpenRouteSocket();
        if (!socket) return fallback;
        Result result = question(socket.get(), sequence_.fetch_add(1, std::memory_order_relaxed) + 1);
        give(std::move(socket));
        return result;
    }

private:
    UniqueFd take() {
        const std::lock_guard hold(lock_);
        if (idle_.empty()) return UniqueFd();
        UniqueFd socket = std::move(idle_.back());
        idle_.pop_back();
        return socket;
    }
    void give(UniqueFd socket) {
        const std::lock_guard hold(lock_);
        idle_.push_back(std::move(socket));
    }

    std::mutex lock_;
    std::vector<UniqueFd> idle_;
    std::atomic<uint32_t> sequence_{0};
};

bool SendToKernel(int fd, const void* request, size_t size) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do sent = ::sendto(fd, request, size, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(size);
}

// One datagram from the kernel into buffer; -1 on failure or when it did not fit.
ssize_t ReceiveFromKernel(int fd, std::span<uint8_t> buffer) {
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t got;
    do got = ::recvmsg(fd, &message, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0 || (message.msg_flags & MSG_TRUNC)) return -1;
    return got;
}

// Large enough for any one datagram of a dump (the kernel fills at most 32 KiB).
constexpr size_t ReceiveBytes = 64 * 1024;

// One receive buffer per thread for dumps: zeroing 64 KiB for each would cost
// more than the read.
std::vector<uint8_t>& ReceiveBuffer() {
    thread_local std::vector<uint8_t> buffer(ReceiveBytes);
    return buffer;
}

// The clock ticks per second of the cache info, asked once.
long ClockTicks() {
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks;
}

// The answer to one question (a route, one neighbour entry) is one short message:
// a buffer on the stack, left uninitialised, so that a worker touches no more
// memory for it than the kernel writes.
using AnswerBuffer = std::array<uint8_t, 8192>;

bool AskLoopbackDevice(int ifindex) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) return false;
    ifreq request{};
    request.ifr_ifindex = ifindex;
    if (::ioctl(socket.get(), SIOCGIFNAME, &request) != 0) return false;
    if (::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) return false;
    return (request.ifr_flags & IFF_LOOPBACK) != 0;
}

// Whether a device is loopback. A device does not stop or start being loopback, and
// the kernel gives each new device a new index, so each index is asked once per
// process, not once per route.
bool IsLoopbackDevice(int ifindex) {
    static std::mutex lock;
    static auto* known = new std::map<int, bool>; // never destroyed: threads may ask while the process exits
    {
        const std::lock_guard hold(lock);
        if (const auto at = known->find(ifindex); at != known->end()) return at->second;
    }
    const bool loopback = AskLoopbackDevice(ifindex);
    const std::lock_guard hold(lock);
    return known->emplace(ifindex, loopback).first->second;
}

// A question about one IPv4 address: the message's body (rtmsg, ndmsg) and the
// address as its one attribute.
template <typename Body>
struct AddressQuestion {
    nlmsghdr header;
    Body body;
    rtattr destination;
    uint32_t address;
};

// Sends the question and reads its answer into buffer: the answer's size, or -1. The
// answer to an earlier question on the socket that came after its receive gave up is
// skipped: only this question's sequence number counts.
template <typename Body>
ssize_t Ask(int socket, uint16_t type, uint32_t sequence, const Body& body, uint16_t attribute, uint32_t address,
            AnswerBuffer& buffer) {
    AddressQuestion<Body> question{};
    static_assert(sizeof question == NLMSG_LENGTH(sizeof(Body)) + RTA_LENGTH(sizeof(uint32_t)));
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = type;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = sequence;
    question.body = body;
    question.destination.rta_len = RTA_LENGTH(sizeof question.address);
    question.destination.rta_type = attribute;
    question.address = address;
    if (!SendToKernel(socket, &question, sizeof question)) return -1;
    for (;;) {
        const ssize_t got = ReceiveFromKernel(socket, buffer);
        if (got < ssize_t(sizeof(nlmsghdr))) return -1;
        nlmsghdr header;
        std::memcpy(&header, buffer.data(), sizeof header);
        if (header.nlmsg_seq == sequence) return got;
    }
}

// The route of the one RTM_NEWROUTE answer in bytes; nullopt for an error answer
// or bytes that hold none.
std::optional<RouteKind> ReadRouteAnswer(const uint8_t* bytes, size_t size, int* outputDevice) {
    int left = int(std::min<size_t>(size, INT_MAX));
    for (const uint8_t* at = bytes; left >= int(sizeof(nlmsghdr));) {
        nlmsghdr header;
        std::memcpy(&header, at, sizeof header);
        // NLMSG_OK written out: the macro compares the unsigned length with an int.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > uint32_t(left)) return std::nullopt;
        if (header.nlmsg_type == NLMSG_ERROR || header.nlmsg_type == NLMSG_DONE) return std::nullopt;
        if (header.nlmsg_type == RTM_NEWROUTE && header.nlmsg_len >= NLMSG_LENGTH(NLMSG_ALIGN(sizeof(rtmsg)))) {
            rtmsg route;
            std::memcpy(&route, at + NLMSG_HDRLEN, sizeof route);
            bool gateway = false;
            int device = 0;
            const uint8_t* attribute = at + NLMSG_LENGTH(NLMSG_ALIGN(sizeof(rtmsg)));
            int attributesLeft = int(header.nlmsg_len - NLMSG_LENGTH(NLMSG_ALIGN(sizeof(rtmsg))));
            while (attributesLeft >= int(sizeof(rtattr))) {
                rtattr a;
                std::memcpy(&a, attribute, sizeof a);
                if (!RTA_OK(&a, attributesLeft)) break;
                if (a.rta_type == RTA_GATEWAY) gateway = true;
                if (a.rta_type == RTA_OIF && a.rta_len >= RTA_LENGTH(sizeof device))
                    std::memcpy(&device, attribute + RTA_LENGTH(0), sizeof device);
                const int step = int(RTA_ALIGN(a.rta_len));
                if (step >= attributesLeft) break;
                attribute += step;
                attributesLeft -= step;
            }
            if (route.rtm_type != RTN_UNICAST) return RouteKind::Local;
            if (gateway) return RouteKind::ViaGateway;
            if (IsLoopbackDevice(device)) return RouteKind::Local;
            if (outputDevice) *outputDevice = device;
            return RouteKind::OnLink;
        }
        const int step = int(NLMSG_ALIGN(header.nlmsg_len));
        if (step >= left) break;
        at += step;
        left -= step;
    }
    return std::nullopt;
}

// 127.0.0.0/8 (`address` in network order) is this machine's loopback, never a
// link: its route is Local without asking the kernel, which a scan of many
// loopback addresses would otherwise do for each.
bool LoopbackBlock(uint32_t address) { return (ntohl(address) >> 24) == 127; }

// One RTM_GETROUTE question on an open route socket; *device (when not null) takes
// the route's output device of an OnLink answer.
RouteKind RouteKindOn(int socket, uint32_t address, uint32_t sequence, int* device = nullptr) {
    if (LoopbackBlock(address)) return RouteKind::Local;
    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 32;
    AnswerBuffer buffer;
    const ssize_t got = Ask(socket, RTM_GETROUTE, sequence, route, RTA_DST, address, buffer);
    if (got < 0) return RouteKind::None;
    return ReadRouteAnswer(buffer.data(), size_t(got), device).value_or(RouteKind::None);
}

} // namespace

RouteKind RouteKindOf(uint32_t address) {
    if (LoopbackBlock(address)) return RouteKind::Local;
    return RouteSockets::instance().ask(
        [address](int socket, uint32_t sequence) { return RouteKindOn(socket, address, sequence); }, RouteKind::None);
}

std::optional<int> OnLinkDevice(uint32_t address) {
    if (LoopbackBlock(address)) return std::nullopt;
    return RouteSockets::instance().ask(
        [address](int socket, uint32_t sequence) -> std::optional<int> {
            int device = 0;
            if (RouteKindOn(socket, address, sequence, &device) != RouteKind::OnLink || device <= 0)
                return std::nullopt;
            return device;
        },
        std::optional<int>());
}

std::vector<int> OnLinkInterfaces(const std::vector<IpAddress>& addresses) {
    std::vector<int> devices;
    UniqueFd socket = OpenRouteSocket();
    if (!socket) return devices;
    std::vector<uint32_t> asked; // the /24s asked about
    uint32_t sequence = 0;
    for (const IpAddress& address : addresses) {
        if (!address.isV4() || std::find(asked.begin(), asked.end(), address.v4() >> 8) != asked.end()) continue;
        int device = 0;
        const RouteKind kind = RouteKindOn(socket.get(), htonl(address.v4()), ++sequence, &device);
        // This machine's own address says nothing of the others in its /24.
        if (kind == RouteKind::OnLink || kind == RouteKind::ViaGateway) asked.push_back(address.v4() >> 8);
        if (kind == RouteKind::OnLink && device > 0 &&
            std::find(devices.begin(), devices.end(), device) == devices.end())
            devices.push_back(device);
    }
    return devices;
}

NeighbourQuery::NeighbourQuery(uint32_t address, int ifindex) : address_(address), ifindex_(ifindex) {}

std::optional<NeighbourEntry> NeighbourQuery::read() {
    return RouteSockets::instance().ask(
        [this](int socket, uint32_t sequence) -> std::optional<NeighbourEntry> {
            ndmsg neighbour{};
            neighbour.ndm_family = AF_INET;
            neighbour.ndm_ifindex = ifindex_;
            AnswerBuffer buffer;
            const ssize_t got = Ask(socket, RTM_GETNEIGH, sequence, neighbour, NDA_DST, address_, buffer);
            if (got < 0) return std::nullopt;
            // No entry for the address is an error answer (ENOENT), which gives none.
            for (const NeighbourEntry& entry :
                 ParseNeighbourMessages(std::span<const uint8_t>(buffer.data(), size_t(got)), ClockTicks(), nullptr))
                if (entry.address == address_) return entry;
            return std::nullopt;
        },
        std::optional<NeighbourEntry>());
}

std::optional<NeighbourEntry> ReadNeighbour(uint32_t address) {
    const std::optional<int> device = OnLinkDevice(address);
    if (!device) return std::nullopt;
    return NeighbourQuery(address, *device).read();
}

namespace {

// One RTM_GETNEIGH dump of the family's table.
std::vector<NeighbourEntry> DumpNeighbours(int family) {
    UniqueFd socket = OpenRouteSocket();
    if (!socket) return {};
    struct {
        nlmsghdr header;
        ndmsg neighbour;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.neighbour.ndm_family = uint8_t(family);
    if (!SendToKernel(socket.get(), &request, sizeof request)) return {};
    const long ticks = ClockTicks();
    std::vector<NeighbourEntry> entries;
    std::vector<uint8_t>& buffer = ReceiveBuffer();
    int error = 0;
    for (bool done = false; !done;) {
        const ssize_t got = ReceiveFromKernel(socket.get(), buffer);
        if (got <= 0) return {};
        const std::span<const uint8_t> bytes(buffer.data(), size_t(got));
        auto part = family == AF_INET6 ? ParseNeighbour6Messages(bytes, ticks, &done, &error)
                                       : ParseNeighbourMessages(bytes, ticks, &done, &error);
        entries.insert(entries.end(), part.begin(), part.end());
    }
    if (error != 0) return {};
    return entries;
}

} // namespace

std::vector<NeighbourEntry> ReadNeighbours() { return DumpNeighbours(AF_INET); }

std::vector<NeighbourEntry> ReadNeighbours6() { return DumpNeighbours(AF_INET6); }

std::vector<IpAddress> ReachableNeighbourHosts() {
    std::vector<IpAddress> hosts;
    for (const NeighbourEntry& entry : ReadNeighbours())
        if (NeighbourReachable(entry)) hosts.push_back(IpAddress::V4(ntohl(entry.address)));
    return hosts;
}

int SendResolveProbes(const std::vector<uint32_t>& addresses) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return errno;
    for (uint32_t address : addresses) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(ResolveProbePort);
        to.sin_addr.s_addr = address;
        ssize_t sent;
        do sent = ::sendto(socket.get(), nullptr, 0, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        while (sent < 0 && errno == EINTR);
    }
    return 0;
}

size_t ResolveOnLink(const std::vector<std::string>& addressTexts) {
    if (addressTexts.empty()) return 0;
    // One route socket for the batch.
    UniqueFd socket = OpenRouteSocket();
    if (!socket) return 0;
    std::vector<uint32_t> onLink;
    uint32_t sequence = 0;
    for (const std::string& text : addressTexts) {
        in_addr address{};
        if (::inet_pton(AF_INET, text.c_str(), &address) == 1 &&
            RouteKindOn(socket.get(), address.s_addr, ++sequence) == RouteKind::OnLink)
            onLink.push_back(address.s_addr);
    }
    if (!onLink.empty()) SendResolveProbes(onLink);
    return onLink.size();
}

bool PortProbe::start(uint32_t address, uint16_t port) {
    refused_ = false;
    error_ = 0;
    socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket_) {
        error_ = errno;
        return false;
    }
    // Every ICMP error to the error queue: without it the socket learns only of the
    // hard ones (port unreachable), not that ARP gave up (host unreachable).
    const int on = 1;
    ::setsockopt(socket_.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    ssize_t sent = -1;
    if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        do sent = ::send(socket_.get(), nullptr, 0, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
    }
    if (sent < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool PortProbe::refused() {
    if (refused_ || !socket_) return refused_;
    // The whole error queue first, so that poll() stops reporting POLLERR for it.
    for (;;) {
        alignas(cmsghdr) uint8_t control[256];
        uint8_t data[64];
        iovec part{data, sizeof data};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(socket_.get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR ||
                c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
                continue;
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            if (refused_) continue; // the refusal's errno stays
            refused_ = error.ee_errno == ECONNREFUSED;
            error_ = int(error.ee_errno);
        }
    }
    // The socket's pending error fails the receive once with its errno; a datagram
    // the host sent back is no refusal and is dropped.
    for (;;) {
        uint8_t byte;
        const ssize_t got = ::recv(socket_.get(), &byte, sizeof byte, MSG_DONTWAIT);
        if (got >= 0) continue;
        if (errno == EINTR) continue;
        if (errno == ECONNREFUSED) {
            refused_ = true;
            error_ = ECONNREFUSED;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && !refused_) {
            error_ = errno;
        }
        return refused_;
    }
}

int PortProbe::descriptor() const { return socket_.get(); }

int PortProbe::error() const { return error_; }

} // namespace vorlan
