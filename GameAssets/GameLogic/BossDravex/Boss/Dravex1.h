// The first Dravex fight: the scripted, teaching one. Its tuning block (0xC1C395D2) carries the
// decision blocks of five phases and three damage limits; damage, not hit points, moves the
// phases: 0 opens until its limit, 1 charges or repels at every decision, 2 forces charges and
// tells the controller when damage passes its limit, 3 runs the struggle (state 53) until damage,
// the stand-still's end or the fifth decision, 4 forces charges only. Main thread.
//
// The block: the shared tuning fields, then at 0xCC, 0xDC, 0xE0, 0xE4 and 0xE8 (phases 4, 0, 1,
// 2 and 3: aDecisionBlocksP4, aDecisionBlocksP0 ... aDecisionBlocksP3) a u16 self-relative offset
// to four u32 name CRCs, one decision block per distance context; at 0xD0, 0xD4 and 0xD8 the damage limits of phases 0, 2 and 3. A decision block is a
// parameter block (a GenericDecisionBlockArgs record) whose decision list (GenericDecisionArgs
// elements) has its header at 0x0C.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"

class Dravex1 : public BaseDravex {
public:
    static constexpr uint32_t kTuningCRC = 0xC1C395D2u;
    static constexpr uint32_t kOffBlocksP4 = 0xCC;
    static constexpr uint32_t kOffDamageLimitP0 = 0xD0, kOffDamageLimitP2 = 0xD4, kOffDamageLimitP3 = 0xD8;
    static constexpr uint32_t kOffBlocksP0 = 0xDC;  // then phases 1 to 3 every 4 bytes
    static constexpr uint32_t kBlockSize = 0xEC;
    static constexpr uint32_t kDecisionListOffset = 0x0C;
    static constexpr uint32_t kTablePhases = 5;
    static constexpr uint32_t kState_Struggling = 53;
    static constexpr uint32_t kStateCount = 54;

    explicit Dravex1(void* objectRecord);

    void InitParams() override;
    void InitAnimList() override;
    void ResetParams() override;
    void InitDecisionBlocks() override;
    bool CheckSpecialDecisions() override;
    void ChangeToNextPhase() override;
    void HandlePhaseSwitch() override;
    void HandleRegenEnd() override;
    void HandleGrabEnd() override;
    void SetRespawnHitPoints() override;
    const HitDefinition* GetAttackDefinition(uint32_t attack) override;
    bool CheckForRegen() override { return false; }
    bool CheckPhaseSwitch() override { return false; }
    bool CheckSchmuLaunch() override { return false; }
    bool CanShowHealthBar() override { return false; }

    // A charge forced on the boss: Repel when the hero is closer than the repel's engage
    // distance (with the charge forced after it), else the charge itself.
    void SetForcedChargeDecision();
    // The fight's tuning words from a block (its size word first): false when null or short.
    bool ReadTuning(const void* block);
    // The decision-block CRCs of a phase and context (-1 when absent).
    uint32_t BlockCRC(uint32_t phase, uint32_t context) const { return maBlockCRCs[phase][context]; }

    void EnterStruggling(uint32_t), UpdateStruggling(float), ExitStruggling(uint32_t);

    const void* mpDravex1Params = nullptr;
    uint32_t muiDamageLimitP0 = 0, muiDamageLimitP2 = 0, muiDamageLimitP3 = 0;
    uint32_t maBlockCRCs[kTablePhases][kContextCount];
    uint32_t muiStruggleTries = 0;
    uint8_t mbForcedCharge : 1 = 0, mbStruggleReady : 1 = 0;

protected:
    bool DecisionCondition(uint32_t decision) override;
    void DecisionOutOfRange(uint32_t decision) override;
};
