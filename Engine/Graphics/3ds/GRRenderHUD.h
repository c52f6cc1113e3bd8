// HUD drawing: a screen's HUD window tree into the active command buffer, window by window
// (background, 2D, 3D and text attributes, then the children), each clipped by the scissor and
// shifted per eye by its depth on the stereo screen. Also the drawing steps the 2D, 3D and
// text renderers share. Main thread.
#pragma once

#include <cstdint>

class BURect;
class GRTexture;
class HUDWindow;
class RZResource;

class GRRenderHUD {
public:
    // Whether the upper screen's HUD is drawn per eye (true) or recorded once for both (false).
    static bool msbUpperHUDStereo;
    // Horizontal shift in pixels per unit of accumulated depth of the display being drawn.
    static float msfParallaxMultiplier;

    // The frame's entry: prepares the root of a screen (0 upper, 1 lower) through the HUD
    // manager and draws it; leftEye tells the upper screen's eye. Nothing without a manager.
    static void Render(unsigned screen, bool leftEye);
    // Draws a prepared tree into the current screen of the active command buffer.
    static void Render(HUDWindow* root, const BURect& rect, bool leftEye);
    static void RenderHierarchy(HUDWindow* w, unsigned numHUD3D, unsigned* num3DDone);
    // Scissor to the window's computed clip rectangle (with its stereo shift).
    static void SetScissoring(HUDWindow* w);
    // The four corners (top-left, top-right, bottom-right, bottom-left) of the window in clip
    // space, rotated about its pivot and shifted per eye; corners holds 8 floats.
    static void ConvertAbsPosToProjSpace(const HUDWindow* w, float* corners);
    static void DrawBackGround(HUDWindow* w);

    // Shared steps of the HUD renderers.
    // The current screen's size from the HUD manager (400 or 320 x 240).
    static void ScreenSize(float& width, float& height);
    // The current screen's size and the render target's (from the graphics manager).
    static void TargetDims(uint32_t& sw, uint32_t& sh, uint32_t& tw, uint32_t& th);
    // The window's horizontal stereo shift in pixels.
    static float StereoShift(const HUDWindow* w);
    // Turns (x, y) about (px, py) by r radians (distance and angle from the pivot).
    static void Rotate(float& x, float& y, float px, float py, float r);
    // A screen point in the HUD's clip space.
    static void ToClip(float x, float y, float sw, float sh, float* out);
    // A colour component as a byte (0.99999 or more gives 255).
    static uint8_t ColourByte(float v);
    // Bytes from the frame's device scratch buffer; offset is the GPU offset of the block.
    // Null without a graphics manager or memory.
    static uint8_t* Scratch(uint32_t bytes, uint32_t& offset);
    // Makes data written for the GPU visible to it.
    static void Flush(const void* p, uint32_t bytes);
    // Vertex layout of buffer 0: n attributes of the formats given (7 two floats, 13 four
    // unsigned bytes), interleaved with a stride, at a GPU offset.
    static void SetupVertices(uint32_t offset, const uint8_t* formats, unsigned n, unsigned stride);
    // Index buffer at a GPU offset, 8- or 16-bit, count indices.
    static void SetupIndices(uint32_t offset, bool index16, uint32_t count);
    // Combiner stage: colour and alpha sources (two each, the rest previous), operands 0, modes.
    static void SetCombiner(unsigned stage, uint8_t c0, uint8_t c1, uint8_t a0, uint8_t a1, uint8_t colourMode,
                            uint8_t alphaMode);
    static void SetPrimitiveMode(uint8_t mode);
    static void SetCullMode(uint8_t mode);
    // Unit 0 and 1 unbound (unit 0's type disabled).
    static void UnbindTextures();
    // The GPU texture of a loaded texture resource; null otherwise.
    static GRTexture* TextureOf(RZResource* r);
    // Depth test always passing without writes, draw, depth back to less-or-equal with writes.
    static void DrawOverlay();
    // Vertex shader register 85 (the offset the HUD2D entry point adds to positions).
    static void SetOffsetRegister(float x, float y);
};
