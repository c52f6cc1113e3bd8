// The last Dravex fight's boss: it wears three chips that its controller breaks one by one, each
// break advancing its phase and the third killing it. Between breaks it regenerates (phases 2
// and 3) or is possessed (phases 0 and 1) below its phase's hit-point ratio, charges, searches or
// stomps by fixed rules, and it can be sent walking to a level object (state 53 ForcedWalk).
// Its hurt reactions follow the attacker's side. Main thread.
//
// The tuning block (0x1316D354), offsets from its start (size word first): the base fields, the
// Schmu launch count at 0x5C, at 0xCC ... 0xEC one field per phase (0 to 8): a u16 self-relative
// offset to four name CRCs of decision blocks (contexts 0 to 3), at 0xF0 and 0xF4 a u16
// self-relative offset and a u16 count of f32 per-phase regeneration thresholds and ratios.
// The object's own block: action lists at 0x2C / 0x30 / 0x34 (chips shown with 3 / 2 / 1 chips)
// and 0x38 (chips hidden).
//
// Kept as the fight has it: no controller answers the web-zip spot query, so decision 16 passes
// on the slot's value after construction (0).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"

class Dravex6 : public BaseDravex {
public:
    static constexpr uint32_t kTuningCRC = 0x1316D354u;
    static constexpr uint32_t kOffSchmuLaunchHits = 0x5C;
    static constexpr uint32_t kOffDecisionBlocks = 0xCC;
    static constexpr uint32_t kOffRegenThreshold = 0xF0, kOffRegenRatio = 0xF4;
    static constexpr uint32_t kBlockSize = 0xF8;
    static constexpr uint32_t kObjOffChipsShown3 = 0x2C, kObjOffChipsShown2 = 0x30, kObjOffChipsShown1 = 0x34,
                              kObjOffChipsHidden = 0x38;
    static constexpr uint32_t kState_ForcedWalk = 53;
    static constexpr uint32_t kStateCount6 = 54;
    static constexpr uint32_t kAltAnimEntry = 57, kAltAnimCRC = 0x4416683Au;
    static constexpr uint32_t kGrunt_ChipBroken = 35;
    static constexpr uint32_t kFocusCameraCRC = 0xB1EBCC97u;
    static constexpr float kWalkThrowDist2 = 6.25f, kWalkArriveDist2 = 1.0f, kStompSpotDist2 = 2.0f;
    static constexpr uint32_t kHitType_Heavy = 43;

    explicit Dravex6(void* objectRecord);

    void InitParams() override;
    void InitAnimList() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void ResetParams() override;
    void Activate(bool active) override;
    void InitDecisionBlocks() override;
    bool CheckForRegen() override;
    void HandleRegenEnd() override;
    void SetRegenHitPoints() override;
    void SetRespawnHitPoints() override { SetRegenHitPoints(); }
    bool CheckPhaseSwitch() override { return false; }
    bool CheckSpecialDecisions() override;
    bool CheckSchmuLaunch() override { return muiSchmuHitCount > muiSchmuLaunchHits; }
    bool CanShowHealthBar() override { return muiPhase != 2 && muiPhase != 3; }
    const HitDefinition* GetAttackDefinition(uint32_t attack) override;
    void SetHitCallBackFunction() override;
    void ShowChipFX(bool show) override;
    void PlayFullHurt(const HitData* hit) override;
    void HandleGrabEnd() override;

    void ChipBroken();
    // The full hurt set and its animation flags: a forced running start 7, a heavy hit 8, the
    // hits left before a guard (1: 7, 2: 6, 0 or 3: 5), else by the attacker's side.
    static uint32_t HurtSet(bool forcedRunningStart, uint32_t hitType, uint32_t hitsToBlock, uint32_t hurtCount,
                            float front, float side, uint32_t* flags);
    // The tuning block's own fields (its size word first): false when it is too short.
    bool ReadTuning(const void* block);
    // The per-phase threshold or ratio; `fallback` for a phase beyond the list.
    float PhaseValue(const float* values, uint32_t count, float fallback) const;

    void EnterForcedWalk(uint32_t), UpdateForcedWalk(float), ExitForcedWalk(uint32_t);

    static constexpr uint32_t kMaxPhaseValues = kPhaseCount;
    const void* mpObjectParamsRef = nullptr;
    uint32_t muiChargesLeft = 0;
    uint32_t muiChipCount = 0;
    GameObjHandle mhWebZipSpot = 0;
    BXVector3 mvWalkTarget;
    uint32_t muiSchmuLaunchHits = 0;
    uint32_t maDecisionBlockCRCs[kPhaseCount][kContextCount];
    float mafRegenThreshold[kMaxPhaseValues] = {};
    float mafRegenRatio[kMaxPhaseValues] = {};
    uint32_t muiRegenThresholdCount = 0, muiRegenRatioCount = 0;

protected:
    bool DecisionCondition(uint32_t decision) override;
    void DecisionOutOfRange(uint32_t decision) override;
};
