// The render camera manager.
#pragma once

#include <cstdint>

class GRCamera;

// Holds the render cameras and the per-screen lists the frame draws. Constructed last of all
// managers by the engine manager, main thread.
class GRCameraMgr {
public:
    static constexpr unsigned kMaxDrawCameras = 16;

    GRCameraMgr();
    ~GRCameraMgr();
    GRCameraMgr(const GRCameraMgr&) = delete;
    GRCameraMgr& operator=(const GRCameraMgr&) = delete;

    // Releases every render camera (at termination, before the resources go).
    void FreeCameras(bool all);
    // Per-frame update of the render cameras; leaves the per-screen draw lists filled.
    void UpdateCameras();
    // The cameras drawn on a screen (0 upper, 1 lower) this frame, in order.
    GRCamera** GetDrawList(unsigned screen) { return mpDrawList[screen & 1]; }
    unsigned GetDrawCount(unsigned screen) const { return muiDrawCount[screen & 1]; }
    // Appends a camera to a screen's draw list (false when it holds 16); clears both lists.
    bool AddDrawCamera(unsigned screen, GRCamera* camera);
    void ClearDrawLists();

private:
    GRCamera* mpDrawList[2][kMaxDrawCameras] = {};
    unsigned muiDrawCount[2] = {};
};

// Static storage of the camera manager and its published pointer.
extern unsigned char guiCameraMgrBuf[];
extern GRCameraMgr* gpCameraMgrPtr;
