// The camera's part of the object record of type 261 (100 bytes in the object-information
// chunk), read field by field from the record's bytes.
#pragma once

#include <cstdint>

// Fields the camera takes from its record; the common part (first 76 bytes) is read by the
// object loader.
struct CMChunkGOCamera {
    static constexpr uint32_t kRecordSize = 100;

    uint32_t uiCameraFlags = 0;  // 80
    float fNear = 0.0f;          // 84: used when above 0
    float fFar = 0.0f;           // 88: used when above 0 and above the near distance
    float fFieldOfView = 0.0f;   // 92: radians
    uint8_t ucScreen = 0;        // 96: low 8 bits of a u32 (0 upper, 1 lower)

    // Reads the fields from a whole record (little-endian). False when fewer than 100 bytes
    // are given. Any thread.
    bool Read(const uint8_t* record, uint32_t size);
};
