// Material rendering: one material in one of its contexts turned into GPU state for the next
// draw (textures, combiners, blending, alpha test, depth, fragment lighting, the specular table,
// bump mapping and the material's vertex-shader constants), all through the active command
// buffer's state cache. End brings the touched state back to the engine's defaults. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Graphics/3ds/GRMaterial_3ds.h"

class GRCamera;
class GRMaterial;
struct GRLightSelection;
struct ANMaterialAnimResult;

// Blend modes of a material: opaque, additive, subtractive, alpha blend.
enum CMStageBlends_e : uint8_t {
    kBlend_Opaque = 0,
    kBlend_Additive = 1,
    kBlend_Subtractive = 2,
    kBlend_Alpha = 3,
};

struct GRRenderMaterialParams {
    GRCamera* pCamera;
    GRMaterial* pMaterial;
    GRLightSelection* pLightSelection;
    const ANMaterialAnimResult* pAnimResult;
    uint8_t eContext;        // CM3DSMaterialContexts_e
    uint32_t uiDepthFlags;   // bit 0: bit 2 gives depth write; bit 1: bit 3 gives depth test
    uint32_t uiFlatColour;   // 0xRRGGBBAA, context 2
    // The drawn object's own look, outside context 2: its alpha (opacity times fade; below 1 the
    // draw blends) and its material colour (RGBA bytes, or null), both multiplied into the
    // material's result by one combiner stage after the material's own.
    float fAlpha = 1.0f;
    const uint8_t* pMaterialColour = nullptr;
};

class GRRenderMaterial {
public:
    static void Begin(const GRRenderMaterialParams* params);
    static void End(const GRRenderMaterialParams* params);
    static void SetCombiners(const GRRenderMaterialParams* params, GRLightSelection* selection);
    static void SetCombiner(unsigned stage, unsigned char bufferMask, const CMMaterialCombiner3DS* record);
    // The specular table (0 = D0, 1 = D1) holding the material's curve, uploaded when neither does.
    static unsigned UploadSpecLUT(GRMaterial* material);
    static void SetBumpMapping(GRMaterial* material);
    static void SetVShaderConstants(CM3DSMaterialContexts_e context, GRMaterial* material, const ANMaterialAnimResult* anim);
    static void SetBlend(CMStageBlends_e mode, unsigned alphaRef);
    // The stage that multiplies the material's result by the object's colour and alpha, or 6
    // when the draw has none (full alpha, no colour, context 2, or all six stages in use).
    static unsigned ObjectStage(const GRRenderMaterialParams* params);
    // Its constant, 0xRRGGBBAA: the material colour (white without one), alpha times fAlpha.
    static uint32_t ObjectStageColour(const GRRenderMaterialParams* params);

    // The command block of a specular table (1,072 bytes) for table id 0 (D0) or 1 (D1).
    static void BuildSpecBlock(uint32_t* out, unsigned table, float power, float intensity);
    // A float 0..1 as the byte of a combiner constant.
    static uint8_t ColourByte(float x);
    // Forgets the specular tables (a new GPU context; tests).
    static void Reset();

    static bool smbReenableFog;
    static float smpfSpecPower[2];
    static float smpfSpecIntensity[2];
    static uint32_t uiLUTToUse;
};
