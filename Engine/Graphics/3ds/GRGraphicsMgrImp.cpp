// The frame of the graphics manager. Passes whose renderers come later are traced in the
// "render" channel at the point where they run.
#include "Engine/Graphics/3ds/GRGraphicsMgrImp.h"

#include <cmath>

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/GameObj/3ds/GOCameraImp.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRDecalsMgr.h"
#include "Engine/Graphics/3ds/GRRenderFog.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "Engine/Graphics/3ds/GRRenderMotionTrail.h"
#include "Engine/Graphics/3ds/GRRenderMovie.h"
#include "Engine/Graphics/3ds/GRRenderOctree.h"
#include "Engine/Graphics/3ds/GRTransparencyList.h"
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"
#include "Engine/Graphics/3ds/GRRenderShadows.h"
#include "Engine/Graphics/3ds/GRRenderWeb.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Os/Log.h"

namespace {

// Upper bound for the package indices PostLoadPackage looks up. An index of 4096 or more never
// reaches GetPackage and is dropped with the rest of the pending list.
constexpr unsigned kPackageLimit = 4096;
constexpr unsigned kTransparencyCapacity = 4096;

}  // namespace

// Starts the fragment light matrix as three identity rows with zero translation, so
// GetFragLightMatrix gives usable rows before a camera's SetupFragLightMtx has replaced them.
GRGraphicsMgrImp::GRGraphicsMgrImp() {
    mvFragLightMtx[0] = BUVector4(1.0f, 0.0f, 0.0f, 0.0f);
    mvFragLightMtx[1] = BUVector4(0.0f, 1.0f, 0.0f, 0.0f);
    mvFragLightMtx[2] = BUVector4(0.0f, 0.0f, 1.0f, 0.0f);
}

void GRGraphicsMgrImp::PostLoadPackage(unsigned packageIndex) {
    mPostLoadCS.Enter();
    // The append comes before the loop so that the new package gets its flags in this same call.
    // The lock is held until the count is back at 0, so entries are not added or handled twice
    // while the list is walked.
    if (muiPostLoadCount < kMaxPendingPostLoad) muiPostLoad[muiPostLoadCount++] = packageIndex;
    for (unsigned i = 0; i < muiPostLoadCount; ++i) {
        PKPackage* p = gpPackageMgrPtr && muiPostLoad[i] < kPackageLimit ? gpPackageMgrPtr->GetPackage(muiPostLoad[i])
                                                                         : nullptr;
        // An entry without a package is skipped but not kept, because the count is reset for the
        // whole list below.
        if (!p) continue;
        p->AddStateFlags(kPackageState_Loaded);
        p->ClearStateFlags(kPackageState_PostLoadRequested);
    }
    muiPostLoadCount = 0;
    mPostLoadCS.Leave();
}

void GRGraphicsMgrImp::SetFog(GRCamera* camera) {
    // Stands in when HasGameCamera() is true but mpGameCamera is null. It is static, so the
    // pointer put into the parameters outlives this call.
    static const PostFx_Fog kDefaultFog{{0.0f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f}, false, 0.45454544f};
    GRRenderFogParams p;
    p.ucEnabled = camera && camera->HasGameCamera() && (camera->GetPostFxFlags() & GRCamera::kPostFx_Fog);
    if (p.ucEnabled) {
        p.fNear = camera->GetNear();
        p.fFar = camera->GetFar();
        p.pFog = camera->mpGameCamera ? &camera->mpGameCamera->GetFog() : &kDefaultFog;
    }
    // SetupFog runs with ucEnabled false too, which is how SetFog(nullptr) switches fog off; near,
    // far and pFog are filled in only for the enabled case.
    GRRenderFog().SetupFog(&p);
    // Records that a camera was given, not that its fog is on: a camera without the fog flag still
    // sets this to true.
    mbFogActive = camera != nullptr;
}

bool GRGraphicsMgrImp::Set3DSParallax(float limit, float depthLevel) {
    // The comparisons are written negated so that NaN fails them and is refused. Infinity would
    // pass depthLevel >= 0 and needs its own test, while the bound of 10 already stops it for
    // limit. A limit of 10 is accepted, 10.5 is not.
    if (!(limit >= 0.0f && limit <= 10.0f) || !(depthLevel >= 0.0f) || std::isinf(depthLevel)) return false;
    mfParallaxLimit = limit;
    mfDepthLevel = depthLevel;
    return true;
}

void GRGraphicsMgrImp::Setup3dObjShadows() { GRShadowsSetupFrame(mShadows.Get(), mOctreeTree, GetRenderFrameCounter()); }

// Records each camera into its own command buffer by pointing mspActiveCmdBuffer at it for the
// length of the view, then makes the frame's buffer the active one. ChainCmdLists must follow,
// since it appends the recorded buffers to whatever is active. Cameras that are null or have no
// buffer are skipped here and there alike.
void GRGraphicsMgrImp::RenderScreen(GRCamera** cameras, unsigned count) {
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
    for (unsigned i = 0; i < count; ++i) {
        GRCamera* cam = cameras[i];
        GRCmdBuffer* b = cam ? cam->GetCmdBuffer() : nullptr;
        if (!b) {
            VK_LOG("render", "screen %u camera %u: no command buffer, not recorded", unsigned(muiCurrentScreen), i);
            continue;
        }
        VK_LOG("render", "screen %u camera %u: record", unsigned(muiCurrentScreen), i);
        b->BeginRecording();
        GRCmdBufferMgr::mspActiveCmdBuffer = b;
        cam->ViewBegin();
        cam->Render();
        cam->ViewEnd();
        // Cleared only after ViewEnd, which still writes pending states into the active buffer.
        GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
        b->SetRecording(false);
        b->GetCurrentCmdList().Fold();
    }
    // A HUD without stereo looks the same to both eyes, so it is recorded once here and
    // ChainCmdLists appends that buffer to each upper-screen pass it draws. A stereo HUD is drawn
    // there instead, once per eye.
    if (muiCurrentScreen == kScreen_Upper && !GRRenderHUD::msbUpperHUDStereo && mDevice.IsInitialized()) {
        VK_LOG("render", "screen 0: upper HUD recorded once");
        mDevice.UpperHUDCmdBufBegin();
        GRRenderHUD::Render(kScreen_Upper, false);
        mDevice.UpperHUDCmdBufEnd();
    }
    GRCmdBuffer* f = mDevice.GetFrameCmdBuffer();
    GRCmdBufferMgr::mspActiveCmdBuffer = f;
    if (f) GRCmdList::Bind(f->GetCurrentCmdList().GetCurrentCmdList());
}

// Builds the frame from the recorded buffers in up to three passes: 0 is the upper screen's left
// eye, 1 its right eye, 2 the lower screen. Upper cameras are recorded once but can be appended
// twice; what differs between the eyes is the projection SetupCam writes ahead of each append.
// Does nothing unless RenderScreen left a frame buffer active.
void GRGraphicsMgrImp::ChainCmdLists(GRCamera** upper, unsigned upperCount, GRCamera** lower, unsigned lowerCount) {
    GRCmdBuffer* f = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!f) return;
    // The eyes part only while stereo is allowed and shown and the slider's factor is above 0
    // (the cameras' parallax and the HUD's shifts are zero otherwise). When they cannot part,
    // or nothing looks at the right eye, its display gets the left eye's picture, copied from
    // the render target the left eye's pass left, instead of a second drawing.
    const uint8_t on = GRDeviceMgr::kStereo_Allowed | GRDeviceMgr::kStereo_ModeSet;
    // Both flag bits must be set, hence the comparison with the whole mask; one bit alone would
    // pass a plain non-zero test.
    const bool eyesApart = (mDevice.GetStereoFlags() & on) == on && mDevice.GetStereoFactor() > 0.0f;
    const bool drawRight = eyesApart && platform::GpuIsRightEyeWanted();
    for (unsigned p = 0; p < 3; ++p) {
        if (p == 1 && !drawRight) {
            VK_LOG("render", "chain pass 1: the left eye's picture, copy to display 1 buffer %u",
                   unsigned(mDevice.GetDisplayBufferIndex()));
            // This copy has to come between pass 0 and pass 2, before the lower screen is set up
            // and drawn.
            mDevice.CopyRBToDB(1);
            continue;
        }
        const uint8_t screen = p == 2 ? kScreen_Lower : kScreen_Upper;
        GRCamera** list = p == 2 ? lower : upper;
        const unsigned count = p == 2 ? lowerCount : upperCount;
        // Set before SetupScreen, which is given no screen argument of its own.
        muiCurrentScreen = screen;
        VK_LOG("render", "chain pass %u: screen %u, clear %06x", p, unsigned(screen), muiClearColor[screen]);
        mDevice.SetupScreen();
        for (unsigned i = 0; i < count; ++i) {
            GRCmdBuffer* b = list[i] ? list[i]->GetCmdBuffer() : nullptr;
            if (!b) continue;
            VK_LOG("render", "chain pass %u: camera %u set up and appended", p, i);
            // SetupCam writes into the frame buffer, so it must precede Append for the camera's
            // commands to run with this eye's projection. In pass 2 the eye number is 2, which
            // GRMainCamera treats like the right eye.
            list[i]->SetupCam(p);
            f->Append(b);
            // The appended commands leave the GPU in the state the camera's cache describes. The
            // frame's cache takes that over, otherwise later state writes would be judged against
            // values from before the append.
            f->GetCache() = b->GetCache();
        }
        VK_LOG("render", "chain pass %u: movies", p);
        for (unsigned m = 0; gpMovieMgr && m < MVMovieMgr::kMaxMovies; ++m)
            GRRenderMovie::RenderMovieFullScreen(gpMovieMgr->GetMovie(m), Screens_e(screen));
        if (GRRenderHUD::msbUpperHUDStereo || screen == kScreen_Lower) {
            // The second argument is true for the left eye's pass alone; the right eye and the
            // lower screen get false.
            GRRenderHUD::Render(screen, p == 0);
        } else if (GRCmdBuffer* h = mDevice.GetUpperHUDCmdBuffer()) {
            VK_LOG("render", "chain pass %u: upper HUD appended", p);
            f->Append(h);
            f->GetCache() = h->GetCache();
        }
        VK_LOG("render", "chain pass %u: copy to display %u buffer %u", p, p, unsigned(mDevice.GetDisplayBufferIndex()));
        mDevice.CopyRBToDB(p);
    }
}

// Runs the passes the mask selects, collects translucent parts in two lists on the way, and draws
// those lists after them, followed by the post effects. The lists and post effects have no mask
// bit: a mask of 0x3 draws octrees, objects and domes, and still ends with both lists and
// RenderPostFX.
void GRGraphicsMgrImp::RenderCam(GRCamera* camera, uint32_t passMask) {
    VK_LOG("render", "RenderCam mask %06x", passMask);
    // Set before the passes so that code asking IsHalfIntensity() while they record sees this
    // camera's HDR setting.
    mbHalfIntensity = camera && camera->HasGameCamera() && (camera->GetPostFxFlags() & GRCamera::kPostFx_HDR);
    GRTransparencyList a, b;
    a.Begin(kTransparencyCapacity);
    b.Begin(kTransparencyCapacity);
    SetFog(camera);
    if (passMask & kPass_Octrees) GRRenderOctree::RenderPass(camera, GetOctreeList(), &a, &b);
    if (passMask & kPass_Decals) GRDecalsMgrImp::RenderPass(camera);
    if (passMask & kPass_Objects) {
        VK_LOG("render", "pass objects, domes");
        RenderObjects(camera, &a, &b);
        // Domes have no bit of their own and go with kPass_Objects.
        RenderDomes(camera);
    }
    if (passMask & kPass_MotionTrails) GRRenderMotionTrail::RenderPass(camera, &a);
    if (passMask & kPass_Webs) GRRenderWeb::RenderPass(camera);
    if (passMask & kPass_Shadows) GRShadowsRenderPass(mShadows.Get(), camera, mpOctreeList);
    if (passMask & kPass_Emitters) {
        VK_LOG("render", "pass emitters");
        RenderEmitters(camera, &a);
    }
    SetFog(nullptr);
    mbHalfIntensity = 0;
    mbHalfIntensity = camera && camera->HasGameCamera() && (camera->GetPostFxFlags() & GRCamera::kPostFx_HDR);
    // Fog and half intensity are set up again from the camera, so the lists draw with the camera's
    // settings whatever the passes left behind.
    SetFog(camera);
    VK_LOG("render", "transparency B%s", mbHalfIntensity ? " (half intensity)" : "");
    // The second list is drawn before the first. Motion trails and emitters go into the first list
    // only, so they come after the contents of the second.
    b.Render(camera);
    VK_LOG("render", "transparency A%s", mbHalfIntensity ? " (half intensity)" : "");
    a.Render(camera);
    b.End();
    a.End();
    // Fog and half intensity are switched off before the post effects and do not carry over to the
    // next camera.
    SetFog(nullptr);
    mbHalfIntensity = 0;
    GRRenderPostEffects::RenderPostFX(camera);
}
