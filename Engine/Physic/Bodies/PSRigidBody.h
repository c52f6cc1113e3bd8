// PSRigidBody: the abstract rigid body. It owns a collision model, its physic parameters,
// velocities, force and torque accumulators, mass and inertia, its modules sorted by priority,
// the joints that reference it and six environment manifolds. It integrates its velocities and
// transform, decides when it may sleep and hands its collision stages to its modules.
//
// Two behaviours are kept as they were tuned, and callers must know them:
// - damping is applied per velocity update, not per second: each UpdateVelocity multiplies the
//   velocities by (1 - d)^(1/60) whatever dt, so 60 updates remove the fraction d;
// - the world's substeps last a whole unscaled frame time and lag one frame behind the time
//   accumulator (PSPhysicMgr::Update), so a body moves by the previous frames' time.
#pragma once

#include <cfloat>
#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Bodies/PSBody.h"
#include "Engine/Physic/PSColModelBC.h"

class GOGameObj;
class PSConstraint;
class PSManifold;
class PSModule;

// Main thread (the physics step).
class PSRigidBody : public PSBody {
public:
    // Physic flags.
    static constexpr uint32_t kPhys_Rotation = 0x2;
    static constexpr uint32_t kPhys_EnvPhysics = 0x8;
    static constexpr uint32_t kPhys_DynamicOnParent = 0x20;
    static constexpr uint32_t kPhys_NoTimeScale = 0x40;
    static constexpr uint32_t kPhys_NoModulesAsleep = 0x80;
    static constexpr uint32_t kPhys_KeyBelowThreshold = 0x100;
    static constexpr uint32_t kPhys_Copied = 0x40000;
    static constexpr uint32_t kPhys_PrimsMoved = 0x80000;
    static constexpr uint32_t kPhys_Placed = 0x100000;
    static constexpr uint32_t kPhys_InfiniteMass = 0x200000;
    static constexpr uint32_t kPhys_FixedOnParent = 0x400000;
    static constexpr uint32_t kPhys_HasConstraints = 0x800000;
    static constexpr uint32_t kPhys_FollowDriven = 0x1000000;
    static constexpr uint32_t kPhys_ComSet = 0x2000000;
    static constexpr uint32_t kPhys_ComCached = 0x4000000;
    static constexpr uint32_t kPhys_Fixed = 0x8000000;
    static constexpr uint32_t kPhys_Scaled = 0x10000000;
    static constexpr uint32_t kPhys_QueryRecomputed = 0x20000000;
    static constexpr uint32_t kPhys_TransformChanged = 0x80000000;
    // The bits game code may set and clear through the facade.
    static constexpr uint32_t kPhys_GameMask = 0x6003FFFF;

    static constexpr uint32_t kEnvManifolds = 6;

    PSRigidBody();
    // Removes the world's joints on this body, destroys its modules, frees its arrays.
    ~PSRigidBody() override;

    void UpdateDeactivation(float dt, float scale) override;
    virtual bool IsRigidBodyRegistered() const = 0;
    virtual void* GetRigidBodyBroadPhaseHandle() = 0;
    virtual void RigidBodyPrecalcData() = 0;
    virtual void RigidBodyUpdateTransform(float dt) = 0;
    virtual void Translate(const BUVector3& d) = 0;
    virtual void ResetTransform() = 0;
    virtual void ResetPositions() = 0;
    virtual void ResetRotations(bool unused) = 0;
    virtual void FetchCenterOfMass(BUVector3& world, BUVector3& local) = 0;
    virtual void CalculateInertiaTensor() = 0;
    virtual void CalculateTransform() = 0;

    // Parameters and mass.
    // Takes a parameter record: null, a wrong tag or a size below the fixed part is refused
    // (false, a line in the physics channel); the two trailing fields only when the size covers
    // them.
    bool SetPhysicParams(const PSPhysicParams* params);
    const PSPhysicParams& GetPhysicParams() const { return mParams; }
    // A mass of 0, below 0 or FLT_MAX (or above) makes the body infinitely heavy.
    void SetMass(float m);
    void CalculateInertiaFromNewMass();
    void InitMassFromPrimitives();
    void DistributeMassOverPrimitives(float m);
    void FetchCenterOfMassFromColModel(BUVector3& world, BUVector3& local);
    void FetchCenterOfMassLocal(BUVector3& out) const { out = mvLocalCom; }
    void SetCenterOfMass(const BUVector3& local);
    // Drops a centre set by SetCenterOfMass: the centre is computed from the model again.
    void ClearCenterOfMass();
    void CalculateWorldInertia();
    float GetMass() const { return mfMass; }
    float GetInvMass() const { return mfInvMass; }
    // Sets or clears physic flag 0x200000 by the rule of SetMass.
    void RefreshInfiniteMassFlag();

    // Motion.
    void ApplyWorldImpulse(const BUVector3& j);
    void ApplyWorldImpulse(const BUVector3& j, const BUVector3& p);
    void ApplyBodyWorldImpulse(const BUVector3& j, const BUVector3& r);
    BUVector3 GetVelocityInLocalPoint(const BUVector3& r) const;
    void UpdateVelocity(float dt);
    bool IntegrateTransform(const BUMatrix& m, const BUVector3& v, const BUVector3& w, float dt, BUMatrix& out) const;
    void UpdateNewTransform(float dt);
    void RigidBodyApplyAndIntegrateForces(float dt);
    // Empties the force and torque accumulators (the end of a step; group members through their
    // group's collidable).
    void ClearForceAccumulators() {
        mvForceAcc = BUVector3(0.0f, 0.0f, 0.0f);
        mvTorqueAcc = BUVector3(0.0f, 0.0f, 0.0f);
    }

    // Stages.
    void RigidBodyPreCollisionUpdate(float dt);
    void RigidBodyPostCollisionUpdate(float dt);
    void RigidBodyFinalCollisionUpdate(float dt);
    uint32_t RigidBodyCollisionUpdate(PSManifold* manifold, float dt, uint32_t& word);
    void RigidBodyResetMovedPrimitives();
    void StoreRigidBodyEndOfPhysicData();

    // Modules (not owned until added; destroyed with the body).
    bool AddModule(PSModule* module);
    void RemoveModule(PSModule* module);
    void ChangeModulePriority(PSModule* module, uint32_t priority);
    void SortModuleFromPriorities();
    void UpdateShouldExecutePhysModules();
    bool IsMoveByAnimEnabled(bool& present, bool& enabled) const;
    void DoAction(uint32_t action, void* data);
    uint32_t GetModuleCount() const { return mModules.GetCount(); }
    PSModule* GetModule(uint32_t i) const { return mModules[i]; }
    // Head of stage list 0 pre, 1 update, 2 post, 3 final.
    PSModule* GetModuleList(unsigned stage) const { return mapModuleLists[stage & 3]; }
    uint32_t GetContext() const { return muiContext; }
    void SetContext(uint32_t c) { muiContext = c; }

    // Constraints.
    void AddConstraintReference(PSConstraint* c);
    void RemoveConstraintReference(PSConstraint* c);
    bool ShouldCollideWithOverride(const PSRigidBody* other) const;
    uint32_t GetConstraintCount() const { return mConstraints.GetCount(); }
    PSConstraint* GetConstraint(uint32_t i) const { return i < mConstraints.GetCount() ? mConstraints[i] : nullptr; }

    // Environment manifolds.
    void AllocEnvManifold(PSRigidBody* env);
    void ReleaseEnvManifold();
    PSManifold* GetEnvManifold(unsigned i) const { return i < kEnvManifolds ? mapEnvManifolds[i] : nullptr; }
    // Breaking threshold min(0.1 x radius, 10) and the contact limit on the six manifolds.
    void ChangeEnvManifoldContactThreshold(float radius);
    void RefreshEnvManifolds();
    // Wakes the body when a contact point lies on an environment material that changed.
    void CheckDirtyEnvPrimitives();
    void RefreshOldEnvCollisions(uint32_t mask);
    // Contact points of the six environment manifolds.
    uint32_t GetEnvContactCount() const;

    // Copies this body into another (never marks it registered).
    void CopyRigidBody(PSRigidBody* destination) const;

    // Field access.
    GOGameObj* GetRigidBodyOwner() const { return mpOwner; }
    void SetRigidBodyOwner(GOGameObj* o) { mpOwner = o; }
    uint32_t GetEntityFlagsCopy() const { return muiEntityFlagsCopy; }
    void SetEntityFlagsCopy(uint32_t f) { muiEntityFlagsCopy = f; }
    uint16_t GetIslandTagCopy() const { return musIslandTagCopy; }
    void SetIslandTagCopy(uint16_t t) { musIslandTagCopy = t; }
    bool IsPrimitiveBody() const { return mucPrimitiveBody != 0; }
    PSColModelBC& GetColModel() { return mColModel; }
    const PSColModelBC& GetColModel() const { return mColModel; }
    uint32_t GetFlags() const { return muiPhysicFlags; }
    void AddFlags(uint32_t f) { muiPhysicFlags |= f; }
    void ClearFlags(uint32_t f) { muiPhysicFlags &= ~f; }
    const BUVector3& GetLinearVelocity() const { return mvLinearVelocity; }
    const BUVector3& GetAngularVelocity() const { return mvAngularVelocity; }
    void SetLinearVelocity(const BUVector3& v) { mvLinearVelocity = v; }
    void SetAngularVelocity(const BUVector3& w) { mvAngularVelocity = w; }
    float GetLinearDampingFactor() const { return mfLinearDampingFactor; }
    float GetAngularDampingFactor() const { return mfAngularDampingFactor; }
    float GetLinearSleepThresholdSq() const { return mfLinearSleepSq; }
    float GetAngularSleepThresholdSq() const { return mfAngularSleepSq; }
    const BUMatrix3& GetWorldInvInertia() const { return mWorldInvInertia; }
    const BUMatrix3& GetLocalInertia() const { return mLocalInertia; }
    const BUVector3& GetForceAccumulator() const { return mvForceAcc; }
    void ApplyForce(const BUVector3& f) { mvAppliedForce += f; }
    void ApplyTorque(const BUVector3& t) { mvAppliedTorque += t; }
    int32_t GetKeyPrimitiveIndex() const { return miKeyPrim; }
    void SetKeyPrimitiveIndex(int32_t i) { miKeyPrim = i; }
    int32_t GetKeyPositionValid() const { return miKeyPosValid; }
    void SetKeyPositionValid(int32_t v) { miKeyPosValid = v; }
    const BUVector3& GetKeyPosition() const { return mvKeyPosition; }
    void SetKeyPosition(const BUVector3& p) { mvKeyPosition = p; }
    const BUVector3& GetInitPosition() const { return mvInitPosition; }
    float GetDeepestCollision() const { return mfDeepestCollision; }
    void SetDeepestCollision(float d) { mfDeepestCollision = d; }
    float GetAngularFactor() const { return mfAngularFactor; }
    void SetAngularFactor(float f) { mfAngularFactor = f; }
    const BUVector3& GetScale() const { return mvScale; }
    // The solver's index of any rigid body (group members too) and the time scale applied to it.
    void SetRigidBodySolverId(int32_t id) { miSolverBodyId = id; }
    float GetRigidBodyAppliedTimeScale() const { return mfBodyAppliedTimeScale; }
    // Brings derived data left behind by a move (flag 0x80000000) up to date outside the step:
    // RigidBodyPrecalcData, and flag 0x20000000 so that the next step refreshes the body's box.
    // Callers on other threads hold the ray-cast manager's query lock.
    void RefreshMovedDerivedData() {
        if (!(muiPhysicFlags & kPhys_TransformChanged)) return;
        RigidBodyPrecalcData();
        muiPhysicFlags = (muiPhysicFlags & ~kPhys_TransformChanged) | kPhys_QueryRecomputed;
    }
    // Places the body directly (bodies without an owner): transform and rigid inverse.
    void SetBodyTransform(const BUMatrix& m);

protected:
    // The rigid inverse (or the full one with a scale) of the transform.
    void RefreshInverseTransform();

    uint8_t mucPrimitiveBody = 0;
    GOGameObj* mpOwner = nullptr;
    uint32_t muiEntityFlagsCopy = 0;
    uint16_t musIslandTagCopy = 0xFFFF;
    PSColModelBC mColModel;
    PSPhysicParams mParams;
    float mfLinearSleepSq = 0.64f;
    float mfAngularSleepSq = 1.0f;
    float mfLinearDampingFactor = 1.0f;
    float mfAngularDampingFactor = 1.0f;
    uint32_t muiPhysicFlags = kPhys_TransformChanged;
    uint32_t muiContext = 0;
    BUVector3 mvLocalCom{0.0f, 0.0f, 0.0f};
    BUVector3 mvScale{1.0f, 1.0f, 1.0f};
    BUVector3 mvInitPosition{0.0f, 0.0f, 0.0f};
    BUVector3 mvKeyPosition{0.0f, 0.0f, 0.0f};
    BUVector3 mvBoxMin{0.0f, 0.0f, 0.0f};
    BUVector3 mvBoxMax{0.0f, 0.0f, 0.0f};
    float mfBodyAppliedTimeScale = 0.0f;
    float mfAngularFactor = 1.0f;
    BUArray<PSModule*> mModules;
    PSModule* mapModuleLists[4] = {nullptr, nullptr, nullptr, nullptr};
    PSManifold* mapEnvManifolds[kEnvManifolds] = {};
    float mfDeepestCollision = 0.0f;
    BUVector3 mvLinearVelocity{0.0f, 0.0f, 0.0f};
    BUVector3 mvAngularVelocity{0.0f, 0.0f, 0.0f};
    BUVector3 mvTorqueAcc{0.0f, 0.0f, 0.0f};
    BUVector3 mvForceAcc{0.0f, 0.0f, 0.0f};
    BUVector3 mvAppliedForce{0.0f, 0.0f, 0.0f};
    BUVector3 mvAppliedTorque{0.0f, 0.0f, 0.0f};
    BUMatrix3 mLocalInertia;
    BUMatrix3 mLocalInvInertia;
    BUMatrix3 mWorldInvInertia;
    float mfMass = FLT_MAX;
    float mfInvMass = 0.0f;
    int32_t miKeyPrim = -1;
    int32_t miKeyPosValid = 0;
    BUArray<PSConstraint*> mConstraints;
};
