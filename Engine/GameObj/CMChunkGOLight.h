// The light's part of the object record of type 260 (248 bytes in the object-information
// chunk; 244 before chunk version 16, whose missing last word is read as -1), read field by
// field from the record's bytes.
//
// Colour/intensity pairs: pair A (84, 96) belongs to ambient lights, which light flag 0x8
// marks; pair B (88, 100) to every other kind. A light takes pair A exactly when 0x8 is set.
#pragma once

#include <cstdint>

// Fields the light takes from its record, as stored; GOLightBC::Load applies their rules.
struct CMChunkGOLight {
    static constexpr uint32_t kRecordSize = 248;
    static constexpr uint32_t kShortRecordSize = 244;

    uint32_t uiLightFlags = 0;        // 80
    uint8_t aucColourA[3] = {};       // 84: ambient colour (red, green, blue)
    uint8_t aucColourB[3] = {};       // 88: colour of the other kinds
    float fIntensityA = 0.0f;         // 96: ambient intensity
    float fIntensityB = 0.0f;         // 100
    float fRangeStart = 0.0f;         // 108: attenuation start
    float fRangeEnd = 0.0f;           // 112: range
    float fAngleInner = 0.0f;         // 116: angle A (radians)
    float fAngleOuter = 0.0f;         // 120: angle B (radians)
    uint32_t uiLightGroupMask = 0;    // 124
    uint32_t uiTextureACRC = 0;       // 128
    uint32_t uiWord132 = 0;           // 132
    float afValues136[3] = {};        // 136
    float fValue148 = 0.0f;           // 148: at least 0.01
    float afFade[2] = {};             // 152, 156: range C (fade start, fade end)
    float afValues160[2] = {};        // 160
    float afValues168[2] = {};        // 168: 0 = largest float
    uint32_t auiWords176[2] = {};     // 176
    float afExponents[2] = {};        // 184, 188: attenuation and cone exponents, 0 = 1.0
    uint32_t uiWord192 = 0;           // 192
    float fShadowDistance = 0.0f;     // 196
    float f3dObjShadowValue = 0.0f;   // 200
    float fLightShadowValue = 0.0f;   // 204
    uint32_t auiWords208[4] = {};     // 208
    float afValues224[2] = {};        // 224
    float fShadowMapValue = 0.0f;     // 232
    float afRangeD[2] = {};           // 236, 240
    uint32_t uiTextureBCRC = 0xFFFFFFFFu;  // 244 (none in 244-byte records)

    // Reads the fields from a whole record (little-endian): 248 bytes, or 244 bytes, which
    // leave texture B at none. False when fewer than 244 bytes are given. Any thread.
    bool Read(const uint8_t* record, uint32_t size);
};
