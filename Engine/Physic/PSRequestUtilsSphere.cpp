// Request utilities: the query sphere against one environment triangle and against a cache's
// environment primitives.
#include <cmath>

#include "Engine/Physic/Collision/PSEnvColPrim.h"
#include "Engine/Physic/Collision/PSShape.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRequestUtils.h"

namespace {

// A null material never leads to a skip.
bool SkipMaterial(const PSEnvColMaterial* m, uint32_t mask) {
    return m && ((m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision) || !(m->mAttrib.uiCollisionMask & mask));
}

}  // namespace

// The contact is written only on a hit, and only if the caller asked for it.
bool PSRequestUtils::TestSphereCast(const PSEnvColTriangle& tri, const PSSphereCastIn& in, PSSphereCastOut& out) {
    if (SkipMaterial(tri.pMaterial, in.uiEnvMask)) return false;
    if (!TestSphereVsTriangle(tri, in.vCentre, in.fRadius)) return false;
    if (in.uiFlags & PSSphereCastIn::kFlag_WantContact) {
        const float h = tri.vNormal.Dot(in.vCentre) + tri.fD;
        out.vNormal = tri.vNormal;
        // This is the sphere's centre pushed out along the normal, not a point on the triangle. In
        // front of the plane, radius 0.5 and height 0.3 move it by 0.2, to exactly one radius from
        // the plane.
        out.vPoint = in.vCentre + tri.vNormal * (in.fRadius - std::fabs(h));
    }
    return true;
}

// Stops at the first primitive hit. The array holds the static primitives first and the instances
// behind them.
bool PSRequestUtils::TestSphereCastVsEnvColPrim(PSEnvColPrim** prims, uint32_t staticCount, uint32_t instanceCount,
                                                uint32_t& precalcBits, const PSSphereCastIn& in, PSSphereCastOut& out) {
    BUMatrix identity;
    identity.SetIdentity();
    const BUFrame* frame = gpPhysicMgrPtr ? &gpPhysicMgrPtr->GetIdentityFrame() : nullptr;
    for (uint32_t i = 0; prims && i < staticCount + instanceCount; ++i) {
        PSEnvColPrim* p = prims[i];
        if (!p || !p->pShape || SkipMaterial(p->pMaterial, in.uiEnvMask)) continue;
        if (i >= staticCount) {
            const uint32_t j = i - staticCount;
            // Each of the first 32 instances has a bit saying that its shape is already prepared,
            // which spares the work on later calls with the same bits. Instances from 32 on have
            // no bit and are prepared on each call.
            if (j >= 32 || !(precalcBits & (1u << j))) {
                // Taken by value, so that the shape is not prepared from a matrix it may be
                // rewriting.
                const BUMatrix world = p->pShape->GetTransform();
                p->pShape->PrecalcData(frame, &world, identity, false);
                if (j < 32) precalcBits |= 1u << j;
            }
        }
        // A fresh record per primitive keeps the caller's output untouched by misses.
        PSSphereCastOut o;
        if (!p->pShape->TestColPrimSphereCast(in, &o)) continue;
        if (in.uiFlags & PSSphereCastIn::kFlag_WantContact) out = o;
        return true;
    }
    return false;
}
