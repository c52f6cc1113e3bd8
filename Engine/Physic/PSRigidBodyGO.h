// PSRigidBodyGO: the physics body of a game object. Here only the entity flags of its
// collidable, which the auto-deactivation pass uses to mark a body beyond its physics distance;
// the simulation itself comes with the physics engine.
#pragma once

#include <cstdint>

class GOGameObj;

// Owned by its game object, which deletes it. Main thread.
class PSRigidBodyGO {
public:
    // Entity flag of the collidable: the body is beyond its object's physics distance and runs
    // in the cheaper far state.
    static constexpr uint32_t kEntityFlag_Far = 0x10000000;

    PSRigidBodyGO() = default;
    PSRigidBodyGO(const PSRigidBodyGO&) = delete;
    PSRigidBodyGO& operator=(const PSRigidBodyGO&) = delete;

    GOGameObj* GetOwner() const { return mpOwner; }
    void SetOwner(GOGameObj* owner) { mpOwner = owner; }

    // Entity flags of the body's collidable.
    uint32_t GetEntityFlags() const { return muiEntityFlags; }
    void AddEntityFlags(uint32_t bits) { muiEntityFlags |= bits; }
    void RemoveEntityFlags(uint32_t bits) { muiEntityFlags &= ~bits; }

private:
    GOGameObj* mpOwner = nullptr;
    uint32_t muiEntityFlags = 0;
};
