// PSConstraintSolver: the sequential impulse solver of one awake island. Each contact point is
// a non-penetration row and one friction row; joints add the rows they describe. Rows are
// relaxed one after another for a few passes; penetration is corrected by separate push
// velocities (split impulse) so that pushing bodies apart adds no energy.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "BaseUtils/Math/BUVector3.h"

class PSConstraint;
class PSManifold;
class PSRigidBody;
struct PSManifoldPoint;
struct PSSortedManifold;

// The solver's view of one body during a group.
struct PSSolverBody {
    BUVector3 vDeltaLinearVelocity{0.0f, 0.0f, 0.0f};
    BUVector3 vDeltaAngularVelocity{0.0f, 0.0f, 0.0f};
    BUVector3 vPushVelocity{0.0f, 0.0f, 0.0f};
    BUVector3 vTurnVelocity{0.0f, 0.0f, 0.0f};
    float fAngularFactor = 1.0f;
    float fInvMass = 0.0f;
    PSRigidBody* pBody = nullptr;
    float fMaxContactImpulse = 0.0f;

    void ApplyImpulse(const BUVector3& linear, const BUVector3& angular, float magnitude) {
        vDeltaLinearVelocity += linear * magnitude;
        vDeltaAngularVelocity += angular * (magnitude * fAngularFactor);
    }
    // Velocities plus deltas into the body (primitive bodies clamped to 100 and 30 pi).
    void WriteBackVelocity();
    // The same, then the push velocities integrated into the body's transform.
    void WriteBackVelocity(float step);
};

// One solver row (contact, friction or joint): typed fields, no stride arithmetic.
struct PSSolverConstraint {
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};
    BUVector3 vRelPos1CrossNormal{0.0f, 0.0f, 0.0f};  // angular axis A
    BUVector3 vRelPos2CrossNormal{0.0f, 0.0f, 0.0f};  // angular axis B
    BUVector3 vAngularComponentA{0.0f, 0.0f, 0.0f};
    BUVector3 vAngularComponentB{0.0f, 0.0f, 0.0f};
    float fAppliedPushImpulse = 0.0f;
    float fAppliedImpulse = 0.0f;
    float fFriction = 0.0f;
    float fJacDiagABInv = 0.0f;
    float fRhs = 0.0f;
    float fRhsPenetration = 0.0f;
    float fCfm = 0.0f;
    float fLowerLimit = 0.0f;
    float fUpperLimit = 0.0f;
    float fInvMassA = 0.0f;
    float fInvMassB = 0.0f;
    int32_t iSolverBodyA = 0;
    int32_t iSolverBodyB = 0;
    int32_t iLinkedRow = -1;
    PSManifoldPoint* pPoint = nullptr;
};

// Owned by the physics manager. Main thread.
class PSConstraintSolver {
public:
    static constexpr uint32_t kIterations = 10;
    static constexpr float kLeastSquaresResidual = 0.0001f;
    // Split impulses correct penetrations deeper than this (a negative distance); shallower
    // ones, the resting contacts, are corrected in the velocity rows. Pushing resting contacts
    // apart by push velocities left the velocities without the restoring term, so stacks and
    // heaps of turning boxes never came to rest.
    static constexpr float kSplitPenetrationThreshold = -0.04f;

    PSConstraintSolver();
    PSConstraintSolver(const PSConstraintSolver&) = delete;
    PSConstraintSolver& operator=(const PSConstraintSolver&) = delete;

    // Solves a run of manifolds and a run of joints of one island over one substep.
    void SolveGroup(PSManifold* const* manifolds, uint32_t manifoldCount, PSConstraint* const* constraints,
                    uint32_t constraintCount, float step);

    // Passes for a contact tally without joint rows: 1 for 1, 3 for 2, 5 for 0, 3 or 4, else 10.
    static uint32_t PassesFromTally(uint32_t tally);

    uint32_t GetGroupsSolved() const { return muiGroups; }
    // Of the last group: passes run, the pass limit and the contact tally.
    uint32_t GetLastPasses() const { return muiLastPasses; }
    uint32_t GetLastPassLimit() const { return muiLastPassLimit; }
    uint32_t GetLastTally() const { return muiTally; }
    bool mbSplitImpulse = true;

private:
    void InitGroup(PSManifold* const* manifolds, uint32_t m, PSConstraint* const* constraints, uint32_t c, float step);
    // The rows of the group's joints, before the contacts.
    void InitConstraints(PSConstraint* const* constraints, uint32_t count, float step);
    void InitManifolds(PSManifold* const* manifolds, uint32_t m, float step);
    void IterateOnGroup();
    int32_t GetSolverBodyId(PSRigidBody* b);
    void AddFrictionConstraint(const BUVector3& t, int32_t a, int32_t b, uint32_t contactRow, PSManifoldPoint& p,
                               const BUVector3& r1, const BUVector3& r2, PSRigidBody* A, PSRigidBody* B, float invA,
                               float invB, const BUMatrix3& IA, const BUMatrix3& IB);
    bool ResolveSingleConstraintGeneric(PSSolverBody& A, PSSolverBody& B, PSSolverConstraint& row);
    bool ResolveSingleConstraintRowLowerLimit(PSSolverBody& A, PSSolverBody& B, PSSolverConstraint& row);
    bool ResolveSplitImpulse(PSSolverBody& A, PSSolverBody& B, PSSolverConstraint& row);

    BUArray<PSSolverBody> mBodies;
    BUArray<PSSolverConstraint> mJointRows;
    BUArray<PSSolverConstraint> mContactRows;
    BUArray<PSSolverConstraint> mFrictionRows;
    BUArray<uint32_t> mContactOrder;
    BUArray<uint32_t> mFrictionOrder;
    uint32_t muiTally = 0;
    uint32_t muiGroups = 0;
    uint32_t muiLastPasses = 0;
    uint32_t muiLastPassLimit = 0;
    BUArray<PSRigidBody*> mTouched;
};
