// One-primitive collision model.
#include "Engine/Physic/PSColModelBC.h"

#include <cmath>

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
    return true;
}

bool PSColModelBC::HasActivePrim() const {
    for (uint32_t i = 0; i < muiNbPrims; ++i)
        if (maPrims[i].IsActive()) return true;
    return false;
}

void PSColModelBC::PreCalcData(const BUMatrix& world) {
    bool any = false;
    for (uint32_t i = 0; i < muiNbPrims; ++i) {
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
    for (uint32_t i = 0; i < muiNbPrims; ++i) {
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
    for (uint32_t i = 0; i < muiNbPrims; ++i) to.maPrims[i] = maPrims[i];
    to.mSphere = mSphere;
    to.muiObjFlags = muiObjFlags;
    to.muiEnvFlags = muiEnvFlags;
    to.muiDisableFlags = muiDisableFlags;
}
