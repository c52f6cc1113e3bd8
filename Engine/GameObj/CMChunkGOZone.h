// The zone's part of the object record of type 262 (104 bytes in the object-information
// chunk), read field by field from the record's bytes.
#pragma once

#include <cstdint>

// Fields the zone takes from its record; the common part (first 76 bytes) is read by the
// object loader.
struct CMChunkGOZone {
    static constexpr uint32_t kRecordSize = 104;
    static constexpr uint32_t kFlagsOffset = 80;
    static constexpr uint32_t kHeightOffset = 84;
    static constexpr uint32_t kPointCountOffset = 100;

    uint32_t uiZoneFlags = 0;
    float fHeight = 0.0f;
    uint32_t uiPointCount = 0;

    // Reads the fields from a whole record (little-endian). False when fewer than 104 bytes
    // are given. Any thread.
    bool Read(const uint8_t* record, uint32_t size);
};
