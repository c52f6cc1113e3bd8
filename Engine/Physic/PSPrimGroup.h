// PSPrimGroup: a game object's group of physics primitives: its registration with the physics
// manager and its member bodies (PSRigidBodyPrim, the member's index in the group is its place in
// the array). The collidable the world sees for a group is of kind 2 and answers the group
// through PSCollidable::GetPrimGroup.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"

class PSRigidBodyPrim;

// Owned by its game object, which deletes it. Main thread.
class PSPrimGroup {
public:
    PSPrimGroup() { maMembers.SetGrowth(0, 8, false); }
    PSPrimGroup(const PSPrimGroup&) = delete;
    PSPrimGroup& operator=(const PSPrimGroup&) = delete;

    // Whether the physics manager simulates the group now (set by the physics manager).
    bool IsRegistered() const { return mbRegistered; }
    void SetRegistered(bool on) { mbRegistered = on; }

    // The member bodies (not owned here); AddMember is false when the array cannot grow.
    uint32_t GetNbMembers() const { return maMembers.GetCount(); }
    PSRigidBodyPrim* GetMember(uint32_t i) const { return i < maMembers.GetCount() ? maMembers[i] : nullptr; }
    bool AddMember(PSRigidBodyPrim* member) {
        const uint32_t n = maMembers.GetCount();
        if (!maMembers.SetCount(n + 1)) return false;
        maMembers[n] = member;
        return true;
    }

private:
    BUArray<PSRigidBodyPrim*> maMembers;
    bool mbRegistered = false;
};
