// The halo post effect: casters into a full-resolution target, blur at half resolution, cut-out
// of casters and hiders, blend over the camera's image.
#include "Engine/Graphics/3ds/GRRenderHaloPostFX.h"

#include <new>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderBloom.h"
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRPostFx.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Resources/RZGeometry.h"

namespace {

using PFX = GRRenderPostEffects;
using HaloD = GRCmdCache;

// Blend weight of the halo blur: 5/12 as the float the effect has always used.
constexpr float kHaloBlurFactor = 0.41666666f;

// One combiner stage (colour and alpha alike): sources a, b, c with operands 0 and a mode.
void HaloStage(GRCmdCache& c, unsigned s, uint8_t a, uint8_t b, uint8_t cc, uint8_t mode) {
    // The first three entries feed the colour half of the stage and the last three the alpha half,
    // so both halves get the same sources.
    const uint8_t src[6] = {a, b, cc, a, b, cc};
    for (unsigned k = 0; k < 6; ++k) {
        c.Set(c.muiCombSrc[s][k], src[k], HaloD::kDirty_Combiner, 1u << s);
        // Clearing the operands matters because DownsampleAndBlurV switches the alpha operand of
        // these stages to its inverted form for one draw.
        c.Set(c.muiCombOperand[s][k], 0, HaloD::kDirty_Combiner, 0x40u << s);
    }
    c.Set(c.muiCombMode[s][0], mode, HaloD::kDirty_Combiner, 0x1000u << s);
    c.Set(c.muiCombMode[s][1], mode, HaloD::kDirty_Combiner, 0x1000u << s);
}

// The same image goes on three units, so that one draw can sample it at three offsets and the
// three combiner stages can sum the taps.
void HaloUnits(uint32_t address, uint32_t w, uint32_t h, uint8_t mag, uint8_t min) {
    for (unsigned u = 0; u < 3; ++u) PFX::SetUnit(u, address, w, h, mag, min);
}

// Per-frame pointer lists: from the thread's work buffer, from the heap without one.
struct HaloList {
    GO3dObj** pItems = nullptr;
    uint32_t uiBytes = 0;
    // Null means the items came from the heap; Give picks the way to free them by this.
    MMWorkBuffer* pFrom = nullptr;
    bool Take(uint32_t count) {
        uiBytes = count * uint32_t(sizeof(GO3dObj*));
        pFrom = MMMemoryMgr::GetWorkBuffer();
        // A count of zero still asks for 16 bytes, so an empty list gets a real pointer and Take
        // returns false only when memory ran out.
        void* p = pFrom && pFrom->GetSize() ? pFrom->Get(uiBytes ? uiBytes : 16) : nullptr;
        // No work buffer, one of size zero and a failed Get all end here, and the heap is tried
        // without throwing.
        if (!p) {
            pFrom = nullptr;
            p = new (std::nothrow) GO3dObj*[count ? count : 1];
        }
        pItems = static_cast<GO3dObj**>(p);
        return pItems != nullptr;
    }
    void Give() {
        if (!pItems) return;
        // The size must be the one Take passed to Get, including the 16-byte minimum for an empty
        // list.
        if (pFrom) pFrom->Free(uiBytes ? uiBytes : 16, pItems);
        else delete[] pItems;
        // Makes a second Give do nothing.
        pItems = nullptr;
    }
};

// Objects keep no frame stamp of their LOD choice yet.
constexpr uint32_t kHaloNoLODStamp = 0xFFFFFFFFu;

}  // namespace

GRRenderHaloPostFX::RenderObjFn GRRenderHaloPostFX::smpfnRenderObj = &GRRenderHaloPostFX::RenderObjDefault;

// The first test is written as a negation so that a NaN strength also ends at 0. Strength 1 gives
// 0.41666666 * 255 = 106.25, so 106; strength 3 gives 1.25, is held at 1 and yields 255. The blur
// adds three taps with this weight, so at strength 1 a pass over a flat area multiplies it by
// about 3 * 106 / 255 = 1.25.
uint8_t GRRenderHaloPostFX::BlurConstant(float strength) {
    float k = strength * kHaloBlurFactor;
    if (!(k > 0.0f)) k = 0.0f;
    if (k > 1.0f) k = 1.0f;
    return uint8_t(k * 255.0f);
}

unsigned GRRenderHaloPostFX::ChooseLOD(unsigned currentLOD, uint32_t chosenFrame, uint32_t frame) {
    return chosenFrame == frame ? currentLOD : 15u;
}

void GRRenderHaloPostFX::RenderObjDefault(GO3dObj* o, GRCamera* camera, unsigned flags, GO3dObjRenderPaths_e path) {
    // Without a stamp of the LOD choice the lowest detail is drawn.
    const uint32_t frame = gpEngineMgrPtr ? gpEngineMgrPtr->GetFrameCounter() : 0;
    // The stamp handed over is the "none" value, which a running frame counter does not normally
    // reach, so ChooseLOD answers 15 here and not the object's current level.
    o->Render(ChooseLOD(o->GetCurrentLOD(), kHaloNoLODStamp, frame), camera, 1.0f, flags, path);
}

// Sorts the visible haloed objects into casters and hiders and passes them on. The lists live for
// this call only, and each early return gives back what was taken before it.
void GRRenderHaloPostFX::Render(GRCamera* camera, const PostFx_Halo& halo) {
    if (!camera || !gpGraphicsMgrPtr || !GRCmdBufferMgr::ActiveCache()) return;
    const uint32_t total = gpGraphicsMgrPtr->GetHaloedObjCount();
    if (total == 0) return;
    HaloList all, casters, hiders;
    if (!all.Take(total)) return;
    // The list was sized by the total count, so the visible count must not exceed it.
    const unsigned visible = gpGraphicsMgrPtr->GetVisibleHaloedObjs(all.pItems, camera);
    // Casters and hiders each get room for the whole visible count, because either list may end up
    // with every object.
    if (!casters.Take(visible)) {
        all.Give();
        return;
    }
    if (!hiders.Take(visible)) {
        casters.Give();
        all.Give();
        return;
    }
    unsigned nc = 0, nh = 0;
    const uint32_t camMask = camera->GetRenderCamMask();
    for (unsigned i = 0; i < visible; ++i) {
        GO3dObj* o = all.pItems[i];
        // Bits 0x80 and 0x1 must both be set and 0x20000000 must be clear: flags of 0x81 pass,
        // 0x80 and 0x20000081 do not.
        if (!o || (o->GetFlags() & 0x20000081u) != 0x81u) continue;
        RZGeometry* g = o->GetGeometry();
        // Objects whose geometry is not loaded yet are left out for this frame, as are those
        // sharing no mask bit with the camera.
        if (!g || !g->IsResLoaded(false) || !(o->GetRenderCameraMask() & camMask)) continue;
        if (o->GetHaloParams()[3] & 0x1) casters.pItems[nc++] = o;
        else hiders.pItems[nh++] = o;
    }
    // Hiders only remove halo, so without a caster there is nothing to draw.
    if (nc) RenderObjects(camera, halo, casters.pItems, nc, hiders.pItems, nh);
    // The lists go back in the reverse order of their taking.
    hiders.Give();
    casters.Give();
    all.Give();
}

// Runs the passes in a fixed order, since each relies on the image and the render state left by
// the one before. The casters' image in rt[0] is replaced by its own blurred copy, from which the
// shapes are then cut.
void GRRenderHaloPostFX::RenderObjects(GRCamera* camera, const PostFx_Halo& halo, GO3dObj** casters, unsigned nc,
                                       GO3dObj** hiders, unsigned nh) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !camera || nc == 0) return;
    uint32_t W, H, target;
    PFX::GetTarget(W, H, target);
    // A side below 2 would make a half-resolution side of 0.
    if (W < 2 || H < 2) return;
    unsigned rt[3];
    unsigned short full[2], half[2];
    SetupRTs(rt, full, half);
    RenderHaloCasters(casters, nc, camera);
    float t[8], x[12], y[12];
    PFX::ViewportTransform(camera->mViewport, W, H, t);
    GRRenderBloom::OffsetsX(half[0], x);
    GRRenderBloom::OffsetsY(half[1], y);
    // An unchecked downcast: the caller must pass a camera that really is a GRMainCamera.
    GRMainCamera* mc = static_cast<GRMainCamera*>(camera);
    HaloBlurBegin(t, halo.fBlurStrength, mc, half);
    // The blur alternates between the two half-size targets, since a pass cannot read the image it
    // writes: rt[0] to rt[1], to rt[2], to rt[1], to rt[2]. The x and y offsets alternate too,
    // giving two passes along each axis, and the result ends in rt[2], which UpsampleBlurred
    // reads.
    DownsampleAndBlurV(rt[1], rt[0], full, half, x);
    BlurDownsampled(rt[2], rt[1], y);
    BlurDownsampled(rt[1], rt[2], x);
    BlurDownsampled(rt[2], rt[1], y);
    HaloBlurEnd();
    UpsampleBlurred(mc, rt[0], full, rt[2]);
    RenderHaloHiders(casters, nc, hiders, nh, camera);
    FinalBlend(t, target, rt[0], halo.fOpacity, W, H);
}

// Lays the three targets out back to back at 4 bytes a pixel. For 240 x 400, RT0 takes 384000
// bytes, RT1 starts there with 120 x 200 pixels or 96000 bytes, and RT2 starts at 480000. The
// outputs stay unset without an active cache, so callers check for one first.
void GRRenderHaloPostFX::SetupRTs(unsigned* targets, unsigned short* fullSize, unsigned short* halfSize) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    uint32_t W, H, target;
    PFX::GetTarget(W, H, target);
    const uint32_t w2 = W / 2, h2 = H / 2;
    targets[0] = PFX::smuiRTAddr;
    targets[1] = targets[0] + 4 * W * H;
    targets[2] = targets[1] + 4 * w2 * h2;
    fullSize[0] = uint16_t(W), fullSize[1] = uint16_t(H);
    halfSize[0] = uint16_t(w2), halfSize[1] = uint16_t(h2);
    // Alpha has to be writable here, for the clears and for the coverage the casters leave in it.
    c->SetColorMask(15);
    // RT1 and RT2 are adjacent and equal in size, so one buffer of double height clears both in a
    // single call.
    PFX::SetColorBuffer(targets[1], w2, 2 * h2);
    GRRenderer::ClearColor(BURect(0.0f, 0.0f, float(2 * h2), float(w2)), false, false, 0);
    // RT0 comes second because it has to stay bound: RenderHaloCasters draws into the current
    // colour buffer without setting one.
    PFX::SetColorBuffer(targets[0], W, H);
    // Alpha, the low byte, starts at 1 because the casters multiply it down; starting from 0 it
    // would read as full coverage everywhere.
    GRRenderer::ClearColor(BURect(0.0f, 0.0f, float(H), float(W)), false, false, 0x000000FFu);
}

void GRRenderHaloPostFX::RenderHaloCasters(GO3dObj** casters, unsigned count, GRCamera* camera) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    uint32_t W, H, target;
    PFX::GetTarget(W, H, target);
    PFX::SetViewport(camera, W, H, false);
    // Colour as drawn; the target's alpha keeps 1 - opacity of every caster over it.
    c->SetBlendFunc(c->muiBlendEq[0], c->muiBlendEq[1], c->muiBlendSrc[0], c->muiBlendDst[0], PFX::kBlend_Zero,
                    PFX::kBlend_OneMinusConstAlpha);
    GRRenderer::BeginVtxAttribMaterial();
    for (unsigned i = 0; i < count; ++i) {
        // The constant alpha is set before each draw because intensity differs by object. Two
        // overlapping casters of intensity 0.5 leave 1 * 0.5 * 0.5 = 0.25 in the target's alpha,
        // which the blur reads as a coverage of 0.75.
        float o = casters[i]->GetHaloIntensity() * 255.0f;
        if (!(o > 0.0f)) o = 0.0f;
        if (o > 255.0f) o = 255.0f;
        c->Set(c->muiBlendColor, uint32_t(o), HaloD::kDirty_FBCache, 0x4);
        smpfnRenderObj(casters[i], camera, kCasterFlags, kRenderPath_HaloCasters);
    }
    GRRenderer::EndVtxAttribMaterial();
    // Puts back plain replacement for alpha, while the colour factors stay as they were
    // throughout.
    c->SetBlendFunc(c->muiBlendEq[0], c->muiBlendEq[1], c->muiBlendSrc[0], c->muiBlendDst[0], PFX::kBlend_One,
                    PFX::kBlend_Zero);
}

// Sets the state that the four blur passes share: viewport, quad, weights and combiners. It must
// come before DownsampleAndBlurV, and HaloBlurEnd undoes it.
void GRRenderHaloPostFX::HaloBlurBegin(const float* transform, float strength, GRMainCamera* camera,
                                       unsigned short* halfSize) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->SetFramebufferSize(halfSize[0], halfSize[1]);
    PFX::SetViewport(camera, uint32_t(halfSize[0]) * 2, uint32_t(halfSize[1]) * 2, true);
    PFX::BeginFullScreen(0xFFFFFFFFu);
    PFX::SetRegisters(transform, nullptr);
    // Copies the weight into all four bytes, so colour and alpha are blurred alike: 106, or 0x6A,
    // becomes 0x6A6A6A6A.
    const uint32_t k = uint32_t(BlurConstant(strength)) * 0x01010101u;
    for (unsigned s = 0; s < 3; ++s) {
        const uint8_t tex = uint8_t(PFX::kSrc_Tex0 + s);
        // Stage 0 yields tap 0 times the weight; stages 1 and 2 add their own weighted tap to the
        // previous result, so the last one holds the weighted sum.
        HaloStage(*c, s, tex, PFX::kSrc_Constant, PFX::kSrc_Previous, s == 0 ? PFX::kComb_Modulate : PFX::kComb_MultAdd);
        c->Set(c->muiCombConst[s], k, HaloD::kDirty_Combiner, 0x40000u << s);
    }
    // Each pass overwrites its target, so old contents of RT1 and RT2 cannot leak in.
    c->SetBlendFunc(0, 0, PFX::kBlend_One, PFX::kBlend_Zero, PFX::kBlend_One, PFX::kBlend_Zero);
}

void GRRenderHaloPostFX::DownsampleAndBlurV(unsigned dst, unsigned src, unsigned short* srcSize,
                                            unsigned short* dstSize, const float* offsets) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    PFX::SetColorBuffer(dst, dstSize[0], dstSize[1]);
    // Bilinear taps of the full-resolution image: each half-resolution pixel averages the four
    // pixels it covers.
    HaloUnits(src, srcSize[0], srcSize[1], PFX::kFilter_Linear, PFX::kFilter_Linear);
    // The blurred alpha is the casters' coverage, 1 - alpha of the target.
    for (unsigned s = 0; s < 3; ++s) c->Set(c->muiCombOperand[s][3], 1, HaloD::kDirty_Combiner, 0x40u << s);
    PFX::SetRegisters(nullptr, offsets);
    GRCmdBufferMgr::DrawElements(true);
    // The half-size images already hold coverage in alpha, so the later passes must read it as it
    // is; inverting it again would turn the halo inside out.
    for (unsigned s = 0; s < 3; ++s) c->Set(c->muiCombOperand[s][3], 0, HaloD::kDirty_Combiner, 0x40u << s);
    HaloUnits(src, dstSize[0], dstSize[1], PFX::kFilter_Nearest, PFX::kFilter_Nearest);
}

// Depends on HaloBlurBegin's state and takes the size from the framebuffer the previous pass set,
// so source and target must be equally large and must not be the same image.
void GRRenderHaloPostFX::BlurDownsampled(unsigned dst, unsigned src, const float* offsets) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    const uint32_t w = c->GetFramebufferWidth(), h = c->GetFramebufferHeight();
    PFX::SetColorBuffer(dst, w, h);
    HaloUnits(src, w, h, PFX::kFilter_Nearest, PFX::kFilter_Nearest);
    PFX::SetRegisters(nullptr, offsets);
    GRCmdBufferMgr::DrawElements(true);
}

void GRRenderHaloPostFX::HaloBlurEnd() {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // Stages 1 and 2 now hand on the previous result unchanged, so the single-texture draws that
    // follow get exactly what stage 0 produces.
    for (unsigned s = 1; s < 3; ++s)
        HaloStage(*c, s, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kComb_Replace);
    PFX::UnbindUnit(1);
    PFX::UnbindUnit(2);
    PFX::EndFullScreen();
    for (unsigned u = 0; u < 3; ++u) {
        c->Set(c->muiTexMag[u], PFX::kFilter_Linear, HaloD::kDirty_Texture, 0x10u << u);
        c->Set(c->muiTexMin[u], PFX::kFilter_LinearMipLinear, HaloD::kDirty_Texture, 0x10010u << u);
    }
}

void GRRenderHaloPostFX::UpsampleBlurred(GRMainCamera* camera, unsigned dst, unsigned short* dstSize, unsigned src) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    const uint32_t W = dstSize[0], H = dstSize[1];
    PFX::SetColorBuffer(dst, W, H);
    PFX::SetViewport(camera, W, H, false);
    // The quad's arrays again: the blur's end put the defaults back.
    GRRenderer::SetupFullScreenBlurArray(0xFFFFFFFFu);
    // Linear magnification smooths the doubling in size, where nearest would show 2 x 2 blocks.
    PFX::SetUnit(0, src, W / 2, H / 2, PFX::kFilter_Linear, PFX::kFilter_Nearest);
    HaloStage(*c, 0, PFX::kSrc_Tex0, PFX::kSrc_Constant, PFX::kSrc_Previous, PFX::kComb_Replace);
    PFX::SetRegisters(nullptr, nullptr);
    GRCmdBufferMgr::DrawElements(true);
    // Entries 0 and 3 are the first colour and alpha sources; pointing them at the constant stops
    // stage 0 from sampling the blurred target in later draws.
    c->Set(c->muiCombSrc[0][0], PFX::kSrc_Constant, HaloD::kDirty_Combiner, 0x1);
    c->Set(c->muiCombSrc[0][3], PFX::kSrc_Constant, HaloD::kDirty_Combiner, 0x1);
    c->Set(c->muiTexMin[0], PFX::kFilter_LinearMipLinear, HaloD::kDirty_Texture, 0x10010u);
    PFX::EndFullScreen();
}

// Draws into the colour buffer and viewport that UpsampleBlurred left. Casters are cut out along
// with hiders, so the glow remains around a caster's outline and not on top of it.
void GRRenderHaloPostFX::RenderHaloHiders(GO3dObj** casters, unsigned nc, GO3dObj** hiders, unsigned nh,
                                          GRCamera* camera) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    c->SetBlendFunc(c->muiBlendEq[0], c->muiBlendEq[1], c->muiBlendSrc[0], c->muiBlendDst[0], PFX::kBlend_Zero,
                    c->muiBlendDst[1]);
    // Mask 8 is alpha alone. The zero source factor, with the zero destination factor the blur
    // set, turns alpha to 0 under the shapes, while the halo colours stay.
    c->SetColorMask(8);
    GRRenderer::BeginVtxAttribMaterial();
    for (unsigned i = 0; i < nh; ++i) smpfnRenderObj(hiders[i], camera, kHiderFlags, kRenderPath_HaloHiders);
    for (unsigned i = 0; i < nc; ++i) smpfnRenderObj(casters[i], camera, kHiderFlags, kRenderPath_HaloHiders);
    GRRenderer::EndVtxAttribMaterial();
    // Mask 7 is colour without alpha, so FinalBlend leaves the alpha of the camera's image
    // untouched.
    c->SetColorMask(7);
    c->SetBlendFunc(c->muiBlendEq[0], c->muiBlendEq[1], c->muiBlendSrc[0], c->muiBlendDst[0], PFX::kBlend_One,
                    c->muiBlendDst[1]);
}

void GRRenderHaloPostFX::FinalBlend(const float* transform, unsigned renderTarget, unsigned rt0, float opacity,
                                    unsigned width, unsigned height) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    PFX::SetColorBuffer(renderTarget, width, height);
    PFX::BeginFullScreen(0xFFFFFFFFu);
    PFX::SetRegisters(transform, nullptr);
    PFX::SetUnit(0, rt0, width, height, PFX::kFilter_Nearest, PFX::kFilter_Nearest);
    float o = opacity;
    if (!(o > 0.0f)) o = 0.0f;
    if (o > 1.0f) o = 1.0f;
    HaloStage(*c, 0, PFX::kSrc_Tex0, PFX::kSrc_Constant, PFX::kSrc_Previous, PFX::kComb_Replace);
    // Colour passes through from the texture while alpha is multiplied by the constant. Opacity
    // 0.5 gives a constant of 127, so full coverage blends at about 0.5, and cut-out pixels with
    // alpha 0 leave the image as it was.
    c->Set(c->muiCombMode[0][1], PFX::kComb_Modulate, HaloD::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombConst[0], uint32_t(o * 255.0f), HaloD::kDirty_Combiner, 0x40000);
    c->SetBlendFunc(0, c->muiBlendEq[1], PFX::kBlend_SrcAlpha, PFX::kBlend_OneMinusSrcAlpha, c->muiBlendSrc[1],
                    c->muiBlendDst[1]);
    GRCmdBufferMgr::DrawElements(true);
    c->Set(c->muiCombMode[0][1], PFX::kComb_Replace, HaloD::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombSrc[0][0], PFX::kSrc_Constant, HaloD::kDirty_Combiner, 0x1);
    c->Set(c->muiCombSrc[0][3], PFX::kSrc_Constant, HaloD::kDirty_Combiner, 0x1);
    c->Set(c->muiTexMag[0], PFX::kFilter_Linear, HaloD::kDirty_Texture, 0x10);
    c->Set(c->muiTexMin[0], PFX::kFilter_LinearMipLinear, HaloD::kDirty_Texture, 0x10010);
    // RT0 is a render target again at the next halo, so it must not stay bound as a texture.
    PFX::UnbindUnit(0);
    c->SetZMode(true, kPicaTest_LessEqual, true);
    PFX::EndFullScreen();
}
