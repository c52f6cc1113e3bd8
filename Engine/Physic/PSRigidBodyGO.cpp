// Game-object rigid bodies: placement from the owner, the collidable operations, the pool.
#include "Engine/Physic/PSRigidBodyGO.h"

#include <cmath>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "BaseUtils/Math/BUFrame.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/PSPhysicMgr.h"

BUPool<PSRigidBodyGO, 16> PSRigidBodyGO::sPool(16);

namespace {

constexpr uint32_t kMsg_PhysicBelowLowestLimit = 103;

// Copies the three axis rows with all four columns and leaves the position row alone.
void SetRows(BUMatrix& m, const BUMatrix& from) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = from.m[i][j];
}

}  // namespace

// Sets up the pool once. The mark takes the result of the attempt, so a failed one is tried again
// on the next call.
bool PSRigidBodyGO::StaticInit() {
    static bool sDone = false;
    if (sDone) return true;
    sDone = sPool.StaticInit(256, 16);
    return sDone;
}

PSRigidBodyGO::PSRigidBodyGO() : PSRigidBody(), PSCollidable(kKind_RigidBodyGO) {
    mucPrimitiveBody = 0;
    RefreshInfiniteMassFlag();
}

PSRigidBodyGO::~PSRigidBodyGO() {
    // Leave the world while the whole body still answers its virtual operations.
    if (IsRegistered() && gpPhysicMgrPtr) gpPhysicMgrPtr->Unregister(static_cast<PSCollidable*>(this));
}

// A body that leaves the disabled state also has its owner's deactivation state reset. The old
// state must be compared before the base class stores the new one.
void PSRigidBodyGO::OverrideActivationState(PSActivationState_e state) {
    if (mucActivationState == kPSActivationState_Disabled && state != kPSActivationState_Disabled &&
        PSCollidable::mpOwner)
        PSCollidable::mpOwner->ResetDeactivableState();
    PSBody::OverrideActivationState(state);
}

// Takes the rotation from the owner and puts the body at its centre of mass in the world. An
// unrotated owner at (10,0,0) with a local centre of (0,1,0) gives (10,1,0). Without an owner the
// transform stays, and only its inverse is refreshed.
void PSRigidBodyGO::CalculateTransform() {
    BUVector3 w, local;
    FetchCenterOfMass(w, local);
    if (GOGameObj* o = PSRigidBody::mpOwner) {
        mTransform = o->GetWorldMatrix();
        BUVector3 p;
        o->GetWorldMatrix().TransformPoint(p, local);
        mTransform.SetRow(3, p);
        mTransform.m[3][3] = 1.0f;
    }
    RefreshInverseTransform();
}

// Brings the derived data up to date in order of dependence: transform, world inertia, the placed
// model, and then the sphere and collision masks read from that model.
void PSRigidBodyGO::RigidBodyPrecalcData() {
    GOGameObj* o = PSRigidBody::mpOwner;
    // The owner's logic is told on each call while the body is below the limit and has a linear
    // velocity. One at rest down there sends nothing.
    if (o && gpPhysicMgrPtr && o->GetWorldPosition().y < gpPhysicMgrPtr->GetWorldLowestLimit() &&
        mvLinearVelocity.LengthSq() != 0.0f) {
        if (GLLogicInstance* logic = o->GetLogicInstance()) logic->SendMessage(kMsg_PhysicBelowLowestLimit, nullptr);
    }
    CalculateTransform();
    CalculateWorldInertia();
    // The model is placed by the body's transform less the centre of mass (the owner's matrix
    // when there is an owner).
    BUMatrix world = mTransform;
    if (o) {
        world = o->GetWorldMatrix();
    } else {
        BUVector3 r;
        mTransform.TransformVector(r, mvLocalCom);
        world.SetRow(3, mTransform.GetPosition() - r);
    }
    mColModel.PreCalcData(&world);
    // Needs the sphere of the freshly placed model, so it must follow PreCalcData.
    ChangeEnvManifoldContactThreshold(mColModel.GetSphere().radius);
    mBoundingSphere = mColModel.GetSphere();
    muiObjColFlags = mColModel.GetCollisionFlagsObj();
    muiEnvColFlags = mColModel.GetCollisionFlagsEnv();
}

// Advances the body and then carries its pose back to the owner, the reverse of
// CalculateTransform. An owner whose body has not moved is left alone.
void PSRigidBodyGO::RigidBodyUpdateTransform(float dt) {
    UpdateNewTransform(dt);
    if (!(muiBodyFlags & kBodyFlag_Moved)) return;
    GOGameObj* o = PSRigidBody::mpOwner;
    if (!o) return;
    BUVector3 r;
    // The owner's origin lies off the centre of mass, so the rotated local centre is subtracted
    // again.
    mTransform.TransformVector(r, mvLocalCom);
    BUMatrix local = o->GetLocalMatrix();
    SetRows(local, mTransform);
    // SetRows copied the fourth column as well, and an axis row must have 0 there.
    for (int i = 0; i < 3; ++i) local.m[i][3] = 0.0f;
    local.SetRow(3, mTransform.GetPosition() - r);
    local.m[3][3] = 1.0f;
    o->GetFrame().mLocalMatrix = local;
    o->UpdateFrame();
    // The children's bodies read their owners' world matrices, so this has to come after the frame
    // update.
    for (GOGameObj* c = o->GetFirstChild(); c; c = c->GetNextSibling())
        if (PSRigidBodyGO* b = c->GetPhysic()) b->ResetTransform();
}

// Shifts owner and body by the same amount, which keeps the offset between origin and centre of
// mass without a recalculation.
void PSRigidBodyGO::Translate(const BUVector3& d) {
    if (GOGameObj* o = PSRigidBody::mpOwner) {
        BUMatrix& local = o->GetFrame().mLocalMatrix;
        local.SetRow(3, local.GetPosition() + d);
        o->UpdateFrame();
    }
    mTransform.SetRow(3, mTransform.GetPosition() + d);
    RefreshInverseTransform();
    muiPhysicFlags |= kPhys_TransformChanged;
}

// Takes the pose from the owner again. The inverse comes last because it is built from the
// rotation and position set before it. Without an owner those two steps do nothing.
void PSRigidBodyGO::ResetTransform() {
    ResetRotations(true);
    ResetPositions();
    RefreshInverseTransform();
    muiPhysicFlags |= kPhys_TransformChanged;
}

// Uses the local centre of mass as it is stored, whereas CalculateTransform fetches it first.
void PSRigidBodyGO::ResetPositions() {
    GOGameObj* o = PSRigidBody::mpOwner;
    if (!o) return;
    BUVector3 p;
    o->GetWorldMatrix().TransformPoint(p, mvLocalCom);
    mTransform.SetRow(3, p);
}

void PSRigidBodyGO::ResetRotations(bool unused) {
    (void)unused;
    GOGameObj* o = PSRigidBody::mpOwner;
    if (!o) return;
    const BUMatrix& w = o->GetWorldMatrix();
    mvScale = BUVector3(w.GetRow(2).Length(), w.GetRow(1).Length(), w.GetRow(0).Length());
    // A deviation of up to 0.0001 counts as rounding, so a scale of 1.00005 does not set the flag.
    const auto off = [](float s) { return s > 1.0001f || s < 0.9999f; };
    if (off(mvScale.x) || off(mvScale.y) || off(mvScale.z)) muiPhysicFlags |= kPhys_Scaled;
    else muiPhysicFlags &= ~kPhys_Scaled;
    // The rows are copied as they are, so a scaled owner leaves its scale in the body's transform.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mTransform.m[i][j] = w.m[i][j];
}

// Computes the inertia about the local centre of mass, then its inverse, then the world form that
// depends on it.
void PSRigidBodyGO::CalculateInertiaTensor() {
    BUVector3 w, c;
    FetchCenterOfMass(w, c);
    BUMatrix3 sum;
    for (auto& row : sum.m)
        for (float& v : row) v = 0.0f;
    // For a body that may not rotate the inverse tensors are zero, so a torque yields no angular
    // acceleration. Returning here also avoids inverting a zero matrix.
    if (!(muiPhysicFlags & kPhys_Rotation)) {
        mLocalInertia = sum;
        mLocalInvInertia = sum;
        mWorldInvInertia = sum;
        return;
    }
    mColModel.SumInertiaTensor(c, mfMass, sum);
    mLocalInertia = sum;
    sum.Invert(mLocalInvInertia);
    CalculateWorldInertia();
}

void PSRigidBodyGO::Copy(PSCollidable* destination) {
    PSCollidable::Copy(destination);
    // The kind is checked first because the cast is valid only for a destination of this class.
    if (destination && destination->GetKind() == kKind_RigidBodyGO)
        CopyRigidBody(static_cast<PSRigidBodyGO*>(destination));
}

void PSRigidBodyGO::RemovePhysicFlags(uint32_t f) {
    if ((f & kPhys_Rotation) && (muiPhysicFlags & kPhys_Rotation)) {
        // The rotation flag must go before the tensors are calculated, since that function reads
        // it to decide on zero tensors.
        muiPhysicFlags &= ~kPhys_Rotation;
        CalculateInertiaTensor();
    }
    muiPhysicFlags &= ~f;
}

void PSRigidBodyGO::ResetForces() {
    mvForceAcc = BUVector3(0.0f, 0.0f, 0.0f);
    mvTorqueAcc = BUVector3(0.0f, 0.0f, 0.0f);
}

// A body that merely wants to sleep still counts as active.
bool PSRigidBodyGO::IsActive() const {
    return mucActivationState != kPSActivationState_Sleeping && mucActivationState != kPSActivationState_Disabled;
}

// Moves a quiet body towards sleep. An active one goes to the wants-sleep state once its timer has
// run out, while one of infinite mass goes straight to sleeping. A finite body in the wants-sleep
// state is not changed further here.
void PSRigidBodyGO::UpdateActivationState(float dt, float scale) {
    UpdateDeactivation(dt, scale);
    const uint8_t s = mucActivationState;
    if (s == kPSActivationState_AlwaysActive) return;
    // The timer must exceed the limit: at exactly the time to sleep the body still waits.
    if ((s == kPSActivationState_Active || s == kPSActivationState_Disabled) && !(mfDeactivationTimer > mfTimeToSleep))
        return;
    if (muiPhysicFlags & kPhys_InfiniteMass) {
        if (s == kPSActivationState_Disabled) return;
        if (s != kPSActivationState_Sleeping) muiBodyFlags &= ~kBodyFlag_Moved;
        StoreState(kPSActivationState_Sleeping);
        return;
    }
    if (s == kPSActivationState_Active) {
        muiBodyFlags &= ~kBodyFlag_Moved;
        StoreState(kPSActivationState_WantsSleep);
    } else if (s == kPSActivationState_Sleeping) {
        // Clears the velocities on each update of a sleeping body of finite mass, so none is left
        // over when it wakes.
        mvLinearVelocity = BUVector3(0.0f, 0.0f, 0.0f);
        mvAngularVelocity = BUVector3(0.0f, 0.0f, 0.0f);
    }
}

// Scales the velocities and notes the factor. ResetVelocitiesFromTimescale must later get the same
// factor, which cannot be 0, to bring back the old values.
void PSRigidBodyGO::AdjustVelocitiesFromTimescale(float s) {
    mfAppliedTimeScale = s;
    mfBodyAppliedTimeScale = s;
    mvLinearVelocity *= s;
    mvAngularVelocity *= s;
}

void PSRigidBodyGO::ResetVelocitiesFromTimescale(float s) {
    mfAppliedTimeScale = 1.0f;
    mfBodyAppliedTimeScale = 1.0f;
    const float k = 1.0f / s;
    mvLinearVelocity *= k;
    mvAngularVelocity *= k;
}

// Reacts to a change of the collision map. Without bit 0x8 only dirty primitives are checked; with
// it, the body wakes and refreshes its old contacts, provided its environment flags share a bit
// with the mask.
void PSRigidBodyGO::CollisionMapHasChanged(uint32_t change, uint32_t mask) {
    if (!(change & 0x8)) {
        CheckDirtyEnvPrimitives();
        return;
    }
    if (!(mColModel.GetCollisionFlagsEnv() & mask)) return;
    if (change & 0x10) ResetColPrimCache();
    WakeUp();
    RefreshOldEnvCollisions(mask);
}

// Without a key primitive the stored position is kept, whereas a missing or inactive one sets it
// to zero.
void PSRigidBodyGO::StoreInitPosition() {
    if (miKeyPrim == -1) return;
    const PSObjColPrim* p = mColModel.GetPrim(uint32_t(miKeyPrim));
    mvInitPosition = p && p->IsActive() ? p->GetWorldCentre() : BUVector3(0.0f, 0.0f, 0.0f);
}

void PSRigidBodyGO::UpdateMovedColPrims() {
    bool moved = false;
    for (uint32_t i = 0; i < mColModel.GetNbPrim(); ++i) {
        PSObjColPrim* p = mColModel.GetPrim(i);
        if (!p->IsActive() || !p->GetFrame()) continue;
        PSObjColPrimDynamicData& d = p->GetDynamicData();
        const BUMatrix& now = p->GetFrame()->mMatrix;
        if (d.mLastFrameMatrix.IsIdentical(now, kMovedTolerance)) continue;
        p->uiFlags |= PSObjColPrim::kFlag_Moved;
        // Stored only after a move beyond the tolerance. A slow drift therefore adds up against
        // the old matrix until it is noticed.
        d.mLastFrameMatrix = now;
        moved = true;
    }
    if (!moved) return;
    muiPhysicFlags |= kPhys_TransformChanged | kPhys_PrimsMoved;
    // Primitives that moved within the body shift its centre of mass, so the cached one is no
    // longer valid.
    muiPhysicFlags &= ~kPhys_ComCached;
    WakeUp();
}

// Also remembers the box in the body, which the const version for a given matrix does not do.
void PSRigidBodyGO::GetAabb(BUVector3& min, BUVector3& max) {
    mColModel.GetAabb(min, max, mTransform.GetPosition());
    mvBoxMin = min;
    mvBoxMax = max;
}

void PSRigidBodyGO::GetAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const {
    mColModel.GetAabb(m, min, max);
}
