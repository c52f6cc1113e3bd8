// Hinge, cone-twist and point-to-point joints: their rows for the solver.
#include "Engine/Physic/Constraints/PSConstraintJoints.h"

#include <cfloat>
#include <cmath>

#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/PSConstraintSolver.h"

namespace {

// Turns each joint's pose into solver rows in two steps: GetNbConstraintRows measures the angles
// and stores flags and corrections, then GetConstraintInfo reads them back. The count must
// therefore be taken first, for the same pose, or the limit rows will be stale. Rows 0 to 2 tie
// the pivots together; the hinge adds two alignment rows and perhaps a limit, the cone up to one
// swing and one twist row. The added rows fill in only angular parts and leave vNormal as it was
// handed in.
BUVector3 JtRotated(const PSRigidBody* b, const BUVector3& v) {
    BUVector3 out;
    b->GetTransform().TransformVector(out, v);
    return out;
}

BUMatrix JtWorldFrame(const BUMatrix& frame, const PSRigidBody* b) {
    BUMatrix out;
    frame.Multiply(out, b->GetTransform());
    return out;
}

// This is the inverse only for a unit quaternion.
BUQuaternion JtConj(const BUQuaternion& q) { return BUQuaternion(-q.x, -q.y, -q.z, q.w); }

BUQuaternion JtNormalised(const BUQuaternion& q) {
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(l > 0.0f)) return q;
    return BUQuaternion(q.x / l, q.y / l, q.z / l, q.w / l);
}

// Rounding can push a quaternion's w just past 1, where acos would return NaN.
float JtClamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// Hinge.

PSConstraintHinge::PSConstraintHinge(PSRigidBody* a, PSRigidBody* b, const BUMatrix& frameA, const BUMatrix& frameB,
                                     bool reference)
    : PSConstraint(kPSConstraintType_Hinge, a, b),
      mFrameA(frameA),
      mFrameB(frameB),
      mfReferenceSign(reference ? -1.0f : 1.0f),
      mucReference(reference ? 1 : 0) {}

PSConstraintHinge::PSConstraintHinge(PSRigidBody* a, const BUMatrix& frameA, bool reference)
    : PSConstraint(kPSConstraintType_Hinge, a),
      mFrameA(frameA),
      mFrameB(frameA),
      mfReferenceSign(reference ? -1.0f : 1.0f),
      mucReference(reference ? 1 : 0) {
    // Only the pivot is moved to world space; the axes stay as given in frameA.
    BUVector3 pivot = frameA.GetRow(3);
    if (a) a->GetTransform().TransformPoint(pivot, pivot);
    mFrameB.SetRow(3, pivot);
}

// Equal limits lock the hinge: the limit row is then active at any angle and pushes both ways.
void PSConstraintHinge::SetLimit(float low, float high) {
    mfLowerLimit = low;
    mfUpperLimit = high;
    mfBiasFactor = 0.3f;
    mfRelaxationFactor = 1.0f;
}

float PSConstraintHinge::GetHingeAngle() const {
    const BUVector3 r0 = JtRotated(mpBodyA, mFrameA.GetRow(0));
    const BUVector3 r1 = JtRotated(mpBodyA, mFrameA.GetRow(1));
    const BUVector3 s = JtRotated(mpBodyB, mFrameB.GetRow(1));
    const float y = s.Dot(r0), x = s.Dot(r1);
    // Approximates atan2(y, x) with one division. It is exact at multiples of 45 degrees: x 1, y 0
    // gives r 1 and angle 0, while x 0, y 1 gives r -1 and pi / 2. Between them it drifts, so a
    // true 0.524 (30 degrees) comes out near 0.575.
    const float c = 0.7853982f;
    const float ay = std::fabs(y);
    float angle;
    if (x >= 0.0f) {
        const float r = (x - ay) / (x + ay);
        angle = c - c * r;
    } else {
        const float r = (x + ay) / (ay - x);
        angle = 2.3561945f - c * r;
    }
    if (y < 0.0f) angle = -angle;
    return mfReferenceSign * angle;
}

uint32_t PSConstraintHinge::GetNbConstraintRows() {
    mfCurrentAngle = GetHingeAngle();
    mfLimitCorrection = 0.0f;
    muiHingeFlags &= ~kHinge_LimitSolved;
    // The initial limits, 1e30 and -1e30, fail this test, so a hinge is free until SetLimit. The
    // correction points back into the range: lower -0.5 and angle -0.7 give +0.2.
    if (mfLowerLimit <= mfUpperLimit) {
        if (mfCurrentAngle <= mfLowerLimit) {
            mfLimitCorrection = mfLowerLimit - mfCurrentAngle;
            muiHingeFlags |= kHinge_LimitSolved;
        } else if (mfCurrentAngle >= mfUpperLimit) {
            mfLimitCorrection = mfUpperLimit - mfCurrentAngle;
            muiHingeFlags |= kHinge_LimitSolved;
        }
    }
    return (muiHingeFlags & kHinge_LimitSolved) ? 6 : 5;
}

void PSConstraintHinge::GetConstraintInfo(PSConstraintInfo* info) {
    if (!info || !mpBodyA || !mpBodyB) return;
    const BUMatrix tA = JtWorldFrame(mFrameA, mpBodyA);
    const BUMatrix tB = JtWorldFrame(mFrameB, mpBodyB);
    const BUVector3 pA = mpBodyA->GetPosition(), pB = mpBodyB->GetPosition();
    WritePointRows(*info, tA.GetRow(3) - pA, pA, tB.GetRow(3) - pB, pB, false);
    const float k = info->fFps * info->fErp;
    const BUVector3 ax1 = tA.GetRow(2), p = tA.GetRow(0), q = tA.GetRow(1), ax2 = tB.GetRow(2);
    // The cross product of the two hinge axes is the rotation that would bring A's axis onto B's.
    // Its parts along p and q drive the two rows, leaving rotation about ax1 free.
    const BUVector3 u = ax1 ^ ax2;
    PSSolverConstraint& r3 = info->Row(3);
    r3.vRelPos1CrossNormal = p;
    r3.vRelPos2CrossNormal = -p;
    r3.fRhs = k * u.Dot(p);
    PSSolverConstraint& r4 = info->Row(4);
    r4.vRelPos1CrossNormal = q;
    r4.vRelPos2CrossNormal = -q;
    r4.fRhs = k * u.Dot(q);
    if (!(muiHingeFlags & kHinge_LimitSolved)) return;
    // The angle was measured with the reference sign applied; applying it again turns the
    // correction back into a rotation about ax1.
    const float L = mfLimitCorrection * mfReferenceSign;
    const int side = L > 0.0f ? 1 : 2;
    PSSolverConstraint& r5 = info->Row(5);
    r5.vRelPos1CrossNormal = ax1;
    r5.vRelPos2CrossNormal = -ax1;
    float err = k * L;
    r5.fCfm = 0.0f;
    if (mfLowerLimit == mfUpperLimit) {
        r5.fLowerLimit = -FLT_MAX;
        r5.fUpperLimit = FLT_MAX;
    } else if (side == 1) {
        r5.fLowerLimit = 0.0f;
        r5.fUpperLimit = FLT_MAX;
    } else {
        r5.fLowerLimit = -FLT_MAX;
        r5.fUpperLimit = 0.0f;
    }
    const float b = mfRelaxationFactor;
    if (b > 0.0f) {
        // v is the relative spin about ax1. If it runs further into the limit, the target is
        // raised to at least stop it: err 1.2 with v -3 and b 1 becomes 3, and the bias of 0.3
        // makes fRhs 0.9.
        const float v = mpBodyA->GetAngularVelocity().Dot(ax1) - mpBodyB->GetAngularVelocity().Dot(ax1);
        if (side == 1 && v < 0.0f && err < -b * v) err = -b * v;
        if (side == 2 && v > 0.0f && err > -b * v) err = -b * v;
    }
    r5.fRhs = err * mfBiasFactor;
}

// Cone.

PSConstraintCone::PSConstraintCone(PSRigidBody* a, PSRigidBody* b, const BUMatrix& frameA, const BUMatrix& frameB)
    : PSConstraint(kPSConstraintType_Cone, a, b), mFrameA(frameA), mFrameB(frameB) {}

void PSConstraintCone::SetLimit(float swing1, float swing2, float twist) {
    mfSwingSpan1 = swing1;
    mfSwingSpan2 = swing2;
    mfTwistSpan = twist;
    mfLimitSoftness = 0.5f;
    mfBiasFactor = 0.3f;
    mfRelaxationFactor = 1.0f;
}

// Finds the ellipse's radius in the direction of the swing: swing about y is limited by span 2,
// swing about z by span 1. For spans 1 and 0.5 and an axis halfway between, m is 1, n is 4 + 1 = 5
// and the limit is sqrt(2 / 5), about 0.632.
void PSConstraintCone::ComputeConeLimitInfo(const BUQuaternion& q, float& angle, BUVector3& axis, float& limit) const {
    angle = 2.0f * std::acos(JtClamp1(q.w));
    // With no swing, axis and limit keep the caller's values.
    if (angle <= FLT_EPSILON) return;
    axis = BUVector3(q.x, q.y, q.z);
    if (axis.LengthSq() > 0.0f) axis.Normalize();
    limit = mfSwingSpan1;
    const float e = axis.y, f = -axis.z;
    if (std::fabs(e) > FLT_EPSILON) {
        const float m = (f * f) / (e * e);
        const float n = 1.0f / (mfSwingSpan2 * mfSwingSpan2) + m / (mfSwingSpan1 * mfSwingSpan1);
        limit = std::sqrt((1.0f + m) / n);
    }
}

void PSConstraintCone::ComputeTwistLimitInfo(const BUQuaternion& q, float& angle, BUVector3& axis) const {
    angle = 2.0f * std::acos(JtClamp1(q.w));
    BUVector3 v(q.x, q.y, q.z);
    // q and -q are the same rotation, so the shorter way round is taken: w -0.5 gives 4.19, which
    // becomes 2.09 about the reversed axis.
    if (angle > 3.1415927f) {
        angle = 2.0f * std::acos(JtClamp1(-q.w));
        v = -v;
    }
    axis = v;
    if (angle > FLT_EPSILON && axis.LengthSq() > 0.0f) axis.Normalize();
}

// Scales z by span 2 / span 1, keeps its sign and renormalises, so the push follows the ellipse's
// normal. Equal spans change nothing.
void PSConstraintCone::AdjustSwingAxisToUseEllipseNormal(BUVector3& axis) const {
    if (!(std::fabs(axis.y) > FLT_EPSILON)) return;
    const float g = (mfSwingSpan2 / mfSwingSpan1) * ((-axis.z) / axis.y);
    axis.z = (-axis.z > 0.0f) ? -std::fabs(g * axis.y) : std::fabs(g * axis.y);
    if (axis.LengthSq() > 0.0f) axis.Normalize();
}

void PSConstraintCone::CalculateAngleInfo() {
    mfSwingCorrection = 0.0f;
    mucSolveSwing = 0;
    mucSolveTwist = 0;
    if (!mpBodyA || !mpBodyB) return;
    BUQuaternion qTA, qFA, qTB, qFB;
    mpBodyA->GetTransform().ToQuat(qTA);
    mFrameA.ToQuat(qFA);
    mpBodyB->GetTransform().ToQuat(qTB);
    mFrameB.ToQuat(qFB);
    const BUQuaternion qA = qTA * qFA, qB = qTB * qFB;
    // A's joint frame seen from B's. It is split below into a swing that carries the x axis to its
    // new direction and the twist about x that remains.
    const BUQuaternion qAB = JtConj(qB) * qA;
    const BUVector3 twistAxis(1.0f, 0.0f, 0.0f);
    BUVector3 c;
    qAB.Rotate(c, twistAxis);
    if (c.LengthSq() > 0.0f) c.Normalize();
    BUQuaternion qCone;
    qCone.ShortestArcQuat(twistAxis, c);
    qCone = JtNormalised(qCone);
    const BUQuaternion qTwist = JtNormalised(JtConj(qCone) * qAB);
    // Below this threshold no swing row is made, which also keeps the divisions by the spans away
    // from zero.
    if (mfSwingSpan1 >= mfFixThresh && mfSwingSpan2 >= mfFixThresh) {
        float angle = 0.0f, limit = 0.0f;
        BUVector3 axis(0.0f, 0.0f, 0.0f);
        ComputeConeLimitInfo(qCone, angle, axis, limit);
        // Softness starts the correction before the full limit: limit 0.8 and softness 0.5 act
        // from 0.4, so an angle of 0.6 stores 0.2.
        if (angle > limit * mfLimitSoftness) {
            mucSolveSwing = 1;
            mfSwingCorrection = angle - limit * mfLimitSoftness;
            AdjustSwingAxisToUseEllipseNormal(axis);
            // The axis goes from B's frame to world space, negated so that a positive impulse
            // turns A back.
            qB.Rotate(mvSwingAxis, -axis);
        }
    }
    // A negative twist span switches the twist limit off.
    if (mfTwistSpan >= 0.0f) {
        BUVector3 axis(0.0f, 0.0f, 0.0f);
        ComputeTwistLimitInfo(qTwist, mfTwistAngle, axis);
        if (mfTwistAngle > mfTwistSpan * mfLimitSoftness) {
            mucSolveTwist = 1;
            mfTwistCorrection = mfTwistAngle - mfTwistSpan * mfLimitSoftness;
            qB.Rotate(mvTwistAxis, -axis);
        }
    } else {
        mfTwistAngle = 0.0f;
    }
}

uint32_t PSConstraintCone::GetNbConstraintRows() {
    CalculateAngleInfo();
    return 3u + (mucSolveSwing ? 1u : 0u) + (mucSolveTwist ? 1u : 0u);
}

void PSConstraintCone::GetConstraintInfo(PSConstraintInfo* info) {
    if (!info || !mpBodyA || !mpBodyB) return;
    const BUVector3 pA = mpBodyA->GetPosition(), pB = mpBodyB->GetPosition();
    WritePointRows(*info, JtRotated(mpBodyA, mFrameA.GetRow(3)), pA, JtRotated(mpBodyB, mFrameB.GetRow(3)), pB, true);
    // Rows are numbered as they are used, so twist takes row 3 when there is no swing row,
    // matching the count returned earlier.
    uint32_t row = 3;
    const float relax2 = mfRelaxationFactor * mfRelaxationFactor;
    if (mucSolveSwing) {
        PSSolverConstraint& r = info->Row(row++);
        const BUVector3 a = mvSwingAxis * relax2;
        r.vRelPos1CrossNormal = a;
        r.vRelPos2CrossNormal = -a;
        // Unlike the hinge rows this leaves out fErp: a correction of 0.2 at 60 fps and bias 0.3
        // gives 3.6.
        r.fRhs = mfSwingCorrection * info->fFps * mfBiasFactor;
        r.fCfm = 0.0f;
        r.fLowerLimit = 0.0f;
        r.fUpperLimit = FLT_MAX;
    }
    if (mucSolveTwist) {
        PSSolverConstraint& r = info->Row(row++);
        const BUVector3 a = mvTwistAxis * relax2;
        r.vRelPos1CrossNormal = a;
        r.vRelPos2CrossNormal = -a;
        r.fRhs = mfTwistCorrection * info->fFps * mfBiasFactor;
        r.fCfm = 0.0f;
        // A zero span holds the twist in both directions, while a positive one only pushes it
        // back.
        if (mfTwistSpan > 0.0f) {
            r.fLowerLimit = mfTwistCorrection > 0.0f ? 0.0f : -FLT_MAX;
            r.fUpperLimit = mfTwistCorrection > 0.0f ? FLT_MAX : 0.0f;
        } else {
            r.fLowerLimit = -FLT_MAX;
            r.fUpperLimit = FLT_MAX;
        }
    }
}

// Point to point.

PSConstraintPointToPoint::PSConstraintPointToPoint(PSRigidBody* a, PSRigidBody* b, const BUVector3& pivotA,
                                                   const BUVector3& pivotB)
    : PSConstraint(kPSConstraintType_PointToPoint, a, b), mvPivotA(pivotA), mvPivotB(pivotB) {}

PSConstraintPointToPoint::PSConstraintPointToPoint(PSRigidBody* a, const BUVector3& pivotA)
    : PSConstraint(kPSConstraintType_PointToPoint, a), mvPivotA(pivotA), mvPivotB(pivotA) {
    // Without a body the pivot stays as given.
    if (a) a->GetTransform().TransformPoint(mvPivotB, pivotA);
}

void PSConstraintPointToPoint::GetConstraintInfo(PSConstraintInfo* info) {
    if (!info || !mpBodyA || !mpBodyB) return;
    // The pivots are only rotated here because WritePointRows adds the body positions itself.
    WritePointRows(*info, JtRotated(mpBodyA, mvPivotA), mpBodyA->GetPosition(), JtRotated(mpBodyB, mvPivotB),
                   mpBodyB->GetPosition(), false);
}
