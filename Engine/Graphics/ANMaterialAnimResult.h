// The animated values of a material animation player as material rendering reads them, with
// the change flags of the values written in the player's last update.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"

struct ANMaterialAnimResult {
    enum Flags_e : uint32_t {
        kFlag_Colour0 = 0x1,      // bits 0-3: colours 0 to 3 animated
        kFlag_TexMatrix0 = 0x10,  // bits 4-9: texture matrices 0 to 5 animated
        kFlag_AlphaRef = 0x1000,  // the integer parameter
        kFlag_Intensity = 0x2000, // the first float parameter
        kFlag_Value4000 = 0x4000, // the second float parameter
        kFlag_Value8000 = 0x8000, // the third float parameter
        kFlag_Values4 = 0x10000,  // the four-float parameter
    };
    static constexpr unsigned kColours = 4;
    static constexpr unsigned kTexMatrices = 6;

    uint32_t uiFlags = 0;
    float afColours[kColours][4] = {};  // R, G, B, A
    BUMatrix aTexMatrices[kTexMatrices];
    float afValues4[4] = {};
    uint32_t uiAlphaRef = 0;
    float fIntensity = 0.0f;
    float fValue4000 = 0.0f;
    float fValue8000 = 0.0f;
};
