// The byte parsing behind the echo engine: what a ping socket or a raw socket hands
// over for one echo (a reply, an error-queue entry, a packet with its IP header, the
// headers an ICMP error quotes), read as an answer to that echo or as none. Pure
// functions over the bytes and control messages the kernel delivered; the engine
// in echo_linux.cpp does the socket reading and fills the reply record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vorlan::icmp {

// What an echo is matched by. target is in network byte order; id and seq are the
// header's values as sent (a ping socket's identifier is the kernel's, so only
// raw-socket matching reads id).
struct EchoIdentity {
    uint32_t target = 0;
    uint16_t id = 0;
    uint16_t seq = 0;
};

// One datagram read as an answer to the echo. status is Status::KeepWaiting when
// the datagram is not one (another echo's, a redirect, something malformed),
// Status::Success for the reply, else the error status of the table. For a reply
// the echoed data is bytes [dataOffset, dataOffset + dataSize) of the datagram and
// ttl the reply's TTL (0 when the kernel gave none); from is the address the answer
// is to be reported from, when the datagram names one.
struct EchoAnswer {
    int32_t status;
    size_t dataOffset = 0;
    size_t dataSize = 0;
    int ttl = 0;
    std::optional<uint32_t> from{};
};

// A ping-socket datagram (it starts at the ICMP header) from source, with the
// control messages recvmsg gave it (IP_TTL).
EchoAnswer ParsePingReply(const unsigned char* datagram, size_t size, uint32_t source, const unsigned char* control,
                          size_t controlSize, const EchoIdentity& echo);

// A ping-socket error-queue entry: data is the echo header the error quotes,
// original the destination of the echo when recvmsg gave one, control the control
// messages (IP_RECVERR with the offender behind it). Never Status::Success.
EchoAnswer ParsePingError(const unsigned char* data, size_t size, std::optional<uint32_t> original,
                          const unsigned char* control, size_t controlSize, const EchoIdentity& echo);

// A raw-socket packet from source: IP header, ICMP header, then the echoed data of
// a reply or the quoted headers of an error. ttl is the IP header's.
EchoAnswer ParseRawPacket(const unsigned char* packet, size_t size, uint32_t source, const EchoIdentity& echo);

// Whether the bytes behind an ICMP error's header (the original IP header and the
// first 8 bytes of its ICMP message) quote this echo's request.
bool QuotesEcho(const unsigned char* quoted, size_t size, const EchoIdentity& echo);

} // namespace vorlan::icmp
