// HUD text drawing: a text attribute's characters laid out into one textured quad each,
// grouped by font page into vertex blocks of one device-memory allocation rebuilt only when the
// text or its window changed, drawn each frame as a drop shadow then the characters, and red
// boxes for characters no font page holds. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRDelayedDeletion.h"

class GRTexture;
class HUDTextWindow;
class HUDWindow;
class RZFont;
class RZTextStyle;
struct HUDRenderChar;
struct TextInfo;

// The vertices and indices of one page and pass.
struct GRRenderHUDTextVtxBuf {
    uint8_t* pVtx = nullptr;
    uint8_t* pIdx = nullptr;
    uint32_t uiVtxOffset = 0, uiIdxOffset = 0;  // GPU offsets
    uint32_t uiStride = 20;
    uint32_t uiIndexCount = 0;
    GRTexture* pTexture = nullptr;
};

// What the text renderer keeps for one attribute: the device blocks (the current one and the
// two before it, which the GPU may still read), the per-page tables inside the current block and
// the records of characters without a glyph. Deleted late once the attribute goes.
class GRHUDTextRenderData : public GRDelayedDeletion {
public:
    ~GRHUDTextRenderData() override;
    // Keeps the current block and the one before it for the frames in flight, frees the oldest.
    void FreeVtxBuffer();

    int32_t iRecordCount = -1;  // -1: must be built; 0: nothing to draw
    uint32_t uiInvalidCount = 0;
    HUDRenderChar* pInvalidRecords = nullptr;  // copy of the records when some have no glyph
    uint32_t uiPageCount = 0;
    uint8_t* apBlocks[3] = {};
    uint32_t* puiPageCounts = nullptr;
    GRRenderHUDTextVtxBuf* pColour = nullptr;
    GRRenderHUDTextVtxBuf* pShadow = nullptr;
};

// The arguments of the passes.
struct GRRenderHUDTextInput {
    const TextInfo* pInfo = nullptr;
    HUDTextWindow* pAttribute = nullptr;
    const HUDRenderChar* pRecords = nullptr;
    const RZFont* pFont = nullptr;
    uint32_t uiPage = 0;
    uint32_t uiCount = 0;
};

class GRRenderHUDText {
public:
    static void Render(HUDTextWindow* attribute, unsigned numHUD3D, unsigned* num3DDone);
    // Rebuilds the attribute's block from its string; false when nothing can be drawn.
    static bool CreateVtxBuffers(HUDTextWindow* attribute, const char16_t* string);
    // Vertices (4 per character) then 16-bit indices of one page and pass into out (n * 92 bytes
    // at least); fills the descriptor's counts and texture.
    static void CreateVtxBuf(uint8_t* out, const GRRenderHUDTextInput& input, bool shadow, GRRenderHUDTextVtxBuf* d);
    static void ColorRender(const GRRenderHUDTextInput& input);
    static void ShadowRender(const GRRenderHUDTextInput& input);
    static void SetupVtxBuf(const GRRenderHUDTextVtxBuf& d);
    static void SetShaderConstant(HUDWindow* w);
    static void RenderInvalidChars(HUDTextWindow* attribute, const HUDRenderChar* records, unsigned count);
    // The character's corner colours blended with the window's corner colours (ABGR words).
    static void BlendWithBG(const HUDWindow* w, const HUDRenderChar& record, const float* corners, uint32_t* colours);
    // Bytes of one page's block: 92 a character, rounded up to 128.
    static uint32_t PageBlockBytes(uint32_t n) { return (n * 92u + 127u) & ~127u; }
};
