// HUD manager: construction, the HUD camera and the per-frame preparation of a screen's root.
#include "Engine/Hud/3ds/HUDMgrImp.h"

#include <new>

#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "BaseUtils/BUScopedLock.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDWindow.h"
#include "Platform/Os/Log.h"

// Prepares a HUD screen for drawing each frame. RenderRoot walks the root's window tree, gathering
// the number of 3D windows, the union of their clip rectangles and a light mask; the mask then
// selects the HUD camera's lights, and the stereo camera is recalculated last from the graphics
// manager's settings. The window count is shared state that UpdateHuds adds to, so it must be
// zeroed before each walk.
alignas(16) unsigned char guiHUDMgrBuf[sizeof(HUDMgrImp)];
HUDMgrImp* gpHUDMgrPtr = nullptr;

HUDMgrImp::HUDMgrImp() {
    VK_LOG("engine", "construct HUDMgrImp");
    mStereo.Initialize();
    mpHudCamera = new (std::nothrow) GRHudCamera;
    if (!mpHudCamera) VK_LOG("memory", "HUD: no memory for the HUD camera");
    // Base camera at the origin looking along +Z; a 90 degree field of view, near 0.05, far 1,000.
    mStereo.SetBaseCamera(BUVector3(0, 0, 0), BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1));
    BUMatrix frustum;
    frustum.SetIdentity();
    // Horizontal scale 0.6 against a vertical 1 gives a 5:3 picture. The depth terms follow from
    // near and far: 1000 / (1000 - 0.05) = 1.00005, and 0.05 times that is 0.0500025.
    frustum.m[0][0] = 1.0f / 1.6666666f;
    frustum.m[1][1] = 1.0f;
    frustum.m[2][2] = 1.00005f;
    frustum.m[2][3] = 0.0500025f;
    frustum.m[3][2] = -1.0f;
    frustum.m[3][3] = 0.0f;
    mStereo.SetBaseFrustum(frustum);
}

HUDMgrImp::~HUDMgrImp() {
    VK_LOG("engine", "destroy HUDMgrImp");
    delete mpHudCamera;
}

void HUDMgrImp::SetMaxParallaxForTest(float limit, float factor) {
    BUMatrix l, lv, r, rv;
    mStereo.SetLimitParallax(limit);
    // The four matrices are thrown away; the call is made for the parallax it leaves in mStereo.
    mStereo.CalculateMatrices(l, lv, r, rv, 1.0f, factor);
}

void HUDMgrImp::UpdateHuds(HUDWindow* w, BURect* rect, uint32_t* mask) {
    if (!w) return;
    if (w->p3DAttr) {
        const BURect clip(w->afComputedClip[0], w->afComputedClip[1], w->afComputedClip[2], w->afComputedClip[3]);
        // The first 3D window overwrites the rectangle, so whatever the caller had in it does not
        // enter the union. With no 3D window it stays untouched.
        if (muiNum3DWindows == 0)
            *rect = clip;
        else
            rect->UnionRect(clip);
        ++muiNum3DWindows;
        GOGameObj* o = HUD3DWindow::ResolveObject(w->p3DAttr->GetObj(), false);
        if (o && o->GetType() == kGOType_3dObj) *mask |= static_cast<GO3dObj*>(o)->GetLightMask();
    }
    for (HUDWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) UpdateHuds(c, rect, mask);
}

void HUDMgrImp::UpdateHudCamera(uint32_t mask) {
    // Null when the constructor could not allocate the camera; RenderRoot still goes on to the
    // parallax.
    if (!mpHudCamera) return;
    BUScopedLock<BUCriticalSection> lock(mHudLightLock);
    GRLightsMgrBC::FillHudCameraLights(mpHudCamera->mLights, mHudLights.GetData(), mHudLights.GetCount(), mask);
}

HUDWindow* HUDMgrImp::RenderRoot(uint32_t screen, BURect* rect) {
    HUDWindow* root = GetWin(screen == 0 ? kHUDWnd_UpperRoot : kHUDWnd_LowerRoot);
    if (!root || !root->WillRender()) return nullptr;
    muiNum3DWindows = 0;
    uint32_t mask = 0;
    BURect unused(0, 0, 0, 0);
    UpdateHuds(root, rect ? rect : &unused, &mask);
    UpdateHudCamera(mask);
    float factor = 0.0f, depthLevel = 0.1f;
    if (gpGraphicsMgrPtr) {
        mStereo.SetLimitParallax(gpGraphicsMgrPtr->GetParallaxLimit());
        depthLevel = gpGraphicsMgrPtr->GetDepthLevel();
        GRDeviceMgr& d = gpGraphicsMgrPtr->GetDevice();
        const uint8_t on = GRDeviceMgr::kStereo_Allowed | GRDeviceMgr::kStereo_ModeSet;
        // Stereo must be allowed, set as the mode and enabled for the upper HUD; otherwise the
        // factor stays 0.
        if ((d.GetStereoFlags() & on) == on && GRRenderHUD::msbUpperHUDStereo) factor = d.GetStereoFactor();
    }
    BUMatrix l, lv, r, rv;
    mStereo.CalculateMatrices(l, lv, r, rv, depthLevel, factor);
    return root;
}
