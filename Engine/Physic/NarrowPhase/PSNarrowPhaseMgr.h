// PSNarrowPhaseMgr: turns the broad phase's overlapping pairs into contact manifolds once per
// substep, and runs every moving body's contact tests against the static environment
// (PSCollisionSolverBC, the same object).
//
// The contact tests are the collision model's: its object pass for a pair of bodies, its
// environment pass over the triangles the registered maps' octrees give near the body's box.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"

class PSCollidable;
class PSCollisionMap;
class PSEnvColTriangle;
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
    // Soft-body particles against a rigid body: the soft body records its contacts.
    void ComputeRigidSoftCollision(PSPair* pair) const;
    // Environment contacts of the given collidables and soft bodies.
    void ComputeEnvCollision(PSCollidable** list, uint32_t count) const;
    void ComputeSBEnvCollision(PSSoftBody** list, uint32_t count) const;
    // A primitive group's members (not cut off) against the environment, each through its share
    // of the group's cache into its own six manifolds.
    static void ComputeGroupEnvCollision(PSCollidable* group);
    // One body's primitives against the environment triangles near its box into its six
    // manifolds (the model's environment pass); false when a message handler made the body
    // static and the pass stopped.
    static bool CheckBodyEnv(PSRigidBody* body);
    // Appends the map's triangles whose box meets [lo, hi] (each once) found through its octree;
    // the number appended.
    static uint32_t GatherEnvTriangles(PSCollisionMap* map, const BUVector3& lo, const BUVector3& hi,
                                       std::vector<PSEnvColTriangle*>& out);
    // Depth of the octree walk's stack.
    static constexpr uint32_t kOctreeStack = 256;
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
    // A game-object body against a group: drops the manifolds of members whose box no longer
    // meets the body's, makes one for every other member whose box meets it (cut-off members
    // skipped when the body carries physic flag 0x8), then fills every manifold of the pair.
    void CreateAndUpdateGOGroupManifold(PSPair* pair, PSRigidBodyGO* body, PSPrimGroup* group, PSManifoldMgr* mgr);
    // Two groups: the same per pair of members (first group's member first).
    void CreateAndUpdateGroupGroupManifold(PSPair* pair, PSPrimGroup* first, PSPrimGroup* second, PSManifoldMgr* mgr);

    uint32_t GetObjPasses() const { return muiObjPasses; }
    // Pairs skipped because no manifold could be had.
    uint32_t GetSkippedPairs() const { return muiSkippedPairs; }

private:
    // A new manifold between a and b appended to the pair's list; false (one line in physics,
    // the pair counted as skipped) when none can be had or the list cannot grow.
    bool AppendNewManifold(PSPair* pair, PSRigidBody* a, PSRigidBody* b, PSManifoldMgr* mgr);
    // Refreshes and fills every manifold of the pair.
    void FillPairManifolds(PSPair* pair) const;

    // Mark arrays of the group cases, kept between substeps.
    std::vector<uint8_t> mMarks;
    std::vector<BUVector3> mBoxes;
    uint32_t muiObjPasses = 0;
    uint32_t muiSkippedPairs = 0;
};
