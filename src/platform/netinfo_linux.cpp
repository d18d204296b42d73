// Host-name look-up and the local address, from the kernel's own tables.
#include "platform/netinfo.hpp"

#include "host/ip_address.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vorlan {
namespace {

std::string Dotted(in_addr addr) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

// The interface of the IPv4 default route with the lowest metric, read from
// /proc/net/route (destination and mask both 0).
std::string DefaultRouteInterface() {
    std::ifstream routes("/proc/net/route");
    std::string line, best;
    long bestMetric = -1;
    std::getline(routes, line); // header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
        const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        if (dest != "00000000" || mask != "00000000" || !(flagBits & 0x1 /* RTF_UP */)) continue;
        const long m = std::strtol(metric.c_str(), nullptr, 10);
        if (bestMetric < 0 || m < bestMetric) {
            bestMetric = m;
            best = iface;
        }
    }
    return best;
}

} // namespace

namespace {

// The first address of the family for the name (getaddrinfo), as text; empty
// when there is none.
std::string ResolveName(std::string_view name, int family) {
    std::string host(name);
    if (host.empty() || host.find('\0') != std::string::npos) return {};
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return {};
    std::string address;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family != family) continue;
        if (family == AF_INET) {
            address = Dotted(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr);
        } else {
            std::array<uint8_t, 16> bytes;
            std::memcpy(bytes.data(), reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr.s6_addr, bytes.size());
            address = IpAddress::V6(bytes).text();
        }
        break;
    }
    ::freeaddrinfo(result);
    return address;
}

} // namespace

std::string ResolveHostName(std::string_view name) { return ResolveName(name, AF_INET); }

std::string ResolveHostName6(std::string_view name) { return ResolveName(name, AF_INET6); }

std::string LocalAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "127.0.0.1";
    const std::string routeIface = DefaultRouteInterface();
    std::string viaRoute, firstUp;
    for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) continue;
        if (!(ifa->ifa_flags & IFF_UP) || (ifa->ifa_flags & IFF_LOOPBACK)) continue;
        const std::string address = Dotted(reinterpret_cast<sockaddr_in*>(ifa->ifa_addr)->sin_addr);
        if (viaRoute.empty() && !routeIface.empty() && routeIface == ifa->ifa_name) viaRoute = address;
        if (firstUp.empty()) firstUp = address;
    }
    ::freeifaddrs(list);
    if (!viaRoute.empty()) return viaRoute;
    if (!firstUp.empty()) return firstUp;
    return "127.0.0.1";
}

} // namespace vorlan
