// The demo boss's tuning block.
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

namespace {

void BaseFields(ParamBlockBuilder& b, const DravexTuning& t) {
    b.U32(0x10, t.uiHitPoints);
    b.F32(0x30, t.fIdleTime);
    b.F32(0x34, t.fRunTime);
    b.F32(0x38, t.fWalkTime);
    b.F32(0x3C, t.fBlockTime);
    for (uint32_t i = 0; i < 3; ++i) b.F32(0x50 + 4 * i, t.afDecisionDist[i]);
    b.U32(0x60, t.uiHurtHitsToBlock);
    b.U32(0xA4, t.uiFightKind);
    b.F32(0xA8, t.fHurtTime);
    b.U32(0x14, t.uiWebHitsToBlind);
    b.F32(0xB0, t.fWebBlindedTime);
    b.U32(0xAC, t.uiGruntTableCRC);
    b.U32(0xB4, t.uiVKGruntTableCRC);
    b.F32(0x28, 1.0f);
    b.F32(0xC8, 1.0f);
}

void DecisionEntries(ParamBlockBuilder& b, size_t header, const std::vector<DravexTuning::Entry>& list) {
    const std::vector<size_t> e = b.List(header, uint32_t(list.size()), 20);
    for (size_t i = 0; i < e.size(); ++i) {
        b.U32(e[i] + 12, list[i].uiDecision);
        b.F32(e[i] + 16, list[i].fWeight);
    }
}

void Floats(ParamBlockBuilder& b, size_t field, const std::vector<float>& values) {
    if (values.empty()) return;
    std::vector<uint32_t> words(values.size());
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&words[i], &values[i], 4);
    b.SelfOffset(field, b.Record(words));
    b.U16(field + 2, uint16_t(values.size()));
}

}  // namespace

std::vector<uint8_t> DravexTuningBlock(const DravexTuning& t) {
    // The base tuning fields at their offsets, then the phase ratios (0xCC), the regeneration
    // ratio (0xD0) and the twelve decision lists (0xD4).
    constexpr size_t kLists = 0xD4, kEnd = kLists + 4 * 12;
    ParamBlockBuilder b(kEnd);
    BaseFields(b, t);
    const std::vector<size_t> ratios = b.List(0xCC, uint32_t(t.phaseRatios.size()), 16);
    for (size_t i = 0; i < ratios.size(); ++i) b.F32(ratios[i] + 12, t.phaseRatios[i]);
    b.F32(0xD0, t.fRegenRatio);
    for (uint32_t p = 0; p < 3; ++p) {
        for (uint32_t c = 0; c < 4; ++c) DecisionEntries(b, kLists + 4 * (p * 4 + c), t.lists[p][c]);
    }
    return b.Bytes();
}

Dravex6Tuning::Dravex6Tuning() {
    for (auto& phase : auiDecisionBlocks) {
        for (uint32_t& crc : phase) crc = 0xFFFFFFFFu;
    }
}

std::vector<uint8_t> Dravex6TuningBlock(const Dravex6Tuning& t) {
    ParamBlockBuilder b(0xF8);
    BaseFields(b, t.base);
    b.U32(0x5C, t.uiSchmuLaunchHits);
    for (uint32_t p = 0; p < 9; ++p) {
        const std::vector<uint32_t> crcs(t.auiDecisionBlocks[p], t.auiDecisionBlocks[p] + 4);
        b.SelfOffset(0xCC + 4 * p, b.Record(crcs));
    }
    Floats(b, 0xF0, t.regenThreshold);
    Floats(b, 0xF4, t.regenRatio);
    return b.Bytes();
}

std::vector<uint8_t> DravexDecisionBlock(const std::vector<DravexTuning::Entry>& entries) {
    ParamBlockBuilder b(16);
    DecisionEntries(b, 12, entries);
    return b.Bytes();
}

std::vector<NamedParamBlock> Dravex6SandboxBlocks() {
    Dravex6Tuning t;
    t.base.uiHitPoints = 300;
    const char* names[4] = {"D6Ctx0", "D6Ctx1", "D6Ctx2", "D6Ctx3"};
    const std::vector<DravexTuning::Entry> lists[4] = {{{0, 1.0f}}, {{1, 1.0f}}, {{8, 1.0f}}, {{2, 1.0f}}};
    std::vector<NamedParamBlock> blocks;
    for (uint32_t c = 0; c < 4; ++c) {
        blocks.push_back({names[c], 0, DravexDecisionBlock(lists[c])});
        for (auto& phase : t.auiDecisionBlocks) phase[c] = BUCRCGenerate(names[c]);
    }
    blocks.push_back({"Dravex6Tuning", 0x1316D354u, Dravex6TuningBlock(t)});
    return blocks;
}

}  // namespace tools
