// Joint base: island tag, motor factor and the three point rows every joint starts with.
#include "Engine/Physic/Constraints/PSConstraint.h"

#include <cfloat>

#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/PSConstraintSolver.h"
#include "Engine/Physic/PSPhysicMgr.h"

namespace {
// Supplies what the joints share: a fallback row for the solver view, the choice of second body,
// the island tag and the three rows that hold two pivots together. A joint's GetConstraintInfo
// calls WritePointRows first, which reaches the solver's rows through Row, and then adds its own
// from row 3 on. The scratch row is shared by all joints and its contents are never read back
// here.
PSSolverConstraint gConstraintScratchRow;
}

PSSolverConstraint& PSConstraintInfo::Row(uint32_t k) {
    // The scratch row is reset at each fallback, so a reference to it should not be kept across
    // calls.
    if (!pRows || k >= uiRowCount) {
        gConstraintScratchRow = PSSolverConstraint{};
        return gConstraintScratchRow;
    }
    return pRows[k];
}

// Without a physics manager body B stays null.
PSConstraint::PSConstraint(PSConstraintType_e type, PSRigidBody* a)
    : meType(type), mpBodyA(a), mpBodyB(gpPhysicMgrPtr ? &gpPhysicMgrPtr->GetStaticEnvBody() : nullptr) {}

PSConstraint::PSConstraint(PSConstraintType_e type, PSRigidBody* a, PSRigidBody* b)
    : meType(type), mpBodyA(a), mpBodyB(b) {}

uint16_t PSConstraint::GetIslandTag() const {
    // musActive starts at 0, so a new joint reports 0xFFFF until SetActive is called.
    if (musEnabled == 0 || musActive == 0 || !mpBodyA) return 0xFFFF;
    return mpBodyA->GetIslandTagCopy();
}

float PSConstraint::GetMotorFactor(float position, float lower, float upper, float velocity, float timeFactor) {
    if (lower > upper) return 1.0f;
    if (lower == upper) return 0.0f;
    // d is the travel in one step. With lower 0, position 0.1, velocity -12 and timeFactor 60, d
    // is -0.2 and the factor is -0.1 / -0.2 = 0.5, which ends the step exactly on the limit.
    const float d = velocity / timeFactor;
    if (d < 0.0f) {
        if (position >= lower && position < lower - d) return (lower - position) / d;
        return position >= lower ? 1.0f : 0.0f;
    }
    if (d > 0.0f) {
        if (position <= upper && position > upper - d) return (upper - position) / d;
        return position > upper ? 0.0f : 1.0f;
    }
    return 0.0f;
}

void PSConstraint::WritePointRows(PSConstraintInfo& info, const BUVector3& a1, const BUVector3& pA,
                                  const BUVector3& a2, const BUVector3& pB, bool infiniteLimits) {
    // At 60 fps and erp 0.2, k is 12, so a pivot gap of 0.1 asks for a closing velocity of 1.2.
    const float k = info.fFps * info.fErp;
    const BUVector3 axes[3] = {BUVector3(1.0f, 0.0f, 0.0f), BUVector3(0.0f, 1.0f, 0.0f), BUVector3(0.0f, 0.0f, 1.0f)};
    // Cross-product rows of a1 and the negated ones of a2.
    const BUVector3 c1[3] = {BUVector3(0.0f, a1.z, -a1.y), BUVector3(-a1.z, 0.0f, a1.x), BUVector3(a1.y, -a1.x, 0.0f)};
    const BUVector3 c2[3] = {BUVector3(0.0f, -a2.z, a2.y), BUVector3(a2.z, 0.0f, -a2.x), BUVector3(-a2.y, a2.x, 0.0f)};
    // a1 and a2 are world-oriented arms from each body's position to its pivot.
    const BUVector3 wA = a1 + pA, wB = a2 + pB;
    const float err[3] = {wB.x - wA.x, wB.y - wA.y, wB.z - wA.z};
    for (uint32_t i = 0; i < 3; ++i) {
        PSSolverConstraint& r = info.Row(i);
        r.vNormal = axes[i];
        r.vRelPos1CrossNormal = c1[i];
        r.vRelPos2CrossNormal = c2[i];
        r.fRhs = k * err[i];
        // Otherwise the limits stay as the rows were handed in.
        if (infiniteLimits) {
            r.fLowerLimit = -FLT_MAX;
            r.fUpperLimit = FLT_MAX;
        }
    }
}
