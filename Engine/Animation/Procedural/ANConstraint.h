// Cone constraints of aimed bones: an elliptical cone around one axis of the bone's rest
// orientation (half angles a and b) with a twist limit, read from the skeleton's constraint
// groups or summed over a chain of bones.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"

class ANAnimationHandler;
class ANProcTargetInfo;

// One computation's work record.
struct ANConstraintUpdate {
    BUVector3 avAxes[3];
    BUVector3 vPosition;
    BUVector3 vAim;
    BUVector3 vDesired;
    float fConeAngle = 0.0f;
    float fTwistAngle = 0.0f;
    uint32_t uiAxis = 1;
    uint32_t uiOther = 0;
};

class ANConstraintCone {
public:
    uint32_t uiAxis = 1;
    float fTwistLimit = 0.0f;
    float fA = 0.0f;
    float fB = 0.0f;
    float fInner = 0.0f;

    // Sums other into this cone; false when their axes differ.
    bool Add(const ANConstraintCone& other);
    // The boundary direction at angle phi around the axis, as a vector of the given length in
    // the bone's rest frame.
    void GetPointForAngle(float phi, BUVector3& out, float length) const;
    // The same for the direction whose angle phi has cosine c and sine s.
    void GetPointForDirection(float c, float s, BUVector3& out, float length) const;
    void ComputeRotation(ANAnimationHandler& handler, ANProcTargetInfo& info, ANConstraintUpdate& update, bool atMode) const;
    void ComputeTwist(const BUMatrix& rest, ANConstraintUpdate& update) const;
    void ComputeCone(const BUMatrix& rest, ANConstraintUpdate& update) const;
    void ComputeConeNoAt(const BUMatrix& rest, const BUVector3& target, ANConstraintUpdate& update) const;
};

class ANConstraint : public ANConstraintCone {
public:
    enum : uint32_t { kKind_Cone = 0x1, kKind_Second = 0x2, kKind_Third = 0x4 };
    // Skeleton constraint entry flags.
    enum : uint32_t { kEntry_Third = 0x1, kEntry_Second = 0x2, kEntry_Cone = 0x4 };
    uint32_t uiKind = 0;

    // From the skeleton's constraint group set; false when it holds no entry for the bone.
    bool Init(ANAnimationHandler& handler, uint32_t bone, int32_t set, bool useChildAxis);
    bool Init(ANAnimationHandler& handler, const ANConstraintCone& cone);
    void ComputeRotation(ANAnimationHandler& handler, ANProcTargetInfo& info, ANConstraintUpdate& update, bool atMode) const;
};
