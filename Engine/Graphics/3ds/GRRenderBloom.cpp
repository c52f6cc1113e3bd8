// HDR bloom: bright pass, separable three-tap blurs at half resolution, composite.
#include "Engine/Graphics/3ds/GRRenderBloom.h"

#include <cmath>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRPostFx.h"

namespace {

using PFX = GRRenderPostEffects;
using BloomD = GRCmdCache;

// One combiner stage's colour part: sources a, b, c (operands all 0), mode, constant.
void BloomColorStage(GRCmdCache& c, unsigned s, uint8_t a, uint8_t b, uint8_t cc, uint8_t mode) {
    // Sources, operands and mode each have their own run of dirty bits, one bit per stage: sources
    // from bit 0, operands from bit 6, modes from bit 12. For stage 2 that is 0x4, 0x100 and
    // 0x4000.
    c.Set(c.muiCombSrc[s][0], a, BloomD::kDirty_Combiner, 1u << s);
    c.Set(c.muiCombSrc[s][1], b, BloomD::kDirty_Combiner, 1u << s);
    c.Set(c.muiCombSrc[s][2], cc, BloomD::kDirty_Combiner, 1u << s);
    for (unsigned k = 0; k < 3; ++k) c.Set(c.muiCombOperand[s][k], 0, BloomD::kDirty_Combiner, 0x40u << s);
    c.Set(c.muiCombMode[s][0], mode, BloomD::kDirty_Combiner, 0x1000u << s);
}

// The same for the alpha part.
void BloomAlphaStage(GRCmdCache& c, unsigned s, uint8_t a, uint8_t b, uint8_t cc, uint8_t mode) {
    // Alpha uses source and operand slots 3 to 5 and mode slot 1, but the same dirty bits as the
    // colour part, so changing either half marks the whole stage.
    c.Set(c.muiCombSrc[s][3], a, BloomD::kDirty_Combiner, 1u << s);
    c.Set(c.muiCombSrc[s][4], b, BloomD::kDirty_Combiner, 1u << s);
    c.Set(c.muiCombSrc[s][5], cc, BloomD::kDirty_Combiner, 1u << s);
    for (unsigned k = 3; k < 6; ++k) c.Set(c.muiCombOperand[s][k], 0, BloomD::kDirty_Combiner, 0x40u << s);
    c.Set(c.muiCombMode[s][1], mode, BloomD::kDirty_Combiner, 0x1000u << s);
}

// Constants follow the modes, from bit 18 on: stage 4 marks 0x400000. A stage has a single
// constant, which its colour and alpha parts share.
void BloomConst(GRCmdCache& c, unsigned s, uint32_t v) { c.Set(c.muiCombConst[s], v, BloomD::kDirty_Combiner, 0x40000u << s); }

// Colour buffer-update flags of stages 0..3 (the alpha flags stay as they are).
void BloomUpdates(GRCmdCache& c, uint8_t mask) {
    // Bit s of the mask belongs to stage s, so 0x2 | 0x8 latches stages 1 and 3. The four flags
    // share one dirty bit in the frame buffer group, not in the combiner group.
    for (unsigned s = 0; s < 4; ++s) c.Set(c.muiCombColorUpdate[s], (mask >> s) & 1, BloomD::kDirty_FBCache, 0x20000);
}

// All three units get the same image; the taps differ only through the per-unit offsets set with
// SetRegisters.
void BloomUnits(uint32_t address, uint32_t w, uint32_t h, uint8_t mag, uint8_t min) {
    for (unsigned u = 0; u < 3; ++u) PFX::SetUnit(u, address, w, h, mag, min);
}

}  // namespace

float GRRenderBloom::ClampIntensity(float a) {
    if (!(a > 0.0f)) return 0.0f;  // also not a number
    return a > 3.0f ? 3.0f : a;
}

uint8_t GRRenderBloom::BrightPassConstant(float a) {
    // Expects a clamped value: 0 gives 255, 1.5 gives 63, 2 gives 0 and 3 gives 127. A negative
    // input would exceed the byte range in the conversion.
    return a < 2.0f ? uint8_t((2.0f - a) * 127.5f) : uint8_t((a - 2.0f) * 127.5f);
}

void GRRenderBloom::OffsetsX(uint32_t w2, float* out) {
    // Four floats per unit: unit 0 steps back, unit 1 stays at zero as the centre tap, unit 2
    // steps forward. A width of 200 gives -0.005 and 0.005. The width must not be 0.
    for (unsigned i = 0; i < 12; ++i) out[i] = 0.0f;
    out[0] = -1.0f / float(w2);
    out[8] = 1.0f / float(w2);
}

void GRRenderBloom::OffsetsY(uint32_t h2, float* out) {
    // Same layout as OffsetsX, but the step goes into the second float of units 0 and 2.
    for (unsigned i = 0; i < 12; ++i) out[i] = 0.0f;
    out[1] = -1.0f / float(h2);
    out[9] = 1.0f / float(h2);
}

void GRRenderBloom::Render(GRCamera* camera, const PostFx_HDR& hdr) {
    GRCmdCache* cp = GRCmdBufferMgr::ActiveCache();
    if (!cp || !camera) return;
    GRCmdCache& c = *cp;
    // The intensity steers only the bright pass, through the branch and its constant; the
    // composite weights are fixed.
    const float a = ClampIntensity(hdr.fIntensity);
    uint32_t W, H, target;
    PFX::GetTarget(W, H, target);
    // A side below 2 would halve to 0, and the offsets divide by the halved sides.
    if (W < 2 || H < 2) return;
    const uint32_t w2 = W / 2, h2 = H / 2;
    // B starts directly behind A at four bytes a pixel, so 200 by 120 puts it 96000 bytes further
    // on. The clear below relies on the two being adjacent.
    const uint32_t A = PFX::smuiRTAddr, B = A + 4 * w2 * h2;
    float x[12], y[12], t[8];
    OffsetsX(w2, x);
    OffsetsY(h2, y);
    PFX::ViewportTransform(camera->mViewport, W, H, t);

    // 1. Both half-resolution targets to transparent black; alpha is not written afterwards.
    c.SetColorMask(15);
    // A surface of double height spans A and B, so one clear covers both.
    PFX::SetColorBuffer(A, w2, 2 * h2);
    // The rectangle takes the doubled height first and the width second, the reverse of
    // SetColorBuffer's order.
    GRRenderer::ClearColor(BURect(0.0f, 0.0f, float(2 * h2), float(w2)), false, false, 0);
    c.SetColorMask(7);

    // 2. Common set-up.
    PFX::SetColorBuffer(A, w2, h2);
    PFX::SetViewport(camera, W, H, true);
    // The bright pass multiplies by the primary colour to weight its taps, so it depends on the
    // third handed over here.
    PFX::BeginFullScreen(kThird);
    PFX::SetRegisters(t, x);

    // 3. Bright pass into A, three taps of the target along X.
    BloomUnits(target, W, H, PFX::kFilter_Nearest, PFX::kFilter_LinearMipNearest);
    const uint8_t k = BrightPassConstant(a);
    // Repeats the byte in all four channels: 0x3F becomes 0x3F3F3F3F.
    const uint32_t kk = uint32_t(k) * 0x01010101u;
    if (a < 2.0f) {
        // Average of max(0, tap - k) over the three taps: a threshold.
        BloomColorStage(c, 0, PFX::kSrc_Tex0, PFX::kSrc_Constant, PFX::kSrc_Constant, PFX::kComb_Subtract);
        // Each tap is cut off at 0 before it is weighted, so dark neighbours cannot cancel a
        // bright one. With k = 127, taps 200, 100 and 127 give 73 / 3, about 24; averaging first
        // would leave about 15.
        BloomColorStage(c, 1, PFX::kSrc_Previous, PFX::kSrc_Primary, PFX::kSrc_Primary, PFX::kComb_Modulate);
        BloomColorStage(c, 2, PFX::kSrc_Tex1, PFX::kSrc_Constant, PFX::kSrc_Constant, PFX::kComb_Subtract);
        // Adds the weighted first tap from the combiner buffer, because stage 2 has already
        // overwritten the previous result.
        BloomColorStage(c, 3, PFX::kSrc_Previous, PFX::kSrc_Primary, PFX::kSrc_Buffer, PFX::kComb_MultAdd);
        BloomColorStage(c, 4, PFX::kSrc_Tex2, PFX::kSrc_Constant, PFX::kSrc_Constant, PFX::kComb_Subtract);
        BloomColorStage(c, 5, PFX::kSrc_Previous, PFX::kSrc_Primary, PFX::kSrc_Buffer, PFX::kComb_MultAdd);
        BloomConst(c, 0, kk);
        BloomConst(c, 2, kk);
        BloomConst(c, 4, kk);
        // Stages 1 and 3 store the running sum that stages 3 and 5 read back.
        BloomUpdates(c, 0x2 | 0x8);
    } else {
        // Average of the three taps plus k: a lift.
        BloomColorStage(c, 0, PFX::kSrc_Tex0, PFX::kSrc_Constant, PFX::kSrc_Primary, PFX::kComb_AddMult);
        // Each lifted tap needs just one stage here, so the sums fall in stages 2 and 4 and the
        // constants go to stages 0, 1 and 3. With k = 63, three taps of 90 average to 153.
        BloomColorStage(c, 1, PFX::kSrc_Tex1, PFX::kSrc_Constant, PFX::kSrc_Primary, PFX::kComb_AddMult);
        BloomColorStage(c, 2, PFX::kSrc_Previous, PFX::kSrc_Buffer, PFX::kSrc_Buffer, PFX::kComb_Add);
        BloomColorStage(c, 3, PFX::kSrc_Tex2, PFX::kSrc_Constant, PFX::kSrc_Primary, PFX::kComb_AddMult);
        BloomColorStage(c, 4, PFX::kSrc_Previous, PFX::kSrc_Buffer, PFX::kSrc_Buffer, PFX::kComb_Add);
        // Stage 5 passes the sum on (a threshold pass of an earlier frame may have left its
        // programme there).
        BloomColorStage(c, 5, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kComb_Replace);
        BloomConst(c, 0, kk);
        BloomConst(c, 1, kk);
        BloomConst(c, 3, kk);
        // The latches move to stages 0 and 2, whose results stages 2 and 4 add.
        BloomUpdates(c, 0x1 | 0x4);
    }
    // One and zero make each pass replace the old pixels, which the blur needs because A and B are
    // reused.
    c.SetBlendFunc(0, 0, PFX::kBlend_One, PFX::kBlend_Zero, PFX::kBlend_One, PFX::kBlend_Zero);
    GRCmdBufferMgr::DrawElements(true);

    // 4. Blur programme: the three taps weighted one third each.
    for (unsigned s = 0; s < 3; ++s) {
        const uint8_t tex = uint8_t(PFX::kSrc_Tex0 + s);
        // Stage 0 has no earlier sum to add, so it only multiplies; stages 1 and 2 multiply and
        // add. Taps 30, 60 and 90 become 10 + 20 + 30 = 60.
        const uint8_t mode = s == 0 ? PFX::kComb_Modulate : PFX::kComb_MultAdd;
        BloomColorStage(c, s, tex, PFX::kSrc_Constant, PFX::kSrc_Previous, mode);
        BloomAlphaStage(c, s, tex, PFX::kSrc_Constant, PFX::kSrc_Previous, mode);
        BloomConst(c, s, kThird);
    }
    // These stages still hold the bright pass's programme, which would alter the finished blur if
    // they did not pass it on.
    for (unsigned s = 3; s < 6; ++s)
        BloomColorStage(c, s, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kComb_Replace);

    // 5. Y, X, Y: with the bright pass's X the image is blurred twice each way; the result is in B.
    struct Pass {
        const float* offsets;
        uint32_t src, dst;
    } const passes[3] = {{y, A, B}, {x, B, A}, {y, A, B}};
    // Each pass reads what the one before wrote, and never its own destination. An odd number of
    // passes starting from A ends in B, where the composite looks for the result.
    for (const Pass& p : passes) {
        PFX::SetColorBuffer(p.dst, w2, h2);
        BloomUnits(p.src, w2, h2, PFX::kFilter_Nearest, PFX::kFilter_Nearest);
        PFX::SetRegisters(nullptr, p.offsets);
        GRCmdBufferMgr::DrawElements(true);
    }

    // 6. Composite: 2 * copy + blur.
    BloomColorStage(c, 1, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kComb_Replace);
    BloomColorStage(c, 2, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kSrc_Previous, PFX::kComb_Replace);
    // The three alpha stages stop reading textures, as unit 2 is unbound before the composite
    // draw.
    BloomAlphaStage(c, 0, PFX::kSrc_Constant, PFX::kSrc_Constant, PFX::kSrc_Previous, PFX::kComb_Replace);
    BloomAlphaStage(c, 1, PFX::kSrc_Previous, PFX::kSrc_Constant, PFX::kSrc_Previous, PFX::kComb_Replace);
    BloomAlphaStage(c, 2, PFX::kSrc_Previous, PFX::kSrc_Constant, PFX::kSrc_Previous, PFX::kComb_Replace);
    PFX::SetColorBuffer(target, W, H);
    PFX::SetViewport(camera, W, H, false);
    PFX::SetRegisters(nullptr, nullptr);
    // The scene is read from the copy because the target itself is being drawn to.
    PFX::SetUnit(0, PFX::smuiRTCopy, W, H, PFX::kFilter_Nearest, PFX::kFilter_Nearest);
    // Linear magnification smooths the half-resolution blur as it is stretched to full size.
    PFX::SetUnit(1, B, w2, h2, PFX::kFilter_Linear, PFX::kFilter_Nearest);
    PFX::UnbindUnit(2);
    BloomColorStage(c, 0, PFX::kSrc_Tex0, PFX::kSrc_Constant, PFX::kSrc_Previous, PFX::kComb_Replace);
    // The scale doubles stage 0 only, before stage 1 adds the blur: a copy value of 60 and a blur
    // of 30 give 150.
    c.Set(c.muiCombScale[0][0], 1, BloomD::kDirty_Combiner, 0x1000000u);
    BloomColorStage(c, 1, PFX::kSrc_Previous, PFX::kSrc_Tex1, PFX::kSrc_Previous, PFX::kComb_Add);
    GRCmdBufferMgr::DrawElements(true);

    // 7. Restore.
    c.Set(c.muiCombScale[0][0], 0, BloomD::kDirty_Combiner, 0x1000000u);
    // Stages 0 and 1 stop referring to the texture units, and the scale is back at 0, so a later
    // user of stage 0 does not inherit the doubling.
    c.Set(c.muiCombSrc[0][0], PFX::kSrc_Constant, BloomD::kDirty_Combiner, 0x1);
    c.Set(c.muiCombMode[1][0], PFX::kComb_Replace, BloomD::kDirty_Combiner, 0x2000);
    c.Set(c.muiCombSrc[1][1], PFX::kSrc_Previous, BloomD::kDirty_Combiner, 0x2);
    c.SetZMode(true, kPicaTest_LessEqual, true);
    PFX::EndFullScreen();
    PFX::UnbindUnit(0);
    PFX::UnbindUnit(1);
}
