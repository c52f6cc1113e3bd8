// PSManifoldMgr: the list of live contact manifolds and the two pools manifolds and points come
// from. A pool that is exhausted answers null; the callers skip the contact or pair.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"

class PSRigidBody;

// Owned by the physics manager. Main thread (the lock guards the manifold list).
class PSManifoldMgr {
public:
    static constexpr uint32_t kManifoldFirstChunk = 256;
    static constexpr uint32_t kManifoldChunk = 128;
    static constexpr uint32_t kPointFirstChunk = 256;
    static constexpr uint32_t kPointChunk = 64;

    PSManifoldMgr() = default;
    ~PSManifoldMgr();
    PSManifoldMgr(const PSManifoldMgr&) = delete;
    PSManifoldMgr& operator=(const PSManifoldMgr&) = delete;

    // A new manifold between a and b linked at the head of the list; null when none can be had.
    PSManifold* GetNewManifold(PSRigidBody* a, PSRigidBody* b);
    // Unlinks and frees a manifold (null ignored); ReleaseManifoldNoCS for callers holding the
    // lock.
    void ReleaseManifold(PSManifold* m);
    void ReleaseManifoldNoCS(PSManifold* m);
    // Drops every contact point whose material belongs to the given environment's map.
    void RemoveContactPointsEnvRef(uint32_t environment);

    BUCriticalSection& GetLock() { return mLock; }
    PSManifold* GetFirstManifold() const { return mpHead; }
    // The live manifolds also stand in an array, oldest first (the list's order read backwards),
    // with null where one was released; a walk over it reads the manifolds without chasing
    // their links, so their loads overlap.
    uint32_t GetSlotCount() const { return uint32_t(mSlots.size()); }
    PSManifold* GetSlot(uint32_t i) const { return mSlots[i]; }
    uint32_t GetManifoldCount() const { return muiManifolds; }
    uint32_t GetEnvRefRemovals() const { return muiEnvRefRemovals; }

    // The id by which messages and contact descriptions name a body's primitive.
    static uint32_t GetPrimitiveId(const PSRigidBody* body, uint32_t part) { return ::GetPrimitiveId(body, part); }

    // Points come from and go back to the shared point pool.
    static PSManifoldPoint* AllocPoint();
    static void FreePoint(PSManifoldPoint* p);
    // Caps on live manifolds and points (the pools' exhaustion, for tests); 0 = no cap.
    static void SetPoolLimits(uint32_t manifolds, uint32_t points);
    static uint32_t GetLivePoints();
    static uint32_t GetLiveManifolds();

private:
    BUCriticalSection mLock;
    PSManifold* mpHead = nullptr;
    uint32_t muiManifolds = 0;
    std::vector<PSManifold*> mSlots;
    uint32_t muiHoles = 0;
    uint32_t muiEnvRefRemovals = 0;
};
