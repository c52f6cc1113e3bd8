// HUD 2D drawing: window quads, masks and sprites.
#include "Engine/Graphics/3ds/GRRenderHUD2D.h"

#include <cstring>
#include <utility>

#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRCmdCache.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUDWindow.h"

namespace {
using D = GRCmdCache;
}  // namespace

// The eight floats are u,v pairs in the order top-left, top-right, bottom-right, bottom-left. With
// horizontal set, {0,0, 1,0, 1,1, 0,1} becomes {1,0, 0,0, 0,1, 1,1}. The vertical swap pairs
// diagonal corners, which gives a plain flip only while both corners of a row share the same v.
void GRRenderHUD2D::Mirror(float* uv, bool horizontal, bool vertical) {
    if (horizontal) std::swap(uv[0], uv[2]), std::swap(uv[4], uv[6]);
    if (vertical) std::swap(uv[1], uv[5]), std::swap(uv[3], uv[7]);
}

// The result sizes the block that GenerateSpriteVtxAndIdxBuf fills, so the test here and the one
// there have to stay the same.
unsigned GRRenderHUD2D::CountShownSprites(HUD2DWindow* a) {
    unsigned n = 0;
    for (uint32_t i = 0; i < a->GetSpriteCount(); ++i) {
        const HUDSpriteRecord* s = a->GetSpriteAt(i);
        if (s && s->IsDrawn()) ++n;
    }
    return n;
}

void GRRenderHUD2D::Render(HUD2DWindow* a) {
    if (!a || !a->GetOwner()) return;
    // A window without its own texture still goes on when it has a sprite texture and at least one
    // sprite.
    if (!a->GetTexture() && !(a->GetSpriteTexture() && a->GetSpriteCount())) return;
    GRTexture* texture = GRRenderHUD::TextureOf(a->GetTexture());
    float uv[8], maskUV[8];
    // The coordinates are copied because Mirror works in place and must not alter the window's own
    // values.
    std::memcpy(uv, a->GetTexCoords(), sizeof(uv));
    GRTexture* mask = nullptr;
    GetMaskTexCoords(a->GetMaskTexture(), &mask, a, maskUV);
    const uint32_t f = a->GetFlags();
    Mirror(uv, f & HUD2DWindow::kFlag_MirrorH, f & HUD2DWindow::kFlag_MirrorV);
    Mirror(maskUV, f & HUD2DWindow::kFlag_MaskMirrorH, f & HUD2DWindow::kFlag_MaskMirrorV);
    if (texture) RenderHUD2D(a, texture, mask, uv, mask ? maskUV : nullptr);
    // Sprites come after the window quad and so lie on top of it. They share its mask and the mask
    // coordinates already mirrored above.
    if (GRTexture* sprites = GRRenderHUD::TextureOf(a->GetSpriteTexture())) RenderSprites(a, sprites, mask, maskUV);
}

void GRRenderHUD2D::GetMaskTexCoords(RZResource* maskResource, GRTexture** mask, HUD2DWindow* a, float* maskUV) {
    *mask = nullptr;
    const float full[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    std::memcpy(maskUV, full, sizeof(full));
    // A mask resource of the window's own ends the search even when it yields no texture; the
    // window is then drawn unmasked instead of taking an ancestor's mask.
    if (maskResource) {
        *mask = GRRenderHUD::TextureOf(maskResource);
        std::memcpy(maskUV, a->GetMaskCoord(), 8 * sizeof(float));
        return;
    }
    HUDWindow* w = a->GetOwner();
    if (!(w->GetFlags() & HUDWindow::kFlag_InheritMask)) return;
    // The walk goes upwards from the parent and stops at the first ancestor whose mask has a
    // texture.
    for (HUDWindow* p = w->GetParent(); p; p = p->GetParent()) {
        GRTexture* t = GRRenderHUD::TextureOf(p->GetMaskTexture());
        if (!t) continue;
        *mask = t;
        const float* m = p->GetMaskCoord();
        const float* pp = p->afComputedPos;
        const float* q = w->afComputedPos;
        const float x = q[0] + GRRenderHUD::StereoShift(w);
        const float cx[4] = {x, x + q[2], x + q[2], x}, cy[4] = {q[1], q[1], q[1] + q[3], q[1] + q[3]};
        for (int i = 0; i < 4; ++i) {
            // Each corner becomes a fraction of the ancestor's rectangle, then a point between the
            // ancestor's mask coordinates. With mask u from 0 to 1, an ancestor 200 wide at x 0
            // and a window 100 wide at x 50, u runs from 0.25 to 0.75. A zero extent gives
            // fraction 0 and avoids the division.
            const float fx = pp[2] != 0.0f ? (cx[i] - pp[0]) / pp[2] : 0.0f;
            const float fy = pp[3] != 0.0f ? (cy[i] - pp[1]) / pp[3] : 0.0f;
            maskUV[2 * i] = m[0] + fx * (m[2] - m[0]);
            maskUV[2 * i + 1] = m[1] + fy * (m[7] - m[1]);
        }
        return;
    }
}

void GRRenderHUD2D::SetupVtxBuffer(uint32_t offset, bool masked, unsigned stride) {
    // The order follows the bytes of a vertex: position at 0, colour at 8, texture coordinates at
    // 12 and, in the 28-byte form only, mask coordinates at 20.
    const uint8_t formats[4] = {7, 13, 7, 7};
    GRRenderHUD::SetupVertices(offset, formats, masked ? 4 : 3, stride);
}

void GRRenderHUD2D::SetupTexCombAndBlend(bool masked) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRRenderHUD::SetCombiner(0, 0, 3, 0, 3, 1, 1);
    // Stage 1 is touched only for masked draws, so a masked draw must be followed by
    // CleanUpTexComb(true), or later draws would still run through it.
    if (masked) GRRenderHUD::SetCombiner(1, 15, 15, 15, 4, 0, 1);
    c->SetBlendFunc(0, 0, 6, 7, 6, 7);
}

void GRRenderHUD2D::CleanUpTexComb(bool masked) {
    if (masked) GRRenderHUD::SetCombiner(1, 15, 15, 15, 15, 0, 0);
}

namespace {

void GRRenderHUD2DBind(HUD2DWindow* a, GRTexture* texture, GRTexture* mask) {
    const CMStageUVAdrresses_e mode = (a->GetFlags() & HUD2DWindow::kFlag_Wrap) ? kUVAddr_Repeat : kUVAddr_Clamp;
    GRRenderer::SetTexture(texture, 0, mode);
    if (mask) GRRenderer::SetTexture(mask, 1, mode);
}

void GRRenderHUD2DUnbind(bool masked) {
    GRRenderHUD::UnbindTextures();
    if (GRCmdCache* c = GRCmdBufferMgr::ActiveCache()) {
        // Slot 1 is cleared by hand in the command cache, address and enable both, so that the
        // mask does not stay bound for the next draw.
        c->Set(c->muiTexAddr[1], 0u, D::kDirty_Texture, 0x4);
        c->Set(c->muiTexEnable[1], 0, D::kDirty_Texture, 0x8);
    }
    GRRenderHUD2D::CleanUpTexComb(masked);
}

void GRRenderHUD2DBindEntry(bool masked) {
    if (masked) {
        GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_HUD2DMasked);
    } else {
        GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_HUD2D);
        // Text drawing uses this same shader with a window offset in the register. The vertices
        // here are already in clip space, so a leftover offset would displace them.
        GRRenderHUD::SetOffsetRegister(0.0f, 0.0f);
    }
}

}  // namespace

void GRRenderHUD2D::RenderHUD2D(HUD2DWindow* a, GRTexture* texture, GRTexture* mask, const float* uv,
                                const float* maskUV) {
    if (!GRCmdBufferMgr::ActiveCache()) return;
    const bool masked = mask && maskUV;
    const unsigned stride = masked ? 28 : 20;
    uint32_t offset = 0;
    // Four vertices are followed by four one-byte indices: 84 bytes unmasked, 116 masked.
    uint8_t* block = GRRenderHUD::Scratch(4 * stride + 4, offset);
    if (!block) return;
    GRRenderHUD2DBindEntry(masked);
    HUDWindow* w = a->GetOwner();
    float corners[8];
    GRRenderHUD::ConvertAbsPosToProjSpace(w, corners);
    // Corners are stored going round the window but drawn as a strip, so the last two change
    // places: top-left, top-right, bottom-left, bottom-right. Position, colour and both coordinate
    // sets are read through the same k to stay together.
    const int order[4] = {0, 1, 3, 2};
    for (int v = 0; v < 4; ++v) {
        const int k = order[v];
        uint8_t* out = block + stride * v;
        std::memcpy(out, corners + 2 * k, 8);
        for (int i = 0; i < 4; ++i) out[8 + i] = GRRenderHUD::ColourByte(w->afComputedColours[k][i]);
        std::memcpy(out + 12, uv + 2 * k, 8);
        if (masked) std::memcpy(out + 20, maskUV + 2 * k, 8);
    }
    for (uint8_t i = 0; i < 4; ++i) block[4 * stride + i] = i;
    GRRenderHUD::Flush(block, 4 * stride + 4);
    SetupVtxBuffer(offset, masked, stride);
    GRRenderHUD::SetupIndices(offset + 4 * stride, false, 4);
    GRRenderHUD::SetPrimitiveMode(1);
    GRRenderHUD2DBind(a, texture, masked ? mask : nullptr);
    SetupTexCombAndBlend(masked);
    GRRenderHUD::DrawOverlay();
    GRRenderHUD2DUnbind(masked);
}

uint32_t GRRenderHUD2D::GenerateSpriteVtxAndIdxBuf(HUD2DWindow* a, const float* maskUV, uint8_t* out, unsigned n) {
    HUDWindow* w = a->GetOwner();
    float sw, sh;
    GRRenderHUD::ScreenSize(sw, sh);
    const float* p = w->afComputedPos;
    const float x = p[0] + GRRenderHUD::StereoShift(w), y = p[1], pw = p[2], ph = p[3];
    const float r = w->mParams.fRotation;
    // The pivot is in absolute screen units, stereo shift included, as the corners are, so all
    // sprites turn with the window as one piece.
    const float px = x + pw * w->mParams.afPivot[0], py = y + ph * w->mParams.afPivot[1];
    const unsigned stride = maskUV ? 28 : 20;
    uint8_t* v = out;
    unsigned written = 0;
    for (uint32_t i = 0; i < a->GetSpriteCount() && written < n; ++i) {
        const HUDSpriteRecord* s = a->GetSpriteAt(i);
        if (!s || !s->IsDrawn()) continue;
        for (const HUDSpriteCorner& k : s->aCorners) {
            float cx = x + pw * k.fX, cy = y + ph * k.fY;
            if (r != 0.0f) GRRenderHUD::Rotate(cx, cy, px, py, r);
            float clip[2];
            GRRenderHUD::ToClip(cx, cy, sw, sh, clip);
            std::memcpy(v, clip, 8);
            const uint8_t rgba[4] = {uint8_t(k.uiColor >> 24), uint8_t(k.uiColor >> 16), uint8_t(k.uiColor >> 8),
                                     uint8_t(k.uiColor)};
            std::memcpy(v + 8, rgba, 4);
            const float uvk[2] = {k.fU, k.fV};
            std::memcpy(v + 12, uvk, 8);
            if (maskUV) {
                // Mask coordinates come from the corner's fraction of the window before rotation,
                // so the mask turns together with the sprites.
                const float m[2] = {maskUV[0] + k.fX * (maskUV[2] - maskUV[0]),
                                    maskUV[1] + k.fY * (maskUV[7] - maskUV[1])};
                std::memcpy(v + 20, m, 8);
            }
            v += stride;
        }
        ++written;
    }
    // Indices start after room for n sprites, not after those written, because RenderSprites
    // computes the same place from n. Each quad is the triangles 0,1,3 and 1,2,3; 16-bit indices
    // reach 16384 sprites.
    uint8_t* idx = out + 4 * stride * n;
    for (unsigned i = 0; i < n; ++i) {
        const uint16_t b = uint16_t(4 * i);
        const uint16_t q[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
        std::memcpy(idx + 12 * i, q, 12);
    }
    return 4 * stride * n + 12 * n;
}

void GRRenderHUD2D::RenderSprites(HUD2DWindow* a, GRTexture* texture, GRTexture* mask, const float* maskUV) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    const unsigned n = CountShownSprites(a);
    if (!n) return;
    const bool masked = mask != nullptr;
    const unsigned stride = masked ? 28 : 20;
    uint32_t offset = 0;
    // This must equal what GenerateSpriteVtxAndIdxBuf writes: three unmasked sprites take 3 * (80
    // + 12) = 276 bytes.
    const uint32_t bytes = n * (4 * stride + 12);
    uint8_t* block = GRRenderHUD::Scratch(bytes, offset);
    if (!block) return;
    GRRenderHUD2DBindEntry(masked);
    GenerateSpriteVtxAndIdxBuf(a, masked ? maskUV : nullptr, block, n);
    GRRenderHUD::Flush(block, bytes);
    SetupVtxBuffer(offset, masked, stride);
    GRRenderHUD::SetupIndices(offset + 4 * stride * n, true, 6 * n);
    GRRenderHUD::SetPrimitiveMode(3);
    GRRenderHUD2DBind(a, texture, mask);
    SetupTexCombAndBlend(masked);
    GRRenderHUD::SetCullMode(0);
    GRRenderHUD::DrawOverlay();
    // Cull mode and primitive mode are both put back to 1, since later draws may count on them.
    GRRenderHUD::SetCullMode(1);
    GRRenderHUD::SetPrimitiveMode(1);
    GRRenderHUD2DUnbind(masked);
}
