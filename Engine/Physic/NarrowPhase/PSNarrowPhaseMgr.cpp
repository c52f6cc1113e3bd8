// Narrow phase: no contacts yet.
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"

void PSNarrowPhaseMgr::DoObjCollisionDetection() { ++muiObjPasses; }

void PSNarrowPhaseMgr::ComputeEnvCollision(PSCollidable** list, uint32_t count) const {
    (void)list;
    (void)count;
}

void PSNarrowPhaseMgr::ComputeSBEnvCollision(PSSoftBody** list, uint32_t count) const {
    (void)list;
    (void)count;
}
