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
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSCollisionMap.h"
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
    // Every built shape answers a ray and a triangle (hulls through the convex pair test).
    PSEnvColTriangle tri;
    tri.av[0] = BUVector3(-5, 0, -5);
    tri.av[1] = BUVector3(0, 0, 5);
    tri.av[2] = BUVector3(5, 0, -5);
    tri.vNormal = BUVector3(0, 1, 0);
    tri.fD = 0.0f;
    for (uint32_t e = 0; e < 3; ++e) {
        BUVector3 n = (tri.av[(e + 1) % 3] - tri.av[e]) ^ tri.vNormal;
        n.Normalize();
        tri.aEdgePlanes[e] = BUPlane(n, -n.Dot(tri.av[e]));
    }
    for (uint32_t i = 0; i < model.GetNbPrim(); ++i) {
        PSShape* s = model.GetPrim(i)->GetShape();
        if (!s) continue;
        PSRayIntersectIn ray;
        ray.vOrigin = BUVector3(0.3f, 5.0f, 0.2f);
        ray.vDelta = BUVector3(0.0f, -10.0f, 0.0f);
        ray.fRadius = 0.25f;
        PSRayIntersectOut hit;
        float t = 1.0f;
        s->TestColPrimRayIntersection(ray, hit, t);
        PSColTestContactInfo contacts[8];
        if (s->CheckEnvColRB(&tri, 0.04f, contacts) > 8) __builtin_trap();
    }
    PSColModelBC copy;
    model.Copy(copy);
    model.ReleaseCollisionVolumes();
    copy.PreCalcData(&m);
    return 0;
}
