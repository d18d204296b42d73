// The reply record that one echo fills: the 32-bit echo reply head followed by room
// for the echoed data. The caller owns it and passes the same record to every call;
// fields that a call does not write keep the previous reply's values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlan {

inline constexpr size_t EchoDataCapacity = 32000;

struct EchoReply {
    uint32_t address = 0;      // replying host, network byte order
    uint32_t status = 0;       // result of the last echo
    int32_t roundTripTime = 0; // milliseconds
    uint16_t dataSize = 0;     // bytes of echoed data held in data
    uint16_t reserved = 0;
    uint32_t dataPointer = 0;
    uint8_t ttl = 0;
    uint8_t tos = 0;
    uint8_t flags = 0;
    uint8_t optionsSize = 0;
    uint32_t optionsData = 0;
    unsigned char data[EchoDataCapacity] = {};
};

static_assert(sizeof(EchoReply) == 32028, "reply record keeps the echo service's layout");
static_assert(offsetof(EchoReply, ttl) == 20 && offsetof(EchoReply, data) == 28);

} // namespace vorlan
