// PSCollidable: what the physics world, the broad phase, the narrow phase and the island
// builder see of everything they move or test. Kind 0 is the collidable part of a game-object
// rigid body (PSRigidBodyGO), kind 1 a soft body, kind 2 a primitive group. Kinds 0 and 2 mirror
// the owner, the entity flags and the island tag into their rigid bodies.
#pragma once

#include <cfloat>
#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Bodies/PSBody.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"

class GOGameObj;
class PSPrimGroup;
struct PSBroadPhaseHandle;

// Main thread (the physics step and the game objects).
class PSCollidable {
public:
    enum Kind_e : uint8_t { kKind_RigidBodyGO = 0, kKind_SoftBody = 1, kKind_PrimGroup = 2 };

    // Entity flags this system gives a meaning.
    static constexpr uint32_t kEntity_MapChanges = 0x10;       // CollisionMapHasChanged is called
    static constexpr uint32_t kEntity_FilterCache = 0x20;      // the cache is filtered by env flags
    static constexpr uint32_t kEntity_BroadPhaseGroup = 0x80;
    static constexpr uint32_t kEntity_NoPair = 0x200;
    static constexpr uint32_t kEntity_CacheEveryRequest = 0x800;
    static constexpr uint32_t kEntity_Far = 0x10000000;        // beyond the auto-deactivation distance
    static constexpr uint32_t kEntity_NotSimulated = 0x20000000;
    static constexpr uint32_t kEntity_Cutscene = 0x40000000;
    static constexpr uint32_t kEntity_Registered = 0x80000000;
    // The bits game code may set and clear through the facade.
    static constexpr uint32_t kEntity_GameMask = 0x0FFFFFFF;

    explicit PSCollidable(Kind_e kind);
    // Frees the cache and leaves the world's arrays; a collidable still registered is
    // unregistered first, so no pointer to it stays in the world.
    virtual ~PSCollidable();
    PSCollidable(const PSCollidable&) = delete;
    PSCollidable& operator=(const PSCollidable&) = delete;

    // Virtual operations in slot order.
    virtual void Copy(PSCollidable* destination);
    virtual uint32_t GetPhysicFlags() const { return 0; }
    virtual void RemovePhysicFlags(uint32_t flags) { (void)flags; }
    virtual void StoreEndOfPhysicData() {}
    virtual void ResetMovedPrimitives() {}
    virtual void ResetForces() = 0;
    virtual void UpdateTransform(float dt) = 0;
    virtual bool HasInfiniteMass() const = 0;
    virtual void SetRegistered(bool registered);
    virtual void SetSolverBodyId(int id) = 0;
    virtual uint32_t GetCollisionFlagsObj() const = 0;
    virtual uint32_t GetDisableCollisionFlags() const = 0;
    virtual void RemoveBodyFlags(uint32_t flags) { (void)flags; }
    virtual void RemoveFlagsSafe(uint32_t flags) { (void)flags; }
    virtual bool IsActive() const = 0;
    virtual void UpdateActivationState(float dt, float scale) = 0;
    virtual void SetActivationState(PSActivationState_e state, bool reset) = 0;
    virtual PSActivationState_e GetActivationState() const = 0;
    virtual void AdjustVelocitiesFromTimescale(float scale) { (void)scale; }
    virtual void ResetVelocitiesFromTimescale(float scale) { (void)scale; }
    virtual void ApplyAndIntegrateForces(float dt) { (void)dt; }
    virtual void CollisionMapHasChanged(uint32_t change, uint32_t mask) {
        (void)change;
        (void)mask;
    }
    virtual void PrecalcData() {}
    virtual void StoreInitPosition() {}
    virtual void PreCollisionUpdate(float dt) { (void)dt; }
    virtual void PostCollisionUpdate(float dt) { (void)dt; }
    virtual void FinalCollisionUpdate(float dt) { (void)dt; }
    virtual bool HasActivePreModule() const { return false; }
    virtual bool HasActivePostModule() const { return false; }
    virtual bool HasActiveFinalModule() const { return false; }
    virtual bool IsStatic() const = 0;
    virtual void GetAabb(BUVector3& min, BUVector3& max) = 0;
    // The primitive group of a kind-2 collidable (null for the other kinds).
    virtual PSPrimGroup* GetPrimGroup() { return nullptr; }

    // Owner, entity flags and island tag, mirrored into the rigid body or bodies.
    GOGameObj* GetOwner() const { return mpOwner; }
    void SetOwner(GOGameObj* owner);
    uint32_t GetEntityFlags() const { return muiEntityFlags; }
    void AddEntityFlags(uint32_t bits);
    void RemoveEntityFlags(uint32_t bits);
    void SendEntityFlagsToRigidBody();
    uint16_t GetIslandTag() const { return musIslandTag; }
    void SetIslandTag(uint16_t tag);
    bool IsRegistered() const { return (muiEntityFlags & kEntity_Registered) != 0; }

    PSBroadPhaseHandle* GetBroadPhaseHandle() const { return mpBroadPhaseHandle; }
    void SetBroadPhaseHandle(PSBroadPhaseHandle* h) { mpBroadPhaseHandle = h; }

    // The environment primitive cache, refreshed first when the policy asks for it: a static
    // rigid body only while its cache is empty, every other collidable always; force or entity
    // flag 0x800 always.
    PSColPrimCache& GetColPrimCache(bool force);
    void ResetColPrimCache() { mColPrimCache.Reset(); }

    const BUSphere& GetBoundingSphere() const { return mBoundingSphere; }
    void SetBoundingSphere(const BUSphere& s) { mBoundingSphere = s; }
    uint32_t GetObjCollisionFlags() const { return muiObjColFlags; }
    uint32_t GetEnvCollisionFlags() const { return muiEnvColFlags; }
    void SetCollisionFlags(uint32_t obj, uint32_t env) {
        muiObjColFlags = obj;
        muiEnvColFlags = env;
    }

    // Update-frequency distances (a value of 0 or less stores FLT_MAX).
    float GetUpdateFrequencyDistance(unsigned i) const { return mafUpdateFrequency[i & 1]; }
    void SetUpdateFrequencyDistances(float d0, float d1);

    float GetPhysicTimeScale() const { return mfPhysicTimeScale; }
    void SetPhysicTimeScale(float s) { mfPhysicTimeScale = s; }
    float GetAppliedTimeScale() const { return mfAppliedTimeScale; }

    Kind_e GetKind() const { return Kind_e(mucKind); }

protected:
    GOGameObj* mpOwner = nullptr;
    PSBroadPhaseHandle* mpBroadPhaseHandle = nullptr;
    PSColPrimCache mColPrimCache;
    BUSphere mBoundingSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
    uint32_t muiObjColFlags = 0;
    uint32_t muiEnvColFlags = 0;
    uint32_t muiEntityFlags = 0;
    uint16_t musIslandTag = 0xFFFF;
    float mafUpdateFrequency[2] = {FLT_MAX, FLT_MAX};
    float mfPhysicTimeScale = 1.0f;
    float mfAppliedTimeScale = 0.0f;
    uint8_t mucKind;
};
