// Reading the camera fields of an object record.
#include "Engine/GameObj/CMChunkGOCamera.h"

#include "Engine/GameObj/CMChunkBytes.h"

// Tests the length once, then reads fixed offsets; a refusal leaves the fields as they were, and a
// screen word of 0x101 gives ucScreen 1.
bool CMChunkGOCamera::Read(const uint8_t* record, uint32_t size) {
    if (!record || size < kRecordSize) return false;
    uiCameraFlags = CMReadLe32(record + 80);
    fNear = CMReadLeF32(record + 84);
    fFar = CMReadLeF32(record + 88);
    fFieldOfView = CMReadLeF32(record + 92);
    ucScreen = uint8_t(CMReadLe32(record + 96));
    return true;
}
