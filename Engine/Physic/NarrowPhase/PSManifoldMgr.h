// PSManifoldMgr: the manifolds between two bodies. This first version hands out recording
// manifolds and counts them; the manifold manager proper replaces it.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"

class PSRigidBody;

// Owned by the physics manager. Main thread (the lock guards the manifold list).
class PSManifoldMgr {
public:
    PSManifoldMgr() = default;
    PSManifoldMgr(const PSManifoldMgr&) = delete;
    PSManifoldMgr& operator=(const PSManifoldMgr&) = delete;

    // A new manifold between a and b; null when no memory is left.
    PSManifold* GetNewManifold(PSRigidBody* a, PSRigidBody* b);
    // Frees a manifold (null ignored).
    void ReleaseManifold(PSManifold* m);
    // Drops every contact point on a triangle of the given environment.
    void RemoveContactPointsEnvRef(uint32_t environment);

    BUCriticalSection& GetLock() { return mLock; }
    uint32_t GetManifoldCount() const { return muiManifolds; }
    uint32_t GetEnvRefRemovals() const { return muiEnvRefRemovals; }

private:
    BUCriticalSection mLock;
    uint32_t muiManifolds = 0;
    uint32_t muiEnvRefRemovals = 0;
};
