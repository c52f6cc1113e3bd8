// The world's frame arrays and the stages of a substep.
#include "Engine/Physic/PSCollisionWorld.h"

#include <new>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/Constraints/PSConstraint.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"
#include "Engine/Physic/PSConstraintSolver.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSIslandMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Physic/SoftBody/PSSoftBody.h"
#include "Platform/Os/Log.h"

namespace {

// Scratch entries reserved per collidable. CollectKeyCandidates writes one at most, so the list
// has ample room.
constexpr uint32_t kKeyCandidatesPerCollidable = 20;
// Set on an owner whose body is left out of the frame because it is far, or asleep beyond its
// update distances.
constexpr uint32_t kGOFlag_PhysicsIdle = 0x8;
// Must be checked before an object is cast to GO3dObj, since the cast itself checks nothing.
constexpr uint32_t kType3dObj = 258;

template <class T>
void ResetArray(BUArray<T>& a) {
    a.SetCount(0);
}

template <class T>
bool Append(BUArray<T>& a, T v) {
    // When the array cannot grow, the value is not stored and the result is false.
    const uint32_t n = a.GetCount();
    if (!a.SetCount(n + 1)) return false;
    a[n] = v;
    return true;
}

// An unchecked cast: the caller must first have seen kKind_RigidBodyGO, as the callers here do.
PSRigidBodyGO* AsBody(PSCollidable* c) { return static_cast<PSRigidBodyGO*>(c); }

// Whether a cutscene drives the object now.
bool DrivenByCutscene(GOGameObj* o) {
    if (!o || o->GetType() != kType3dObj) return false;
    return static_cast<GO3dObj*>(o)->IsDrivenByCutscene();
}

}  // namespace

PSCollisionWorldBC::PSCollisionWorldBC() {
    mInStepSoftBodies.SetGrowth(32, 16, false);
    mQuickSoftBodies.SetGrowth(32, 16, false);
    mFrameCollidables.SetGrowth(64, 32, false);
    mSolvers.SetGrowth(1, 0, false);
    mRegistered.SetGrowth(64, 32, false);
    mEnvPhysicsBodies.SetGrowth(32, 8, false);
    mWorldConstraints.SetGrowth(64, 16, false);
    mKeyScratch.SetGrowth(0, 256, false);
    mIslandFlagStore.SetGrowth(0, 256, false);
    mSelfScratch.SetGrowth(0, 64, false);
    mSoftScratch.SetGrowth(0, 16, false);
    mManifoldRun.SetGrowth(0, 256, false);
}

// The world owns the solver. mSolvers holds the same pointer and must not delete it as well.
PSCollisionWorldBC::~PSCollisionWorldBC() { delete mpSolver; }

// May be called again: once a solver exists it returns true without making another.
bool PSCollisionWorldBC::Init() {
    if (mpSolver) return true;
    mpSolver = new (std::nothrow) PSConstraintSolver;
    if (!mpSolver) return false;
    return Append(mSolvers, mpSolver);
}

void PSCollisionWorldBC::RemovePhysicFromCurrentArray(PSCollidable* c) {
    const uint32_t n = mFrameCollidables.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mFrameCollidables[i] != c) continue;
        // The last entry fills the gap, so the order is not kept: taking B out of A, B, C, D
        // leaves A, D, C. An index noted earlier, such as the island tag from PreCollisionStage,
        // may then point to another body.
        mFrameCollidables[i] = mFrameCollidables[n - 1];
        mFrameCollidables.SetCount(n - 1);
        return;
    }
}

// The body's own scale times the engine's, unless the body is exempt from the latter. A body at
// 0.5 in an engine at 0.5 runs at 0.25, or at 0.5 with kPhys_NoTimeScale.
float PSCollisionWorldBC::GetPhysicScale(PSCollidable* c) const {
    return c->GetPhysicTimeScale() * ((c->GetPhysicFlags() & PSRigidBody::kPhys_NoTimeScale) ? 1.0f : mfEngineTimeScale);
}

// Writes the body to list if it should be tested against tunnelling, and returns how many entries
// it wrote, 0 or 1. The cutscene rules apply only to the call at the start of the frame;
// PostCollisionStage passes false.
uint32_t PSCollisionWorldBC::CollectKeyCandidates(PSCollidable* c, bool withFrameRules, PSRigidBody** list,
                                                  uint32_t room) {
    if (c->GetKind() != PSCollidable::kKind_RigidBodyGO) return 0;  // groups join with their builder
    PSRigidBodyGO* b = AsBody(c);
    if (withFrameRules) {
        if (DrivenByCutscene(c->GetOwner())) {
            c->AddEntityFlags(PSCollidable::kEntity_Cutscene);
            return 0;
        }
        // A body is passed over once more on the first call after its cutscene ends, which clears
        // the mark; from the next call on it is a candidate again.
        const bool was = (c->GetEntityFlags() & PSCollidable::kEntity_Cutscene) != 0;
        c->RemoveEntityFlags(PSCollidable::kEntity_Cutscene);
        if (was) return 0;
    }
    // The body needs a key primitive (-1 means none) that exists in its model and has its lowest
    // flag bit set.
    const int32_t k = b->GetKeyPrimitiveIndex();
    if (k == -1) return 0;
    const PSColModelPrim* p = b->GetColModel().GetPrim(uint32_t(k));
    if (!p || !(p->uiFlags & 0x1)) return 0;
    if (room == 0) {
        VK_LOG("physics", "anti-tunnelling list full: a body is not tested this frame");
        return 0;
    }
    list[0] = b;
    return 1;
}

// Decides what takes part in the coming substeps: it refills the frame arrays from the registered
// collidables and soft bodies, runs the first anti-tunnelling test and clears the island flags.
// UpdateSingleStep relies on these arrays.
void PSCollisionWorldBC::SetupInternalArrays() {
    uint32_t keyCount = 0;
    {
        // Held only while the registered list is read. The block ends before
        // TestKeyPhysicsCandidates, which sends messages to game logic, so that code does not run
        // under this lock.
        BUScopedLock<BUCriticalSection> lock(mWorldLock);
        const uint32_t registered = mRegistered.GetCount();
        mKeyScratch.SetCount(registered * kKeyCandidatesPerCollidable);
        ResetArray(mFrameCollidables);
        ResetArray(mEnvPhysicsBodies);
        for (uint32_t i = 0; i < registered; ++i) {
            PSCollidable* c = mRegistered[i];
            // 0xFFFF marks a collidable without an island. Those in the frame get a real tag in
            // PreCollisionStage.
            c->SetIslandTag(0xFFFF);
            c->SetSolverBodyId(-1);
            // Read before the flags are cleared: the candidate test further down must still see
            // kPhys_Copied and kPhys_Placed as they were.
            const uint32_t pf = c->GetPhysicFlags();
            c->RemovePhysicFlags(PSRigidBody::kPhys_Copied);
            if (c->GetEntityFlags() & PSCollidable::kEntity_NotSimulated) continue;
            if (GOGameObj* o = c->GetOwner()) {
                // The owner's flags without the idle bit, so that each branch below can set or
                // drop it afresh.
                const uint32_t g = o->GetFlags() & ~kGOFlag_PhysicsIdle;
                const PSActivationState_e s = c->GetActivationState();
                if (c->GetEntityFlags() & PSCollidable::kEntity_Far) {
                    o->SetFlags(g | kGOFlag_PhysicsIdle);
                    continue;
                }
                // Bits 0x80 and 0x01 must be set and 0x02 and 0x04 clear: 0x81 passes, 0x80 and
                // 0x83 do not. An object refused here loses its idle mark too, since it is out for
                // another reason.
                if ((g & 0x87) != 0x81 || s == kPSActivationState_Disabled) {
                    o->RemoveFlags(kGOFlag_PhysicsIdle);
                    continue;
                }
                if (o->GetType() == kType3dObj && s == kPSActivationState_Sleeping) {
                    const GO3dObj* o3 = static_cast<const GO3dObj*>(o);
                    // Both camera distances must exceed the body's limits. A sleeping body near on
                    // either count stays in the frame.
                    if (c->GetUpdateFrequencyDistance(0) < o3->GetVisibleCamDistance() &&
                        c->GetUpdateFrequencyDistance(1) < o3->GetClipCamDistance()) {
                        o->SetFlags(g | kGOFlag_PhysicsIdle);
                        continue;
                    }
                }
                Append(mFrameCollidables, c);
                o->RemoveFlags(kGOFlag_PhysicsIdle);
            } else {
                // A collidable without an owner has no object state to check and joins directly.
                Append(mFrameCollidables, c);
            }
            c->RemoveFlagsSafe(PSRigidBody::kPhys_Placed);
            const PSActivationState_e s = c->GetActivationState();
            if (s != kPSActivationState_Disabled && (pf & PSRigidBody::kPhys_EnvPhysics) &&
                c->GetKind() == PSCollidable::kKind_RigidBodyGO)
                Append(mEnvPhysicsBodies, AsBody(c));
            // A body that was just copied or placed is not tested for tunnelling, and neither is
            // one that sleeps or is disabled.
            if (!(pf & (PSRigidBody::kPhys_Copied | PSRigidBody::kPhys_Placed)) && s != kPSActivationState_Sleeping &&
                s != kPSActivationState_Disabled) {
                keyCount += CollectKeyCandidates(c, true, mKeyScratch.GetData() + keyCount,
                                                 mKeyScratch.GetCount() - keyCount);
            }
        }
    }
    muiLastKeyCandidates = keyCount;
    TestKeyPhysicsCandidates(mKeyScratch.GetData(), keyCount, true);

    {
        BUScopedLock<BUCriticalSection> lock(mSoftBodyLock);
        // Emptied even when soft bodies are paused or their manager is absent, so no pointers from
        // the last frame remain.
        ResetArray(mInStepSoftBodies);
        ResetArray(mQuickSoftBodies);
        if (!(muiFlags & kFlag_SoftBodiesPaused) && gpSoftBodyMgrPtr) {
            for (uint32_t i = 0; i < gpSoftBodyMgrPtr->GetHandleCount(); ++i) {
                PSSoftBody* sb = gpSoftBodyMgrPtr->ResolveHandleAt(i);
                if (!sb) continue;
                sb->SetSolverBodyIndex(-1);
                GOGameObj* o = sb->GetOwner();
                // A soft body without an owner takes part. One with an owner needs the owner's
                // bits 0x81 set and 0x6 clear and no rigid body marked as not simulated, or else a
                // cutscene driving the owner.
                bool include = !o;
                if (o) {
                    const uint32_t f = o->GetFlags();
                    const PSRigidBodyGO* rb = o->GetPhysic();
                    include = ((f & 0x81) == 0x81 && !(f & 0x6) &&
                               !(rb && (rb->GetEntityFlags() & PSCollidable::kEntity_NotSimulated))) ||
                              DrivenByCutscene(o);
                }
                if (!include) {
                    sb->ResetCollisions();
                    continue;
                }
                // Bit 0 of its flags sends a soft body to the quick list, which
                // UpdateSoftBodyQuick handles apart from the substeps.
                Append((sb->GetFlags() & 1) ? mQuickSoftBodies : mInStepSoftBodies, sb);
            }
            gpSoftBodyMgrPtr->ReportSimulated(mInStepSoftBodies.GetCount() + mQuickSoftBodies.GetCount());
        }
    }

    // One flag for each possible island tag. Quick soft bodies get no tag and are not counted.
    muiIslandElements = mFrameCollidables.GetCount() + mInStepSoftBodies.GetCount();
    // Stays null when there is nothing to flag or no memory, and ProcessCollision then leaves
    // without solving.
    mpIslandFlags = nullptr;
    if (mRegistered.GetCount() > 0 || mInStepSoftBodies.GetCount() > 0) {
        if (mIslandFlagStore.SetCount(muiIslandElements > 0 ? muiIslandElements : 1)) {
            mpIslandFlags = mIslandFlagStore.GetData();
            for (uint32_t i = 0; i < muiIslandElements; ++i) mpIslandFlags[i] = 0;
        }
    }
}

// Passes a tunnelling hit to the owner's logic first and corrects the body only if the logic did
// not claim it. A result of 0 means there was no hit.
void PSCollisionWorldBC::HandleKeyPhysicsHit(PSRigidBody* b, int32_t result, const BUVector3& correction,
                                             const PSRayIntersectOut& hit) {
    if (result == 0) return;
    PSRayIntersectionOut record;
    record.vPoint = hit.vPoint;
    record.vNormal = hit.vNormal;
    record.hObject = hit.hObject;
    record.iPrimitive = hit.iPrimitive;
    record.uiMask = hit.uiMask;
    record.iMaterial = hit.iMaterial;
    record.hEnvironment = hit.hEnvironment;
    record.fFraction = hit.fFraction;
    record.iResult = result;
    KeyPhysicsHit_MsgData msg;
    msg.pHit = &record;
    msg.ucHandled = 0;
    if (GOGameObj* o = b->GetRigidBodyOwner()) {
        if (GLLogicInstance* logic = o->GetLogicInstance()) logic->SendMessage(kMsg_KeyPhysicsHit, &msg);
    }
    // The logic answers through the message; once handled, neither position nor velocity is
    // touched here.
    if (msg.ucHandled) return;
    b->Translate(-correction);
    BUVector3 v = b->GetLinearVelocity();
    // The speed along the surface normal. If negative, the body is moving into the surface and
    // just that part is removed: velocity (0,-5,2) on normal (0,1,0) gives -5 and leaves (0,0,2).
    // A body already moving away keeps its velocity.
    const float d = v.Dot(record.vNormal);
    if (d < 0.0f) {
        v -= record.vNormal * d;
        b->SetLinearVelocity(v);
    }
}

// Checks whether the bodies passed through something on the way to where they are now. The frame's
// first call measures from the key position, the call after a substep from the position
// PreCollisionStage stored.
void PSCollisionWorldBC::TestKeyPhysicsCandidates(PSRigidBody* const* list, uint32_t count, bool first) {
    for (uint32_t i = 0; i < count; ++i) {
        PSRigidBody* b = list[i];
        BUVector3 correction(0.0f, 0.0f, 0.0f);
        PSRayIntersectOut hit;
        int32_t r;
        if (first) {
            if (b->GetKeyPositionValid() != -1) continue;
            r = PSRequestUtils::TestKeyPhysics(b, true, true, correction, hit, b->GetKeyPosition(), nullptr);
        } else {
            r = PSRequestUtils::TestKeyPhysics(b, false, true, correction, hit, b->GetInitPosition(), nullptr);
            // Cleared after the test, for hits and misses alike.
            b->ClearFlags(PSRigidBody::kPhys_Placed);
        }
        HandleKeyPhysicsHit(b, r, correction, hit);
    }
}

// Brings the bodies to their predicted state for this substep and hands the new boxes to the broad
// phase, which detection then works from. Island tags are given out here too.
void PSCollisionWorldBC::PreCollisionStage(float step) {
    const bool mapsChanged = (muiFlags & 0xC) != 0;
    for (uint32_t i = 0; i < mFrameCollidables.GetCount(); ++i) {
        PSCollidable* c = mFrameCollidables[i];
        // A copy from before the changes below: the box test further down still sees
        // kPhys_TransformChanged although the flag has been cleared by then.
        const uint32_t pf = c->GetPhysicFlags();
        if (mapsChanged && (c->GetEntityFlags() & PSCollidable::kEntity_MapChanges))
            c->CollisionMapHasChanged(muiFlags, muiPendingCollisionMask);
        if (pf & PSRigidBody::kPhys_TransformChanged) {
            c->PrecalcData();
            c->RemoveFlagsSafe(PSRigidBody::kPhys_TransformChanged);
        }
        // Must come before the integration, as the tunnelling test after the substep measures from
        // this position.
        c->StoreInitPosition();
        if (c->GetKind() == PSCollidable::kKind_RigidBodyGO) AsBody(c)->SetDeepestCollision(0.0f);
        c->RemoveFlagsSafe(PSRigidBody::kPhys_FollowDriven);
        if (c->HasActivePreModule()) c->PreCollisionUpdate(step);
        // The tag is the index in the frame array, and ProcessCollision uses the same number to
        // look up the island's flag.
        c->SetIslandTag(uint16_t(i));
        c->SetSolverBodyId(-1);
        const float scale = GetPhysicScale(c);
        // The time scale enters twice, through the step and through the velocities.
        // PostCollisionStage makes the matching call with the scale to reset the velocities after
        // solving.
        c->ApplyAndIntegrateForces(step * scale);
        c->AdjustVelocitiesFromTimescale(scale);
        // A body at rest that was not changed keeps the box the broad phase already has.
        if (c->IsActive() || (pf & PSRigidBody::kPhys_TransformChanged) || (pf & PSRigidBody::kPhys_QueryRecomputed)) {
            c->RemoveFlagsSafe(PSRigidBody::kPhys_QueryRecomputed);
            BUVector3 lo, hi;
            c->GetAabb(lo, hi);
            mpBroadPhase->StageAabb(c->GetBroadPhaseHandle(), lo, hi);
            c->RemoveBodyFlags(PSBody::kBodyFlag_Moved);
        }
    }
    // The boxes moved in one pass: bodies falling side by side keep their edge order.
    mpBroadPhase->FlushStagedAabbs();
    if (muiFlags & kFlag_SoftBodiesPaused) return;
    for (uint32_t j = 0; j < mInStepSoftBodies.GetCount(); ++j) {
        PSSoftBody* sb = mInStepSoftBodies[j];
        sb->ResetCollisions();
        // Soft bodies continue the numbering after the collidables: with 10 collidables the third
        // soft body gets tag 12, so no two share a tag.
        sb->SetIslandTag(uint16_t(mFrameCollidables.GetCount() + j));
        sb->SetSolverBodyIndex(-1);
        if (sb->IsActive()) sb->PredictMotion(step, mfEngineTimeScale);
    }
}

void PSCollisionWorldBC::DoCollisionDetection(float step) {
    (void)step;
    // Raised for the length of the detection and dropped in the last line, together with the
    // material change bits.
    muiFlags |= kFlag_Detecting;
    // Ragdolls first cut off the members whose line of sight or joint to their parent broke.
    for (uint32_t i = 0; i < mFrameCollidables.GetCount(); ++i) {
        PSCollidable* c = mFrameCollidables[i];
        PSPrimGroup* g = c->GetKind() == PSCollidable::kKind_PrimGroup ? c->GetPrimGroup() : nullptr;
        if (!g) continue;
        g->HandleRagdollDeformation();
        g->ResetEnvDeepestCollision();
    }
    // Contacts between objects come first, then the environment and the contacts within groups.
    mpNarrowPhase->DoObjCollisionDetection();
    DoSelfCollisionDetection();
    if (gpPhysicMgrPtr) gpPhysicMgrPtr->ClearMaterialChangedBits();
    // Cleared only now: PreCollisionStage passed the mask on earlier in this substep, and the next
    // one must not announce the same change again.
    muiPendingCollisionMask = 0;
    muiFlags &= ~(kFlag_MaterialChange4 | kFlag_MaterialChange8 | kFlag_MaterialChange10 | kFlag_Detecting);
}

void PSCollisionWorldBC::DoSelfCollisionDetection() {
    const uint32_t n = mFrameCollidables.GetCount();
    if (!mSelfScratch.SetCount(n)) return;
    uint32_t a = 0;
    for (uint32_t i = 0; i < n; ++i) {
        PSCollidable* c = mFrameCollidables[i];
        // Bodies that are inactive or of infinite mass cannot be moved by the environment, so they
        // are not tested against it.
        if (c->IsActive() && !c->HasInfiniteMass()) mSelfScratch[a++] = c;
    }
    mpNarrowPhase->ComputeEnvCollision(mSelfScratch.GetData(), a);
    // Members of a primitive group collide with one another.
    for (uint32_t i = 0; i < n; ++i) {
        // Runs over the whole frame array and not the filtered list, so the groups left out above
        // get their inner contacts too.
        PSCollidable* c = mFrameCollidables[i];
        PSPrimGroup* g = c->GetKind() == PSCollidable::kKind_PrimGroup ? c->GetPrimGroup() : nullptr;
        if (g) g->DoPrimPrimCollision();
    }
    const uint32_t sn = mInStepSoftBodies.GetCount();
    if (!mSoftScratch.SetCount(sn)) return;
    uint32_t s = 0;
    for (uint32_t i = 0; i < sn; ++i) {
        PSSoftBody* sb = mInStepSoftBodies[i];
        // Sleeping and disabled soft bodies are left out. The scratch array is sized for the full
        // count, and s says how much of it is filled.
        const uint8_t st = sb->GetActivationState();
        if (st != kPSActivationState_Sleeping && st != kPSActivationState_Disabled) mSoftScratch[s++] = sb;
    }
    mpNarrowPhase->ComputeSBEnvCollision(mSoftScratch.GetData(), s);
}

// Walks two lists sorted by island tag side by side. Manifolds tagged 2, 2, 5 and joints tagged 2,
// 7 give three runs: island 2 with two manifolds and a joint, island 5 with one manifold, island 7
// with one joint. BuildIslands must have run first.
void PSCollisionWorldBC::ProcessCollision(float step) {
    if (!gpPhysicMgrPtr) return;
    PSIslandMgr& islands = gpPhysicMgrPtr->GetIslands();
    const uint32_t nm = islands.GetSortedManifoldCount();
    const uint32_t nc = mWorldConstraints.GetCount();
    muiLastContacts = 0;
    muiLastSolvedIslands = 0;
    if (nm == 0 && nc == 0) return;
    if (!mpSolver || !mpIslandFlags) return;
    const PSSortedManifold* sorted = islands.GetSortedManifolds();
    if (!mManifoldRun.SetCount(nm)) return;
    PSConstraint* const* constraints = mWorldConstraints.GetData();
    // Manifolds and joints are sorted by island tag: each awake island's run goes to the solver.
    uint32_t mi = 0, ci = 0;
    while (mi < nm || ci < nc) {
        // A list that has run out gives the largest value, so the other one decides the next tag.
        const uint32_t tm = mi < nm ? sorted[mi].uiTag : 0xFFFFFFFFu;
        const uint32_t tc = ci < nc ? uint32_t(constraints[ci]->GetIslandTag()) : 0xFFFFFFFFu;
        const uint32_t t = tm < tc ? tm : tc;
        // 0xFFFF and above means no island. As the lists are sorted, nothing after it has one
        // either.
        if (t >= 0xFFFF) break;
        uint32_t mEnd = mi, cEnd = ci;
        while (mEnd < nm && sorted[mEnd].uiTag == t) {
            mManifoldRun[mEnd] = sorted[mEnd].pManifold;
            // Counted before the awake test, so contacts of sleeping islands are included in the
            // total.
            muiLastContacts += sorted[mEnd].pManifold->GetNbContactPoints();
            ++mEnd;
        }
        while (cEnd < nc && constraints[cEnd]->GetIslandTag() == t) ++cEnd;
        // The range check protects the flag array; bit 0 tells that the island is awake.
        if (t < muiIslandElements && (mpIslandFlags[t] & 1)) {
            ++muiLastSolvedIslands;
            // mManifoldRun is filled at the same indices as the sorted list, so the run starts at
            // mi. An empty side is passed as null with count 0.
            mpSolver->SolveGroup(mEnd > mi ? mManifoldRun.GetData() + mi : nullptr, mEnd - mi,
                                 cEnd > ci ? constraints + ci : nullptr, cEnd - ci, step);
        }
        // Both lists move past this tag whether or not the island was solved. At least one of them
        // had it, so the loop advances.
        mi = mEnd;
        ci = cEnd;
    }
}

// Turns the solved velocities into new positions, updates the sleep state and then checks the
// bodies for tunnelling over this substep.
void PSCollisionWorldBC::PostCollisionStage(float step) {
    const uint32_t n = mFrameCollidables.GetCount();
    if (!mKeyScratch.SetCount(n * kKeyCandidatesPerCollidable)) return;
    uint32_t keyCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        PSCollidable* c = mFrameCollidables[i];
        c->ResetForces();
        if (c->HasActivePostModule()) c->PostCollisionUpdate(step);
        const float scale = GetPhysicScale(c);
        // The state is updated before it is read, so a body that falls asleep here is not moved by
        // this substep.
        c->UpdateActivationState(step, scale);
        const PSActivationState_e s = c->GetActivationState();
        if (s != kPSActivationState_Sleeping && s != kPSActivationState_Disabled) c->UpdateTransform(step);
        c->ResetVelocitiesFromTimescale(scale);
        c->ResetMovedPrimitives();
        if (c->HasActiveFinalModule()) c->FinalCollisionUpdate(step);
        if (c->IsActive())
            keyCount += CollectKeyCandidates(c, false, mKeyScratch.GetData() + keyCount, mKeyScratch.GetCount() - keyCount);
    }
    // Runs after all bodies have moved, so each is tested against the others' final places.
    TestKeyPhysicsCandidates(mKeyScratch.GetData(), keyCount, false);
    if (muiFlags & kFlag_SoftBodiesPaused) return;
    for (uint32_t j = 0; j < mInStepSoftBodies.GetCount(); ++j) {
        PSSoftBody* sb = mInStepSoftBodies[j];
        if (sb->GetType() == 3) sb->SynchParticlePositionFromGO(true);
        if (!sb->IsActive()) continue;
        GOGameObj* o = sb->GetOwner();
        // An owner lacking either bit of 0x81 keeps its soft body from being solved; without an
        // owner it is solved.
        if (!o || (o->GetFlags() & 0x81) == 0x81) sb->SolveConstraints();
        sb->UpdateActivationState(step, mfEngineTimeScale);
    }
}

void PSCollisionWorldBC::EndOfPhysicData() {
    for (uint32_t i = 0; i < mFrameCollidables.GetCount(); ++i) mFrameCollidables[i]->StoreEndOfPhysicData();
}

// Steps the quick soft bodies on their own, without islands or the solver: motion first, then
// collisions, and the constraints last so that they act on the corrected particles.
void PSCollisionWorldBC::UpdateSoftBodyQuick(float dt) {
    for (uint32_t i = 0; i < mQuickSoftBodies.GetCount(); ++i) {
        PSSoftBody* sb = mQuickSoftBodies[i];
        sb->ResetCollisions();
        // The time is divided by the engine's scale and the scale passed beside it: 0.01 at scale
        // 0.5 becomes a step of 0.02. The scale must not be 0.
        sb->PredictMotion(dt / mfEngineTimeScale, mfEngineTimeScale);
        // Collides with the body of the owner and of each parent above it, not with other objects
        // in the world.
        for (GOGameObj* o = sb->GetOwner(); o; o = o->GetParent()) {
            PSRigidBodyGO* b = o->GetPhysic();
            if (!b) continue;  // an object of the chain without a body is passed over
            sb->CheckRigidCollision(b);
            b->ClearFlags(PSRigidBody::kPhys_TransformChanged);
        }
        sb->CheckEnvCollision();
        if (sb->GetOwner() && sb->GetType() == 3) sb->SynchParticlePositionFromGO(true);
        sb->SolveConstraints();
    }
}

void PSCollisionWorldBC::FreeInternalArrays(bool unused) {
    (void)unused;
    // Drops the pointer alone; the memory stays in mIslandFlagStore for the next frame. Until
    // SetupInternalArrays sets it again, ProcessCollision does nothing.
    mpIslandFlags = nullptr;
}

// Runs one substep on the arrays that SetupInternalArrays filled. The order is fixed: prediction
// gives the boxes, detection the manifolds, the islands group them, the solver works island by
// island, and the last stage moves the bodies.
void PSCollisionWorld::UpdateSingleStep(float step) {
    if (mFrameCollidables.GetCount() == 0 && mInStepSoftBodies.GetCount() == 0) return;
    PSIslandMgr& islands = gpPhysicMgrPtr->GetIslands();
    // The count must match muiIslandElements, which sized the flags, because tags run over the
    // collidables and the soft bodies after them.
    islands.InitIslands(mFrameCollidables.GetCount() + mInStepSoftBodies.GetCount());
    PreCollisionStage(step);
    DoCollisionDetection(step);
    islands.BuildIslands(*this, nullptr);
    ProcessCollision(step);
    PostCollisionStage(step);
}
