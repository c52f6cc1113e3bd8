// The enemy base: a hit that reached the enemy is ignored, blocked, absorbed or taken; a taken
// hit costs health (the difficulty's factor applied), makes the attacker the target, records its
// effect for later and chooses the hurt state. Also the block filters enemy classes install and
// the filters of their attacks.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Platform/Os/Log.h"

namespace {

// An element of a data record's array: a 12-byte header, then the value.
constexpr uint32_t kArgElementBytes = 16, kArgValueOffset = 12;

// While one of these states runs, CanBeHit accepts a hit only from the object the player controls,
// so a bystander cannot interrupt the grab.
constexpr uint32_t kStateGuardedStates[] = {BaseEnemy::kState_GrabbedLift, BaseEnemy::kState_Grabbed, BaseEnemy::kState_GrabbedThrowIn,
                                            BaseEnemy::kState_GrabbedThrow, BaseEnemy::kState_WebGrabbed};

// The bit of an index in a mask; an index of the mask's width or more has none.
bool HasBit(uint32_t mask, uint32_t index, uint32_t width) {
    // The width test must come before the shift, since shifting a 32-bit value by 32 or more is
    // undefined in C++. A type of 40 therefore answers false rather than reading a random bit.
    return index < width && (mask >> index) & 1u;
}

// An exact zero vector counts as "not given". A vector holding a NaN is not zero, which is why
// HandleHit asks IsFinite as well.
bool IsZero(const float (&v)[3]) {
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

bool IsFinite(const float (&v)[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Gives 0 for an invalid handle or without the game object API, so callers can compare groups
// without testing the handle first.
uint32_t GroupIdOf(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr ? gpAPIGameObj->GetGroupId(h, nullptr) : 0;
}

// Falls back to the world origin, so a caller cannot tell a missing object from one that stands
// there.
BXVector3 PosOf(GameObjHandle h) {
    BXVector3 p(0.0f, 0.0f, 0.0f);
    if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

}  // namespace

// Compares squared distances, which gives the same order without a square root. The strict test
// keeps the lower index on a tie: squares 4, 1 and 1 give index 1. The result is -1 for an empty
// list or when no square is below the starting bound.
int32_t BaseEnemy::NearestHitZone(const BXVector3* zones, uint32_t count, const BXVector3& point) {
    int32_t best = -1;
    float bestSq = 3e37f;
    for (uint32_t i = 0; i < count; ++i) {
        const BXVector3 d = zones[i] - point;
        const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
        if (sq < bestSq) {
            bestSq = sq;
            best = int32_t(i);
        }
    }
    return best;
}

// Multiplies the damage by the factor listed for the current difficulty and drops the fraction: 15
// with a factor of 1.5 is 22.5 and costs 22. Without a record, or with a factor that is not
// finite, the factor is 1.
uint32_t BaseEnemy::ScaledHitDamage(int32_t damage) const {
    if (damage <= 0) return 0;
    float factor = 1.0f;
    const camparams::Reader extra(DataRecord(muiExtraDataCRC));
    if (extra.Valid()) {
        const uint32_t difficulty = gpAPILogic != nullptr ? (gpAPILogic->GetMultiValueState(0) & 0xFFFFu) : 0;
        uint32_t count = 0;
        // This call is made for the count alone. A zero count means there is no list, which is
        // accepted silently; a list that ends before the difficulty's index is logged once.
        extra.ArrayElement(kOffExtraDamageFactors, 0, kArgElementBytes, &count);
        const uint32_t at = extra.ArrayElement(kOffExtraDamageFactors, difficulty, kArgElementBytes, nullptr);
        if (at != 0) {
            factor = extra.F32(at + kArgValueOffset, 1.0f);
            if (!std::isfinite(factor)) factor = 1.0f;
        } else if (count != 0 && !mbDamageFactorLogged) {
            // A list too short for the difficulty: the plain damage.
            const_cast<BaseEnemy*>(this)->mbDamageFactorLogged = true;
            VK_LOG("enemy", "F%u %s no damage factor for difficulty %u (%u listed): 1.0", camlog::Frame(), LogName(), difficulty,
                   count);
        }
    }
    const float scaled = factor * float(damage);
    // A zero or negative factor ends here. Converting a negative float to an unsigned integer
    // would be undefined.
    if (!(scaled > 0.0f)) return 0;
    // 4294967040 is the largest float below 2^32 and equals 0xFFFFFF00. Larger products are
    // clamped to it because they would not fit the conversion.
    return scaled >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(scaled);
}

// Works on a copy, because the filters, the death handling and ApplyHitEffect may rewrite the
// hit's type or force, and the hurt state is chosen from the rewritten values. The outcome stays
// "ignored" until a later stage replaces it. Retargeting comes before the block test, so a blocked
// or absorbed hit still draws the enemy to its attacker.
void BaseEnemy::HandleHit(const HitData& received, HitDataResult& result) {
    HitData hit = received;
    AIKnowledgeBank& bank = mKnowledgeBank;
    result.uiWord = hit.uiTagValue;
    result.ucCode = kOutcome_Ignored;
    result.uiAttachment = 0;
    result.uiBone = 0;  // the damage dealt
    auto logOutcome = [&](uint32_t damage) {
        VK_LOG("enemy", "F%u %s took %u dmg %u health %u/%u outcome %u", camlog::Frame(), LogName(), hit.uiType, damage,
               bank.muiHealth, bank.muiMaxHealth, uint32_t(result.ucCode));
    };
    // The early exits here and below return before a position or direction is written to the
    // result.
    if (IsTemplate() || gpAPIGameObj == nullptr) return;
    if ((gpAPIGameObj->GetGroupMask(mhOwnObject, nullptr) & kHittableGroup) == 0) return logOutcome(0);
    // Both bits must be set. With type mask 0x4 and subtype mask 0x1, type 2 with effect 0 is
    // ignored, while type 2 with effect 1 goes on.
    if (HasBit(mHitHelper.muiIgnoreTypeMask, hit.uiType, 32) && HasBit(mHitHelper.musIgnoreSubtypeMask, hit.uiEffect, 16)) {
        return logOutcome(0);
    }
    // Where it landed: a missing (or damaged) position is the body bone's, a missing direction
    // the body bone's forward axis.
    BUVector3 boneAt(0.0f, 0.0f, 1.0f), bonePos = OwnPos();
    if (muiBodyBone != kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(mhOwnObject, nullptr, muiBodyBone, nullptr, nullptr, &boneAt, &bonePos);
    } else {
        boneAt = OwnForward();
        bonePos.y += 1.0f;
    }
    // The position is repaired in the copy, so the hit zone search below and the filters see the
    // repaired one. The replacement direction goes into the result alone, and hit.afDirection
    // keeps what was received.
    if (IsZero(hit.afOrigin) || !IsFinite(hit.afOrigin)) {
        hit.afOrigin[0] = bonePos.x, hit.afOrigin[1] = bonePos.y, hit.afOrigin[2] = bonePos.z;
    }
    if (IsZero(hit.afDirection) || !IsFinite(hit.afDirection)) {
        result.afDirection[0] = boneAt.x, result.afDirection[1] = boneAt.y, result.afDirection[2] = boneAt.z;
    } else {
        std::memcpy(result.afDirection, hit.afDirection, 12);
    }
    const BXVector3 origin(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]);
    std::memcpy(result.afPosition, hit.afOrigin, 12);
    std::memcpy(result.afOffset, hit.afOrigin, 12);
    if (muiHitZoneCount > 0 && gpAPI3dObj != nullptr) {
        BXVector3 zones[kMaxHitZones];
        // The zone array on the stack has kMaxHitZones entries, so a larger count is cut to fit.
        const uint32_t n = muiHitZoneCount < kMaxHitZones ? muiHitZoneCount : kMaxHitZones;
        for (uint32_t i = 0; i < n; ++i) {
            zones[i] = OwnPos();
            gpAPI3dObj->BoneGetWorldPos(mhOwnObject, nullptr, maHitZoneBones[i], nullptr, nullptr, nullptr, &zones[i]);
        }
        // The reported position snaps to the closest zone's bone. If no zone qualifies, the hit
        // point and attachment 0 set earlier remain.
        const int32_t z = NearestHitZone(zones, n, origin);
        if (z >= 0) {
            result.uiAttachment = uint32_t(z);
            std::memcpy(result.afPosition, &zones[z].x, 12);
            std::memcpy(result.afOffset, &zones[z].x, 12);
        }
    }
    mbWasPulled = false;
    {
        const camparams::Reader extra(DataRecord(muiExtraDataCRC));
        const float lo = extra.F32(kOffExtraHitRandomMin, 0.0f), hi = extra.F32(kOffExtraHitRandomMax, 0.0f);
        // A random value is drawn only from a finite range with hi above lo; otherwise the lower
        // bound is used, so 0.4 and 0.4 give 0.4.
        mfHitRandom = std::isfinite(lo) && std::isfinite(hi) && hi > lo ? MathUtil::RandNbrf(lo, hi) : lo;
    }
    // Asked before the retargeting, so a refused hit does not change whom the enemy is after.
    if (!CanBeHit(hit)) return logOutcome(0);
    // The attacker becomes the target: always a hero (unless a hero already is), anyone else
    // only when hostile.
    const GameObjHandle current = bank.mpTarget != nullptr ? bank.mpTarget->hTarget : kInvalidGameObjHandle;
    if (hit.hAttacker != kInvalidGameObjHandle && hit.hAttacker != current) {
        const camparams::Reader extra(DataRecord(muiExtraDataCRC));
        uint32_t hostileCount = 0;
        extra.ArrayElement(kOffExtraHostileClasses, 0, kArgElementBytes, &hostileCount);
        bool retarget = false;
        if (GroupIdOf(hit.hAttacker) == kHeroGroupId) {
            // When a hero is already the target, another hero takes over only if IsMyEnemy accepts
            // him.
            retarget = GroupIdOf(current) != kHeroGroupId || EnemyUtil::IsMyEnemy(hit.hAttacker, hostileCount);
        } else {
            retarget = EnemyUtil::IsMyEnemy(hit.hAttacker, hostileCount);
        }
        if (retarget) {
            mbAggressorLock = false;
            if (bank.mpTarget != nullptr) bank.mpTarget->hTarget = hit.hAttacker;
            SetAgressive(true);
        }
    }
    // Blocked by the masks (and the filter, when one is set) or by the effect.
    bool blocked = false;
    // Once both masks match, the filter has the last word and the effect test is not consulted. A
    // filter that lets the hit through may still have weakened it, as CheckBlock_AttackerInFront
    // does.
    if (HasBit(mHitHelper.muiBlockTypeMask, hit.uiType, 32) && HasBit(mHitHelper.musBlockSubtypeMask, hit.uiEffect, 16)) {
        blocked = mHitHelper.mpfnBlockFilter == nullptr || mHitHelper.mpfnBlockFilter(hit, mHitHelper.mhOwner);
    } else {
        blocked = IsHitEffectBlocked(hit);
    }
    if (blocked) {
        result.ucCode = kOutcome_Blocked;
        if ((bank.muiLastHitFlags & kHitFlag_NoReward) != 0) TryPlayGrunt(8, false);
        if (mbBlockOnHit) SetNextHurtState(kState_Block, kMainLayer);
        return logOutcome(0);
    }
    // Here a filter answering true swallows the hit. Blocked hits have already returned, so the
    // filter does not see them.
    if (mHitHelper.mpfnDamageFilter != nullptr && mHitHelper.mpfnDamageFilter(hit, mHitHelper.mhOwner)) {
        result.ucCode = kOutcome_Absorbed;
        TryPlayGrunt(16, false);
        return logOutcome(0);
    }
    result.ucCode = kOutcome_Damaged;
    // Overwritten by each hit that gets this far, so at death it names the one who struck last.
    // CheckDeathRelatedChallenges depends on that.
    mhKiller = hit.hAttacker;
    TriggerGlow();
    uint32_t damage = ScaledHitDamage(hit.iDamage);
    // The damage is dropped but the hit still counts as taken: its effect and hurt reaction follow
    // below.
    if (CheckStopLosingHealthToGoStun(damage, hit)) damage = 0;
    bool alive = true;
    if ((hit.uiFlags & kHitFlag_NoHealthLoss) == 0) {
        // Damage equal to the health kills. With 30 health left, a hit of 50 is cut to 30, so the
        // result reports the health really lost.
        if (damage < bank.muiHealth) {
            bank.muiHealth -= damage;
            bank.mfRegenTime = 0.0f;
        } else {
            damage = bank.muiHealth;
            bank.muiHealth = 0;
            alive = false;
        }
    }
    // Has to run after the health reached 0, which it tests, and before the reaction is chosen,
    // because it may change hit.uiType.
    if (!alive) {
        bool killedNormally = false;
        HandleEnemyLastHitsBeforeDeath(hit, &killedNormally);
    }
    result.uiBone = damage;
    if ((bank.muiLastHitFlags & kHitFlag_NoReward) != 0) TryPlayGrunt(8, false);
    logOutcome(damage);
    // Must precede ChooseNextHurtState: it may turn the hit into type 14, and it stores the
    // pending effect which that method can play at once.
    ApplyHitEffect(hit);
    ChooseNextHurtState(hit);
    // A next state that differs from the current one means the hit caused a change of state, so
    // the weapons in use are told to stop.
    if (GetNextState(kMainLayer) != GetCurrentState(kMainLayer) && gpAPILogic != nullptr) {
        for (uint32_t w = 0; w < 4; ++w) {
            if (mhWeapons[w] == kInvalidGameObjHandle) continue;
            uint32_t one = 1;
            gpAPILogic->SendMessage(mhWeapons[w], nullptr, kMsg_WeaponModeStop, &one);
        }
    }
}

bool BaseEnemy::CanBeHit(const HitData& hit) const {
    if ((mucFlags & kFlag_Invincible) != 0) return false;
    if (mbImmuneToType13 && hit.uiType == 13) return false;
    const uint32_t s = GetCurrentState(kMainLayer);
    if (s == kState_DeathIn || s == kState_Dead || s == kState_OnGround || s == kState_WebStrikeCounter) return false;
    for (const uint32_t g : kStateGuardedStates) {
        // The validity test matters when the player controls nothing: two invalid handles would
        // otherwise compare equal and let the hit in.
        if (s == g) return hit.hAttacker != kInvalidGameObjHandle && hit.hAttacker == PlayerData::GetObjControlled();
    }
    return true;
}

// Covers web hits with tag 75 or 76 against four meta classes. The same classes do not block a web
// hit with tag 77 here.
bool BaseEnemy::IsHitEffectBlocked(const HitData& hit) const {
    if (hit.uiEffect != kHitEffect_Web || (hit.uiTagValue != 75 && hit.uiTagValue != 76)) return false;
    const uint32_t meta = mKnowledgeBank.GetEnemyMetaClass();
    return meta == 6 || meta == 2 || meta == 4 || meta == 12;
}

// Records the effect instead of playing it; HandleCurrentHitEffect plays it once the hurt allows.
// A new effect other than web replaces one still waiting, while web hits are counted until a
// threshold is reached.
void BaseEnemy::ApplyHitEffect(HitData& hit) {
    if (hit.uiEffect == kHitEffect_None) return;
    if (hit.uiEffect != kHitEffect_Web) {
        muiPendingHitEffect = hit.uiEffect;
        muiPendingHitEffectParam = hit.uiWord;
        return;
    }
    mfWebHitTimer = 0.0f;
    const uint32_t c = ++muiWebHitCount;
    const uint32_t m = hit.uiTagValue;
    // A set bit closes that reaction. UpdateCombatStunned clears both bits, together with the hit
    // count, when a stun runs out.
    const bool impaleOpen = (muiCombatFlags & 0x80000000u) == 0, blindOpen = (muiCombatFlags & 0x20000000u) == 0;
    uint32_t param = 0;
    // Impaling is tested first and wins when both thresholds are met. With tag 90, a blind
    // threshold of 3 and an impale threshold of 5, the third hit blinds and the fifth impales. It
    // changes the type instead of storing an effect, so ChooseNextHurtState goes to the impale
    // state.
    if (m >= 85 && c >= muiWebHitsToImpale && impaleOpen) {
        hit.uiType = 14;
        return;
    } else if (m >= 76 && c >= muiWebHitsToBlind && blindOpen) {
        param = 2;
    } else if (m == 75 && c >= muiWebHitsToBlind && blindOpen) {
        param = 1;
    } else {
        return;
    }
    muiPendingHitEffect = kHitEffect_Web;
    muiPendingHitEffectParam = param;
}

void BaseEnemy::HandleCurrentHitEffect() {
    const AIKnowledgeBank& bank = mKnowledgeBank;
    if (bank.muiHealth == 0) {
        if (!IsDying() && bank.mbOnGround != 0) SetNextState(kState_DeathIn, kMainLayer);
        return;
    }
    // Returns before the pending effect is taken, so an airborne enemy keeps it for a later call.
    if (bank.mbOnGround == 0) return;
    const uint32_t e = muiPendingHitEffect;
    muiPendingHitEffect = kHitEffect_None;
    if (e == kHitEffect_Web) {
        SetNextState(kState_WebBlinded, kMainLayer);
    } else if (e == kHitEffect_Stun) {
        // Time left over from an interrupted stun is kept: with 1.2 remaining, the stun goes on
        // from 1.2 rather than starting at full length.
        if (!(mfStunTime > 0.0f)) {
            const camparams::Reader extra(DataRecord(muiExtraDataCRC));
            mfStunTime = extra.F32In(kOffExtraStunTime, 3.0f, 0.0f, 600.0f);
        }
        SetNextState(kState_CombatStunned, kMainLayer);
    } else if (e == kHitEffect_Mesmerise) {
        SetNextState(kState_CombatMezzed, kMainLayer);
    }
}

// Settles what a death brings, then tells the hero or the enemy itself. A normal kill gives the
// rewards; any other kill closes the enemy to further hits and may change the type, which decides
// the final hurt state.
void BaseEnemy::HandleEnemyLastHitsBeforeDeath(HitData& hit, bool* killedNormally) {
    *killedNormally = false;
    if (mbInEnemyGroup) {
        EnemyGroupManager::UnregisterEnemy(mhOwnObject, EnemyGroupManager::kList_Combat);
        mbInEnemyGroup = false;
    }
    // Type 13 becomes 14, which leads to the impale state, and by taking this branch the kill
    // gives no rewards.
    if (hit.uiType == 13) {
        hit.uiType = 14;
    } else if (mKnowledgeBank.muiHealth == 0 && (hit.uiFlags & kHitFlag_NoReward) == 0) {
        *killedNormally = true;
        SpawnVelkarEssence();
        RewardActionFigure();
        DropCurrentWeapon();
    }
    // Read after the enemy left the combat list above, so it does not count itself among those
    // remaining.
    const bool remaining = EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies != 0;
    if (GroupIdOf(hit.hAttacker) == kHeroGroupId && !mbNoKillNotice && gpAPILogic != nullptr) {
        GameObjHandle self = mhOwnObject;
        if (*killedNormally) {
            if (!mbLastEnemyReported && !remaining) {
                mbLastEnemyReported = true;
                gpAPILogic->SendMessage(hit.hAttacker, nullptr, kMsg_EnemyKilledFreezeFrame, &self);
            }
        } else {
            // Without this group HandleHit ignores whatever strikes the body afterwards.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(mhOwnObject, nullptr, kHittableGroup);
            DeactivateTargeting();
            if (!remaining) {
                if (!mbDeathReported) {
                    mbDeathReported = true;
                    const bool special = hit.uiType == 13 || hit.uiType == 14;
                    gpAPILogic->SendMessage(hit.hAttacker, nullptr,
                                            special ? kMsg_EnemyKilledLightFreezeFrame : kMsg_EnemyKilledHeavyFreezeFrame, &self);
                }
            } else if (hit.uiType == 3 || hit.uiType == 7 || hit.uiType == 8) {
                // While other enemies remain, a launch (3) or a hit of type 7 or 8 ends as type 6,
                // for which ChooseNextHurtState picks a knock-back.
                hit.uiType = 6;
            } else if (hit.uiType != 4 && hit.uiType != 5 && hit.uiType != 6 && hit.uiType != 13 && hit.uiType != 14) {
                // Reached by the types not named above, such as 2 or 10. The flag is set even when
                // mbNoSelfDeathNotice holds the message back.
                mbDeathNoticePosted = true;
                if (!mbNoSelfDeathNotice) gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_SelfDeathNotice, nullptr, 0, kPostQueue_Auto);
            }
        }
    }
    if (mhCarriedKey != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        GameObjHandle self = mhOwnObject;
        gpAPILogic->SendMessage(mhCarriedKey, nullptr, kMsg_CarrierDied, &self);
        // Forgetting the key makes sure it hears of the carrier's death once, even if this method
        // runs again.
        mhCarriedKey = kInvalidGameObjHandle;
    }
    if (!mbDeathChallengesChecked) {
        CheckDeathRelatedChallenges();
        mbDeathChallengesChecked = true;
    }
}

void BaseEnemy::CheckDeathRelatedChallenges() {
    if (GroupIdOf(mhKiller) == kHeroGroupId) BaseAI::CheckDeathRelatedChallenges();
}

// Reacts when a shot strikes another member of the enemy's own group who is not its target: both
// the enemy and its ranged weapon are told to stop shooting.
void BaseEnemy::HandleRangeAttackHit(GameObjHandle victim) {
    const GameObjHandle current = mKnowledgeBank.mpTarget != nullptr ? mKnowledgeBank.mpTarget->hTarget : kInvalidGameObjHandle;
    if (GroupIdOf(victim) != kGroupId || victim == current || muiWeaponKind != kWeaponKind_Ranged || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(mhOwnObject, nullptr, kMsg_StopShooting, nullptr);
    if (mhWeapons[kWeaponKind_Ranged] != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(mhWeapons[kWeaponKind_Ranged], nullptr, kMsg_StopShooting, nullptr);
    }
}

// Blocks when the owner faces the source of the hit. The difference runs from the source to the
// owner, so facing it gives a negative dot product: an owner at the origin looking along +z with a
// source at z 5 gets -5 and blocks, while z -5 gives +5. A source exactly to the side gives 0 and
// is not blocked.
bool BaseEnemy::CheckBlock_AttackerInFront(HitData& hit, const GameObjHandle& owner) {
    const bool byAttacker = hit.uiType == 12 || hit.uiType == 13 || hit.uiType == 14;
    const BXVector3 reference = PosOf(byAttacker ? hit.hAttacker : hit.hSource);
    BXVector3 front(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(owner, nullptr, nullptr, nullptr, &front, nullptr);
    const BXVector3 d = PosOf(owner) - reference;
    if (d.x * front.x + d.y * front.y + d.z * front.z < 0.0f) return true;
    // A hit from behind or the side gets through but weaker: the push-back (5) becomes a small
    // flinch (2). The change reaches HandleHit through the reference.
    if (hit.uiType == 5) {
        hit.uiType = 2;
        hit.fForce = 0.5f;
    } else if (hit.uiType == 2) {
        hit.fForce = 0.5f;
    }
    return false;
}

// A guard break returns before the facing test, so it is neither blocked nor weakened by it.
bool BaseEnemy::CheckBlock_GuardBreaker(HitData& hit, const GameObjHandle& owner) {
    if (hit.uiEffect == kHitEffect_GuardBreak) return false;
    return CheckBlock_AttackerInFront(hit, owner);
}

bool BaseEnemy::CheckDamage_HeroOnly(HitHelper_CallBackData* info, HitData&) {
    return info != nullptr && GroupIdOf(info->hHitObject) == kHeroGroupId;
}

bool BaseEnemy::CheckDamage_NoEnemyDamage(HitHelper_CallBackData* info, HitData&) {
    return info != nullptr && GroupIdOf(info->hHitObject) != kGroupId;
}

// Tests whether the victim lies within 45 degrees (0.785398 radians) to either side of the
// attacker's front. A victim 3 ahead and 2 aside is at about 34 degrees and inside; 2 ahead and 3
// aside is at about 56 and outside. The callback's owner stands in when the hit names no attacker.
bool BaseEnemy::CheckDamage_DoConeDamage(HitHelper_CallBackData* info, HitData& hit) {
    if (info == nullptr || gpAPIGameObj == nullptr) return false;
    const GameObjHandle attacker = hit.hAttacker != kInvalidGameObjHandle ? hit.hAttacker : info->hOwner;
    BXVector3 front(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->GetPos(attacker, nullptr, nullptr, nullptr, &front, nullptr);
    const BXVector3 to = PosOf(info->hHitObject) - PosOf(attacker);
    const float angle = MathUtil::Get2DVectorAngle(front, to, BXVector3(0.0f, 1.0f, 0.0f));
    return std::fabs(angle) < 0.785398f;
}
