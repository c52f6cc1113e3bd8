// PSCollisionWorldBC and PSCollisionWorld: the physics world's arrays and the stages of one
// substep. PSPhysicMgr (the world's single instance) runs them from its frame step.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Math/BUVector3.h"

class PSBroadPhaseMgr;
class PSCollidable;
class PSConstraint;
class PSConstraintSolver;
class PSManifold;
class PSManifoldMgr;
class PSNarrowPhaseMgr;
class PSRigidBody;
class PSRigidBodyGO;
class PSSoftBody;
struct PSRayIntersectOut;

class PSCollisionWorldBC {
public:
    // Manager flags.
    static constexpr uint32_t kFlag_Running = 0x1;
    static constexpr uint32_t kFlag_Paused = 0x2;
    static constexpr uint32_t kFlag_MaterialChange4 = 0x4;
    static constexpr uint32_t kFlag_MaterialChange8 = 0x8;
    static constexpr uint32_t kFlag_MaterialChange10 = 0x10;
    static constexpr uint32_t kFlag_SoftBodiesPaused = 0x40;
    static constexpr uint32_t kFlag_Detecting = 0x80;

    // Message sent to the owner's logic when a key physics body hit something.
    static constexpr uint32_t kMsg_KeyPhysicsHit = 125;

    PSCollisionWorldBC();
    ~PSCollisionWorldBC();
    PSCollisionWorldBC(const PSCollisionWorldBC&) = delete;
    PSCollisionWorldBC& operator=(const PSCollisionWorldBC&) = delete;

    // Creates the constraint solver.
    bool Init();

    // Removes a collidable from the frame collidables (its destructor).
    void RemovePhysicFromCurrentArray(PSCollidable* c);

    // Stages of the frame and of one substep.
    void SetupInternalArrays();
    void PreCollisionStage(float step);
    void DoCollisionDetection(float step);
    void DoSelfCollisionDetection();
    void ProcessCollision(float step);
    void PostCollisionStage(float step);
    void EndOfPhysicData();
    void UpdateSoftBodyQuick(float dt);
    void FreeInternalArrays(bool unused);

    // The anti-tunnelling answer for one candidate: with a non-zero result, message 125 to the
    // owner's logic with the hit; unless the logic marks it handled, the body is moved back by
    // the correction and loses its velocity into the surface.
    void HandleKeyPhysicsHit(PSRigidBody* body, int32_t result, const BUVector3& correction,
                             const PSRayIntersectOut& hit);
    // Runs the anti-tunnelling test over a candidate list (first: the frame's test from the key
    // positions; otherwise the substep's from the initial positions).
    void TestKeyPhysicsCandidates(PSRigidBody* const* list, uint32_t count, bool first);

    // The engine's time scale (> 0), copied in by the engine manager before each step.
    float GetEngineTimeScale() const { return mfEngineTimeScale; }
    void SetEngineTimeScale(float s) {
        if (s > 0.0f) mfEngineTimeScale = s;
    }

    uint32_t GetFlags() const { return muiFlags; }
    void AddManagerFlags(uint32_t f) { muiFlags |= f; }
    void RemoveManagerFlags(uint32_t f) { muiFlags &= ~f; }
    // A registered map's material changed its collision since the last collision detection: the
    // refresh flags (0x4 bits removed, 0x8 bits added, 0x10 a first mask) and the added mask
    // bits, read by the next pre-collision stage and cleared after its collision detection.
    // Main thread.
    void ReportMaterialChange(uint32_t flags, uint32_t mask) {
        muiFlags |= flags & (kFlag_MaterialChange4 | kFlag_MaterialChange8 | kFlag_MaterialChange10);
        muiPendingCollisionMask |= mask;
    }
    uint32_t GetPendingCollisionMask() const { return muiPendingCollisionMask; }

    BUArray<PSCollidable*>& GetFrameCollidables() { return mFrameCollidables; }
    BUArray<PSCollidable*>& GetRegisteredCollidables() { return mRegistered; }
    BUArray<PSRigidBodyGO*>& GetEnvPhysicsBodies() { return mEnvPhysicsBodies; }
    BUArray<PSConstraint*>& GetWorldConstraints() { return mWorldConstraints; }
    BUArray<PSSoftBody*>& GetInStepSoftBodies() { return mInStepSoftBodies; }
    BUArray<PSSoftBody*>& GetQuickSoftBodies() { return mQuickSoftBodies; }
    uint8_t* GetIslandFlags() const { return mpIslandFlags; }
    uint32_t GetIslandElementCount() const { return muiIslandElements; }
    BUCriticalSection& GetWorldLock() { return mWorldLock; }
    BUCriticalSection& GetSoftBodyLock() { return mSoftBodyLock; }
    PSBroadPhaseMgr& GetBroadPhase() { return *mpBroadPhase; }
    PSNarrowPhaseMgr& GetNarrowPhase() { return *mpNarrowPhase; }
    PSManifoldMgr& GetManifoldMgr() { return *mpManifoldMgr; }
    PSConstraintSolver* GetSolver() const { return mpSolver; }

    // Candidates of the frame's anti-tunnelling test after the last SetupInternalArrays.
    uint32_t GetLastKeyCandidateCount() const { return muiLastKeyCandidates; }
    // Contact points in the manifolds of the last substep's islands, and islands solved.
    uint32_t GetLastContactCount() const { return muiLastContacts; }
    uint32_t GetLastSolvedIslands() const { return muiLastSolvedIslands; }

protected:
    // Appends the anti-tunnelling candidates of one collidable to list (room for `room`);
    // returns how many were added. withFrameRules: the frame test's extra conditions.
    uint32_t CollectKeyCandidates(PSCollidable* c, bool withFrameRules, PSRigidBody** list, uint32_t room);
    float GetPhysicScale(PSCollidable* c) const;

    BUArray<PSSoftBody*> mInStepSoftBodies;
    BUArray<PSSoftBody*> mQuickSoftBodies;
    BUArray<PSCollidable*> mFrameCollidables;
    BUArray<PSConstraintSolver*> mSolvers;
    PSConstraintSolver* mpSolver = nullptr;
    BUArray<PSCollidable*> mRegistered;
    BUArray<PSRigidBodyGO*> mEnvPhysicsBodies;
    BUArray<PSConstraint*> mWorldConstraints;
    BUCriticalSection mWorldLock;
    BUCriticalSection mSoftBodyLock;
    // Frame scratch, kept between frames so that steady frames allocate nothing: the
    // anti-tunnelling candidates (20 body pointers per collidable), the island flags (one byte
    // per element) and the self-collision lists.
    BUArray<PSRigidBody*> mKeyScratch;
    BUArray<uint8_t> mIslandFlagStore;
    BUArray<PSCollidable*> mSelfScratch;
    BUArray<PSSoftBody*> mSoftScratch;
    uint8_t* mpIslandFlags = nullptr;
    uint32_t muiIslandElements = 0;
    PSBroadPhaseMgr* mpBroadPhase = nullptr;
    PSNarrowPhaseMgr* mpNarrowPhase = nullptr;
    PSManifoldMgr* mpManifoldMgr = nullptr;

    uint32_t muiFlags = 0;
    uint32_t muiPendingCollisionMask = 0;
    float mfEngineTimeScale = 1.0f;
    uint32_t muiLastKeyCandidates = 0;
    uint32_t muiLastContacts = 0;
    uint32_t muiLastSolvedIslands = 0;
    BUArray<PSManifold*> mManifoldRun;
};

class PSCollisionWorld : public PSCollisionWorldBC {
public:
    // One substep: islands, pre-collision, detection, islands, solve, post-collision.
    void UpdateSingleStep(float step);
};
