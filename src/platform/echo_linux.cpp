// ICMP echo on Linux: ping socket first, raw socket as the fallback.
#include "platform/echo.hpp"

#include "platform/byte_order.hpp"
#include "platform/echo_helper.hpp"
#include "platform/icmp_packet.hpp"
#include "platform/icmp_privilege.hpp"
#include "platform/message_header.hpp"
#include "platform/unique_fd.hpp"

#include "probe/status.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vorlan {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t IcmpHeaderSize = 8;

uint16_t Checksum(const unsigned char* data, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (len & 1) sum += uint32_t(data[len - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(uint16_t(~sum));
}

// Raw sockets see every ICMP packet of the namespace, so each engine needs an
// identifier of its own; ping sockets get theirs from the kernel (the local port).
uint16_t NextRawIdentifier() {
    // An odd multiplier is a bijection modulo 2^16: 65,536 engines in a row get
    // distinct identifiers; the process id keeps processes apart.
    static std::atomic<uint32_t> counter{0};
    return uint16_t(uint32_t(::getpid()) ^ (counter.fetch_add(1) * 0x9E37u));
}

int64_t ElapsedUs(Clock::time_point sent) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
}

// What one echo needs to match its answer, and when it left.
struct Probe {
    icmp::EchoIdentity echo;
    Clock::time_point sent;
};

// Fills the record for a reply whose echoed data starts at data; 11001 when it
// does not fit.
int32_t AcceptReply(const Probe& probe, const unsigned char* data, size_t len, bool truncated, int ttl,
                    EchoReply& reply) {
    reply.address = probe.echo.target;
    if (truncated || len > EchoDataCapacity) return Status::BufTooSmall;
    // One reading of the clock gives both: the whole milliseconds are the
    // microseconds truncated, as a truncation of the elapsed time itself would be.
    reply.roundTripUs = ElapsedUs(probe.sent);
    reply.roundTripTime = int32_t(reply.roundTripUs / 1000);
    reply.ttl = uint8_t(ttl);
    reply.dataSize = uint16_t(len);
    std::memcpy(reply.data, data, len);
    return Status::Success;
}

void BuildRequest(std::vector<unsigned char>& packet, std::string_view payload, uint16_t id, uint16_t seq,
                  bool computeChecksum) {
    packet.resize(IcmpHeaderSize + payload.size());
    packet[0] = ICMP_ECHO;
    packet[1] = 0;
    packet[2] = packet[3] = 0;
    packet[4] = uint8_t(id >> 8);
    packet[5] = uint8_t(id);
    packet[6] = uint8_t(seq >> 8);
    packet[7] = uint8_t(seq);
    std::memcpy(packet.data() + IcmpHeaderSize, payload.data(), payload.size());
    if (computeChecksum) {
        uint16_t sum = Checksum(packet.data(), packet.size());
        std::memcpy(packet.data() + 2, &sum, 2);
    }
}

// A receive buffer large enough for any IPv4 datagram.
constexpr size_t ReceiveBufferSize = 65536 + 64;

// Ping socket: errors come through the error queue (IP_RECVERR), replies carry
// their TTL as a control message (IP_RECVTTL), and the data starts at the ICMP
// header.
int32_t ReadPingErrorQueue(int fd, const Probe& probe, std::span<unsigned char> buf, EchoReply& reply) {
    for (;;) {
        sockaddr_in original{};
        alignas(cmsghdr) unsigned char control[512];
        iovec iov{buf.data(), buf.size()};
        msghdr msg = MessageHeader(iov, original, control, sizeof control);
        ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) return Status::KeepWaiting;
        std::optional<uint32_t> destination;
        if (msg.msg_namelen >= sizeof original) destination = original.sin_addr.s_addr;
        const icmp::EchoAnswer answer =
            icmp::ParsePingError(buf.data(), size_t(n), destination, control, msg.msg_controllen, probe.echo);
        if (answer.status == Status::KeepWaiting) continue;
        if (answer.from) reply.address = *answer.from;
        return answer.status;
    }
}

// `late`, when not null, is an earlier echo whose reply also answers.
int32_t ReadPingReply(int fd, const Probe& probe, const Probe* late, std::span<unsigned char> buf, EchoReply& reply) {
    for (;;) {
        sockaddr_in from{};
        alignas(cmsghdr) unsigned char control[128];
        iovec iov{buf.data(), buf.size()};
        msghdr msg = MessageHeader(iov, from, control, sizeof control);
        ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
        if (n < 0) {
            // A pending error can surface here once; the error queue holds it.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::KeepWaiting;
            return ReadPingErrorQueue(fd, probe, buf, reply);
        }
        const Probe* answered = &probe;
        icmp::EchoAnswer answer =
            icmp::ParsePingReply(buf.data(), size_t(n), from.sin_addr.s_addr, control, msg.msg_controllen, probe.echo);
        if (answer.status == Status::KeepWaiting && late) {
            answered = late;
            answer = icmp::ParsePingReply(buf.data(), size_t(n), from.sin_addr.s_addr, control, msg.msg_controllen,
                                          late->echo);
        }
        if (answer.status == Status::KeepWaiting) continue;
        return AcceptReply(*answered, buf.data() + answer.dataOffset, answer.dataSize, (msg.msg_flags & MSG_TRUNC) != 0,
                           answer.ttl, reply);
    }
}

// Raw socket: every packet starts with its IP header; errors are ordinary ICMP
// packets that quote our request's IP header and the first 8 bytes of the echo.
int32_t ReadRawPackets(int fd, const Probe& probe, const Probe* late, std::span<unsigned char> buf, EchoReply& reply) {
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                               &fromLen);
        if (n < 0) return Status::KeepWaiting;
        const bool truncated = size_t(n) > buf.size();
        const size_t len = truncated ? buf.size() : size_t(n);
        const icmp::EchoAnswer answer = icmp::ParseRawPacket(buf.data(), len, from.sin_addr.s_addr, probe.echo);
        if (answer.status == Status::KeepWaiting && late) {
            // Only the earlier echo's reply counts, not an error about it.
            const icmp::EchoAnswer earlier = icmp::ParseRawPacket(buf.data(), len, from.sin_addr.s_addr, late->echo);
            if (earlier.status == Status::Success)
                return AcceptReply(*late, buf.data() + earlier.dataOffset, earlier.dataSize, truncated, earlier.ttl,
                                   reply);
        }
        if (answer.status == Status::KeepWaiting) continue;
        if (answer.status == Status::Success)
            return AcceptReply(probe, buf.data() + answer.dataOffset, answer.dataSize, truncated, answer.ttl, reply);
        reply.address = *answer.from;
        return answer.status;
    }
}

int OpenPingSocket() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    return fd;
}

// Readies a raw socket for the engine whose identifier is id.
void ConfigureRawSocket(int fd, uint16_t id) {
    // Deliver only replies and the errors an echo can provoke; our own requests,
    // looped back on lo, are filtered out by the kernel.
    icmp_filter filter{};
    filter.data = ~uint32_t((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                            (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    // The socket lives as long as the engine and would queue every echo reply of
    // the namespace (a scan's hundreds of workers): the kernel drops the replies
    // carrying another identifier before they are queued (the filter of iputils
    // ping). Errors pass; they are matched by the request they quote.
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                    // X = IP header length
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                     // A = echo identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 1),             // ours?
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),                    // yes: pass
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                     // A = ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 1, 0), // another's reply?
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),                    // no, an error: pass
        BPF_STMT(BPF_RET | BPF_K, 0),                              // another's reply: drop
    };
    sock_fprog program{uint16_t(sizeof code / sizeof code[0]), code};
    ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
    // Room for many large replies and errors between two reads.
    int rcvbuf = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
}

// Errors of sendto that belong to this one echo (its destination, its size, a
// shortage); any other means the socket itself is unusable.
bool SendErrorOfTheEcho(int err) {
    switch (err) {
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case ECONNREFUSED:
    case EADDRNOTAVAIL:
    case EACCES:
    case EPERM:
    case EINVAL:
    case EMSGSIZE:
    case ENOBUFS:
    case ENOMEM:
    case EAGAIN:
    case EINTR: return true;
    default: return false;
    }
}

// Reads and drops what a ping socket's error queue holds; whether it held anything.
bool DrainErrorQueue(int fd, std::span<unsigned char> buf) {
    bool any = false;
    for (;;) {
        alignas(cmsghdr) unsigned char control[512];
        sockaddr_in original{};
        iovec iov{buf.data(), buf.size()};
        msghdr msg = MessageHeader(iov, original, control, sizeof control);
        if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return any;
        any = true;
    }
}

} // namespace

namespace icmp {
namespace {

// A control-message walk over bytes that recvmsg filled.
msghdr ControlHeader(const unsigned char* control, size_t controlSize) {
    msghdr msg{};
    msg.msg_control = const_cast<unsigned char*>(control);
    msg.msg_controllen = controlSize;
    return msg;
}

// The data of a control message when it holds size bytes, else nullptr. The kernel
// cuts a message that does not fit the buffer short (MSG_CTRUNC) and says so in
// its cmsg_len, and CMSG_FIRSTHDR checks no length but that of the header, so both
// the message's length and the end of the control bytes bound the read.
const unsigned char* ControlData(const msghdr& msg, const cmsghdr* c, size_t size) {
    const unsigned char* end = static_cast<const unsigned char*>(msg.msg_control) + msg.msg_controllen;
    const unsigned char* data = CMSG_DATA(c);
    if (c->cmsg_len < CMSG_LEN(size) || size_t(end - data) < size) return nullptr;
    return data;
}

} // namespace

EchoAnswer ParsePingReply(const unsigned char* datagram, size_t size, uint32_t source, const unsigned char* control,
                          size_t controlSize, const EchoIdentity& echo) {
    if (size < IcmpHeaderSize || datagram[0] != ICMP_ECHOREPLY || ReadBe16(datagram + 6) != echo.seq ||
        source != echo.target)
        return {Status::KeepWaiting};
    int ttl = 0;
    msghdr msg = ControlHeader(control, controlSize);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_TTL) continue;
        if (const unsigned char* value = ControlData(msg, c, sizeof ttl)) std::memcpy(&ttl, value, sizeof ttl);
    }
    return {Status::Success, IcmpHeaderSize, size - IcmpHeaderSize, ttl, source};
}

EchoAnswer ParsePingError(const unsigned char* data, size_t size, std::optional<uint32_t> original,
                          const unsigned char* control, size_t controlSize, const EchoIdentity& echo) {
    // The data is the echo header we sent; the kernel routed the error to this
    // socket by its identifier, so sequence and original destination decide.
    if (size < IcmpHeaderSize || ReadBe16(data + 6) != echo.seq) return {Status::KeepWaiting};
    if (original && *original != echo.target) return {Status::KeepWaiting};
    msghdr msg = ControlHeader(control, controlSize);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err err;
        const unsigned char* value = ControlData(msg, c, sizeof err);
        if (!value) continue;
        std::memcpy(&err, value, sizeof err);
        EchoAnswer answer{Status::KeepWaiting};
        if (err.ee_origin == SO_EE_ORIGIN_ICMP)
            answer.status = IcmpErrorStatus(err.ee_type, err.ee_code);
        else if (err.ee_origin == SO_EE_ORIGIN_LOCAL)
            answer.status = SendErrnoStatus(int(err.ee_errno));
        if (answer.status == Status::KeepWaiting) continue;
        // The offender's address follows the extended error in the same cmsg.
        if (ControlData(msg, c, sizeof err + sizeof(sockaddr_in))) {
            sockaddr_in offender;
            std::memcpy(&offender, value + sizeof err, sizeof offender);
            if (offender.sin_family == AF_INET) answer.from = offender.sin_addr.s_addr;
        }
        return answer;
    }
    return {Status::KeepWaiting};
}

EchoAnswer ParseRawPacket(const unsigned char* packet, size_t size, uint32_t source, const EchoIdentity& echo) {
    if (size < 20) return {Status::KeepWaiting};
    const size_t ihl = size_t(packet[0] & 0x0F) * 4;
    if (ihl < 20 || size < ihl + IcmpHeaderSize) return {Status::KeepWaiting};
    const unsigned char* message = packet + ihl;
    const int type = message[0];
    if (type == ICMP_ECHOREPLY) {
        if (ReadBe16(message + 4) != echo.id || ReadBe16(message + 6) != echo.seq || source != echo.target)
            return {Status::KeepWaiting};
        return {Status::Success, ihl + IcmpHeaderSize, size - ihl - IcmpHeaderSize, packet[8], source};
    }
    const int32_t status = IcmpErrorStatus(type, message[1]);
    if (status == Status::KeepWaiting) return {Status::KeepWaiting};
    if (!QuotesEcho(message + IcmpHeaderSize, size - ihl - IcmpHeaderSize, echo)) return {Status::KeepWaiting};
    return {status, 0, 0, 0, source};
}

bool QuotesEcho(const unsigned char* quoted, size_t size, const EchoIdentity& echo) {
    if (size < 20) return false;
    const size_t ihl = size_t(quoted[0] & 0x0F) * 4;
    if (ihl < 20 || size < ihl + 8 || quoted[9] != IPPROTO_ICMP) return false;
    in_addr_t destination;
    std::memcpy(&destination, quoted + 16, 4);
    const unsigned char* request = quoted + ihl;
    return destination == echo.target && request[0] == ICMP_ECHO && ReadBe16(request + 4) == echo.id &&
           ReadBe16(request + 6) == echo.seq;
}

} // namespace icmp

EchoEngine::EchoEngine(int timeoutMs) : timeoutMs_(timeoutMs), identifier_(NextRawIdentifier()) {}

EchoEngine::~EchoEngine() {
    if (keptSocket_) ReturnKeptRawSocket(std::move(socket_));
    if (keptSocket6_) ReturnKeptRawSocket6(std::move(socket6_));
}

int32_t EchoEngine::sendThroughHelper(uint32_t target, std::string_view payload, EchoReply& reply) {
    // What a local socket's sendto would refuse for its size, refused here.
    if (payload.size() > protocol::MaxEchoPayload) return SendErrnoStatus(EMSGSIZE);
    protocol::EchoRequest request;
    request.address = target;
    request.timeoutMs =
        uint32_t(std::clamp(timeoutMs_, int(protocol::MinEchoTimeoutMs), int(protocol::MaxEchoTimeoutMs)));
    request.payload.assign(payload);
    const std::optional<protocol::EchoAnswer> answer = helper_->exchange(request);
    if (!answer) {
        // The helper did not start or is gone: this echo failed as without any
        // socket, and the next one looks for a socket again.
        helper_.reset();
        lastKind_ = IcmpSocketKind::None;
        pingErrno_ = ownPingErrno_;
        rawErrno_ = ownRawErrno_;
        return Status::GeneralFailure;
    }
    if (answer->socketKind == protocol::HelperSocketNone) {
        lastKind_ = IcmpSocketKind::None;
        pingErrno_ = ownPingErrno_;
        rawErrno_ = ownRawErrno_;
    } else {
        lastKind_ = IcmpSocketKind::Helper;
        pingErrno_ = rawErrno_ = 0;
    }
    // The helper's record follows every echo as this one would: the fields it
    // sends are the ones an echo writes or leaves.
    reply.address = answer->address;
    reply.roundTripTime = answer->roundTripMs;
    reply.roundTripUs = int64_t(answer->roundTripMs) * 1000 + answer->roundTripExtraUs;
    reply.ttl = answer->ttl;
    reply.dataSize = answer->dataSize;
    std::memcpy(reply.data, answer->data.data(), answer->data.size());
    return answer->status;
}

bool EchoEngine::openSocket() {
    // iputils' order: the ping socket unless the group range forbids it (EACCES) or
    // the kernel lacks it (EAFNOSUPPORT, EPROTONOSUPPORT); then raw: the socket the
    // process kept at start-up, or one of its own, which needs CAP_NET_RAW (EPERM
    // without it).
    socket_.reset(OpenPingSocket());
    if (socket_) {
        lastKind_ = IcmpSocketKind::Ping;
        pingErrno_ = rawErrno_ = 0;
        return true;
    }
    const int pingErr = errno;
    socket_ = TakeKeptRawSocket();
    keptSocket_ = bool(socket_);
    if (!socket_) socket_.reset(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!socket_) {
        const int rawErr = errno;
        if (!helperProgram_.empty()) {
            // The helper's own socket decides the kind, at its first answer.
            helper_ = std::make_unique<EchoHelper>(helperProgram_);
            ownPingErrno_ = pingErr;
            ownRawErrno_ = rawErr;
            lastKind_ = IcmpSocketKind::Helper;
            pingErrno_ = rawErrno_ = 0;
            return true;
        }
        pingErrno_ = pingErr;
        rawErrno_ = rawErr;
        lastKind_ = IcmpSocketKind::None;
        return false;
    }
    ConfigureRawSocket(socket_.get(), identifier_);
    lastKind_ = IcmpSocketKind::Raw;
    pingErrno_ = rawErrno_ = 0;
    return true;
}

void EchoEngine::socketFailed() {
    // The kept raw socket cannot be opened again: the engine keeps trying it.
    if (!keptSocket_) socket_.reset();
}

int32_t EchoEngine::sendEcho(std::string_view address, std::string_view payload, EchoReply& reply,
                             const EchoWatch* watch) {
    // inet_addr reads up to a NUL: text with one inside is no address.
    std::string text(address);
    if (text.find('\0') != std::string::npos) return Status::BadAddress;
    const in_addr_t target = ::inet_addr(text.c_str());
    if (target == INADDR_NONE) return Status::BadAddress;

    // The earlier echo whose reply this one also takes, if the caller wants it.
    std::optional<Probe> late;
    if (timedOut_ && watch && watch->takesLateReply && timedOut_->target == target)
        late = Probe{{target, timedOut_->identifier, timedOut_->sequence}, timedOut_->sent};
    timedOut_.reset();
    auto finish = [&reply](int32_t status) {
        reply.status = uint32_t(status);
        return status;
    };
    // 0.0.0.0 would be answered by this machine itself.
    if (target == INADDR_ANY) return finish(Status::BadDestination);

    if (!socket_ && !helper_ && !openSocket()) return finish(Status::GeneralFailure);
    if (helper_) return finish(sendThroughHelper(target, payload, reply));
    const bool raw = lastKind_ == IcmpSocketKind::Raw;
    const int fd = socket_.get();
    if (late && late->echo.id != (raw ? identifier_ : uint16_t(0))) late.reset(); // another kind of socket since

    // One receive buffer per thread, left uninitialised: zeroing 64 KiB for every
    // echo, or for every thread of a worker that pings one address on each, costs
    // more than the echo itself on loopback.
    thread_local const std::unique_ptr<unsigned char[]> space(new unsigned char[ReceiveBufferSize]);
    const std::span<unsigned char> buf(space.get(), ReceiveBufferSize);

    // The sequence tells this echo from the engine's earlier ones, whose answers may
    // still come in; a raw socket's identifier tells it from other engines'.
    Probe probe{{target, raw ? identifier_ : uint16_t(0), ++sequence_}, {}};
    BuildRequest(packet_, payload, probe.echo.id, probe.echo.seq, raw);
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_addr.s_addr = target;
    auto send = [&] {
        return ::sendto(fd, packet_.data(), packet_.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
    };

    probe.sent = Clock::now();
    if (send() < 0) {
        int err = errno;
        // An ICMP error that came in for an earlier echo after it ended leaves the
        // socket's pending error set, and the kernel hands it to the next send: drop
        // those stale errors and send again, once.
        if (!raw && DrainErrorQueue(fd, buf)) {
            probe.sent = Clock::now();
            err = send() < 0 ? errno : 0;
        }
        if (err != 0) {
            if (!SendErrorOfTheEcho(err)) socketFailed();
            return finish(SendErrnoStatus(err));
        }
    }
    const auto deadline = probe.sent + std::chrono::milliseconds(timeoutMs_);
    auto timedOut = [&] {
        timedOut_ = TimedOut{target, probe.echo.id, probe.echo.seq, probe.sent};
        return finish(Status::ReqTimedOut);
    };
    const Probe* lateProbe = late ? &*late : nullptr;

    // On loopback and other local paths the answer is often queued before sendto
    // returns, so the first round reads before it waits. Answers to earlier echoes
    // and, on a raw socket, errors meant for other engines are read and dropped.
    for (bool first = true;; first = false) {
        pollfd fds[2] = {{fd, POLLIN, POLLIN | POLLERR}, {-1, POLLIN | POLLERR, 0}};
        pollfd& pfd = fds[0];
        if (!first) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (left <= 0) return timedOut();
            if (watch && watch->giveUp) {
                if (watch->giveUp()) return timedOut();
                const int askMs = watch->nextAskMs ? watch->nextAskMs() : watch->intervalMs;
                left = std::min<int64_t>(left, int64_t(std::max(1, askMs)) * 1000000);
                fds[1].fd = watch->wakeFd ? watch->wakeFd() : -1;
            }
            const timespec ts{time_t(left / 1000000000), long(left % 1000000000)};
            const int ready = ::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &ts, nullptr);
            if ((ready < 0 && errno != EINTR) || (ready > 0 && (pfd.revents & POLLNVAL))) {
                socketFailed();
                return finish(Status::GeneralFailure);
            }
            if (ready <= 0 || pfd.revents == 0) continue; // nothing, or only the watch's descriptor
        }
        int32_t status = Status::KeepWaiting;
        if (raw)
            status = ReadRawPackets(fd, probe, lateProbe, buf, reply);
        else {
            if (pfd.revents & POLLIN) status = ReadPingReply(fd, probe, lateProbe, buf, reply);
            if (status == Status::KeepWaiting && (pfd.revents & POLLERR))
                status = ReadPingErrorQueue(fd, probe, buf, reply);
        }
        if (status != Status::KeepWaiting) return finish(status);
    }
}

} // namespace vorlan
