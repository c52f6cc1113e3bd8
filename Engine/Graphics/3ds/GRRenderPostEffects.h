// The post-effect chain of a camera (bloom, then halo) and what its passes share: the area in
// VRAM after the render target (a copy of it, then the work targets), the full-screen draw with
// the FullscreenBlur entry point, and the mapping of a camera's viewport into the turned target.
#pragma once

#include <cstdint>

class BURect;
class GRCamera;
struct GRCacheRect;

// Main thread; every operation works on the active command buffer and does nothing without one.
class GRRenderPostEffects {
public:
    // Physical addresses of the render-target copy (W x H) and of the work area after it
    // (4*W*H + 8*(W/2)*(H/2) bytes, shared by bloom and halo). 0 until the device sets them.
    static uint32_t smuiRTCopy;
    static uint32_t smuiRTAddr;

    // The camera's post effects after its scene: with its bloom bit, the copy of the target
    // then the bloom; with its halo bit, the halo.
    static void RenderPostFX(GRCamera* camera);
    // Copies the render target into smuiRTCopy with one full-screen draw.
    static void CopyBackBuffer(GRCamera* camera);

    // Shared by the effects' passes.
    // The viewport (x, y, width, height in screen pixels) as a rectangle of a W x H turned
    // target; at half resolution every value and the target's size are halved (sums taken
    // before truncation).
    static GRCacheRect ViewportRect(const BURect& viewport, uint32_t width, uint32_t height, bool half);
    // Registers 85 and 86: the texture-coordinate transform that picks the viewport out of a
    // W x H texture (eight floats).
    static void ViewportTransform(const BURect& viewport, uint32_t width, uint32_t height, float* out);
    // Viewport and scissor (enabled) to the camera's viewport at full or half resolution.
    static void SetViewport(const GRCamera* camera, uint32_t width, uint32_t height, bool half);
    // The render target (the colour buffer the camera's scene was drawn into): its size W x H
    // and its physical address.
    static void GetTarget(uint32_t& width, uint32_t& height, uint32_t& colour);
    // Colour buffer address and size (RGBA8).
    static void SetColorBuffer(uint32_t address, uint32_t width, uint32_t height);
    // Entry point FullscreenBlur, the quad with a constant colour, depth test always passing
    // without writes.
    static void BeginFullScreen(uint32_t colour);
    // Registers 85-86 (null: unchanged) and 87-89 (null: zero offsets; else 12 floats).
    static void SetRegisters(const float* transform, const float* offsets);
    // Binds a texture unit (0..2) to an RGBA8 image: clamped, LOD range 0 to 0, with filters.
    static void SetUnit(unsigned unit, uint32_t address, uint32_t width, uint32_t height, uint8_t mag, uint8_t min);
    // Unbinds and disables a unit.
    static void UnbindUnit(unsigned unit);
    // The vertex arrays the full-screen quad changed back to the renderer's default.
    static void EndFullScreen();

    // Filters, blend factors and combiner codes the passes use.
    enum : uint8_t {
        kFilter_Nearest = 0, kFilter_Linear = 1, kFilter_NearestMipNearest = 1, kFilter_LinearMipNearest = 4,
        kFilter_LinearMipLinear = 5,
    };
    enum : uint8_t {
        kSrc_Primary = 0, kSrc_Tex0 = 3, kSrc_Tex1 = 4, kSrc_Tex2 = 5, kSrc_Buffer = 13, kSrc_Constant = 14,
        kSrc_Previous = 15,
    };
    enum : uint8_t {
        kComb_Replace = 0, kComb_Modulate = 1, kComb_Add = 2, kComb_Subtract = 5, kComb_MultAdd = 8, kComb_AddMult = 9,
    };
    enum : uint8_t {
        kBlend_Zero = 0, kBlend_One = 1, kBlend_SrcAlpha = 6, kBlend_OneMinusSrcAlpha = 7,
        kBlend_OneMinusConstAlpha = 13,
    };
};
