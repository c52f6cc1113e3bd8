// The hero's message dispatch, trigger actions and timers.
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/EngineMessages.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace {

// Engine-numbered messages the hero answers.
constexpr uint32_t kHeroMsg_AnimCueEnd = 0;
constexpr uint32_t kHeroMsg_AnimEvent = 6;
constexpr uint32_t kHeroMsg_PhysicPrimCollision = 7;
constexpr uint32_t kHeroMsg_CueEnd = 12;
constexpr uint32_t kHeroMsg_PhysicBelowLowestLimit = 103;
constexpr uint32_t kHeroMsg_AnimTransitionEnd = 118;
constexpr uint32_t kHeroMsg_AnimProcUser = 131;
// The reference bone.
constexpr uint32_t kHeroReferenceBone = 0xE02B7F67;
constexpr uint32_t kHeroNoState16 = 0xFFFF;

// The number of bytes written is the size of T, so the calls name the type: a plain 1 would be an
// int and write four bytes into a one-byte answer. The copy also works for a buffer of any
// alignment.
template <class T>
void HeroAnswer(void* data, T value) {
    std::memcpy(data, &value, sizeof value);
}

// Copies as many bytes as the target type has. On null it answers false and leaves the target at
// the value the caller gave it.
template <class T>
bool HeroRead(const void* data, T* out) {
    if (data == nullptr) return false;
    std::memcpy(out, data, sizeof *out);
    return true;
}

// A handler's answer to a message it owns.
bool HeroTake(int32_t* result, int32_t value) {
    *result = value;
    // True says that the message is handled, also when the value in result is 0; false would pass
    // it on to the next handler.
    return true;
}

}  // namespace

int32_t BaseHeroVK::HandleMessage(uint32_t message, void* data) { return HandleMessageImp(message, data); }

// Offers the message to the combat handler, then to the mechanics' handlers in table order, and
// last to the base logic. The first one that takes it ends the search, so a message listed in two
// handlers would reach the earlier one alone.
int32_t BaseHeroVK::HandleMessageImp(uint32_t message, void* data) {
    if (HandleCombatMessages(message, data) != 0) return 1;
    // Each mechanic's handler answers the messages it owns; the rest go to the base logic.
    using Handler = bool (BaseHeroVK::*)(uint32_t, void*, int32_t*);
    static constexpr Handler kHandlers[] = {&BaseHeroVK::HandleEngineMessage,  &BaseHeroVK::HandleVoiceMessage,
                                            &BaseHeroVK::HandleLifeMessage,    &BaseHeroVK::HandleQueryMessage,
                                            &BaseHeroVK::HandleControlMessage, &BaseHeroVK::HandleAbilityMessage,
                                            &BaseHeroVK::HandleMovementMessage};
    for (Handler handler : kHandlers) {
        // Fresh for each handler, so nothing a handler left behind without taking the message
        // reaches the answer.
        int32_t result = 0;
        if ((this->*handler)(message, data, &result)) return result;
    }
    return BaseLogic::HandleMessage(message, data);
}

// The engine's callbacks: animation ends and events, timers, physics and the IK hook.
bool BaseHeroVK::HandleEngineMessage(uint32_t message, void* data, int32_t* result) {
    const uint32_t state = GetCurrentState(0);
    switch (message) {
        case kHeroMsg_AnimCueEnd:
            return HeroTake(result, HandleAnimEnd(data));
        case kMsg_Timer: {
            Timer_MsgData timer{};
            // An empty timer message is answered with 0, while HandleTimerEnd answers 1 or 2 for a
            // real one.
            if (!HeroRead(data, &timer)) return HeroTake(result, 0);
            return HeroTake(result, HandleTimerEnd(&timer));
        }
        case kHeroMsg_AnimEvent:
            // An event HandleAnimEvent deals with is not posted again, but it still leaves the
            // switch by break and so goes on to the other handlers and the base logic.
            if (HandleAnimEvent(data) != 0) break;
            // The events the hero hands to itself again after the effects pass.
            if (data != nullptr) {
                // The second word is the event id; the first is copied just to reach it.
                uint32_t words[2] = {0, 0};
                std::memcpy(words, data, sizeof words);
                static const uint32_t kReposted[] = {0x41DADC62, 0x494054DF, 0x3CF0B842, 0x53AB8571,
                                                     0x956D7134, 0xE777D085, 0xA8532989, 0xAE3E571C};
                for (uint32_t e : kReposted) {
                    if (words[1] != e) continue;
                    if (gpAPILogic != nullptr) {
                        // Twenty bytes are taken from the event's record, more than the two words
                        // read above, so the record has to be at least that long.
                        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_PostAnimEvent, data, 20, kPostQueue_Auto);
                    }
                    // During WebClimb this one event stops here; in other states it goes on to the
                    // base logic after the repost.
                    if (state == kHeroState_WebClimb && e == 0x494054DF) return HeroTake(result, 1);
                    // Leaves the loop, not the switch: the ids in the table differ, so one match
                    // is enough.
                    break;
                }
            }
            break;
        case kMsg_PostAnimEvent:
            HandlePostAnimEvent(data);
            // The same event is held back from the base logic a second time when the reposted copy
            // comes in.
            if (state == kHeroState_WebClimb && data != nullptr) {
                uint32_t words[2] = {0, 0};
                std::memcpy(words, data, sizeof words);
                if (words[1] == 0x494054DF) return HeroTake(result, 1);
            }
            break;
        case kHeroMsg_PhysicPrimCollision:
            HandlePhysicPrimCol(data);
            return HeroTake(result, 1);
        case kMsg_TargetUpdate:  // the camera's post-update
            PostCameraUpdateVisualTarget();
            return HeroTake(result, 1);
        case kHeroMsg_CueEnd:
        case kMsg_VOCueEnd:
        case kMsg_VOStopped:
            // These ends need no action from the hero, but they are answered so that the later
            // handlers and the base logic do not see them.
            return HeroTake(result, 1);
        case kMsg_PSRedirectorPreUpdate:
            // While an external control module is present it gets the redirector's updates in
            // place of the hero. The pre-update, update and post-update cases make the same
            // choice, each by asking for the module anew.
            if (VKExternalControlModule* m = PhysicsModule()) {
                m->HandlePSRedirectorPreUpdate(data);
                return HeroTake(result, 1);
            }
            HandlePSRedirectorPreUpdate(data);
            return HeroTake(result, 1);
        case kMsg_PSRedirectorUpdate:
            if (VKExternalControlModule* m = PhysicsModule()) {
                m->HandlePSRedirectorUpdate(data);
                return HeroTake(result, 1);
            }
            HandlePSRedirectorUpdate(data);
            return HeroTake(result, 1);
        case kMsg_PSRedirectorPostUpdate:
            if (VKExternalControlModule* m = PhysicsModule()) {
                m->HandlePSRedirectorPostUpdate(data);
                return HeroTake(result, 1);
            }
            HandlePSRedirectorPostUpdate(data);
            return HeroTake(result, 1);
        case kHeroMsg_PhysicBelowLowestLimit:
            // Fell out of the world: the controlled hero that is not retiring respawns.
            if (muiUniverse == UniverseManager::smuiControlledUniverse && GetNextState(0) != kHeroState_Inactive &&
                gpAPILogic != nullptr) {
                // Posted, so the respawn is dealt with in HandleLifeMessage on a later message
                // pass. That handler requests Inactive, and the check on the next state above then
                // keeps a hero still below the limit from posting again.
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_FellOutOfWorld, nullptr, 0, kPostQueue_Auto);
            }
            return HeroTake(result, 0);
        case kMsg_PSDamperUpdate:
            return HeroTake(result, HandleDamperShouldUpdate(data));
        case kHeroMsg_AnimTransitionEnd:
            HandleAnimTransitionEnd(data);
            return HeroTake(result, 1);
        case kHeroMsg_AnimProcUser: {
            // The legs' IK runs on the animation's procedural hook: on a ledge its own driver, in
            // every other state the run's, except on a crawl surface and on the ways onto and off
            // it (78-84), whose limbs the crawl driver places from the crawl states' updates.
            const uint32_t state = GetCurrentState(0);
            const bool ledge = state == kHeroState_LedgeIdle || state == kHeroState_LedgeRun;
            const bool crawl = (state >= kHeroState_CrawlIdle && state <= kHeroState_TransitToCrawl) ||
                               (GetPlayerStateFlags(state) & kPlayerStateFlag_Crawling) != 0;
            if (mbIKOn && !crawl) {
                // The callback record (tag 0xD4E50014) carries the step in its fourth word.
                float step = 0.0f;
                uint32_t tag = 0;
                if (data != nullptr) std::memcpy(&tag, data, sizeof tag);
                // The step is read at byte 12 just for a record with the known tag. Another
                // record, or none, leaves the step at 0 and the IK still runs.
                if (tag == 0xD4E50014u) std::memcpy(&step, static_cast<const uint8_t*>(data) + 12, sizeof step);
                // A negative or non-finite step becomes 0, so the IK does not run backward or take
                // in a NaN.
                step = std::isfinite(step) && step > 0.0f ? step : 0.0f;
                if (ledge) {
                    UpdateLedgeRunIK(step);
                } else {
                    UpdateRunIK(step);
                }
            }
            // Answered also when the IK is off or a crawl state places the limbs, so the hook does
            // not reach the base logic.
            return HeroTake(result, 1);
        }
        case kMsg_UpdateHandsOnWallIK:
            if (data != nullptr) {
                BUVector3 n;
                std::memcpy(&n, data, sizeof n);
                // The message carries a wall normal but no time, so the step comes from the
                // engine, or is 0 without it.
                UpdateHandsOnWallIK(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f, n);
            }
            return HeroTake(result, 1);
        default:
            break;
    }
    return false;
}

// Health cues, voice and dialogue.
bool BaseHeroVK::HandleVoiceMessage(uint32_t message, void* data, int32_t* result) {
    switch (message) {
        case kMsg_GetVOSpeakerClass:
            // A question without a buffer is taken and answered 0. Most queries in the handlers
            // below follow this pattern; those that answer 1 instead are the exceptions to watch.
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint32_t>(data, 3);
            return HeroTake(result, 1);
        case kMsg_HealthBelow25:
            TryPlayGrunt(10, 0);
            return HeroTake(result, 1);
        case kMsg_Healed:
            TryPlayGrunt(11, 0);
            return HeroTake(result, 1);
        case kMsg_HealedToFull:
            TryPlayGrunt(12, 0);
            return HeroTake(result, 1);
        case kMsg_CollectibleFound:
            TryPlayGrunt(13, 0);
            return HeroTake(result, 1);
        case kMsg_PlayGrunt: {
            uint32_t type = 0;
            // A missing record ends here, so type 0 is not played by mistake.
            if (!HeroRead(data, &type)) return HeroTake(result, 0);
            TryPlayGrunt(type, 0);
            return HeroTake(result, 1);
        }
        case kMsg_StartFacialAnim: {
            uint32_t resource = 0;
            if (!HeroRead(data, &resource)) return HeroTake(result, 0);
            StartVOFacialAdditiveAnim(resource);
            return HeroTake(result, 1);
        }
        default:
            break;
    }
    return false;
}

// Cutscenes, respawn, death and activation.
bool BaseHeroVK::HandleLifeMessage(uint32_t message, void* data, int32_t* result) {
    switch (message) {
        case GameMessages::kMsg_CostumeChanged: {  // the player's costume of a universe changed
            uint32_t universe = 0xFFFFFFFFu;
            // A record known to be shorter than the value is not read. universe then keeps
            // 0xFFFFFFFF and the comparison below decides with that.
            if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= sizeof universe)) {
                std::memcpy(&universe, data, sizeof universe);
            }
            // A change for another universe's hero is answered but leaves this one's costume
            // alone.
            if (universe == muiUniverse) CostumeManager::ApplyCurrentCostume(muiUniverse, kGameObjHandle_Self, CostumeManager::kType_Main);
            return HeroTake(result, 1);
        }
        case GameMessages::kMsg_CostumeGeometryApplied: {  // the costume manager's applied resource
            // Stays the invalid handle when the record is missing or too short, and
            // InitCostumeDataFromResource is called with it all the same.
            uint32_t resource = kInvalidResourceHandle;
            if (data != nullptr && (gpAPILogic == nullptr || gpAPILogic->GetMessageSize() >= sizeof resource)) {
                std::memcpy(&resource, data, sizeof resource);
            }
            InitCostumeDataFromResource(resource);
            return HeroTake(result, 1);
        }
        case kMsg_CutsceneStart:
        case GameMessages::kMsg_MovieStarted:
            ResetComboNodesData(true);
            RequestState(kHeroState_InCutscene);
            // A forced crawl left over from before the scene is forgotten; one that is set while
            // the scene runs is carried out at its end.
            mbPendingForceCrawl = false;
            return HeroTake(result, 1);
        case GameMessages::kMsg_CutsceneEnd:
        case GameMessages::kMsg_MovieEnded:
            // A hero on its way to Inactive is left alone: none of the requests below may bring it
            // back, and the pause is not lifted either.
            if (GetNextState(0) == kHeroState_Inactive) return HeroTake(result, 1);
            if (mbPendingForceCrawl) {
                mbPendingForceCrawl = false;
                HandleForceCrawl();
            } else {
                // The perch data is refreshed with a zero time step before the landing test, as
                // the hero may stand somewhere else after the scene.
                UpdatePerchHelper(0.0f);
                // Landing on a perch comes first; the ground idle state is the fallback when there
                // is none.
                if (!CheckLandToPerch(-1.0f)) RequestState(muiGroundIdleState);
            }
            Pause(false);
            return HeroTake(result, 1);
        case GameMessages::kMsg_Respawn:
            Respawn();
            return HeroTake(result, 1);
        case kMsg_KillHero:
            KillHero(static_cast<const KillHeroData*>(data));
            return HeroTake(result, 1);
        case kMsg_HitData:
            // The posted record is 60 bytes; its size does not travel with the message.
            ReceiveHitMessage(data, HitData::kWireSize);
            return HeroTake(result, 1);
        case kMsg_FellOutOfWorld:
            // The hero is sent to Inactive before the game manager starts the respawn, which also
            // stops the fall check in HandleEngineMessage from firing again.
            RequestState(kHeroState_Inactive);
            GameManager::Respawn(nullptr, false);
            return HeroTake(result, 1);
        case kMsg_Activate: {
            uint8_t on = 0;
            // A missing record counts as off, unlike in most handlers here, where it leaves the
            // hero unchanged.
            if (!HeroRead(data, &on) || on == 0) {
                Deactivate();
            } else {
                Activate(nullptr);
            }
            return HeroTake(result, 1);
        }
        case kMsg_RegisterHero:
            RegisterHero();
            return HeroTake(result, 1);
        default:
            break;
    }
    return false;
}

// Queries about the hero.
bool BaseHeroVK::HandleQueryMessage(uint32_t message, void* data, int32_t* result) {
    // The queries judge by the current state; a state that is merely requested does not show,
    // except where a case asks for the pending one.
    const uint32_t state = GetCurrentState(0);
    switch (message) {
        case kMsg_QueryHeroUnavailable:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint8_t>(data, IsInDeadState() ? 1 : 0);
            return HeroTake(result, 1);
        case kMsg_IsActiveQuery: {
            if (data == nullptr) return HeroTake(result, 0);
            const bool active = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
            // Both must hold: the hero's own state is not Inactive and the engine has the object
            // active. Without the game object API the answer is no.
            HeroAnswer<uint8_t>(data, state != kHeroState_Inactive && active ? 1 : 0);
            return HeroTake(result, 1);
        }
        case kMsg_IsIdle:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint8_t>(data, state == kHeroState_Idle ? 1 : 0);
            return HeroTake(result, 1);
        case kMsg_GetHeroState:
            if (data == nullptr) return HeroTake(result, 0);
            // The state is cut to one byte: LedgeRun, 77, arrives whole, but 0xFFFF would arrive
            // as 255.
            HeroAnswer<uint8_t>(data, uint8_t(state));
            return HeroTake(result, 1);
        case kMsg_GetPlayerStateFlags:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint32_t>(data, muiStateFlags);
            return HeroTake(result, 1);
        case kMsg_GetTargetBone:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint32_t>(data, maBones[1]);
            return HeroTake(result, 1);
        case kMsg_IsPlayerHero:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint8_t>(data, 1);
            return HeroTake(result, 1);
        case kMsg_IsWebSwinging:
            if (data == nullptr) return HeroTake(result, 0);
            // The way into the swing counts as swinging too, so the answer does not drop out
            // between the two states.
            HeroAnswer<uint8_t>(data, state == kHeroState_WebSwingIn || state == kHeroState_WebSwing ? 1 : 0);
            return HeroTake(result, 1);
        case kMsg_IsWebZipLeaping:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint8_t>(data, state == kHeroState_WebZipLeap ? 1 : 0);
            return HeroTake(result, 1);
        case kMsg_IsExternallyControlled:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint8_t>(data, state == kHeroState_ExternalControl ? 1 : 0);
            return HeroTake(result, 1);
        case kMsg_IsFree:
            // Without a buffer the return value itself says yes, where most of the other queries
            // return 0.
            if (data == nullptr) return HeroTake(result, 1);
            HeroAnswer<uint8_t>(data, state != kHeroState_ExternalControl ? 1 : 0);
            return HeroTake(result, 1);
        case kMsg_IsElectricGrabbed:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint8_t>(data, state == kHeroState_ExternalControl && mucControlKind == 1 ? 1 : 0);
            return HeroTake(result, 1);
        case kMsg_CanBeAttacked: {
            if (data == nullptr) return HeroTake(result, 0);
            // Just the control kinds 4 and 5 shield the hero; under another kind it can still be
            // attacked unless it is crawling.
            const bool held = state == kHeroState_ExternalControl && (mucControlKind == 4 || mucControlKind == 5);
            // The condition names what prevents an attack, so the answer is turned around: held or
            // crawling writes 0.
            HeroAnswer<uint8_t>(data, held || (muiStateFlags & kPlayerStateFlag_Crawling) != 0 ? 0 : 1);
            return HeroTake(result, 1);
        }
        case kMsg_CanBeGrabbed: {
            if (data == nullptr) return HeroTake(result, 1);
            // The pending state is tested beside the current one, so a hero already promised to
            // one controller in this frame is not offered to a second. A hero in a hurt cool-down
            // is refused through mbVulnerable.
            const bool can = state != kHeroState_ExternalControl && state != kHeroState_FPDeath &&
                             state != kHeroState_Death && (muiStateFlags & kPlayerStateFlag_OnGround) != 0 && !mbStunned &&
                             GetPendingState() != kHeroState_ExternalControl && mbVulnerable;
            HeroAnswer<uint8_t>(data, can ? 1 : 0);
            return HeroTake(result, 1);
        }
        case kMsg_CanInteract: {
            if (data == nullptr) return HeroTake(result, 1);
            bool can = false;
            // Without a state there is nothing to interrupt, so interaction is allowed and the
            // ground and flag tests are skipped.
            if (state == kHeroNoState16) {
                can = true;
            } else {
                // The parent is compared, so the states grouped under Attack are refused along
                // with it.
                const uint32_t parent = ParentOf(state);
                can = parent != kHeroState_Attack && state != kHeroState_ExternalControl &&
                      (muiStateFlags & kPlayerStateFlag_OnGround) != 0 && (muiStateFlags & 0x11FB74u) == 0;
            }
            HeroAnswer<uint8_t>(data, can ? 1 : 0);
            return HeroTake(result, 1);
        }
        case kMsg_IsPrimaryTargetCurrent:
            if (data == nullptr) return HeroTake(result, 0);
            // The hero has no primary target to report here, so the answer is a fixed no.
            HeroAnswer<uint8_t>(data, 0);
            return HeroTake(result, 1);
        case kMsg_GetAttachedNode:
            if (data == nullptr) return HeroTake(result, 0);
            // Outside the zip and ledge states nothing is written although the result is 1. The
            // sender has to put its default into the buffer beforehand.
            if (state == kHeroState_WebZip || state == kHeroState_WebZipPerch) HeroAnswer<uint32_t>(data, mhZipNode);
            if (state == kHeroState_LedgeIdle || state == kHeroState_LedgeRun) HeroAnswer<uint32_t>(data, mhLedgeObject);
            return HeroTake(result, 1);
        case kMsg_GetCurrentAnchor:
            if (data == nullptr) return HeroTake(result, 0);
            // A zip node goes before a ledge when both are held, and the invalid handle is written
            // when there is neither.
            if (mhZipNode != kInvalidGameObjHandle) {
                HeroAnswer<uint32_t>(data, mhZipNode);
            } else if (mhLedgeObject == kInvalidGameObjHandle) {
                HeroAnswer<uint32_t>(data, kInvalidGameObjHandle);
            } else if (gpAPILogic != nullptr) {
                // The sender's own buffer is passed on, so the ledge node writes its source
                // straight into it. If the node does not answer, the buffer keeps what it held.
                gpAPILogic->SendMessage(mhLedgeObject, nullptr, kMsg_GetLedgeRunSource, data);
            }
            return HeroTake(result, 1);
        case kMsg_GetExternalController:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<uint32_t>(data, mhController);
            return HeroTake(result, 1);
        case kMsg_GetMainPrimitive:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<int32_t>(data, maiPrimitives[0]);
            return HeroTake(result, 1);
        case kMsg_GetMainPrimitiveSize:
            if (data == nullptr) return HeroTake(result, 0);
            HeroAnswer<float>(data, mafMainPrimDim[0]);
            return HeroTake(result, 1);
        case kMsg_GetHitInterval:
            if (data == nullptr) return HeroTake(result, 0);
            // The sum of two neighbouring parameter words, 22 and 23, at byte offsets 88 and 92. A
            // parameter that cannot be read counts as 0.
            HeroAnswer<float>(data, ParamF32(22 * 4, 0.0f) + ParamF32(23 * 4, 0.0f));
            return HeroTake(result, 1);
        case kMsg_GetReferenceBone: {
            if (data == nullptr) return HeroTake(result, 0);
            uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kHeroReferenceBone)
                                                  : kNoBone;
            // The lookup's 255 for a bone not found is turned into the code's own kNoBone, so
            // senders have one value to test.
            if (bone == 255u) bone = kNoBone;
            HeroAnswer<uint32_t>(data, bone);
            return HeroTake(result, 1);
        }
        case kMsg_GetVelocity: {
            if (data == nullptr) return HeroTake(result, 0);
            BUVector3 v(0.0f, 0.0f, 0.0f);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
            // Three floats, 12 bytes, are written whatever the size of the vector class; without
            // the physics API they are zeros.
            const float xyz[3] = {v.x, v.y, v.z};
            std::memcpy(data, xyz, sizeof xyz);
            return HeroTake(result, 1);
        }
        case kMsg_GetAnimTreeNodes: {
            if (data == nullptr) return HeroTake(result, 0);
            const uint32_t nodes[3] = {0xE754006A, 0x3701DC3C, 0x6510FD96};
            uint8_t* out = static_cast<uint8_t*>(data);
            // The buffer holds three entries of 16 bytes. The loop writes the second half of each,
            // at offsets 8, 24 and 40, and leaves the first halves to the sender, so 48 bytes must
            // be there.
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t words[2] = {0, nodes[i]};
                std::memcpy(out + i * 16 + 8, words, sizeof words);
            }
            return HeroTake(result, 1);
        }
        case kMsg_GetCollisionSoftness:
            if (data == nullptr) return HeroTake(result, 0);
            // The answer goes into the second word; the first belongs to the sender and is left
            // untouched.
            HeroAnswer<float>(static_cast<uint8_t*>(data) + 4, 0.0f);
            return HeroTake(result, 1);
        default:
            break;
    }
    return false;
}

// External control, stun and pick-up.
bool BaseHeroVK::HandleControlMessage(uint32_t message, void* data, int32_t* result) {
    switch (message) {
        case kMsg_ExternalControl:
            return HeroTake(result, HandleExternalControl(data));
        case kMsg_LeaveParent:
            // This also carries out the message HandleExternalControl posts to the hero itself
            // when control ends.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
            return HeroTake(result, 1);
        case kMsg_StartExternalControl:
        case kMsg_StopExternalControl:
        case kMsg_ReleaseExternalControlModule:
            return HeroTake(result, HandleExternalControlModuleMessage(message, data));
        case kMsg_AdditiveHurtEnded:
            HandleAdditiveHurtEnded();
            return HeroTake(result, 1);
        case kMsg_StartStunnedMode:
            if (data == nullptr) return HeroTake(result, 0);
            StartStunnedMode(data);
            return HeroTake(result, 1);
        case kMsg_StopStunnedMode:
            // A stop without a running stun is answered but does nothing, so it can be sent twice.
            if (mbStunned) StopStunnedMode();
            return HeroTake(result, 1);
        case kMsg_ControllerUpdate:
            if (data == nullptr) return HeroTake(result, 0);
            HandleControllerUpdate(data);
            return HeroTake(result, 1);
        case kMsg_PickUpObject:
            if (data == nullptr) return HeroTake(result, 0);
            HandlePickUpObject(data);
            return HeroTake(result, 1);
        case kMsg_Teleport:
            if (data == nullptr) return HeroTake(result, 0);
            HandleBossTeleport(data);
            return HeroTake(result, 1);
        case kMsg_SetBossSpawnFlag: {
            uint8_t flag = 0;
            // The flag is read into a local first, so an empty message leaves the member as it
            // was.
            if (!HeroRead(data, &flag)) return HeroTake(result, 0);
            mucBossSpawnFlag = flag;
            VK_LOG("hero", "F%u %s boss spawned %u", camlog::Frame(), LogName(), flag);
            return HeroTake(result, 1);
        }
        default:
            break;
    }
    return false;
}

// Combat and abilities.
bool BaseHeroVK::HandleAbilityMessage(uint32_t message, void* data, int32_t* result) {
    switch (message) {
        case kMsg_CombatStarted:
            HandleStartCombat();
            return HeroTake(result, 1);
        case kMsg_CombatStopped:
            TryPlayGrunt(17, 0);
            return HeroTake(result, 1);
        case kMsg_TriggerAOE:
            // The area attack uses the combo in the current slot, so it depends on which attack is
            // running when the message comes.
            TriggerAOE(maComboData[kComboSlot_Current]);
            return HeroTake(result, 1);
        case kMsg_ShootWebShot: {
            uint32_t word = 0;
            if (!HeroRead(data, &word)) return HeroTake(result, 0);
            HandleShootWebShot(word);
            return HeroTake(result, 1);
        }
        case kMsg_TimeParadoxAttack:
            DoTimeParadoxAttack();
            return HeroTake(result, 1);
        case kMsg_GetAerialAttackPoint:
            // Where the aerial attack's or the eagle kick's displacement goes (set as it starts).
            if (data == nullptr) return HeroTake(result, 0);
            // The type is taken from the member, so the whole goal vector is written and the
            // sender needs room for it.
            HeroAnswer(data, mAerial.vGoal);
            return HeroTake(result, 1);
        case kMsg_AddBossMoveset: {
            uint32_t moveset = 0;
            if (!HeroRead(data, &moveset)) return HeroTake(result, 0);
            // Boss movesets have slot 4 to themselves in these two messages, so the removal needs
            // no id from the sender.
            AddComboMoveset(4, moveset);
            return HeroTake(result, 1);
        }
        case kMsg_RemoveBossMoveset:
            RemoveComboMoveset(4);
            return HeroTake(result, 1);
        default:
            break;
    }
    return false;
}

// Movement, web and collision.
bool BaseHeroVK::HandleMovementMessage(uint32_t message, void* data, int32_t* result) {
    switch (message) {
        case kMsg_ForceFall:
        case kMsg_ZipNodeLost:
            // Losing the zip node is treated like an order to fall: the request is made whatever
            // state the hero is in.
            RequestState(kHeroState_Fall);
            return HeroTake(result, 1);
        case kMsg_SetCameraToUnregister:
            if (data == nullptr) return HeroTake(result, 0);
            std::memcpy(&mhCameraToUnregister, data, sizeof mhCameraToUnregister);
            // The camera lets go once the hero acts (the next state change, PreEnter).
            mhActingCamera = mhCameraToUnregister;
            return HeroTake(result, 1);
        case kMsg_ChallengeStarted:
            if (data == nullptr) return HeroTake(result, 0);
            // The handle is kept until kMsg_ChallengeEnded sets it back to invalid; a second start
            // simply replaces the first listener.
            std::memcpy(&mhChallengeListener, data, sizeof mhChallengeListener);
            return HeroTake(result, 1);
        case kMsg_ChallengeEnded:
            mhChallengeListener = kInvalidGameObjHandle;
            return HeroTake(result, 1);
        case kMsg_SmoothPause: {
            uint8_t args[3] = {0, 0, 0};
            // T is the array itself, so three bytes are copied: two switches and a third value
            // that is passed on as a number.
            if (!HeroRead(data, &args)) return HeroTake(result, 0);
            SmoothPause(args[0] != 0, args[1] != 0, args[2]);
            return HeroTake(result, 1);
        }
        case kMsg_HeroReaction: {
            uint8_t on = 0;
            if (!HeroRead(data, &on)) return HeroTake(result, 0);
            // The same pause as kMsg_SmoothPause, but just the switch comes from the message; the
            // other two arguments are fixed.
            SmoothPause(on != 0, true, 0);
            return HeroTake(result, 1);
        }
        case kMsg_ForceWalk: {
            uint8_t on = 0;
            if (!HeroRead(data, &on)) return HeroTake(result, 0);
            HandleForceWalk(on != 0, true);
            return HeroTake(result, 1);
        }
        case kMsg_InitWebSwingBlend:
            InitWebSwingAnimBlend();
            return HeroTake(result, 1);
        case kMsg_InitCrawlCollision:
            InitCrawlCollision();
            return HeroTake(result, 1);
        case kMsg_DeinitCrawlCollision:
            DeInitCrawlCollision();
            return HeroTake(result, 1);
        case kMsg_WebRopeCut:
            // With no rope to cut the message is not taken and goes on to the base logic. The
            // combo data is reset just when a rope was really cut.
            if (!KillWebRopes()) break;
            ResetComboNodesData(true);
            return HeroTake(result, 1);
        default:
            break;
    }
    return false;
}

// Takes the hero under a controller or gives it back, depending on the start byte. An ending is
// handled in two ways: a control state already entered is left, and one still pending is
// withdrawn.
int32_t BaseHeroVK::HandleExternalControl(void* data) {
    // Controller handle, start byte, kind byte (two bytes of padding), parameter, exit state.
    uint8_t record[16] = {};
    if (data == nullptr) return 0;
    // The record is copied whole, so the sender has to supply 16 bytes. The fields are then copied
    // out one at a time, with no demand on alignment.
    std::memcpy(record, data, sizeof record);
    GameObjHandle controller = kInvalidGameObjHandle;
    uint32_t param = 0, exitState = 0xFFFFFFFFu;
    std::memcpy(&controller, record, 4);
    const uint8_t start = record[4];
    const uint8_t kind = record[5];
    std::memcpy(&param, record + 8, 4);
    std::memcpy(&exitState, record + 12, 4);
    const uint32_t state = GetCurrentState(0);
    if (start != 0) {
        // A dying hero is not taken over. The sender still gets 1, so the answer does not tell it
        // whether the control began.
        if (mbDeathPending) return 1;
        // A controller of kind 4 that loses the hero to one of kind 3 is told so at once. This has
        // to come before mhController is overwritten, or the message would go to the new
        // controller.
        if (state == kHeroState_ExternalControl && mucControlKind == 4 && kind == 3 && gpAPILogic != nullptr &&
            mhController != kInvalidGameObjHandle) {
            gpAPILogic->SendMessage(mhController, nullptr, kMsg_ExternalControlTakenOver, nullptr);
        }
        mhController = controller;
        // The exit state of an earlier control is wiped, so the new one does not end in a state
        // its own controller did not ask for.
        muiExitState = 0xFFFFFFFFu;
        muiControlParam = param;
        mucControlKind = kind;
        if (state == kHeroState_ExternalControl) {
            SetNextState(kHeroState_ExternalControl, 0);
            // The hero is already in ExternalControl, so current and next state are the same; the
            // force flag marks the change as wanted all the same, for the new controller's entry.
            if (BaseObjectStateInfo* info = GetStateInfo(0)) info->uiFlags |= kBaseObjectLayerForce;
        } else {
            RequestState(kHeroState_ExternalControl);
        }
        return 1;
    }
    // Posted to the hero itself, so the parent is left on a later message pass and not in the
    // middle of this call.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_LeaveParent, nullptr, 0, kPostQueue_Auto);
    muiControlParam = param;
    // The requested exit state goes through a check before it is stored or used; 0xFFFFFFFF stands
    // for no wish.
    exitState = ValidExitState(exitState);
    muiExitState = exitState;
    if (state == kHeroState_ExternalControl) {
        // Without a wish the hero goes to Idle; with LedgeRun, 77, as a checked exit state it
        // would go there.
        RequestState(exitState == 0xFFFFFFFFu ? uint32_t(kHeroState_Idle) : exitState);
    } else if (GetNextState(0) == kHeroState_ExternalControl) {
        // Taken and given back before the control state was entered (in one frame): the pending
        // entry is withdrawn, or the hero would stay under a control nobody holds any more.
        SetNextState(state, 0);
        // With the pending entry withdrawn, the hero stays in its present state unless the
        // controller named one.
        if (exitState != 0xFFFFFFFFu) RequestState(exitState);
    }
    return 1;
}

void BaseHeroVK::Respawn() {
    // A universe beyond the table falls back to the first hero's record, so the index stays
    // inside.
    const PlayerData::PlayerSpecificData* record = PlayerData::Hero(muiUniverse < PlayerData::kHeroCount ? muiUniverse : 0);
    if (record != nullptr && gpAPIGameObj != nullptr) {
        // Twelve floats in four groups of three: the up axis starts at 3, the front axis at 6 and
        // the position at 9. The first group is not read.
        const float* m = record->afRespawnTransform;
        const BUVector3 up(m[3], m[4], m[5]), front(m[6], m[7], m[8]), pos(m[9], m[10], m[11]);
        // An up axis of zero marks a transform that cannot be used as an orientation; the hero
        // then stays where it is, although the line below still logs the stored position.
        if (up.x != 0.0f || up.y != 0.0f || up.z != 0.0f) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
        VK_LOG("hero", "F%u %s respawn at %.2f %.2f %.2f", camlog::Frame(), LogName(), double(pos.x), double(pos.y),
               double(pos.z));
    }
    // Clears the speed of the fall or hit that led here, so the hero does not start its new life
    // moving.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    Activate(nullptr);
    muiMusicStatus = 0xFFFFFFFFu;
}

// Hurt and driven actions get the first look, then the two confined crawl actions are dealt with
// here, and the rest goes to the base logic.
int32_t BaseHeroVK::HandleAction(DoActionData* data) {
    if (HandleHurtAction(data) || HandleDrivenAction(data)) return 1;
    if (data != nullptr && data->pAction != nullptr) {
        const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
        // (Trigger records of the demo data leave their size word 0; the sender has checked
        // that the record lies inside its block.)
        uint32_t size = 0, action = 0, word = 0xFFFFFFFFu;
        // The record begins with its size and the action number. They are copied out because the
        // pointer carries no type or alignment.
        std::memcpy(&size, record, 4);
        std::memcpy(&action, record + 4, 4);
        if (action == kAction_StartConfinedCrawl) {
            // The named confined crawl object fills the record.
            if (size == 0 || size >= 16) std::memcpy(&word, record + 12, 4);
            // Any object of that name (type 257).
            const GameObjHandle object =
                word != 0xFFFFFFFFu && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, word) : kInvalidGameObjHandle;
            // The action is ours even if the named object is not found, so it is answered with 1
            // and not offered to the base logic.
            if (object == kInvalidGameObjHandle || gpAPILogic == nullptr) return 1;
            // The record is filled with defaults before the object is asked, so a crawl object
            // that does not answer still gives a start at speed 1 with exit kind 0.
            ConfinedCrawlData query;
            query.hSpline = object;
            query.fSpeed = 1.0f;
            query.uiExitKind = 0;
            // Sent, not posted: the object has to have filled the record before StartConfinedCrawl
            // reads it on the next line.
            gpAPILogic->SendMessage(object, nullptr, kMsg_ConfinedCrawlQuery, &query);
            StartConfinedCrawl(&query);
            return 1;
        }
        if (action == kAction_StopConfinedCrawl) {
            StopConfinedCrawl(true);
            return 1;
        }
    }
    return BaseLogic::HandleAction(data);
}

void BaseHeroVK::HandleAnimTransitionEnd(void*) { RequestState(kHeroState_Idle); }

// The answer tells the timer's owner what became of it: 2 for a timer that is done, 1 for a stun
// phase that goes on.
int32_t BaseHeroVK::HandleTimerEnd(const Timer_MsgData* timer) {
    // A null timer is given an id that has no case, so it falls through to 2 and the cases below
    // can use the pointer.
    switch (timer != nullptr ? timer->uiId : 0xFFFFFFFFu) {
        case 0:
        case 1:
            // A hurt cool-down ran out: hits from any attacker land again.
            muiHurtFlags |= kHurtFlag_AcceptAnyAttacker;
            mbVulnerable = true;
            break;
        case 2:
            // Timer 2 gives back the vulnerability alone and, unlike 0 and 1, leaves the attacker
            // flag as it is.
            mbVulnerable = true;
            break;
        case 3:
        case 4:
            HandleMotionTrailTimerEnd(timer->uiId);
            break;
        case 7:
            // The handler runs before the mode is asked about, because it may be the one that ends
            // the stun; the other way round the answer would describe the phase just over.
            HandleStunnedModeTimerEnd();
            // A phase that goes on has restarted the timer with its own interval.
            return IsInStunnedMode() ? 1 : 2;
        case kTimer_TimeParadoxArm:
            mbTimeParadoxArmed = true;
            break;
        default:
            break;
    }
    return 2;
}

void BaseHeroVK::InitWebshotData() {
    // Counts the calls; no web shot data is touched here.
    ++muiWebshotInitCount;
    VK_LOG("hero", "F%u %s InitWebshotData", camlog::Frame(), LogName());
}

// kMsg_Teleport: the position, then the axes twice (zero, up, forward); a record shorter than
// that is refused.
void BaseHeroVK::HandleBossTeleport(const void* data) {
    // Seven vectors are the same 21 floats that are copied below, so the size test and the copy
    // have to change together.
    constexpr uint32_t kSize = 7 * sizeof(BUVector3);
    const uint32_t posted = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // The refusal needs a known size: when none is known, the record is taken to be complete, and
    // the sender answers for its length.
    if (posted != GLPostedMessage::kUnknownSize && posted < kSize) {
        VK_LOG("hero", "F%u %s teleport of %u bytes refused", camlog::Frame(), LogName(), posted);
        return;
    }
    float v[21];
    std::memcpy(v, data, sizeof v);
    // Of the 21 floats 9 are used: the position at 0, the up axis at 6 and the front axis at 9.
    // Floats 3 to 5 and the second set of axes are skipped.
    const BUVector3 pos(v[0], v[1], v[2]), up(v[6], v[7], v[8]), front(v[9], v[10], v[11]);
    // The whole record is tested, unused floats included, before the hero is moved, so one NaN or
    // infinity refuses the teleport and the hero stays where it is.
    for (float f : v) {
        if (!std::isfinite(f)) {
            VK_LOG("hero", "F%u %s teleport refused: not a number", camlog::Frame(), LogName());
            return;
        }
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
    VK_LOG("hero", "F%u %s teleport %.3f %.3f %.3f", camlog::Frame(), LogName(), pos.x, pos.y, pos.z);
}
