// Parameters of distance-driven update frequency: two distance-to-delay curves.
#pragma once

#include <cstdint>

// One curve record (36 bytes in files: tag, size, seven floats). Distances in world units,
// delays in seconds.
struct UpdateFrequencyCurve {
    static constexpr uint32_t kTag = 0x2D2D0000u;
    static constexpr uint32_t kSize = 36;

    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    float fNearDistance = 0.0f;
    float fNearDelay = 0.0f;
    float fMiddleDistance = 0.0f;
    float fMiddleDelay = 0.0f;
    float fFarDistance = 100.0f;
    float fFarDelay = 0.0f;
    // Beyond it the owner is not updated; <= 0 in parameters means no limit.
    float fMaxDistance = 0.0f;
};

// The visible curve, then the hidden curve. Filled by object loaders and the facade.
struct UpdateFrequencyParams {
    UpdateFrequencyCurve mVisible;
    UpdateFrequencyCurve mHidden;
};
