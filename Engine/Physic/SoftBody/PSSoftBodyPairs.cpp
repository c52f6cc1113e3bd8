// The narrow phase's soft-body pairs: a soft body and a rigid body the broad phase found
// overlapping; the soft body records its particles' contacts with the body's primitives.
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/BroadPhase/PSOverlappingPairCache.h"
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSCollisionWorld.h"
#include "Engine/Physic/PSIslandMgr.h"
#include "Engine/Physic/SoftBody/PSSoftBody.h"

void PSCollisionSolverBC::ComputeRigidSoftCollision(PSPair* pair) const {
    if (!pair || !pair->pHandle0 || !pair->pHandle1) return;
    PSCollidable* c0 = pair->pHandle0->pCollidable;
    PSCollidable* c1 = pair->pHandle1->pCollidable;
    if (!c0 || !c1) return;
    if (c1->GetKind() == PSCollidable::kKind_SoftBody) {
        PSCollidable* t = c0;
        c0 = c1;
        c1 = t;
    }
    if (c0->GetKind() != PSCollidable::kKind_SoftBody || c1->GetKind() != PSCollidable::kKind_RigidBodyGO) return;
    static_cast<PSSoftBody*>(c0)->CheckRigidCollision(static_cast<PSRigidBodyGO*>(c1));
}

// Islands: a soft body and the bodies its two-way anchors hold sleep and wake together.
void PSIslandMgr::FindUnionInSoftBodiesConstraints(PSCollisionWorldBC& world) {
    BUArray<PSSoftBody*>& list = world.GetInStepSoftBodies();
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        PSSoftBody* sb = list[i];
        const uint16_t ts = sb->GetIslandTag();
        if (ts >= muiElements) continue;
        for (uint32_t k = 0; k < sb->GetAnchorCount(); ++k) {
            const SBAnchor& a = sb->GetAnchor(k);
            if (a.uiFlags & 1) continue;
            PSRigidBodyGO* b = a.pObject ? a.pObject->GetPhysic() : nullptr;
            if (!b) continue;
            const uint16_t tb = b->GetIslandTag();
            if (tb < muiElements) Unite(ts, tb);
        }
    }
}
