// PSRigidBodyGO: the rigid body of a game object. A PSRigidBody whose placement comes from its
// owner (its world matrix; the integrated motion is written back into the owner's local matrix),
// followed by its collidable part of kind 0 through which the world sees it. A body without an
// owner is placed in code (SetBodyTransform) and keeps its own transform.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/PSCollidable.h"

class GOGameObj;

// Owned by its game object (or by its creator when it has none). Main thread.
class PSRigidBodyGO : public PSRigidBody, public PSCollidable {
    BU_POOLED_CLASS(PSRigidBodyGO, 16)

public:
    // Entity flag of the collidable: the body is beyond its object's physics distance.
    static constexpr uint32_t kEntityFlag_Far = PSCollidable::kEntity_Far;

    // Builds the class pool (first block 256 bodies, then 16). Once; later calls do nothing.
    static bool StaticInit();

    PSRigidBodyGO();
    ~PSRigidBodyGO() override;

    // The collidable's view of the shared names.
    using PSCollidable::AddEntityFlags;
    using PSCollidable::GetEntityFlags;
    using PSCollidable::GetOwner;
    using PSCollidable::RemoveEntityFlags;
    using PSCollidable::SetOwner;

    // PSRigidBody.
    void OverrideActivationState(PSActivationState_e state) override;
    bool IsRigidBodyRegistered() const override { return IsRegistered(); }
    void* GetRigidBodyBroadPhaseHandle() override { return GetBroadPhaseHandle(); }
    void RigidBodyPrecalcData() override;
    void RigidBodyUpdateTransform(float dt) override;
    void Translate(const BUVector3& d) override;
    void ResetTransform() override;
    void ResetPositions() override;
    void ResetRotations(bool unused) override;
    void FetchCenterOfMass(BUVector3& world, BUVector3& local) override { FetchCenterOfMassFromColModel(world, local); }
    void CalculateInertiaTensor() override;
    void CalculateTransform() override;

    // PSCollidable.
    void Copy(PSCollidable* destination) override;
    uint32_t GetPhysicFlags() const override { return muiPhysicFlags; }
    void RemovePhysicFlags(uint32_t f) override;
    void StoreEndOfPhysicData() override { StoreRigidBodyEndOfPhysicData(); }
    void ResetMovedPrimitives() override { RigidBodyResetMovedPrimitives(); }
    void ResetForces() override;
    void UpdateTransform(float dt) override { RigidBodyUpdateTransform(dt); }
    bool HasInfiniteMass() const override { return (muiPhysicFlags & kPhys_InfiniteMass) != 0; }
    void SetSolverBodyId(int id) override { miSolverBodyId = id; }
    uint32_t GetCollisionFlagsObj() const override { return mColModel.GetCollisionFlagsObj(); }
    uint32_t GetDisableCollisionFlags() const override { return mColModel.GetDisableFlags(); }
    void RemoveBodyFlags(uint32_t f) override { muiBodyFlags &= ~f; }
    void RemoveFlagsSafe(uint32_t f) override { muiPhysicFlags &= ~f; }
    bool IsActive() const override;
    void UpdateActivationState(float dt, float scale) override;
    void SetActivationState(PSActivationState_e state, bool reset) override { SetBodyActivationState(state, reset); }
    PSActivationState_e GetActivationState() const override { return GetBodyActivationState(); }
    void AdjustVelocitiesFromTimescale(float s) override;
    void ResetVelocitiesFromTimescale(float s) override;
    void ApplyAndIntegrateForces(float dt) override { RigidBodyApplyAndIntegrateForces(dt); }
    void CollisionMapHasChanged(uint32_t change, uint32_t mask) override;
    void PrecalcData() override { RigidBodyPrecalcData(); }
    void StoreInitPosition() override;
    void PreCollisionUpdate(float dt) override { RigidBodyPreCollisionUpdate(dt); }
    void PostCollisionUpdate(float dt) override { RigidBodyPostCollisionUpdate(dt); }
    void FinalCollisionUpdate(float dt) override { RigidBodyFinalCollisionUpdate(dt); }
    bool HasActivePreModule() const override { return GetModuleList(0) != nullptr; }
    bool HasActivePostModule() const override { return GetModuleList(2) != nullptr; }
    bool HasActiveFinalModule() const override { return GetModuleList(3) != nullptr; }
    bool IsStatic() const override { return (muiPhysicFlags & kPhys_InfiniteMass) != 0; }
    void GetAabb(BUVector3& min, BUVector3& max) override;

    // After the owner's bones moved: marks the primitives whose frame moved by more than the
    // tolerance since the last check, and wakes the body when any did.
    void UpdateMovedColPrims();
    static constexpr float kMovedTolerance = 0.001f;

    // The model's box under a matrix.
    void GetAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const;
    uint32_t GetCollisionFlagsEnv() const { return mColModel.GetCollisionFlagsEnv(); }
    float GetBodyAppliedTimeScale() const { return mfBodyAppliedTimeScale; }
};
