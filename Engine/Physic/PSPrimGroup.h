// PSPrimGroup: a game object's group of physics primitives (a ragdoll): its member bodies
// (PSRigidBodyPrim, owned by the group, the member's index in the group is its place in the
// array) arranged in a tree from a root member and joined by joints, its self-collision
// manifolds, its registration with the physics manager and the ragdoll deformation that cuts off
// a member whose line of sight to its parent is blocked or whose joint to its parent stretched.
// The collidable the world sees for a group is of kind 2 and answers the group through
// PSCollidable::GetPrimGroup; the group reaches its bounding sphere and environment primitive
// cache through that collidable.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"

class PSCollidable;
class PSManifold;
class PSRigidBodyPrim;

// Owned by its game object, which deletes it. Main thread (the flags also under the lock).
class PSPrimGroup {
public:
    // Group flags.
    static constexpr uint32_t kGroup_SphereDirty = 0x1;
    static constexpr uint32_t kGroup_CutOff = 0x2;
    static constexpr uint32_t kGroup_RaysLaunched = 0x4;
    // Pivots further apart than this (squared) cut the child member off.
    static constexpr float kStretchSq = 0.0016f;

    // Whether the environment blocks the segment from a to b (masks of the two primitives).
    using RayBlockedFn = bool (*)(void* user, PSPrimGroup& group, const BUVector3& a, const BUVector3& b,
                                  uint32_t envMask);

    PSPrimGroup();
    // Deletes the members (DeletePrims).
    ~PSPrimGroup();
    PSPrimGroup(const PSPrimGroup&) = delete;
    PSPrimGroup& operator=(const PSPrimGroup&) = delete;

    // Whether the physics manager simulates the group now (set by the physics manager).
    bool IsRegistered() const { return mbRegistered; }
    void SetRegistered(bool on) { mbRegistered = on; }

    // The member bodies (owned from AddMember on); AddMember is false when the array cannot grow.
    uint32_t GetNbMembers() const { return maMembers.GetCount(); }
    PSRigidBodyPrim* GetMember(uint32_t i) const { return i < maMembers.GetCount() ? maMembers[i] : nullptr; }
    bool AddMember(PSRigidBodyPrim* member);
    int32_t GetRootIndex() const { return miRoot; }
    void SetRootIndex(int32_t i) { miRoot = i; }
    PSRigidBodyPrim* GetRoot() const { return miRoot >= 0 ? GetMember(uint32_t(miRoot)) : nullptr; }
    // The kind-2 collidable standing for the group (sphere, flags, environment cache).
    PSCollidable* GetCollidable() const { return mpCollidable; }
    void SetCollidable(PSCollidable* c) { mpCollidable = c; }

    uint32_t GetGroupFlags() const { return muiFlags; }
    void AddGroupFlags(uint32_t f);
    // Takes and clears the dirty-sphere bit under the lock.
    bool TakeSphereDirty();
    BUCriticalSection& GetLock() { return mLock; }
    uint32_t GetManifoldCount() const { return maManifolds.GetCount(); }
    PSManifold* GetManifold(uint32_t i) const { return i < maManifolds.GetCount() ? maManifolds[i] : nullptr; }
    // Adds a manifold to the self-collision array (tests and builders); false when it cannot grow.
    bool AdoptManifold(PSManifold* m);

    // Destroys the members, releases the self-collision manifolds, clears flags 0x2 and 0x4.
    void DeletePrims();
    void HandleRagdollDeformation();
    void ResetEnvDeepestCollision();
    void DoPrimPrimCollision();
    // Nonzero when some child of p's subtree is found cut off.
    int LaunchRaycastsWithChildren(PSRigidBodyPrim* p);
    int UpdatePrimEnvRaycast(PSRigidBodyPrim* p);
    static void AddFlagsPrimAndChildren(PSRigidBodyPrim* p, uint16_t flags);
    static void RemoveFlagsPrimAndChildren(PSRigidBodyPrim* p, uint16_t flags);
    void UpdateColModelBSphere();
    const BUSphere& GetSphere() const { return mSphere; }

    // Replaces the environment test of the member rays (null: the world's ray test, then the
    // environment-physics bodies).
    void SetRayTest(RayBlockedFn fn, void* user) {
        mpfnRay = fn;
        mpRayUser = user;
    }

private:
    bool RayBlocked(PSRigidBodyPrim* p, PSRigidBodyPrim* c);
    void RefreshCache();

    BUArray<PSManifold*> maManifolds;
    uint32_t muiFlags = 0;
    BUArray<PSRigidBodyPrim*> maMembers;
    int32_t miRoot = 0;
    BUCriticalSection mLock;
    bool mbRegistered = false;
    PSCollidable* mpCollidable = nullptr;
    BUSphere mSphere{BUVector3(0.0f, 0.0f, 0.0f), 0.0f};
    RayBlockedFn mpfnRay = nullptr;
    void* mpRayUser = nullptr;
};
