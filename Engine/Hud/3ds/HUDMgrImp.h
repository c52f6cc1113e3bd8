// Platform part of the HUD manager, the class the engine constructs: the HUD camera, the
// stereo parallax of the HUD and the per-frame preparation of each screen's root.
#pragma once

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRStereoCamera.h"
#include "Engine/Hud/HUDMgrBC.h"

class GRHudCamera;

// The HUD manager. Constructed after the game object manager and destroyed first of all
// managers, by the engine manager on the main thread.
class HUDMgrImp : public HUDMgrBC {
public:
    HUDMgrImp();
    ~HUDMgrImp();

    // The root of a screen (0 upper, 1 lower) when it will render, after computing its
    // geometry, counting its 3D windows (rect: the union of their clip rectangles) and updating
    // the parallax; null when the root is hidden or missing.
    HUDWindow* RenderRoot(uint32_t screen, BURect* rect);
    // Counts the 3D windows of a tree, grows rect over their clip rectangles and ORs the
    // light-effect masks of the 3D objects they show into mask.
    void UpdateHuds(HUDWindow* w, BURect* rect, uint32_t* mask);
    // Fills the HUD camera's light lists from the HUD lights sharing a group bit with mask;
    // a mask of 0 leaves them empty.
    void UpdateHudCamera(uint32_t mask);
    // 3D windows found by the last RenderRoot.
    uint32_t GetNum3DWindows() const { return muiNum3DWindows; }
    // The HUD's maximum parallax of the last RenderRoot, as a fraction of the screen width.
    float GetMaxParallax() const { return mStereo.GetMaxParallax() * 0.5f; }
    // Sets the maximum parallax directly (tests, tools without a graphics manager).
    void SetMaxParallaxForTest(float limit, float factor);
    GRHudCamera* GetHudCamera() const { return mpHudCamera; }

private:
    GRHudCamera* mpHudCamera = nullptr;
    GRStereoCamera mStereo;
    uint32_t muiNum3DWindows = 0;
};

// Static storage of the HUD manager and its published pointer.
extern unsigned char guiHUDMgrBuf[];
extern HUDMgrImp* gpHUDMgrPtr;
