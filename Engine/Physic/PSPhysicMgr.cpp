// Physics manager: life cycle, the frame step, registration and the map queries.
#include "Engine/Physic/PSPhysicMgr.h"

#include <cmath>
#include <new>

#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/Containers/BUArray.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSColSweptSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyPrim.h"
#include "Platform/Os/Log.h"

// Holds the physics world together: it creates the broad phase, narrow phase and manifold
// managers, keeps the lists of registered collidables and collision maps, and drives the substeps
// of each frame. A registered collidable sits in a locked list and normally has a broad-phase
// handle, while a map sits in a linked list and in a bounds tree that answers sphere queries.
// Update banks frame time in an accumulator and spends it in equal steps between setting up and
// freeing the frame arrays. Init must succeed before use, as it reports parts that could not be
// allocated.
alignas(16) unsigned char guiPhysicMgrBuf[sizeof(PSPhysicMgr)];
PSPhysicMgr* gpPhysicMgrPtr = nullptr;

PSPhysicMgr::PSPhysicMgr() {
    VK_LOG("engine", "construct PSPhysicMgr");
    // The static environment body: identity placement, no owner, infinite mass, disabled.
    BUMatrix identity;
    identity.SetIdentity();
    mStaticEnvBody.SetBodyTransform(identity);
    // The parameters are read, changed and written back, so the fields not named here keep their
    // values.
    PSPhysicParams params = mStaticEnvBody.GetPhysicParams();
    params.fRestitution = 0.0f;
    params.fFriction = 0.5f;
    params.fRestitutionWeight = 1.0f;
    mStaticEnvBody.SetPhysicParams(&params);
    mStaticEnvBody.SetActivationState(kPSActivationState_Disabled, false);
    mIdentityFrame.mMatrix.SetIdentity();
    mIdentityFrame.mLocalMatrix.SetIdentity();
    PSSdfCell::StaticInit();
    mSdf.Initialize(kSdfBuckets);
    mSdf.Reset();
    // Class pools of the pooled physics classes, in their order; the others come with them.
    PSColBox::StaticInit();
    PSColSphere::StaticInit();
    PSColSweptSphere::StaticInit();
    PSColConvexHull::StaticInit();
    PSColPlane::StaticInit();
    PSObjColPrim::StaticInit();
    PSObjColPrimDynamicData::StaticInit();
    PSRigidBodyGO::StaticInit();
    PSRigidBodyPrim::StaticInit();
    // A failed allocation leaves a null pointer here instead of throwing; Init turns it into a
    // failure.
    mpBroadPhase = new (std::nothrow) PSBroadPhaseMgr;
    mpNarrowPhase = new (std::nothrow) PSNarrowPhaseMgr;
    mpManifoldMgr = new (std::nothrow) PSManifoldMgr;
}

// Collidables leave first, while the broad phase and manifold managers still exist, because
// Unregister hands back handles and environment manifolds. Unregister takes mWorldLock again under
// this lock, so the lock has to be re-entrant.
PSPhysicMgr::~PSPhysicMgr() {
    VK_LOG("engine", "destroy PSPhysicMgr");
    // Collidables still registered keep no handle or manifold of a destroyed manager.
    BUScopedLock<BUCriticalSection> lock(mWorldLock);
    while (mRegistered.GetCount() > 0) Unregister(mRegistered[mRegistered.GetCount() - 1]);
    lock.Release();
    mStaticEnvBody.ReleaseEnvManifold();
    delete mpBroadPhase;
    mpBroadPhase = nullptr;
    delete mpManifoldMgr;
    // The null matters: unregistering the maps below tests this pointer before removing contact
    // points.
    mpManifoldMgr = nullptr;
    delete mpNarrowPhase;
    mpNarrowPhase = nullptr;
    // Maps still registered leave the list and the tree; their packages own and free them.
    while (mpCollisionMaps) Unregister(mpCollisionMaps);
    mWinds.Release();
}

bool PSPhysicMgr::Init() {
    VK_LOG("engine", "init PSPhysicMgr");
    return PSCollisionWorldBC::Init() && mpBroadPhase && mpNarrowPhase && mpManifoldMgr;
}

void PSPhysicMgr::Update(float dt) {
    VK_LOG("passes", "PSPhysicMgr::Update %.9g", dt);
    ++muiUpdates;
    // A paused frame is counted but adds nothing to the accumulator, so there is no paused time to
    // catch up on later.
    if (muiFlags & kFlag_Paused) {
        muiLastSubSteps = 0;
        VK_LOG("physics", "frame %u dt %.6g substeps 0 bodies %u awake %u paused", muiUpdates, dt,
               mFrameCollidables.GetCount(), muiLastAwake);
        return;
    }
    SetupInternalArrays();
    mWinds.UpdateWinds(dt);
    muiFlags |= kFlag_Running;
    const float step = dt / mfEngineTimeScale;
    mfAccumulator += step;
    mfStep = step;
    const float planned = step > 0.0f ? std::floor(mfAccumulator / step) : 0.0f;
    // Clamped while still a float, because converting a value too large for uint32_t is undefined.
    muiPlannedSubSteps = planned >= float(muiMaxSubSteps) ? muiMaxSubSteps : uint32_t(planned);
    uint32_t n = muiMaxSubSteps, ran = 0;
    // The comparison is strict, so one step stays banked. From an empty accumulator with a step of
    // 0.02, the first frame holds 0.02 and runs nothing; the second holds 0.04, runs one substep
    // and keeps 0.02. The counter n caps the substeps of a frame, and time beyond the cap stays in
    // the accumulator.
    while (mfAccumulator > step && n > 0) {
        UpdateSingleStep(step);
        ++muiPhysicFrameCount;
        ++ran;
        --n;
        mfAccumulator -= step;
    }
    EndOfPhysicData();
    // Soft bodies take the frame's dt here, not the scaled step, and run even when no substep did.
    if (!(muiFlags & kFlag_SoftBodiesPaused)) UpdateSoftBodyQuick(dt);
    uint32_t awake = 0;
    for (uint32_t i = 0; i < mFrameCollidables.GetCount(); ++i) awake += mFrameCollidables[i]->IsActive() ? 1 : 0;
    muiLastSubSteps = ran;
    muiLastAwake = awake;
    muiFlags &= ~kFlag_Running;
    FreeInternalArrays(false);
    mSdf.CleanOldCells();
    // Islands and contacts are logged as 0 when no substep ran, since the stored counts would
    // belong to an earlier frame.
    VK_LOG("physics", "frame %u dt %.6g substeps %u bodies %u awake %u islands %u contacts %u", muiUpdates, dt, ran,
           mFrameCollidables.GetCount(), awake, ran ? mIslands.GetIslandCount() : 0u, ran ? GetLastContactCount() : 0u);
}

void PSPhysicMgr::Register(PSCollidable* c, bool precalc) {
    if (!c || c->IsRegistered()) return;
    {
        // The lock covers only the list; the manifolds and the broad-phase handle are made after
        // it is released.
        BUScopedLock<BUCriticalSection> lock(mWorldLock);
        const uint32_t n = mRegistered.GetCount();
        if (!mRegistered.SetCount(n + 1)) {
            VK_LOG("physics", "no memory to register a collidable");
            return;
        }
        mRegistered[n] = c;
    }
    // Set only once the list holds the collidable, so a failed growth leaves it unregistered and
    // it can be tried again.
    c->SetRegistered(true);
    if (c->GetKind() == PSCollidable::kKind_RigidBodyGO) {
        PSRigidBodyGO* b = static_cast<PSRigidBodyGO*>(c);
        // A body without primitives stays registered but gets no environment manifolds and no
        // broad-phase handle.
        if (b->GetColModel().GetNbPrim() == 0) return;
        if (precalc) b->RigidBodyPrecalcData();
        b->AllocEnvManifold(&mStaticEnvBody);
    } else if (precalc) {
        c->PrecalcData();
    }
    BUVector3 lo, hi;
    c->GetAabb(lo, hi);
    if (mpBroadPhase) c->SetBroadPhaseHandle(mpBroadPhase->CreateHandle(lo, hi, c));
}

void PSPhysicMgr::Unregister(PSCollidable* c) {
    if (!c || !c->IsRegistered()) return;
    c->SetIslandTag(0xFFFF);
    c->SetSolverBodyId(-1);
    if (c->GetKind() == PSCollidable::kKind_RigidBodyGO) static_cast<PSRigidBodyGO*>(c)->ReleaseEnvManifold();
    if (mpBroadPhase) mpBroadPhase->DestroyHandle(c->GetBroadPhaseHandle());
    {
        BUScopedLock<BUCriticalSection> lock(mWorldLock);
        const uint32_t n = mRegistered.GetCount();
        for (uint32_t i = 0; i < n; ++i) {
            if (mRegistered[i] != c) continue;
            // The last entry fills the gap, so removal does not keep the list's order. If c is
            // itself the last entry, it is copied onto itself and then cut off.
            mRegistered[i] = mRegistered[n - 1];
            mRegistered.SetCount(n - 1);
            break;
        }
    }
    c->SetBroadPhaseHandle(nullptr);
    c->SetRegistered(false);
}

// Unlike Unregister, this does not ask whether c is registered and leaves its tag, registered flag
// and environment manifolds alone. It also takes c out of the current frame's array.
void PSPhysicMgr::ForgetCollidable(PSCollidable* c) {
    if (!c) return;
    if (mpBroadPhase) mpBroadPhase->DestroyHandle(c->GetBroadPhaseHandle());
    c->SetBroadPhaseHandle(nullptr);
    {
        BUScopedLock<BUCriticalSection> lock(mWorldLock);
        const uint32_t n = mRegistered.GetCount();
        for (uint32_t i = 0; i < n; ++i) {
            if (mRegistered[i] != c) continue;
            mRegistered[i] = mRegistered[n - 1];
            mRegistered.SetCount(n - 1);
            break;
        }
    }
    RemovePhysicFromCurrentArray(c);
}

void PSPhysicMgr::Register(PSCollisionMap* map) {
    // A map holding a tree node is already registered, and a second call changes nothing.
    if (!map || map->mpMapTreeNode) return;
    map->mpNextMap = mpCollisionMaps;
    mpCollisionMaps = map;
    // The tree wants corners: a centre of 10 with a half extent of 4 spans 6 to 14 on that axis.
    const BUAABB box(map->vRootCentre - map->vRootHalfExtents, map->vRootCentre + map->vRootHalfExtents);
    map->mpMapTreeNode = mMapTree.Insert(map, box);
    if (map->mpMapTreeNode) ++muiMapLeaves;
    else VK_LOG("physics", "collision map of environment 0x%08X kept out of the map tree: no node", map->hEnvironment);
}

void PSPhysicMgr::Unregister(PSCollisionMap* map) {
    if (!map) return;
    ++muiMapRemovals;
    // Walking the links rather than the maps lets the head and a middle entry be unlinked the same
    // way. A map not in the list leaves it unchanged.
    for (PSCollisionMap** link = &mpCollisionMaps; *link; link = &(*link)->mpNextMap) {
        if (*link != map) continue;
        *link = map->mpNextMap;
        break;
    }
    map->mpNextMap = nullptr;
    // A map that was never registered has no leaf to remove.
    if (map->mpMapTreeNode) {
        mMapTree.Remove(map->mpMapTreeNode);
        --muiMapLeaves;
    }
    map->mpMapTreeNode = nullptr;
    // Contact points made against this environment must not outlive the map they came from.
    if (mpManifoldMgr) mpManifoldMgr->RemoveContactPointsEnvRef(map->hEnvironment);
}

// Members without primitives get no manifolds. The flag has no effect.
void PSPhysicMgr::RegisterPrimGroup(PSPrimGroup* group, bool flag) {
    (void)flag;
    if (!group) return;
    group->SetRegistered(true);
    // Every member meets the environment through six manifolds of its own.
    for (uint32_t i = 0; i < group->GetNbMembers(); ++i)
        if (PSRigidBodyPrim* m = group->GetMember(i))
            if (m->GetColModel().GetNbPrim() != 0) m->AllocEnvManifold(&mStaticEnvBody);
}

void PSPhysicMgr::UnregisterPrimGroup(PSPrimGroup* group) {
    if (!group) return;
    group->SetRegistered(false);
    for (uint32_t i = 0; i < group->GetNbMembers(); ++i)
        if (PSRigidBodyPrim* m = group->GetMember(i)) m->ReleaseEnvManifold();
}

namespace {

// Hands each leaf's map the query until the triangle room is used up.
class PSGetPrimitivesInSphereCallback : public BUDynCollideCallback<PSCollisionMap> {
public:
    PSGetPrimitivesInSphereCallback(const PSGetPrimInSphere& q) : mQuery(q) {}
    int Process(const BUDbvtNode<PSCollisionMap>* leaf) override {
        // Only the triangle room is tested. Both returns give 1, so a full buffer makes the
        // remaining leaves do nothing rather than reporting a different result to the walk.
        if (muiTriangles >= mQuery.uiTriangleCapacity) return 1;
        uint32_t nT = 0, nP = 0, nI = 0;
        // The totals so far go in and this map's own counts come back to be added. If the first
        // map yields 5 triangles, the second is called with 5.
        leaf->mpUserObject->GetPrimitivesInSphere(mQuery, muiTriangles, muiPrimitives, muiInstances, nT, nP, nI);
        muiTriangles += nT;
        muiPrimitives += nP;
        muiInstances += nI;
        return 1;
    }
    const PSGetPrimInSphere& mQuery;
    uint32_t muiTriangles = 0, muiPrimitives = 0, muiInstances = 0;
};

}  // namespace

void PSPhysicMgr::GetPrimitivesInSphere(const PSGetPrimInSphere& q, uint32_t unused, uint32_t& triangles,
                                        uint32_t& primitives, uint32_t& instances) {
    (void)unused;
    PSGetPrimitivesInSphereCallback cb(q);
    if (mMapTree.GetRoot()) {
        // The tree is searched with the box around the sphere, so a map touching only a corner of
        // that box is asked too. With an empty tree the three results are 0.
        const BUVector3 r(q.sphere.radius, q.sphere.radius, q.sphere.radius);
        // The tree's walk keeps a growable stack: no child is dropped however deep the tree.
        mMapTree.Collide(BUAABB(q.sphere.center - r, q.sphere.center + r), cb);
    }
    triangles = cb.muiTriangles;
    primitives = cb.muiPrimitives;
    instances = cb.muiInstances;
}

// Goes through the list rather than the tree, which also reaches a map that got no tree node.
void PSPhysicMgr::ClearMaterialChangedBits() {
    for (PSCollisionMap* m = mpCollisionMaps; m; m = m->mpNextMap) m->ClearMaterialChangedBits();
}

// Builds two unit vectors p and q perpendicular to the unit vector n, with q = n x p. The branch
// on n.z keeps a at about 0.5 or more, so the square root never divides by a value near zero. For
// n = (0, 0, 1), a = 1 gives p = (0, -1, 0) and q = (1, 0, 0); for n = (1, 0, 0) the other branch
// gives p = (0, 1, 0) and q = (0, 0, 1).
void PSPhysicMgr::PlaneSpace(const BUVector3& n, BUVector3& p, BUVector3& q) {
    if (std::fabs(n.z) > 0.70710677f) {
        const float a = n.y * n.y + n.z * n.z;
        const float k = 1.0f / std::sqrt(a);
        p = BUVector3(0.0f, -n.z * k, n.y * k);
        q = BUVector3(a * k, -n.x * p.z, n.x * p.y);
    } else {
        const float a = n.x * n.x + n.y * n.y;
        const float k = 1.0f / std::sqrt(a);
        p = BUVector3(-n.y * k, n.x * k, 0.0f);
        q = BUVector3(-n.z * p.y, n.z * p.x, a * k);
    }
}
