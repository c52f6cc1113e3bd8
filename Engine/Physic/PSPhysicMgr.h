// The physics manager: the physics step of each frame.
#pragma once

class PSPrimGroup;

// Constructed after the HUD manager and destroyed after the game object manager, by the engine
// manager on the main thread.
class PSPhysicMgr {
public:
    PSPhysicMgr();
    ~PSPhysicMgr();
    PSPhysicMgr(const PSPhysicMgr&) = delete;
    PSPhysicMgr& operator=(const PSPhysicMgr&) = delete;

    // Prepares the simulation (the result is not tested by the engine).
    bool Init();
    // Physics pass of a frame with a positive time step.
    void Update(float dt);

    // Adds (removes) a game object's primitive group to (from) the simulation; the group stays
    // owned by its object. The flag is not used here.
    void RegisterPrimGroup(PSPrimGroup* group, bool flag);
    void UnregisterPrimGroup(PSPrimGroup* group);
};

// Static storage of the physics manager and its published pointer.
extern unsigned char guiPhysicMgrBuf[];
extern PSPhysicMgr* gpPhysicMgrPtr;
