// Name look-up and the machine's own address.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// First IPv4 address of the name as dotted text (getaddrinfo), or the empty text.
std::string ResolveHostName(std::string_view name);
// First IPv6 address of the name (getaddrinfo), RFC 5952 text, or the empty text.
std::string ResolveHostName6(std::string_view name);

// The IPv4 address of the interface that carries the default route, else of the
// first interface that is up and not loopback, else "127.0.0.1". Sends nothing.
std::string LocalAddress();

} // namespace vorlan
