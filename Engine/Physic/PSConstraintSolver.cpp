// Sequential impulse solver with split impulses.
#include "Engine/Physic/PSConstraintSolver.h"

#include <cfloat>
#include <cmath>

#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/Constraints/PSConstraint.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

// The vector multiplies from the left, so component i of the result is v dotted with column i of
// m. With row 0 of m equal to (0, 1, 0), v = (1, 0, 0) gives (0, 1, 0).
BUVector3 MulM3(const BUMatrix3& m, const BUVector3& v) {
    // Row-vector convention: v . M.
    return BUVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// Serves as the inverse inertia of a body that must not turn. The angular components built from it
// are zero, so that side adds nothing rotational to a row's denominator.
BUMatrix3 ZeroM3() {
    BUMatrix3 z;
    for (auto& r : z.m)
        for (float& f : r) f = 0.0f;
    return z;
}

// Bodies built without a game object still take part; only the world's static environment body
// stands for "no owner".
bool SolverOwned(const PSRigidBody* b) {
    if (!b) return false;
    if (b->GetRigidBodyOwner()) return true;
    // Without a physics manager there is no environment body to compare with, so a body that has
    // no owner still counts as owned.
    return !gpPhysicMgrPtr || b != static_cast<const PSRigidBody*>(&gpPhysicMgrPtr->GetStaticEnvBody());
}

// Callers divide the step by this value, so a zero or negative scale is replaced by 1.
float AppliedTimeScale(const PSRigidBody* b) {
    const float s = b->GetRigidBodyAppliedTimeScale();
    return s > 0.0f ? s : 1.0f;
}

// Returns a pointer into the array's own storage, or null when the array cannot grow. A later Push
// may move that storage, so the pointer must not be kept across one.
template <class T>
T* Push(BUArray<T>& a) {
    const uint32_t n = a.GetCount();
    if (!a.SetCount(n + 1)) return nullptr;
    // The slot is reset to defaults so that a new row or body entry does not begin with values
    // left by an earlier group.
    a[n] = T{};
    return &a[n];
}

}  // namespace

// Adds the solved velocity changes to the body's current velocities. Entries with no positive
// inverse mass or no body pointer, such as those made for fixed bodies, are skipped.
void PSSolverBody::WriteBackVelocity() {
    if (!(fInvMass > 0.0f) || !pBody) return;
    BUVector3 v = pBody->GetLinearVelocity() + vDeltaLinearVelocity;
    BUVector3 w = pBody->GetAngularVelocity() + vDeltaAngularVelocity;
    if (pBody->IsPrimitiveBody()) {
        // The comparison uses the squared length, so 10000 stands for a speed of 100, the value
        // the velocity is cut to.
        if (v.LengthSq() > 10000.0f) v.SetLength(100.0f);
        // Limits the turn to a quarter circle per 1/60 s: 94.24778 rad/s times 0.016666668 is
        // about 1.5708 rad. The 1/60 is a constant here and does not follow the length of the
        // substep.
        if (w.Length() * 0.016666668f > 1.5707964f) w.SetLength(94.24778f);
    }
    pBody->SetLinearVelocity(v);
    pBody->SetAngularVelocity(w);
}

// The split impulse form also moves the body. The transform is integrated with the push and turn
// velocities alone, so pushing bodies out of penetration changes their pose but adds nothing to
// the velocity they keep afterwards.
void PSSolverBody::WriteBackVelocity(float step) {
    if (!(fInvMass > 0.0f) || !pBody) return;
    WriteBackVelocity();
    BUMatrix out;
    if (pBody->IntegrateTransform(pBody->GetTransform(), vPushVelocity, vTurnVelocity, step, out))
        pBody->SetBodyTransform(out);
}

PSConstraintSolver::PSConstraintSolver() {
    // GetSolverBodyId changes this growth setting while a group is being built, and SolveGroup
    // puts the same values back at its end.
    mBodies.SetGrowth(512, 64, true);
    mJointRows.SetGrowth(0, 128, false);
    mContactRows.SetGrowth(0, 128, false);
    mFrictionRows.SetGrowth(0, 128, false);
    mContactOrder.SetGrowth(0, 128, false);
    mFrictionOrder.SetGrowth(0, 128, false);
    mTouched.SetGrowth(0, 64, false);
}

// The tally grows by a manifold's point count once for each of its points within the breaking
// threshold, so a manifold with n such points adds n * n. Two manifolds of one point each give 2
// and so 3 passes; one manifold of two points gives 4 and so 5 passes; one of three gives 9 and so
// 10.
uint32_t PSConstraintSolver::PassesFromTally(uint32_t t) {
    if (t == 1) return 1;
    if (t == 2) return 3;
    if (t == 0 || t == 3 || t == 4) return 5;
    return 10;
}

// Returns the body's index in mBodies for the current group and creates the entry on first use.
// Index 0 is the shared entry for null bodies, infinite mass bodies and the static environment
// body; it is also the fallback when no entry can be added.
int32_t PSConstraintSolver::GetSolverBodyId(PSRigidBody* b) {
    if (!b) return 0;
    const int32_t cur = int16_t(uint16_t(uint32_t(b->GetSolverBodyId()) & 0xFFFF));
    // A body already met in this group keeps its entry, so all its contacts and joints add to the
    // same velocity changes. An id of -1 means it has no entry yet.
    if (cur >= 0 && b->GetSolverBodyId() >= 0) return cur;
    if (!SolverOwned(b) || (b->GetFlags() & PSRigidBody::kPhys_InfiniteMass)) return 0;
    // Within a group the storage doubles when full rather than growing 64 entries at a time
    // (a heap of thousands of bodies copied it dozens of times a substep); after the group it
    // returns to 512 entries.
    if (mBodies.GetCount() == mBodies.GetCapacity()) mBodies.SetGrowth(512, mBodies.GetCapacity(), false);
    PSSolverBody* sb = Push(mBodies);
    if (!sb) return 0;
    // A fixed body gets an index of its own, but with zero inverse mass and no body pointer, so
    // the write-back leaves it alone.
    if (b->GetFlags() & (PSRigidBody::kPhys_FixedOnParent | PSRigidBody::kPhys_Fixed)) {
        sb->fInvMass = 0.0f;
        sb->pBody = nullptr;
        sb->fAngularFactor = 1.0f;
        sb->fMaxContactImpulse = 0.0f;
    } else {
        sb->fInvMass = b->GetInvMass();
        sb->pBody = b;
        sb->fAngularFactor = b->GetAngularFactor();
        // Dividing by the inverse mass multiplies by the mass: a mass of 10 has inverse mass 0.1
        // and a limit of 500.
        sb->fMaxContactImpulse = sb->fInvMass > 0.0f ? 50.0f / sb->fInvMass : 0.0f;
    }
    const int32_t id = int32_t(mBodies.GetCount() - 1);
    b->SetRigidBodySolverId(id);
    // SolveGroup walks this list to set the ids back to -1 when the group is done.
    if (mTouched.SetCount(mTouched.GetCount() + 1)) mTouched[mTouched.GetCount() - 1] = b;
    return id;
}

// Adds one friction row along the tangent t for the contact row at index contactRow. The link is
// an index and not a pointer because mContactRows can still grow and move.
void PSConstraintSolver::AddFrictionConstraint(const BUVector3& t, int32_t a, int32_t b, uint32_t contactRow,
                                               PSManifoldPoint& p, const BUVector3& r1, const BUVector3& r2,
                                               PSRigidBody* A, PSRigidBody* B, float invA, float invB,
                                               const BUMatrix3& IA, const BUMatrix3& IB) {
    PSSolverConstraint* row = Push(mFrictionRows);
    if (!row) return;
    row->iSolverBodyA = a;
    row->iSolverBodyB = b;
    row->fInvMassA = invA;
    row->fInvMassB = invB;
    row->iLinkedRow = int32_t(contactRow);
    row->pPoint = &p;
    row->fFriction = p.fCombinedFriction;
    row->vNormal = t;
    row->vRelPos1CrossNormal = r1 ^ t;
    // Side B takes the cross product with the reversed direction. Its angular terms therefore
    // already carry their sign and are added below, while its linear terms are subtracted.
    row->vRelPos2CrossNormal = r2 ^ (-t);
    row->vAngularComponentA = MulM3(IA, row->vRelPos1CrossNormal) * A->GetAngularFactor();
    row->vAngularComponentB = MulM3(IB, row->vRelPos2CrossNormal) * B->GetAngularFactor();
    // The velocity change along t that a unit impulse causes, summed over both bodies. Two bodies
    // of mass 1 with no rotational part give 2, so fJacDiagABInv is 0.5.
    const float den = invA + t.Dot(row->vAngularComponentA ^ r1) + invB + t.Dot((-row->vAngularComponentB) ^ r2);
    row->fJacDiagABInv = den != 0.0f ? 1.0f / den : 0.0f;
    const float rel = t.Dot(A->GetLinearVelocity()) + row->vRelPos1CrossNormal.Dot(A->GetAngularVelocity()) -
                      t.Dot(B->GetLinearVelocity()) + row->vRelPos2CrossNormal.Dot(B->GetAngularVelocity());
    // The impulse that would stop the sliding at the contact point: with fJacDiagABInv 0.5 and a
    // relative speed of 4 it is -2.
    row->fRhs = -row->fJacDiagABInv * rel;
    row->fCfm = 0.0f;
    // These limits are placeholders. IterateOnGroup replaces them from the linked contact's
    // impulse before it solves the row.
    row->fLowerLimit = 0.0f;
    row->fUpperLimit = 1e10f;
}

// Turns the contact points into one contact row and one friction row each and starts the contact
// rows from part of the impulse stored in the point. The manifolds must stay in place until
// SolveGroup has finished, because the rows point into them.
void PSConstraintSolver::InitManifolds(PSManifold* const* manifolds, uint32_t count, float step) {
    for (uint32_t mi = 0; mi < count; ++mi) {
        PSManifold* M = manifolds[mi];
        PSRigidBody* A = M->pBodyA;
        PSRigidBody* B = M->pBodyB;
        if (!A || !B) continue;
        if ((A->GetFlags() & PSRigidBody::kPhys_InfiniteMass) && (B->GetFlags() & PSRigidBody::kPhys_InfiniteMass))
            continue;
        const uint32_t np = M->GetNbContactPoints();
        if (np == 0) continue;
        const int32_t a = GetSolverBodyId(A);
        const int32_t b = GetSolverBodyId(B);
        uint32_t word = 0;
        // Either body can reject the contact by returning true, and B is not asked once A has done
        // so. Both write to the same word, whose bits 0 and 1 make A and B count as fixed for this
        // manifold alone.
        if (A->RigidBodyCollisionUpdate(M, step, word) || B->RigidBodyCollisionUpdate(M, step, word)) continue;
        // U is 50 times the heavier of the two masses: masses 2 and 10 give limits of 100 and 500,
        // so U is 500. Raising the entries to U lets a light body receive the impulse needed to
        // carry a heavy one.
        float U = 0.0f;
        for (int32_t id : {a, b}) {
            const float inv = mBodies[uint32_t(id)].fInvMass;
            if (inv > 0.0f && 50.0f / inv > U) U = 50.0f / inv;
        }
        if (mBodies[uint32_t(a)].fMaxContactImpulse < U) mBodies[uint32_t(a)].fMaxContactImpulse = U;
        if (b != 0 && mBodies[uint32_t(b)].fMaxContactImpulse < U) mBodies[uint32_t(b)].fMaxContactImpulse = U;
        uint32_t flagsA = A->GetFlags(), flagsB = B->GetFlags();
        if (word & 1u) flagsA |= PSRigidBody::kPhys_FixedOnParent | PSRigidBody::kPhys_Fixed;
        if (word & 2u) flagsB |= PSRigidBody::kPhys_FixedOnParent | PSRigidBody::kPhys_Fixed;
        // With both sides held fixed, rows would have no mass to act on. Instead the approaching
        // part of each velocity is removed directly. The normal points from B to A, so with n =
        // (0, 1, 0) a velocity of (3, -2, 0) on A becomes (3, 0, 0).
        if ((word & 3u) == 3u) {
            const PSManifoldPoint& p = M->GetContactPoint(M->GetBestContactPoint());
            const BUVector3 n = p.vNormal;
            BUVector3 vA = A->GetLinearVelocity(), vB = B->GetLinearVelocity();
            if (vA.Dot(n) < 0.0001f) vA -= n * vA.Dot(n);
            if (vB.Dot(n) > 0.0001f) vB -= n * vB.Dot(n);
            A->SetLinearVelocity(vA);
            if (B->GetRigidBodyOwner()) B->SetLinearVelocity(vB);
            continue;
        }
        const uint32_t fixedBits = PSRigidBody::kPhys_FixedOnParent | PSRigidBody::kPhys_Fixed;
        const float threshold = M->GetContactBreakingThreshold();
        for (uint32_t pi = 0; pi < np; ++pi) {
            PSManifoldPoint& p = M->GetContactPoint(pi);
            if (p.fDistance > threshold) continue;
            muiTally += np;
            const BUVector3 n = p.vNormal;
            const BUVector3 r1 = p.vWorldPointA - A->GetPosition();
            const BUVector3 r2 = p.vWorldPointB - B->GetPosition();
            const bool fixA = (flagsA & fixedBits) != 0, fixB = (flagsB & fixedBits) != 0;
            // The override lives in the row and not in the solver entry, so the body keeps its
            // real mass in its other contacts and joints.
            const float invA = fixA ? 0.0f : mBodies[uint32_t(a)].fInvMass;
            const float invB = fixB ? 0.0f : mBodies[uint32_t(b)].fInvMass;
            const BUMatrix3 IA = (fixA || a == 0) ? ZeroM3() : A->GetWorldInvInertia();
            const BUMatrix3 IB = (fixB || b == 0) ? ZeroM3() : B->GetWorldInvInertia();
            const BUVector3 axA = r1 ^ n, axB = r2 ^ (-n);
            const BUVector3 angA = MulM3(IA, axA) * A->GetAngularFactor();
            const BUVector3 angB = MulM3(IB, axB) * B->GetAngularFactor();
            const float D = invA + n.Dot(angA ^ r1) + invB + n.Dot((-angB) ^ r2);
            // Neither side can move along the normal, so there is nothing to solve, and the
            // division below would be by zero.
            if (D == 0.0f) continue;
            PSSolverConstraint* row = Push(mContactRows);
            if (!row) return;
            const uint32_t rowIndex = mContactRows.GetCount() - 1;
            row->iSolverBodyA = a;
            row->iSolverBodyB = b;
            row->fInvMassA = invA;
            row->fInvMassB = invB;
            row->pPoint = &p;
            row->vNormal = n;
            row->vRelPos1CrossNormal = axA;
            row->vRelPos2CrossNormal = axB;
            row->vAngularComponentA = angA;
            row->vAngularComponentB = angB;
            row->fJacDiagABInv = 1.0f / D;
            // The velocity of A relative to B at the contact point. Its normal part ur is negative
            // while the bodies approach.
            const BUVector3 u = A->GetVelocityInLocalPoint(r1) - B->GetVelocityInLocalPoint(r2);
            const float ur = n.Dot(u);
            row->fFriction = p.fCombinedFriction;
            float restitution = 0.0f;
            // Bounce applies only while the point is young, so a resting contact is not thrown up
            // again each substep. A restitution of 0.5 with ur = -4 asks for a separating speed of
            // 2; a separating pair gives a negative value, which is cut to 0.
            if (p.uiLifeTime <= 2) {
                restitution = p.fCombinedRestitution * -ur;
                if (restitution < 0.0f) restitution = 0.0f;
            }
            // Starts from 85% of the point's stored impulse, for example 8.5 from 10, so a steady
            // stack needs fewer passes. The same amount must go into the velocity changes just
            // below, or the row's total would not match what the bodies received.
            row->fAppliedImpulse = p.fAppliedImpulse * 0.85f;
            row->fAppliedPushImpulse = 0.0f;
            mBodies[uint32_t(a)].ApplyImpulse(n * invA, angA, row->fAppliedImpulse);
            // angB was built with the reversed normal, so the two minus signs cancel and B turns
            // the same way as it does when the row is resolved.
            mBodies[uint32_t(b)].ApplyImpulse(n * invB, -angB, -row->fAppliedImpulse);
            const float v = n.Dot(A->GetLinearVelocity()) + axA.Dot(A->GetAngularVelocity()) -
                            n.Dot(B->GetLinearVelocity()) + axB.Dot(B->GetAngularVelocity());
            const float ts = AppliedTimeScale(A) > AppliedTimeScale(B) ? AppliedTimeScale(A) : AppliedTimeScale(B);
            // Aims to remove a fifth of the penetration per step, using the larger time scale of
            // the two bodies. With step 1/60 and scale 1 the factor is 12, so a distance of -0.1
            // asks for a speed of 1.2. A positive distance gives a negative term, which lets the
            // bodies close part of the gap.
            const float erp = 0.2f / (step / ts);
            const float positional = row->fJacDiagABInv * (erp * -p.fDistance);
            const float velocity = row->fJacDiagABInv * (restitution - v);
            // Deep penetration is moved to the separate push solve so that the correction does not
            // become real speed. Shallower contacts keep it in the velocity row.
            if (mbSplitImpulse && p.fDistance <= kSplitPenetrationThreshold) {
                row->fRhs = velocity;
                row->fRhsPenetration = positional;
            } else {
                row->fRhs = velocity + positional;
                row->fRhsPenetration = 0.0f;
            }
            row->fCfm = 0.0f;
            row->fLowerLimit = 0.0f;
            row->fUpperLimit = U;
            row->iLinkedRow = int32_t(mFrictionRows.GetCount());
            BUVector3 t = u - n * ur;
            p.vLateralFrictionDir1 = t;
            // Friction acts along the sliding direction. Below a sliding speed of about 0.0003
            // that direction is too uncertain to normalize, so a tangent derived from the normal
            // is used instead.
            if (t.LengthSq() > 1e-07f) {
                t.Normalize();
                p.vLateralFrictionDir1 = t;
            } else {
                PSPhysicMgr::PlaneSpace(n, p.vLateralFrictionDir1, p.vLateralFrictionDir2);
                t = p.vLateralFrictionDir1;
            }
            AddFrictionConstraint(t, a, b, rowIndex, p, r1, r2, A, B, invA, invB, IA, IB);
        }
    }
}

// Gives each constraint a contiguous block of rows. The array gets its full size first, so the
// pointer handed to GetConstraintInfo stays valid while the constraint fills its rows.
void PSConstraintSolver::InitConstraints(PSConstraint* const* constraints, uint32_t count, float step) {
    if (!constraints || count == 0) return;
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += constraints[i]->GetNbConstraintRows();
    // If the rows cannot be allocated, the group is solved with its contacts alone.
    if (!mJointRows.SetCount(total)) {
        mJointRows.SetCount(0);
        return;
    }
    uint32_t first = 0;
    for (uint32_t i = 0; i < count; ++i) {
        PSConstraint* k = constraints[i];
        // The row count of this substep was fixed by the pass above.
        const uint32_t n = k->GetNbConstraintRows();
        if (n == 0) continue;
        // Stops before writing past the array if a constraint now reports more rows than it did
        // when the total was taken.
        if (first + n > total) break;
        PSRigidBody* A = k->GetBodyA();
        PSRigidBody* B = k->GetBodyB();
        if (!A || !B) {
            for (uint32_t r = 0; r < n; ++r) mJointRows[first + r] = PSSolverConstraint{};
            first += n;
            continue;
        }
        const int32_t a = GetSolverBodyId(A);
        const int32_t b = GetSolverBodyId(B);
        // These references are taken after both ids are known, because creating an entry can move
        // the storage of mBodies.
        PSSolverBody& SA = mBodies[uint32_t(a)];
        PSSolverBody& SB = mBodies[uint32_t(b)];
        for (uint32_t r = 0; r < n; ++r) {
            PSSolverConstraint& row = mJointRows[first + r];
            row = PSSolverConstraint{};
            row.fLowerLimit = -FLT_MAX;
            row.fUpperLimit = FLT_MAX;
            row.iSolverBodyA = a;
            row.iSolverBodyB = b;
            row.fInvMassA = SA.fInvMass;
            row.fInvMassB = SB.fInvMass;
        }
        // The velocity changes begin at zero. This would also wipe contact impulses already
        // applied to these entries, so the joints have to be set up before the manifolds.
        SA.vDeltaLinearVelocity = SA.vDeltaAngularVelocity = BUVector3(0.0f, 0.0f, 0.0f);
        SB.vDeltaLinearVelocity = SB.vDeltaAngularVelocity = BUVector3(0.0f, 0.0f, 0.0f);
        const float ts = AppliedTimeScale(A) > AppliedTimeScale(B) ? AppliedTimeScale(A) : AppliedTimeScale(B);
        PSConstraintInfo info;
        // The step rate seen by the faster body: step 1/60 gives 60 at time scale 1 and 120 at
        // time scale 2.
        info.fFps = 1.0f / (step / ts);
        info.fErp = 0.2f;
        info.pRows = &mJointRows[first];
        info.uiRowCount = n;
        k->GetConstraintInfo(&info);
        float U = 0.0f;
        if (SA.fInvMass > 0.0f) U = 50.0f / SA.fInvMass;
        if (SB.fInvMass > 0.0f && 50.0f / SB.fInvMass > U) U = 50.0f / SB.fInvMass;
        const BUMatrix3 IA = a == 0 ? ZeroM3() : A->GetWorldInvInertia();
        const BUMatrix3 IB = b == 0 ? ZeroM3() : B->GetWorldInvInertia();
        for (uint32_t r = 0; r < n; ++r) {
            PSSolverConstraint& row = mJointRows[first + r];
            // Joint impulses are bounded by 50 x the heavier dynamic mass; a one-sided row
            // keeps its zero bound.
            if (row.fUpperLimit > U) row.fUpperLimit = U;
            row.vAngularComponentA = MulM3(IA, row.vRelPos1CrossNormal * SA.fAngularFactor);
            row.vAngularComponentB = MulM3(IB, row.vRelPos2CrossNormal * SB.fAngularFactor);
            // A joint row's normal need not have unit length. For a purely angular row it is zero,
            // and the masses then drop out of the denominator.
            const float jj = row.vNormal.Dot(row.vNormal);
            const float den = jj * SA.fInvMass + row.vRelPos1CrossNormal.Dot(MulM3(IA, row.vRelPos1CrossNormal)) +
                              jj * SB.fInvMass + row.vRelPos2CrossNormal.Dot(MulM3(IB, row.vRelPos2CrossNormal));
            row.fJacDiagABInv = den != 0.0f ? 1.0f / den : 0.0f;
            const float rel = row.vNormal.Dot(A->GetLinearVelocity()) +
                              row.vRelPos1CrossNormal.Dot(A->GetAngularVelocity()) -
                              row.vNormal.Dot(B->GetLinearVelocity()) +
                              row.vRelPos2CrossNormal.Dot(B->GetAngularVelocity());
            // The constraint leaves a target velocity in fRhs, and this turns it into an impulse.
            // With fJacDiagABInv 0.5, a target of 1 and a current speed of 3, the result is 0.5 -
            // 1.5 = -1.
            row.fRhs = row.fJacDiagABInv * row.fRhs + row.fJacDiagABInv * (0.0f - rel);
            // Joints start from zero each substep, unlike contacts, which reuse part of their last
            // impulse.
            row.fAppliedImpulse = 0.0f;
        }
        first += n;
    }
}

void PSConstraintSolver::InitGroup(PSManifold* const* manifolds, uint32_t m, PSConstraint* const* constraints,
                                   uint32_t c, float step) {
    mBodies.SetCount(0);
    // The shared fixed entry must be the first one pushed, since GetSolverBodyId returns 0 for
    // bodies that have no entry of their own.
    PSSolverBody* fixed = Push(mBodies);
    if (fixed) *fixed = PSSolverBody{};
    InitConstraints(constraints, c, step);
    InitManifolds(manifolds, m, step);
    mContactOrder.SetCount(mContactRows.GetCount());
    // Rows are visited through these index lists, which are filled here in creation order.
    for (uint32_t i = 0; i < mContactOrder.GetCount(); ++i) mContactOrder[i] = i;
    mFrictionOrder.SetCount(mFrictionRows.GetCount());
    for (uint32_t i = 0; i < mFrictionOrder.GetCount(); ++i) mFrictionOrder[i] = i;
}

// Solves one row against the velocity changes gathered so far and applies the result to both
// entries at once, so the next row already sees it. Returns whether the impulse still changed a
// speed noticeably.
bool PSConstraintSolver::ResolveSingleConstraintGeneric(PSSolverBody& A, PSSolverBody& B, PSSolverConstraint& r) {
    float delta = r.fRhs - r.fAppliedImpulse * r.fCfm;
    delta -=
        (r.vNormal.Dot(A.vDeltaLinearVelocity) + r.vRelPos1CrossNormal.Dot(A.vDeltaAngularVelocity)) * r.fJacDiagABInv;
    delta -= ((-r.vNormal).Dot(B.vDeltaLinearVelocity) + r.vRelPos2CrossNormal.Dot(B.vDeltaAngularVelocity)) *
             r.fJacDiagABInv;
    // The limits apply to the accumulated impulse and not to this pass's share, so a later pass
    // can take back what an earlier one gave. With 3 applied, a delta of -5 and a lower limit of
    // 0, the delta becomes -3 and the total 0.
    const float sum = r.fAppliedImpulse + delta;
    if (sum < r.fLowerLimit) {
        delta = r.fLowerLimit - r.fAppliedImpulse;
        r.fAppliedImpulse = r.fLowerLimit;
    } else if (sum > r.fUpperLimit) {
        delta = r.fUpperLimit - r.fAppliedImpulse;
        r.fAppliedImpulse = r.fUpperLimit;
    } else {
        r.fAppliedImpulse = sum;
    }
    // A side whose row has zero inverse mass is left untouched, including its rotation, even if
    // its entry has a mass.
    if (r.fInvMassA > 0.0f) A.ApplyImpulse(r.vNormal * r.fInvMassA, r.vAngularComponentA, delta);
    if (r.fInvMassB > 0.0f) B.ApplyImpulse(-r.vNormal * r.fInvMassB, r.vAngularComponentB, delta);
    // The impulse is scaled by the inverse mass, so the test measures a change of speed and treats
    // light and heavy bodies alike.
    return std::fabs(delta) * r.fInvMassA > kLeastSquaresResidual ||
           std::fabs(delta) * r.fInvMassB > kLeastSquaresResidual;
}

// Solves a contact row with the larger of the two entries' limits in place of its own. An entry's
// limit can exceed the row's when the body also touches something heavier. The row's own limit is
// put back afterwards.
bool PSConstraintSolver::ResolveSingleConstraintRowLowerLimit(PSSolverBody& A, PSSolverBody& B, PSSolverConstraint& r) {
    const float saved = r.fUpperLimit;
    r.fUpperLimit = A.fMaxContactImpulse > B.fMaxContactImpulse ? A.fMaxContactImpulse : B.fMaxContactImpulse;
    const bool changed = ResolveSingleConstraintGeneric(A, B, r);
    r.fUpperLimit = saved;
    return changed;
}

// Works like the generic solve, but on the push and turn velocities and a separate accumulated
// impulse, so the bodies' real velocity changes are not touched. Rows without a split penetration
// term return at once.
bool PSConstraintSolver::ResolveSplitImpulse(PSSolverBody& A, PSSolverBody& B, PSSolverConstraint& r) {
    if (r.fRhsPenetration == 0.0f) return false;
    float delta = r.fRhsPenetration - r.fAppliedPushImpulse * r.fCfm;
    delta -= (r.vNormal.Dot(A.vPushVelocity) + r.vRelPos1CrossNormal.Dot(A.vTurnVelocity)) * r.fJacDiagABInv;
    delta -= ((-r.vNormal).Dot(B.vPushVelocity) + r.vRelPos2CrossNormal.Dot(B.vTurnVelocity)) * r.fJacDiagABInv;
    const float upper = A.fMaxContactImpulse > B.fMaxContactImpulse ? A.fMaxContactImpulse : B.fMaxContactImpulse;
    const float sum = r.fAppliedPushImpulse + delta;
    if (sum < r.fLowerLimit) {
        delta = r.fLowerLimit - r.fAppliedPushImpulse;
        r.fAppliedPushImpulse = r.fLowerLimit;
    } else if (sum > upper) {
        delta = upper - r.fAppliedPushImpulse;
        r.fAppliedPushImpulse = upper;
    } else {
        r.fAppliedPushImpulse = sum;
    }
    A.vPushVelocity += r.vNormal * (r.fInvMassA * delta);
    A.vTurnVelocity += r.vAngularComponentA * (A.fAngularFactor * delta);
    B.vPushVelocity += -r.vNormal * (r.fInvMassB * delta);
    B.vTurnVelocity += r.vAngularComponentB * (B.fAngularFactor * delta);
    return std::fabs(delta) * r.fInvMassA > kLeastSquaresResidual ||
           std::fabs(delta) * r.fInvMassB > kLeastSquaresResidual;
}

void PSConstraintSolver::IterateOnGroup() {
    const uint32_t J = mJointRows.GetCount(), N = mContactRows.GetCount();
    muiLastPasses = 0;
    muiLastPassLimit = 0;
    if (J + 2 * N == 0) return;
    // Any joint in the group selects the full iteration count; groups with contacts alone take
    // theirs from the tally.
    const uint32_t P = J > 0 ? kIterations : PassesFromTally(muiTally);
    muiLastPassLimit = P;
    for (uint32_t pass = 0; pass < P; ++pass) {
        bool changed = false;
        ++muiLastPasses;
        for (uint32_t i = 0; i < J; ++i) {
            PSSolverConstraint& r = mJointRows[i];
            // The |= operator evaluates its right side even when changed is already true. A
            // short-circuiting || would leave the remaining rows unsolved in that pass.
            changed |=
                ResolveSingleConstraintGeneric(mBodies[uint32_t(r.iSolverBodyA)], mBodies[uint32_t(r.iSolverBodyB)], r);
        }
        for (uint32_t i = 0; i < N; ++i) {
            PSSolverConstraint& r = mContactRows[mContactOrder[i]];
            changed |= ResolveSingleConstraintRowLowerLimit(mBodies[uint32_t(r.iSolverBodyA)],
                                                            mBodies[uint32_t(r.iSolverBodyB)], r);
        }
        for (uint32_t i = 0; i < mFrictionRows.GetCount(); ++i) {
            PSSolverConstraint& r = mFrictionRows[mFrictionOrder[i]];
            // Friction comes after the contacts in each pass so that its limits follow the newest
            // normal impulse. A friction of 0.5 under an impulse of 10 allows -5 to 5; a contact
            // that presses with nothing is skipped.
            const float j = mContactRows[uint32_t(r.iLinkedRow)].fAppliedImpulse;
            if (!(j > 0.0f)) continue;
            r.fLowerLimit = -(r.fFriction * j);
            r.fUpperLimit = r.fFriction * j;
            changed |=
                ResolveSingleConstraintGeneric(mBodies[uint32_t(r.iSolverBodyA)], mBodies[uint32_t(r.iSolverBodyB)], r);
        }
        // Once no row changes a speed noticeably, further passes would bring little, so the loop
        // ends early.
        if (!changed) break;
    }
    // Penetration is solved in a loop of its own with the same pass limit and its own early exit.
    // These passes are not counted in muiLastPasses.
    if (mbSplitImpulse && N > 0) {
        for (uint32_t pass = 0; pass < P; ++pass) {
            bool changed = false;
            for (uint32_t i = 0; i < N; ++i) {
                PSSolverConstraint& r = mContactRows[mContactOrder[i]];
                changed |= ResolveSplitImpulse(mBodies[uint32_t(r.iSolverBodyA)], mBodies[uint32_t(r.iSolverBodyB)], r);
            }
            if (!changed) break;
        }
    }
}

// Solves one group from start to end: clears the rows, builds them, iterates, stores the contact
// impulses and writes the velocities back. The row and body arrays are reused by the next group,
// so nothing may point into them after the return.
void PSConstraintSolver::SolveGroup(PSManifold* const* manifolds, uint32_t manifoldCount,
                                    PSConstraint* const* constraints, uint32_t constraintCount, float step) {
    ++muiGroups;
    muiTally = 0;
    mJointRows.SetCount(0);
    mContactRows.SetCount(0);
    mFrictionRows.SetCount(0);
    mTouched.SetCount(0);
    InitGroup(manifolds, manifoldCount, constraints, constraintCount, step);
    IterateOnGroup();
    for (uint32_t i = 0; i < mContactRows.GetCount(); ++i) {
        PSSolverConstraint& r = mContactRows[i];
        // The stored impulse is what InitManifolds starts from the next time this point is solved.
        if (r.pPoint) r.pPoint->fAppliedImpulse = r.fAppliedImpulse;
    }
    for (uint32_t i = 0; i < mBodies.GetCount(); ++i) {
        if (mbSplitImpulse)
            mBodies[i].WriteBackVelocity(step);
        else
            mBodies[i].WriteBackVelocity();
    }
    // Bodies keep their index only during the group.
    for (uint32_t i = 0; i < mTouched.GetCount(); ++i) mTouched[i]->SetRigidBodySolverId(-1);
    mBodies.SetGrowth(512, 64, true);
    mBodies.SetCount(0);
    mJointRows.SetCount(0);
    mContactRows.SetCount(0);
    mFrictionRows.SetCount(0);
}
