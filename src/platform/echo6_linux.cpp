// ICMPv6 echo for EchoEngine::sendEcho6: ping socket first, raw socket as the
// fallback, as for IPv4 (echo_linux.cpp). A ping socket's errors come through its
// error queue (IPV6_RECVERR); a raw socket's are ICMPv6 messages that quote the
// request's IPv6 header and echo header. Either socket's data starts at the ICMPv6
// header, and the reply's hop limit comes as a control message (IPV6_RECVHOPLIMIT).
#include "platform/echo.hpp"

#include "host/ip_address.hpp"
#include "platform/byte_order.hpp"
#include "platform/icmp_privilege.hpp"
#include "platform/message_header.hpp"
#include "probe/status.hpp"

#include <linux/errqueue.h>
#include <net/if.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace vorlan {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t Icmp6HeaderSize = 8;
constexpr size_t Ip6HeaderSize = 40;

// The target and its interface from "address" or "address%zone".
struct Target6 {
    IpAddress address;
    uint32_t scope = 0;
};

std::optional<Target6> ReadTarget(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const size_t percent = text.find('%');
    const auto address = IpAddress::FromV6Text(text.substr(0, percent));
    if (!address) return std::nullopt;
    Target6 target{*address, 0};
    if (percent != std::string_view::npos) {
        target.scope = Ipv6ZoneIndex(std::string(text.substr(percent + 1)));
        if (target.scope == 0) return std::nullopt;
    }
    return target;
}

bool SameAddress(const in6_addr& a, const IpAddress& b) { return std::memcmp(a.s6_addr, b.bytes().data(), 16) == 0; }

// A reply's hop limit from its control messages; 0 when there is none.
int HopLimit(msghdr& msg) {
    int hops = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT && c->cmsg_len >= CMSG_LEN(sizeof hops))
            std::memcpy(&hops, CMSG_DATA(c), sizeof hops);
    return hops;
}

// Whether the quoted bytes (an IPv6 header and the start of its ICMPv6 message)
// are this echo request.
bool QuotesEcho6(const unsigned char* quoted, size_t size, const IpAddress& target, uint16_t id, uint16_t seq) {
    if (size < Ip6HeaderSize + Icmp6HeaderSize || quoted[6] != IPPROTO_ICMPV6) return false;
    const unsigned char* request = quoted + Ip6HeaderSize;
    return std::memcmp(quoted + 24, target.bytes().data(), 16) == 0 && request[0] == ICMP6_ECHO_REQUEST &&
           ReadBe16(request + 4) == id && ReadBe16(request + 6) == seq;
}

} // namespace

uint32_t Ipv6ZoneIndex(const std::string& zone) {
    if (zone.empty() || zone.find('\0') != std::string::npos) return 0;
    if (const uint32_t named = ::if_nametoindex(zone.c_str())) return named;
    if (zone.size() < 10 && zone.find_first_not_of("0123456789") == std::string::npos)
        return uint32_t(std::stoul(zone));
    return 0;
}

bool EchoEngine::openSocket6() {
    socket6_.reset(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMPV6));
    raw6_ = false;
    if (!socket6_) {
        const int pingErr = errno;
        socket6_ = TakeKeptRawSocket6();
        keptSocket6_ = bool(socket6_);
        if (!socket6_) socket6_.reset(::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6));
        if (!socket6_) {
            pingErrno_ = pingErr;
            rawErrno_ = errno;
            lastKind_ = IcmpSocketKind::None;
            return false;
        }
        raw6_ = true;
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        for (int type :
             {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED, ICMP6_PARAM_PROB})
            ICMP6_FILTER_SETPASS(type, &filter);
        ::setsockopt(socket6_.get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
        int unused = 0; // the kept socket's filter passes nothing
        ::setsockopt(socket6_.get(), SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
    }
    int on = 1;
    ::setsockopt(socket6_.get(), IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
    if (!raw6_) ::setsockopt(socket6_.get(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    lastKind_ = raw6_ ? IcmpSocketKind::Raw : IcmpSocketKind::Ping;
    pingErrno_ = rawErrno_ = 0;
    return true;
}

int32_t EchoEngine::sendEcho6(std::string_view address, std::string_view payload, EchoReply& reply) {
    const std::optional<Target6> target = ReadTarget(address);
    if (!target) return Status::BadAddress;
    timedOut_.reset();
    auto finish = [&reply](int32_t status) {
        reply.status = uint32_t(status);
        return status;
    };
    if (target->address == IpAddress::V6({})) return finish(Status::BadDestination);
    if (!socket6_ && !openSocket6()) return finish(Status::GeneralFailure);
    lastKind_ = raw6_ ? IcmpSocketKind::Raw : IcmpSocketKind::Ping;
    const int fd = socket6_.get();

    const uint16_t id = raw6_ ? identifier_ : 0;
    const uint16_t seq = ++sequence_;
    packet_.assign(Icmp6HeaderSize, 0);
    packet_[0] = ICMP6_ECHO_REQUEST;
    packet_[4] = uint8_t(id >> 8);
    packet_[5] = uint8_t(id);
    packet_[6] = uint8_t(seq >> 8);
    packet_[7] = uint8_t(seq);
    packet_.insert(packet_.end(), payload.begin(), payload.end());
    sockaddr_in6 dest{};
    dest.sin6_family = AF_INET6;
    std::memcpy(dest.sin6_addr.s6_addr, target->address.bytes().data(), 16);
    dest.sin6_scope_id = target->scope;

    const Clock::time_point sent = Clock::now();
    if (::sendto(fd, packet_.data(), packet_.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest) < 0) {
        const int err = errno;
        if (err == EBADF || err == ENOTSOCK) socket6_.reset();
        return finish(SendErrnoStatus(err));
    }
    const auto deadline = sent + std::chrono::milliseconds(timeoutMs_);
    thread_local std::vector<unsigned char> buf(65536);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return finish(Status::ReqTimedOut);
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(left));
        if (ready < 0 && errno != EINTR) return finish(Status::GeneralFailure);
        if (ready <= 0) continue;
        if (pfd.revents & POLLERR) {
            // A ping socket's ICMPv6 error or local error about one of its echoes.
            alignas(cmsghdr) unsigned char control[512];
            sockaddr_in6 original{};
            iovec iov{buf.data(), buf.size()};
            msghdr msg = MessageHeader(iov, original, control, sizeof control);
            const ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
            if (n >= ssize_t(Icmp6HeaderSize) && ReadBe16(buf.data() + 6) == seq &&
                SameAddress(original.sin6_addr, target->address))
                for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                    if (c->cmsg_level != IPPROTO_IPV6 || c->cmsg_type != IPV6_RECVERR ||
                        c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
                        continue;
                    sock_extended_err err;
                    std::memcpy(&err, CMSG_DATA(c), sizeof err);
                    const int32_t status = err.ee_origin == SO_EE_ORIGIN_ICMP6
                                               ? Icmp6ErrorStatus(err.ee_type, err.ee_code)
                                           : err.ee_origin == SO_EE_ORIGIN_LOCAL ? SendErrnoStatus(int(err.ee_errno))
                                                                                 : Status::KeepWaiting;
                    if (status != Status::KeepWaiting) return finish(status);
                }
        }
        for (;;) {
            alignas(cmsghdr) unsigned char control[128];
            sockaddr_in6 from{};
            iovec iov{buf.data(), buf.size()};
            msghdr msg = MessageHeader(iov, from, control, sizeof control);
            const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
            if (n < 0) break;
            if (size_t(n) < Icmp6HeaderSize) continue;
            const unsigned char* message = buf.data();
            if (message[0] == ICMP6_ECHO_REPLY) {
                if (ReadBe16(message + 6) != seq || (raw6_ && ReadBe16(message + 4) != id) ||
                    !SameAddress(from.sin6_addr, target->address))
                    continue;
                const size_t dataSize = size_t(n) - Icmp6HeaderSize;
                if ((msg.msg_flags & MSG_TRUNC) || dataSize > EchoDataCapacity) return finish(Status::BufTooSmall);
                reply.address = 0;
                reply.roundTripUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                reply.roundTripTime = int32_t(reply.roundTripUs / 1000);
                reply.ttl = uint8_t(HopLimit(msg));
                reply.dataSize = uint16_t(dataSize);
                std::memcpy(reply.data, message + Icmp6HeaderSize, dataSize);
                return finish(Status::Success);
            }
            // A raw socket's error: the quoted request must be this echo.
            const int32_t status = Icmp6ErrorStatus(message[0], message[1]);
            if (raw6_ && status != Status::KeepWaiting &&
                QuotesEcho6(message + Icmp6HeaderSize, size_t(n) - Icmp6HeaderSize, target->address, id, seq))
                return finish(status);
        }
    }
}

} // namespace vorlan
