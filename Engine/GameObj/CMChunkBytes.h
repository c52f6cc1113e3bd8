// Little-endian fields of an object record held as bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"

inline uint32_t CMReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float CMReadLeF32(const uint8_t* p) {
    const uint32_t bits = CMReadLe32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline BUVector3 CMReadLeVec3(const uint8_t* p) {
    return BUVector3(CMReadLeF32(p), CMReadLeF32(p + 4), CMReadLeF32(p + 8));
}
