// The enemy base: its messages (engine contacts, queries answered into the payload, requests of
// the hero and of level objects, follow-ups it posts to itself), trigger actions and timers.
// Messages not taken here, and several that are, go on to the AI character.
#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Platform/Os/Log.h"

// One value for all enemies, not one per instance. The corpse reset action changes it only while
// it is still 0.
uint32_t BaseEnemy::skuiCorpseCountIdx = 0;

namespace {

// The first three are the groups that the damper message tells apart by the other object; an
// object of another group is left to the AI character.
constexpr uint32_t kDamperGroupAI = 14;
constexpr uint32_t kDamperGroupHero = 13;
constexpr uint32_t kDamperGroupFixed = 19;
constexpr float kTooHigh = 2.5f;
constexpr float kAutoDeactivationFall = 10.0f;
constexpr uint32_t kSoundResourceType = 12;
constexpr uint32_t kImpactSoundVariable = 0x0195EFC6u;

// A query without a payload is tolerated and its answer dropped. The size is not tested here, so
// the asker has to provide at least one byte.
void EnemyWriteByte(void* data, bool value) {
    if (data != nullptr) *static_cast<uint8_t*>(data) = value ? 1 : 0;
}

void EnemyWriteWord(void* data, uint32_t value) {
    // Copied byte by byte because a payload need not be aligned for a 32-bit access.
    if (data != nullptr) std::memcpy(data, &value, 4);
}

// Reads an action as a row of 4-byte words: word 1 is the action code and the parameters start at
// word 3. There is no length to test against, so a caller may ask only for words its action really
// has.
uint32_t EnemyActionWord(const DoActionData* data, uint32_t word) {
    uint32_t w = 0;
    std::memcpy(&w, static_cast<const uint8_t*>(data->pAction) + 4 * word, 4);
    return w;
}

}  // namespace

// Computes how high the target is above the ground beneath the enemy. With the enemy at height 10,
// ground 4 below it and the target at 6.5, the result is 4 - 3.5 = 0.5. A negative result, or one
// that is not a number, becomes 0.
bool BaseEnemy::CheckTargetTooHigh() {
    float h = mKnowledgeBank.mfGroundDistance - (OwnPos().y - mKnowledgeBank.mvTargetPos.y);
    if (!(h > 0.0f)) h = 0.0f;
    mbHighAboveGround = h >= kTooHigh;
    // Only heights below the limit are stored, so the field keeps the last usable height while the
    // target is too high.
    if (h < kTooHigh) mfHeightAboveGround = h;
    return mbHighAboveGround;
}

// Maps a strength to a level that reaches 100 at 250 and stays there: 100 gives 40, and 250 or 900
// gives 100. An infinite strength is treated as 0 and not as the maximum.
float BaseEnemy::ImpactSoundLevel(float strength) {
    if (!std::isfinite(strength)) strength = 0.0f;
    return 100.0f * (strength < 250.0f ? strength * 0.004f : 1.0f);
}

// Puts the action in the first free slot of a fixed list. Kind 0 marks a free slot, so it must not
// be passed in. When the list is full the result is false and nothing is stored; HandleAction
// ignores that, so the action is dropped.
bool BaseEnemy::QueuePatrolAction(uint32_t kind, GameObjHandle object) {
    for (PatrolAction& a : maPatrolActions) {
        if (a.uiKind != 0) continue;
        a.uiKind = kind;
        a.hObject = object;
        return true;
    }
    return false;
}

int32_t BaseEnemy::HandleTimer(uint32_t id) {
    VK_LOG("enemy", "F%u %s timer %u", camlog::Frame(), LogName(), id);
    switch (id) {
        case kTimer_1:
        case kTimer_2: {
            // The weapon trails disabled (timer 1) or paused (timer 2).
            uint32_t value = id == kTimer_1 ? 1 : 0;
            // The enemy posts this to itself and acts on it in HandleMessage, where 1 disables the
            // trails and 0 pauses them.
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_WeaponTrails, &value, 4, kPostQueue_Auto);
            return 2;
        }
        case kTimer_Long:
            mbInteractionReady = true;
            // The timer is reset and not given up, so it needs its handle to stay valid; the
            // readiness it sets is one of the conditions of the interaction query.
            if (gpAPIGameObj != nullptr && muiLongTimer != 0xFFFFFFFFu) gpAPIGameObj->TimerReset(muiLongTimer);
            return 2;
        case kTimer_Short:
            mbAggressorTimerOn = false;
            return 2;
        case 6:
            return 2;
        case 7:
            // The teleport's wait is over (the teleport itself comes with the spawn states).
            mhTeleportTimer = 0xFFFFFFFFu;
            return 3;
        case 8:
            SetForcedToCombatIdle(0.0f, false);  // the freeze ends
            return 3;
        case 9:
        case 10:
            return 3;
        default:
            break;
    }
    // Just these two ids go on to the AI character. An id unknown to both is answered with 0.
    if (id != kTimer_Invincibility && id != kTimer_Freeze) return 0;
    return BaseAI::HandleTimer(id);
}

// Runs a trigger action. The actions handled here return 1 even when their material or object is
// not found, so such a request ends here and does not reach the AI character.
int32_t BaseEnemy::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint32_t action = EnemyActionWord(data, 1);
    switch (action) {
        case kAction_StopMaterialAnim:
        case kAction_PlayMaterialAnim: {
            if (gpAPI3dObj == nullptr) return 1;
            // Word 3 names the material and word 4 its animation, both by CRC. The material index
            // has to be found first, as the animation is looked up within that material.
            const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, EnemyActionWord(data, 3));
            if (material < 0) return 1;
            if (action == kAction_StopMaterialAnim) {
                gpAPI3dObj->MaterialAnimStop(kGameObjHandle_Self, nullptr, uint32_t(material));
            } else {
                const MaterialAnimHandle anim =
                    gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(material), EnemyActionWord(data, 4));
                gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(material), anim, EnemyActionWord(data, 5) != 0 ? 1 : 0,
                                             kInvalidGameObjHandle, nullptr);
            }
            return 1;
        }
        case kAction_PlayGrunt:
            TryPlayGrunt(EnemyActionWord(data, 3), true);
            return 1;
        case kAction_QueueCombatIdle:
            QueuePatrolAction(5, kInvalidGameObjHandle);
            return 1;
        case kAction_QueueCombatIdleAt:
        case kAction_QueuePatrolPoint: {
            const GameObjHandle o = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, EnemyActionWord(data, 3)) : kInvalidGameObjHandle;
            // Both actions name an object by CRC and differ only in the kind they queue. If the
            // object is not found, the entry is still queued, with an invalid handle.
            QueuePatrolAction(action == kAction_QueuePatrolPoint ? 4 : 5, o);
            return 1;
        }
        case kAction_QueueClassAction: {
            const uint32_t kind = EnemyActionWord(data, 3);
            // Kinds 4 and 5 have actions of their own above, and 0 would leave the slot marked as
            // free, so only 1 to 3 are accepted.
            if (kind < 1 || kind > 3) return 1;
            const uint32_t crc = EnemyActionWord(data, 4);
            // Without a combat manager there is no primary combat target to name.
            const GameObjHandle o = crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr ? kInvalidGameObjHandle : gpAPIGameObj->FindGameObjFromCRC(257, crc);
            QueuePatrolAction(kind, o);
            return 1;
        }
        case kAction_SetReposition:
            // The parameter works in reverse: 0 enables repositioning and any other value turns it
            // off.
            mbRepositionEnabled = EnemyActionWord(data, 3) == 0;
            return 1;
        case kAction_ResetCorpseCount:
            muiCorpseSequence = 0;
            if (skuiCorpseCountIdx == 0) skuiCorpseCountIdx = 2;
            return 1;
        default:
            return BaseAI::HandleAction(data);
    }
}

// A message passes the template test, then three handlers for groups of messages, then the switch.
// In the switch a return ends the handling, while a break passes the message on to the AI
// character, even after it has been acted on here.
int32_t BaseEnemy::HandleMessage(uint32_t message, void* data) {
    if (mbTemplate) {
        // A template answers the resets (0: it stays) and nothing of its own.
        if (message == kMsg_LevelRespawned || message == kMsg_Reset) return 0;
        return BaseAI::HandleMessage(message, data);
    }
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // An unknown size is not treated as too short, so such a message is read on trust in its
    // sender. With a known size of 4 and a need of 8 the payload is refused.
    auto shortPayload = [size](uint32_t need) { return size != GLPostedMessage::kUnknownSize && size < need; };
    int32_t taken = 0;
    // The handlers are tried in this order and the first to take the message stops the others. A
    // negative value in taken asks for the AI character's answer in place of its own.
    if (HandleGrabAndWebMessage(message, data, size, &taken) || HandleCombatAndLifeMessage(message, data, size, &taken) ||
        HandleMoveAndBodyMessage(message, data, size, &taken)) {
        return taken >= 0 ? taken : BaseAI::HandleMessage(message, data);
    }
    const uint32_t state = GetCurrentState(kMainLayer);
    switch (message) {
        case kMsg_AnimEvent: {
            // The weapon's hit collisions follow its swing's events (consumed); the others go on.
            if (data == nullptr || shortPayload(8)) break;
            uint32_t words[2] = {0, 0};
            std::memcpy(words, data, sizeof words);
            if (words[1] != kAnimEvent_WeaponColOn && words[1] != kAnimEvent_WeaponColOff) break;
            ActivateWeaponCol(words[1] == kAnimEvent_WeaponColOn);
            return 0;
        }
        case kMsg_PSRedirectorPreUpdate:
            // The velocity the web attack keeps while it runs (current or next state).
            if ((state == kState_WebGrabWebAttack || GetNextState(kMainLayer) == kState_WebGrabWebAttack) && gpAPIPhysic != nullptr) {
                BUVector3 v(0.0f, 0.0f, 0.0f);
                gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
                mvWebAttackVelocity = BXVector3(v.x, v.y, v.z);
            }
            return 1;
        case kMsg_PlayImpactSound: {
            if (data == nullptr || shortPayload(4)) break;
            float strength = 0.0f;
            std::memcpy(&strength, data, 4);
            const camparams::Reader body(DataRecord(muiBodyDataCRC));
            // The sound comes from the body's data record. A missing entry, a missing resource
            // interface and an unknown resource all end in the same invalid value, and no sound is
            // started.
            const uint32_t crc = body.U32(kOffBodyImpactSound, 0xFFFFFFFFu);
            const uint32_t sound = crc == 0xFFFFFFFFu || gpAPIResource == nullptr ? 0xFFFFFFFFu : gpAPIResource->FindResourceFromCRC(kSoundResourceType, crc);
            if (sound == 0xFFFFFFFFu) break;
            const AudioHandle audio = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, sound, 2, ResourceHandle(-1), false, 255, false,
                                                              BUVector3(0.0f, 0.0f, 0.0f));
            // The level can be set only after the start, because it belongs to the handle of this
            // one sound.
            if (gpAPIAudio != nullptr) gpAPIAudio->SetVariableAtHandle(audio, kImpactSoundVariable, ImpactSoundLevel(strength));
            break;
        }
        case kMsg_SetRenderCamMask: {
            if (data == nullptr || shortPayload(4) || gpAPI3dObj == nullptr) return 1;
            uint32_t mask = 0;
            std::memcpy(&mask, data, 4);
            gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, mask);
            // The direct children that are 3D objects, but for group 66.
            if (gpAPIGameObj == nullptr) return 1;
            // Only direct children are visited; objects further down the hierarchy keep their
            // mask.
            for (GameObjHandle c = gpAPIGameObj->GetChild(kGameObjHandle_Self, nullptr); c != kInvalidGameObjHandle;
                 c = gpAPIGameObj->GetSibling(c, nullptr)) {
                if (gpAPIGameObj->GetGroupId(c, nullptr) != 66 && gpAPIGameObj->GetType(c, nullptr) == 258) {
                    gpAPI3dObj->SetRenderCamMask(c, nullptr, mask);
                }
            }
            return 1;
        }
        // This changes no state here. The handle is read for the log and the message goes on to
        // the AI character.
        case kMsg_SetAggressor:
            // The 3150 hero's call to go for its decoy (object first): noted; the class acts on it.
            if (data != nullptr && !shortPayload(4)) {
                GameObjHandle aggressor = kInvalidGameObjHandle;
                std::memcpy(&aggressor, data, 4);
                char name[40];
                MakeLogName(aggressor, name, sizeof name);
                VK_LOG("enemy", "F%u %s aggressor %s", camlog::Frame(), LogName(), name);
            }
            break;
        case kMsg_DieInVortex:
            mhKiller = PlayerData::GetObjControlled();
            // An enemy that is already dying keeps its present death; only the killer is replaced.
            if (!IsDying()) SetNextState(kState_DieInVortex, kMainLayer);
            return 1;
        case kMsg_AutoDeactivationChanged: {
            // Fallen far while spawning: dies at once.
            const uint8_t on = data != nullptr ? *static_cast<const uint8_t*>(data) : 1;
            if (on == 0 && !IsDying() && mKnowledgeBank.muiHealth != 0 && GameManager::smuiSpawnStatus == 2 &&
                mKnowledgeBank.mfGroundDistance >= kAutoDeactivationFall) {
                // The aggressor is cleared and the enemy named as its own killer before the state
                // changes, so that the death is not credited to the controlled object.
                SetAggressor(kInvalidGameObjHandle);
                mhKiller = mhOwnObject;
                mKnowledgeBank.muiHealth = 0;
                SetNextState(kState_Dead, kMainLayer);
            }
            return 0;
        }
        case kMsg_PhysicBelowLowestLimit:
            // Without this a body that stays below the limit would enter its death again with each
            // further message.
            if (state == kState_Dead) return 1;
            SetAggressor(kInvalidGameObjHandle);
            // If a hit is still in progress, the fall is credited to the controlled object;
            // otherwise the enemy is its own killer.
            mhKiller = (mucFlags & kFlag_HitInProgress) != 0 ? PlayerData::GetObjControlled() : mhOwnObject;
            mKnowledgeBank.muiHealth = 0;
            SetNextState(kState_Dead, kMainLayer);
            return 1;
        // The message is answered in place: ucAct switches the damping on or off and the factor
        // sets its strength. The group of the other object decides the values, except while the
        // enemy is webbed, when damping is off whatever it touches.
        case kMsg_PSDamperUpdate: {
            if (data == nullptr || shortPayload(sizeof(PSDamper_Update_MsgData))) return 1;
            PSDamper_Update_MsgData* m = static_cast<PSDamper_Update_MsgData*>(data);
            // The enemy may be either side of the pair, so the other object is the one that is not
            // itself.
            const GameObjHandle other = m->hObjA != mhOwnObject ? m->hObjA : m->hObjB;
            if (other == kInvalidGameObjHandle) return 1;
            if (state == kState_WebGrabbed || state == kState_WebGrabWebAttack) {
                m->ucAct = 0;
                return 1;
            }
            const uint32_t group = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGroupId(other, nullptr) : 0;
            if (group == kDamperGroupAI) {
                // Between two enemies the other one decides. It receives the same structure and
                // fills it in according to its own state, in the kMsg_DamperRedirect case below,
                // so the pointer must stay valid through the call.
                if (gpAPILogic != nullptr) gpAPILogic->SendMessage(other, nullptr, kMsg_DamperRedirect, m);
                return 1;
            }
            if (group == kDamperGroupHero) {
                // Both bytes start at 0, so a hero that answers neither query gets no damping.
                uint8_t push = 0, block = 0;
                if (gpAPILogic != nullptr) {
                    gpAPILogic->SendMessage(other, nullptr, kMsg_CanBeAttacked, &push);
                    gpAPILogic->SendMessage(other, nullptr, kMsg_QueryDamperBlock, &block);
                }
                // Damping needs an attackable hero that does not block it: push 1 and block 0 give
                // 1, push 1 and block 1 give 0.
                if ((push & ~block) == 0) {
                    m->ucAct = 0;
                } else if (state == kState_WebStrike) {
                    // During a web strike the enemy is held immovable with full damping, so the
                    // hero cannot shove it away; in other states half the damping applies and the
                    // enemy may give way.
                    m->ucAct = 1, m->fDampingFactor = 1.0f, m->ucOwnerImmovable = 1;
                } else {
                    m->ucAct = 1, m->fDampingFactor = 0.5f;
                }
                return 1;
            }
            if (group == kDamperGroupFixed) {
                m->ucAct = 1, m->fDampingFactor = 1.0f, m->ucOwnerImmovable = 1;
                return 1;
            }
            break;
        }
        // The receiving side of the redirect above. The values are written into the sender's
        // structure, and the message then goes on to the AI character.
        case kMsg_DamperRedirect:
            if (data != nullptr && !shortPayload(sizeof(PSDamper_Update_MsgData))) {
                PSDamper_Update_MsgData* m = static_cast<PSDamper_Update_MsgData*>(data);
                if (state == kState_WebGrabbed || state == kState_WebGrabWebAttack) {
                    m->ucAct = 0;
                } else {
                    m->ucAct = 1, m->fDampingFactor = 0.5f;
                }
            }
            break;
        case kMsg_EnableAutoDeactivation:
            if (data != nullptr && !shortPayload(1)) EnableAutoDeactivation(*static_cast<const int8_t*>(data) != 0);
            break;
        case kMsg_TargettableSettings:
            if (!shortPayload(TargettableSettingData::kWireSize)) HandleTargettableSettings(data);
            break;
        case kMsg_UnregisterFromTargeting:
            mTargeting.UnregisterTarget(0);
            return 1;
        case kMsg_SetThrowTarget:
            // A missing or short payload leaves the earlier throw target in place.
            if (data != nullptr && !shortPayload(4)) std::memcpy(&mhThrowTarget, data, 4);
            return 1;
        case kMsg_QueryTargetTooHigh:
            // The query also refreshes the stored height and the flag that the delivery of a
            // pending hit reads later.
            EnemyWriteByte(data, CheckTargetTooHigh());
            return 1;
        case kMsg_QueryCanBeWebStruck:
            EnemyWriteByte(data, !IsDying() && mKnowledgeBank.GetEnemyMetaClass() != 13);
            return 1;
        case kMsg_IsDead:  // the dying query
            EnemyWriteByte(data, IsDying());
            return 1;
        // Narrower than the query above: it is true only in two of the death states, while IsDying
        // decides the other answer.
        case kMsg_QueryIsDead:
            EnemyWriteByte(data, state == kState_Dead || state == kState_DieInVortex);
            return 1;
        case kMsg_QueryIsAirLaunched:
            EnemyWriteByte(data, state == kState_CombatHurtAirLaunch);
            return 1;
        case kMsg_QueryIsAggressive:
            EnemyWriteByte(data, mbAggressive);
            return 0;
        // All four conditions must hold: the long timer has run, and the enemy is not aggressive,
        // not dying and has health left.
        case kMsg_QueryCanInteract:
            EnemyWriteByte(data, mbInteractionReady && !mbAggressive && !IsDying() && mKnowledgeBank.muiHealth != 0);
            return 0;
        case kMsg_GetTargetBone:  // the aim bone
            // Without parameters the payload is left untouched, so the asker has to set its own
            // default beforehand.
            if (mpEnemyParams != nullptr) EnemyWriteWord(data, mpEnemyParams->uiTargetBoneCRC);
            return 1;
        case kMsg_QueryEyeBone:
            if (mpEnemyParams != nullptr) EnemyWriteWord(data, mpEnemyParams->uiEyeBoneCRC);
            return 1;
        case kMsg_GetWebAttachPoint:  // the target point: own object, then the targeting bone
            if (data != nullptr && !shortPayload(8) && mpEnemyParams != nullptr) {
                const uint32_t words[2] = {mhOwnObject, mpEnemyParams->uiTargetBoneCRC};
                std::memcpy(data, words, sizeof words);
            }
            return 1;
        case kMsg_GetPlayerStateFlags:  // the character state flags
            EnemyWriteWord(data, RetrieveCharacterStateFlag());
            return 1;
        case kMsg_QueryKnowledgeBank:
            if (data != nullptr && !shortPayload(sizeof(void*))) {
                // The asker gets a pointer to the live knowledge bank and not a copy. It sees
                // later changes and must not keep the pointer beyond the life of this enemy.
                AIKnowledgeBank* bank = &mKnowledgeBank;
                std::memcpy(data, &bank, sizeof bank);
            }
            return 1;
        case kMsg_GetVOSpeakerClass:  // voice allowed
            EnemyWriteWord(data, 1);
            return 1;
        case kMsg_LevelRespawned:
        case kMsg_Reset:
            // A run-time copy goes with its weapons; a template placed in the level stays (answered above).
            KillWeapon(false);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            return 1;
        case kMsg_CutsceneStart:
            HandleBeforeBeginCutscene();
            // Kind 0 has no weapon to show, and the upper bound is tested before the kind is used
            // as an index into the weapon list.
            if (muiWeaponKind != 0 && muiWeaponKind < kWeaponCount && mhWeapons[muiWeaponKind] != kInvalidGameObjHandle &&
                gpAPI3dObj != nullptr) {
                gpAPI3dObj->SetRenderCamMask(mhWeapons[muiWeaponKind], nullptr, 15);
            }
            return 1;
        case kMsg_CutsceneEnd:
            HandleEndCutscene();
            return 1;
        case kMsg_Pause:
            Pause();
            return 1;
        case kMsg_UnPause:
            UnPause();
            return 1;
        case kMsg_SetOwnPosition:
            if (data != nullptr && !shortPayload(12) && gpAPIGameObj != nullptr) {
                float v[3];
                std::memcpy(v, data, sizeof v);
                const BUVector3 p(v[0], v[1], v[2]);
                // One coordinate that is not finite cancels the whole move, so a bad message
                // cannot put the enemy at an undefined position.
                if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
            }
            return 1;
        case kMsg_SetAutoDeactivationAllowed:
            // Only the lowest bit counts: 2 is read as not allowed, 3 as allowed.
            if (data != nullptr && !shortPayload(1)) mbAutoDeactivationAllowed = (*static_cast<const uint8_t*>(data) & 1) != 0;
            break;
        case kMsg_SelfDeathNotice:
        case kMsg_ChargedAttackIncoming:
        case kMsg_PausePlayCue:
        case kMsg_IgnoredE:
        case kMsg_WeaponChanged:
            return 1;
        case kMsg_FallToGround:
            // Gravity is switched on first, then the body primitive gets its flag, and last comes
            // a downward speed of 40 that replaces the present velocity, sideways motion included.
            EnableGravity();
            if (gpAPIPhysic != nullptr) {
                if (mpEnemyParams != nullptr) {
                    const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mpEnemyParams->uiBodyPrimCRC);
                    if (prim >= 0) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(prim), 64);
                }
                gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 2);
                gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, -40.0f, 0.0f));
            }
            break;
        case kMsg_DisableGravity:
            DisableGravity();
            break;
        case kMsg_StorePendingHit:
            if (data == nullptr || shortPayload(uint32_t(HitData::kWireSize))) return 1;
            // The hit is copied into the enemy because it is delivered by a later message, when
            // this payload may be gone.
            mStoredHit = HitData::FromBytes(data, HitData::kWireSize);
            mbPendingHit = true;
            return 1;
        case kMsg_DeliverPendingHit:
            // With no stored hit, or with the height flag set by the last check, the enemy goes to
            // its ground impact and no hit is posted.
            if (!mbPendingHit || mbHighAboveGround) {
                SetNextState(kState_ImpactGround, kMainLayer);
                return 1;
            }
            if (gpAPIGameObj != nullptr && (gpAPIGameObj->GetGroupMask(kGameObjHandle_Self, nullptr) & 32u) != 0 && gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_HitData, &mStoredHit, uint32_t(HitData::kWireSize), kPostQueue_Auto);
                // The flag is cleared only once the hit has been posted. If the group mask does
                // not allow it yet, the hit stays stored for the next delivery message.
                mbPendingHit = false;
            }
            return 1;
        case kMsg_WeaponTrails: {
            if (data == nullptr || shortPayload(4) || gpAPI3dObj == nullptr) break;
            uint32_t value = 0;
            std::memcpy(&value, data, 4);
            // Only 0 (pause) and 1 (disable) are known; a larger value changes no trail.
            if (value > 1) break;
            // Only weapon slots 1 and 4 are gone through, and an empty slot is skipped.
            for (const uint32_t w : {1u, 4u}) {
                const GameObjHandle weapon = mhWeapons[w];
                if (weapon == kInvalidGameObjHandle) continue;
                const uint32_t count = gpAPI3dObj->MotionTrailGetCount(weapon, nullptr);
                for (uint32_t t = 0; t < count; ++t) {
                    if (value == 0) {
                        gpAPI3dObj->MotionTrailSetPause(weapon, nullptr, true, t);
                    } else {
                        gpAPI3dObj->MotionTrailSetEnable(weapon, nullptr, false, t);
                    }
                }
            }
            break;
        }
        default:
            break;
    }
    return BaseAI::HandleMessage(message, data);
}
