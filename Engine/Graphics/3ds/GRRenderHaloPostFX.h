// Halos: the haloed objects that cast a halo are drawn in their flat halo colours into a
// full-resolution work target, that image is blurred at half resolution and enlarged again,
// the casters and the objects that hide halos are cut out of its alpha, and what is left is
// blended over the camera's image.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GO3dObj.h"

class GRCamera;
class GRMainCamera;
struct PostFx_Halo;

// Main thread; works on the active command buffer.
class GRRenderHaloPostFX {
public:
    // The halos of the camera's visible haloed objects; nothing without a caster among them.
    static void Render(GRCamera* camera, const PostFx_Halo& halo);
    // The passes for given casters and hiders (Render's work after choosing the objects).
    static void RenderObjects(GRCamera* camera, const PostFx_Halo& halo, GO3dObj** casters, unsigned casterCount,
                              GO3dObj** hiders, unsigned hiderCount);

    // Work targets (RT0 full, RT1 and RT2 half resolution) cleared; their addresses into
    // targets[3], the full and half sizes into fullSize[2] and halfSize[2].
    static void SetupRTs(unsigned* targets, unsigned short* fullSize, unsigned short* halfSize);
    static void RenderHaloCasters(GO3dObj** casters, unsigned count, GRCamera* camera);
    static void HaloBlurBegin(const float* viewportTransform, float blurStrength, GRMainCamera* camera,
                              unsigned short* halfSize);
    static void DownsampleAndBlurV(unsigned dst, unsigned src, unsigned short* srcSize, unsigned short* dstSize,
                                   const float* offsets);
    static void BlurDownsampled(unsigned dst, unsigned src, const float* offsets);
    static void HaloBlurEnd();
    static void UpsampleBlurred(GRMainCamera* camera, unsigned dst, unsigned short* dstSize, unsigned src);
    static void RenderHaloHiders(GO3dObj** casters, unsigned casterCount, GO3dObj** hiders, unsigned hiderCount,
                                 GRCamera* camera);
    static void FinalBlend(const float* viewportTransform, unsigned renderTarget, unsigned rt0, float opacity,
                           unsigned width, unsigned height);

    // Blur weight byte: trunc(clamp(strength * 5/12, 0, 1) * 255).
    static uint8_t BlurConstant(float blurStrength);
    // The level of detail a haloed object is drawn with: its current one when it was chosen in
    // this frame, else the lowest detail of its model (15: the model's last).
    static unsigned ChooseLOD(unsigned currentLOD, uint32_t chosenFrame, uint32_t frame);
    // Draws one haloed object for a pass (render flags, path). Replaceable so that tools and
    // tests can draw stand-in shapes; the default draws the object's model.
    using RenderObjFn = void (*)(GO3dObj* object, GRCamera* camera, unsigned renderFlags, GO3dObjRenderPaths_e path);
    static RenderObjFn smpfnRenderObj;
    static void RenderObjDefault(GO3dObj* object, GRCamera* camera, unsigned renderFlags, GO3dObjRenderPaths_e path);

    // Render flags of the two object passes.
    static constexpr unsigned kCasterFlags = 0x4038;
    static constexpr unsigned kHiderFlags = 0x8038;
};
