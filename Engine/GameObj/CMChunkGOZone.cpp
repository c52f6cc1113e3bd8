// Reading the zone fields of an object record.
#include "Engine/GameObj/CMChunkGOZone.h"

#include <cstring>

namespace {

// Takes the zone's three words at the offsets its struct names, assembling each from bytes so
// alignment and host order do not matter; a refusal changes no field.
uint32_t ZoneLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool CMChunkGOZone::Read(const uint8_t* record, uint32_t size) {
    if (!record || size < kRecordSize) return false;
    uiZoneFlags = ZoneLe32(record + kFlagsOffset);
    uint32_t bits = ZoneLe32(record + kHeightOffset);
    std::memcpy(&fHeight, &bits, sizeof(fHeight));
    uiPointCount = ZoneLe32(record + kPointCountOffset);
    return true;
}
