// Narrow phase: no contacts yet.
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"

void PSNarrowPhaseMgr::DoObjCollisionDetection() { ++muiObjPasses; }

void PSCollisionSolverBC::ComputeEnvCollision(PSCollidable** list, uint32_t count) const {
    (void)list;
    (void)count;
}

void PSCollisionSolverBC::ComputeSBEnvCollision(PSSoftBody** list, uint32_t count) const {
    (void)list;
    (void)count;
}
