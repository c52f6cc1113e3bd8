// The render camera manager.
#pragma once

// Holds the render cameras. Constructed last of all managers by the engine manager, main
// thread.
class GRCameraMgr {
public:
    GRCameraMgr();
    ~GRCameraMgr();
    GRCameraMgr(const GRCameraMgr&) = delete;
    GRCameraMgr& operator=(const GRCameraMgr&) = delete;

    // Releases every render camera (at termination, before the resources go).
    void FreeCameras(bool all);
};

// Static storage of the camera manager and its published pointer.
extern unsigned char guiCameraMgrBuf[];
extern GRCameraMgr* gpCameraMgrPtr;
