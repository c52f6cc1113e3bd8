// The Dravex boss: its message table, animation events and timers. Query answers are written
// only into a payload that is there and long enough; a payload known to be shorter than its
// record is refused.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kMsgTimer = 5;
constexpr uint32_t kMsgAnimEvent = 6;
constexpr uint32_t kMsgCollision = 7;
// HandleAnimEventMsg checks the payload against this size and then copies
// sizeof(AnimEvent_MsgData) bytes, so the constant and the struct have to stay equal. The
// arguments of the trail event start at this same offset.
constexpr uint32_t kAnimEventSize = 20;
// The block the hero applies when the boss's blow lands (fight kinds 0 and 1).
constexpr uint32_t kHeroParamsCRC = 0x0953BFDAu;
constexpr uint32_t kPrepareSoundCRC = 0xAF308ACDu;

}  // namespace

// Cases that read or write a small value return 1 even when the payload was refused. A refused
// timer payload returns 0, and messages without a case here take BaseAI's answer. A non-null
// payload of unknown size is taken as long enough, so the length check acts only on messages that
// carry their size. Values are copied with memcpy, which asks nothing of the payload's alignment.
int32_t BaseDravex::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = MsgSize();
    // Null, or known to be shorter than the record: nothing is read or written.
    auto fits = [data, size](uint32_t need) { return data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= need); };
    // The answer is 1 even when the payload cannot take the value: the query counts as handled and
    // the caller's buffer keeps what it held.
    auto answerU32 = [&](uint32_t value) {
        if (fits(4)) std::memcpy(data, &value, 4);
        return int32_t(1);
    };
    auto answerU8 = [&](uint8_t value) {
        if (fits(1)) std::memcpy(data, &value, 1);
        return int32_t(1);
    };
    // On false the output keeps the value it was given before the call, and the case decides what
    // follows: kMsg_Activate goes on without it, kMsg_DravexSetPhase stops.
    auto readU32 = [&](uint32_t* out) {
        if (!fits(4)) return false;
        std::memcpy(out, data, 4);
        return true;
    };
    auto readU8 = [&](uint8_t* out) {
        if (!fits(1)) return false;
        std::memcpy(out, data, 1);
        return true;
    };
    switch (message) {
        case kMsgTimer:
            if (!fits(sizeof(Timer_MsgData))) return 0;
            return HandleTimer(static_cast<const Timer_MsgData*>(data)->uiId);
        case kMsgAnimEvent:
            // False means the event is still open to BaseAI, not that nothing happened: ActionsA
            // and ActionsB send their list and then return false, so the base class sees them as
            // well.
            if (HandleAnimEventMsg(data, size)) return 1;
            return BaseAI::HandleMessage(message, data);
        case kMsgCollision:
            if (HandlePhysicPrimCol(data, size)) return 1;
            return BaseAI::HandleMessage(message, data);
        case kMsg_Activate: {
            // The controller first, so the activation's own reports reach it.
            uint32_t controller = 0;
            // Without a readable handle the controller set earlier stays in place and the
            // activation still goes ahead.
            if (readU32(&controller)) mhController = controller;
            Activate(true);
            return 1;
        }
        case kMsg_Deactivate:
            Activate(false);
            return 1;
        case kMsg_DravexSetPhase: {
            uint32_t phase = 0;
            if (!readU32(&phase)) return 1;
            // The decision tables have nine phase rows.
            if (phase >= kPhaseCount) {
                VK_LOG("boss", "F%u %s phase %u refused", camlog::Frame(), LogName(), phase);
                return 1;
            }
            // The phase is stored before the calls below, so whatever they read from muiPhase is
            // already the new value. With nine rows the highest phase to get here is 8; a 9 is
            // logged and the old phase stays.
            muiPhase = phase;
            VK_LOG("boss", "F%u %s phase %u", camlog::Frame(), LogName(), muiPhase);
            SetRespawnHitPoints();
            HandlePhaseSwitch();
            const uint32_t state = GetCurrentState(kMainLayer);
            // A decision is picked here only in state 0 or the scripted state. Another state runs
            // on, and its own tests of muiPhase, such as the one in UpdateRepel, see the new phase
            // from then on.
            if (state == 0 || state == kState_Scripted) PickDecisionFromContext();
            return 1;
        }
        case kMsg_DravexAllowDecisions:
            // UpdateIdle returns before Decide while this flag is 0, so it is raised before the
            // pick.
            mbCanDecide = 1;
            PickDecisionFromContext();
            return 1;
        case kMsg_DravexHold: {
            uint8_t hold = 0;
            if (!readU8(&hold)) return 1;
            // Only bit 0 counts: 1 and 3 hold, 0 and 2 release.
            mbHeld = hold & 1;
            if (mbHeld) {
                // A repeated hold does not enter the scripted state again. On release a decision
                // is picked, except in phase 3 of fight kind 0, where the boss is unpaused without
                // one.
                if (GetCurrentState(kMainLayer) != kState_Scripted) SetNextState(kState_Scripted);
            } else if (!(mParams.uiFightKind == 0 && muiPhase == 3)) {
                PickDecisionFromContext();
            }
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, mbHeld);
            return 1;
        }
        case kMsg_DravexReleaseStandStill: {
            uint8_t v = 0;
            // Only noted here: UpdateStandStill reads the flag and ends the stand-still phase on
            // an update that finds no turn to make.
            if (readU8(&v)) mbLeaveStandStill = v & 1;
            return 1;
        }
        case kMsg_DravexStandStill:
            ActivateStandStillPhase(true, true);
            return 1;
        case kMsg_DravexSetStandStillDone: {
            uint8_t v = 0;
            if (readU8(&v)) mbStandStillDone = v & 1;
            return 1;
        }
        case kMsg_DravexStartFinalPhase:
            ActivateFinalPhase();
            return 1;
        case kMsg_DravexClawAttack:
            SetNextState(kState_ClawAttack);
            return 1;
        case kMsg_DravexForceDecision: {
            uint32_t d = 0;
            if (!readU32(&d)) return 1;
            // Decisions index the 18-entry tables; 18 clears the forced decision.
            if (d > kDecision_None) {
                VK_LOG("boss", "F%u %s forced %u refused", camlog::Frame(), LogName(), d);
                return 1;
            }
            // Storing the value starts nothing by itself. UpdateWalk writes 7 over it when the
            // walk's time runs out.
            muiForcedDecision = d;
            return 1;
        }
        case kMsg_DravexForceRun:
            SetForcedRunningStart();
            return 1;
        case kMsg_DravexResume:
            ResetPhysic();
            PickDecisionFromContext();
            ShowChipFX(false);
            return 1;
        case kMsg_DravexPlayIntroAnim: {
            uint8_t v = 0;
            if (!readU8(&v)) return 1;
            // EnterStart tests this flag, so a start state entered afterwards does not play set 0
            // over the intro animation.
            mbSkipStartAnim = v != 0;
            if (v != 0) {
                // This goes straight to BaseAI and so skips what PlaySet does first: the last
                // ended animation is not forgotten and no hold-and-notify flag is added.
                BaseAI::PlayAnimSet(26, 16, 0.2f, 0, 2, 1.0f, 1.333f, false, nullptr);
                // With no last decision UpdateWalk and UpdateRun pass over their range checks,
                // because kDecision_None lies outside the decision tables.
                muiLastDecision = kDecision_None;
            }
            return 1;
        }
        case kMsg_DravexPlayAnim: {
            uint32_t anim = 0;
            if (readU32(&anim)) PlayAnim(anim, 0, 0.0f, 0, 3, nullptr, 1.0f, 0.0f);
            return 1;
        }
        case kMsg_SchmuSpotAbsorbed:
            // Kept as stated: the share is added without a cap, so hit points may pass the maximum.
            mKnowledgeBank.muiHealth += uint32_t(float(MaxHitPoints()) * mParams.fAbsorbHealRatio);
            // The heal is cut to a whole number, so a maximum of 1005 with a ratio of 0.1 adds
            // 100. The bar is refreshed after the sum so that it can show the new value.
            UpdateBossBar();
            return 1;
        case kMsg_SchmuSpotTrapped: {
            uint32_t spot = 0;
            // An unreadable handle leaves both the old spot and the trapped flag as they were, so
            // this case raises the flag only together with a spot.
            if (!readU32(&spot)) return 1;
            mhTrapSpot = spot;
            mbHeroTrapped = 1;
            return 1;
        }
        case kMsg_SchmuSpotReleased:
            if (mParams.uiFightKind == 2) TryPlayVKGrunt(kVKGrunt_Freed);
            mbHeroTrapped = 0;
            return 1;
        case kMsg_DravexShowFinishPrompt:
            ShowFinishPrompt();
            return 1;
        case kMsg_DravexSpawnBlades:
            SpawnBladesOfFury();
            return 1;
        case kMsg_DravexShootProjectile: {
            // The event id, then the muzzle selector at byte 12: a record too short for it fires
            // from the default muzzle.
            if (!fits(8)) return 1;
            uint32_t id = 0;
            std::memcpy(&id, static_cast<const uint8_t*>(data) + 4, 4);
            // HandleAnimEventMsg posts the full 20 bytes, which are passed on whole, while a
            // record of 8 to 15 bytes reaches ShootProjectile as null. Other event ids are
            // ignored.
            if (id == kAnimEvent_ShootProjectile) ShootProjectile(fits(16) ? data : nullptr);
            return 1;
        }
        case kMsg_DravexClearSpawnedFX:
            // The count says how many handles were recorded, and the array size stops the walk
            // should the count be larger. Slots are emptied and the count is reset, so a repeated
            // message finds nothing to do.
            for (uint32_t i = 0; i < muiSpawnedFXCount && i < kSpawnedFXCount; ++i) {
                if (maSpawnedFX[i] != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                    gpAPILogic->SendMessage(maSpawnedFX[i], nullptr, kMsg_Deactivate, nullptr);
                }
                maSpawnedFX[i] = kInvalidGameObjHandle;
            }
            muiSpawnedFXCount = 0;
            return 1;
        case kMsg_DravexStartSchmuGameplay:
        case kMsg_DravexUnnamedDF1C4AC3:
            StartSchmuGameplay();
            return 1;
        case kMsg_DravexReleaseControlledTarget:
            if (mhGrabbedTarget != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(mhGrabbedTarget, nullptr);
            return 1;
        case kMsg_DravexPlaceHeroAtBone:
            LogNotBuiltSlot(6, "PlaceHeroAtBone");
            return 1;
        case kMsg_DravexHeroGrunt:
            TryPlayVKGrunt(kVKGrunt_Message);
            return 1;
        case kMsg_DravexPlayGrunt25:
            TryPlayGrunt(kGrunt_Message25);
            return 1;
        case kMsg_DravexEnableGravity: {
            uint8_t v = 0;
            if (readU8(&v)) EnableGravity(v != 0);
            return 1;
        }
        case kMsg_DravexPrepareSound:
            LogNotBuiltSlot(7, "PrepareSound");
            return 1;
        case kMsg_CrawlToDeathStep: {
            uint32_t step = 0;
            // Steps 0 to 2 pass without a report; step 3 is the first that sends the final phase's
            // end to the controller.
            if (readU32(&step) && step > 2) SendToController(kMsg_DravexFinalPhaseEnd, nullptr);
            return 1;
        }
        case kMsg_DravexSetLowHealthReminder: {
            uint8_t v = 0;
            if (!readU8(&v)) return 1;
            const uint32_t universe = UniverseManager::smuiControlledUniverse;
            const GameObjHandle health = universe != 2 ? PlayerData::GetHealthManager(universe) : kInvalidGameObjHandle;
            if (health != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(health, nullptr, kMsg_EnableLowHealthReminder, &v);
            }
            return 1;
        }
        case kMsg_DravexHitTargetEvent: {
            if (mParams.uiFightKind == 2) return 1;
            const AITargetRecord* target = mKnowledgeBank.mpTarget;
            const void* block = DataRecord(kHeroParamsCRC);
            // Each lookup can come back empty, and the stun is then dropped silently. The pointer
            // passed is the data record itself; the cast only meets SendMessage's non-const
            // parameter, so the block has to be treated as read-only.
            if (target != nullptr && target->hTarget != kInvalidGameObjHandle && block != nullptr && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(target->hTarget, nullptr, kMsg_StartStunnedMode, const_cast<void*>(block));
            }
            return 1;
        }
        case kMsg_DravexSetImpactFX: {
            const camparams::Reader obj(mpAIParams, "BaseDravex");
            const uint32_t crc = obj.U32(kObjOffImpactFX, 0xFFFFFFFFu);
            // When no effect is configured the default is set to the invalid handle, so an effect
            // left from an earlier attack does not linger.
            mHitHelper.mhDefaultHitFX = crc != 0xFFFFFFFFu && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(259, crc)
                                                                                       : kInvalidGameObjHandle;
            mHitHelper.mhAreaFX = kInvalidGameObjHandle;
            return 1;
        }
        case kMsg_DravexGrabEscaped: {
            uint32_t type = 0;
            if (SpecialAbilityManager::smhMe != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_StopSpecialAbility, &type);
            }
            return 1;
        }
        case kMsg_DravexEndDizzyCam:
            EnableStagedCam(false, kCam_Dizzy);
            return 1;
        case kMsg_DravexEndStandStillCam:
            EnableStagedCam(false, kCam_StandStill);
            return 1;
        case kMsg_CutsceneObjectStart:
            SetNextState(kState_Scripted);
            StopAllAnims();
            return 1;
        case kMsg_HeroDodgeRight:
        case kMsg_HeroDodgeLeft:
            PlaySet(82, 24);
            return 1;
        case kMsg_ForwardAnimEvent:
            HandleRedirectionMessage(data, size);
            return 1;
        case kMsg_SetAggressor: {
            // The aggressor notice: its flag byte at 8.
            if (!fits(9)) return 1;
            const uint8_t flag = static_cast<const uint8_t*>(data)[8];
            mbAggressorFlag = flag != 0;
            // A non-zero flag raises the charge stop, but a zero flag does not lower it.
            if (flag != 0) mbChargeStop = 1;
            return 1;
        }
        case kMsg_DravexUnnamedE3DB7F3F:
            mbAttackTouched = 1;
            return 1;
        case kMsg_GetTargetBone:
            return answerU32(muiAimBone);
        case kMsg_QueryEyeBone:
            return answerU32(muiHeadBone);
        case kMsg_GetWebAttachPoint:
            // The object and its bone go out together or not at all, so a caller cannot receive
            // half the pair.
            if (fits(8)) {
                const uint32_t words[2] = {mhSelf, muiAimBone};
                std::memcpy(data, words, 8);
            }
            return 1;
        case kMsg_IsDead:
            return answerU8(GetCurrentState(kMainLayer) == kState_Dead ? 1 : 0);
        case kMsg_GetPlayerStateFlags:
            return answerU32(2);
        case kMsg_GetVOSpeakerClass:
            return answerU32(2);
        case kMsg_GetEnemyClass:
            return answerU32(18);
        case kMsg_QueryReservedWord:
            return answerU32(3);
        case kMsg_QueryLeapAttack:
            // The 0 is written before BaseAI runs, so it stands unless the base class writes its
            // own answer over it. BaseAI's return value is dropped.
            answerU8(0);
            BaseAI::HandleMessage(message, data);
            return 1;
        case kMsg_DravexGetController:
            return answerU32(mhController);
        case kMsg_DravexUnnamed5FFDA0DA:
            return answerU8(mbLethalGrab ? 1 : 0);
        default:
            return BaseAI::HandleMessage(message, data);
    }
}

int32_t BaseDravex::HandleTimer(uint32_t id) {
    switch (id) {
        case kTimer_ShotCount:
            muiShotCount = 0;
            return 1;
        case kTimer_Berserk:
            mbBerserkTimeUp = 1;
            return 1;
        case kTimer_TrailPause:
            // StartTrails fills the slots from 0 upwards, so the first 0xFFFFFFFF ends the list:
            // with two trails running, slots 0 and 1 are paused and slot 2 stops the loop. The ids
            // stay in place because the end timer still needs them.
            for (uint32_t i = 0; i < kTrailCount && maTrailIds[i] != 0xFFFFFFFFu; ++i) {
                if (gpAPI3dObj != nullptr) gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, true, maTrailIds[i]);
            }
            return 3;
        case kTimer_TrailEnd:
            for (uint32_t i = 0; i < kTrailCount && maTrailIds[i] != 0xFFFFFFFFu; ++i) {
                if (gpAPI3dObj != nullptr) gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, false, maTrailIds[i]);
                // Emptying slot 0 is what lets the next StartTrails event in, as that event is
                // ignored while the slot holds an id.
                maTrailIds[i] = 0xFFFFFFFFu;
            }
            return 3;
        default:
            return BaseAI::HandleTimer(id);
    }
}

// An animation event: the event record (20 bytes), and for the trail event its argument record
// right after it: u16 self-relative offset of the trail table, u16 count, two f32 times.
bool BaseDravex::HandleAnimEventMsg(const void* data, uint32_t size) {
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < kAnimEventSize)) return false;
    AnimEvent_MsgData ev;
    std::memcpy(&ev, data, sizeof ev);
    // This is the state at the time the event is handled, so an event arriving after its own state
    // was left is judged against the newer one.
    const uint32_t state = GetCurrentState(kMainLayer);
    switch (ev.uiEventId) {
        case kAnimEvent_AttackHit:
            // For this event uiData is the CRC of a bone. The value 0xFFFFFFFF keeps the centre
            // bone that was set before.
            if (ev.uiData != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
                mHitHelper.mhOwner = mhSelf;
                mHitHelper.muiAreaCentreBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, ev.uiData);
            }
            // A smash blow after the first: the hero's stun.
            if (mbSmashHitDone && !(mhGrabbedTarget != kInvalidGameObjHandle && AskGrabLethal())) {
                // With nothing grabbed the stun is posted; with a grabbed target it is posted only
                // if AskGrabLethal says no.
                PostSelf(kMsg_DravexHitTargetEvent, nullptr, 0);
            }
            SetHitCallBackFunction();
            // A ram that is not lethal brings its own definition and bone, so a bone taken from
            // the event above is replaced before the hit is triggered.
            if (state == kState_GrabRam && !mbLethalGrab) {
                mHitHelper.mhOwner = mhSelf;
                mHitHelper.mpCurrentDef = GetAttackDefinition(17);
                muiAttackFlags = 0;
                if (gpAPI3dObj != nullptr) mHitHelper.muiAreaCentreBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kRamBoneCRC);
            }
            // The hit uses what mHitHelper holds at this moment. The setup above therefore has to
            // come first and the smash setup below has to come after, or the entry's hit would be
            // dealt with definition 8.
            mHitHelper.TriggerAutomatedHit();
            // For a smash, the first event deals the entry's hit, switches to definition 8 and
            // sets mbSmashHitDone. The second finds the flag set, may post the stun and deals
            // definition 8, at the bone named in its uiData if there is one.
            if (state == kState_GrabSmash && !mbSmashHitDone) {
                // The entry's hit is dealt; the blow that follows carries the smash.
                mHitHelper.mpCurrentDef = GetAttackDefinition(8);
                if (gpAPI3dObj != nullptr) mHitHelper.muiAreaCentreBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kCarryBoneCRC);
                muiAttackFlags = 8;
                SetHitCallBackFunction();
                // The change of impact effect is put off by 0.5 on the frame-time clock, so the
                // first blow does not lose its effects at once.
                if (gpAPILogic != nullptr) {
                    gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_DravexSetImpactFX, nullptr, 0, 0,
                                                   kMsgTimeDelay_FrameTime, 0.5f, 0);
                }
                mbSmashHitDone = 1;
            }
            return true;
        case kAnimEvent_TrackOn:
            mbTrackTarget = 1;
            return true;
        case kAnimEvent_TrackOff:
            mbTrackTarget = 0;
            return true;
        case kAnimEvent_SetVulnerable:
            mbVulnerable = ev.uiData != 0;
            return true;
        case kAnimEvent_ShootProjectile:
            PostSelf(kMsg_DravexShootProjectile, &ev, kAnimEventSize);
            return true;
        case kAnimEvent_SpawnBlades:
            // Outside BladesOfFury the event is consumed without spawning, so one that arrives
            // late does nothing.
            if (state == kState_BladesOfFury) PostSelf(kMsg_DravexSpawnBlades, nullptr, 0);
            return true;
        case kAnimEvent_ScisorHit:
            return false;
        case kAnimEvent_GrabEnd:
            HandleGrabEnd();
            return true;
        case kAnimEvent_RegenHitPoints:
            SetRegenHitPoints();
            mbRegenRestored = 1;
            return true;
        case kAnimEvent_MoveScale:
            CalcMoveByAnimScale();
            return true;
        case kAnimEvent_StartTrails: {
            constexpr uint32_t kArgs = kAnimEventSize + 12;
            // An unknown size is refused here although the check at the top lets it through: the
            // table's position comes from the message and has to be tested against the message's
            // end.
            if (size == GLPostedMessage::kUnknownSize || size < kArgs) return true;
            const uint8_t* args = static_cast<const uint8_t*>(data) + kAnimEventSize;
            uint16_t rel = 0, count = 0;
            float t0 = 0.0f, t1 = 0.0f;
            std::memcpy(&rel, args, 2);
            std::memcpy(&count, args + 2, 2);
            std::memcpy(&t0, args + 4, 4);
            std::memcpy(&t1, args + 8, 4);
            // Trails still running block a new set, and the count has to stay below kTrailCount.
            // The pause has to fire before the end timer empties the slots, hence t0 < t1; in this
            // negated form the test also turns away NaN.
            if (maTrailIds[0] != 0xFFFFFFFFu || count >= kTrailCount || !(t0 < t1)) return true;
            // The trail table must lie inside the message.
            const uint64_t table = uint64_t(kAnimEventSize) + rel;
            // With an offset of 12 the table starts at byte 32, and three trails take 12 bytes
            // more, so the message has to be at least 44 bytes long. The sum is done in 64 bits
            // and cannot wrap.
            if (count > 0 && table + uint64_t(count) * 4 > size) return true;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t number = 0;
                std::memcpy(&number, static_cast<const uint8_t*>(data) + table + 4 * i, 4);
                // The table numbers trails from 1 and the engine calls take them from 0, so entry
                // 5 becomes id 4.
                const uint32_t id = number - 1;
                if (gpAPI3dObj != nullptr) {
                    gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, true, id);
                    gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, false, id);
                }
                maTrailIds[i] = id;
            }
            if (gpAPIGameObj != nullptr) {
                // Both timers come back through HandleTimer, the pause at t0 and the end at t1.
                // With a count of 0 they are still started and find an empty list.
                gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_TrailPause, t0, true);
                gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimer_TrailEnd, t1, true);
            }
            return true;
        }
        case kAnimEvent_ClearGrabFlags:
            mbAlignSelf = mbAlignTarget = 0;
            return true;
        case kAnimEvent_GrabConnect:
            HandleGrabConnect();
            return true;
        case kAnimEvent_LeapHoming:
            mbLeapHoming = 1;
            return true;
        case kAnimEvent_ActionsA:
            // Phases 0 to 2 use the early list, phase 3 and above the late one.
            SendActionList(muiPhase > 2 ? BaseDravexParams::kOffActionsLateA : BaseDravexParams::kOffActionsEarlyA);
            return false;
        case kAnimEvent_ActionsB:
            SendActionList(muiPhase > 2 ? BaseDravexParams::kOffActionsLateB : BaseDravexParams::kOffActionsEarlyB);
            return false;
        case kAnimEvent_PhaseCueA:
            if (mParams.uiFightKind == 0 && muiPhase == 4) SendToController(kMsg_DravexPhaseCueA, nullptr);
            return true;
        case kAnimEvent_PhaseCueB:
            // The charge's own event: from here its approach is reported once (UpdateCharge).
            if (GetCurrentState(kMainLayer) == kState_Charge) mbChargeArmed = 1;
            if (mParams.uiFightKind == 0 && muiPhase == 1) SendToController(kMsg_DravexPhaseCueB, nullptr);
            return true;
        case kAnimEvent_FinalBlow:
            // In the other fight kinds the event is left to BaseAI.
            if (mParams.uiFightKind == 2) {
                SendToController(kMsg_DravexUnnamed9C63446D, nullptr);
                EnableStagedCam(false, kCam_Finish);
                return true;
            }
            return false;
        default:
            return false;
    }
}
