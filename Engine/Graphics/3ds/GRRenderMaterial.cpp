// Material rendering.
#include "Engine/Graphics/3ds/GRRenderMaterial.h"

#include <cmath>
#include <cstring>

#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderLighting.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/Resources/RZTexture.h"

// Turns a material into cached GPU state for one draw and puts shared state back afterwards. Begin
// picks the context, gets the specular curve into one of two tables, starts the lighting with that
// table's number, then sets textures, combiners, bump mapping, shader constants, depth, blending
// and fog. End works out the same context and extra combiner stage again from its params, so it
// must be given the values Begin had. The statics remember what the two tables hold and whether
// End has to bring the fog back.
bool GRRenderMaterial::smbReenableFog = false;
// Power and intensity of the curve in each table, compared exactly by UploadSpecLUT. Zero marks an
// empty table, since Begin asks for a table only when both values are above zero.
float GRRenderMaterial::smpfSpecPower[2] = {};
float GRRenderMaterial::smpfSpecIntensity[2] = {};
uint32_t GRRenderMaterial::uiLUTToUse = 0;

namespace {

using D = GRCmdCache;
constexpr uint32_t kTexFormatHilo8 = 6;

uint32_t PackColour(const float* c) {
    return uint32_t(GRRenderMaterial::ColourByte(c[0])) << 24 | uint32_t(GRRenderMaterial::ColourByte(c[1])) << 16 |
           uint32_t(GRRenderMaterial::ColourByte(c[2])) << 8 | GRRenderMaterial::ColourByte(c[3]);
}

// Constants lie in the records lowest byte first, so 0xRRGGBBAA is stored as AA, BB, GG, RR.
// WriteU32 is the inverse.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool HalfIntensity() { return GRRenderLighting::smbHalfIntensity; }

}  // namespace

void GRRenderMaterial::Reset() {
    smbReenableFog = false;
    smpfSpecPower[0] = smpfSpecPower[1] = 0.0f;
    smpfSpecIntensity[0] = smpfSpecIntensity[1] = 0.0f;
    uiLUTToUse = 0;
}

// Scales by 256 and truncates, so 0.5 gives 128. The first test keeps values near 1 from reaching
// 256, which a byte cannot hold, and being negated it also sends NaN to 255.
uint8_t GRRenderMaterial::ColourByte(float x) {
    if (!(x < 0.99999f)) return 255;
    if (!(x > 0.0f)) return 0;
    return uint8_t(x * 256.0f);
}

// Unpacks one record into the cache: constant in bytes 0-3, sources in 4-7, operands in 8-11, then
// mode and scale bytes with colour in the low nibble and alpha in the high one. The last argument
// of Set gives a stage its own bit per group: sources from bit 0, operands from 6, modes from 12,
// constants from 18, scales from 24.
void GRRenderMaterial::SetCombiner(unsigned stage, unsigned char mask, const CMMaterialCombiner3DS* record) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || stage >= 6 || !record) return;
    constexpr unsigned kC = D::kDirty_Combiner;
    // Only stages 1 to 4 have buffer-update bits. Mask bits 0-3 are their colour updates and bits
    // 4-7 their alpha updates: 0x21 sets colour for stage 1 and alpha for stage 2.
    if (stage >= 1 && stage <= 4) {
        c->Set(c->muiCombColorUpdate[stage - 1], (mask >> (stage - 1)) & 1, D::kDirty_FBCache, 0x20000);
        c->Set(c->muiCombAlphaUpdate[stage - 1], (mask >> (stage + 3)) & 1, D::kDirty_FBCache, 0x20000);
    }
    const uint8_t* r = record->aucData;
    const uint16_t rgbSrc = uint16_t(r[4] | r[5] << 8), aSrc = uint16_t(r[6] | r[7] << 8);
    const uint16_t rgbOp = uint16_t(r[8] | r[9] << 8), aOp = uint16_t(r[10] | r[11] << 8);
    for (unsigned k = 0; k < 3; ++k) {
        c->Set(c->muiCombSrc[stage][k], (rgbSrc >> (4 * k)) & 0xF, kC, 1u << stage);
        c->Set(c->muiCombSrc[stage][3 + k], (aSrc >> (4 * k)) & 0xF, kC, 1u << stage);
        c->Set(c->muiCombOperand[stage][k], (rgbOp >> (4 * k)) & 0xF, kC, 0x40u << stage);
        c->Set(c->muiCombOperand[stage][3 + k], (aOp >> (4 * k)) & 0xF, kC, 0x40u << stage);
    }
    c->Set(c->muiCombConst[stage], ReadU32(r), kC, 0x40000u << stage);
    c->Set(c->muiCombMode[stage][0], r[12] & 0xF, kC, 0x1000u << stage);
    c->Set(c->muiCombMode[stage][1], r[12] >> 4, kC, 0x1000u << stage);
    c->Set(c->muiCombScale[stage][0], r[13] & 0xF, kC, 0x1000000u << stage);
    c->Set(c->muiCombScale[stage][1], r[13] >> 4, kC, 0x1000000u << stage);
}

// Writes the material's stages first and lays the object stage, the flat colour or the light scale
// over them. The order matters, because SetCombiner would overwrite those later values.
void GRRenderMaterial::SetCombiners(const GRRenderMaterialParams* params, GRLightSelection* selection) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    const GRMaterial* m = params->pMaterial;
    if (!c || !m) return;
    const CMMaterialContext3DS& ctx = m->GetContext(params->eContext);
    const unsigned stages = ctx.ucStageCount < 6 ? ctx.ucStageCount : 6;
    c->Set(c->muiCombBufferColor, ctx.uiBufferColour, D::kDirty_Combiner, 0x40000000u);
    const CMMaterialCombiner3DS* records = ctx.aCombiners;
    CMMaterialCombiner3DS patched[6];
    const ANMaterialAnimResult* a = params->pAnimResult;
    // Animated values go into a local copy, so the material's own records keep their constants for
    // later draws.
    if (a && (a->uiFlags & (0xFu | ANMaterialAnimResult::kFlag_Intensity))) {
        std::memcpy(patched, ctx.aCombiners, sizeof(patched));
        for (unsigned i = 0; i < 4; ++i) {
            if (!(a->uiFlags & (1u << i))) continue;
            // Nibble i names the stage whose constant colour i replaces, and 6 or above means
            // none: 0xFF20 sends colour 0 to stage 0 and colour 1 to stage 2.
            const unsigned s = (ctx.usAnimatedColourStages >> (4 * i)) & 0xF;
            if (s < 6) WriteU32(patched[s].aucData, PackColour(a->afColours[i]));
        }
        if (a->uiFlags & ANMaterialAnimResult::kFlag_Intensity) {
            // The high nibble divides by a power of two, the low one names the stage. With 0x12
            // and an intensity of 1, v is 0.5 and stage 2 gets 0x80808080, or 0x40404040 at half
            // intensity. Coming after the colours, it wins where both name one stage.
            float v = a->fIntensity / float(1u << (ctx.ucAnimatedIntensity >> 4));
            if (HalfIntensity()) v *= 0.5f;
            const uint32_t b = ColourByte(v);
            const unsigned s = ctx.ucAnimatedIntensity & 0xF;
            if (s < 6) WriteU32(patched[s].aucData, b | b << 8 | b << 16 | b << 24);
        }
        records = patched;
    }
    for (unsigned i = 0; i < stages; ++i) SetCombiner(i, ctx.ucBufferUpdateMask, &records[i]);
    const unsigned o = ObjectStage(params);
    if (o < 6) {
        // Previous stage times the constant, in colour and in alpha.
        for (unsigned k = 0; k < 6; ++k) {
            const unsigned src = k % 3 == 0 ? 15 : (k % 3 == 1 ? 14 : 15);
            c->Set(c->muiCombSrc[o][k], src, D::kDirty_Combiner, 1u << o);
            c->Set(c->muiCombOperand[o][k], 0, D::kDirty_Combiner, 0x40u << o);
        }
        c->Set(c->muiCombConst[o], ObjectStageColour(params), D::kDirty_Combiner, 0x40000u << o);
        c->Set(c->muiCombMode[o][0], 1, D::kDirty_Combiner, 0x1000u << o);
        c->Set(c->muiCombMode[o][1], 1, D::kDirty_Combiner, 0x1000u << o);
        c->Set(c->muiCombScale[o][0], 0, D::kDirty_Combiner, 0x1000000u << o);
        c->Set(c->muiCombScale[o][1], 0, D::kDirty_Combiner, 0x1000000u << o);
    }
    if (params->eContext == kMatContext_FlatColour) {
        const unsigned s = m->GetFlatColourStage();
        if (s < 6) c->Set(c->muiCombConst[s], params->uiFlatColour, D::kDirty_Combiner, 0x40000u << s);
        return;
    }
    // A scale code of 0 leaves the record's own colour scale in place. The alpha scale is not
    // touched either way.
    if (selection && selection->uiScaleCode != 0 && ctx.ucLightingStage < 6) {
        const unsigned s = ctx.ucLightingStage;
        c->Set(c->muiCombScale[s][0], selection->uiScaleCode, D::kDirty_Combiner, 0x1000000u << s);
    }
}

// Callers test the result against 6. A context without stages gets no object stage, as there would
// be no previous result to multiply, and one with six stages has no slot left. A NaN alpha counts
// as full.
unsigned GRRenderMaterial::ObjectStage(const GRRenderMaterialParams* params) {
    const GRMaterial* m = params ? params->pMaterial : nullptr;
    if (!m || params->eContext == kMatContext_FlatColour || params->eContext >= kMatContext_Count) return 6;
    if (!(params->fAlpha < 1.0f) && !params->pMaterialColour) return 6;
    const unsigned stages = m->GetContext(params->eContext).ucStageCount;
    return stages >= 1 && stages < 6 ? stages : 6;
}

// With fAlpha 0.5 and a material colour of 255, 128, 0, 128 the alpha is 0.5 * 128 / 255 = 0.251,
// byte 64, and the constant is 0xFF800040.
uint32_t GRRenderMaterial::ObjectStageColour(const GRRenderMaterialParams* params) {
    const uint8_t* mc = params->pMaterialColour;
    const float a = params->fAlpha < 1.0f ? (params->fAlpha > 0.0f ? params->fAlpha : 0.0f) : 1.0f;
    const uint32_t alpha = ColourByte(a * (mc ? float(mc[3]) / 255.0f : 1.0f));
    if (!mc) return 0xFFFFFF00u | alpha;
    return uint32_t(mc[0]) << 24 | uint32_t(mc[1]) << 16 | uint32_t(mc[2]) << 8 | alpha;
}

// Samples pow(i / 256, power) * intensity at 256 points. An entry holds the value in its low 12
// bits and the step to the next value above them. With power 2 and intensity 1, entry 128 has
// value 0.25 and a step of 257 / 65536, about 8 / 2048.
void GRRenderMaterial::BuildSpecBlock(uint32_t* out, unsigned table, float power, float intensity) {
    float value[256];
    for (unsigned i = 0; i < 256; ++i) {
        const float v = std::pow(float(i) / 256.0f, power) * intensity;
        // Clamped before the steps are taken, so that they match the stored values: where an
        // intensity above 1 saturates the curve, neighbours are equal and the step is 0.
        value[i] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    uint32_t entries[256];
    for (unsigned i = 0; i < 256; ++i) {
        const float delta = i < 255 ? value[i + 1] - value[i] : 1.0f - value[255];
        entries[i] = (GRRenderLighting::LutValue12(value[i]) & 0xFFF) | GRRenderLighting::LutDelta12(delta) << 12;
    }
    GRRenderLighting::BuildTableBlock(out, table, entries);
}

// Keeps two curves and replaces them in turn, starting with table 1 after Reset. Two materials
// that alternate upload once each, while three taking turns upload on every draw.
unsigned GRRenderMaterial::UploadSpecLUT(GRMaterial* m) {
    const float power = m->GetSpecularPower(), intensity = m->GetSpecularIntensity();
    for (unsigned t = 0; t < 2; ++t)
        if (smpfSpecPower[t] == power && smpfSpecIntensity[t] == intensity) return t;
    uiLUTToUse = (uiLUTToUse + 1) & 1;
    uint32_t block[GRRenderLighting::kSpotBlockBytes / 4];
    BuildSpecBlock(block, uiLUTToUse, power, intensity);
    GRRenderLighting::SubmitBlock(block, sizeof(block));
    smpfSpecPower[uiLUTToUse] = power;
    smpfSpecIntensity[uiLUTToUse] = intensity;
    return uiLUTToUse;
}

void GRRenderMaterial::SetBumpMapping(GRMaterial* m) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !(m->GetFlags() & kMatFlag_BumpMapped)) return;
    const unsigned n = m->GetNormalMapTexture();
    RZResource* r = m->GetTexture(n);
    if (!r || !r->IsResLoaded(false)) return;
    GRTexture* t = static_cast<RZTexture*>(r)->GetTexture(false);
    c->Set(c->muiBumpMode, 1, D::kDirty_LightCommon, 0x10);
    c->Set(c->muiBumpUnit, n, D::kDirty_LightCommon, 0x10);
    // This format stores two components per texel, so the normal's third has to be rebuilt, which
    // renormalisation does.
    const bool renorm = t && t->GetHeader().uiFormat == kTexFormatHilo8;
    // Flag 0x20 of the lighting flags keeps renormalisation on (the writer sets the disable bit
    // of a bump-mapped draw without it).
    c->Set(c->muiLightFlags, renorm ? (c->muiLightFlags | 0x20) : (c->muiLightFlags & ~0x20), D::kDirty_LightCommon, 0x10);
}

// Registers 16 to 21 hold three texture matrices of two rows, 22 the UV sets of up to three units
// and 23 the lit switch. The w of register 22 is 1 only when matrices were written in this call.
void GRRenderMaterial::SetVShaderConstants(CM3DSMaterialContexts_e context, GRMaterial* m, const ANMaterialAnimResult* a) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    const CMMaterialContext3DS& ctx = m->GetContext(context);
    bool any = false;
    bool uploaded[3] = {};
    for (unsigned i = 0; i < 3; ++i) {
        if (!a || !(a->uiFlags & (ANMaterialAnimResult::kFlag_TexMatrix0 << i))) continue;
        const BUMatrix& t = a->aTexMatrices[i];
        // Transposed; the translation of the first two rows moves into element 2.
        float rows[8] = {t.m[0][0], t.m[1][0], t.m[3][0], 0.0f, t.m[0][1], t.m[1][1], t.m[3][1], 0.0f};
        b->SetVShaderConstantF(16 + 2 * i, rows, 2);
        uploaded[i] = any = true;
    }
    // The flag in register 22 covers all three matrices, so once one is animated the others need
    // an identity, or they would keep values from an earlier draw.
    if (any) {
        static const float kIdentity[8] = {1, 0, 0, 0, 0, 1, 0, 0};
        for (unsigned i = 0; i < 3; ++i)
            if (!uploaded[i]) b->SetVShaderConstantF(16 + 2 * i, kIdentity, 2);
    }
    float uv[4] = {0, 0, 0, any ? 1.0f : 0.0f};
    for (unsigned u = 0; u < 3 && u < ctx.ucTextureCount; ++u) uv[u] = float(m->GetUVSet(ctx.aucTextureIndex[u]));
    b->SetVShaderConstantF(22, uv, 1);
    const float lit[4] = {(m->GetFlags() & kMatFlag_Unlit) ? 0.0f : 1.0f, 0, 0, 0};
    b->SetVShaderConstantF(23, lit, 1);
}

void GRRenderMaterial::SetBlend(CMStageBlends_e mode, unsigned alphaRef) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    // Equations: 0 add, 2 reverse subtract. Factors: 0 zero, 1 one, 6 source alpha, 7 one minus.
    uint8_t eq = 0, src = 1, dst = 0;
    switch (mode) {
    case kBlend_Additive: src = 6, dst = 1; break;
    case kBlend_Subtractive: eq = 2, src = 6, dst = 1; break;
    case kBlend_Alpha: src = 6, dst = 7; break;
    default: break;
    }
    c->SetBlendFunc(eq, c->muiBlendEq[1], src, dst, c->muiBlendSrc[1], c->muiBlendDst[1]);
    c->Set(c->muiAlphaTest, alphaRef != 0 ? 1 : 0, D::kDirty_FBCache, 0x8);
    if (alphaRef != 0) c->Set(c->muiAlphaRef, alphaRef & 0xFF, D::kDirty_FBCache, 0x8);
}

void GRRenderMaterial::Begin(const GRRenderMaterialParams* params) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    GRMaterial* m = params ? params->pMaterial : nullptr;
    if (!c || !m) return;
    const CM3DSMaterialContexts_e context =
        CM3DSMaterialContexts_e(params->eContext < kMatContext_Count ? params->eContext : 0);
    const uint32_t flags = m->GetFlags();
    const bool lit = context != kMatContext_FlatColour && !(flags & kMatFlag_Unlit);
    const uint8_t* sc = m->GetSpecularColour();
    // Requiring a positive power and intensity also keeps zero keys away from UploadSpecLUT, where
    // they would match an empty table.
    const bool specular = lit && m->GetSpecularPower() > 0.0f && m->GetSpecularIntensity() > 0.0f &&
                          (sc[0] | sc[1] | sc[2]) != 0;
    GRRenderLightingParams lighting{lit ? params->pLightSelection : nullptr,
                                    specular ? (uint32_t(sc[0]) << 16 | uint32_t(sc[1]) << 8 | sc[2]) : 0u, 0};
    // The table is chosen before the lighting starts, because the lighting's parameters carry its
    // number. Table 0 sets enable bit 0x1 and table 1 sets 0x2.
    if (specular) {
        const unsigned table = UploadSpecLUT(m);
        const uint8_t enables = uint8_t((c->muiLutEnables & ~0x3) | (table == 0 ? 0x1 : 0x2));
        c->Set(c->muiLutEnables, enables, D::kDirty_LightCommon, 0x20);
        lighting.uiSpecLUT = uint8_t(table);
    }
    GRRenderLighting::Begin(&lighting);

    const CMMaterialContext3DS& ctx = m->GetContext(context);
    for (unsigned u = 0; u < 3 && u < ctx.ucTextureCount; ++u) {
        const unsigned t = ctx.aucTextureIndex[u];
        RZResource* r = m->GetTexture(t);
        if (!r || !r->IsResLoaded(false)) continue;
        GRTexture* tex = static_cast<RZTexture*>(r)->GetTexture(false);
        if (tex) GRRenderer::SetTexture(tex, u, CMStageUVAdrresses_e(m->GetAddressMode(t)));
    }
    SetCombiners(params, lit ? params->pLightSelection : nullptr);
    if (context != kMatContext_FlatColour) SetBumpMapping(m);
    SetVShaderConstants(context, m, params->pAnimResult);

    const uint32_t d = params->uiDepthFlags;
    // Bits 0 and 1 let the draw override the material: 0x1 turns writing off and leaves the test
    // to the material, 0xA turns the test on and leaves writing to it.
    const bool write = (d & 0x1) ? (d & 0x4) != 0 : (flags & kMatFlag_DepthWrite) != 0;
    const bool test = (d & 0x2) ? (d & 0x8) != 0 : !(flags & kMatFlag_NoDepthTest);
    c->SetZMode(test, kPicaTest_LessEqual, write);
    if (flags & kMatFlag_DepthOffset) {
        c->Set(c->muiPolyOffset, 1, D::kDirty_Common, 0x200);
        c->Set(c->mfPolyOffsetUnits, 256.0f, D::kDirty_Common, 0x200);
    }
    unsigned alphaRef = m->GetAlphaRef();
    if (params->pAnimResult && (params->pAnimResult->uiFlags & ANMaterialAnimResult::kFlag_AlphaRef))
        alphaRef = params->pAnimResult->uiAlphaRef;
    // A faded opaque material blends by its alpha.
    CMStageBlends_e blend = CMStageBlends_e(m->GetBlendMode());
    // Depends on the object stage, as that stage brings fAlpha into the output alpha. With no free
    // stage the draw stays opaque.
    if (blend == kBlend_Opaque && params->fAlpha < 1.0f && ObjectStage(params) < 6) blend = kBlend_Alpha;
    SetBlend(blend, alphaRef);
    // Remembered only if fog was active, so that End does not turn fog on where there was none.
    if ((flags & kMatFlag_NoFog) && gpGraphicsMgrPtr && gpGraphicsMgrPtr->IsFogActive()) {
        smbReenableFog = true;
        gpGraphicsMgrPtr->SetFog(nullptr);
    }
}

void GRRenderMaterial::End(const GRRenderMaterialParams* params) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    GRMaterial* m = params ? params->pMaterial : nullptr;
    if (!c || !m) return;
    GRRenderLighting::End();
    const CM3DSMaterialContexts_e context =
        CM3DSMaterialContexts_e(params->eContext < kMatContext_Count ? params->eContext : 0);
    const CMMaterialContext3DS& ctx = m->GetContext(context);
    const unsigned own = ctx.ucStageCount < 6 ? ctx.ucStageCount : 6;
    const unsigned o = ObjectStage(params);
    const unsigned stages = o < 6 ? o + 1 : own;
    // Stages from 1 on are made to pass on the previous result. Stage 0 has no previous stage, so
    // only its scales are reset. For a faded material with two stages o is 2, and stages 1 and 2
    // are neutralised here.
    for (unsigned s = 1; s < stages; ++s) {
        for (unsigned k = 0; k < 6; ++k) {
            c->Set(c->muiCombSrc[s][k], 15, D::kDirty_Combiner, 1u << s);
            c->Set(c->muiCombOperand[s][k], 0, D::kDirty_Combiner, 0x40u << s);
        }
        c->Set(c->muiCombMode[s][0], 0, D::kDirty_Combiner, 0x1000u << s);
        c->Set(c->muiCombMode[s][1], 0, D::kDirty_Combiner, 0x1000u << s);
    }
    for (unsigned s = 0; s < stages; ++s) {
        c->Set(c->muiCombScale[s][0], 0, D::kDirty_Combiner, 0x1000000u << s);
        c->Set(c->muiCombScale[s][1], 0, D::kDirty_Combiner, 0x1000000u << s);
    }
    // Unit 0 has fields of its own, while the arrays in the loop below start at unit 1, hence u -
    // 1.
    if (ctx.ucTextureCount > 0) {
        c->Set(c->muiTexFaceAddr[0], 0u, D::kDirty_Texture, 0x1);
        c->Set(c->muiTexCube, 0, D::kDirty_Texture, 0x1);
        c->Set(c->muiTex0Type, 5, D::kDirty_Texture, 0x8 | 0x10);
    }
    for (unsigned u = 1; u < 3 && u < ctx.ucTextureCount; ++u) {
        c->Set(c->muiTexAddr[u - 1], 0u, D::kDirty_Texture, u == 1 ? 0x2 : 0x4);
        c->Set(c->muiTexEnable[u - 1], 0, D::kDirty_Texture, 0x8);
    }
    c->Set(c->muiAlphaTest, 0, D::kDirty_FBCache, 0x8);
    // Mirrors the test in Begin, so it undoes just the switch from opaque to alpha blending.
    if (o < 6 && params->fAlpha < 1.0f && m->GetBlendMode() == kBlend_Opaque) SetBlend(kBlend_Opaque, 0);
    if (context != kMatContext_FlatColour && (m->GetFlags() & kMatFlag_BumpMapped))
        c->Set(c->muiBumpMode, 0, D::kDirty_LightCommon, 0x10);
    c->Set(c->muiLutEnables, c->muiLutEnables & ~0x3, D::kDirty_LightCommon, 0x20);
    c->SetZMode(true, kPicaTest_LessEqual, true);
    if (m->GetFlags() & kMatFlag_DepthOffset) c->Set(c->muiPolyOffset, 0, D::kDirty_Common, 0x200);
    if (smbReenableFog) {
        smbReenableFog = false;
        if (gpGraphicsMgrPtr) gpGraphicsMgrPtr->SetFog(params->pCamera);
    }
}
