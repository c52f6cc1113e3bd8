// The demo boss's tuning block.
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

#include <cstring>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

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

std::vector<uint8_t> DravexDecisionBlock(const std::vector<DravexTuning::Entry>& list) {
    ParamBlockBuilder b(16);
    const std::vector<size_t> e = b.List(12, uint32_t(list.size()), 20);
    for (size_t i = 0; i < e.size(); ++i) {
        b.U32(e[i] + 12, list[i].uiDecision);
        b.F32(e[i] + 16, list[i].fWeight);
    }
    return b.Bytes();
}

std::vector<uint8_t> Dravex5TuningBlock(const Dravex5Tuning& t, const std::string& prefix) {
    // The base fields, the phases' decision-block CRCs (u16 offsets to four CRCs), the launch
    // hits, the ratios (u16 offset to eight floats) and the two regeneration ratios.
    ParamBlockBuilder b(0xCC);
    b.U32(0x10, t.uiHitPoints);
    b.F32(0x30, t.fIdleTime);
    b.F32(0x34, t.fRunTime);
    b.F32(0x38, t.fWalkTime);
    b.F32(0x3C, t.fBlockTime);
    for (uint32_t i = 0; i < 3; ++i) b.F32(0x50 + 4 * i, t.afDecisionDist[i]);
    b.U32(0x60, t.uiHurtHitsToBlock);
    b.U32(0xA4, t.uiFightKind);
    b.F32(0xA8, t.fHurtTime);
    b.U32(0xAC, 0xFFFFFFFFu);
    b.U32(0xB4, 0xFFFFFFFFu);
    b.F32(0x28, 1.0f);
    b.F32(0xC8, 1.0f);
    b.U32(0x5C, t.uiSchmuLaunchHits);
    b.F32(0x88, t.fRegenRatio);
    b.F32(0xB8, t.fRegenRatioWeak);
    std::vector<uint32_t> ratios(8);
    for (uint32_t i = 0; i < 8; ++i) std::memcpy(&ratios[i], &t.afPhaseHealthRatio[i], 4);
    b.SelfOffset(0x68, b.Record(ratios));
    const uint32_t fields[8] = {0x48, 0x4C, 0, 0x44, 0x6C, 0x70, 0x74, 0x78};
    for (uint32_t p = 0; p < 8; ++p) {
        if (fields[p] == 0) continue;
        std::vector<uint32_t> crcs(4);
        for (uint32_t c = 0; c < 4; ++c) crcs[c] = PakCrc(prefix + "P" + std::to_string(p) + "C" + std::to_string(c));
        b.SelfOffset(fields[p], b.Record(crcs));
    }
    return b.Bytes();
}

std::vector<NamedParamBlock> Dravex5Blocks(const Dravex5Tuning& t, const std::string& prefix) {
    std::vector<NamedParamBlock> blocks = {{prefix + "Tuning", 0xA082FE97u, Dravex5TuningBlock(t, prefix)}};
    for (uint32_t p = 0; p < 8; ++p) {
        for (uint32_t c = 0; c < 4; ++c) {
            const std::string name = prefix + "P" + std::to_string(p) + "C" + std::to_string(c);
            blocks.push_back({name, PakCrc(name), DravexDecisionBlock(t.lists[p][c])});
        }
    }
    return blocks;
}

Dravex5Tuning DemoDravex5Tuning() {
    Dravex5Tuning t;
    for (auto& phase : t.lists) {
        phase[0] = {{0, 1.0f}};
        phase[1] = {{1, 1.0f}};
        phase[2] = phase[3] = {{2, 1.0f}};
    }
    return t;
}

}  // namespace tools
