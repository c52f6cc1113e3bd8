// libFuzzer target: arbitrary bytes as collision-volume records (the first byte gives the record
// count); every record read must lie inside the data, hull arrays included. The same bytes then
// build a collision model (on two frames) that is placed, bounded, copied and released: it reads
// exactly what the reader accepted, or nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSColSweptSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PSColVolumes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint32_t count = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    std::vector<PSColVolumeRecord> records;
    size_t consumed = 0;
    PSColVolumeError error;
    if (PSReadColVolumes(bytes.data(), bytes.size(), count, records, consumed, error)) {
        if (consumed > bytes.size() || records.size() != count) __builtin_trap();
        for (const PSColVolumeRecord& r : records) {
            if (r.uiOffset + r.uiLength > bytes.size()) __builtin_trap();
            if (r.eType == kCMColPrimType_ConvexHull && r.mHull.uiExtras + 6ull * r.mHull.uiExtraCount > bytes.size())
                __builtin_trap();
        }
    } else if (error.pWhat == nullptr || !records.empty()) {
        __builtin_trap();
    }
    static const bool sPools = PSColBox::StaticInit() && PSColSphere::StaticInit() && PSColSweptSphere::StaticInit() &&
                                PSColConvexHull::StaticInit() && PSColPlane::StaticInit() &&
                                PSObjColPrim::StaticInit();
    (void)sPools;
    BUFrame frames[2];
    for (BUFrame& f : frames) {
        f.mMatrix.SetIdentity();
        f.mLocalMatrix.SetIdentity();
    }
    PSColModelBC model;
    const size_t built = model.InitCollisionVolumes(count, bytes.data(), bytes.size(), nullptr, 0, frames, 2);
    if (built != 0 && (built != consumed || model.GetNbPrim() != count)) __builtin_trap();
    if (built == 0 && model.GetNbPrim() != 0) __builtin_trap();
    BUMatrix m;
    m.SetIdentity();
    model.PreCalcData(&m);
    BUVector3 lo, hi;
    model.GetAabb(m, lo, hi);
    PSColModelBC copy;
    model.Copy(copy);
    model.ReleaseCollisionVolumes();
    copy.PreCalcData(&m);
    return 0;
}
