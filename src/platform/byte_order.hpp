// Reading and writing fixed-width integers in wire byte orders.
#pragma once

#include <cstdint>

namespace vorlan {

// Network (big-endian) order: ICMP and NetBIOS headers.
inline uint16_t ReadBe16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

// Little-endian order: the result-message frame.
inline uint32_t ReadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteLe32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace vorlan
