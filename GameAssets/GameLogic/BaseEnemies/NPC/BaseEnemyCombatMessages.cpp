// The enemy base: the combat requests and queries it answers (freezes and forced idles, targets
// lost, projectiles, the drop from high above the ground), the spawn and corpse notices, and the
// key it may carry. The combat behaviour behind them comes later; until then the operations they
// call answer neutrally.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"

namespace {

constexpr uint32_t kHitGroupMask = 32;

void WriteAnswer(void* data, uint32_t size, const void* answer, uint32_t bytes) {
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < bytes)) return;
    std::memcpy(data, answer, bytes);
}

}  // namespace

float BaseEnemy::KnockbackDistance() const {
    // The knock-back's first animation (entry 30 on the ground, 21 in the air): how far its move
    // bone ends from where it began on the ground plane.
    const uint32_t cue = ResolveAnimSet(mKnowledgeBank.mbOnGround != 0 ? kAnimKnockBackGround : kAnimKnockBackAir);
    if (cue == 0xFFFFFFFFu || gpAPIAnimation == nullptr) return 0.0f;
    ResourceHandle anims[kKnockbackAnims];
    if (gpAPIAnimation->AnimCueResourceGetAnims(cue, kKnockbackAnims, anims) == 0) return 0.0f;
    BUVector3 end(0.0f, 0.0f, 0.0f);
    if (gpAPIAnimation->AnimationGetMoveBoneFinalPosition(anims[0], &end, nullptr) == 0) return 0.0f;
    const float d = end.x == 0.0f ? end.z : end.z == 0.0f ? end.x : std::sqrt(end.x * end.x + end.z * end.z);
    return std::isfinite(d) ? d : 0.0f;
}

bool BaseEnemy::HandleCombatAndLifeMessage(uint32_t message, void* data, uint32_t size, int32_t* result) {
    const bool sized = size != GLPostedMessage::kUnknownSize;
    auto has = [&](uint32_t need) { return data != nullptr && (!sized || size >= need); };
    // An optional payload: absent (no data or none sent), or whole.
    auto absent = [&] { return data == nullptr || (sized && size == 0); };
    auto word = [&] {
        uint32_t w = 0;
        std::memcpy(&w, data, 4);
        return w;
    };
    auto seconds = [&](float none) {
        float s = none;
        if (has(4)) std::memcpy(&s, data, 4);
        return std::isfinite(s) ? s : none;
    };
    const uint32_t state = GetCurrentState(kMainLayer);
    *result = 1;
    switch (message) {
        case kMsg_PlayGrunt:
            if (has(4)) TryPlayGrunt(word(), false);
            return true;
        case kMsg_AlertedByOthers:
            mThreatSensor.SetAlertedByOthers();
            return true;
        case kMsg_ForceCombatIdle:  // the freeze while a combo or web strike runs on the enemy
            if (!absent() && !has(4)) return true;
            if (!IsDying()) SetForcedToCombatIdle(seconds(0.0f), true);
            return true;
        case kMsg_ReleaseCombatIdle:  // the combo ended or took another target
            SetForcedToCombatIdle(0.0f, false);
            return true;
        case kMsg_ForceCombatIdleFor:
            if (!absent() && !has(4)) return true;
            mfForcedIdleTime = seconds(kForcedIdleForever);
            mbForcedIdleRequested = true;
            SetNextState(kState_CombatForcedIdle, kMainLayer);
            return true;
        case kMsg_CancelForcedIdle:
            mbForcedIdleRequested = false;
            mfForcedIdleTime = 0.0f;
            return true;
        case kMsg_CombatTargetLost:
            FindNewBestTarget();
            return true;
        case kMsg_HeroDiedNearby:  // taunt and cheer
            if (mKnowledgeBank.mbOnGround != 0 && mKnowledgeBank.muiHealth != 0 && (CanCheer() || CanTaunt())) {
                SetNextState(kState_ForceTauntAndCheer, kMainLayer);
            }
            *result = kMessageToBase;
            return true;
        case kMsg_RangeAttackHit:
            if (has(4)) HandleRangeAttackHit(word());
            return true;
        case kMsg_DropIfHighAboveGround:
            if (!mbHighAboveGround) return true;
            mTargeting.UnregisterTarget(0);
            if (gpAPILogic != nullptr) {
                const GameObjHandle hero = PlayerData::GetObjControlled();
                if (hero != kInvalidGameObjHandle) gpAPILogic->SendMessage(hero, nullptr, kMsg_EnemyDroppedFromHigh, nullptr);
                gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_FallToGround, nullptr, 0, kPostQueue_Auto);
            }
            return true;
        case kMsg_QueryIsAttacking: {
            const uint8_t attacking = (muiCombatFlags & kCombatFlag_Attacking) != 0 ? 1 : 0;
            WriteAnswer(data, size, &attacking, 1);
            return true;
        }
        case kMsg_QueryWebStrikeRaycast: {
            const uint8_t needed = CheckRaycastNeededBeforeWebStrike() ? 1 : 0;
            WriteAnswer(data, size, &needed, 1);
            return true;
        }
        case kMsg_CanBeGrabbed: {
            const uint8_t can = CanBeGrabbed() ? 1 : 0;
            WriteAnswer(data, size, &can, 1);
            return true;
        }
        case kMsg_QueryKnockbackDistance: {
            const float distance = KnockbackDistance();
            WriteAnswer(data, size, &distance, 4);
            return true;
        }
        case kMsg_QuerySpawner:
            WriteAnswer(data, size, &mhSpawner, 4);
            return true;
        case kMsg_PreSpawn:
            // Out of the hit group until the spawn places it, its weapon shown.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, kHitGroupMask);
            ToggleWeapon(true);
            return true;
        case kMsg_FadeOutCorpse:
            if (state != kState_Dead) return true;
            OpacityManager::ChangeObjectOpacity(mhOwnObject, 0.0f, kCorpseFadeSeconds, true, false);
            mfCorpseTime = 0.0f;
            mbCorpseWaiting = false;
            mbCorpseFading = true;
            return true;
        case kMsg_KeyAttached:
        case kMsg_KeyDetached:
            if (!has(4)) return *result = 0, true;
            if (message == kMsg_KeyAttached) {
                // The sense ability shows the enemy as carrying a key.
                mhCarriedKey = word();
                SendSenseRecord(kMsg_UpdateVelkarSenseObject, kSenseKind_CarriedKey, {0, 1, 1, 0, 0});
            } else if (word() == mhCarriedKey) {
                mhCarriedKey = kInvalidGameObjHandle;
            }
            *result = kMessageToBase;
            return true;
        case kMsg_SwingAnchorTaken: {  // for the weapon in hand, which answers it (0 without one)
            const uint32_t none = 0;
            WriteAnswer(data, size, &none, 4);
            const GameObjHandle inHand = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
            if (muiWeaponKind != 0 && inHand != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(inHand, nullptr, message, data);
            }
            return true;
        }
        case kMsg_CorpseExpired: {
            // The extra data's actions for the corpse's end, then the kill.
            const void* extra = DataRecord(muiExtraDataCRC);
            const camparams::Reader r(extra);
            if (r.Valid() && r.Size() >= kOffExtraCorpseActions + 4) {
                const uint8_t* begin = static_cast<const uint8_t*>(extra);
                const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(begin + kOffExtraCorpseActions);
                TriggerUtil::SendActions(*actions, nullptr, begin, begin + r.Size());
            }
            [[fallthrough]];
        }
        case kMsg_StopAndRemove:  // the kill: a carried key stays in the level
            KillWeapon(false);
            if (mhCarriedKey != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(mhCarriedKey, nullptr);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
            return true;
        default:
            return false;
    }
}
