// PSNarrowPhaseMgr: turns the broad phase's overlapping pairs into contact manifolds once per
// substep, and runs every moving body's contact tests against the static environment
// (PSCollisionSolverBC, the same object).
//
// Until the collision model's own object and environment passes exist, the contact tests are
// run here primitive by primitive: boxes and spheres against each other through the shapes'
// pair tests, boxes against the triangles of the registered collision maps whose box meets the
// body's.
#pragma once

#include <cstdint>

class PSCollidable;
class PSManifoldMgr;
class PSPrimGroup;
class PSRigidBody;
class PSRigidBodyGO;
class PSSoftBody;
struct PSPair;

// The contact passes of the narrow phase.
class PSCollisionSolverBC {
public:
    // Refreshes the pair's first manifold and fills it with the two bodies' contacts.
    void ComputeObjCollision(PSRigidBody* first, PSRigidBody* second, PSPair* pair) const;
    // Soft-body particles against a rigid body (no soft-body contacts yet).
    void ComputeRigidSoftCollision(PSPair* pair) const { (void)pair; }
    // Environment contacts of the given collidables and soft bodies.
    void ComputeEnvCollision(PSCollidable** list, uint32_t count) const;
    void ComputeSBEnvCollision(PSSoftBody** list, uint32_t count) const;
    // One body's primitives against the environment triangles into its six manifolds.
    static void CheckBodyEnv(PSRigidBody* body);
    // Two bodies' primitives against each other into a manifold.
    static void CheckBodyPair(PSRigidBody* a, PSRigidBody* b, class PSManifold* m);
};

// Owned by the physics manager. Main thread.
class PSNarrowPhaseMgr : public PSCollisionSolverBC {
public:
    PSNarrowPhaseMgr() = default;
    PSNarrowPhaseMgr(const PSNarrowPhaseMgr&) = delete;
    PSNarrowPhaseMgr& operator=(const PSNarrowPhaseMgr&) = delete;

    // Keeps the object manifolds of every pair up to date.
    void DoObjCollisionDetection();
    void CreateAndUpdateSingleManifold(PSPair* pair, PSRigidBodyGO* first, PSRigidBodyGO* second, PSManifoldMgr* mgr);

    uint32_t GetObjPasses() const { return muiObjPasses; }
    // Pairs skipped because no manifold could be had.
    uint32_t GetSkippedPairs() const { return muiSkippedPairs; }

private:
    uint32_t muiObjPasses = 0;
    uint32_t muiSkippedPairs = 0;
};
