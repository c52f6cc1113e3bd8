// The demo's Dravex: the boss with a tuning block of its own (block 0x0DD8A0E1), its decision
// tables for phases 0 to 2 read from that block, two phase thresholds and a regeneration ratio.
// It stands in for the fights' variants until they exist. Main thread.
//
// The block: the base tuning fields, then at 0xCC a list of phase ratios (elements of a 12-byte
// header and an f32), at 0xD0 the regeneration ratio (f32), and at 0xD4 twelve decision lists
// (GenericDecisionArgs), phase by phase, contexts 0 to 3 in each; after them, when the block
// holds them, the goo launch interval in counted hits (u32, 0 never) and the possession ratio
// (f32, 0 never). The object's own block may name another tuning block at 0x34 (a name CRC; 0 or
// -1: this one), so that each demo area's boss fights by its own table.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"

class DemoDravex : public BaseDravex {
public:
    static constexpr uint32_t kTuningCRC = 0x0DD8A0E1u;
    static constexpr uint32_t kOffPhaseRatios = 0xCC;
    static constexpr uint32_t kOffRegenRatio = 0xD0;
    static constexpr uint32_t kOffDecisionLists = 0xD4;
    static constexpr uint32_t kDemoPhases = 3;
    static constexpr uint32_t kMaxRatios = 8;
    static constexpr uint32_t kBlockSize = kOffDecisionLists + 4 * kDemoPhases * kContextCount;
    static constexpr uint32_t kOffSchmuEveryHits = kBlockSize, kOffPossessRatio = kBlockSize + 4;
    static constexpr uint32_t kObjOffTuningCRC = 0x34;

    explicit DemoDravex(void* objectRecord);

    void InitParams() override;
    void InitDecisionBlocks() override;
    // Every valid decision is allowed; out of range it starts anyway (Walk and Run end
    // themselves at the engage distance).
    void DecisionOutOfRange(uint32_t decision) override;
    // Below the phase's ratio: the next phase, then Repel close by or Regen.
    bool CheckPhaseSwitch() override;
    void HandleRegenEnd() override;
    void SetRegenHitPoints() override;
    // The web zip goes only to the zip point its controller names.
    bool DecisionCondition(uint32_t decision) override;
    // Every n-th counted hit launches a goo (n from the block; never when 0).
    bool CheckSchmuLaunch() override;
    // Below the possession ratio the boss stands possessed instead of staggering.
    bool CheckForRegen() override;

    // The tuning block's fields from a block (its size word first): false when it is too short.
    bool ReadTuning(const void* block);

    float mafPhaseRatios[kMaxRatios] = {};
    uint32_t muiPhaseRatioCount = 0;
    float mfRegenRatio = 1.0f;
    uint32_t muiSchmuEveryHits = 0;
    float mfPossessRatio = 0.0f;
    uint32_t muiTuningCRC = kTuningCRC;
};
