// The protocol between a window program and the echo helper, the small capable
// program that holds the raw ICMP socket for it: one request message, one answer
// message, on a SOCK_SEQPACKET socket that the helper finds as its descriptor 3.
// Both sides include this header; docs/echo-helper-protocol.md describes the same
// protocol for readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan::protocol {

// The helper's program file name, in libexec/vorlan/ of an installed package and
// beside the desktop program in a build folder (src/echo_helper/CMakeLists.txt).
inline constexpr std::string_view EchoHelperProgramName = "vorlan-echo-helper";

// The descriptor the helper reads its requests from and writes its answers to.
inline constexpr int EchoHelperChannelFd = 3;

inline constexpr uint8_t EchoHelperVersion = 1;
inline constexpr uint8_t EchoRequestKind = 1;
inline constexpr uint8_t EchoAnswerKind = 2;

// Request: version, kind, payload length (big-endian 16 bits), the IPv4 address
// (4 bytes, network order), the timeout in ms (big-endian 32 bits), then exactly
// that many payload bytes.
inline constexpr size_t EchoRequestHeaderSize = 12;
// The largest ICMP payload of an IPv4 datagram (65535 - 20 - 8).
inline constexpr size_t MaxEchoPayload = 65507;
inline constexpr uint32_t MinEchoTimeoutMs = 1;
inline constexpr uint32_t MaxEchoTimeoutMs = 60000;
inline constexpr size_t MaxEchoRequestSize = EchoRequestHeaderSize + MaxEchoPayload;

// Answer: version, kind, the data length (big-endian 16 bits), the status
// (big-endian 32 bits, signed), the replying address (4 bytes, network order),
// the round trip in whole ms (big-endian 32 bits, signed), the TTL, the socket kind
// the helper used (0 none, 1 ping, 2 raw), the round trip's microseconds beyond the
// whole ms (big-endian 16 bits, 0..999; zero from a helper that measured none), then
// the echoed data: the data length's bytes when the status is 0, none otherwise.
inline constexpr size_t EchoAnswerHeaderSize = 20;
// The echoed data the reply record holds (EchoDataCapacity in probe/echo_reply.hpp).
inline constexpr size_t MaxEchoAnswerData = 32000;
inline constexpr size_t MaxEchoAnswerSize = EchoAnswerHeaderSize + MaxEchoAnswerData;

inline constexpr uint8_t HelperSocketNone = 0;
inline constexpr uint8_t HelperSocketPing = 1;
inline constexpr uint8_t HelperSocketRaw = 2;

struct EchoRequest {
    uint32_t address = 0; // network order
    uint32_t timeoutMs = 0;
    std::string payload;
};

struct EchoAnswer {
    int32_t status = 0;
    uint32_t address = 0; // network order
    int32_t roundTripMs = 0;
    uint8_t ttl = 0;
    uint8_t socketKind = HelperSocketNone;
    uint16_t dataSize = 0;         // the reply record's data size; its bytes travel only for status 0
    std::string data;              // dataSize bytes for status 0, else empty
    uint16_t roundTripExtraUs = 0; // 0..999: the round trip is roundTripMs * 1000 + this, in µs
};

// The message for a request; the caller keeps payload and timeout within bounds.
std::string EncodeEchoRequest(const EchoRequest& request);

// The request a message holds, or nothing when it is not one: another version or
// kind, a length that does not match the payload length, a payload over
// MaxEchoPayload, a timeout outside MinEchoTimeoutMs..MaxEchoTimeoutMs.
std::optional<EchoRequest> DecodeEchoRequest(std::string_view message);

std::string EncodeEchoAnswer(const EchoAnswer& answer);

// The answer a message holds, or nothing: another version or kind, a data size
// over MaxEchoAnswerData, data bytes that do not match the status and data size,
// a socket kind beyond HelperSocketRaw, extra microseconds over 999.
std::optional<EchoAnswer> DecodeEchoAnswer(std::string_view message);

} // namespace vorlan::protocol
