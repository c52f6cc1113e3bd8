// The Ostral hero's combat: its custom moves, the main offense hold (86), the iterative charged
// hit, its combat messages and animation events, and the ground weapon a web picks up.
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseOstral/Objects/GroundWeapon.h"
#include "GameAssets/GameLogic/BaseOstral/PC/VKOstral.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace {

// Both CRC lookups search under this type: the ground weapon's source object and the object that a
// detonate event names.
constexpr uint32_t kCombatModelType = 258;
constexpr uint32_t kGroundWeaponTemplate = 0x4D553CDCu;
constexpr uint32_t kGroundWeaponBone = 0x992350F9u;
constexpr uint32_t kIgnoredEvent = 0xB31E3676u;
constexpr uint32_t kEvent_Aoe = 0x6102774Eu;
constexpr uint32_t kEvent_StrikeFlag = 0xB2585003u;
constexpr uint32_t kEvent_AirWebShot = 0x0EFE48E5u;
constexpr uint32_t kEvent_ParentDetonate = 0x759CAEC1u;
constexpr float kAreaRadius = 3.0f;
constexpr float kPullAhead = 2.5f;
constexpr uint32_t kHoldNode = 22;

}  // namespace

// True means the message was taken, not that it had an effect: a refused custom move or a payload
// that is too short still returns true. Only a message that no case lists returns false.
bool VKOstral::HandleOstralCombatMessages(uint32_t message, void* data) {
    switch (message) {
        case kMsg_ControllerUpdateRecord:
            // Only the pointer is kept, so the record is readable only for as long as its sender
            // keeps it alive.
            mpControllerRecord = data;
            return true;
        case kMsg_OstralCombatIgnored:
            return true;
        case kMsg_DemoGhostStrike: {
            // Demo data and scenarios start a custom move by its id.
            ComboData move;
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
            // A null or short payload leaves uiNode as ComboData set it up, and that move is still
            // tried and logged.
            if (data != nullptr && size >= 4) std::memcpy(&move.uiNode, data, 4);
            const bool started = InitiateCustomCombo(&move);
            VK_LOG("hero", "F%u %s custom node %u started %d", camlog::Frame(), LogName(), move.uiNode, started ? 1 : 0);
            return true;
        }
        case kMsg_PairedObjectEvent: {
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
            if (data == nullptr || size < 4) return true;
            GameObjHandle object = kInvalidGameObjHandle;
            std::memcpy(&object, data, 4);
            AttachGroundWeaponToWeb(object);
            return true;
        }
        default:
            return false;
    }
}

// Copies the ground weapon's source object, places the copy at a bone of the given object and
// parents it there. The source itself is never moved, so each call makes another weapon. If the
// source isn't found or the copy fails, nothing is attached.
void VKOstral::AttachGroundWeaponToWeb(GameObjHandle object) {
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPI3dObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(kCombatModelType, kGroundWeaponTemplate);
    if (source == kInvalidGameObjHandle) return;
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, kGroundWeaponBone);
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetWorldPos(object, nullptr, bone, nullptr, nullptr, nullptr, &pos);
    const GameObjHandle weapon = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    if (weapon == kInvalidGameObjHandle) return;
    gpAPIGameObj->SetPos(weapon, nullptr, nullptr, nullptr, &pos);
    GroundWeaponActivateData activate;
    activate.afPosition[0] = pos.x, activate.afPosition[1] = pos.y, activate.afPosition[2] = pos.z;
    // Sent after SetPos and before AddChild, so the weapon already stands at the bone when its
    // activation runs, and the message carries that same position.
    gpAPILogic->SendMessage(weapon, nullptr, kMsg_Activate, &activate);
    gpAPIGameObj->AddChild(object, nullptr, weapon, nullptr);
}

// ---------------------------------------------------------------------------------------------
// MainOffenseHold (86)

void VKOstral::EnterMainOffenseHold(uint32_t) { mucHoldFlags = uint8_t(mucHoldFlags & ~(kHold_Pulled | kHold_AreaDone)); }

// Runs on every update of the state, so the one-time work of phase 1 is guarded by hold flags,
// which EnterMainOffenseHold clears. Phase 1 does the area attack and the pull, phase 3 moves on
// to the follow-up node, and other phases do nothing.
void VKOstral::UpdateMainOffenseHold(float) {
    const uint32_t element = mStateAnimHelper.GetCurrentPhase();
    if (element == 1) {
        BXVector3 z;
        const BXVector3 p = SelfPos(nullptr, nullptr, &z);
        if ((mucHoldFlags & kHold_AreaDone) == 0) {
            // Set before the attack runs and cleared only on entering the state, so one hold gives
            // one area attack however long phase 1 lasts.
            mucHoldFlags = uint8_t(mucHoldFlags | kHold_AreaDone);
            AoeDataIn area;
            area.cast.vCentre = BUVector3(p.x, p.y, p.z);
            area.cast.fRadius = kAreaRadius;
            area.uiType = 5;
            area.uiMinDamage = 1;
            area.hHitAttacker = mhSelf;
            AoeManager::ExecuteAoe(area);
            VK_LOG("hero", "F%u %s hold area attack", camlog::Frame(), LogName());
        }
        // Has its own flag because TriggerIterativeChargedAttackHit clears it, which allows
        // another pull without another area attack. While an API is absent the flag stays clear,
        // so the pull is tried again on the next update.
        if ((mucHoldFlags & kHold_Pulled) == 0 && gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
            mucHoldFlags = uint8_t(mucHoldFlags | kHold_Pulled);
            // The gathering point lies ahead of the hero: at (1, 0, 2) with z (0, 0, 1) it is (1,
            // 0, 4.5).
            const BXVector3 t = p + z * kPullAhead;
            const float target[3] = {t.x, t.y, t.z};
            uint32_t pulled = 0;
            // Taken by reference, so clearing an entry below removes it from mAreaHits itself and
            // later charged hits skip it too.
            for (GameObjHandle& h : mAreaHits.ahObjects) {
                if (h == kInvalidGameObjHandle) continue;
                uint8_t dead = 0;
                uint32_t enemyClass = 0xFFFFFFFFu;
                // Killed objects are ruled out first, so the two queries go only to objects that
                // still exist. A query that writes nothing leaves its default: not dead, class
                // 0xFFFFFFFF.
                const bool alive = !gpAPIGameObj->IsKilled(h, nullptr);
                if (alive) {
                    gpAPILogic->SendMessage(h, nullptr, kMsg_IsDead, &dead);
                    gpAPILogic->SendMessage(h, nullptr, kMsg_GetEnemyClass, &enemyClass);
                }
                if (!alive || dead != 0 || ostral::IsPullExcludedClass(enemyClass)) {
                    h = kInvalidGameObjHandle;  // dropped from the list
                    continue;
                }
                BUVector3 o(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &o);
                const float object[3] = {o.x, o.y, o.z};
                // Random length from 0.1 to 2.5, so the pulled objects don't all get the same one:
                // a remainder of 0 gives 0.1, 16384 about 1.3 and 32767 gives 2.5. Without the
                // util API it is 0.1.
                const float length = 0.1f + 2.4f * float(gpAPIUtil != nullptr ? gpAPIUtil->Rand() % 32768u : 0u) / 32767.0f;
                float to[3];
                ostral::PullPosition(target, object, length, to);
                gpAPILogic->PostMessage(h, nullptr, kMsg_PullToPoint, to, sizeof to, kPostQueue_Auto);
                const uint8_t one = 1;
                // The 1 posted here is answered by the 0 that TriggerIterativeChargedAttackHit
                // posts to the objects still listed.
                gpAPILogic->PostMessage(h, nullptr, kMsg_WebStunned, &one, 1, kPostQueue_Auto);
                ++pulled;
            }
            VK_LOG("hero", "F%u %s hold pull %u", camlog::Frame(), LogName(), pulled);
        }
    } else if (element == 3) {
        ComboData node;
        // No flag guards this, so the node is forced again on each update spent in phase 3. A
        // lookup that returns 0 forces nothing.
        if (mComboHelper.GetComboNodeInfo(kHoldNode, node) != 0) TryForceCombo(node, true);
    }
}

// Posts a stun value of 0 to each held object that isn't killed. The list is left as it is, so the
// same objects can be pulled again.
void VKOstral::TriggerIterativeChargedAttackHit() {
    if (gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        for (GameObjHandle h : mAreaHits.ahObjects) {
            if (h == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(h, nullptr)) continue;
            const uint8_t zero = 0;
            gpAPILogic->PostMessage(h, nullptr, kMsg_WebStunned, &zero, 1, kPostQueue_Auto);
        }
    }
    // Only the pull is reopened; kHold_AreaDone stays set until the state is next entered.
    mucHoldFlags = uint8_t(mucHoldFlags & ~kHold_Pulled);
}

uint32_t VKOstral::GetIterativeRewardRequiredReward(uint32_t index) { return ostral::IterativeReward(index); }

uint32_t VKOstral::GetIterativeCombatNode(uint32_t level) { return ostral::IterativeNode(level); }

// ---------------------------------------------------------------------------------------------
// Custom moves

bool VKOstral::InitiateCustomCombo(ComboData* combo) {
    // A null combo counts as move 0, which no case takes, so it ends up in the base class.
    const uint32_t move = combo != nullptr ? combo->uiNode : 0;
    // Tells the ability manager which slot is being used. Without a manager it does nothing, and
    // the move still goes ahead.
    auto notifyShot = [](uint32_t slot) {
        if (SpecialAbilityManager::smhMe == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
        uint32_t s = slot;
        gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_StartSpecialAbility, &s);
    };
    switch (move) {
        case 27:
            RequestState(kHeroState_ComboVelkarRush);
            return true;
        case 40:
        case 41:
            // Checked before the notice, so a refused move never starts the ability.
            if (!AbilitySlotReady(3)) return false;
            notifyShot(3);
            return InitiateDefaultCombo(combo);
        case 42:
            if (!AbilitySlotReady(3)) return false;
            notifyShot(3);
            RequestState(kState_MainOffenseHold);
            return true;
        // Enters the same hold as move 42, but neither checks nor starts an ability slot.
        case 117:
            RequestState(kState_MainOffenseHold);
            return true;
        case 67:
            RequestState(kHeroState_WebStrikeEvade);
            return true;
        case 70:
            RequestState(kHeroState_WebStrikePunchPerch);
            return true;
        case 71:
            RequestState(kHeroState_AerialWebStrikeSlam);
            return true;
        case 85:
        case 86:
        case 87:
            // With slot 4 ready the move becomes a hypershot. Otherwise it falls back to an
            // ordinary web shot node: 85 gives 75, 86 gives 76 and 87 gives 77. Either way the
            // move counts as taken.
            if (AbilitySlotReady(4)) {
                // The flag and the node are set before the shot is requested, so anything the
                // request runs already sees them.
                SetHypershotPending(true);
                muiWebShotNode = move;
                mWebshotModule.RequestNewShot();
            } else {
                TryTriggerWebshot(75 + (move - 85));
            }
            return true;
        default:
            return DemoHeroVK::InitiateCustomCombo(combo);
    }
}

// ---------------------------------------------------------------------------------------------
// Animation events

int32_t VKOstral::HandleAnimEvent(void* data) {
    if (data != nullptr) {
        AnimEvent_MsgData event;
        std::memcpy(&event, data, sizeof event);
        switch (event.uiEventId) {
            case kIgnoredEvent:
                // Returning 1 without acting keeps the event from reaching the base class.
                return 1;
            case kEvent_Aoe:
                TriggerAOE(GetCurrentMove());
                return 1;
            case kEvent_StrikeFlag:
                mbWebStrikeEvent = true;
                return 1;
            case kEvent_AirWebShot:
                mbAirWebShot = true;
                return 1;
            case kEvent_ParentDetonate:
                if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
                    // The event's data is the CRC of an object, but the explode message goes to
                    // that object's parent. If the object or its parent isn't found, nothing is
                    // sent and the event still counts as handled.
                    const GameObjHandle named = gpAPIGameObj->FindGameObjFromCRC(kCombatModelType, event.uiData);
                    const GameObjHandle parent = named != kInvalidGameObjHandle ? gpAPIGameObj->GetParent(named, nullptr) : kInvalidGameObjHandle;
                    if (parent != kInvalidGameObjHandle) gpAPILogic->SendMessage(parent, nullptr, kMsg_Explode, nullptr);
                }
                return 1;
            default:
                break;
        }
    }
    // Reached by null data and by events that no case above takes.
    return DemoHeroVK::HandleAnimEvent(data);
}
