// HUD text drawing: vertex blocks per font page, shadow and colour passes, background
// blending and the boxes of characters without a glyph.
#include "Engine/Graphics/3ds/GRRenderHUDText.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRCmdCache.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Hud/HUDText16.h"
#include "Engine/Hud/HUDTextWindow.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {
using D = GRCmdCache;
// Tested against the flags of the owning window, not those of the text attribute.
constexpr uint32_t kHUDTextFlag_Blend = 0x2000;
// Same value as the end marker but held in another field: this one stands in uiPage for a
// character without a glyph, while kHUDTextEnd stands in uiGlyph and closes the record list.
constexpr uint32_t kHUDTextNoPage = 0xFFFFFFFFu;
constexpr uint32_t kHUDTextEnd = 0xFFFFFFFFu;

// Rounds up to a multiple of 128: 0 stays 0, 1 and 128 give 128, 129 gives 256.
uint32_t GRRenderHUDTextRound(uint32_t n) { return (n + 127u) & ~127u; }

// Vertex and index buffers are handed to the GPU as offsets from the physical base of device
// memory, so p must lie in that memory.
uint32_t GRRenderHUDTextOffset(const void* p) {
    return platform::GetPhysicalAddress(p) - platform::kDeviceMemoryPhysicalBase;
}

// Writes 20 bytes: position at 0, colour at 8, texture coordinates at 12. SetupVtxBuf describes
// the same layout, so the two have to change together.
void GRRenderHUDTextWriteVertex(uint8_t* v, float x, float y, uint32_t abgr, float u, float t) {
    const float xy[2] = {x, y};
    std::memcpy(v, xy, 8);
    std::memcpy(v + 8, &abgr, 4);
    const float uv[2] = {u, t};
    std::memcpy(v + 12, uv, 8);
}

// A 0xRRGGBBAA word with its bytes in memory order red, green, blue, alpha.
uint32_t GRRenderHUDTextABGR(uint32_t rgba) {
    // For example 0x11223344 becomes 0x44332211, which little-endian memory holds as 11 22 33 44.
    return (rgba >> 24) | ((rgba >> 8) & 0xFF00u) | ((rgba << 8) & 0xFF0000u) | (rgba << 24);
}

// The glyph of a record, when it can be drawn (its texture loaded).
const RZFontChar* GRRenderHUDTextGlyph(const RZFont* font, const HUDRenderChar& r) {
    // A page holds 256 glyphs, so both indices are checked before the table is read. The end
    // marker fails here too.
    if (r.uiPage == kHUDTextNoPage || r.uiPage >= font->GetPageTableSize() || r.uiGlyph >= 256) return nullptr;
    const RZFontChar* page = font->GetPage(r.uiPage);
    if (!page) return nullptr;
    const RZFontChar* g = &page[r.uiGlyph];
    if (!(g->uiFlags & RZFontChar::kFlag_Exists) || !GRRenderHUD::TextureOf(g->pTexture)) return nullptr;
    return g;
}

// With info the scales are multiplied by its units, as the laid-out text needs. Without it they
// stay raw, and RenderInvalidChars multiplies by the screen size itself.
void GRRenderHUDTextScales(HUDTextWindow* a, const TextInfo* info, float& sx, float& sy) {
    a->GetXYScale(&sx, &sy);
    if (info) sx *= info->fUnitX, sy *= info->fUnitY;
}

}  // namespace

GRHUDTextRenderData::~GRHUDTextRenderData() {
    for (uint8_t*& b : apBlocks) {
        if (b) GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Vertex, 0, b);
        b = nullptr;
    }
    delete[] pInvalidRecords;
}

// Retires the current block instead of freeing it: it moves to slot 1, then to slot 2 on the next
// call, and is freed on the third. Draws already recorded can thus still read it for a while. The
// counts and tables point into slot 0's block, so they are cleared with it, and a record count of
// -1 marks the text as not built.
void GRHUDTextRenderData::FreeVtxBuffer() {
    if (apBlocks[2]) GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Vertex, 0, apBlocks[2]);
    apBlocks[2] = apBlocks[1];
    apBlocks[1] = apBlocks[0];
    apBlocks[0] = nullptr;
    puiPageCounts = nullptr;
    pColour = pShadow = nullptr;
    uiPageCount = 0;
    iRecordCount = -1;
}

void GRRenderHUDText::Render(HUDTextWindow* a, unsigned numHUD3D, unsigned* num3DDone) {
    (void)numHUD3D, (void)num3DDone;
    RZTextStyle* style = a ? a->GetStyle() : nullptr;
    if (!style || !style->IsResLoaded(false) || !style->GetFont() || !a->GetVisibleCount() || !a->GetText()) return;
    HUDWindow* w = a->mpOwner;
    if (!w) return;
    if (!a->mpRenderData) a->mpRenderData = new (std::nothrow) GRHUDTextRenderData;
    GRHUDTextRenderData* d = a->mpRenderData;
    if (!d) return;
    const bool changed = w->bChanged;
    // The flag is cleared only once render data exists, so the early returns above leave the
    // change pending for a later frame.
    w->bChanged = false;
    // Vertices are kept between frames and rebuilt only when nothing has been built yet or the
    // window has changed.
    if (d->iRecordCount == -1 || changed) CreateVtxBuffers(a, a->GetText());
    // A failed layout leaves the count at 0 rather than -1, so it is not tried again each frame
    // but waits for the next change.
    if (d->iRecordCount <= 0) return;
    GRRenderHUDTextInput in;
    in.pAttribute = a;
    in.pFont = style->GetFont();
    // The style may have gained a shadow since the vertices were built; without a shadow table
    // there is nothing to draw. The shadows of all pages come before any colour pass, so no page's
    // shadow covers another page's glyphs.
    if (style->GetShadowColour()[3] > 0.0f && d->pShadow) {
        for (uint32_t p = 0; p < d->uiPageCount; ++p) {
            if (!d->puiPageCounts[p]) continue;
            in.uiPage = p, in.uiCount = d->puiPageCounts[p];
            ShadowRender(in);
        }
    }
    for (uint32_t p = 0; p < d->uiPageCount; ++p) {
        if (!d->puiPageCounts[p]) continue;
        in.uiPage = p, in.uiCount = d->puiPageCounts[p];
        ColorRender(in);
    }
    // Characters without a glyph draw nothing (the layout reported them on the text channel);
    // RenderInvalidChars can still box them for a debug view; the game leaves them out.
}

// Lays out the string, counts its characters per font page, then fills one block with a vertex
// range for each used page and pass. False means nothing was built, except that a failed
// allocation still answers true when there are characters without a glyph.
bool GRRenderHUDText::CreateVtxBuffers(HUDTextWindow* a, const char16_t* string) {
    GRHUDTextRenderData* d = a->mpRenderData;
    if (!d) return false;
    d->FreeVtxBuffer();
    d->iRecordCount = 0;
    d->uiInvalidCount = 0;
    TextInfo info;
    if (!string || !a->FillTextInfo(info)) return false;
    // Layout starts at the window's corner instead of its screen position. SetShaderConstant adds
    // the position at draw time.
    info.fRect[0] = info.fRect[1] = 0.0f;
    // One record per character of the string (conversion codes included) and the end marker.
    std::vector<HUDRenderChar> records(U16Len(string) + 1);
    uint32_t count = 0;
    float height = 0.0f;
    GetHUDTxtMgr().ComputeText(records.data(), uint32_t(records.size()), string, count, &info, height);
    if (!count) return false;
    const RZFont* font = a->GetStyle()->GetFont();
    const RZTextStyle* style = a->GetStyle();
    const uint32_t pages = font->GetPageTableSize();
    std::vector<uint32_t> perPage(pages, 0);
    uint32_t invalid = 0;
    // Only pages inside the table are counted. CreateVtxBuf visits the records of a page in the
    // same order and relies on this count to stop.
    for (uint32_t i = 0; i < count && records[i].uiGlyph != kHUDTextEnd; ++i) {
        if (records[i].uiPage == kHUDTextNoPage)
            ++invalid;
        else if (records[i].uiPage < pages)
            ++perPage[records[i].uiPage];
    }
    delete[] d->pInvalidRecords;
    d->pInvalidRecords = nullptr;
    if (invalid) {
        // The copy includes the end marker at index count, which RenderInvalidChars needs to stop.
        // If the allocation fails, uiInvalidCount stays 0.
        d->pInvalidRecords = new (std::nothrow) HUDRenderChar[count + 1];
        if (d->pInvalidRecords) {
            std::copy(records.begin(), records.begin() + count + 1, d->pInvalidRecords);
            d->uiInvalidCount = invalid;
        }
    }
    // One allocation holds the page counts, both descriptor tables and every page's vertices.
    const bool shadow = style->GetShadowColour()[3] > 0.0f;
    // Each part is rounded to 128 bytes, so the tables and the first page's vertices start at
    // multiples of 128 within the block.
    const uint32_t countsBytes = GRRenderHUDTextRound(pages * 4);
    const uint32_t tableBytes = GRRenderHUDTextRound(pages * sizeof(GRRenderHUDTextVtxBuf));
    uint32_t total = countsBytes + tableBytes * (shadow ? 2 : 1);
    for (uint32_t p = 0; p < pages; ++p)
        if (perPage[p]) total += PageBlockBytes(perPage[p]) * (shadow ? 2 : 1);
    uint8_t* block = total ? static_cast<uint8_t*>(GRDeviceMgr::nngxAllocate(
                                 platform::kGpuArea_Main, platform::kGpuPurpose_Vertex, 0, total))
                           : nullptr;
    // Set before the allocation is checked, so that running out of memory does not cause a new
    // layout every frame. The page count of 0 below then makes Render's loops draw nothing.
    d->iRecordCount = int32_t(count);
    if (!block) {
        if (total) VK_LOG("render", "HUD text: no device memory for %u bytes", total);
        d->uiPageCount = 0;
        return invalid != 0;
    }
    // The zeros matter: a character whose glyph can't be drawn keeps its place in the buffer, and
    // its four identical zero vertices make a quad with no area.
    std::memset(block, 0, total);
    d->apBlocks[0] = block;
    d->uiPageCount = pages;
    d->puiPageCounts = reinterpret_cast<uint32_t*>(block);
    std::memcpy(d->puiPageCounts, perPage.data(), pages * 4);
    uint8_t* at = block + countsBytes;
    if (shadow) {
        d->pShadow = reinterpret_cast<GRRenderHUDTextVtxBuf*>(at);
        at += tableBytes;
    }
    d->pColour = reinterpret_cast<GRRenderHUDTextVtxBuf*>(at);
    at += tableBytes;
    for (uint32_t p = 0; p < pages; ++p) {
        // Pages without characters keep this default descriptor; Render skips them by their count
        // of 0.
        d->pColour[p] = GRRenderHUDTextVtxBuf();
        if (shadow) d->pShadow[p] = GRRenderHUDTextVtxBuf();
    }
    GRRenderHUDTextInput in{&info, a, records.data(), font, 0, 0};
    // All shadow pages come first, then all colour pages. The advance of at must add up to the
    // sizes summed into total above.
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        GRRenderHUDTextVtxBuf* table = pass == 0 ? d->pShadow : d->pColour;
        for (uint32_t p = 0; p < pages; ++p) {
            if (!perPage[p]) continue;
            in.uiPage = p, in.uiCount = perPage[p];
            CreateVtxBuf(at, in, pass == 0, &table[p]);
            at += PageBlockBytes(perPage[p]);
        }
    }
    GRRenderHUD::Flush(block, total);
    return true;
}

// Fills the vertices and indices of one page for one pass. The caller provides at least 92 bytes
// per character: 80 for four vertices and 12 for six indices.
void GRRenderHUDText::CreateVtxBuf(uint8_t* out, const GRRenderHUDTextInput& in, bool shadow,
                                   GRRenderHUDTextVtxBuf* d) {
    HUDTextWindow* a = in.pAttribute;
    HUDWindow* w = a->mpOwner;
    const RZTextStyle* style = a->GetStyle();
    const uint32_t n = in.uiCount, p = in.uiPage;
    float SW, SH;
    HUDScreenSize(w->GetScreen(), SW, SH);
    // Vertex x is made from screen y and vertex y from screen x, both negated, because the display
    // is turned. Only the scaling happens here; the constant part comes from the offset register.
    // On a screen 240 high, a corner 60 below the window's top gives -0.5.
    const float kx = -2.0f / SW, ky = -2.0f / SH;
    float sx, sy;
    GRRenderHUDTextScales(a, in.pInfo, sx, sy);
    // The passes differ in this shift alone. A shadow offset of 2 with sx at 320 moves the glyphs
    // by 2 * 320 * 0.0015625 = 1; the colour pass uses 0.
    const float ox = shadow ? style->GetShadowOffsetX() * sx * 0.0015625f : 0.0f;
    const float oy = shadow ? style->GetShadowOffsetY() * sy * 0.0020833334f : 0.0f;
    d->pVtx = out;
    d->pIdx = out + 80 * n;
    d->uiVtxOffset = GRRenderHUDTextOffset(d->pVtx);
    d->uiIdxOffset = GRRenderHUDTextOffset(d->pIdx);
    d->uiStride = 20;
    d->uiIndexCount = 6 * n;
    d->pTexture = nullptr;
    const float r = w->mParams.fRotation;
    // The pivot is relative to the window's corner, as the glyph positions are. Adding the
    // window's position here would turn the text about the wrong point.
    const float px = w->afComputedPos[2] * w->mParams.afPivot[0], py = w->afComputedPos[3] * w->mParams.afPivot[1];
    // A font that reports no textures still needs one pass, in which the texture test below is
    // left out.
    const uint32_t textures = std::max(in.pFont->GetTextureCount(), 1u);
    for (uint32_t t = 0; t < textures; ++t) {
        uint32_t seen = 0;
        for (const HUDRenderChar* rec = in.pRecords; rec->uiGlyph != kHUDTextEnd && seen < n; ++rec) {
            if (rec->uiPage != p) continue;
            // The slot number counts every character of the page, even those skipped below. It is
            // therefore the same in each texture pass, and no two characters share a slot.
            const uint32_t i = seen++;
            const RZFontChar* g = GRRenderHUDTextGlyph(in.pFont, *rec);
            if (!g || (in.pFont->GetTextureCount() && g->uiTextureIndex != t)) continue;
            if (!d->pTexture) d->pTexture = GRRenderHUD::TextureOf(g->pTexture);
            const float x0 = rec->fX + ox, y0 = rec->fY + oy;
            const float x1 = x0 + g->fWidth * sx, y1 = y0 + g->fHeight * sy;
            float cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
            if (r != 0.0f)
                for (int k = 0; k < 4; ++k) GRRenderHUD::Rotate(cx[k], cy[k], px, py, r);
            uint32_t colours[4];
            const uint32_t abgr = GRRenderHUDTextABGR(rec->uiColor);
            for (uint32_t& c : colours) c = abgr;
            if (w->GetFlags() & kHUDTextFlag_Blend) {
                const float corners[8] = {cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], cx[3], cy[3]};
                // The corners go in after rotation, so the background colour is taken where the
                // glyph really lies.
                BlendWithBG(w, *rec, corners, colours);
            }
            const float u[4] = {g->fTexLeft, g->fTexRight, g->fTexRight, g->fTexLeft};
            const float v[4] = {g->fTexTop, g->fTexTop, g->fTexBottom, g->fTexBottom};
            for (int k = 0; k < 4; ++k)
                GRRenderHUDTextWriteVertex(out + 80 * i + 20 * k, ky * cy[k], kx * cx[k], colours[k], u[k], v[k]);
        }
    }
    // Every slot gets indices, including those without a drawn glyph, which matches uiIndexCount.
    // The 16-bit indices reach 16384 characters per page.
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t b = uint16_t(4 * i);
        const uint16_t q[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
        std::memcpy(d->pIdx + 12 * i, q, 12);
    }
}

// Gives each glyph corner its own colour: the window's four corner colours are interpolated at
// that point and multiplied, channel by channel, with the character's colour.
void GRRenderHUDText::BlendWithBG(const HUDWindow* w, const HUDRenderChar& rec, const float* corners,
                                  uint32_t* colours) {
    float bg[4][4];
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c) bg[k][c] = float((w->auiPackedColours[k] >> (24 - 8 * c)) & 0xFF) / 255.0f;
    const float pw = w->afComputedPos[2], ph = w->afComputedPos[3];
    for (int k = 0; k < 4; ++k) {
        // Corners that stick out of the window take the colour at its edge. A zero width or height
        // counts as the left or top edge and avoids the division.
        const float fx = pw != 0.0f ? std::clamp(corners[2 * k] / pw, 0.0f, 1.0f) : 0.0f;
        const float fy = ph != 0.0f ? std::clamp(corners[2 * k + 1] / ph, 0.0f, 1.0f) : 0.0f;
        uint8_t out[4];
        for (int c = 0; c < 4; ++c) {
            // Window corners run top-left, top-right, bottom-right, bottom-left, hence 3 before 2
            // on the lower edge. If red is 0 at both left corners and 1 at both right ones, a
            // glyph corner at fx 0.25 gets 0.25 before the multiplication.
            const float top = bg[0][c] * (1 - fx) + bg[1][c] * fx, bottom = bg[3][c] * (1 - fx) + bg[2][c] * fx;
            const float own = float((rec.uiColor >> (24 - 8 * c)) & 0xFF) / 255.0f;
            out[c] = GRRenderHUD::ColourByte((top * (1 - fy) + bottom * fy) * own);
        }
        // Such records become white but keep the blended alpha.
        if (rec.uiFlags & 1u) out[0] = out[1] = out[2] = 255;
        // Red goes into the lowest byte, the same order GRRenderHUDTextABGR produces, because the
        // result replaces its value in the vertex.
        colours[k] = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
    }
}

// Places the window's text, whose vertices are relative to its corner. The first value comes from
// y and the second from x, matching the turned vertices: x 100 on a screen 400 wide gives 1 -
// 200/400 = 0.5 without parallax. As the stereo shift enters here, a change of depth needs no new
// vertices.
void GRRenderHUDText::SetShaderConstant(HUDWindow* w) {
    uint32_t sw, sh, tw, th;
    GRRenderHUD::TargetDims(sw, sh, tw, th);
    const float SW = float(sw), SH = float(sh);
    const float x = w->afComputedPos[0], y = w->afComputedPos[1];
    const float shift = w->fAccDepth * GRRenderHUD::msfParallaxMultiplier;
    GRRenderHUD::SetOffsetRegister(1.0f - 2.0f * y / SH, 1.0f - 2.0f * x / SW - 2.0f * shift / SW);
}

void GRRenderHUDText::SetupVtxBuf(const GRRenderHUDTextVtxBuf& d) {
    const uint8_t formats[3] = {7, 13, 7};
    GRRenderHUD::SetupVertices(d.uiVtxOffset, formats, 3, d.uiStride);
    GRRenderHUD::SetupIndices(d.uiIdxOffset, true, d.uiIndexCount);
    GRRenderHUD::SetPrimitiveMode(3);
}

namespace {

// The callers have checked that a command cache is active and have set the combiner, which this
// leaves alone. It puts the primitive mode back to 1 and unbinds the texture after drawing.
void GRRenderHUDTextDraw(const GRRenderHUDTextInput& in, const GRRenderHUDTextVtxBuf& d) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_HUD2D);
    GRRenderHUDText::SetShaderConstant(in.pAttribute->mpOwner);
    GRRenderHUDText::SetupVtxBuf(d);
    GRRenderer::SetTexture(d.pTexture, 0, kUVAddr_Clamp);
    c->SetBlendFunc(0, 0, 6, 7, 6, 7);
    GRRenderHUD::DrawOverlay();
    GRRenderHUD::SetPrimitiveMode(1);
    GRRenderHUD::UnbindTextures();
}

}  // namespace

void GRRenderHUDText::ColorRender(const GRRenderHUDTextInput& in) {
    GRHUDTextRenderData* d = in.pAttribute->mpRenderData;
    if (!GRCmdBufferMgr::ActiveCache() || !d || !d->pColour) return;
    // The same stage 0 setting that window quads and sprites use.
    GRRenderHUD::SetCombiner(0, 0, 3, 0, 3, 1, 1);
    GRRenderHUDTextDraw(in, d->pColour[in.uiPage]);
}

void GRRenderHUDText::ShadowRender(const GRRenderHUDTextInput& in) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    GRHUDTextRenderData* d = in.pAttribute->mpRenderData;
    if (!c || !d || !d->pShadow) return;
    const float* s = in.pAttribute->GetStyle()->GetShadowColour();
    const uint32_t k = uint32_t(GRRenderHUD::ColourByte(s[0])) << 24 | uint32_t(GRRenderHUD::ColourByte(s[1])) << 16 |
                       uint32_t(GRRenderHUD::ColourByte(s[2])) << 8 | GRRenderHUD::ColourByte(s[3]);
    GRRenderHUD::SetCombiner(0, 0, 14, 0, 14, 1, 1);
    // The shadow colour is read from the style at each draw and passed as a combiner constant,
    // since the shadow vertices carry the text's own colours.
    c->Set(c->muiCombConst[0], k, D::kDirty_Combiner, 0x40000u);
    GRRenderHUD::SetCombiner(1, 3, 15, 3, 15, 1, 1);
    GRRenderHUDTextDraw(in, d->pShadow[in.uiPage]);
    // Stage 1 has to be reset here because the colour pass sets only stage 0 and would otherwise
    // run with the shadow's second stage.
    GRRenderHUD::SetCombiner(1, 15, 15, 15, 15, 0, 0);
}

// Draws a red box for each record without a page. The records must finish with the end marker;
// count is the upper limit for boxes and sizes the buffer.
void GRRenderHUDText::RenderInvalidChars(HUDTextWindow* a, const HUDRenderChar* records, unsigned count) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !count) return;
    uint32_t offset = 0;
    // Each box takes 60 bytes: four vertices of 12 bytes, with position and colour only, and six
    // 16-bit indices.
    uint8_t* block = GRRenderHUD::Scratch(count * 60, offset);
    if (!block) return;
    HUDWindow* w = a->mpOwner;
    const RZFont* font = a->GetStyle()->GetFont();
    // The box size comes from the digit height, or from the line height when the font gives no
    // positive digit height.
    const float size = font->GetDigitHeight() > 0.0f ? font->GetDigitHeight() : font->GetLineHeight();
    float sx, sy;
    GRRenderHUDTextScales(a, nullptr, sx, sy);
    float SW, SH;
    HUDScreenSize(w->GetScreen(), SW, SH);
    const float s = GRRenderHUD::StereoShift(w);
    const float* p = w->afComputedPos;
    const float r = w->mParams.fRotation;
    // Unlike CreateVtxBuf, this works in absolute screen positions with the stereo shift included,
    // since the vertices are turned into clip space here and no offset register is set.
    const float px = p[0] + s + p[2] * w->mParams.afPivot[0], py = p[1] + p[3] * w->mParams.afPivot[1];
    unsigned boxes = 0;
    // Indices start after room for count boxes, however many are found. With count 10 they begin
    // at byte 480, and three boxes then draw 18 of them.
    uint8_t* idx = block + 48 * count;
    for (const HUDRenderChar* rec = records; rec->uiGlyph != kHUDTextEnd && boxes < count; ++rec) {
        if (rec->uiPage != kHUDTextNoPage) continue;
        const float x = p[0] + s + rec->fX, y = p[1] + rec->fY;
        const float x1 = x + size * sx * SW, y1 = y + size * sy * SH;
        float cx[4] = {x, x1, x1, x}, cy[4] = {y, y, y1, y1};
        for (int k = 0; k < 4; ++k) {
            if (r != 0.0f) GRRenderHUD::Rotate(cx[k], cy[k], px, py, r);
            float clip[2];
            GRRenderHUD::ToClip(cx[k], cy[k], SW, SH, clip);
            uint8_t* v = block + 48 * boxes + 12 * k;
            std::memcpy(v, clip, 8);
            const uint8_t red[4] = {255, 0, 0, 255};
            std::memcpy(v + 8, red, 4);
        }
        const uint16_t b = uint16_t(4 * boxes);
        const uint16_t q[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
        std::memcpy(idx + 12 * boxes, q, 12);
        ++boxes;
    }
    // Nothing has been bound or changed yet, so leaving here needs no restoring.
    if (!boxes) return;
    GRRenderHUD::Flush(block, count * 60);
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_HUDBackground);
    const uint8_t formats[2] = {7, 13};
    GRRenderHUD::SetupVertices(offset, formats, 2, 12);
    GRRenderHUD::SetupIndices(offset + 48 * count, true, 6 * boxes);
    GRRenderHUD::SetPrimitiveMode(3);
    GRRenderHUD::SetCombiner(0, 0, 15, 0, 15, 0, 0);
    c->SetBlendFunc(0, 0, 1, 0, 1, 0);
    GRRenderHUD::DrawOverlay();
    GRRenderHUD::SetPrimitiveMode(1);
}
