// The mDNS and LLMNR queries of local_names.hpp over UDP sockets, without
// privilege: one socket connected to the host's port 5353 from an ephemeral port
// (so a responder answers by unicast to it, RFC 6762 section 6.7) and one that
// sends the LLMNR query by multicast on the interface towards the host.
#include "platform/local_names.hpp"

#include "platform/dns_message.hpp"
#include "platform/unique_fd.hpp"
#include "protocol/result_protocol.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace vorlan {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t MdnsPort = 5353;
constexpr uint16_t LlmnrPort = 5355;
constexpr const char* LlmnrGroup = "224.0.0.252";
constexpr size_t MaxMessageBytes = 9000; // an mDNS message fits one jumbo frame at most
// How long an answer may take on a LAN: LLMNR's jitter interval (RFC 4795 section 7),
// which also covers mDNS's 20-120 ms delay for shared records (RFC 6762 section 6);
// responders on the test network answer within half a millisecond.
constexpr auto ShortWait = std::chrono::milliseconds(100);

// Query ids: the sockets are private to one look-up, so fixed ids tell the queries apart.
constexpr uint16_t ReverseId = 0x7601;
constexpr uint16_t ServicesId = 0x7602;
constexpr uint16_t DeviceInfoId = 0x7603;
constexpr uint16_t LlmnrId = 0x7604;
constexpr std::string_view ServicesName = "_services._dns-sd._udp.local";

sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    return a;
}

UniqueFd UdpSocket() { return UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)); }

bool Send(int fd, const std::vector<uint8_t>& query) {
    return !query.empty() && ::send(fd, query.data(), query.size(), MSG_NOSIGNAL) == ssize_t(query.size());
}

// The mDNS side: reverse PTR and services at once, then the device-info TXT of the
// name's first label once the name is known.
class MdnsSide {
public:
    explicit MdnsSide(uint32_t address) {
        fd_ = UdpSocket();
        const sockaddr_in to = SocketAddress(address, MdnsPort);
        if (!fd_ || ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            done_ = true;
            return;
        }
        reverseName_ = dns::ReverseName(address);
        lastQuery_ = Clock::now();
        done_ = !Send(fd_.get(), dns::BuildQuery(ReverseId, reverseName_, dns::TypePtr)) ||
                !Send(fd_.get(), dns::BuildQuery(ServicesId, ServicesName, dns::TypePtr));
    }
    int descriptor() const { return done_ ? -1 : fd_.get(); }
    bool done() const { return done_; }
    // Whether the host has answered any query, and when the last query went out.
    bool heard() const { return heard_; }
    Clock::time_point lastQuery() const { return lastQuery_; }
    // The local address the host is reached from, for the LLMNR query's interface.
    std::optional<in_addr> localAddress() const {
        sockaddr_in own{};
        socklen_t len = sizeof own;
        if (!fd_ || ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&own), &len) != 0) return std::nullopt;
        return own.sin_addr;
    }

    // Reads what has come, until the deadline: a host that sends without pause
    // cannot hold the look-up past its budget.
    void read(LocalNames& names, Clock::time_point deadline) {
        uint8_t message[MaxMessageBytes];
        while (Clock::now() < deadline) {
            const ssize_t got = ::recv(fd_.get(), message, sizeof message, 0);
            if (got < 0) {
                // The host's port is closed (ICMP port unreachable): nothing to wait for.
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) done_ = true;
                return;
            }
            take(message, size_t(got), names);
            if (done_) return;
        }
    }

private:
    void take(const uint8_t* message, size_t size, LocalNames& names) {
        if (!nameDone_)
            if (auto answer = dns::ParseAnswer(message, size, ReverseId, reverseName_, dns::TypePtr)) {
                heard_ = true;
                if (answer->pointers.empty()) return;
                nameDone_ = true;
                names.name = answer->pointers.front();
                names.source = std::string(protocol::MdnsWord);
                const std::string label = names.name.substr(0, names.name.find('.'));
                deviceInfoName_ = label + "._device-info._tcp.local";
                lastQuery_ = Clock::now();
                modelDone_ = !Send(fd_.get(), dns::BuildQuery(DeviceInfoId, deviceInfoName_, dns::TypeTxt));
            }
        if (!servicesDone_)
            if (auto answer = dns::ParseAnswer(message, size, ServicesId, ServicesName, dns::TypePtr);
                answer && !answer->pointers.empty()) {
                servicesDone_ = heard_ = true;
                for (const std::string& pointer : answer->pointers)
                    names.services.push_back(dns::ServiceTypeOf(pointer));
            }
        if (!modelDone_ && !deviceInfoName_.empty())
            if (auto answer = dns::ParseAnswer(message, size, DeviceInfoId, deviceInfoName_, dns::TypeTxt);
                answer && !answer->texts.empty()) {
                modelDone_ = true;
                names.model = dns::ModelFromTexts(answer->texts);
            }
        done_ = nameDone_ && servicesDone_ && modelDone_;
    }

    UniqueFd fd_;
    std::string reverseName_, deviceInfoName_;
    Clock::time_point lastQuery_{};
    bool done_ = false, nameDone_ = false, servicesDone_ = false, modelDone_ = false, heard_ = false;
};

// The LLMNR side: the reverse PTR query by multicast; only the host's own answer counts.
class LlmnrSide {
public:
    LlmnrSide(uint32_t address, std::optional<in_addr> local) : address_(address) {
        fd_ = UdpSocket();
        reverseName_ = dns::ReverseName(address);
        const int ttl = 1, loop = 0;
        const sockaddr_in group = SocketAddress(::inet_addr(LlmnrGroup), LlmnrPort);
        const std::vector<uint8_t> query = dns::BuildQuery(LlmnrId, reverseName_, dns::TypePtr);
        done_ = !fd_ || !local || ::setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_IF, &*local, sizeof *local) != 0 ||
                ::setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
                ::setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0 ||
                ::sendto(fd_.get(), query.data(), query.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&group),
                         sizeof group) != ssize_t(query.size());
    }
    int descriptor() const { return done_ ? -1 : fd_.get(); }
    bool done() const { return done_; }

    // As MdnsSide::read: until the deadline at most.
    void read(std::string& name, Clock::time_point deadline) {
        uint8_t message[MaxMessageBytes];
        while (Clock::now() < deadline) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t got =
                ::recvfrom(fd_.get(), message, sizeof message, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (got < 0) return;
            if (from.sin_addr.s_addr != address_ || from.sin_port != htons(LlmnrPort)) continue;
            if (auto answer = dns::ParseAnswer(message, size_t(got), LlmnrId, reverseName_, dns::TypePtr);
                answer && !answer->pointers.empty()) {
                name = answer->pointers.front();
                done_ = true;
                return;
            }
        }
    }

private:
    uint32_t address_;
    UniqueFd fd_;
    std::string reverseName_;
    bool done_ = false;
};

} // namespace

LocalNames LookUpLocalNames(uint32_t address, int budgetMs) {
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(budgetMs);
    LocalNames names;
    MdnsSide mdns(address);
    LlmnrSide llmnr(address, mdns.localAddress());
    std::string llmnrName;
    for (;;) {
        // Until when each side is still worth waiting for. A silent mDNS port may be a
        // slow responder, so it keeps the budget until a name is known; LLMNR, which no
        // host can refuse, gets the short wait.
        const bool named = !names.name.empty() || !llmnrName.empty();
        std::optional<Clock::time_point> end;
        if (!mdns.done()) end = mdns.heard() || named ? mdns.lastQuery() + ShortWait : deadline;
        if (!llmnr.done() && names.name.empty()) end = std::max(end.value_or(start), start + ShortWait);
        if (!end) break;
        const auto now = Clock::now();
        const auto until = std::min(*end, deadline);
        if (now >= until) break;
        // Rounded up, so that the last fraction of a millisecond is slept, not spun.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        pollfd fds[2] = {{mdns.descriptor(), POLLIN, 0}, {llmnr.descriptor(), POLLIN, 0}};
        if (::poll(fds, 2, int(left)) < 0 && errno != EINTR) break;
        if (fds[0].revents) mdns.read(names, deadline);
        if (fds[1].revents) llmnr.read(llmnrName, deadline);
    }
    if (names.name.empty() && !llmnrName.empty()) {
        names.name = llmnrName;
        names.source = std::string(protocol::LlmnrWord);
    }
    return names;
}

} // namespace vorlan
