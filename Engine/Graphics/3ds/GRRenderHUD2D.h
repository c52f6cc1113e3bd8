// HUD 2D drawing: a window's textured quad, plain or through a mask, and all its sprites in
// one draw, following the window's rotation and stereo shift. Main thread.
#pragma once

#include <cstdint>

class GRTexture;
class HUD2DWindow;
class RZResource;

class GRRenderHUD2D {
public:
    static void Render(HUD2DWindow* attribute);
    // The window quad (maskUV null: unmasked).
    static void RenderHUD2D(HUD2DWindow* attribute, GRTexture* texture, GRTexture* mask, const float* uv,
                            const float* maskUV);
    // Every shown sprite in one draw (maskUV null: unmasked).
    static void RenderSprites(HUD2DWindow* attribute, GRTexture* texture, GRTexture* mask, const float* maskUV);
    // The mask of the attribute, or with window flag 0x200 the nearest ancestor's, and the
    // mask coordinates at this window's corners.
    static void GetMaskTexCoords(RZResource* maskResource, GRTexture** mask, HUD2DWindow* attribute, float* maskUV);
    // Sprite vertices (stride 20, or 28 with maskUV) then 16-bit indices, n sprites; answers
    // the bytes written.
    static uint32_t GenerateSpriteVtxAndIdxBuf(HUD2DWindow* attribute, const float* maskUV, uint8_t* out,
                                               unsigned spriteCount);
    // Shown sprites of the attribute (flags 0x7).
    static unsigned CountShownSprites(HUD2DWindow* attribute);
    static void SetupVtxBuffer(uint32_t offset, bool masked, unsigned stride);
    static void SetupTexCombAndBlend(bool masked);
    static void CleanUpTexComb(bool masked);
    // Applies the mirror flags: horizontal swaps the u of top-left/top-right and
    // bottom-right/bottom-left, vertical the v of top-left/bottom-right and top-right/bottom-left.
    static void Mirror(float* uv, bool horizontal, bool vertical);
};
