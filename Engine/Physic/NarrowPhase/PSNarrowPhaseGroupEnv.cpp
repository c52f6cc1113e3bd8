// The environment pass of a primitive group: every member that is not cut off tests its
// primitives against the triangles and primitives of its own share of the group's cache, into
// its six environment manifolds.
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

void PSCollisionSolverBC::ComputeGroupEnvCollision(PSCollidable* c) {
    PSPrimGroup* g = c->GetPrimGroup();
    if (!g || !gpPhysicMgrPtr) return;
    const PSColPrimCache& cache = c->GetColPrimCache(false);
    if (cache.GetTriangleCount() == 0 && cache.GetStaticPrimCount() + cache.GetInstancePrimCount() == 0) return;
    for (uint32_t i = 0; i < g->GetNbMembers(); ++i) {
        PSRigidBodyPrim* b = g->GetMember(i);
        if (!b || (b->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_CutOff)) continue;
        // Members added after the group was registered get their manifolds here.
        if (!b->GetEnvManifold(0) && b->GetColModel().GetNbPrim() != 0)
            b->AllocEnvManifold(&gpPhysicMgrPtr->GetStaticEnvBody());
        b->RefreshEnvManifolds();
        if (!(b->GetFlags() & PSRigidBody::kPhys_InfiniteMass) && b->GetEnvManifold(0)) {
            PSColPrimCache& own = b->GetEnvPrimCache();
            PSManifold* manifolds[PSRigidBody::kEnvManifolds];
            for (uint32_t k = 0; k < PSRigidBody::kEnvManifolds; ++k) manifolds[k] = b->GetEnvManifold(k);
            b->GetColModel().CheckRBEnvCol(own.GetTriangles(), own.GetTriangleCount(), own.GetPrims(),
                                           own.GetStaticPrimCount(), own.GetInstancePrimCount(),
                                           own.GetPrecalcBits(), manifolds);
        }
        for (uint32_t k = 0; k < PSRigidBody::kEnvManifolds; ++k)
            if (PSManifold* m = b->GetEnvManifold(k)) m->RefreshEnvDepth();
    }
}
