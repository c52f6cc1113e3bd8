// Facade physics operations over the matched objects' bodies.
#include "Engine/GameLogic/PSPhysicFacade.h"

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

// Applies physics settings to the bodies of the game objects a handle selects, and forwards
// world-wide settings to the physics manager. The per-object calls go through one walk, which
// feeds the previous object back into the lookup to get the next and skips objects that have no
// body. Flag changes are masked first, and a rotation change goes through a helper that keeps the
// inertia in step. The world-wide calls do nothing, or return 0, while the manager pointer is
// null.
template <class Fn>
void ForEachFacadeBody(GameObjHandle h, GetObjParams* p, Fn fn) {
    GOGameObj* o = nullptr;
    while ((o = GOGameObjMgrBC::GetObj(h, p, o, kGOType_Any, false, false)) != nullptr) {
        if (PSRigidBodyGO* b = o->GetPhysic()) fn(*b);
        if (h < 0x80000002u || h > 0x80000004u) break;  // only the query handles match several
    }
}

// Recomputes the inertia tensor only when the rotation bit really flips. It compares against the
// flags the body has now, so it must run before the caller writes the new flags; afterwards the
// bit would already match and the tensor would stay stale.
void ChangeRotation(PSRigidBodyGO& b, uint32_t masked, bool add) {
    if (!(masked & PSRigidBody::kPhys_Rotation)) return;
    const bool has = (b.GetFlags() & PSRigidBody::kPhys_Rotation) != 0;
    if (has == add) return;
    if (add) b.AddFlags(PSRigidBody::kPhys_Rotation);
    else b.ClearFlags(PSRigidBody::kPhys_Rotation);
    b.CalculateInertiaTensor();
}

}  // namespace

namespace PSPhysicFacade {

void PausePhysic(bool paused) {
    if (!gpPhysicMgrPtr) return;
    if (paused) gpPhysicMgrPtr->AddManagerFlags(PSCollisionWorldBC::kFlag_Paused);
    else gpPhysicMgrPtr->RemoveManagerFlags(PSCollisionWorldBC::kFlag_Paused);
}

void PauseAllSoftBodies(bool paused) {
    if (!gpPhysicMgrPtr) return;
    if (paused) gpPhysicMgrPtr->AddManagerFlags(PSCollisionWorldBC::kFlag_SoftBodiesPaused);
    else gpPhysicMgrPtr->RemoveManagerFlags(PSCollisionWorldBC::kFlag_SoftBodiesPaused);
}

void SetWorldLowestLimit(float y) {
    if (gpPhysicMgrPtr) gpPhysicMgrPtr->SetWorldLowestLimit(y);
}

uint32_t GetPhysicFrameCount() { return gpPhysicMgrPtr ? gpPhysicMgrPtr->GetPhysicFrameCount() : 0; }

uint32_t SetPhysicParams(GameObjHandle h, GetObjParams* p, const PSPhysicParams& params) {
    uint32_t n = 0;
    ForEachFacadeBody(h, p, [&](PSRigidBodyGO& b) { n += b.SetPhysicParams(&params) ? 1 : 0; });
    return n;
}

bool GetPhysicParams(GameObjHandle h, GetObjParams* p, PSPhysicParams& out) {
    bool found = false;
    // The callback cannot stop the walk, so found makes later bodies of a query handle leave the
    // first record in place. With no body at all, out is untouched.
    ForEachFacadeBody(h, p, [&](PSRigidBodyGO& b) {
        if (found) return;
        out = b.GetPhysicParams();
        found = true;
    });
    return found;
}

void AddBodyFlags(PSRigidBodyGO& b, uint32_t flags) {
    // The mask drops bits outside the permitted set: 0x200002 becomes 0x2, so a caller cannot set
    // 0x200000 directly. That bit is left to the refresh at the end.
    const uint32_t masked = flags & kPhysicFlagsMask;
    ChangeRotation(b, masked, true);
    b.AddFlags(masked);
    b.RefreshInfiniteMassFlag();
}

void RemoveBodyFlags(PSRigidBodyGO& b, uint32_t flags) {
    const uint32_t masked = flags & kPhysicFlagsMask;
    ChangeRotation(b, masked, false);
    b.ClearFlags(masked);
    b.RefreshInfiniteMassFlag();
}

void AddFlags(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    ForEachFacadeBody(h, p, [&](PSRigidBodyGO& b) { AddBodyFlags(b, flags); });
}

void RemoveFlags(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    ForEachFacadeBody(h, p, [&](PSRigidBodyGO& b) { RemoveBodyFlags(b, flags); });
}

void CollidableFlagsAdd(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    // The mask discards the top four bits, so 0xF0000001 reaches the body as 0x1.
    ForEachFacadeBody(h, p, [&](PSRigidBodyGO& b) { b.AddEntityFlags(flags & kCollidableFlagsMask); });
}

void CollidableFlagsRemove(GameObjHandle h, GetObjParams* p, uint32_t flags) {
    ForEachFacadeBody(h, p, [&](PSRigidBodyGO& b) { b.RemoveEntityFlags(flags & kCollidableFlagsMask); });
}

void SetUpdateFrequencyParams(GameObjHandle h, GetObjParams* p, const PSUpdateFrequencyParams& params) {
    ForEachFacadeBody(h, p, [&](PSRigidBodyGO& b) { b.SetUpdateFrequencyDistances(params.fDistance0, params.fDistance1); });
}

}  // namespace PSPhysicFacade
