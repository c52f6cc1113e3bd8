// The demo boss's tuning block (parameter block 0x0DD8A0E1), for the game ROM, the tests and the
// benchmark: the block without its size word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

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
    // The decision lists of phases 0 to 2, contexts 0 to 3 in each: (decision, weight) pairs.
    struct Entry {
        uint32_t uiDecision;
        float fWeight;
    };
    std::vector<Entry> lists[3][4];
};

std::vector<uint8_t> DravexTuningBlock(const DravexTuning& tuning);

// The first fight's tuning block (0xC1C395D2) and its decision blocks: the shared fields, the
// damage limits of phases 0, 2 and 3, and per phase (0 to 4) four decision-block CRCs, contexts
// 0 to 3; each decision block (named "Dravex1Decisions<p><c>") holds its list at 0x0C.
struct Dravex1Tuning {
    uint32_t uiHitPoints = 300;
    float afDecisionDist[3] = {4.0f, 10.0f, 20.0f};
    uint32_t uiDamageLimitP0 = 60, uiDamageLimitP2 = 60, uiDamageLimitP3 = 40;
    std::vector<DravexTuning::Entry> lists[5][4];
};
struct Dravex1Block {
    std::string name;
    uint32_t uiCRC;
    std::vector<uint8_t> bytes;
};
// The tuning block first, then the decision blocks of the lists that are not empty.
std::vector<Dravex1Block> Dravex1TuningBlocks(const Dravex1Tuning& tuning);
// The same blocks as the entries of a parameter-block library.
std::vector<PakParamEntry> Dravex1ParamLibrary(const Dravex1Tuning& tuning);

}  // namespace tools
