// The platform layer of the graphics manager: the frame (flip, per-screen recording, chaining
// into the frame list), the camera passes, fog, stereo settings and the display device.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector4.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"
#include "Engine/Graphics/GRShadowsMgrHolder.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"

class GRCamera;
class GRTransparencyList;
struct GRObjClipResult;

// No virtual operations. Main thread.
class GRGraphicsMgrImp : public GRGraphicsMgrBase {
public:
    // Pass bits of RenderCam; main cameras pass all of them.
    enum PassMask_e : uint32_t {
        kPass_Octrees = 0x1,
        kPass_Objects = 0x2,
        kPass_Emitters = 0x4,
        kPass_Shadows = 0x10,
        kPass_MotionTrails = 0x100,
        kPass_Webs = 0x10000,
        kPass_Decals = 0x20000,
        kPass_Main = 0x00FFFFFF,
    };

    GRGraphicsMgrImp();
    ~GRGraphicsMgrImp() = default;

    // A package finished loading: it and every package still pending get flag 0x200 and lose
    // 0x2000. Indices of 4,096 or more name no package. Main thread (appends under the lock).
    void PostLoadPackage(unsigned packageIndex);
    // Sets up fog for a camera (null or a camera without fog: fog off).
    void SetFog(GRCamera* camera);
    // Stereo settings of the facade: a parallax limit 0 to 10 and a depth level of 0 or more,
    // else nothing changes (false).
    bool Set3DSParallax(float limit, float depthLevel);
    float GetParallaxLimit() const { return mfParallaxLimit; }
    float GetDepthLevel() const { return mfDepthLevel; }

    // The frame after the flip: both screens recorded, the frame list chained.
    void RenderScreen(GRCamera** cameras, unsigned count);
    void ChainCmdLists(GRCamera** upper, unsigned upperCount, GRCamera** lower, unsigned lowerCount);
    // One camera's scene into the active command buffer, the passes chosen by the mask.
    void RenderCam(GRCamera* camera, uint32_t passMask);
    // Scene passes of a camera: visible 3D objects (opaque parts now, translucent parts and
    // fading objects into the lists), the domes at the far plane, the emitters into the first
    // list. Each leaves the state cache with the renderer's defaults.
    void RenderObjects(GRCamera* camera, GRTransparencyList* first, GRTransparencyList* second);
    // The object pass over a list of clip results (objects with their camera distances).
    static void RenderVisibleObjects(GRCamera* camera, const GRObjClipResult* visible, uint32_t count,
                                     GRTransparencyList* first, GRTransparencyList* second);
    void RenderDomes(GRCamera* camera);
    void RenderEmitters(GRCamera* camera, GRTransparencyList* first);
    void Setup3dObjShadows();

    bool IsHalfIntensity() const { return mbHalfIntensity != 0; }
    bool IsFogActive() const { return mbFogActive != 0; }
    const BUVector4* GetFragLightMatrix() const { return mvFragLightMtx; }
    void SetFragLightMatrix(const BUVector4 rows[3]) {
        for (int i = 0; i < 3; ++i) mvFragLightMtx[i] = rows[i];
    }
    GRDeviceMgr& GetDevice() { return mDevice; }
    // The object shadows manager and the light shadows registry (made on first use).
    GR3dObjShadowsMgrImp* GetShadowsMgr() { return mShadows.Get(); }
    GRLightShadowsMgrBC* GetLightShadowsMgr() { return mShadows.GetLightShadows(); }

protected:
    uint8_t mbHalfIntensity = 0;
    uint8_t mbFogActive = 0;
    BUVector4 mvFragLightMtx[3];
    float mfParallaxLimit = 5.0f;
    float mfDepthLevel = 0.1f;
    GRDeviceMgr mDevice;
    GRShadowsMgrHolder mShadows;
};
