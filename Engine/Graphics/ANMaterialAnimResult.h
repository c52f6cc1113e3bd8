// The current values of a running material animation as material rendering reads them. Stand-in
// layout until material animations are played: the player fills it, the renderer reads it.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"

struct ANMaterialAnimResult {
    enum Flags_e : uint32_t {
        kFlag_Colour0 = 0x1,  // bits 0-3: colours 0 to 3 animated
        kFlag_TexMatrix0 = 0x10,  // bits 4-6: texture matrices 0 to 2 animated
        kFlag_AlphaRef = 0x1000,
        kFlag_Intensity = 0x2000,
    };
    uint32_t uiFlags = 0;
    float afColours[4][4] = {};  // R, G, B, A
    float fIntensity = 0.0f;
    uint8_t uiAlphaRef = 0;
    BUMatrix aTexMatrices[3];
};
