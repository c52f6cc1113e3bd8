// The ray-cast manager: ray casts queued during a frame, run after the render pass.
#pragma once

// Constructed after physics and destroyed after physics, by the engine manager on the main
// thread.
class PSRaycastMgrBC {
public:
    PSRaycastMgrBC();
    ~PSRaycastMgrBC();
    PSRaycastMgrBC(const PSRaycastMgrBC&) = delete;
    PSRaycastMgrBC& operator=(const PSRaycastMgrBC&) = delete;

    // Runs every ray cast queued during the frame and empties the queue. Once per frame.
    void LaunchRaycastJobs();
};

// Static storage of the ray-cast manager and its published pointer.
extern unsigned char guiRaycastMgrBuf[];
extern PSRaycastMgrBC* gpRaycastMgrPtr;
