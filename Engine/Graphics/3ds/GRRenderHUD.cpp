// HUD drawing: the window walk, scissors on the turned target, stereo shifts, backgrounds and
// the shared vertex, index, combiner and texture steps of the HUD renderers.
#include "Engine/Graphics/3ds/GRRenderHUD.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRCmdCache.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRRenderHUD2D.h"
#include "Engine/Graphics/3ds/GRRenderHUD3D.h"
#include "Engine/Graphics/3ds/GRRenderHUDText.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Memory/MMBuffer.h"
#include "Engine/Resources/RZTexture.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

namespace {
using D = GRCmdCache;
// Draws a HUD window tree depth first, each window's own parts before its children, so later draws
// cover earlier ones. The first Render fetches the root from the HUD manager; the second sets the
// eye's parallax, clears depth, loads an identity projection and starts RenderHierarchy. The
// parallax multiplier is static and read by both scissoring and corner placement, so it must be
// set before the walk. Geometry lives in per-frame scratch memory, and state set for one window
// stays in the shared cache until another step replaces it.
constexpr uint32_t kHUDRes_Texture = 4;
}  // namespace

bool GRRenderHUD::msbUpperHUDStereo = false;
float GRRenderHUD::msfParallaxMultiplier = 0.0f;

void GRRenderHUD::ScreenSize(float& width, float& height) {
    const unsigned screen = gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetCurrentScreen() : 0;
    HUDScreenSize(screen, width, height);
}

void GRRenderHUD::TargetDims(uint32_t& sw, uint32_t& sh, uint32_t& tw, uint32_t& th) {
    GRRenderer::GetScreenDims(sw, sh, tw, th);
}

// One shift serves clip rectangle and corners alike, so a window and its scissor move together.
float GRRenderHUD::StereoShift(const HUDWindow* w) { return msfParallaxMultiplier * w->fAccDepth; }

// Screen y grows downwards, so a positive r turns clockwise: a point 10 right of the pivot ends 10
// below it at r = pi / 2. The pivot itself stays put.
void GRRenderHUD::Rotate(float& x, float& y, float px, float py, float r) {
    const float dx = x - px, dy = y - py;
    const float d = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx) + r;
    x = px + d * std::cos(a);
    y = py + d * std::sin(a);
}

// The target is turned, so screen y drives the first clip axis and screen x the second, both
// reversed. On a 400 x 240 screen, (0, 0) gives (1, 1) and (100, 120) gives (0, 0.5).
void GRRenderHUD::ToClip(float x, float y, float sw, float sh, float* out) {
    out[0] = 1.0f - 2.0f * y / sh;
    out[1] = 1.0f - 2.0f * x / sw;
}

// Scaling by 256 gives 128 for 0.5; the upper test keeps the product below 256, which would not
// fit the byte. Not-a-number values give 0.
uint8_t GRRenderHUD::ColourByte(float v) {
    if (v >= 0.99999f) return 255;
    if (!(v > 0.0f)) return 0;
    return uint8_t(v * 256.0f);
}

uint8_t* GRRenderHUD::Scratch(uint32_t bytes, uint32_t& offset) {
    MMBuffer* b = gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetDevice().GetScratchBuffer(true) : nullptr;
    // Sizes are rounded up to a multiple of 16, so a request for 52 bytes takes 64.
    uint8_t* p = b ? static_cast<uint8_t*>(b->Get((bytes + 15u) & ~15u)) : nullptr;
    if (!p) {
        VK_LOG("render", "HUD: no scratch memory for %u bytes", bytes);
        return nullptr;
    }
    // Written on success only; callers must test the returned pointer before using offset.
    offset = platform::GetPhysicalAddress(p) - platform::kDeviceMemoryPhysicalBase;
    return p;
}

void GRRenderHUD::Flush(const void* p, uint32_t bytes) { platform::GpuUpdateBuffer(p, size_t(bytes)); }

void GRRenderHUD::SetupVertices(uint32_t offset, const uint8_t* formats, unsigned n, unsigned stride) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    c->Set(c->muiAttrTotal, n, D::kDirty_VtxArray, 0x4);
    c->Set(c->muiAttrOffset[0], offset, D::kDirty_VtxArray, 0x8);
    for (unsigned i = 0; i < n; ++i) {
        c->Set(c->muiAttrFormat[i], formats[i], D::kDirty_VtxArray, 0x2);
        b->SetVtxArrayElem(0, i, PicaDataVertexAttr(i));
    }
    c->Set(c->muiBufferCompCount[0], n, D::kDirty_VtxElem, 0x1000);
    c->Set(c->muiBufferStride[0], stride, D::kDirty_VtxElem, 0x1000);
    // Attributes left fixed by an earlier draw would conflict with this layout, which takes them
    // from the buffer.
    if (c->muiFixedMask) {
        c->muiFixedMask = 0;
        c->muiDirty[D::kDirty_VtxArray] |= 0x4u;
    }
}

void GRRenderHUD::SetupIndices(uint32_t offset, bool index16, uint32_t count) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    if (c->muiIndexOffset != offset || c->muiIndex16 != (index16 ? 1 : 0)) {
        c->muiIndexOffset = offset;
        c->muiIndex16 = index16 ? 1 : 0;
        c->muiDirty[D::kDirty_Common] |= 0x10;
    }
    c->Set(c->muiVertexCount, count, D::kDirty_Common, 0x20);
}

void GRRenderHUD::SetCombiner(unsigned stage, uint8_t c0, uint8_t c1, uint8_t a0, uint8_t a1, uint8_t colourMode,
                              uint8_t alphaMode) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || stage >= 6) return;
    // Slots 0 to 2 are the colour sources and 3 to 5 the alpha sources.
    const uint8_t src[6] = {c0, c1, 15, a0, a1, 15};
    for (unsigned k = 0; k < 6; ++k) {
        c->Set(c->muiCombSrc[stage][k], src[k], D::kDirty_Combiner, 1u << stage);
        c->Set(c->muiCombOperand[stage][k], 0, D::kDirty_Combiner, 0x40u << stage);
    }
    c->Set(c->muiCombMode[stage][0], colourMode, D::kDirty_Combiner, 0x1000u << stage);
    c->Set(c->muiCombMode[stage][1], alphaMode, D::kDirty_Combiner, 0x1000u << stage);
}

void GRRenderHUD::SetPrimitiveMode(uint8_t mode) {
    if (GRCmdCache* c = GRCmdBufferMgr::ActiveCache()) c->Set(c->muiPrimMode, mode, D::kDirty_Common, 0x400);
}

void GRRenderHUD::SetCullMode(uint8_t mode) {
    if (GRCmdCache* c = GRCmdBufferMgr::ActiveCache()) c->Set(c->muiCullMode, mode, D::kDirty_Common, 0x8);
}

void GRRenderHUD::UnbindTextures() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->Set(c->muiTexFaceAddr[0], 0u, D::kDirty_Texture, 0x1);
    c->Set(c->muiTexCube, 0, D::kDirty_Texture, 0x1);
    c->Set(c->muiTex0Type, 5, D::kDirty_Texture, 0x8 | 0x10);
    // Index 0 of these two arrays belongs to unit 1; unit 0 has its own fields above.
    c->Set(c->muiTexAddr[0], 0u, D::kDirty_Texture, 0x2);
    c->Set(c->muiTexEnable[0], 0, D::kDirty_Texture, 0x8);
}

GRTexture* GRRenderHUD::TextureOf(RZResource* r) {
    // The type test must come before the cast below, which checks nothing at run time.
    if (!r || r->GetType() != kHUDRes_Texture || !r->IsResLoaded(false)) return nullptr;
    return static_cast<RZTexture*>(r)->GetTexture(false);
}

void GRRenderHUD::DrawOverlay() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // With the test always passing, draw order alone decides what is on top.
    c->SetZMode(true, kPicaTest_Always, false);
    GRCmdBufferMgr::DrawElements(true);
    c->SetZMode(true, kPicaTest_LessEqual, true);
}

void GRRenderHUD::SetOffsetRegister(float x, float y) {
    if (!GRCmdBufferMgr::mspActiveCmdBuffer) return;
    const float v[4] = {x, y, 0.0f, 0.0f};
    GRCmdBufferMgr::mspActiveCmdBuffer->SetVShaderConstantF(85, v, 1);
}

namespace {

// The HUD entry points project through c0..c3: the identity keeps clip-space positions (the
// 3D windows' objects leave their own projection there).
void GRRenderHUDIdentityProjection() {
    if (!GRCmdBufferMgr::mspActiveCmdBuffer) return;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GRCmdBufferMgr::mspActiveCmdBuffer->SetVShaderConstantF(0, m, 4);
}

}  // namespace

void GRRenderHUD::Render(unsigned screen, bool leftEye) {
    VK_LOG("render", "HUD screen %u leftEye %d", screen, leftEye ? 1 : 0);
    if (!gpHUDMgrPtr) return;
    BURect rect(0, 0, 0, 0);
    // A null root means nothing is drawn for this screen.
    HUDWindow* root = gpHUDMgrPtr->RenderRoot(screen, &rect);
    if (root) Render(root, rect, leftEye);
}

void GRRenderHUD::Render(HUDWindow* root, const BURect& rect, bool leftEye) {
    (void)rect;
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !root) return;
    // Reset on each call, so a mono or lower-screen pass does not inherit the shift of an earlier
    // stereo eye.
    msfParallaxMultiplier = 0.0f;
    const unsigned screen = gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetCurrentScreen() : 0;
    if (screen == 0 && msbUpperHUDStereo && gpGraphicsMgrPtr && gpHUDMgrPtr) {
        const uint8_t on = GRDeviceMgr::kStereo_Allowed | GRDeviceMgr::kStereo_ModeSet;
        // Both flags must be set. A maximum parallax of 0.02 gives 8 pixels per unit of depth, so
        // a window at depth 0.5 moves 4 pixels left for the left eye and 4 right for the other.
        if ((gpGraphicsMgrPtr->GetDevice().GetStereoFlags() & on) == on)
            msfParallaxMultiplier = gpHUDMgrPtr->GetMaxParallax() * 400.0f * (leftEye ? -1.0f : 1.0f);
    }
    // Depth left by earlier drawing must not hide the 3D windows.
    GRRenderer::ClearDepth(BURect(0, 0, 1, 1), true, true, 1.0f);
    GRRenderer::ResetViewport(false);
    GRRenderHUDIdentityProjection();
    // One counter for the whole tree, passed by pointer so that it carries on across branches.
    unsigned done = 0;
    RenderHierarchy(root, gpHUDMgrPtr ? gpHUDMgrPtr->GetNum3DWindows() : 0, &done);
    uint32_t sw, sh, tw, th;
    TargetDims(sw, sh, tw, th);
    // Opens the scissor to the whole screen again, since the last window's rectangle would
    // otherwise clip later draws. Width and height are swapped for the turned target: a 320 x 240
    // screen on a 240 x 400 target gives {0, 80, 240, 320}.
    c->SetScissor(true, {tw - sh, th - sw, sh, sw});
}

// Expects a non-null window whose clip rectangle is already computed. Visibility is tested for
// children only, so the root is drawn unconditionally.
void GRRenderHUD::RenderHierarchy(HUDWindow* w, unsigned numHUD3D, unsigned* num3DDone) {
    bool scissor = false;
    // Sets the scissor at the first part actually drawn, so a pure container sets none. Own parts
    // must precede the children, whose scissors replace this one and are not undone.
    auto once = [&] {
        if (!scissor) SetScissoring(w);
        scissor = true;
    };
    if (w->GetFlags() & HUDWindow::kFlag_Background) {
        once();
        DrawBackGround(w);
    }
    if (w->p2DAttr) {
        once();
        GRRenderHUD2D::Render(w->p2DAttr);
    }
    if (w->p3DAttr) {
        once();
        // A true result means the projection registers were overwritten, so the identity is
        // reloaded before text and children use them.
        if (GRRenderHUD3D::Render(w->p3DAttr, numHUD3D, num3DDone)) GRRenderHUDIdentityProjection();
    }
    if (w->pTextAttr) {
        once();
        GRRenderHUDText::Render(w->pTextAttr, numHUD3D, num3DDone);
    }
    for (HUDWindow* k = w->GetFirstChild(); k; k = k->GetNextSibling()) {
        // A child clipped to half a pixel or less in either direction is skipped together with its
        // whole subtree.
        if (k->WillRender() && k->afComputedClip[2] > 0.5f && k->afComputedClip[3] > 0.5f)
            RenderHierarchy(k, numHUD3D, num3DDone);
    }
}

void GRRenderHUD::SetScissoring(HUDWindow* w) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    uint32_t sw, sh, tw, th;
    TargetDims(sw, sh, tw, th);
    const float* k = w->afComputedClip;
    const float x = k[0] + StereoShift(w), y = k[1], cw = k[2], ch = k[3];
    const float W = float(tw), H = float(th);
    auto u = [](float v) { return v > 0.0f ? uint32_t(v) : 0u; };
    // Turned like ToClip: on a 240 x 400 target, a clip at (10, 20) of size 100 x 50 gives l 170,
    // t 290, r 220, b 390, hence {170, 290, 50, 100}.
    const uint32_t l = u(W - (y + ch)), t = u(H - (x + cw)), r = u(W - y), b = u(H - x);
    // The comparisons give size 0 for a reversed pair of edges, where the unsigned subtraction
    // would wrap.
    c->SetScissor(true, {l, t, r > l ? r - l : 0u, b > t ? b - t : 0u});
}

void GRRenderHUD::ConvertAbsPosToProjSpace(const HUDWindow* w, float* corners) {
    float sw, sh;
    ScreenSize(sw, sh);
    const float* p = w->afComputedPos;
    const float x = p[0] + StereoShift(w), y = p[1], pw = p[2], ph = p[3];
    float cx[4] = {x, x + pw, x + pw, x}, cy[4] = {y, y, y + ph, y + ph};
    const float r = w->mParams.fRotation;
    if (r != 0.0f) {
        // The pivot is a fraction of the window's size, 0.5 and 0.5 being its centre, and includes
        // the stereo shift so that both eyes see the same turn.
        const float px = x + pw * w->mParams.afPivot[0], py = y + ph * w->mParams.afPivot[1];
        // Rotation happens in pixels, before ToClip, because the clip axes are scaled differently
        // and turning there would skew the window.
        for (int i = 0; i < 4; ++i) Rotate(cx[i], cy[i], px, py, r);
    }
    for (int i = 0; i < 4; ++i) ToClip(cx[i], cy[i], sw, sh, corners + 2 * i);
}

void GRRenderHUD::DrawBackGround(HUDWindow* w) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    uint32_t offset = 0;
    // Four vertices of 12 bytes (two floats and four colour bytes) plus four index bytes. Taken
    // first, so a failure returns before any state changes.
    uint8_t* block = Scratch(52, offset);
    if (!block) return;
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_HUDBackground);
    float corners[8];
    ConvertAbsPosToProjSpace(w, corners);
    // Strip order: top-left, top-right, bottom-left, bottom-right.
    const int order[4] = {0, 1, 3, 2};
    for (int v = 0; v < 4; ++v) {
        // k picks position and colour together, so the window's colours follow the corner order of
        // ConvertAbsPosToProjSpace; vertex 2 takes corner 3, the bottom-left.
        const int k = order[v];
        uint8_t* out = block + 12 * v;
        std::memcpy(out, corners + 2 * k, 8);
        for (int i = 0; i < 4; ++i) out[8 + i] = ColourByte(w->afComputedColours[k][i]);
    }
    for (uint8_t i = 0; i < 4; ++i) block[48 + i] = i;
    // Must follow the last write to the block, indices included, and precede the draw.
    Flush(block, 52);
    const uint8_t formats[2] = {7, 13};
    SetupVertices(offset, formats, 2, 12);
    SetupIndices(offset + 48, false, 4);
    SetPrimitiveMode(1);
    // Replace mode with the primary source: the vertex colour passes through without a texture.
    SetCombiner(0, 0, 15, 0, 15, 0, 0);
    c->SetBlendFunc(0, 0, 6, 7, 6, 7);
    DrawOverlay();
}
