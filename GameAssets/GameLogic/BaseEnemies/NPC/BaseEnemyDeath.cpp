// The enemy base: the dying animation, the corpse that fades once a newer corpse exists, death by
// a long fall, and the rewards of a death (essence orbs, an action figure for the hero's kills,
// the special ability's energy and the time-paradox flux), each once per life.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/NotificationsManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

// EnterDead takes the corpse out of both of these groups at once. EnterDeathIn removes
// kHittableGroup earlier, when the dying animation starts.
constexpr uint32_t kHitGroupMasks = 0x20 | 0x100;
constexpr uint32_t kCollisionFlag_Body = 0x1000;
// Both are drops in world height measured from mvFallStart. The credit must stay below the rebase,
// since FallStep tests the rebase first and returns there.
constexpr float kFallCredit = 8.0f, kFallRebase = 10.0f;
constexpr uint32_t kMetaClass_FadesAtOnce = 14;

// The essence table's records: the enemy class in the fourth word, then four counts.
constexpr uint32_t kEssenceRecordBytes = 32, kEssenceClassOffset = 12, kEssenceCountsOffset = 16;
// The tables are a GLArgArray after their block's header; a figure entry is a 12-byte header and
// the unlock identifier.
constexpr uint32_t kTableArray = 12, kFigureElementBytes = 16, kFigureValueOffset = 12;

// Pairs an enemy class with its index in the figure table. Both are bytes, so neither a class nor
// an index can pass 255.
struct FigureRow {
    uint8_t ucClass;
    uint8_t ucFigure;
};
constexpr FigureRow kFigures[] = {{1, 2},   {2, 4},   {3, 10},  {4, 7},   {5, 9},   {7, 13},  {8, 16},
                                  {9, 19},  {10, 14}, {11, 6},  {12, 12}, {13, 17}, {15, 18}, {16, 3},
                                  {17, 15}, {26, 8},  {27, 5},  {28, 11}, {29, 32}};

}  // namespace

// Linear search of kFigures: class 3 gives 10, while class 6 has no row and gives -1.
// RewardActionFigure uses the result as an element index, so it must reject the negative value
// before converting it to unsigned.
int32_t BaseEnemy::ActionFigureIndex(uint32_t enemyClass) {
    for (const FigureRow& r : kFigures) {
        if (r.ucClass == enemyClass) return r.ucFigure;
    }
    return -1;
}

// Called from both EnterDeathIn and EnterDead, so that a death reaching the dead state by another
// route still pays out. mbEssenceSpawned makes the second call do nothing.
void BaseEnemy::SpawnVelkarEssence() {
    if (mbEssenceSpawned) return;
    // The energy bonus is held back while the lowest bit of the current ability mask is set. The
    // flux below does not depend on that bit.
    if ((SpecialAbilityManager::smCurrentUsedAbility & 1) == 0 && SpecialAbilityManager::smhMe != kInvalidGameObjHandle &&
        gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_AddSpecialEnergyBonus, nullptr);
    }
    if (mbGivesTimeFlux && TimeParadoxManager::smhMyHandle != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        const camparams::Reader extra(DataRecord(muiExtraDataCRC));
        // Falls back to 0 when the extra data cannot supply the value; the message is still sent
        // with that 0.
        uint32_t flux = extra.U32(kOffExtraTimeFlux, 0);
        gpAPILogic->SendMessage(TimeParadoxManager::smhMyHandle, nullptr, kMsg_AddFlux, &flux);
    }
    // Set before the lookups that can fail, so a class without a record, or a level without a
    // launcher, is not tried again in EnterDead and the bonus and flux above are not sent twice.
    mbEssenceSpawned = true;
    BUVector3 at = OwnPos();
    // The orbs start at the body bone when there is one. Otherwise they start one unit above the
    // object's origin, which keeps them off the enemy's base position.
    if (muiBodyBone != kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(mhOwnObject, nullptr, muiBodyBone, nullptr, nullptr, nullptr, &at);
    } else {
        at.y += 1.0f;
    }
    // The table searched from its last record down for the enemy's class.
    const camparams::Reader table(DataRecord(kEssenceTableCRC));
    uint32_t count = 0;
    // Called only for the count; the returned offset is ignored. If count is left at 0, the loop
    // below does not run and no orbs are launched.
    table.ArrayElement(kTableArray, 0, kEssenceRecordBytes, &count);
    uint32_t record = 0;
    // The test reads i before the decrement, so with a count of 3 the body sees 2, 1, 0 and the
    // unsigned index never wraps inside it. When two records share a class, the later one wins.
    for (uint32_t i = count; i-- > 0;) {
        const uint32_t r = table.ArrayElement(kTableArray, i, kEssenceRecordBytes, nullptr);
        if (r != 0 && table.U32(r + kEssenceClassOffset, 0xFFFFFFFFu) == mKnowledgeBank.meEnemyClass) {
            record = r;
            break;
        }
    }
    if (record == 0) return;
    const float f = GetSpawnVelkarEssenceMult();
    // Truncates toward zero: a count of 5 with a multiplier of 0.5 gives 2, and a count of 1 gives
    // 0. Negative, NaN and huge products give 0, because converting such a float to uint32_t would
    // be undefined.
    auto scaled = [f](uint32_t c) {
        const float v = float(c) * f;
        return v > 0.0f && v < 1.0e6f ? uint32_t(v) : 0u;
    };
    LaunchVelkarEssencesData launch;
    const uint32_t c1 = table.U32(record + kEssenceCountsOffset, 0), c2 = table.U32(record + kEssenceCountsOffset + 4, 0),
                   c3 = table.U32(record + kEssenceCountsOffset + 8, 0), c4 = table.U32(record + kEssenceCountsOffset + 12, 0);
    // The counts in the launcher's order: c3, c1 and c2 scaled, c4; the launch point, its height
    // and no direction; the orbs flag set.
    launch.uiHealthCount = c3;
    launch.uiCurrencyCount = scaled(c1);
    launch.uiCurrencyAmount = scaled(c2);
    launch.uiHealthAmount = c4;
    launch.vPosition = at;
    launch.fSpeed = kEssenceHeight;
    launch.vSpawnDirection = BXVector3(0.0f, 0.0f, 0.0f);
    launch.ucOrbs = 1;
    // The orbs launched: the health ones and the currency ones.
    const uint32_t total = launch.uiHealthCount + launch.uiCurrencyCount;
    VK_LOG("enemy", "F%u %s essence %u", camlog::Frame(), LogName(), total);
    if (PlayerData::smhVelkarEssenceLauncher == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(PlayerData::smhVelkarEssenceLauncher, nullptr, kMsg_LaunchVelkarEssences, &launch, sizeof launch,
                            kPostQueue_Auto);
}

// Also called on entering both death states. A call that finds another killer leaves
// mbFigureRewarded clear, so a fall credited to the hero during the dying animation can still earn
// the figure in EnterDead.
void BaseEnemy::RewardActionFigure() {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (mbFigureRewarded || hero == kInvalidGameObjHandle || mhKiller != hero) return;
    // Set before the lookups, so a class without a figure or a missing unlock is settled here and
    // not looked up again.
    mbFigureRewarded = true;
    const int32_t figure = ActionFigureIndex(mKnowledgeBank.meEnemyClass);
    if (figure < 0) return;
    const camparams::Reader table(DataRecord(kFigureTableCRC));
    const uint32_t at = table.ArrayElement(kTableArray, uint32_t(figure), kFigureElementBytes, nullptr);
    // An element offset of 0 means there is no such element, and it is treated the same as an
    // entry holding kNoUnlock.
    const uint32_t unlock = at != 0 ? table.U32(at + kFigureValueOffset, kNoUnlock) : kNoUnlock;
    if (unlock == kNoUnlock) return;
    VK_LOG("enemy", "F%u %s reward figure %d unlock %u", camlog::Frame(), LogName(), figure, unlock);
    if (ChallengeManager::shChallengeManagerHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // Twelve bytes laid out by hand: the unlock at 0, the word 2 at 4, the byte 9 at 8, and zeros
    // in the last three. The offsets and the length given to PostMessage must change together.
    uint8_t record[12] = {};
    const uint32_t two = 2;
    std::memcpy(record, &unlock, 4);
    std::memcpy(record + 4, &two, 4);
    record[8] = 9;
    gpAPILogic->PostMessage(ChallengeManager::shChallengeManagerHandle, nullptr, kMsg_SetChallengeRewardState, record, 12,
                            static_cast<EngineStates_e>(1));
}

// Without the physics interface the velocity stays zero, which FallStep takes as the end of any
// fall. The time step is not used, since the fall is measured by height.
bool BaseEnemy::CheckDeathFromFall(float) {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhOwnObject, nullptr, v);
    return FallStep(v.y, OwnPos());
}

// Follows one fall across updates and returns true only on a step where something happens: a
// rebase, the vortex or a credit. Falling from y = 50, it credits the kill near 41.5 (8.5 down),
// moves the start to 39.5 (10.5 down), and asks for the vortex near 29, another 10.5 below that.
bool BaseEnemy::FallStep(float vy, const BXVector3& p) {
    BUVector3 v(0.0f, vy, 0.0f);
    // The first downward step only records where the fall began; distances are judged from the
    // next step on.
    if (!mbFallTracked) {
        if (v.y < 0.0f) {
            mbFallTracked = true;
            mvFallStart = p;
        }
        return false;
    }
    // Landing, rising or hanging still ends the fall and clears all three flags, so the next fall
    // can be rebased and credited afresh. Written as a negation so that a NaN speed also ends it.
    if (!(v.y < -1e-6f)) {
        mbFallTracked = mbFallRebased = mbFallCredited = false;
        return false;
    }
    const float h = mvFallStart.y - p.y;
    if (h > kFallRebase) {
        // The first 10 units only move the start down to the present height. It takes a second 10
        // without a break to reach the vortex.
        if (!mbFallRebased) {
            mbFallRebased = true;
            mvFallStart.y = p.y;
            return true;
        }
        VK_LOG("enemy", "F%u %s fall %.1f after the restart: vortex", camlog::Frame(), LogName(), double(h));
        SetNextState(kState_DieInVortex, kMainLayer);
        return true;
    }
    // A step that jumps from under 8 straight past 10 is rebased above instead, and the credit
    // then needs more than 8 units from the new start. A ragdoll death is not credited here.
    if (GetCurrentState(kMainLayer) != kState_RagdollDeath && !mbFallCredited && h > kFallCredit) {
        const GameObjHandle hero = PlayerData::GetObjControlled();
        // A kill already belonging to the hero is kept. Otherwise the hero gets it if a hit is in
        // progress, and failing that the enemy counts as its own killer.
        if (mhKiller != hero || hero == kInvalidGameObjHandle) mhKiller = (mucFlags & kFlag_HitInProgress) != 0 ? hero : mhOwnObject;
        mbFallCredited = true;
        VK_LOG("enemy", "F%u %s fall %.1f credit %s", camlog::Frame(), LogName(), double(h), mhKiller == hero ? "hero" : "self");
        return true;
    }
    return false;
}

// Starts the dying animation and settles what must happen at once: the body stops colliding, the
// spawner is told, the weapon drops and the rewards go out. UpdateDeathIn then carries the
// animation through to kState_Dead.
void BaseEnemy::EnterDeathIn(uint32_t) {
    const GameObjHandle inHand = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
    if (muiWeaponKind != 0 && inHand != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(inHand, nullptr, kMsg_StopWeaponSound, nullptr, 0, kPostQueue_Auto);
    }
    if (gpAPIPhysic != nullptr && mpParams != nullptr) {
        // A negative index means the body primitive was not found, so it must be checked before
        // the cast to unsigned.
        const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(mhOwnObject, nullptr, mpParams->uiBodyPrimCRC);
        if (prim >= 0) {
            gpAPIPhysic->ColPrimCollisionFlagsObjRemove(mhOwnObject, nullptr, uint32_t(prim), kCollisionFlag_Body);
            gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(mhOwnObject, nullptr, uint32_t(prim), kCollisionFlag_Body);
        }
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(mhOwnObject, nullptr, kHittableGroup);
    const AIKnowledgeBank& bank = mKnowledgeBank;
    // The flying death needs three things: the enemy has that animation, the last hit lacks
    // kHitFlag_NoReward, and either a push-back is playing or the last hit was of type 2.
    // Otherwise the ordinary death plays.
    const bool flying = ResolveAnimSet(kAnimDeathFly) != 0xFFFFFFFFu && (bank.muiLastHitFlags & kHitFlag_NoReward) == 0 &&
                        (IsCurrentPlayingAnimSet(kAnimPushBack, 0) || bank.muiLastHitType == 2);
    if (flying) {
        PlayAnimSet(kAnimDeathFly, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        // Stretches the animation's ground movement by half and leaves its height alone, so a
        // 2-unit throw covers 3.
        const BXVector3 scale(1.5f, 1.0f, 1.5f);
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, nullptr, &scale);
    } else {
        PlayAnimSet(kAnimDeath, 24, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
        if (bank.GetEnemyMetaClass() == 5) UpdateInstantLookAt();
    }
    if (mhSpawner != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhSpawner, nullptr, kMsg_SpawnedEnemyDied, nullptr, 0, kPostQueue_Auto);
        // Cleared once the spawner is told, so that EnterDead does not report the same death a
        // second time.
        mhSpawner = kInvalidGameObjHandle;
    }
    DropCurrentWeapon();
    mfStateTimer = 0.0f;
    SpawnVelkarEssence();
    RewardActionFigure();
    mbDeathFalling = false;
}

// The ordinary death runs in three parts: kAnimDeath, then the kAnimDeathFall loop until the body
// settles, then kAnimDeathLand. The flying death skips the last two and goes to kState_Dead when
// its animation completes.
void BaseEnemy::UpdateDeathIn(float dt) {
    const uint32_t land = ResolveAnimSet(kAnimDeathLand), fly = ResolveAnimSet(kAnimDeathFly), fall = ResolveAnimSet(kAnimDeath);
    // An unresolved set is 0xFFFFFFFF and must not be asked about. When the body is already on the
    // ground, the code below replaces the loop with the landing in this same update.
    if (fall != 0xFFFFFFFFu && mKnowledgeBank.IsAnimationCompleted(fall, 0)) {
        const BXVector3 none(0.0f, 0.0f, 0.0f);
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimResidualVelocity(muiMoveByAnimModule, &none, &none);
        PlayAnimSet(kAnimDeathFall, 1, 0.0f, 0, 1, 1.0f, 0.0f, false, nullptr);
        mbDeathFalling = true;
    }
    if ((fly != 0xFFFFFFFFu && mKnowledgeBank.IsAnimationCompleted(fly, 0)) ||
        (land != 0xFFFFFFFFu && mKnowledgeBank.IsAnimationCompleted(land, 0))) {
        SetNextState(kState_Dead, kMainLayer);
        return;
    }
    if (!mbDeathFalling) return;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhOwnObject, nullptr, v);
    // 0.005625 is 0.075 squared, which saves a square root. The body counts as falling only while
    // it is off the ground and faster than 0.075, so one caught on a ledge still gets its landing
    // animation.
    if (mKnowledgeBank.mbOnGround == 0 && v.x * v.x + v.y * v.y + v.z * v.z > 0.005625f) {
        CheckDeathFromFall(dt);
        return;
    }
    mbDeathFalling = false;
    PlayAnimSet(kAnimDeathLand, 24, 0.1f, 0, 1, 1.0f, 0.0f, false, nullptr);
    // One more step after landing, so that a vertical speed no longer downward clears the fall
    // tracking.
    CheckDeathFromFall(dt);
}

// Turns the enemy into a corpse: it leaves the sense and hit groups, its effects and animations
// stop, and it queues for fading. It repeats the rewards and the spawner notice for deaths that
// did not pass through EnterDeathIn; the flags and the cleared handle stop duplicates.
void BaseEnemy::EnterDead(uint32_t) {
    const GameObjHandle inHand = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
    if (gpAPILogic != nullptr) {
        if (muiWeaponKind != 0 && inHand != kInvalidGameObjHandle) {
            gpAPILogic->PostMessage(inHand, nullptr, kMsg_StopWeaponSound, nullptr, 0, kPostQueue_Auto);
        }
        if (mhWeapons[kWeaponKind_Companion] != kInvalidGameObjHandle) {
            gpAPILogic->SendMessage(mhWeapons[kWeaponKind_Companion], nullptr, kMsg_DeactivateWeaponCol, nullptr);
        }
    }
    RegisterWithSense(false);
    SpawnVelkarEssence();
    RewardActionFigure();
    if (gpAPILogic != nullptr) {
        if (mhSpawner != kInvalidGameObjHandle) gpAPILogic->PostMessage(mhSpawner, nullptr, kMsg_SpawnedEnemyDied, nullptr, 0, kPostQueue_Auto);
        if (mhCarriedKey != kInvalidGameObjHandle) {
            GameObjHandle self = mhOwnObject;
            gpAPILogic->SendMessage(mhCarriedKey, nullptr, kMsg_CarrierDied, &self);
        }
    }
    // Cleared only after the messages above have used them. With no key handle left, the later
    // kill has no carried key to detach.
    mhSpawner = mhCarriedKey = kInvalidGameObjHandle;
    const bool unnamed = gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(mhOwnObject, nullptr) == 0xFFFFFFFFu;
    NotificationsManager::AddEnemyDeadNotification(mhOwnObject, mKnowledgeBank.meEnemyClass, unnamed);
    for (GameObjHandle& fx : mhVFX) {
        if (fx != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) {
            gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
        }
        // Every slot is emptied, including those whose effect was already killed, so no stale
        // handle is left behind.
        fx = kInvalidGameObjHandle;
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(mhOwnObject, nullptr, kHitGroupMasks);
    DeactivateHealthHalo();
    StopAllAnims();
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->ColPrimFlagsRemoveFromAllPrimitives(mhOwnObject, nullptr, 1);
        gpAPIPhysic->SetBodyActivationState(mhOwnObject, nullptr, PSActivationState_e(4));
    }
    mbCorpseWaiting = true;
    mbCorpseFading = false;
    mfCorpseTime = 0.0f;
    // Takes the next number from the counter all enemies share; a higher number is a newer corpse.
    muiCorpseIndex = skuiCorpseCountIdx++;
}

// Two phases: waiting for a newer corpse, then counting out the fade. kMsg_FadeOutCorpse can skip
// the wait by setting the same flags.
void BaseEnemy::UpdateDead(float dt) {
    if (mbCorpseWaiting) {
        // The newest corpse stays: number 4 with the counter at 5 gives 5 < 5 and waits, and the
        // next death raises the counter to 6 and lets it fade.
        const bool newer = muiCorpseIndex + 1 < skuiCorpseCountIdx;
        if (!newer && mKnowledgeBank.GetEnemyMetaClass() != kMetaClass_FadesAtOnce) return;
        mfCorpseTime += dt;
        // The time works as a delay when it starts below zero. EnterDead starts it at 0, so the
        // fade begins on the first update that gets this far.
        if (mfCorpseTime < 0.0f) return;
        VK_LOG("enemy", "F%u %s corpse %u fade", camlog::Frame(), LogName(), muiCorpseIndex);
        OpacityManager::ChangeObjectOpacity(mhOwnObject, 0.0f, kCorpseFadeSeconds, true, false);
        mfCorpseTime = 0.0f;
        mbCorpseWaiting = false;
        mbCorpseFading = true;
        return;
    }
    if (!mbCorpseFading) return;
    mfCorpseTime += dt;
    // Uses the same duration given to OpacityManager, so the corpse is not removed before its fade
    // has had time to finish.
    if (mfCorpseTime < kCorpseFadeSeconds) return;
    // Cleared before posting so that the expiry is sent once. The handler for kMsg_CorpseExpired
    // runs the extra actions and kills the object.
    mbCorpseFading = false;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_CorpseExpired, nullptr, 0, kPostQueue_Auto);
}

// Reached from FallStep after the second long drop. It zeroes the health, makes sure there is a
// killer, and hands over to kState_DeathIn for the animation and rewards.
void BaseEnemy::EnterDieInVortex(uint32_t) {
    mKnowledgeBank.muiHealth = 0;
    DropCurrentWeapon();
    if (mhKiller == kInvalidGameObjHandle) mhKiller = mhOwnObject;
    if (mhSpawner != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhSpawner, nullptr, kMsg_SpawnedEnemyDied, nullptr, 0, kPostQueue_Auto);
    }
    // Emptied so that EnterDeathIn finds no spawner and does not send the notice again.
    mhSpawner = kInvalidGameObjHandle;
    SetNextState(kState_DeathIn, kMainLayer);
    // Marks the fall as still under way, so the next downward step measures from the stored
    // mvFallStart instead of recording a new one.
    mbFallTracked = true;
}
