#include "host/ip_address.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace vorlan {

std::optional<IpAddress> IpAddress::FromV4Text(std::string_view text) {
    uint32_t value = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        unsigned part = 0;
        const auto [next, error] = std::from_chars(p, end, part);
        if (error != std::errc() || next == p || next - p > 3 || part > 255) return std::nullopt;
        value = value << 8 | part;
        p = next;
    }
    if (p != end) return std::nullopt;
    return V4(value);
}

std::optional<IpAddress> IpAddress::FromV6Text(std::string_view text) {
    // The longest IPv6 text is 45 characters (an IPv4 tail included).
    char terminated[INET6_ADDRSTRLEN + 1] = {};
    if (text.empty() || text.size() >= sizeof terminated || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::memcpy(terminated, text.data(), text.size());
    std::array<uint8_t, 16> bytes{};
    if (::inet_pton(AF_INET6, terminated, bytes.data()) != 1) return std::nullopt;
    return V6(bytes);
}

std::optional<IpAddress> IpAddress::FromText(std::string_view text) {
    if (text.find(':') != std::string_view::npos) return FromV6Text(text);
    return FromV4Text(text);
}

std::string IpAddress::text() const {
    if (isV4()) {
        const uint32_t value = v4();
        return std::to_string(value >> 24) + "." + std::to_string(value >> 16 & 255) + "." +
               std::to_string(value >> 8 & 255) + "." + std::to_string(value & 255);
    }
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, bytes_.data(), text, sizeof text); // cannot fail for 16 bytes and this size
    return text;
}

} // namespace vorlan
