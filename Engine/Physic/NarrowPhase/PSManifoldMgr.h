// PSManifold and PSManifoldMgr: persistent contact manifolds between two bodies. This first
// version hands out empty manifolds (no contact point is ever added); the manifolds proper
// replace it.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"

class PSRigidBody;

class PSManifold {
public:
    PSRigidBody* pBodyA = nullptr;
    PSRigidBody* pBodyB = nullptr;
    uint32_t GetNbContactPoints() const { return muiNbPoints; }
    void SetContactBreakingThreshold(float t) { mfBreakingThreshold = t; }
    float GetContactBreakingThreshold() const { return mfBreakingThreshold; }
    void SetContactLimit(float l) { mfContactLimit = l; }
    // Environment manifolds: refresh after moved primitives, refresh the points, drop the
    // points whose material mask shares a bit with mask; whether a point's material changed.
    void RefreshEnvCacheFromMovedPrimitives() {}
    void RefreshContactPoints() {}
    void RemoveOldContactPoints(uint32_t mask) { (void)mask; }
    bool HasChangedMaterialPoint() const { return false; }

private:
    uint32_t muiNbPoints = 0;
    float mfBreakingThreshold = 0.0f;
    float mfContactLimit = 0.0f;
};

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
