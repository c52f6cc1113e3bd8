// The hero's special combo moves: the charged attack.
#include <cstring>

#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/WebOfChallenge/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {
// The tree node the moves' sequences play on.
constexpr uint32_t kSpecialSequenceCue = 0x1CE9FEAB;
constexpr float kChargeInputHeld = 0.1f;
}  // namespace

uint32_t BaseHeroVK::GetIterativeRewardRequiredReward(uint32_t) { return 0; }
uint32_t BaseHeroVK::GetIterativeCombatNode(uint32_t) { return 0; }
void BaseHeroVK::TriggerIterativeChargedAttackHit() {}

// ---------------------------------------------------------------------------------------------
// ComboIterativeChargedAttack (28)

void BaseHeroVK::EnterComboIterativeChargedAttack(uint32_t) {
    mCharge.fTimer = 0.0f;
    mCharge.bReleased = false;
    mCombatFlow.bLookAtTarget = false;
    mhCombatTarget = kInvalidGameObjHandle;
}

void BaseHeroVK::UpdateComboIterativeChargedAttack(float dt) {
    // The charge rises only while the sequence's loop (phase 2) plays.
    if (mStateAnimHelper.GetCurrentPhase() != kStateAnimPhase_2) return;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    bool held = false;
    if (mCharge.bCharging && gpAPIInput != nullptr) {
        const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
        const uint32_t input = combatflow::ChargeMnemonicInput(move != nullptr ? move->uiInput1 : 0);
        held = gpAPIInput->GetInput(input, muiInputChannel) > kChargeInputHeld;
    }
    const bool unlocked = ChallengeManager::IsRewardUnlocked(GetIterativeRewardRequiredReward(mCharge.uiLevel));
    switch (combatflow::UpdateCharge(mCharge, dt, held, unlocked)) {
        case combatflow::ChargeEvent::kLevelUp:
            VK_LOG("combat", "F%u %s charge level %u", camlog::Frame(), LogName(), mCharge.uiLevel);
            break;
        case combatflow::ChargeEvent::kRelease: {
            const uint32_t node = GetIterativeCombatNode(mCharge.uiLevel);
            mComboHelper.GetComboNodeInfo(node, maComboData[kComboSlot_Current]);
            VK_LOG("combat", "F%u %s charge release level %u node %u", camlog::Frame(), LogName(), mCharge.uiLevel, node);
            TriggerIterativeChargedAttackHit();
            mStateAnimHelper.PlayNextElementInSequence(nullptr, kSpecialSequenceCue, 1, 0.0f);
            for (PairedAnimatedObjectHelper& paired : maPairedHelpers) paired.SkipToNextAnim();
            break;
        }
        case combatflow::ChargeEvent::kNone:
            break;
    }
}

void BaseHeroVK::ExitComboIterativeChargedAttack(uint32_t) {
    // Ready for the next charge, which starts at level 1.
    mCharge.uiLevel = 1;
    mCharge.bCharging = true;
    mCharge.fDelay = 0.0f;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_ComboMoveEnded, nullptr, 0, kPostQueue_Auto);
}
