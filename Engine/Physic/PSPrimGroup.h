// PSPrimGroup: a game object's group of physics primitives. Here only its registration with
// the physics manager; the primitives themselves come with the physics engine.
#pragma once

// Owned by its game object, which deletes it. Main thread.
class PSPrimGroup {
public:
    PSPrimGroup() = default;
    PSPrimGroup(const PSPrimGroup&) = delete;
    PSPrimGroup& operator=(const PSPrimGroup&) = delete;

    // Whether the physics manager simulates the group now (set by the physics manager).
    bool IsRegistered() const { return mbRegistered; }
    void SetRegistered(bool on) { mbRegistered = on; }

private:
    bool mbRegistered = false;
};
