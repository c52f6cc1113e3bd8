// PSConstraint: a joint between two rigid bodies, or one rigid body and the world (the physics
// manager's static environment body stands in for the world). Each joint describes itself to
// the constraint solver as a few rows, evaluated again at every substep: GetNbConstraintRows
// first, then GetConstraintInfo writes the rows through a typed view.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class PSRigidBody;
struct PSSolverConstraint;

enum PSConstraintType_e : uint8_t {
    kPSConstraintType_Hinge = 0,
    kPSConstraintType_PointToPoint = 1,
    kPSConstraintType_Cone = 2,
};

// The rows of one joint as the solver hands them over: row k's first linear axis (body B uses
// its negation), both angular axes, the error as a velocity, cfm and limits.
struct PSConstraintInfo {
    float fFps = 60.0f;
    float fErp = 0.2f;
    PSSolverConstraint* pRows = nullptr;
    uint32_t uiRowCount = 0;

    // Row k of the joint; a row past the prepared ones writes into a scratch row.
    PSSolverConstraint& Row(uint32_t k);
};

class PSConstraint {
public:
    // One-body joint: the second body is the static environment body.
    PSConstraint(PSConstraintType_e type, PSRigidBody* a);
    PSConstraint(PSConstraintType_e type, PSRigidBody* a, PSRigidBody* b);
    virtual ~PSConstraint() = default;
    PSConstraint(const PSConstraint&) = delete;
    PSConstraint& operator=(const PSConstraint&) = delete;

    virtual uint32_t GetNbConstraintRows() = 0;
    virtual void GetConstraintInfo(PSConstraintInfo* info) = 0;

    PSConstraintType_e GetType() const { return meType; }
    PSRigidBody* GetBodyA() const { return mpBodyA; }
    PSRigidBody* GetBodyB() const { return mpBodyB; }
    // 0xFFFF when disabled or inactive; otherwise the island tag of the first body.
    uint16_t GetIslandTag() const;
    uint16_t GetActive() const { return musActive; }
    void SetActive(uint16_t a) { musActive = a; }
    uint16_t GetEnabled() const { return musEnabled; }
    void SetEnabled(uint16_t e) { musEnabled = e; }
    // Debug drawing request: kept for the facade, never drawn by the physics.
    void SetDrawInfo(uint8_t flag, float size) {
        mucDrawFlag = flag;
        mfDrawSize = size;
    }
    uint8_t GetDrawFlag() const { return mucDrawFlag; }
    float GetDrawSize() const { return mfDrawSize; }

    // The fraction of a motor's velocity that may be applied near a limit.
    static float GetMotorFactor(float position, float lower, float upper, float velocity, float timeFactor);

protected:
    // Writes rows 0 to 2 tying the two world pivots together (k = fps x erp).
    static void WritePointRows(PSConstraintInfo& info, const BUVector3& a1, const BUVector3& pA, const BUVector3& a2,
                               const BUVector3& pB, bool infiniteLimits);

    PSConstraintType_e meType;
    uint16_t musActive = 0;
    uint16_t musEnabled = 1;
    PSRigidBody* mpBodyA;
    PSRigidBody* mpBodyB;
    uint8_t mucDrawFlag = 0;
    float mfDrawSize = 1.0f;
};
