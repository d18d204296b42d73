// Name and hardware-address look-ups on Linux: getnameinfo (on a helper thread, so
// that a resolver that never answers costs no more than the budget), getifaddrs, the
// neighbour table in /proc/net/arp and NetBIOS node status over UDP.
#include "platform/host_lookup.hpp"

#include "platform/byte_order.hpp"
#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace vorlan {
namespace {

constexpr uint16_t NetbiosNameService = 137;
constexpr uint16_t TypeNbstat = 0x0021;
constexpr uint16_t ClassInternet = 0x0001;
constexpr size_t HeaderBytes = 12;
constexpr size_t NameEntryBytes = 18;

bool AllZero(const HardwareAddress& a) { return a.bits() == 0; }

// The address of a text in inet_addr form; nothing for 255.255.255.255, for text
// that does not convert, and for text with a NUL inside (inet_addr would stop there).
std::optional<in_addr_t> ParseAddress(std::string_view address) {
    std::string text(address);
    in_addr_t a = ::inet_addr(text.c_str());
    if (a == INADDR_NONE || text.size() != std::strlen(text.c_str())) return std::nullopt;
    return a;
}

// Skips an encoded name at *at; false when it runs past the end.
bool SkipName(const uint8_t* packet, size_t size, size_t* at) {
    size_t i = *at;
    for (int labels = 0; labels < 128; ++labels) {
        if (i >= size) return false;
        uint8_t len = packet[i];
        if (len == 0) {
            *at = i + 1;
            return true;
        }
        if ((len & 0xC0) == 0xC0) { // compression pointer: two bytes end the name
            if (i + 2 > size) return false;
            *at = i + 2;
            return true;
        }
        if ((len & 0xC0) != 0) return false;
        i += 1 + size_t(len);
    }
    return false;
}

// The interface's own hardware address for one of the machine's addresses; true
// when the address is the machine's own (any loopback address counts).
bool OwnAddress(in_addr_t address, std::optional<HardwareAddress>* hw) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    const char* owner = nullptr;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        in_addr_t mine = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        bool loopbackNet = false;
        if ((i->ifa_flags & IFF_LOOPBACK) && i->ifa_netmask) {
            in_addr_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
            loopbackNet = (mine & mask) == (address & mask);
        }
        if (mine == address || loopbackNet) {
            owner = i->ifa_name;
            break;
        }
    }
    if (owner) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || std::strcmp(i->ifa_name, owner) != 0) continue;
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            if (ll->sll_halen == 6) {
                std::array<uint8_t, 6> octets;
                std::memcpy(octets.data(), ll->sll_addr, 6);
                if (!AllZero(HardwareAddress::FromOctets(octets))) *hw = HardwareAddress::FromOctets(octets);
            }
            break;
        }
    }
    ::freeifaddrs(list);
    return owner != nullptr;
}

// The text of a /proc file (no streams: they would load the locale machinery
// into every worker); at most 1 MiB.
std::string ReadSmallFile(const char* path) {
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    return ReadAll(fd.get(), 1u << 20);
}

std::optional<HardwareAddress> QueryNodeStatus(in_addr_t address, int waitMs) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::nullopt;
    const int fd = socket.get();
    std::optional<HardwareAddress> result;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(NetbiosNameService);
    to.sin_addr.s_addr = address;
    // A connected socket takes answers from that host and port only, and learns
    // of a closed port (ECONNREFUSED) at once instead of waiting.
    uint16_t id = 0;
    if (::getentropy(&id, sizeof id) != 0) id = uint16_t(::getpid());
    auto request = NodeStatusRequest(id);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        using Clock = std::chrono::steady_clock;
        auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            int ready = ::poll(&p, 1, int(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            uint8_t packet[1500];
            ssize_t got = ::recv(fd, packet, sizeof packet, 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                break; // ECONNREFUSED: nothing listens on the port
            }
            result = ParseNodeStatus(packet, size_t(got), id);
            if (result) break;
        }
    }
    return result;
}

// The host name getnameinfo gives the address (NI_NAMEREQD), or empty.
std::string NameOf(const sockaddr_in& sa) {
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) !=
        0)
        return {};
    return std::string(host);
}

// The socket address getnameinfo is asked about, for an address text as ParseAddress reads it.
std::optional<sockaddr_in> NameTarget(std::string_view address) {
    const std::optional<in_addr_t> a = ParseAddress(address);
    if (!a) return std::nullopt;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = *a;
    return sa;
}

// A look-up's result, shared by the caller and the helper thread that makes it.
struct PendingName {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::string name;
};

} // namespace

std::string ReverseLookup(std::string_view address, int budgetMs) {
    const std::optional<sockaddr_in> target = NameTarget(address);
    if (!target) return {};
    const sockaddr_in sa = *target;
    // The look-up runs on a detached helper thread that shares this state with the
    // caller: one that outlives the budget finishes into it, never into freed memory,
    // and dies with the process when the caller ends it.
    auto pending = std::make_shared<PendingName>();
    try {
        std::thread([pending, sa] {
            std::string name = NameOf(sa);
            std::lock_guard lock(pending->mutex);
            pending->name = std::move(name);
            pending->done = true;
            pending->ready.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return NameOf(sa); // no thread to be had (process limit): look up here, unbounded
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->ready.wait_for(lock, std::chrono::milliseconds(std::max(budgetMs, 0)), [&] { return pending->done; }))
        return {};
    return std::move(pending->name);
}

std::string ReverseLookupHere(std::string_view address) {
    const std::optional<sockaddr_in> target = NameTarget(address);
    return target ? NameOf(*target) : std::string();
}

std::string AdapterAddress(std::string_view address, int waitMs) {
    auto a = ParseAddress(address);
    if (!a) return {};
    std::optional<HardwareAddress> hw;
    if (OwnAddress(*a, &hw)) return hw ? hw->text() : std::string();
    if ((hw = ArpTableEntry(ReadSmallFile("/proc/net/arp"), *a))) return hw->text();
    if ((hw = QueryNodeStatus(*a, waitMs))) return hw->text();
    return {};
}

std::array<uint8_t, 50> NodeStatusRequest(uint16_t transactionId) {
    std::array<uint8_t, 50> r{};
    r[0] = uint8_t(transactionId >> 8);
    r[1] = uint8_t(transactionId);
    r[5] = 1; // QDCOUNT
    r[12] = 0x20;
    // "*" and fifteen NULs, each half-byte + 'A': "CK" then thirty "A".
    r[13] = 'C';
    r[14] = 'K';
    for (int i = 15; i < 45; ++i) r[i] = 'A';
    r[45] = 0;
    r[46] = uint8_t(TypeNbstat >> 8);
    r[47] = uint8_t(TypeNbstat);
    r[48] = uint8_t(ClassInternet >> 8);
    r[49] = uint8_t(ClassInternet);
    return r;
}

std::optional<HardwareAddress> ParseNodeStatus(const uint8_t* packet, size_t size, uint16_t transactionId) {
    if (!packet || size < HeaderBytes || ReadBe16(packet) != transactionId) return std::nullopt;
    uint16_t flags = ReadBe16(packet + 2);
    if (!(flags & 0x8000) || (flags & 0x000F) != 0) // a response, without an error code
        return std::nullopt;
    uint16_t questions = ReadBe16(packet + 4);
    if (ReadBe16(packet + 6) == 0) return std::nullopt;
    size_t at = HeaderBytes;
    for (uint16_t q = 0; q < questions; ++q) {
        if (!SkipName(packet, size, &at) || size - at < 4) return std::nullopt;
        at += 4;
    }
    // The first answer record: name, type, class, TTL, RDLENGTH, then the data.
    if (!SkipName(packet, size, &at) || size - at < 10) return std::nullopt;
    if (ReadBe16(packet + at) != TypeNbstat) return std::nullopt;
    size_t dataLength = ReadBe16(packet + at + 8);
    at += 10;
    if (dataLength > size - at || dataLength < 1) return std::nullopt;
    const uint8_t* data = packet + at;
    size_t names = data[0];
    size_t unitId = 1 + names * NameEntryBytes;
    if (unitId + 6 > dataLength) return std::nullopt;
    std::array<uint8_t, 6> octets;
    std::memcpy(octets.data(), data + unitId, 6);
    const HardwareAddress hw = HardwareAddress::FromOctets(octets);
    if (AllZero(hw)) return std::nullopt;
    return hw;
}

std::optional<HardwareAddress> ArpTableEntry(std::string_view arpTable, uint32_t address) {
    // Columns: IP address, HW type, Flags, HW address, Mask, Device; the first
    // line holds their titles.
    size_t at = arpTable.find('\n');
    while (at != std::string_view::npos && at + 1 < arpTable.size()) {
        size_t next = arpTable.find('\n', at + 1);
        std::string line(
            arpTable.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
        at = next;
        char ip[64], type[16], flags[16], mac[64];
        if (std::sscanf(line.c_str(), "%63s %15s %15s %63s", ip, type, flags, mac) != 4) continue;
        in_addr parsed{};
        if (::inet_pton(AF_INET, ip, &parsed) != 1 || parsed.s_addr != address) continue;
        unsigned long f = std::strtoul(flags, nullptr, 16);
        if (!(f & 0x2)) // 0x2: complete
            continue;
        unsigned b[6];
        char tail;
        if (std::sscanf(mac, "%x:%x:%x:%x:%x:%x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6) continue;
        std::array<uint8_t, 6> octets;
        bool valid = true;
        for (int i = 0; i < 6; ++i) {
            valid = valid && b[i] <= 0xFF;
            octets[size_t(i)] = uint8_t(b[i]);
        }
        const HardwareAddress hw = HardwareAddress::FromOctets(octets);
        if (valid && !AllZero(hw)) return hw;
    }
    return std::nullopt;
}

} // namespace vorlan
