// Little-endian field reads from bytes already read and bounds-checked by the caller.
#pragma once

#include <cstdint>

inline uint32_t RZReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t RZReadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline float RZReadLEF32(const uint8_t* p) {
    const uint32_t u = RZReadLE32(p);
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}
