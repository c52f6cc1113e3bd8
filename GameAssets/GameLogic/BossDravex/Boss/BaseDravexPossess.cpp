// The Dravex boss possessed: the finishing sequence (Possessed), its short form in which the
// hero's input throws the boss (WeakPossessed), the brief vulnerable pose (PossessedShort), the
// finishing prompt, and the head tracking and targeting point used by the other states. Writes
// channel boss: "possess <count> near <0|1>", "finish input", "reward <id>".
#include <cstring>
#include <vector>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/PromptFinish.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ParamBlockReader.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "Platform/Os/Log.h"

namespace {

// kMsg_SetChallengeRewardState's record: reward, state, flags.
struct RewardStateRecord {
    uint32_t uiReward;
    uint32_t uiState;
    uint8_t ucFlags;
    uint8_t aucPad[3];
};
// The record is handed to PostMessage by address with its size, so the layout has to stay 4 + 4 +
// 1 + 3 = 12 bytes; the padding is a named member so that it is filled with zeros too.
static_assert(sizeof(RewardStateRecord) == 12);

constexpr uint32_t kRewardUnlocked = 2, kRewardFlags = 9;
constexpr uint32_t kTargetTypeBoss = 4, kDisableCollisionFlag = 2;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Head tracking and the targeting point

bool BaseDravex::UpdateHeadBoneTrack(float) {
    const uint32_t head = maBones[1];
    // Without a 3D API or a head bone nothing is turned, and the caller learns it from the false
    // result.
    if (gpAPI3dObj == nullptr || head == kNoBone) return false;
    BUVector3 third(0.0f, 0.0f, 1.0f);
    // The bone's present third axis is read first because it is handed back below as the first of
    // the two directions; the line to the target is the second, and no position is passed.
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, head, nullptr, nullptr, &third, nullptr);
    BXVector3 u = TargetPos() - OwnPos();
    const float length = u.Length();
    // Written as a negated comparison so that a NaN length is refused as well as a target that
    // sits on the boss; both would spoil the division below.
    if (!(length > 1e-6f)) return false;
    u *= 1.0f / length;
    const BUVector3 look(u.x, u.y, u.z);
    gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, head, &third, &look, nullptr);
    return true;
}

void BaseDravex::EnableHeadTargetting(bool on) {
    PositionHelper position(mhSelf, PositionHelper::kNoBone, nullptr, Enums::PositionOffsetType_e(0), nullptr);
    // The position is attached to the boss itself and only the bone differs: the head bone when
    // on, the aim bone when off. Storing it under the boss target type is what makes the choice
    // take effect.
    position.SetBoneIndex(on ? muiHeadBone : muiAimBone);
    mTargeting.SetPositionHelper(kTargetTypeBoss, position);
}

// ---------------------------------------------------------------------------------------------
// The prompt, the proximity effect and the reward

void BaseDravex::ShowFinishPrompt() {
    const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kPromptBoneCRC)
                                                : kNoBone;
    const BXVector3 offset(0.0f, 1.5f, 0.0f);
    const PositionHelper position(mhSelf, bone, &offset, Enums::PositionOffsetType_e(2), nullptr);
    // A prompt already up is replaced, not leaked.
    RemoveFinishPrompt();
    mhFinishPrompt = PromptFinish::CreatePrompt(position, PromptFinish::kType_Finisher);
}

// The stored handle is cleared after the kill, so a removed prompt is not referred to again.
// Several paths overlap here: PossessionRanOut removes the prompt and the exit of the state then
// calls this again with the invalid handle.
void BaseDravex::RemoveFinishPrompt() {
    PromptFinish::KillPrompt(mhFinishPrompt);
    mhFinishPrompt = kInvalidGameObjHandle;
}

void BaseDravex::SwitchPossessFX(bool on) {
    // PossessFinishPressed calls this on each update, so the early return limits the message and
    // the log line to real changes of near and far.
    if ((mbPossessFXOn != 0) == on) return;
    mbPossessFXOn = on ? 1 : 0;
    VK_LOG("boss", "F%u %s possess %u near %u", camlog::Frame(), LogName(), muiPossessCount, on ? 1u : 0u);
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(257, kPossessFXCRC);
    if (fx != kInvalidGameObjHandle) gpAPILogic->SendMessage(fx, nullptr, on ? kMsg_Activate : kMsg_Deactivate, nullptr);
}

// This is more than a query: it also switches the proximity effect. Callers therefore run it on
// every update in which the finisher is allowed, and do not call it at other times.
bool BaseDravex::PossessFinishPressed() {
    // Without a controlled hero the distance is measured from the origin.
    const GameObjHandle hero = PlayerData::GetObjControlled();
    BUVector3 at(0.0f, 0.0f, 0.0f);
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &at);
    const BXVector3 d = BXVector3(at.x, at.y, at.z) - OwnPos();
    // Squared lengths are compared, which avoids a square root; kNearSq must hold the square of
    // the wanted distance.
    const bool near = d.SquaredLength() < kNearSq;
    SwitchPossessFX(near);
    // The input counts only while the hero is near; a press from farther away returns false.
    if (!near || gpAPIInput == nullptr || !gpAPIInput->IsInputDown(kFinishInput, kFinishInputMask)) return false;
    VK_LOG("boss", "F%u %s finish input", camlog::Frame(), LogName());
    return true;
}

uint32_t BaseDravex::FinisherReward(const uint8_t* block, size_t size) {
    // Element 26 only when the list has more than 26 elements.
    std::vector<uint32_t> rewards;
    if (!ParamBlockReader(block, size).Values(kRewardMapList, rewards) || rewards.size() <= kRewardElement) return kNoReward;
    return rewards[kRewardElement];
}

// Counts the held pose down and starts the closing set 112 when time is up. The time passes only
// while set 111 plays, and a timer of exactly zero is not yet over. The result is true just on the
// update that ends the pose, and both callers then return at once.
bool BaseDravex::PossessionRanOut(float dt, bool chipFX) {
    if (!SetPlaying(111)) return false;
    mfStateTimer -= dt;
    if (!(mfStateTimer < 0.0f)) return false;
    PlaySet(112, 0);
    if (chipFX) ShowChipFX(false);
    TryPlayGrunt(kGrunt_PossessEnd);
    RemoveFinishPrompt();
    return true;
}

// ---------------------------------------------------------------------------------------------
// States

void BaseDravex::EnterPossessed(uint32_t) {
    PlaySet(110, 0);
    // The prompt is requested by a message to the boss itself. Phase 3 of fight kind 2 runs the
    // same sequence without it.
    if (!(mParams.uiFightKind == 2 && muiPhase == 3)) PostSelf(kMsg_DravexShowFinishPrompt, nullptr, 0);
    // A count of 3 gets its own voice line and the staged camera, which UpdatePossessed switches
    // off when set 110 completes or when the input comes.
    if (muiPossessCount == 3) {
        TryPlayVKGrunt(kVKGrunt_FirstPossess);
        EnableStagedCam(true, 1);
    } else {
        TryPlayGrunt(kGrunt_Possessed);
    }
    ShowChipFX(true);
    mbPossessGruntDone = 0;
    VK_LOG("boss", "F%u %s possess %u near %u", camlog::Frame(), LogName(), muiPossessCount, unsigned(mbPossessFXOn));
}

// Set 110 leads into the held set 111. From there either time runs out and 112 closes the state,
// or the input is reported to the controller. Set 113, the finisher, is not started in this
// method; only its completion is handled.
void BaseDravex::UpdatePossessed(float dt) {
    if (SetCompleted(110)) {
        PlaySet(111, 1);
        mfStateTimer = kPossessTime;
        if (muiPossessCount == 3) EnableStagedCam(false, 1);
    }
    if (SetPlaying(110) || SetPlaying(111)) {
        if (PossessFinishPressed()) {
            SendToController(kMsg_DravexFinishInput, nullptr);
            EnableStagedCam(false, 1);
            // The count drops only when set 113 completes, so 1 at the press means that this
            // finisher will bring it to 0 and the boss to kState_Dead. The reward is posted now,
            // ahead of that.
            if (muiPossessCount == 1) {
                size_t size = 0;
                const uint8_t* map = FindParamBlockResource(kRewardMapCRC, size);
                const uint32_t reward = FinisherReward(map, size);
                if (reward != kNoReward && gpAPILogic != nullptr) {
                    RewardStateRecord record{reward, kRewardUnlocked, kRewardFlags, {0, 0, 0}};
                    VK_LOG("boss", "F%u %s reward %u", camlog::Frame(), LogName(), reward);
                    gpAPILogic->PostMessage(ChallengeManager::shChallengeManagerHandle, nullptr, kMsg_SetChallengeRewardState,
                                            &record, sizeof record, kPostQueue_Auto);
                }
            }
            SwitchPossessFX(false);
            return;
        }
    }
    // On the update that starts set 112 the rest is skipped, so its completion is looked at on a
    // later update.
    if (PossessionRanOut(dt, true)) return;
    if (SetPlaying(111)) {
        // The flag, cleared on entry, keeps the late line to one play per possession although the
        // condition stays true until the timer ends.
        if (!mbPossessGruntDone && mfStateTimer < kLateGruntTime) {
            mbPossessGruntDone = 1;
            TryPlayVKGrunt(kVKGrunt_LatePossess);
        }
    }
    if (SetCompleted(112)) {
        // The hero missed the chance: the possess count stays as it is, and a pending regeneration
        // goes ahead of a free decision.
        if (mbRegenPending) {
            SetNextState(kState_Regen);
        } else {
            Decide();
        }
    } else if (SetCompleted(113)) {
        TryPlayGrunt(kGrunt_FinisherEnd);
        if (gpAPIPhysic != nullptr && muiBodyColPrim != 0xFFFFFFFFu) {
            // ExitPossessed removes the same flag again, which covers leaving the state before set
            // 113 has completed.
            gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, muiBodyColPrim, kDisableCollisionFlag);
        }
        SwitchTargetExternalControl(false);
        EnableStagedCam(false, 0);
        // The guard keeps the unsigned count from wrapping at zero. A count of 3 becomes 2 and the
        // fight goes on; 1 becomes 0 and leads to kState_Dead, which goes ahead of a pending
        // regeneration.
        if (muiPossessCount > 0) --muiPossessCount;
        if (muiPossessCount == 0) {
            SetNextState(kState_Dead);
        } else if (mbRegenPending) {
            SetNextState(kState_Regen);
        } else {
            Decide();
        }
    }
}

void BaseDravex::ExitPossessed(uint32_t) {
    if (gpAPIPhysic != nullptr && muiBodyColPrim != 0xFFFFFFFFu) {
        gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, muiBodyColPrim, kDisableCollisionFlag);
    }
    RemoveFinishPrompt();
    SwitchPossessFX(false);
}

void BaseDravex::EnterWeakPossessed(uint32_t) {
    PlaySet(110, 0);
    TryPlayGrunt(kGrunt_Possessed);
    // Unlike EnterPossessed, the prompt is requested in every fight kind and phase, and there is
    // no staged camera or chip effect.
    PostSelf(kMsg_DravexShowFinishPrompt, nullptr, 0);
    mbPossessGruntDone = 0;
}

void BaseDravex::UpdateWeakPossessed(float dt) {
    if (SetCompleted(110)) {
        PlaySet(111, 1);
        mfStateTimer = kWeakPossessTime;
    }
    // The set checks come first, so neither the proximity effect nor the input is evaluated once
    // set 112 plays. A press goes straight to kState_Thrown, with no controller message and no
    // change of the possess count.
    if ((SetPlaying(110) || SetPlaying(111)) && PossessFinishPressed()) {
        RemoveFinishPrompt();
        SetNextState(kState_Thrown);
        SwitchPossessFX(false);
        return;
    }
    if (PossessionRanOut(dt, false)) return;
    if (SetCompleted(112)) {
        // The regeneration is marked as due before the state is chosen, so it remains noted when a
        // target closer than fDecisionDist1 makes the boss repel first.
        mbRegenPending = 1;
        SetNextState(mKnowledgeBank.mfTargetDistance < mParams.fDecisionDist1 ? kState_Repel : kState_Regen);
    }
}

void BaseDravex::ExitWeakPossessed(uint32_t) {
    RemoveFinishPrompt();
    SwitchPossessFX(false);
}

void BaseDravex::EnterPossessedShort(uint32_t) {
    UpdateInstantLookAt();
    PlaySet(114, 0);
    // In fight kind 1 the grunt is heard in phase 6 only; the other kinds play it in every phase.
    if (!(mParams.uiFightKind == 1 && muiPhase != 6)) TryPlayGrunt(kGrunt_Possessed);
    mbVulnerable = 1;
}

void BaseDravex::UpdatePossessedShort(float) {
    // Any value other than 0xFFFFFFFF means that an animation has ended. This is tested before the
    // range, so a finished pose leads to Decide even with the target close.
    if (mKnowledgeBank.mhLastEndedAnim[0] != 0xFFFFFFFFu) {
        Decide();
        return;
    }
    // Fight kind 0 can cut the pose short. Range, state and recorded decision all use index 4, so
    // the three must stay in step.
    if (mParams.uiFightKind == 0 && mKnowledgeBank.mfTargetDistance < mfDecisionRange[4]) {
        muiLastDecision = 4;
        SetNextState(muiDecisionState[4]);
    }
}

void BaseDravex::ExitPossessedShort(uint32_t) {}
