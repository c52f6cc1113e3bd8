// Graphics manager life cycle, update and render pass.
#include "Engine/Graphics/GRGraphicsMgr.h"

#include <new>

#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRFxManagers.h"
#include "Engine/Graphics/GRLightGrid.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"

// Runs graphics from start-up to termination. Init sets up the screens and the device before the
// managers that StopRendering later takes down. In between, Update advances the effects and
// octrees, and Render updates lights and cameras, flips, raises the render frame counter and draws
// both screens. The deletion passes close the frame and measure age against that counter.
alignas(16) unsigned char guiGraphicsMgrBuf[sizeof(GRGraphicsMgr)];
GRGraphicsMgr* gpGraphicsMgrPtr = nullptr;

GRGraphicsMgr::GRGraphicsMgr() { VK_LOG("engine", "construct GRGraphicsMgr"); }

GRGraphicsMgr::~GRGraphicsMgr() { VK_LOG("engine", "destroy GRGraphicsMgr"); }

int GRGraphicsMgr::Init() {
    VK_LOG("engine", "init GRGraphicsMgr");
    for (GRScreenshotTexture*& s : mpScreenshots) s = nullptr;
    MaterialInfo::StaticInit();
    muiScreenWidth[kScreen_Upper] = 400;
    muiScreenWidth[kScreen_Lower] = 320;
    muiScreenHeight[kScreen_Upper] = 240;
    muiScreenHeight[kScreen_Lower] = 240;
    mfScreenAspect[kScreen_Upper] = 1.6666666f;
    mfScreenAspect[kScreen_Lower] = 1.3333334f;
    mDevice.InitLib();
    mDevice.InitResources();
    GRRenderer::Init();
    GRMaterialAnimation::StaticInit();
    // The test keeps a repeated Init from making a second manager; a failed allocation leaves the
    // pointer null, which Render checks.
    if (!gpLightsMgr) gpLightsMgr = new (std::nothrow) GRLightsMgrImp();
    if (!gpLightGridsMgr) gpLightGridsMgr = new (std::nothrow) GRLightGridsMgrImp();
    GRFxCreateManagers();
    return 1;
}

void GRGraphicsMgr::Update(float dt) {
    VK_LOG("passes", "GRGraphicsMgr::Update %.9g", dt);
    VK_LOG("render", "update: foliage, motion trails, webs, octrees");
    GRFxUpdate(dt);
    UpdateOctrees(dt);
}

void GRGraphicsMgr::Render() {
    VK_LOG("passes", "GRGraphicsMgr::Render");
    VK_LOG("render", "lights update");
    if (gpLightsMgr) gpLightsMgr->Update();
    if (gpCameraMgrPtr) gpCameraMgrPtr->UpdateCameras();
    // The screens keep their last frame while the quit countdown runs.
    if (gpEngineMgrPtr && gpEngineMgrPtr->GetQuitCountdown() != KNEngineMgrImp::kNoQuitCountdown) {
        VK_LOG("render", "quit countdown: no frame");
        // Leaving here also skips both deletion passes, so queued objects wait while the counter
        // stands still.
        return;
    }
    mDevice.Flip();
    // fetch_add returns the old value, so 1 is added to get this frame's number: a counter of 41
    // gives frame 42.
    const uint32_t frame = muiRenderFrameCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Geometry drawn from here on is stamped with this render frame.
    GO3dObjGetFrameContext().uiRenderFrame = frame;
    VK_LOG("render", "render frame %u", frame);
    // Without an initialised device nothing is drawn, but the counter has already advanced and the
    // deletions below still run.
    if (mDevice.IsInitialized()) {
        mDevice.UpdateStereoDisplay();
        Setup3dObjShadows();
        GRCamera** upper = gpCameraMgrPtr ? gpCameraMgrPtr->GetDrawList(kScreen_Upper) : nullptr;
        GRCamera** lower = gpCameraMgrPtr ? gpCameraMgrPtr->GetDrawList(kScreen_Lower) : nullptr;
        const unsigned upperCount = gpCameraMgrPtr ? gpCameraMgrPtr->GetDrawCount(kScreen_Upper) : 0;
        const unsigned lowerCount = gpCameraMgrPtr ? gpCameraMgrPtr->GetDrawCount(kScreen_Lower) : 0;
        muiCurrentScreen = kScreen_Upper;
        RenderScreen(upper, upperCount);
        muiCurrentScreen = kScreen_Lower;
        RenderScreen(lower, lowerCount);
        ChainCmdLists(upper, upperCount, lower, lowerCount);
    }
    // Runs after both screens are recorded; the delay of 2 keeps objects whose stamp is up to two
    // frames old.
    UpdateDelayedDeletion(2);
    VK_LOG("render", "delayed deletion, foliage deletion check");
    GRFxEndFrame();
}

void GRGraphicsMgr::StopRendering() {
    VK_LOG("engine", "GRGraphicsMgr::StopRendering");
    // The effect managers, made last in Init, go first, while the renderer and the device still
    // exist.
    GRFxDestroyManagers();
    GRRenderer::Release();
    mDevice.Terminate();
    delete gpLightsMgr;
    gpLightsMgr = nullptr;
    // The grids belong to their packages; only the lists go. Init made the manager.
    delete static_cast<GRLightGridsMgrImp*>(gpLightGridsMgr);
    gpLightGridsMgr = nullptr;
}

int GRGraphicsMgr::RegisterCubeMapZones(GOZone* zone) {
    // There is no duplicate test: a zone registered twice takes two slots, so unregistering has to
    // scan the whole array instead of stopping at the first match.
    for (GOZone*& slot : mpCubeMapZones) {
        if (!slot) {
            slot = zone;
            return 1;
        }
    }
    return 0;
}

void GRGraphicsMgr::UnregisterCubeMapZones(GOZone* zone) {
    for (GOZone*& slot : mpCubeMapZones) {
        if (slot == zone) slot = nullptr;
    }
}
