// The spline's part of the object record of type 263 (108 bytes in the object-information
// chunk), read field by field from the record's bytes.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

// Fields the spline takes from its record; the common part is read by the object loader.
struct CMChunkGOSpline {
    static constexpr uint32_t kRecordSize = 108;

    uint32_t uiFlags = 0;          // 80: bit 0 looped
    uint32_t uiSubdivisions = 0;   // 84
    uint32_t uiNodeCount = 0;      // 88
    BUVector3 vSphereCentre{0.0f, 0.0f, 0.0f};  // 92
    float fSphereRadius = 0.0f;    // 104

    // Reads the fields from a whole record (little-endian). False when fewer than 108 bytes
    // are given. Any thread.
    bool Read(const uint8_t* record, uint32_t size);
};
