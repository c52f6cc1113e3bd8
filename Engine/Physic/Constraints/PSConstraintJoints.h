// The three joints: a hinge (one rotation axis, optional angle limits), a cone-twist ball joint
// (swing inside an elliptic cone, twist within a span) and a point-to-point ball joint.
// Frames follow the row-vector convention: rows 0 to 2 are axes, row 3 the pivot.
#pragma once

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUQuaternion.h"
#include "Engine/Physic/Constraints/PSConstraint.h"

class PSConstraintHinge : public PSConstraint {
public:
    static constexpr uint32_t kHinge_LimitSolved = 0x100;

    PSConstraintHinge(PSRigidBody* a, PSRigidBody* b, const BUMatrix& frameA, const BUMatrix& frameB, bool reference);
    // Against the world: frame in B is frame A with its pivot moved to its world position.
    PSConstraintHinge(PSRigidBody* a, const BUMatrix& frameA, bool reference);

    uint32_t GetNbConstraintRows() override;
    void GetConstraintInfo(PSConstraintInfo* info) override;

    // Signed angle of B's frame about the hinge axis (a division-only arc tangent).
    float GetHingeAngle() const;
    // A lower limit above the upper one means no limit; resets bias 0.3 and relaxation 1.0.
    void SetLimit(float low, float high);

    float GetLowerLimit() const { return mfLowerLimit; }
    float GetUpperLimit() const { return mfUpperLimit; }
    float GetCurrentAngle() const { return mfCurrentAngle; }
    uint32_t GetHingeFlags() const { return muiHingeFlags; }
    const BUMatrix& GetFrameA() const { return mFrameA; }
    const BUMatrix& GetFrameB() const { return mFrameB; }
    bool IsReference() const { return mucReference != 0; }

private:
    BUMatrix mFrameA;
    BUMatrix mFrameB;
    uint32_t muiHingeFlags = 0;
    float mfLowerLimit = 1e30f;
    float mfUpperLimit = -1e30f;
    float mfBiasFactor = 0.3f;
    float mfRelaxationFactor = 1.0f;
    float mfLimitCorrection = 0.0f;
    float mfReferenceSign = 1.0f;
    float mfCurrentAngle = 0.0f;
    uint8_t mucReference = 0;
};

class PSConstraintCone : public PSConstraint {
public:
    PSConstraintCone(PSRigidBody* a, PSRigidBody* b, const BUMatrix& frameA, const BUMatrix& frameB);

    uint32_t GetNbConstraintRows() override;
    void GetConstraintInfo(PSConstraintInfo* info) override;

    // Sets the spans and resets softness 0.5, bias 0.3 and relaxation 1.0.
    void SetLimit(float swing1, float swing2, float twist);
    void CalculateAngleInfo();
    void ComputeConeLimitInfo(const BUQuaternion& q, float& angle, BUVector3& axis, float& limit) const;
    void ComputeTwistLimitInfo(const BUQuaternion& q, float& angle, BUVector3& axis) const;
    void AdjustSwingAxisToUseEllipseNormal(BUVector3& axis) const;

    bool IsSwingLimitSolved() const { return mucSolveSwing != 0; }
    bool IsTwistLimitSolved() const { return mucSolveTwist != 0; }
    float GetTwistAngle() const { return mfTwistAngle; }
    float GetSwingCorrection() const { return mfSwingCorrection; }
    const BUMatrix& GetFrameA() const { return mFrameA; }
    const BUMatrix& GetFrameB() const { return mFrameB; }

private:
    BUMatrix mFrameA;
    BUMatrix mFrameB;
    BUVector3 mvSwingAxis{0.0f, 0.0f, 0.0f};
    BUVector3 mvTwistAxis{0.0f, 0.0f, 0.0f};
    float mfSwingCorrection = 0.0f;
    float mfTwistCorrection = 0.0f;
    float mfSwingSpan1 = 1e30f;
    float mfSwingSpan2 = 1e30f;
    float mfTwistSpan = 1e30f;
    float mfFixThresh = 0.05f;
    float mfLimitSoftness = 0.5f;
    float mfBiasFactor = 0.3f;
    float mfRelaxationFactor = 1.0f;
    float mfTwistAngle = 0.0f;
    uint8_t mucSolveTwist = 0;
    uint8_t mucSolveSwing = 0;
};

class PSConstraintPointToPoint : public PSConstraint {
public:
    PSConstraintPointToPoint(PSRigidBody* a, PSRigidBody* b, const BUVector3& pivotA, const BUVector3& pivotB);
    // Against the world: pivot in B is pivot A's world position at construction.
    PSConstraintPointToPoint(PSRigidBody* a, const BUVector3& pivotA);

    uint32_t GetNbConstraintRows() override { return 3; }
    void GetConstraintInfo(PSConstraintInfo* info) override;

    const BUVector3& GetPivotA() const { return mvPivotA; }
    const BUVector3& GetPivotB() const { return mvPivotB; }

private:
    BUVector3 mvPivotA;
    BUVector3 mvPivotB;
};
