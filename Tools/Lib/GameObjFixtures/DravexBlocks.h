// The demo boss's tuning block (parameter block 0x0DD8A0E1), for the game ROM, the tests and the
// benchmark: the block without its size word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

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

// The main fight's boss tuning (parameter block 0xA082FE97) and its decision blocks: one block
// per phase and context, named "<prefix>P<phase>C<context>" (phase 2 has none).
struct Dravex5Tuning {
    uint32_t uiHitPoints = 300;
    float fIdleTime = 1.0f, fRunTime = 3.0f, fWalkTime = 2.0f, fBlockTime = 2.0f;
    float afDecisionDist[3] = {4.0f, 10.0f, 20.0f};
    uint32_t uiHurtHitsToBlock = 3;
    uint32_t uiFightKind = 1;
    float fHurtTime = 1.5f;
    uint32_t uiSchmuLaunchHits = 3;
    float afPhaseHealthRatio[8] = {0.7f, 0.5f, 0.0f, 0.6f, 0.0f, 0.4f, 0.0f, 0.0f};
    float fRegenRatio = 0.9f, fRegenRatioWeak = 0.6f;
    std::vector<DravexTuning::Entry> lists[8][4];
};
// The tuning block (without its size word) and the decision blocks' names.
std::vector<uint8_t> Dravex5TuningBlock(const Dravex5Tuning& tuning, const std::string& prefix);
// A decision block: the (decision, weight) list at byte 12 (without the size word).
std::vector<uint8_t> DravexDecisionBlock(const std::vector<DravexTuning::Entry>& list);
// The tuning block (CRC 0xA082FE97) followed by its 28 decision blocks, for a parameter-block
// library.
std::vector<NamedParamBlock> Dravex5Blocks(const Dravex5Tuning& tuning, const std::string& prefix);
// The sandbox's and demo's tuning: every phase's tables Idle close by, Walk in the middle
// distance and Run beyond.
Dravex5Tuning DemoDravex5Tuning();

}  // namespace tools
