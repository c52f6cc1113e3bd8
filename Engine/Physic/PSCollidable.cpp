// Collidables: owner, entity flags and island tag mirrored into the rigid body, the cache policy.
#include "Engine/Physic/PSCollidable.h"

#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"

// Holds the state shared by collidables and pushes changes of it into the rigid body. The setters
// write the member first and then, for kind 0, downcast this and hand over a copy, so the kind
// must match the real class. Registration is one bit among the entity flags; the destructor reads
// it to decide whether the physics manager must still forget the object.
PSCollidable::PSCollidable(Kind_e kind) : mucKind(kind) {}

PSCollidable::~PSCollidable() {
    if (gpPhysicMgrPtr) {
        // A collidable whose derived part did not unregister it is forgotten without calls
        // into that (already destroyed) part.
        if (IsRegistered()) gpPhysicMgrPtr->ForgetCollidable(this);
        gpPhysicMgrPtr->RemovePhysicFromCurrentArray(this);
    }
    mColPrimCache.Release();
}

void PSCollidable::SetOwner(GOGameObj* owner) {
    mpOwner = owner;
    if (mucKind == kKind_RigidBodyGO) static_cast<PSRigidBodyGO*>(this)->SetRigidBodyOwner(owner);
}

void PSCollidable::AddEntityFlags(uint32_t bits) {
    muiEntityFlags |= bits;
    SendEntityFlagsToRigidBody();
}

// The bits are not masked here. Leave kEntity_Registered to SetRegistered, since the destructor
// depends on it.
void PSCollidable::RemoveEntityFlags(uint32_t bits) {
    muiEntityFlags &= ~bits;
    SendEntityFlagsToRigidBody();
}

void PSCollidable::SendEntityFlagsToRigidBody() {
    if (mucKind == kKind_RigidBodyGO) static_cast<PSRigidBodyGO*>(this)->SetEntityFlagsCopy(muiEntityFlags);
}

void PSCollidable::SetIslandTag(uint16_t tag) {
    musIslandTag = tag;
    if (mucKind == kKind_RigidBodyGO) static_cast<PSRigidBodyGO*>(this)->SetIslandTagCopy(tag);
}

void PSCollidable::SetRegistered(bool registered) {
    if (registered) muiEntityFlags |= kEntity_Registered;
    else muiEntityFlags &= ~kEntity_Registered;
    SendEntityFlagsToRigidBody();
}

void PSCollidable::Copy(PSCollidable* d) {
    if (!d) return;
    d->mafUpdateFrequency[0] = mafUpdateFrequency[0];
    d->mafUpdateFrequency[1] = mafUpdateFrequency[1];
    d->mucKind = mucKind;
    d->mfPhysicTimeScale = mfPhysicTimeScale;
    // The destination keeps its own registered bit, because copying settings does not move it in
    // or out of the world.
    d->muiEntityFlags = (muiEntityFlags & ~kEntity_Registered) | (d->muiEntityFlags & kEntity_Registered);
    d->SendEntityFlagsToRigidBody();
}

void PSCollidable::SetUpdateFrequencyDistances(float d0, float d1) {
    // The test is also false for NaN, which therefore stores FLT_MAX.
    mafUpdateFrequency[0] = d0 > 0.0f ? d0 : FLT_MAX;
    mafUpdateFrequency[1] = d1 > 0.0f ? d1 : FLT_MAX;
}

PSColPrimCache& PSCollidable::GetColPrimCache(bool force) {
    bool update = true;
    // An inverse mass of 0 marks a body of infinite mass, whose filled cache is reused.
    if (mucKind == kKind_RigidBodyGO && static_cast<PSRigidBodyGO*>(this)->GetInvMass() == 0.0f)
        update = mColPrimCache.IsEmpty();
    if (force || update || (muiEntityFlags & kEntity_CacheEveryRequest))
        mColPrimCache.Update(mBoundingSphere, (muiEntityFlags & kEntity_FilterCache) ? &muiEnvColFlags : nullptr, -1);
    return mColPrimCache;
}
