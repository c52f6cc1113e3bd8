// Portable part of the game object manager: activation and kill requests and the
// post-physics animation list.
#pragma once

// Base of the game object manager. Main thread.
class GOGameObjMgrBC {
public:
    GOGameObjMgrBC() = default;
    ~GOGameObjMgrBC() = default;
    GOGameObjMgrBC(const GOGameObjMgrBC&) = delete;
    GOGameObjMgrBC& operator=(const GOGameObjMgrBC&) = delete;

    // Applies the activation and deactivation requests pushed so far.
    void ProcessActivationRequests();
    // Applies the kill requests pushed so far (the flag is not used).
    void ProcessKillRequests(bool firstPass);
    // Re-runs the animation that follows physics for the objects that asked for it.
    void UpdatePostPhysicAnim(float dt);
};
