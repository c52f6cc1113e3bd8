// Parameter blocks of the special ability and time paradox managers, for tests, fuzz seeds and
// sandbox runs: the ability manager's settings array (one 108-byte element per universe at
// offset 12) and the flux manager's four fields. Bytes() of each is the block without its size
// word, as the logic sandbox takes it.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

// One universe's settings element.
struct AbilitySettingsElement {
    float fRegenDelay = 0.0f;
    uint32_t auiMainMax[4] = {100, 100, 100, 100};
    uint32_t auiOverflowMax[4] = {0, 50, 50, 60};
    uint32_t auiCost[5] = {10, 20, 20, 20, 10};
    uint32_t uiRegenRate = 300;
    float fGain = 1.0f;
    float fMinToggle = 0.1f;
    float fFreeTime = 1.0f;
    float fInactivity = 100.0f;
    uint32_t uiDrainRate = 0;
    float fDamageFactor = 0.5f;
    uint32_t uiBonus = 7;
    // The perfect start's and stop's trigger actions.
    std::vector<ParamBlockBuilder::Action> startActions;
    std::vector<ParamBlockBuilder::Action> stopActions;
};

inline std::vector<uint8_t> AbilitySettingsBlock(const std::vector<AbilitySettingsElement>& elements) {
    constexpr uint32_t kStride = 108;
    ParamBlockBuilder b(16);
    const std::vector<size_t> at = b.List(12, uint32_t(elements.size()), kStride);
    for (size_t i = 0; i < elements.size(); ++i) {
        const AbilitySettingsElement& s = elements[i];
        const size_t e = at[i];
        b.F32(e + 12, s.fRegenDelay);
        for (size_t k = 0; k < 4; ++k) b.U32(e + 16 + 4 * k, s.auiMainMax[k]);
        for (size_t k = 0; k < 3; ++k) b.U32(e + 32 + 4 * k, s.auiOverflowMax[k]);
        b.U32(e + 92, s.auiOverflowMax[3]);
        b.U32(e + 44, s.auiCost[0]);
        b.U32(e + 48, s.auiCost[1]);
        b.U32(e + 52, s.auiCost[4]);
        b.U32(e + 100, s.auiCost[2]);
        b.U32(e + 104, s.auiCost[3]);
        b.U32(e + 56, s.uiRegenRate);
        b.F32(e + 60, s.fGain);
        b.F32(e + 64, s.fMinToggle);
        b.F32(e + 76, s.fFreeTime);
        b.F32(e + 80, s.fInactivity);
        b.U32(e + 84, s.uiDrainRate);
        b.F32(e + 88, s.fDamageFactor);
        b.U32(e + 96, s.uiBonus);
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i].startActions.empty()) b.Actions(at[i] + 68, elements[i].startActions);
        if (!elements[i].stopActions.empty()) b.Actions(at[i] + 72, elements[i].stopActions);
    }
    return b.Bytes();
}

inline std::vector<uint8_t> FluxBlock(uint32_t maximum = 100, float longest = 8.0f, float shortest = 2.0f,
                                      float share = 0.25f) {
    ParamBlockBuilder b(28);
    b.U32(12, maximum);
    b.F32(16, longest);
    b.F32(20, shortest);
    b.F32(24, share);
    return b.Bytes();
}

}  // namespace tools
