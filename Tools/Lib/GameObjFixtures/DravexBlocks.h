// The demo boss's tuning block (parameter block 0x0DD8A0E1), for the game ROM, the tests and the
// benchmark: the block without its size word.
#pragma once

#include <cstdint>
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
    uint32_t uiWebHitsToBlind = 3;
    float fWebBlindedTime = 3.0f;
    // The decision lists of phases 0 to 2, contexts 0 to 3 in each: (decision, weight) pairs.
    struct Entry {
        uint32_t uiDecision;
        float fWeight;
    };
    std::vector<Entry> lists[3][4];
};

std::vector<uint8_t> DravexTuningBlock(const DravexTuning& tuning);

// The chip fight boss's tuning block (0x1316D354): the base fields of `base` (its phase ratios
// and lists unused), the Schmu launch count, per phase the name CRCs of four decision blocks
// (contexts 0 to 3; -1 none) and the per-phase regeneration thresholds and ratios.
struct Dravex6Tuning {
    DravexTuning base;
    uint32_t uiSchmuLaunchHits = 3;
    uint32_t auiDecisionBlocks[9][4];
    std::vector<float> regenThreshold = {0.6f, 0.6f, 0.5f, 0.5f};
    std::vector<float> regenRatio = {0.8f, 0.8f, 0.7f, 0.7f};
    Dravex6Tuning();
};
std::vector<uint8_t> Dravex6TuningBlock(const Dravex6Tuning& tuning);
// A decision block: its (decision, weight) list at its fourth word.
std::vector<uint8_t> DravexDecisionBlock(const std::vector<DravexTuning::Entry>& entries);
// The chip fight boss's blocks for the sandbox and the tests: 300 hit points, thresholds
// {0.6, 0.6, 0.5, 0.5}, ratios {0.8, 0.8, 0.7, 0.7}, and in every phase the decision blocks
// "D6Ctx0" ... "D6Ctx3": context 0 Idle, 1 Walk, 2 Charge (8), 3 Run.
std::vector<NamedParamBlock> Dravex6SandboxBlocks();

}  // namespace tools
