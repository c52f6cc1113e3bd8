// One-primitive collision model.
#include "Engine/Physic/PSColModelBC.h"

#include <cmath>

#include "Engine/Physic/PSColVolumes.h"
#include "Platform/Os/Log.h"

void PSColModelPrim::CalculateInertiaTensor(float mass, BUMatrix3& out) const {
    out = BUMatrix3{};
    for (auto& row : out.m)
        for (float& v : row) v = 0.0f;
    if (eType == kCMColPrimType_Box) {
        const float x = 2.0f * vHalfExtents.x, y = 2.0f * vHalfExtents.y, z = 2.0f * vHalfExtents.z;
        out.m[0][0] = mass / 12.0f * (y * y + z * z);
        out.m[1][1] = mass / 12.0f * (x * x + z * z);
        out.m[2][2] = mass / 12.0f * (x * x + y * y);
    } else if (eType == kCMColPrimType_Sphere) {
        const float i = 0.2f * mass * fRadius * fRadius;
        out.m[0][0] = out.m[1][1] = out.m[2][2] = i;
    }
}

bool PSColModelBC::AddBox(const BUVector3& halfExtents, const BUVector3& offset, float massWeight) {
    if (muiNbPrims >= kMaxPrims) return false;
    PSColModelPrim& p = maPrims[muiNbPrims++];
    p = PSColModelPrim{};
    p.eType = kCMColPrimType_Box;
    p.vHalfExtents = halfExtents;
    p.vOffset = offset;
    p.fMassWeight = massWeight;
    p.fRadius = halfExtents.Length();
    CalculateBitFields();
    return true;
}

bool PSColModelBC::AddSphere(float radius, const BUVector3& offset, float massWeight) {
    if (muiNbPrims >= kMaxPrims) return false;
    PSColModelPrim& p = maPrims[muiNbPrims++];
    p = PSColModelPrim{};
    p.eType = kCMColPrimType_Sphere;
    p.fRadius = radius;
    p.vHalfExtents = BUVector3(radius, radius, radius);
    p.vOffset = offset;
    p.fMassWeight = massWeight;
    CalculateBitFields();
    return true;
}

bool PSColModelBC::HasActivePrim() const {
    for (uint32_t i = 0; i < muiNbPrims && i < kMaxActiveBits; ++i)
        if (maPrims[i].IsActive()) return true;
    return false;
}

size_t PSColModelBC::InitCollisionVolumes(uint32_t count, const uint8_t* data, size_t size, const CRCEntry* table,
                                          uint32_t tableCount) {
    if (muiNbPrims != 0) return 0;
    std::vector<PSColVolumeRecord> records;
    size_t consumed = 0;
    PSColVolumeError error;
    if (!PSReadColVolumes(data, size, count, records, consumed, error)) {
        VK_LOG("gameobj", "collision volumes: %s at byte %llu, no primitive built", error.pWhat,
               static_cast<unsigned long long>(error.uiOffset));
        return 0;
    }
    if (count > kMaxActiveBits)
        VK_LOG("gameobj", "collision model of %u primitives: primitives 32 to %u never collide but carry mass", count,
               count - 1);
    maPrims.assign(count, PSColModelPrim{});
    for (uint32_t k = 0; k < count; ++k) {
        const PSColVolumeRecord& r = records[k];
        PSColModelPrim& p = maPrims[k];
        p.uiFlags = r.uiPrimFlags;
        p.uiObjColFlags = r.uiObjColFlags;
        p.uiEnvColFlags = r.uiEnvColFlags;
        p.uiObjNoResponseFlags = r.uiObjNoResponseFlags;
        p.uiEnvNoResponseFlags = r.uiEnvNoResponseFlags;
        p.uiDisableFlags = r.uiDisableFlags;
        p.iFrameIndex = r.iFrameIndex;
        p.vOffset = r.mLocal.GetPosition();
        p.fMassWeight = r.bHasMass ? r.fMassWeight : 0.0f;
        p.fMass = p.fMassWeight;
        p.eType = r.eType;
        p.bHasShape = true;
        switch (r.eType) {
            case kCMColPrimType_Box:
                p.vHalfExtents = r.vHalfExtents;
                p.fRadius = r.vHalfExtents.Length();
                break;
            case kCMColPrimType_Sphere:
                p.fRadius = r.fRadius;
                p.vHalfExtents = BUVector3(r.fRadius, r.fRadius, r.fRadius);
                break;
            case kCMColPrimType_SweptSphere:
                // Its shape comes with the swept-sphere code: kept as a primitive without shape.
                p.fRadius = r.fRadius + r.fHalfLength;
                p.fHalfLength = r.fHalfLength;
                p.bHasShape = false;
                break;
            case kCMColPrimType_Plane:
                break;
            default:
                p.bHasShape = false;
                break;
        }
    }
    muiNbPrims = count;
    mCRCs.assign(table, table + (table ? tableCount : 0));
    CalculateBitFields();
    return consumed;
}

void PSColModelBC::ReleaseCollisionVolumes() {
    maPrims.assign(kMaxPrims, PSColModelPrim{});
    muiNbPrims = 0;
    mCRCs.clear();
    mSphere = BUSphere(BUVector3(0.0f, 0.0f, 0.0f), 0.5f);
    muiObjFlags = muiEnvFlags = muiDisableFlags = 0;
}

int32_t PSColModelBC::FindColPrimIndexFromCRC(uint32_t crc) const {
    if (mCRCs.empty()) return -1;
    uint32_t lo = 0, hi = uint32_t(mCRCs.size()) - 1, mid = 0;
    if (mCRCs.size() >= 3) {
        while (lo + 1 < hi) {
            mid = (lo + hi) / 2;
            if (mCRCs[mid].uiCRC < crc) lo = mid;
            else if (mCRCs[mid].uiCRC > crc) hi = mid;
            else break;
        }
    }
    for (uint32_t i : {mid, lo, hi})
        if (mCRCs[i].uiCRC == crc) return int32_t(mCRCs[i].uiIndex);
    return -1;
}

void PSColModelBC::CalculateBitFields() {
    muiActiveBits = 0;
    for (uint32_t i = 0; i < muiNbPrims && i < kMaxActiveBits; ++i)
        if (maPrims[i].IsActive()) muiActiveBits |= 1u << i;
}

uint32_t PSColModelBC::EnvManifoldIndex(const BUVector3& n) {
    uint32_t axis = 0;
    float best = std::fabs(n.x), value = n.x;
    if (std::fabs(n.y) > best) {
        axis = 1;
        best = std::fabs(n.y);
        value = n.y;
    }
    if (std::fabs(n.z) > best) {
        axis = 2;
        value = n.z;
    }
    return 2 * axis + (value > 0.0f ? 1u : 0u);
}

void PSColModelBC::PreCalcData(const BUMatrix& world) {
    bool any = false;
    for (uint32_t i = 0; i < muiNbPrims && i < kMaxActiveBits; ++i) {
        PSColModelPrim& p = maPrims[i];
        world.TransformPoint(p.vWorldCentre, p.vOffset);
        if (!p.IsActive()) continue;
        if (!any) mSphere = BUSphere(p.vWorldCentre, p.fRadius);
        any = true;
    }
    if (!any) mSphere = BUSphere(world.GetPosition(), 0.0f);
}

bool PSColModelBC::GetAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const {
    bool any = false;
    for (uint32_t i = 0; i < muiNbPrims && i < kMaxActiveBits; ++i) {
        const PSColModelPrim& p = maPrims[i];
        if (!p.IsActive()) continue;
        BUVector3 c;
        m.TransformPoint(c, p.vOffset);
        BUVector3 e;
        if (p.eType == kCMColPrimType_Box) {
            // The box's extent along each world axis: |rows| weighted by the half extents.
            e.x = std::fabs(m.m[0][0]) * p.vHalfExtents.x + std::fabs(m.m[1][0]) * p.vHalfExtents.y +
                  std::fabs(m.m[2][0]) * p.vHalfExtents.z;
            e.y = std::fabs(m.m[0][1]) * p.vHalfExtents.x + std::fabs(m.m[1][1]) * p.vHalfExtents.y +
                  std::fabs(m.m[2][1]) * p.vHalfExtents.z;
            e.z = std::fabs(m.m[0][2]) * p.vHalfExtents.x + std::fabs(m.m[1][2]) * p.vHalfExtents.y +
                  std::fabs(m.m[2][2]) * p.vHalfExtents.z;
        } else {
            e = BUVector3(p.fRadius, p.fRadius, p.fRadius);
        }
        const BUVector3 lo = c - e, hi = c + e;
        if (!any) {
            min = lo;
            max = hi;
            any = true;
            continue;
        }
        min = BUVector3(std::fmin(min.x, lo.x), std::fmin(min.y, lo.y), std::fmin(min.z, lo.z));
        max = BUVector3(std::fmax(max.x, hi.x), std::fmax(max.y, hi.y), std::fmax(max.z, hi.z));
    }
    return any;
}

void PSColModelBC::Copy(PSColModelBC& to) const {
    to.muiNbPrims = muiNbPrims;
    to.maPrims = maPrims;
    to.muiActiveBits = muiActiveBits;
    to.mCRCs = mCRCs;
    to.mSphere = mSphere;
    to.muiObjFlags = muiObjFlags;
    to.muiEnvFlags = muiEnvFlags;
    to.muiDisableFlags = muiDisableFlags;
}
