// The demo boss's tuning block (parameter block 0x0DD8A0E1), for the game ROM, the tests and the
// benchmark: the block without its size word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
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
    // The melee and charge fields (the anti-air counter out of reach unless a block sets it).
    float fAntiAirDist = 1000.0f, fChargeTime = 3.0f, fChargeDizzyDist = 3.5f, fPostClawStillMin = 1.0f,
          fPostClawStillMax = 2.0f;
    // The attack list (0x0C), by attack index: the damage each attack's hits deal (type 2,
    // subtype 1, force 1). Empty: no list, the attacks run without hits.
    std::vector<uint32_t> attackDamage;
    // The decision lists of phases 0 to 2, contexts 0 to 3 in each: (decision, weight) pairs.
    struct Entry {
        uint32_t uiDecision;
        float fWeight;
    };
    std::vector<Entry> lists[3][4];
    // The attack list (0x0C): each attack an area blow of `fRadius` metres round the boss dealing
    // `uiDamage`; none when empty.
    struct Attack {
        uint32_t uiDamage;
        float fRadius;
    };
    std::vector<Attack> attacks;
    // The demo's own rules after the lists: a goo launch every `uiSchmuEveryHits` counted hits
    // (0: never) and possession below `fPossessRatio` of the hit points (0: never).
    uint32_t uiSchmuEveryHits = 0;
    float fPossessRatio = 0.0f;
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
    // The attack lists (0x0C, and 0x8C from phase 5 on) by attack index, as DravexTuning's.
    std::vector<uint32_t> attackDamage;
    std::vector<DravexTuning::Entry> lists[8][4];
};
// The tuning block (without its size word) and the decision blocks' names.
std::vector<uint8_t> Dravex5TuningBlock(const Dravex5Tuning& tuning, const std::string& prefix);
// The tuning block (CRC 0xA082FE97) followed by its 28 decision blocks, for a parameter-block
// library.
std::vector<NamedParamBlock> Dravex5Blocks(const Dravex5Tuning& tuning, const std::string& prefix);
// The sandbox's and demo's tuning: every phase's tables Idle close by, Walk in the middle
// distance and Run beyond.
Dravex5Tuning DemoDravex5Tuning();

}  // namespace tools
