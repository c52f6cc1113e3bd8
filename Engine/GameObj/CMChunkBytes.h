// Little-endian fields of an object record held as bytes.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t CMReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float CMReadLeF32(const uint8_t* p) {
    const uint32_t bits = CMReadLe32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
