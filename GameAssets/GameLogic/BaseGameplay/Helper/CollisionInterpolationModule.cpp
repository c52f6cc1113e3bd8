// CollisionInterpolationModule: swept spheres of moving attack primitives.
#include "GameAssets/GameLogic/BaseGameplay/Helper/CollisionInterpolationModule.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"

namespace {

// Turns the frame-to-frame movement of up to five primitives into sphere sweeps. Initialize stores
// the object and primitive indices and zeroes the track of previous positions.
// UpdateCollisionCheck compares each enabled primitive with its track entry and moves the entry on
// after a sweep. A zero vector in the track means "not seen yet", so a primitive needs one update
// to be recorded before a later one can sweep it.
bool CimIsZero(const BXVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
bool CimFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool CollisionInterpolationModule::Initialize(const CollisionInterpolationData& data) {
    // Resetting first means a refused set-up also ends any tracking that was running before.
    Reset();
    if (data.puiPrimitives == nullptr || data.uiPrimitiveCount > kMaxPrimitives) return false;
    mbActive = 1;
    mhObject = data.hObject;
    if (gpAPIGameObj != nullptr && mhObject != kInvalidGameObjHandle) {
        mhObject = gpAPIGameObj->GetGameObj(mhObject, nullptr);
    }
    mhIgnored = data.hIgnored;
    mpPrevious = data.pPrevious != nullptr ? data.pPrevious : maPrevious;
    // All five entries are cleared whatever the count, so an array passed in pPrevious must have
    // room for five.
    for (uint32_t i = 0; i < kMaxPrimitives; ++i) mpPrevious[i] = BXVector3();
    muiCount = data.uiPrimitiveCount;
    for (uint32_t i = 0; i < muiCount; ++i) mauiPrimitives[i] = data.puiPrimitives[i];
    return true;
}

uint32_t CollisionInterpolationModule::UpdateCollisionCheck() {
    if (mbActive == 0 || gpAPIPhysic == nullptr) return 0;
    uint32_t sweeps = 0;
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t prim = mauiPrimitives[i];
        if ((gpAPIPhysic->ColPrimGetFlags(mhObject, nullptr, prim) & 1u) == 0) continue;
        BUVector3 dim(0.0f, 0.0f, 0.0f), world(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ColPrimGetDim(mhObject, nullptr, prim, dim);
        gpAPIPhysic->ColPrimGetWorldPos(mhObject, nullptr, prim, world);
        const BXVector3 pos(world);
        // Zero is the mark for an unseen entry, so a position exactly at the origin is skipped and
        // cannot enter the track.
        if (CimIsZero(pos) || !CimFinite(pos)) continue;
        // The first sighting records the current position, which makes the move below zero and
        // issues no sweep. The caller's array is not written after this switch.
        if (CimIsZero(mpPrevious[i])) {
            // First sight of the primitive: from now on the module's own array holds the track.
            if (mpPrevious != maPrevious) {
                for (uint32_t k = 0; k < kMaxPrimitives; ++k) maPrevious[k] = mpPrevious[k];
                mpPrevious = maPrevious;
            }
            mpPrevious[i] = pos;
        }
        const BXVector3 move = pos - mpPrevious[i];
        // A smaller move leaves the entry where it is, so slow motion adds up. At 0.0006 per frame
        // the first square is 3.6e-7 and is skipped; the next, from the same start, is 1.44e-6 and
        // is swept.
        if (move.SquaredLength() > 1e-6f) {
            PSRayIntersectionIn in;
            in.vOrigin = mpPrevious[i];
            in.vDelta = move;
            in.fRadius = std::isfinite(dim.x) && dim.x > 0.0f ? dim.x : 0.0f;
            in.uiFlags = kSweepFlags;
            in.uiObjMask = gpAPIPhysic->ColPrimCollisionFlagsObjGet(mhObject, nullptr, prim);
            in.uiEnvMask = gpAPIPhysic->ColPrimCollisionFlagsEnvGet(mhObject, nullptr, prim);
            in.hIgnored = mhIgnored;
            in.hRequester = mhObject;
            in.uiUser = prim;
            PSRayIntersectionOut out;
            gpAPIPhysic->RayIntersect(in, out);
            ++sweeps;
            mpPrevious[i] = pos;
        }
    }
    return sweeps;
}

void CollisionInterpolationModule::Reset() {
    mbActive = 0;
    mhObject = kInvalidGameObjHandle;
    mhIgnored = kInvalidGameObjHandle;
    mpPrevious = maPrevious;
    for (BXVector3& p : maPrevious) p = BXVector3();
    muiCount = 0;
}
