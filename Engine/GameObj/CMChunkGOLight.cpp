// Reading the light fields of an object record.
#include "Engine/GameObj/CMChunkGOLight.h"

#include "Engine/GameObj/CMChunkBytes.h"

// Copies the light's values from fixed offsets as stored, after one length test that lets both
// record lengths through and leaves the fields untouched on refusal.
bool CMChunkGOLight::Read(const uint8_t* r, uint32_t size) {
    if (!r || size < kShortRecordSize) return false;
    uiLightFlags = CMReadLe32(r + 80);
    for (uint32_t i = 0; i < 3; ++i) {
        // The fourth byte of each colour word, at 87 and 91, is skipped.
        aucColourA[i] = r[84 + i];
        aucColourB[i] = r[88 + i];
    }
    fIntensityA = CMReadLeF32(r + 96);
    fIntensityB = CMReadLeF32(r + 100);
    fRangeStart = CMReadLeF32(r + 108);
    fRangeEnd = CMReadLeF32(r + 112);
    fAngleInner = CMReadLeF32(r + 116);
    fAngleOuter = CMReadLeF32(r + 120);
    uiLightGroupMask = CMReadLe32(r + 124);
    uiTextureACRC = CMReadLe32(r + 128);
    uiWord132 = CMReadLe32(r + 132);
    for (uint32_t i = 0; i < 3; ++i) afValues136[i] = CMReadLeF32(r + 136 + 4 * i);
    fValue148 = CMReadLeF32(r + 148);
    // Each pair is two adjacent floats or words: i = 1 reads afFade[1] at 156 and afRangeD[1] at
    // 240, whose last byte, 243, also ends a short record.
    for (uint32_t i = 0; i < 2; ++i) {
        afFade[i] = CMReadLeF32(r + 152 + 4 * i);
        afValues160[i] = CMReadLeF32(r + 160 + 4 * i);
        afValues168[i] = CMReadLeF32(r + 168 + 4 * i);
        auiWords176[i] = CMReadLe32(r + 176 + 4 * i);
        afExponents[i] = CMReadLeF32(r + 184 + 4 * i);
        afValues224[i] = CMReadLeF32(r + 224 + 4 * i);
        afRangeD[i] = CMReadLeF32(r + 236 + 4 * i);
    }
    uiWord192 = CMReadLe32(r + 192);
    fShadowDistance = CMReadLeF32(r + 196);
    f3dObjShadowValue = CMReadLeF32(r + 200);
    fLightShadowValue = CMReadLeF32(r + 204);
    for (uint32_t i = 0; i < 4; ++i) auiWords208[i] = CMReadLe32(r + 208 + 4 * i);
    fShadowMapValue = CMReadLeF32(r + 232);
    // The word starts where a short record ends, so the size test must come before the read.
    uiTextureBCRC = size >= kRecordSize ? CMReadLe32(r + 244) : 0xFFFFFFFFu;
    return true;
}
