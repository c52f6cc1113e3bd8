// The post-effect requests a camera's view carries: bloom intensity and halo settings.
#pragma once

#include <cstdint>

// HDR bloom: the intensity, used clamped to 0..3 (not a number counts as 0).
struct PostFx_HDR {
    float fIntensity = 0.0f;
};

// Halo: the opacity of the halos over the image (used clamped to 0..1) and the blur strength.
struct PostFx_Halo {
    float fOpacity = 0.0f;
    float fBlurStrength = 0.0f;
    uint8_t ucUnused = 0;
};
