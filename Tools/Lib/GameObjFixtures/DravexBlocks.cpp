// The demo boss's tuning block.
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

std::vector<uint8_t> DravexTuningBlock(const DravexTuning& t) {
    // The base tuning fields at their offsets, then the phase ratios (0xCC), the regeneration
    // ratio (0xD0) and the twelve decision lists (0xD4).
    constexpr size_t kLists = 0xD4, kEnd = kLists + 4 * 12;
    ParamBlockBuilder b(kEnd);
    b.U32(0x10, t.uiHitPoints);
    b.F32(0x30, t.fIdleTime);
    b.F32(0x34, t.fRunTime);
    b.F32(0x38, t.fWalkTime);
    b.F32(0x3C, t.fBlockTime);
    for (uint32_t i = 0; i < 3; ++i) b.F32(0x50 + 4 * i, t.afDecisionDist[i]);
    b.U32(0x60, t.uiHurtHitsToBlock);
    b.U32(0xA4, t.uiFightKind);
    b.F32(0xA8, t.fHurtTime);
    b.U32(0xAC, t.uiGruntTableCRC);
    b.U32(0xB4, t.uiVKGruntTableCRC);
    b.F32(0x28, 1.0f);
    b.F32(0xC8, 1.0f);
    b.F32(0x40, t.fAntiAirDist);
    b.F32(0x80, t.fPostClawStillMin);
    b.F32(0x84, t.fPostClawStillMax);
    b.F32(0xA0, t.fChargeTime);
    b.F32(0xC0, t.fChargeDizzyDist);
    const std::vector<size_t> ratios = b.List(0xCC, uint32_t(t.phaseRatios.size()), 16);
    for (size_t i = 0; i < ratios.size(); ++i) b.F32(ratios[i] + 12, t.phaseRatios[i]);
    b.F32(0xD0, t.fRegenRatio);
    for (uint32_t p = 0; p < 3; ++p) {
        for (uint32_t c = 0; c < 4; ++c) {
            const std::vector<DravexTuning::Entry>& list = t.lists[p][c];
            const std::vector<size_t> e = b.List(kLists + 4 * (p * 4 + c), uint32_t(list.size()), 20);
            for (size_t i = 0; i < e.size(); ++i) {
                b.U32(e[i] + 12, list[i].uiDecision);
                b.F32(e[i] + 16, list[i].fWeight);
            }
        }
    }
    return b.Bytes();
}

}  // namespace tools
