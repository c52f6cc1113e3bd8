// Reading the spline fields of an object record.
#include "Engine/GameObj/CMChunkGOSpline.h"

#include "Engine/GameObj/CMChunkBytes.h"

// Copies the spline's values as stored, with no limits applied, once 108 bytes are known to be
// present; a refusal changes no field.
bool CMChunkGOSpline::Read(const uint8_t* r, uint32_t size) {
    if (!r || size < kRecordSize) return false;
    uiFlags = CMReadLe32(r + 80);
    uiSubdivisions = CMReadLe32(r + 84);
    uiNodeCount = CMReadLe32(r + 88);
    vSphereCentre = BUVector3(CMReadLeF32(r + 92), CMReadLeF32(r + 96), CMReadLeF32(r + 100));
    fSphereRadius = CMReadLeF32(r + 104);
    return true;
}
