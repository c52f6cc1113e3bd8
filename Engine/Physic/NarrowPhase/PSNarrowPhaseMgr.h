// PSNarrowPhaseMgr: object-against-object and object-against-environment contact generation of
// the physics world, also the collision solver of the environment tests. This first version
// generates no contact; the narrow phase proper replaces it.
#pragma once

#include <cstdint>

class PSCollidable;
class PSSoftBody;

// The environment tests' side of the narrow phase.
class PSCollisionSolverBC {
public:
    // Environment contacts of the given collidables and soft bodies.
    void ComputeEnvCollision(PSCollidable** list, uint32_t count) const;
    void ComputeSBEnvCollision(PSSoftBody** list, uint32_t count) const;
};

// Owned by the physics manager. Main thread.
class PSNarrowPhaseMgr : public PSCollisionSolverBC {
public:
    PSNarrowPhaseMgr() = default;
    PSNarrowPhaseMgr(const PSNarrowPhaseMgr&) = delete;
    PSNarrowPhaseMgr& operator=(const PSNarrowPhaseMgr&) = delete;

    // Keeps the object manifolds of the broad phase's pairs up to date.
    void DoObjCollisionDetection();

    // Calls so far (for the step's tests).
    uint32_t GetObjPasses() const { return muiObjPasses; }

private:
    uint32_t muiObjPasses = 0;
};
