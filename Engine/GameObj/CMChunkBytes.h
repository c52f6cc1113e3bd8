// Little-endian fields of an object record held as bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/UpdateFrequencyParams.h"

// Builds each value from single bytes with shifts, so neither host byte order nor the alignment of
// p matters; the lengths are not checked here, so a caller must know the record is long enough
// first.
inline uint32_t CMReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float CMReadLeF32(const uint8_t* p) {
    const uint32_t bits = CMReadLe32(p);
    float value;
    // Copying the bits avoids an aliasing cast: bytes 00 00 80 3F assemble to 0x3F800000, which is
    // 1.0.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline BUVector3 CMReadLeVec3(const uint8_t* p) {
    return BUVector3(CMReadLeF32(p), CMReadLeF32(p + 4), CMReadLeF32(p + 8));
}

// An update-frequency curve record (36 bytes: tag, size, seven floats) as stored.
inline void CMReadUpdateFrequencyCurve(const uint8_t* p, UpdateFrequencyCurve& c) {
    c.uiTag = CMReadLe32(p);
    c.uiSize = CMReadLe32(p + 4);
    c.fNearDistance = CMReadLeF32(p + 8);
    c.fNearDelay = CMReadLeF32(p + 12);
    c.fMiddleDistance = CMReadLeF32(p + 16);
    c.fMiddleDelay = CMReadLeF32(p + 20);
    c.fFarDistance = CMReadLeF32(p + 24);
    c.fFarDelay = CMReadLeF32(p + 28);
    c.fMaxDistance = CMReadLeF32(p + 32);
}
