// The demo boss's tuning block (parameter block 0x0DD8A0E1), for the game ROM, the tests and the
// benchmark: the block without its size word.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct DravexTuning {
    uint32_t uiHitPoints = 200;
    float fIdleTime = 1.0f, fRunTime = 3.0f, fWalkTime = 2.0f, fBlockTime = 2.0f;
    float afDecisionDist[3] = {4.0f, 10.0f, 20.0f};
    uint32_t uiHurtHitsToBlock = 3;
    uint32_t uiFightKind = 2;
    float fHurtTime = 1.5f;
    uint32_t uiGruntTableCRC = 0xFFFFFFFFu, uiVKGruntTableCRC = 0xFFFFFFFFu;
    std::vector<float> phaseRatios = {0.6f, 0.3f};
    float fRegenRatio = 0.8f;
    // The melee and charge fields (the anti-air counter out of reach unless a block sets it).
    float fAntiAirDist = 1000.0f, fChargeTime = 3.0f, fChargeDizzyDist = 3.5f, fPostClawStillMin = 1.0f,
          fPostClawStillMax = 2.0f;
    // The decision lists of phases 0 to 2, contexts 0 to 3 in each: (decision, weight) pairs.
    struct Entry {
        uint32_t uiDecision;
        float fWeight;
    };
    std::vector<Entry> lists[3][4];
};

std::vector<uint8_t> DravexTuningBlock(const DravexTuning& tuning);

}  // namespace tools
