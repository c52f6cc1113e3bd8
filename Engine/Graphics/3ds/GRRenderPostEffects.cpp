// The post-effect chain, the back-buffer copy and the full-screen draw its passes share.
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderBloom.h"
#include "Engine/Graphics/3ds/GRRenderHaloPostFX.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/GRCamera.h"
#include "Platform/Os/Log.h"

// Runs a camera's post effects and supplies the full-screen passes they are built from. A pass
// goes through BeginFullScreen, SetRegisters, SetUnit, its own combiner and blend state, a draw,
// then UnbindUnit and EndFullScreen; CopyBackBuffer shows the full sequence. All of it edits the
// active command cache, so state a pass changes stays changed until something sets it back. The
// two addresses here are shared by the effects and must be set before the first one runs.
uint32_t GRRenderPostEffects::smuiRTCopy = 0;
uint32_t GRRenderPostEffects::smuiRTAddr = 0;

namespace {

using PFXD = GRCmdCache;

}  // namespace

void GRRenderPostEffects::RenderPostFX(GRCamera* camera) {
    VK_LOG("render", "post effects");
    if (!camera || !GRCmdBufferMgr::ActiveCache()) return;
    // A camera without a game camera gets no effects, whatever its flags say.
    const uint32_t flags = camera->HasGameCamera() ? camera->GetPostFxFlags() : 0;
    if (flags & GRCamera::kPostFx_HDR) {
        // The copy is taken before bloom draws, so it holds the scene without bloom. The halo bit
        // alone makes no copy here.
        CopyBackBuffer(camera);
        GRRenderBloom::Render(camera, camera->GetPostFxHDR());
    }
    if (flags & GRCamera::kPostFx_Halo) GRRenderHaloPostFX::Render(camera, camera->GetPostFxHalo());
}

GRCacheRect GRRenderPostEffects::ViewportRect(const BURect& v, uint32_t width, uint32_t height, bool half) {
    if (!half) {
        // Screen y maps to target x and screen x to target y, both counted from the far end. In a
        // 240x400 target, a viewport at 0, 0 of 200x120 becomes x 120, y 200, 120 wide and 200
        // high. The viewport must fit the target, because converting a negative float to unsigned
        // is undefined.
        return {uint32_t(float(width) - (v.y + v.height)), uint32_t(float(height) - (v.x + v.width)),
                uint32_t(v.height), uint32_t(v.width)};
    }
    const float w2 = float(width / 2), h2 = float(height / 2);
    // The halves are added before truncation: y 1 and height 1 give 1, where truncating each half
    // first would give 0.
    return {uint32_t(w2 - float(uint32_t(v.y * 0.5f + v.height * 0.5f))),
            uint32_t(h2 - float(uint32_t(v.x * 0.5f + v.width * 0.5f))), uint32_t(v.height * 0.5f),
            uint32_t(v.width * 0.5f)};
}

void GRRenderPostEffects::ViewportTransform(const BURect& v, uint32_t width, uint32_t height, float* out) {
    const float w = float(width), h = float(height);
    // Each row is a scale and an offset, with the two axes swapped. For y 0 and height 120 in a
    // target 240 wide, the scale is -0.5 and the offset 1, covering 1 down to 0.5: the same pixels
    // 120 to 240 that ViewportRect gives.
    out[0] = 0.0f, out[1] = -v.height / w, out[2] = 1.0f - v.y / w, out[3] = 0.0f;
    out[4] = -v.width / h, out[5] = 0.0f, out[6] = 1.0f - v.x / h, out[7] = 0.0f;
}

void GRRenderPostEffects::SetViewport(const GRCamera* camera, uint32_t width, uint32_t height, bool half) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !camera) return;
    const GRCacheRect r = ViewportRect(camera->mViewport, width, height, half);
    c->SetViewport(r);
    c->SetScissor(true, r);
}

void GRRenderPostEffects::GetTarget(uint32_t& width, uint32_t& height, uint32_t& colour) {
    const GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    const GRRenderBufferState rt = c ? c->GetColorBuffer() : GRRenderBufferState();
    width = rt.uiWidth, height = rt.uiHeight, colour = rt.uiAddress;
}

void GRRenderPostEffects::SetColorBuffer(uint32_t address, uint32_t width, uint32_t height) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // Sizes are cut to 16 bits, so both must stay below 65536.
    c->SetColorBuffer({address, uint16_t(width), uint16_t(height), 0});
}

void GRRenderPostEffects::BeginFullScreen(uint32_t colour) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_FullscreenBlur);
    GRRenderer::SetupFullScreenBlurArray(colour);
    // EndFullScreen does not undo this depth state; the caller has to restore it, as
    // CopyBackBuffer does.
    c->SetZMode(true, kPicaTest_Always, false);
}

void GRRenderPostEffects::SetRegisters(const float* transform, const float* offsets) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    if (transform) b->SetVShaderConstantF(85, transform, 2);
    static const float kZero[12] = {};
    // Offsets are written even when null, so those of an earlier pass cannot carry over into this
    // one.
    b->SetVShaderConstantF(87, offsets ? offsets : kZero, 3);
}

void GRRenderPostEffects::SetUnit(unsigned unit, uint32_t address, uint32_t width, uint32_t height, uint8_t mag,
                                  uint8_t min) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || unit > 2) return;
    CMTextureHeader3DS h;
    h.uiWidth = width;
    h.uiHeight = height;
    h.uiLevels = 1;
    h.uiFormat = 0;
    // The image is a bare address with no texture resource behind it, so a temporary header
    // describes it as a single level.
    GRRenderer::SetTexture(&h, address, unit, kUVAddr_Clamp);
    // The dirty bits move with the unit: unit 2 marks 0x40 for the magnification filter.
    c->Set(c->muiTexMag[unit], mag, PFXD::kDirty_Texture, 0x10u << unit);
    c->Set(c->muiTexMin[unit], min, PFXD::kDirty_Texture, 0x10010u << unit);
}

void GRRenderPostEffects::UnbindUnit(unsigned unit) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // Unit 0 has its own address, cube and type fields; units 1 and 2 share arrays indexed from
    // unit - 1. Higher units are ignored.
    if (unit == 0) {
        if (c->muiTexFaceAddr[0] || c->muiTexCube) {
            c->muiTexFaceAddr[0] = 0;
            c->muiTexCube = 0;
            c->muiDirty[PFXD::kDirty_Texture] |= 0x1;
        }
        c->Set(c->muiTex0Type, 5, PFXD::kDirty_Texture, 0x18);
    } else if (unit <= 2) {
        c->Set(c->muiTexAddr[unit - 1], 0u, PFXD::kDirty_Texture, unit == 1 ? 0x2u : 0x4u);
        c->Set(c->muiTexEnable[unit - 1], 0, PFXD::kDirty_Texture, 0x8);
    }
}

void GRRenderPostEffects::EndFullScreen() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    GRCmdBufferMgr::mspActiveCmdBuffer->SetVtxArrayElem(0, 1, 1);
    if (c->muiFixedMask != 0) {
        c->muiFixedMask = 0;
        c->muiDirty[PFXD::kDirty_VtxArray] |= 0x4u;
    }
}

void GRRenderPostEffects::CopyBackBuffer(GRCamera* camera) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !camera) return;
    // Kept by value, because the next call replaces the cache's colour buffer while the old one is
    // still needed as the source texture and for the restore at the end.
    const GRRenderBufferState rt = c->GetColorBuffer();
    const uint32_t W = rt.uiWidth, H = rt.uiHeight;
    c->SetColorBuffer({smuiRTCopy, rt.uiWidth, rt.uiHeight, rt.uiFormat});
    float t[8];
    ViewportTransform(camera->mViewport, W, H, t);
    BeginFullScreen(0xFFFFFFFFu);
    SetRegisters(t, nullptr);
    SetUnit(0, rt.uiAddress, W, H, kFilter_Nearest, kFilter_NearestMipNearest);
    c->Set(c->muiCombSrc[0][0], kSrc_Tex0, PFXD::kDirty_Combiner, 0x1);
    c->Set(c->muiCombSrc[0][3], kSrc_Tex0, PFXD::kDirty_Combiner, 0x1);
    c->Set(c->muiCombOperand[0][0], 0, PFXD::kDirty_Combiner, 0x40);
    c->Set(c->muiCombOperand[0][3], 0, PFXD::kDirty_Combiner, 0x40);
    c->Set(c->muiCombMode[0][0], kComb_Replace, PFXD::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombMode[0][1], kComb_Replace, PFXD::kDirty_Combiner, 0x1000);
    // Mask 15 lets alpha through as well, so the copy matches in all four channels; 7 is put back
    // after the draw.
    c->SetColorMask(15);
    c->SetBlendFunc(0, 0, kBlend_One, kBlend_Zero, kBlend_One, kBlend_Zero);
    GRCmdBufferMgr::DrawElements(true);
    // From here on the state goes back to what scene draws expect: the real target, linear
    // filters, unit 0 unbound, depth testing with writes, and combiner stage 0 reading the
    // constant.
    c->SetColorBuffer(rt);
    c->Set(c->muiTexMag[0], kFilter_Linear, PFXD::kDirty_Texture, 0x10);
    c->Set(c->muiTexMin[0], kFilter_LinearMipLinear, PFXD::kDirty_Texture, 0x10010);
    UnbindUnit(0);
    c->SetColorMask(7);
    c->SetZMode(true, kPicaTest_LessEqual, true);
    c->Set(c->muiCombSrc[0][0], kSrc_Constant, PFXD::kDirty_Combiner, 0x1);
    c->Set(c->muiCombSrc[0][3], kSrc_Constant, PFXD::kDirty_Combiner, 0x1);
    EndFullScreen();
}
