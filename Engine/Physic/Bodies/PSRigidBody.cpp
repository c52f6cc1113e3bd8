// Rigid bodies: parameters, mass, integration, sleep, modules, joints and environment manifolds.
#include "Engine/Physic/Bodies/PSRigidBody.h"

#include <cmath>

#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/Math/BUQuaternion.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Constraints/PSConstraint.h"
#include "Engine/Physic/Modules/PSModule.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Platform/Os/Log.h"

namespace {

void Zero(BUMatrix3& m) {
    for (auto& row : m.m)
        for (float& v : row) v = 0.0f;
}

// A vector times a matrix is the weighted sum of the rows, so a body's world inverse inertia takes
// an angular impulse on the left. UpdateVelocity and ApplyBodyWorldImpulse both turn torque into
// spin through here.
BUVector3 Apply(const BUMatrix3& m, const BUVector3& v) {
    // Row-vector convention, as the engine's matrices: v x M.
    return BUVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// Rotation rows of a unit quaternion: row i is axis i turned by q.
void RowsFromQuat(const BUQuaternion& q, BUMatrix& out) {
    // The formula holds only for length 1, which is why IntegrateTransform normalizes q first.
    // Example: a quarter turn about z has z = w = 0.7071, so row 0 becomes (0, 1, 0): the x axis
    // lands on y. Only the 3x3 part is written; the caller fills the rest.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    out.m[0][0] = 1.0f - 2.0f * (yy + zz);
    out.m[0][1] = 2.0f * (xy + wz);
    out.m[0][2] = 2.0f * (xz - wy);
    out.m[1][0] = 2.0f * (xy - wz);
    out.m[1][1] = 1.0f - 2.0f * (xx + zz);
    out.m[1][2] = 2.0f * (yz + wx);
    out.m[2][0] = 2.0f * (xz + wy);
    out.m[2][1] = 2.0f * (yz - wx);
    out.m[2][2] = 1.0f - 2.0f * (xx + yy);
}

// Ascending unsigned priority.
struct PSModuleCompareFunc {
    bool operator()(const PSModule* a, const PSModule* b) const { return a->GetPriority() < b->GetPriority(); }
};

// The gate of the pre, post and final stages: a disabled body runs no modules, and a sleeping one
// runs them unless kPhys_NoModulesAsleep is set.
bool ModuleRuns(const PSRigidBody& b, uint32_t flags) {
    const uint8_t s = b.GetBodyActivationState();
    if (s == kPSActivationState_Disabled) return false;
    return !(s == kPSActivationState_Sleeping && (flags & PSRigidBody::kPhys_NoModulesAsleep));
}

}  // namespace

// The body starts infinitely heavy. A finite SetMass must wait until the derived class is built,
// because it calls FetchCenterOfMass and CalculateInertiaTensor, which are pure virtual here.
PSRigidBody::PSRigidBody() {
    Zero(mLocalInertia);
    Zero(mLocalInvInertia);
    Zero(mWorldInvInertia);
    mModules.SetGrowth(8, 2, false);
    mConstraints.SetGrowth(16, 8, false);
    // Passing the body's own record copies nothing; it only computes the damping factors, squared
    // sleep speeds and time to sleep from the defaults.
    SetPhysicParams(&mParams);
}

PSRigidBody::~PSRigidBody() {
    // Joints of the world on this body go with it.
    if (gpPhysicMgrPtr) {
        BUArray<PSConstraint*>& world = gpPhysicMgrPtr->GetWorldConstraints();
        // The index advances only past joints that stay. A removed slot is refilled with the last
        // joint, which has not been looked at yet, so the same index is tested again.
        for (uint32_t i = 0; i < world.GetCount();) {
            PSConstraint* c = world[i];
            if (c->GetBodyA() != this && c->GetBodyB() != this) {
                ++i;
                continue;
            }
            world[i] = world[world.GetCount() - 1];
            world.SetCount(world.GetCount() - 1);
            // Both bodies drop their reference before the delete, otherwise the surviving body
            // would keep a dangling pointer in its joint list. Either body of a joint may be null.
            if (c->GetBodyA()) c->GetBodyA()->RemoveConstraintReference(c);
            if (c->GetBodyB()) c->GetBodyB()->RemoveConstraintReference(c);
            delete c;
        }
    }
    while (mModules.GetCount() > 0) {
        PSModule* m = mModules[mModules.GetCount() - 1];
        // The module leaves the array before it is destroyed, so the array does not hold a deleted
        // pointer while the destructor runs.
        mModules.SetCount(mModules.GetCount() - 1);
        delete m;
    }
    ReleaseEnvManifold();
}

// Copies the fields one by one, leaving the body's own tag and size untouched, then derives the
// values the step uses. A refused record changes nothing.
bool PSRigidBody::SetPhysicParams(const PSPhysicParams* p) {
    if (!p) return false;
    if (p->uiTag != PSPhysicParams::kTag || p->uiSize < PSPhysicParams::kFixedSize) {
        VK_LOG("physics", "physic parameters refused: tag 0x%08X size %u", p->uiTag, p->uiSize);
        return false;
    }
    if (p != &mParams) {
        mParams.vGravity = p->vGravity;
        mParams.fDeactivationTime = p->fDeactivationTime;
        mParams.fLinearSleepSpeed = p->fLinearSleepSpeed;
        mParams.fAngularSleepSpeed = p->fAngularSleepSpeed;
        mParams.fRestitution = p->fRestitution;
        mParams.fFriction = p->fFriction;
        mParams.fLinearDamping = p->fLinearDamping;
        mParams.fAngularDamping = p->fAngularDamping;
        // Shorter records end before these two fields, so each is read only when the size reaches
        // past its offset; otherwise the body keeps its present value.
        if (p->uiSize > 48) mParams.fContactLimit = p->fContactLimit;
        if (p->uiSize > 52) mParams.fRestitutionWeight = p->fRestitutionWeight;
    }
    // The exponent is 1/60. Example: a damping of 0.5 gives a factor of about 0.9885, and 60
    // updates multiply the velocity by 0.5.
    mfLinearDampingFactor = std::pow(1.0f - mParams.fLinearDamping, 0.016666668f);
    mfAngularDampingFactor = std::pow(1.0f - mParams.fAngularDamping, 0.016666668f);
    // Squared once here so that UpdateDeactivation can compare squared lengths without a square
    // root: 0.8 becomes 0.64.
    mfLinearSleepSq = mParams.fLinearSleepSpeed * mParams.fLinearSleepSpeed;
    mfAngularSleepSq = mParams.fAngularSleepSpeed * mParams.fAngularSleepSpeed;
    // A deactivation time of 0 or less leaves the previous time to sleep in place.
    if (mParams.fDeactivationTime > 0.0f) mfTimeToSleep = mParams.fDeactivationTime;
    return true;
}

// The flag depends on the owner's parent as well as on the mass, so it must be refreshed when the
// parent or kPhys_DynamicOnParent changes. A body on a parent counts as infinitely heavy here even
// though mfInvMass keeps its finite value.
void PSRigidBody::RefreshInfiniteMassFlag() {
    const bool onParent = mpOwner && mpOwner->GetParent() && !(muiPhysicFlags & kPhys_DynamicOnParent);
    if (mfInvMass == 0.0f || onParent) muiPhysicFlags |= kPhys_InfiniteMass;
    else muiPhysicFlags &= ~kPhys_InfiniteMass;
}

void PSRigidBody::SetMass(float m) {
    // A NaN fails both comparisons and also ends up infinitely heavy. The inverse of 0 makes
    // impulses and forces leave the linear velocity unchanged without a special case.
    if (m > 0.0f && m < FLT_MAX) {
        mfMass = m;
        mfInvMass = 1.0f / m;
    } else {
        mfMass = FLT_MAX;
        mfInvMass = 0.0f;
    }
    RefreshInfiniteMassFlag();
    CalculateInertiaFromNewMass();
}

void PSRigidBody::CalculateInertiaFromNewMass() {
    if (mfMass > 0.0f && mfMass < FLT_MAX) {
        // The centre is a sum of offsets weighted by mass over mfMass, so a cached one is stale
        // after a mass change. It is fetched again before the tensor is computed; w and l
        // themselves are not used.
        muiPhysicFlags &= ~kPhys_ComCached;
        BUVector3 w, l;
        FetchCenterOfMass(w, l);
        CalculateInertiaTensor();
        return;
    }
    // An infinitely heavy body gets zero inverse inertia, so torques cannot spin it, and loses the
    // velocity it had, which would otherwise keep moving it.
    Zero(mLocalInertia);
    Zero(mLocalInvInertia);
    Zero(mWorldInvInertia);
    mvLinearVelocity = BUVector3(0.0f, 0.0f, 0.0f);
    mvAngularVelocity = BUVector3(0.0f, 0.0f, 0.0f);
}

// The mass is the summed weight of active primitives other than planes. If that sum is 0, the
// weight of all primitives is used, and if that is 0 too, SetMass makes the body infinitely heavy.
void PSRigidBody::InitMassFromPrimitives() {
    float all = 0.0f, active = 0.0f;
    for (uint32_t i = 0; i < mColModel.GetNbPrim(); ++i) {
        const PSColModelPrim* p = mColModel.GetPrim(i);
        all += p->fMassWeight;
        if (p->IsActive() && p->GetShapeType() != kCMColPrimType_Plane) active += p->fMassWeight;
    }
    SetMass(active != 0.0f ? active : all);
}

// Splits m by weight over the active primitives other than planes; the others keep their old mass.
// Example: weights 1 and 3 with m = 8 give 2 and 6.
void PSRigidBody::DistributeMassOverPrimitives(float m) {
    uint32_t n = 0;
    float w = 0.0f;
    for (uint32_t i = 0; i < mColModel.GetNbPrim(); ++i) {
        const PSColModelPrim* p = mColModel.GetPrim(i);
        if (!p->IsActive() || p->GetShapeType() == kCMColPrimType_Plane) continue;
        ++n;
        w += p->fMassWeight;
    }
    for (uint32_t i = 0; i < mColModel.GetNbPrim(); ++i) {
        PSColModelPrim* p = mColModel.GetPrim(i);
        if (!p->IsActive() || p->GetShapeType() == kCMColPrimType_Plane) continue;
        // With practically no weight to divide by, the mass is shared equally. n cannot be 0 here,
        // because this loop accepts the same primitives as the counting loop.
        p->fMass = w > 9.99999994e-09f ? p->fMassWeight / w * m : m / float(n);
    }
    // This comes last because the centre of mass computed from SetMass may read the primitive
    // masses just written.
    SetMass(m);
}

void PSRigidBody::FetchCenterOfMassFromColModel(BUVector3& world, BUVector3& local) {
    // A centre set by hand or already cached is used as stored; otherwise it is computed and
    // cached. An infinitely heavy body caches the origin.
    if (!(muiPhysicFlags & (kPhys_ComSet | kPhys_ComCached))) {
        BUVector3 c(0.0f, 0.0f, 0.0f);
        if (mfMass > 0.0f && mfMass < FLT_MAX) {
            for (uint32_t i = 0; i < mColModel.GetNbPrim(); ++i) {
                const PSColModelPrim* p = mColModel.GetPrim(i);
                if (!p->IsActive() || p->GetShapeType() == kCMColPrimType_Plane) continue;
                // A primitive without a mass of its own counts with its weight. Example: masses 2
                // and 6 at x = 0 and x = 4 in a body of mass 8 give shares 0.25 and 0.75, so the
                // centre is at x = 3.
                const float share = (p->fMass > 0.0f ? p->fMass : p->fMassWeight) / mfMass;
                c += p->GetBodyOffset() * share;
            }
        }
        mvLocalCom = c;
        muiPhysicFlags |= kPhys_ComCached;
    }
    local = mvLocalCom;
    BUVector3 r;
    // The local centre is turned by the transform first and the body position added afterwards.
    mTransform.TransformVector(r, local);
    world = r + mTransform.GetPosition();
}

void PSRigidBody::SetCenterOfMass(const BUVector3& local) {
    mvLocalCom = local;
    // The flag is raised before the two virtual calls, so that a fetch made from them returns the
    // given centre instead of computing one.
    muiPhysicFlags |= kPhys_ComSet;
    ResetTransform();
    CalculateInertiaTensor();
}

void PSRigidBody::ClearCenterOfMass() {
    // Both bits must go: with the cached bit left, the next fetch would still return the centre
    // that was set by hand.
    muiPhysicFlags &= ~(kPhys_ComSet | kPhys_ComCached);
    ResetTransform();
    CalculateInertiaTensor();
}

// Must run again after the orientation or the local inertia changes. Without kPhys_Rotation the
// world matrix keeps its last value, which is zero from the constructor on.
void PSRigidBody::CalculateWorldInertia() {
    if (!(muiPhysicFlags & kPhys_Rotation)) return;
    BUMatrix3 r, rt, tmp;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = mTransform.m[i][j];
    r.Transpose(rt);
    // Row-vector convention: world = R^T x local^-1 x R applied as v x M.
    rt.Multiply(tmp, mLocalInvInertia);
    // Read from left to right, a world vector is turned into body axes, multiplied by the local
    // inverse inertia and turned back into world axes.
    tmp.Multiply(mWorldInvInertia, r);
}

void PSRigidBody::ApplyWorldImpulse(const BUVector3& j) { mvLinearVelocity += j * mfInvMass; }

void PSRigidBody::ApplyWorldImpulse(const BUVector3& j, const BUVector3& p) {
    // The world point becomes a lever arm measured from the body position.
    ApplyBodyWorldImpulse(j, p - mTransform.GetPosition());
}

// r is an offset from the body position along world axes, not a point in body space. The linear
// part ignores it; the angular part is r x j scaled by the angular factor, so a factor of 0 stops
// impulses from spinning the body.
void PSRigidBody::ApplyBodyWorldImpulse(const BUVector3& j, const BUVector3& r) {
    mvLinearVelocity += j * mfInvMass;
    mvAngularVelocity += Apply(mWorldInvInertia, (r ^ j) * mfAngularFactor);
}

BUVector3 PSRigidBody::GetVelocityInLocalPoint(const BUVector3& r) const { return mvLinearVelocity + (mvAngularVelocity ^ r); }

// Adds the accumulated force and torque over dt, then damps. The accumulators are only read, so
// they must be emptied once per step with ClearForceAccumulators.
void PSRigidBody::UpdateVelocity(float dt) {
    BUVector3 v = mvLinearVelocity + mvForceAcc * mfInvMass * dt;
    const BUVector3 t = mvTorqueAcc * dt;
    BUVector3 w = mvAngularVelocity;
    if (t.LengthSq() > 0.0f) w += Apply(mWorldInvInertia, t);
    if (mucPrimitiveBody) {
        const float a = w.Length();
        // A primitive body may turn at most a quarter turn (pi/2) in one update. Example: 120
        // rad/s over 1/60 s is 2 rad, so the spin is scaled by 0.785 to about 94 rad/s before
        // damping.
        if (a * dt > 1.5707964f) w *= 1.5707964f / (a * dt);
    }
    mvLinearVelocity = v * mfLinearDampingFactor;
    mvAngularVelocity = w * mfAngularDampingFactor;
}

// Computes the transform after dt without changing the body. Returns false when both velocities
// are exactly zero, in which case out is just a copy of m.
bool PSRigidBody::IntegrateTransform(const BUMatrix& m, const BUVector3& v, const BUVector3& w, float dt,
                                     BUMatrix& out) const {
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && w.x == 0.0f && w.y == 0.0f && w.z == 0.0f) {
        if (&out != &m) out = m;
        return false;
    }
    // UpdateNewTransform passes the same matrix as m and out, so the input is saved before out is
    // written.
    const BUMatrix in = m;
    out = in;
    const float w2 = w.LengthSq();
    const bool turned = w2 > 0.0f;
    if (turned) {
        float a = std::sqrt(w2);
        // The angle per step is capped at a full turn. At the cap the sine of the half angle is
        // about 0 and the cosine is -1, so the orientation comes out practically unchanged.
        if (a * dt > 6.2831855f) a = 6.2831855f / dt;
        // f is sin(angle / 2) / a, so w x f is the unit axis times the sine without normalizing w.
        // Below 0.0001 rad/s the division loses precision and the series dt/2 - dt^3 x a^2 / 48
        // replaces it.
        const float f = a >= 0.0001f ? std::sin(a * dt * 0.5f) / a : dt * 0.5f - dt * dt * dt * 0.020833334f * a * a;
        const BUQuaternion step(w.x * f, w.y * f, w.z * f, std::cos(a * dt * 0.5f));
        BUQuaternion cur;
        // A quaternion cannot hold a scale, so the rows are brought to unit length before the
        // conversion and the scale is put back after the turn.
        if (muiPhysicFlags & kPhys_Scaled) {
            BUMatrix n = in;
            n.Normalize();
            n.ToQuat(cur);
        } else {
            in.ToQuat(cur);
        }
        BUQuaternion q = step * cur;
        const float len = std::sqrt(q.Dot(q));
        // Renormalizing at each step keeps rounding errors from building up into a skewed or
        // scaled rotation.
        if (len > 0.0f) q = BUQuaternion(q.x / len, q.y / len, q.z / len, q.w / len);
        RowsFromQuat(q, out);
        if (muiPhysicFlags & kPhys_Scaled) {
            for (int c = 0; c < 3; ++c) {
                out.m[2][c] *= mvScale.x;
                out.m[1][c] *= mvScale.y;
                out.m[0][c] *= mvScale.z;
            }
        }
        out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
        out.m[3][3] = 1.0f;
    }
    // The position moves in a straight line by v x dt, whether or not the body turned; without a
    // turn the rotation rows stay as copied from the input.
    out.m[3][0] = in.m[3][0] + v.x * dt;
    out.m[3][1] = in.m[3][1] + v.y * dt;
    out.m[3][2] = in.m[3][2] + v.z * dt;
    return true;
}

void PSRigidBody::UpdateNewTransform(float dt) {
    // A body whose owner hangs on a parent is not moved by its velocities; primitive bodies are
    // exempt from this.
    if (!mucPrimitiveBody && mpOwner && mpOwner->GetParent()) return;
    const BUVector3 before = mTransform.GetPosition();
    if (IntegrateTransform(mTransform, mvLinearVelocity, mvAngularVelocity, dt, mTransform)) {
        muiBodyFlags |= kBodyFlag_Moved;
        RefreshInverseTransform();
    }
    BUSphere s = mColModel.GetSphere();
    // The bounding sphere follows by the distance travelled only; its centre is not turned with
    // the body.
    s.center += mTransform.GetPosition() - before;
    mColModel.SetSphere(s);
    // Set even when the velocities were zero, so RefreshMovedDerivedData recomputes the derived
    // data in that case too.
    muiPhysicFlags |= kPhys_TransformChanged;
}

// Must follow each write to mTransform, since the two matrices are kept as a pair.
void PSRigidBody::RefreshInverseTransform() {
    if (muiPhysicFlags & kPhys_Scaled) {
        mTransform.Invert(mInvTransform);
        return;
    }
    const BUVector3 p = mTransform.GetPosition();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) mInvTransform.m[i][j] = mTransform.m[j][i];
        mInvTransform.m[i][3] = 0.0f;
        // The inverse of a rigid transform is its transpose with the position turned back and
        // negated. Example: a quarter turn about z at (5, 0, 0) has row 1 = (-1, 0, 0), so the
        // inverse translation is (0, 5, 0), which takes the body position back to the origin.
        mInvTransform.m[3][i] = -(mTransform.m[i][0] * p.x + mTransform.m[i][1] * p.y + mTransform.m[i][2] * p.z);
    }
    mInvTransform.m[3][3] = 1.0f;
}

void PSRigidBody::SetBodyTransform(const BUMatrix& m) {
    mTransform = m;
    RefreshInverseTransform();
    muiPhysicFlags |= kPhys_TransformChanged;
}

void PSRigidBody::UpdateDeactivation(float dt, float scale) {
    const uint8_t s = mucActivationState;
    if (s == kPSActivationState_Sleeping || s == kPSActivationState_AlwaysActive) return;
    // Both speeds must be below their limits. The comparison is strict, so a sleep speed of 0
    // never lets the timer run. The scale acts on the squared limit: with 0.64 and a scale of 0.25
    // the limit is 0.16, a speed of 0.4.
    if (mvLinearVelocity.LengthSq() < mfLinearSleepSq * scale && mvAngularVelocity.LengthSq() < mfAngularSleepSq * scale) {
        // Only the timer is advanced here; the state is not changed to sleeping. A disabled body
        // counts too.
        mfDeactivationTimer += dt * scale;
        return;
    }
    // One fast update restarts the count, because WakeUp zeroes the timer.
    if (s != kPSActivationState_Disabled) WakeUp();
}

void PSRigidBody::RigidBodyApplyAndIntegrateForces(float dt) {
    // Returning here leaves applied forces and torques stored; they act once the body can move
    // again.
    if ((muiPhysicFlags & kPhys_InfiniteMass) || mColModel.GetNbPrim() == 0) return;
    const uint8_t s = mucActivationState;
    const bool onParent = mpOwner && mpOwner->GetParent();
    if (s != kPSActivationState_Sleeping && s != kPSActivationState_Disabled && !onParent) {
        // Gravity is multiplied by the mass because UpdateVelocity multiplies by its inverse, so
        // the fall does not depend on mass. It is added on each call, so two calls without
        // clearing the accumulators between them count it twice.
        mvForceAcc += mParams.vGravity * mfMass + mvAppliedForce;
        mvTorqueAcc += mvAppliedTorque;
        // Applied forces act once: they move into the accumulators and are zeroed. A sleeping,
        // disabled or parented body skips this block and keeps them for later.
        mvAppliedForce = BUVector3(0.0f, 0.0f, 0.0f);
        mvAppliedTorque = BUVector3(0.0f, 0.0f, 0.0f);
    }
    // Runs for sleeping and parented bodies as well, so their velocities are still damped.
    UpdateVelocity(dt);
}

void PSRigidBody::RigidBodyPreCollisionUpdate(float dt) {
    if (!ModuleRuns(*this, muiPhysicFlags)) return;
    // The link is read after the call, so a module must still exist when its own update returns.
    // The post and final stages walk their lists the same way.
    for (PSModule* m = mapModuleLists[0]; m; m = m->mapNext[0]) m->PreUpdate(dt);
}

void PSRigidBody::RigidBodyPostCollisionUpdate(float dt) {
    if (!ModuleRuns(*this, muiPhysicFlags)) return;
    for (PSModule* m = mapModuleLists[2]; m; m = m->mapNext[2]) m->PostUpdate(dt);
}

void PSRigidBody::RigidBodyFinalCollisionUpdate(float dt) {
    if (!ModuleRuns(*this, muiPhysicFlags)) return;
    for (PSModule* m = mapModuleLists[3]; m; m = m->mapNext[3]) m->FinalUpdate(dt);
}

// ORs the results of the update modules together; each module gets the same word by reference and
// can see what earlier ones wrote. This stage tests for sleep only, so a disabled body still runs
// these modules.
uint32_t PSRigidBody::RigidBodyCollisionUpdate(PSManifold* manifold, float dt, uint32_t& word) {
    if (mucActivationState == kPSActivationState_Sleeping && (muiPhysicFlags & kPhys_NoModulesAsleep)) return 0;
    uint32_t r = 0;
    for (PSModule* m = mapModuleLists[1]; m; m = m->mapNext[1]) r |= m->Update(manifold, dt, word);
    return r;
}

void PSRigidBody::RigidBodyResetMovedPrimitives() {
    // RefreshEnvManifolds reads this bit, so it must run first; clearing the bit earlier would
    // skip the refresh of the manifold caches.
    if (!(muiPhysicFlags & kPhys_PrimsMoved)) return;
    muiPhysicFlags &= ~kPhys_PrimsMoved;
}

// Stores the world position of the key primitive and marks it valid (-1) or not (0). The owner's
// body receives the same mark but not the position. Without a key primitive (-1) nothing is
// touched.
void PSRigidBody::StoreRigidBodyEndOfPhysicData() {
    if (miKeyPrim == -1) return;
    PSRigidBody* ownerBody = mpOwner ? reinterpret_cast<PSRigidBody*>(mpOwner->GetPhysic()) : nullptr;
    if (!mucPrimitiveBody) {
        const PSColModelPrim* p = mColModel.GetPrim(uint32_t(miKeyPrim));
        if (!p || !p->IsActive()) {
            miKeyPosValid = 0;
            if (ownerBody) ownerBody->miKeyPosValid = 0;
            return;
        }
        BUMatrix world = mTransform;
        // The owner's world matrix takes precedence over the body transform when there is an
        // owner.
        if (mpOwner) world = mpOwner->GetWorldMatrix();
        BUVector3 c;
        world.TransformPoint(c, p->GetBodyOffset());
        mvKeyPosition = c;
    } else {
        mvKeyPosition = mTransform.GetPosition();
    }
    miKeyPosValid = -1;
    if (ownerBody) ownerBody->miKeyPosValid = -1;
}

// Takes ownership only on success: when the array cannot grow, false is returned, the module is
// unchanged and the caller still owns it.
bool PSRigidBody::AddModule(PSModule* module) {
    if (!module) return false;
    const uint32_t n = mModules.GetCount();
    if (!mModules.SetCount(n + 1)) return false;
    // The module count is added to the priority and stays in it, so modules added with equal
    // priorities run in the order they were added: three with priority 5 become 5, 6 and 7.
    module->SetPriority(module->GetPriority() + n);
    mModules[n] = module;
    SortModuleFromPriorities();
    module->SetOwner(this);
    return true;
}

// Only unlinks the module; it is not destroyed, so the caller owns it afterwards.
void PSRigidBody::RemoveModule(PSModule* module) {
    const uint32_t n = mModules.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mModules[i] != module) continue;
        mModules[i] = mModules[n - 1];
        mModules.SetCount(n - 1);
        break;
    }
    // Moving the last module into the gap breaks the priority order, and the stage lists may still
    // run through the removed module, so both are rebuilt.
    SortModuleFromPriorities();
}

// Stores the priority as given, without the count AddModule adds. A null module only sorts again.
void PSRigidBody::ChangeModulePriority(PSModule* module, uint32_t priority) {
    if (module) module->SetPriority(priority);
    SortModuleFromPriorities();
}

void PSRigidBody::SortModuleFromPriorities() {
    if (mModules.GetCount() >= 2) {
        mModules.QuickSort(PSModuleCompareFunc(), 0, int(mModules.GetCount()) - 1);
    }
    // The stage lists follow the array order, so they are relinked after each sort, even with
    // fewer than two modules.
    UpdateShouldExecutePhysModules();
}

// Threads four lists through the modules' own links, without allocating, in priority order. Must
// be called after SetContext, which only stores the value; a context of 0 leaves all four lists
// empty.
void PSRigidBody::UpdateShouldExecutePhysModules() {
    PSModule* tails[4] = {nullptr, nullptr, nullptr, nullptr};
    for (auto& head : mapModuleLists) head = nullptr;
    for (uint32_t i = 0; i < mModules.GetCount(); ++i) {
        PSModule* m = mModules[i];
        for (auto& next : m->mapNext) next = nullptr;
        if (!(m->GetContextMask() & muiContext)) continue;
        const uint32_t active = m->GetActiveFlags();
        for (unsigned s = 0; s < 4; ++s) {
            // Bit s of the active flags puts the module in list s, so flags of 0x5 put it in the
            // pre and post lists. The tails keep each append at the end of its list.
            if (!(active & (1u << s))) continue;
            if (tails[s]) tails[s]->mapNext[s] = m;
            else mapModuleLists[s] = m;
            tails[s] = m;
        }
    }
}

// The first module of type 3 decides; later ones are not looked at. present tells that one exists,
// enabled that the current context includes it, and the result is bit 0 of its parameters.
bool PSRigidBody::IsMoveByAnimEnabled(bool& present, bool& enabled) const {
    present = enabled = false;
    for (uint32_t i = 0; i < mModules.GetCount(); ++i) {
        const PSModule* m = mModules[i];
        if (m->GetType() != 3) continue;
        present = true;
        if (!(m->GetContextMask() & muiContext)) return false;
        enabled = true;
        return (m->GetMoveByAnimParams() & 1) != 0;
    }
    return false;
}

void PSRigidBody::DoAction(uint32_t action, void* data) {
    // Reaches the modules whatever the context, active flags or activation state.
    for (uint32_t i = 0; i < mModules.GetCount(); ++i) mModules[i]->DoAction(action, data);
}

void PSRigidBody::AddConstraintReference(PSConstraint* c) {
    bool present = false;
    // A joint is listed once however often it is added, so a single removal is enough to forget
    // it.
    for (uint32_t i = 0; i < mConstraints.GetCount(); ++i) present |= mConstraints[i] == c;
    if (!present) {
        const uint32_t n = mConstraints.GetCount();
        if (mConstraints.SetCount(n + 1)) mConstraints[n] = c;
    }
    muiPhysicFlags |= kPhys_HasConstraints;
}

void PSRigidBody::RemoveConstraintReference(PSConstraint* c) {
    const uint32_t n = mConstraints.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mConstraints[i] != c) continue;
        mConstraints[i] = mConstraints[n - 1];
        mConstraints.SetCount(n - 1);
        break;
    }
    // The flag must follow the list, since ShouldCollideWithOverride trusts a cleared flag and
    // skips the search.
    if (mConstraints.GetCount() == 0) muiPhysicFlags &= ~kPhys_HasConstraints;
}

// Bodies linked directly by a joint do not collide with each other.
bool PSRigidBody::ShouldCollideWithOverride(const PSRigidBody* other) const {
    if (!(muiPhysicFlags & kPhys_HasConstraints)) return true;
    for (uint32_t i = 0; i < mConstraints.GetCount(); ++i) {
        if (mConstraints[i]->GetBodyA() == other || mConstraints[i]->GetBodyB() == other) return false;
    }
    return true;
}

void PSRigidBody::AllocEnvManifold(PSRigidBody* env) {
    // Slot 0 stands for the whole set: when it is filled, the existing manifolds are kept, even if
    // env is a different body.
    if (mapEnvManifolds[0] || !gpPhysicMgrPtr) return;
    PSManifoldMgr& mgr = gpPhysicMgrPtr->GetManifoldMgr();
    BUScopedLock<BUCriticalSection> lock(mgr.GetLock());
    // The lock is held across the loop, so the six manifolds are taken in one go.
    for (auto& m : mapEnvManifolds) m = mgr.GetNewManifold(this, env);
}

void PSRigidBody::ReleaseEnvManifold() {
    for (auto& m : mapEnvManifolds) {
        if (!m) continue;
        if (gpPhysicMgrPtr) gpPhysicMgrPtr->GetManifoldMgr().ReleaseManifold(m);
        // Clearing the slots makes a second release harmless and lets AllocEnvManifold fill them
        // again.
        m = nullptr;
    }
}

void PSRigidBody::ChangeEnvManifoldContactThreshold(float radius) {
    if (!mapEnvManifolds[0]) return;
    // Example: a radius of 5 gives a threshold of 0.5, and from a radius of 100 on it stays at 10.
    // A contact limit changed through SetPhysicParams reaches existing manifolds only when this is
    // called.
    const float t = 0.1f * radius < 10.0f ? 0.1f * radius : 10.0f;
    for (PSManifold* m : mapEnvManifolds) {
        if (!m) continue;
        m->SetContactBreakingThreshold(t);
        m->SetContactLimit(mParams.fContactLimit);
    }
}

void PSRigidBody::RefreshEnvManifolds() {
    // Caches of moved primitives are refreshed first, so the contact points below are refreshed
    // after them.
    if (muiPhysicFlags & kPhys_PrimsMoved) {
        for (PSManifold* m : mapEnvManifolds)
            if (m) m->RefreshEnvCacheFromMovedPrimitives();
    }
    for (PSManifold* m : mapEnvManifolds)
        if (m) m->RefreshContactPoints();
}

void PSRigidBody::CheckDirtyEnvPrimitives() {
    if (!mapEnvManifolds[0]) return;
    for (PSManifold* m : mapEnvManifolds) {
        if (m && m->HasChangedMaterialPoint()) {
            WakeUp();
            // One changed point is enough, so the search ends at the first.
            return;
        }
    }
}

void PSRigidBody::RefreshOldEnvCollisions(uint32_t mask) {
    if (!mapEnvManifolds[0]) return;
    for (PSManifold* m : mapEnvManifolds)
        if (m) m->RemoveOldContactPoints(mask);
}

uint32_t PSRigidBody::GetEnvContactCount() const {
    uint32_t n = 0;
    for (const PSManifold* m : mapEnvManifolds)
        if (m) n += m->GetNbContactPoints();
    return n;
}

// Velocities, modules, joint references and environment manifolds are not copied. The order
// matters, because SetMass and the virtual calls recompute values that later lines overwrite.
void PSRigidBody::CopyRigidBody(PSRigidBody* d) const {
    if (!d) return;
    PSBody::Copy(d);
    mColModel.Copy(d->mColModel);
    // SetPhysicParams does not store the record size, so it is copied separately.
    d->mParams.uiSize = mParams.uiSize;
    d->SetPhysicParams(&mParams);
    if ((muiPhysicFlags & kPhys_Rotation) && !(d->muiPhysicFlags & kPhys_Rotation)) {
        d->muiPhysicFlags |= kPhys_Rotation;
        d->CalculateInertiaTensor();
    }
    d->muiPhysicFlags |= muiPhysicFlags;
    d->SetMass(mfMass);
    d->mfAngularFactor = mfAngularFactor;
    d->miKeyPrim = miKeyPrim;
    d->muiPhysicFlags |= kPhys_Copied;
    // Must come after SetMass, which computes the inertia again from the copy's own primitives;
    // the source's tensor then replaces that result.
    d->mLocalInertia = mLocalInertia;
    mLocalInertia.Invert(d->mLocalInvInertia);
    // A centre of mass cached from the primitives comes with its flag: the copy takes it too,
    // else the copy's body would turn about its origin.
    d->mvLocalCom = mvLocalCom;
    // With a centre set by hand, the copy resets its transform and tensor around it. Otherwise the
    // bit is cleared, since the flags were only merged and the copy may have had a set centre of
    // its own.
    if (muiPhysicFlags & kPhys_ComSet) {
        d->muiPhysicFlags |= kPhys_ComSet;
        d->ResetTransform();
        d->CalculateInertiaTensor();
    } else {
        d->muiPhysicFlags &= ~kPhys_ComSet;
    }
}
