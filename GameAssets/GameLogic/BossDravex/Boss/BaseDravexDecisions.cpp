// The Dravex boss: decisions by phase and distance, the fixed phases and regeneration.
#include <cstdio>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "Platform/Os/Log.h"

namespace {

// Each decision's state and engage distance (0 in the distance column: the first decision
// distance of the tuning block; kNoRange: any distance).
struct DecisionRow {
    uint32_t uiState;
    float fRange;
};
constexpr float kDist1 = 0.0f;
constexpr DecisionRow kDecisions[BaseDravex::kDecisionCount] = {
    {6, BaseDravex::kNoRange},  {7, kDist1},   {8, kDist1},  {13, 3.0f}, {11, 7.0f}, {12, 2.25f},
    {14, 5.0f},                 {15, BaseDravex::kNoRange}, {9, 2.9f},  {27, 2.9f}, {32, kDist1},
    {0, BaseDravex::kNoRange},  {37, BaseDravex::kNoRange}, {36, BaseDravex::kNoRange}, {43, kDist1},
    {44, kDist1},               {45, BaseDravex::kNoRange}, {25, BaseDravex::kNoRange}};

}  // namespace

void BaseDravex::ResetDecisions() {
    InitDecisionBlocks();
    muiLastDecision = kDecision_None;
    muiDecisionContext = 4;
    muiForcedDecision = kDecision_None;
    for (uint32_t d = 0; d < kDecisionCount; ++d) {
        muiDecisionState[d] = kDecisions[d].uiState;
        mfDecisionRange[d] = kDecisions[d].fRange == kDist1 ? mParams.fDecisionDist1 : kDecisions[d].fRange;
    }
}

uint32_t BaseDravex::GetDecisionContext() {
    // The limits are tested in this order, so with unordered limits the first that holds wins.
    const float d = mKnowledgeBank.mfTargetDistance;
    if (d <= mParams.fDecisionDist1) return 0;
    if (d <= mParams.fDecisionDist2) return 1;
    if (d <= mParams.fDecisionDist3) return 2;
    return 3;
}

void BaseDravex::PickDecisionFromContext() {
    // 1. Held: Idle, the object paused once.
    if (mbHeld) {
        SetNextState(kState_Idle);
        if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsPaused(kGameObjHandle_Self, nullptr)) {
            gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, true);
        }
        return;
    }
    if (CheckAntiAirCounter()) return;
    if (CheckPhaseSwitch()) return;
    // 4. A forced decision, before the special decisions, once.
    if (muiForcedDecision != kDecision_None) {
        const uint32_t forced = muiForcedDecision < kDecisionCount ? muiForcedDecision : 0;
        const uint32_t state = muiDecisionState[forced];
        VK_LOG("boss", "F%u %s forced %u -> %u", camlog::Frame(), LogName(), forced, state);
        SetNextState(state);
        muiLastDecision = forced;
        muiForcedDecision = kDecision_None;
        return;
    }
    if (CheckSpecialDecisions()) return;
    muiDecisionContext = GetDecisionContext();
    const uint32_t phase = muiPhase < kPhaseCount ? muiPhase : kPhaseCount - 1;
    DecisionsHelper& table = mDecisionHelpers[phase][muiDecisionContext];
    uint32_t index = 0;
    const uint32_t decision = table.PickDecision(&index).uiDecision;
    muiLastDecision = decision;
    const uint32_t state = decision < kDecisionCount ? muiDecisionState[decision] : kState_Idle;
    VK_LOG("boss", "F%u %s decision %d ctx %u phase %u -> %u", camlog::Frame(), LogName(), int32_t(decision),
           muiDecisionContext, muiPhase, state);
    TakeDecision(decision, table);
}

void BaseDravex::ChangeToNextPhase() {
    muiPhase += 1;
    VK_LOG("boss", "F%u %s phase %u", camlog::Frame(), LogName(), muiPhase);
    SendToController(kMsg_BossPhaseChanged, &muiPhase);
}

void BaseDravex::ActivateStandStillPhase(bool enter, bool silent) {
    if (enter) {
        muiPhase = kPhase_StandStill;
        SetNextState(kState_StandStill);
        EnableStagedCam(true, kCam_StandStill);
        UpdateInstantLookAtPoint(TargetPos());
        EnableGravity(false);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        mbLeaveStandStill = 0;
        if (!silent) SendToController(kMsg_BossPhaseChanged, &muiPhase);
        mbNotifyStandStill = 0;
        SendToController(kMsg_StandStillEntered, nullptr);
        HUDManager::ShowHUDElement(kBossBarElement, false);
        return;
    }
    EnableGravity(true);
    SendToController(kMsg_StandStillOver, nullptr);
    mbLeaveStandStill = 0;
    PostSelf(kMsg_DravexEndStandStillCam, nullptr, 0);
    mbStandStillDone = 1;
}

void BaseDravex::ActivateBerzerkPhase() {
    muiPhase = kPhase_Berserk;
    SendToController(kMsg_BossPhaseChanged, &muiPhase);
    if (gpAPIGameObj != nullptr && maTimers[1] != 0xFFFFFFFFu) {
        gpAPIGameObj->TimerReset(maTimers[1]);
        gpAPIGameObj->TimerSetInterval(maTimers[1], 30.0f);
        gpAPIGameObj->TimerStart(maTimers[1]);
    }
    mbRegenPending = 1;
    mbLeaveStandStill = 0;
}

void BaseDravex::ActivateFinalPhase() {
    muiPhase = kPhase_Final;
    SetNextState(kState_FinalMove);
}

// ---------------------------------------------------------------------------------------------
// Regen (33)

void BaseDravex::EnterRegen(uint32_t) {
    mfStateTimer = 5.0f;
    mbRegenRestored = 0;
    PlaySet(72, 24);
    RecallSchmu();
    InstallAttack(10);
    mbRegenPending = 0;
    if (muiPhase == 0) {
        if (mParams.uiFightKind == 1) {
            muiPhase = 1;
            SendToController(kMsg_BossPhaseChanged, &muiPhase);
            TryPlayVKGrunt(kVKGrunt_Regen0);
        } else {
            TryPlayGrunt(kGrunt_Regen);
        }
    } else if (mParams.uiFightKind == 1) {
        TryPlayVKGrunt(kVKGrunt_Regen);
    } else {
        TryPlayGrunt(kGrunt_Regen);
    }
}

void BaseDravex::UpdateRegen(float dt) {
    mfStateTimer -= dt;
    // A light reaction replaces the clip and its end is not always told back (the reaction may
    // be cut in turn): the state's 5 s, longer than the clip, end the regeneration then.
    if (!SetCompleted(72) && !(mfStateTimer < 0.0f)) return;
    // An absorbed hit's light reaction cuts the clip before its hit-point event: the hit points
    // are restored all the same.
    if (mbRegenRestored == 0) SetRegenHitPoints();
    HandleRegenEnd();
}

void BaseDravex::ExitRegen(uint32_t) {}
