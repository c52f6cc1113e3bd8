// PSRigidBodyPrim: the rigid body of one member of a primitive group (a ragdoll part). Its
// placement is its own transform (no owner matrix); the group is the collidable the world sees,
// so the body has no broad-phase entry of its own. Members form a tree from the group's root.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"

class PSPrimGroup;

// Owned by its group. Main thread.
class PSRigidBodyPrim : public PSRigidBody {
    BU_POOLED_CLASS(PSRigidBodyPrim, 16)

public:
    // Primitive flags.
    static constexpr uint16_t kPrimFlag_CutOff = 0x1;       // no environment collision, no key position
    static constexpr uint16_t kPrimFlag_Independent = 0x2;  // own cache, outside the group's sphere

    // Builds the class pool (first block 40 bodies, then 20). Once; later calls do nothing.
    static bool StaticInit();

    PSRigidBodyPrim(PSPrimGroup* group, uint16_t index);
    ~PSRigidBodyPrim() override;

    // PSRigidBody.
    bool IsRigidBodyRegistered() const override;
    void* GetRigidBodyBroadPhaseHandle() override { return nullptr; }
    void RigidBodyPrecalcData() override;
    void RigidBodyUpdateTransform(float dt) override { UpdateNewTransform(dt); }
    void Translate(const BUVector3& d) override;
    void ResetTransform() override;
    void ResetPositions() override {}
    void ResetRotations(bool unused) override { (void)unused; }
    void FetchCenterOfMass(BUVector3& world, BUVector3& local) override { FetchCenterOfMassFromColModel(world, local); }
    void CalculateInertiaTensor() override;
    void CalculateTransform() override { RefreshInverseTransform(); }

    PSPrimGroup* GetGroup() const { return mpGroup; }
    uint16_t GetIndex() const { return musIndex; }
    uint16_t GetPrimFlags() const { return musPrimFlags; }
    void AddPrimFlags(uint16_t f) { musPrimFlags = uint16_t(musPrimFlags | f); }
    void RemovePrimFlags(uint16_t f) { musPrimFlags = uint16_t(musPrimFlags & ~f); }
    PSRigidBodyPrim* GetParent() const { return mpParent; }
    uint32_t GetChildCount() const { return maChildren.GetCount(); }
    PSRigidBodyPrim* GetChild(uint32_t i) const { return i < maChildren.GetCount() ? maChildren[i] : nullptr; }
    // Hangs child under this member; false when the array cannot grow or child has a parent.
    bool AddChild(PSRigidBodyPrim* child);
    PSColPrimCache& GetEnvPrimCache() { return mEnvPrimCache; }

private:
    PSPrimGroup* mpGroup;
    PSRigidBodyPrim* mpParent = nullptr;
    BUArray<PSRigidBodyPrim*> maChildren;
    uint16_t musIndex;
    uint16_t musPrimFlags = 0;
    PSColPrimCache mEnvPrimCache;
};
