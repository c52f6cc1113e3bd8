// The hero's combat animation events that work on the target and the hero's place (the target's
// new search, the hold on it, the perch it stands on, the second hit, the drop into a fall), the
// grab's release and posture messages, the animations played on the sequence player's tree, and
// the root motion's residual velocity and vertical lock.
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStrikeUtil.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/AnchorParams.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kTargetEventEnemyBit = 0x20;
// The root motion's vertical lock: the body keeps its own vertical speed where the animation
// has none.
constexpr uint32_t kMoveByAnimVerticalLock = 0x8;
constexpr float kComboFallSpeed = -20.0f;
// The blow an enemy receives from the knock-out event: a kill's damage, the hero's mark.
constexpr int32_t kKnockOutDamage = 1000;
// Messages of the combat animations the hero takes without effect.
constexpr uint32_t kMsg_ComboIgnoredA = 0xF0646D21u;
constexpr uint32_t kMsg_ComboIgnoredB = 0x2506CF94u;
constexpr uint32_t kKnockOutFlags = 8;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Root motion

void BaseHeroVK::ResetMoveByAnimVelocity(const BXVector3& velocity) {
    mCombatFlow.vMoveByAnimVelocity = velocity;
    if (gpAPIPhysic == nullptr || maPhysicModules[0] == 0) return;
    PSMoveByAnimationParams params;
    gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
    params.vResidualLinear = BUVector3(velocity);
    params.vLinearOffset = BUVector3(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
}

void BaseHeroVK::EnableMoveByAnimYVel(bool on) {
    if (gpAPIPhysic == nullptr || maPhysicModules[0] == 0) return;
    PSMoveByAnimationParams params;
    gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
    if (on) {
        params.uiFlags &= ~kMoveByAnimVerticalLock;
    } else {
        params.uiFlags |= kMoveByAnimVerticalLock;
    }
    gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
}

bool BaseHeroVK::StartComboFall() {
    if (!CheckFall(true)) return false;
    const float down = GetCurrentState(0) == kHeroState_SpecialAttack ? -GetGravityTuning() : kComboFallSpeed;
    if (gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(mhSelf, nullptr, v);
        v.y = down;
        gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, v);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Animation events

int32_t BaseHeroVK::HandleCombatTargetAnimEvent(const AnimEvent_MsgData& event) {
    CombatFlowState& c = mCombatFlow;
    const GameObjHandle target = mhCombatTarget;
    switch (event.uiEventId) {
        case 0x03A9A0C5u:
            // A new target for the move, unless the combat searches are paused.
            if (TargetManager::IsPaused(0)) return 1;
            AcquireNewCombatTarget(0, mComboHelper.GetOptimalTargetingRange(maComboData[kComboSlot_Current]), 5.0f, 0, 1);
            c.bLookAtTarget = true;
            return 1;
        case 0x286C984Eu:
            herostrike::Send(maCameras[10].hCamera, kMsg_ComboCameraEvent);
            return 1;
        case 0x4BB9D319u: {
            // A blow on a perched target: the hero zips to the perch it stands on.
            if (!mbPerchedTarget || target == kInvalidGameObjHandle) return 1;
            GameObjHandle perch = kInvalidGameObjHandle;
            herostrike::Send(target, kMsg_GetPerchObject, &perch);
            if (perch == kInvalidGameObjHandle) return 1;
            GetAnchorData anchor;
            anchor.hAnchor = perch;
            anchor.vPoint = herostrike::ObjectPos(perch);
            ReadNodeParams(perch, anchor.Params);
            if (GetCurrentState(0) == kHeroState_WebZipPerch) ExitWebZipPerch(kHeroState_WebZip);
            TakeAnchor(anchor);
            RequestState(kHeroState_WebZip);
            VK_LOG("combat", "F%u %s zip to perch %s", camlog::Frame(), LogName(), camlog::Name(perch).szText);
            return 1;
        }
        case 0x4C0B8F3Au: {
            // The hero holds its place while the target is not held by anything.
            if (target == kInvalidGameObjHandle) c.bHoldPosition = false;
            if (c.bHoldPosition) {
                const bool parented = gpAPIGameObj != nullptr && gpAPIGameObj->GetParent(target, nullptr) != kInvalidGameObjHandle;
                uint8_t held = 1;
                if (parented) herostrike::Send(target, kMsg_TargetHoldQuery, &held);
                if ((!parented || held == 0) && gpAPIGameObj != nullptr) {
                    BXVector3 up, at;
                    herostrike::ObjectPos(mhSelf, nullptr, &up, &at);
                    const BUVector3 u(up), f(at), p(c.vStoredPosition);
                    gpAPIGameObj->SafeSetPos(mhSelf, nullptr, &u, &f, &p);
                }
            }
            mvMoveByAnimScale = BXVector3(0.0f, 1.0f, 0.0f);
            UpdateMoveByAnimScale();
            return 1;
        }
        case 0xEC45ABB1u: {
            c.bTargetMoving = false;
            SetComboMoveByAnimScale(1.0f);
            if (target == kInvalidGameObjHandle) return 1;
            const uint32_t attach[2] = {mhSelf, GetGrabBone()};
            herostrike::Post(target, kMsg_GrabbedLift, attach, sizeof attach);
            return 1;
        }
        case 0x8D1B3DD4u:
            c.bTargetMoving = false;
            return 1;
        case 0x9EEDFC9Au: {
            // The move's second blow changes on the way: type (+12), second word (+16), force
            // (+20), third word (+24), damage (+28), three floats and a word (+32..+44); a shorter
            // record changes nothing.
            uint32_t words[8] = {};
            if (HeroEventWords(&event, words, 8) < 8) {
                VK_LOG("combat", "F%u %s second hit change event without its record", camlog::Frame(), LogName());
                return 1;
            }
            ComboData& move = maComboData[kComboSlot_Current];
            move.hit2.uiType = event.uiData;
            move.hit2.uiEffect = words[0];
            std::memcpy(&move.hit2.fForce, &words[1], 4);
            move.hit2.uiWord = words[2];
            move.hit2.iDamage = int32_t(words[3]);
            for (uint32_t i = 0; i < 3; ++i) std::memcpy(&move.afExtra[i], &words[4 + i], 4);
            move.uiExtraWord = words[7];
            return 1;
        }
        case 0xA0D45163u:
            UpdateGroundDetection();
            StartComboFall();
            return 1;
        case 0xCB03EA9Du: {
            // A knock-out blow on an enemy target, from its aim bone toward the hero.
            if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return 1;
            if ((gpAPIGameObj->GetGroupMask(target, nullptr) & kTargetEventEnemyBit) == 0) return 1;
            HitData hit;
            hit.iDamage = kKnockOutDamage;
            hit.uiFlags = kKnockOutFlags;
            hit.hAttacker = hit.hSource = mhSelf;
            uint32_t bone = 255;
            herostrike::Send(target, kMsg_GetTargetBone, &bone);
            BUVector3 origin(herostrike::ObjectPos(target));
            if (bone != 255 && gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(target, nullptr, bone, nullptr, nullptr, nullptr, &origin);
            const BXVector3 hero = herostrike::ObjectPos(mhSelf);
            hit.afOrigin[0] = origin.x, hit.afOrigin[1] = origin.y, hit.afOrigin[2] = origin.z;
            hit.afDirection[0] = hero.x, hit.afDirection[1] = hero.y, hit.afDirection[2] = hero.z;
            uint8_t wire[HitData::kWireSize];
            hit.ToBytes(wire);
            herostrike::Post(target, kMsg_HitData, wire, sizeof wire);
            return 1;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The grab's messages

int32_t BaseHeroVK::HandleCombatHoldMessage(uint32_t message, void* data) {
    CombatFlowState& c = mCombatFlow;
    switch (message) {
        case kMsg_ThrownOnto:  // the grab's release: as a detach
            return HandleCombatFlowMessage(kMsg_DetachTarget, nullptr);
        case kMsg_GrabPostureReset: {
            uint8_t release = 0;
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 1) std::memcpy(&release, data, 1);
            const GameObjHandle target = mhCombatTarget;
            if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(target, nullptr)) return 1;
            if (release != 0) {
                gpAPIGameObj->LeaveParent(target, nullptr);
                if (c.hAttachedTarget != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(c.hAttachedTarget, nullptr)) {
                    gpAPIGameObj->LeaveParent(c.hAttachedTarget, nullptr);
                }
                herostrike::Post(target, kMsg_WebStrikeEnded);
                mhCombatTarget = kInvalidGameObjHandle;
                return 1;
            }
            // Held at the grab bone, in the bone's own frame.
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
            if (gpAPI3dObj != nullptr) gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, target, nullptr, GetGrabBone());
            gpAPIGameObj->SetPos(target, nullptr, &up, &front, &origin);
            c.hAttachedTarget = target;
            c.bTargetAttached = true;
            return 1;
        }
        case kMsg_CombatCleanupRequest: {
            // While a partner is held its body does not push the hero's (its main primitive
            // asked for, the hero's body primitive set not to respond to it).
            uint8_t on = 0;
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 1) std::memcpy(&on, data, 1);
            GameObjHandle partner = mhCollisionPartner;
            if (partner == kInvalidGameObjHandle && on != 0) partner = mhCollisionPartner = mhCombatTarget;
            int32_t primitive = -1;
            herostrike::Send(partner, kMsg_GetMainPrimitive, &primitive);
            const int32_t body = maiPrimitives[0];
            if (body >= 0 && gpAPIPhysic != nullptr) {
                if (on != 0) {
                    gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(body), 32);
                } else {
                    gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(body), 32);
                }
            }
            if (on == 0) mhCollisionPartner = kInvalidGameObjHandle;
            return 1;
        }
        case kMsg_PlayOnSecondTree:
            PlayOnSequenceTree(data);
            return 1;
        case kMsg_WebGrabWebAttack:  // the combat animations that stop the target first
        case kMsg_WebGrabPunch:
            if (mhCombatTarget != kInvalidGameObjHandle && gpAPIPhysic != nullptr && !gpAPIGameObj->IsKilled(mhCombatTarget, nullptr)) {
                gpAPIPhysic->SetLinearVelocity(mhCombatTarget, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            }
            c.bTargetMoving = false;
            PlayOnSequenceTree(data);
            return 1;
        case kMsg_WebGrabPunchAnim:  // the combat animation that leaves the target alone
            PlayOnSequenceTree(data);
            return 1;
        case kMsg_ComboIgnoredA:
        case kMsg_ComboIgnoredB:
            return 1;
        default:
            return HandleComboInputNotice(message, data);
    }
}

int32_t BaseHeroVK::HandleComboInputNotice(uint32_t message, void* data) {
    uint32_t list = 0;
    switch (message) {
        case kMsg_ComboChargeStarted: list = kInputActions_ChargeStart; break;
        case kMsg_ComboHoldStarted: list = kInputActions_HoldStart; break;
        case kMsg_ComboHoldCompleted:
        case kMsg_ComboInputReleased: list = kInputActions_Completion; break;
        default: return 0;
    }
    // The node (or, on a release, the combo input) the notice names.
    uint32_t word = 0;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    if (data == nullptr || size < sizeof word) return 1;
    std::memcpy(&word, data, sizeof word);
    if (message != kMsg_ComboInputReleased) {
        RunComboInputActions(mComboHelper.GetComboMove(word), list);
        return 1;
    }
    // A release completes every next move of the current one that the released input leads to.
    const CombatMoveArgs* current = maComboData[kComboSlot_Current].pMove;
    if (current != nullptr && word != 0) {
        NextPossibleMove next;
        mComboHelper.FillNextPossibleMoves(next, current);
        for (uint32_t i = 0; i < next.uiCount; ++i) {
            const CombatMoveArgs* move = mComboHelper.GetComboMove(next.auiNodes[i]);
            if (move != nullptr && move->bHasInput && move->uiInput1 == word) RunComboInputActions(move, list);
        }
    }
    return HandleCombatFlowMessage(kMsg_CheckCombatTarget, nullptr);
}

bool BaseHeroVK::RunComboInputActions(const CombatMoveArgs* move, uint32_t list) {
    if (move == nullptr || list > kInputActions_Completion || move->auiInputActions[list] == 0) return false;
    static constexpr const char* kListNames[] = {"charge", "hold", "completion"};
    if (!TriggerUtil::SendActionsAt(move->pBlock, move->uiBlockSize, move->auiInputActions[list])) {
        VK_LOG("combat", "F%u %s node %u %s actions outside their block", camlog::Frame(), LogName(), move->uiNode,
               kListNames[list]);
        return false;
    }
    VK_LOG("combat", "F%u %s node %u %s actions", camlog::Frame(), LogName(), move->uiNode, kListNames[list]);
    return true;
}

void BaseHeroVK::PlayOnSequenceTree(const void* data) {
    // {animation, tree node, mode}: none without the whole record.
    uint32_t record[3] = {};
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    if (data == nullptr || size < sizeof record) return;
    std::memcpy(record, data, sizeof record);
    mStateAnimHelper.Play(record[1], record[0], record[2], 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
}
