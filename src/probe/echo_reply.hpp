// The reply record that one echo fills: the outcome, the replying host, its time and
// TTL, and room for the echoed data. The caller owns it and passes the same record
// to every call; fields that a call does not write keep the previous reply's values.
// Only the first dataSize bytes of data count: a record made with `new EchoReply`
// leaves the rest unwritten (make_unique and `EchoReply{}` zero it), so that a
// caller that never reads the data pays nothing for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlan {

inline constexpr size_t EchoDataCapacity = 32000;

struct EchoReply {
    uint32_t address = 0;      // replying host, network byte order
    uint32_t status = 0;       // result of the last echo
    int32_t roundTripTime = 0; // whole milliseconds, truncated: roundTripUs / 1000
    int64_t roundTripUs = 0;   // microseconds, truncated
    uint16_t dataSize = 0;     // bytes of echoed data held in data
    uint8_t ttl = 0;
    unsigned char data[EchoDataCapacity];
};

} // namespace vorlan
