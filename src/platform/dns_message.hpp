// DNS messages for the worker's own small queries on the local link (mDNS legacy
// unicast, RFC 6762 section 6.7, and LLMNR, RFC 4795): the query it sends and the
// reading of an answer. Pure code over bytes: no socket, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::dns {

inline constexpr uint16_t TypePtr = 12;
inline constexpr uint16_t TypeTxt = 16;
inline constexpr size_t MaxNameBytes = 255; // RFC 1035 3.1, length bytes included
inline constexpr size_t MaxLabelBytes = 63;

// "4.3.2.1.in-addr.arpa" for 1.2.3.4 (the address in network byte order).
std::string ReverseName(uint32_t address);

// One standard query (no flags set) for the name and type, class IN; empty when a
// label of the name is empty or longer than 63 bytes or the name is too long.
std::vector<uint8_t> BuildQuery(uint16_t id, std::string_view name, uint16_t type);

// The answers to a query: PTR targets and TXT strings of the records whose owner
// is the question's name (compared without regard to ASCII case) and whose type is
// the question's type, in the order the message gives them.
struct Answer {
    std::vector<std::string> pointers;
    std::vector<std::string> texts;
};

// Reads a response to the query with `id` for `name` and `type`: nullopt for a
// message that is no response, has another id, an opcode or response code other
// than 0, or ends before any part it announces (a compression pointer that loops
// or points past the end included). Labels are joined by "." without the root's.
// The class's top bit (mDNS's cache-flush bit) is ignored.
std::optional<Answer> ParseAnswer(const uint8_t* message, size_t size, uint16_t id, std::string_view name,
                                  uint16_t type);

// The value of the first "model=" string among TXT strings (the key without regard
// to case), or empty.
std::string ModelFromTexts(const std::vector<std::string>& texts);

// A service type of a "_services._dns-sd._udp.local" answer without its domain:
// "_workstation._tcp" for "_workstation._tcp.local"; other names stay as they are.
std::string ServiceTypeOf(std::string_view pointer);

} // namespace vorlan::dns
