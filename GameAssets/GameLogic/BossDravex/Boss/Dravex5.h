// The Dravex of the main fight, staged by DravexController: eight phases that advance as its hit
// points fall below per-phase ratios. It regenerates once (phase 0), is possessed and thrown
// (phase 1, ending the fight's first part), stomps to its spot (phase 3), stands still while the
// hero strafes (phase 4), turns berserk (phase 6) and ends in the final phase. Main thread.
//
// Its tuning block (0xA082FE97): the base fields, then u16 offsets to four decision-block CRCs
// per phase (aDecisionBlocksP3 at 0x44, aDecisionBlocksP0 0x48, aDecisionBlocksP1 0x4C,
// aDecisionBlocksP4 0x6C, aDecisionBlocksP5 0x70, aDecisionBlocksP6 0x74, aDecisionBlocksP7
// 0x78), the Schmu launch hits (0x5C), a u16 offset to eight phase ratios (0x68) and the
// regeneration ratios (0x88, and 0xB8 after the weak possession). A decision block
// (GenericDecisionBlockArgs) is a parameter block whose list of (decision, weight) entries lies
// at byte 12.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"

class Dravex5 : public BaseDravex {
public:
    static constexpr uint32_t kTuningCRC = 0xA082FE97u;
    static constexpr uint32_t kOffBlocksP3 = 0x44, kOffBlocksP0 = 0x48, kOffBlocksP1 = 0x4C, kOffSchmuLaunchHits = 0x5C,
                              kOffPhaseRatios = 0x68, kOffBlocksP4 = 0x6C, kOffBlocksP5 = 0x70, kOffBlocksP6 = 0x74,
                              kOffBlocksP7 = 0x78, kOffRegenRatio = 0x88, kOffRegenRatioWeak = 0xB8;
    static constexpr uint32_t kRatioCount = 8;
    static constexpr uint32_t kDecisionListOffset = 12;
    static constexpr float kStompSpotNear2 = 2.0f;

    explicit Dravex5(void* objectRecord);

    void InitParams() override;
    void InitDecisionBlocks() override;
    bool CheckPhaseSwitch() override;
    bool CheckForRegen() override { return false; }
    void HandleRegenEnd() override;
    void SetRegenHitPoints() override;
    void SetRespawnHitPoints() override;
    bool CheckSpecialDecisions() override;
    bool CheckSchmuLaunch() override;
    bool CanShowHealthBar() override { return muiPhase < 4; }
    const HitDefinition* GetAttackDefinition(uint32_t attack) override;
    void HandleGrabEnd() override;
    void Activate(bool active) override;

    // The variant's fields from its tuning block (size word first); false when it is too short.
    bool ReadTuning(const void* block);
    // The ratio of a phase; false for a phase beyond the ratios read (no switch there).
    bool PhaseRatio(uint32_t phase, float* ratio) const;

    const void* mpDravex5Params = nullptr;
    uint32_t muiSchmuLaunchHits = 0;
    float mafPhaseHealthRatio[kRatioCount] = {};
    uint32_t muiPhaseRatioCount = 0;
    float mfRegenRatio = 1.0f, mfRegenRatioWeak = 1.0f;
    // Phase 1 ended in the weak possession: the second regeneration ratio applies.
    bool mbWeakened = false;

protected:
    bool DecisionCondition(uint32_t decision) override;
    void DecisionOutOfRange(uint32_t decision) override;

private:
    void FillPhase(uint32_t phase, uint32_t field);
};
