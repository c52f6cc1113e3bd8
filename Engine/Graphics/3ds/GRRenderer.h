// What every pass renderer shares: the uber-shader, a full-screen quad in device memory, a
// small alpha ramp texture, and the common drawing steps built on them (clears, viewport reset,
// texture binding, the material vertex layouts, resolve, the full-screen blur layout).
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRTexture.h"

class BURect;
class GRShader;

// Texture addressing: 0 repeats, every other value clamps to the edge.
enum CMStageUVAdrresses_e : uint8_t { kUVAddr_Repeat = 0, kUVAddr_Clamp = 1 };

// One renderer for the process (state in class statics), initialised with the graphics
// manager. Every operation but Init/Release works on the active command buffer's state cache
// by compare-and-mark and does nothing without one. Main thread.
class GRRenderer {
public:
    // Loads the uber-shader, builds the 68-byte quad and the 128x8 alpha ramp. False (and a
    // line in the "render" channel) when memory runs out; the renderer then stays unusable.
    static bool Init();
    // Frees the shader's blocks, the quad and the ramp.
    static void Release();
    static bool InitQuadBuf();
    // Vertex arrays for drawing the quad with the Clear or ResolveToTexture entry points.
    static void SetupQuadBufArray();
    // The same layout for another 68-byte quad (offsets from the start of device memory).
    static void SetupQuadBufArray(uint32_t vertexOffset, uint32_t indexOffset);

    // Clears a rectangle of the render target by drawing the quad. screenUnits: rect in
    // fractions of the current screen, else pixels; !useRect: the area (0, 0) of the rect's size.
    static void ClearColor(const BURect& rect, bool screenUnits, bool useRect, uint32_t colour);
    static void ClearDepth(const BURect& rect, bool screenUnits, bool useRect, float depth);
    static void ClearDepthAndColor(const BURect& rect, bool screenUnits, bool useRect, uint32_t colour, float depth);
    static void ClearInternal(const BURect& rect, bool screenUnits, bool useRect, uint32_t colour, float depth);
    // The frame's clear of a whole target (rect in target units, 0, 0, 1, 1 for all of it):
    // the quad clear of the current screen, plus a memory fill of the whole colour and depth
    // targets (the picture the display copies even while nothing executes the draws).
    static void ClearDepthAndColor(const BURect& rect, uint32_t colour, float depth);
    // Viewport (and scissor when asked) to the current screen's area of the render target.
    static void ResetViewport(bool scissor);

    // Binds a texture to unit 0, 1 or 2 (others are ignored). A null texture binds a 32x32
    // RGBA8 texture at the start of device memory; a cube map binds its six faces on unit 0.
    static void SetTexture(const CMTextureHeader3DS* header, uint32_t physicalAddress, unsigned unit,
                           CMStageUVAdrresses_e mode);
    static void SetTexture(const GRTexture* texture, unsigned unit, CMStageUVAdrresses_e mode);

    // Material-mesh vertex layout around a batch of draws; Setup once per draw with the mesh's
    // vertex format flags and constant colour.
    static void BeginVtxAttribMaterial();
    static void SetupVtxAttribMaterial(int formatFlags, uint32_t colour, bool morph);
    static void SetupMorphVtxAttrib(uint32_t& fixedMask, bool morph);
    static void EndVtxAttribMaterial();

    // Draws the texture over the viewport 1 to 1 (the copy of the target into a texture).
    static void PrepareResolve(GRTexture* texture, const BURect& rect);
    // Vertex arrays for the quad with the FullscreenBlur entry point and a constant colour.
    static void SetupFullScreenBlurArray(uint32_t colour);

    // The current screen's size and the colour target's size (400 or 320 x 240 and 256 x 512
    // without a graphics manager).
    static void GetScreenDims(uint32_t& w, uint32_t& h, uint32_t& tw, uint32_t& th);
    static const GRShader& GetUberShader();
    static const CMTextureHeader3DS& GetRampHeader() { return smRampHeader; }
    static uint32_t GetRampPhysicalAddress() { return smuiRampPhysicalAddress; }
    static const uint8_t* GetRampData() { return smpRampData; }
    static const float* GetQuad() { return smpQuad; }
    static uint32_t GetQuadVertexOffset() { return smuiQuadVertexOffset; }
    static uint32_t GetQuadIndexOffset() { return smuiQuadIndexOffset; }
    // Fills queued by clears so far (tests).
    static uint32_t GetClearCount() { return smuiClears; }

private:
    static float* smpQuad;
    static uint32_t smuiQuadVertexOffset;
    static uint32_t smuiQuadIndexOffset;
    static CMTextureHeader3DS smRampHeader;
    static uint32_t smuiRampPhysicalAddress;
    static uint8_t* smpRampData;
    static uint32_t smuiClears;
};
