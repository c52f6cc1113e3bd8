// The Android: a melee robot that strikes in combos of one to three blows (by enemy class) and
// lobs pooled grenades at its target. Its combo state also serves the LaserBot and the Cleaner.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace enemyandroid {

// Set on a grenade's collision primitives while it is held and removed again at the throw.
constexpr uint32_t kDisabledCollisionFlag = 1;

}  // namespace enemyandroid

// Scales the blow's root movement so that it ends shortBy before the target. Distance 1.25,
// displacement 0.5 and shortBy 0.25 give 1.0 / 0.5 = 2. A target already closer than shortBy gives
// a negative value, clamped to 0, so the robot strikes on the spot.
float EnemyHuman::StrikeRootScale(float distance, float displacement, float shortBy) {
    if (!std::isfinite(distance) || !std::isfinite(displacement)) return 0.0f;
    // The small addend avoids a division by zero for an animation without movement; the huge
    // quotient is then clamped to 3.
    const float s = (distance - shortBy) / (displacement + 1e-6f);
    return std::fmin(3.0f, std::fmax(0.0f, s));
}

uint32_t EnemyHuman::ComboBlows(uint32_t enemyClass) {
    // Classes 36 and 38 leave here, so the range test below gives two blows only to 35 and 37. The
    // order of the tests matters.
    if (enemyClass == 36 || enemyClass == 38) return 3;
    if (enemyClass >= 35 && enemyClass <= 38) return 2;
    return 1;
}

// Tries 2, 3, up to 19 and takes the first speed for which the helper finds a direction, which
// gives the slowest throw that reaches. The output velocity always has the returned speed as its
// length.
float EnemyHuman::GrenadeThrowSpeed(const BXVector3& from, const BXVector3& to, BXVector3* velocity) {
    const BXVector3 gravity(0.0f, -10.0f, 0.0f);
    for (float speed = 2.0f; speed < 20.0f; speed += 1.0f) {
        const BXVector3 dir = PhysicUtil::GetIdealVelocityForFixedSpeed(from, to, speed, gravity, true, false);
        const float l = std::sqrt(dir.SquaredLength());
        // A zero or non-finite result counts as no solution at this speed, and the next one is
        // tried.
        if (l > 0.0f && std::isfinite(l)) {
            *velocity = dir * (speed / l);
            return speed;
        }
    }
    // No speed worked: throw straight at the target at 20. If both points coincide there is no
    // direction to normalise, so +Z is used.
    BXVector3 straight = to - from;
    const float l = std::sqrt(straight.SquaredLength());
    *velocity = l > 1e-6f ? straight * (20.0f / l) : BXVector3(0.0f, 0.0f, 20.0f);
    return 20.0f;
}

void EnemyHuman::ConstructClassAndroid() {
    SetStateFn(kState_Android_AttackB, UpdateFn(&EnemyHuman::UpdateAndroid_AttackB), StateFn(&EnemyHuman::EnterAndroid_AttackB),
               StateFn(&EnemyHuman::ExitAndroid_AttackB), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Android_ThrowGrenade, UpdateFn(&EnemyHuman::UpdateAndroid_ThrowGrenade),
               StateFn(&EnemyHuman::EnterAndroid_ThrowGrenade), StateFn(&EnemyHuman::ExitAndroid_ThrowGrenade), nullptr, nullptr,
               nullptr, kState_CombatAttack);
}

void EnemyHuman::InitMeleeAttacks() {
    // All blows get the same type and damage. Only the grenade has an area, of radius 2.
    for (HitDefinition& d : mMeleeAttacks) {
        d.uiType = 2;
        d.uiDamage = 10;
    }
    mGrenadeAttack.uiType = 2;
    mGrenadeAttack.uiDamage = 15;
    mGrenadeAttack.fForce = 1.5f;
    mGrenadeAttack.fAreaRadius = 2.0f;
    mGrenadeAttack.uiAreaMaxDamage = 15;
}

void EnemyHuman::InitClassAndroid() {
    CombatOrderStates[3] = kState_Stunner_RollMove;
    CombatOrderStates[8] = kState_Android_AttackB;
    CombatOrderStates[9] = kState_Android_ThrowGrenade;
    InitMeleeAttacks();
    // The flag keeps a repeated init from registering for the pool twice, and it lets
    // UnInitClassAndroid unregister only what was registered.
    if (!mbGrenadePoolJoined) {
        BulletManager::SendTypeRequest(kMsg_RegisterBulletType, kGrenadeCRC, kGrenadePool);
        mbGrenadePoolJoined = true;
    }
}

void EnemyHuman::UnInitClassAndroid() {
    if (!mbGrenadePoolJoined) return;
    BulletManager::SendTypeRequest(kMsg_UnregisterBulletType, kGrenadeCRC, 0);
    mbGrenadePoolJoined = false;
}

void EnemyHuman::ScaleStrikeRoot(float shortBy) {
    // Without a move-by-animation module there is no root movement to scale.
    if (muiMoveByAnimModule == 0) return;
    const float s = StrikeRootScale(mKnowledgeBank.mfTargetDistance, GetMoveByAnimDisplacement(0), shortBy);
    const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, 1.0f, s);
    PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
}

// blow is 0 to 2 and indexes both the animations and mMeleeAttacks. Storing it in muiLeapStep is
// what moves the combo on; the helper's definition is switched at the same time, so hits count as
// the current blow.
void EnemyHuman::StartBlow(uint32_t blow) {
    static constexpr uint32_t kBlowAnims[3] = {kAnimBlowA, kAnimBlowB, kAnimBlowC};
    muiLeapStep = blow;
    PlayEntry(kBlowAnims[blow]);
    mHitHelper.mpCurrentDef = &mMeleeAttacks[blow];
    ScaleStrikeRoot(0.25f);
    VK_LOG("enemy", "F%u %s blow %u", camlog::Frame(), LogName(), blow + 1);
}

// Android_AttackB: the melee combo.

void EnemyHuman::EnterAndroid_AttackB(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    // Zero damage means the definitions were never filled, which can happen when another class
    // enters this shared state without InitClassAndroid.
    if (mMeleeAttacks[0].uiDamage == 0) InitMeleeAttacks();
    AddHitFilter(&BaseEnemy::CheckDamage_NoEnemyDamage);
    StartBlow(0);
}

void EnemyHuman::UpdateAndroid_AttackB(float dt) {
    UpdateLookAt(dt, 1.0f);
    const uint32_t blows = ComboBlows(mKnowledgeBank.meEnemyClass);
    static constexpr uint32_t kBlowAnims[3] = {kAnimBlowA, kAnimBlowB, kAnimBlowC};
    static constexpr uint32_t kRecoveries[3] = {kAnimBlowARecover, kAnimBlowBRecover, kAnimBlowCRecover};
    // Steps 0 to 2 are the blows, 3 to 5 their recoveries.
    if (muiLeapStep < 3) {
        // Class 35 has two blows: step 0 ends and 1 < 2 starts blow 1; that ends and 2 < 2 fails,
        // so recovery B plays as step 4. Class 36 goes on to step 2 and ends with recovery C as
        // step 5.
        if (!AnimEnded(kBlowAnims[muiLeapStep])) return;
        if (muiLeapStep + 1 < blows) {
            StartBlow(muiLeapStep + 1);
            return;
        }
        // Clearing the definition ends the damage before the recovery plays.
        mHitHelper.mpCurrentDef = nullptr;
        PlayEntry(kRecoveries[muiLeapStep]);
        muiLeapStep += 3;
        return;
    }
    // Subtracting 3 gives back the index of the last blow, and so its recovery.
    if (AnimEnded(kRecoveries[muiLeapStep - 3])) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHuman::ExitAndroid_AttackB(uint32_t) {
    // The combo can be left in the middle of a blow, so the definition is cleared here as well. It
    // points into this object's own array.
    mHitHelper.mpCurrentDef = nullptr;
    TryPlayGrunt(28, false);
}

// Android_ThrowGrenade: a pooled grenade taken in hand after the logic pass, then lobbed.

void EnemyHuman::EnterAndroid_ThrowGrenade(uint32_t) {
    // Nothing is held yet. The grenade is fetched by the post-logic callback, which takes this
    // value as its sign to go ahead.
    mhHeldGrenade = kInvalidGameObjHandle;
    muiLeapStep = 0;
    PlayEntry(kAnimGrenadeTake);
    CallPostUpdate<&EnemyHuman::PostUpdateAndroid_ThrowGrenade>(kEngineState_PostLogic);
}

void EnemyHuman::PostUpdateAndroid_ThrowGrenade(float) {
    // The state may have been left before the callback runs; no grenade is then taken from the
    // pool. A grenade already in hand also stops it, so one throw takes one grenade.
    if (GetCurrentState(kMainLayer) != kState_Android_ThrowGrenade || mhHeldGrenade != kInvalidGameObjHandle) return;
    const GameObjHandle grenade = BulletManager::GetNewBullet(kGrenadeCRC);
    if (grenade == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIPhysic == nullptr || gpAPI3dObj == nullptr) return;
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(grenade, nullptr);
    // The flag is set before the grenade is activated in the hand, so it is in force from the
    // start.
    for (uint32_t i = 0; i < prims; ++i) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(grenade, nullptr, i, enemyandroid::kDisabledCollisionFlag);
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(grenade, nullptr, &up, &front, &origin);
    gpAPIGameObj->Activate(grenade, nullptr, 1);
    const uint32_t hand = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kHandBoneCRC);
    // Bone index 255 is replaced by bone 0, so the grenade is still attached when the hand isn't
    // found.
    gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, grenade, nullptr, hand == 255 ? 0 : hand);
    mhHeldGrenade = grenade;
}

void EnemyHuman::ThrowHeldGrenade() {
    const GameObjHandle grenade = mhHeldGrenade;
    // Cleared first, so that ExitAndroid_ThrowGrenade doesn't call back a grenade already in
    // flight. With an empty pool the handle is -1 and the throw animation simply plays without
    // one.
    mhHeldGrenade = kInvalidGameObjHandle;
    if (grenade == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr || gpAPIPhysic == nullptr) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    // The position is read while the grenade is still attached to the hand, then serves as the
    // start of the throw.
    gpAPIGameObj->GetPos(grenade, nullptr, nullptr, nullptr, nullptr, &pos);
    gpAPIGameObj->LeaveParent(grenade, nullptr);
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(grenade, nullptr);
    for (uint32_t i = 0; i < prims; ++i) gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(grenade, nullptr, i, enemyandroid::kDisabledCollisionFlag);
    SimpleProjectileData data;
    data.hShooter = mhOwnObject;
    data.hTarget = CurrentTarget();
    data.bUseHitData = 1;
    HitData& hit = data.oHitData;
    hit.uiType = mGrenadeAttack.uiType;
    hit.uiEffect = mGrenadeAttack.uiSubtype;
    hit.uiWord = mGrenadeAttack.uiSubtypeParam;
    hit.fForce = mGrenadeAttack.fForce;
    hit.iDamage = int32_t(mGrenadeAttack.uiDamage);
    hit.hAttacker = mhOwnObject;
    hit.hSource = mhOwnObject;
    // The area values travel in the projectile's user words: start radius, radius and duration in
    // the vector, and the maximum damage in the second word.
    data.vUserVector[0] = mGrenadeAttack.fAreaStartRadius;
    data.vUserVector[1] = mGrenadeAttack.fAreaRadius;
    data.vUserVector[2] = mGrenadeAttack.fAreaDuration;
    data.uiUserWord2 = mGrenadeAttack.uiAreaMaxDamage;
    data.apHitFilters[0] = &BaseEnemy::CheckDamage_NoEnemyDamage;
    // The launch message goes out before the velocities are set, so the throw computed below is
    // what the grenade is left with.
    gpAPILogic->SendMessage(grenade, nullptr, kMsg_LaunchProjectile, &data);
    const BXVector3 from(pos.x, pos.y, pos.z);
    BXVector3 velocity(0.0f, 0.0f, 0.0f);
    const float speed = GrenadeThrowSpeed(from, mKnowledgeBank.mvTargetPos, &velocity);
    gpAPIPhysic->SetLinearVelocity(grenade, nullptr, BUVector3(velocity.x, velocity.y, velocity.z));
    gpAPIPhysic->SetAngularVelocity(grenade, nullptr, BUVector3(1.0f, 0.0f, 1.0f));
    VK_LOG("enemy", "F%u %s grenade v %.2f %.2f %.2f speed %.0f", camlog::Frame(), LogName(), double(velocity.x), double(velocity.y),
           double(velocity.z), double(speed));
}

void EnemyHuman::UpdateAndroid_ThrowGrenade(float dt) {
    UpdateLookAt(dt, 1.0f);
    // Step 0 is taking the grenade and step 1 the throw. The release happens as the throw
    // animation starts, not at its end.
    if (muiLeapStep == 0 && AnimEnded(kAnimGrenadeTake)) {
        muiLeapStep = 1;
        PlayEntry(kAnimGrenadeThrow);
        ThrowHeldGrenade();
        return;
    }
    if (muiLeapStep == 1 && AnimEnded(kAnimGrenadeThrow)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHuman::ExitAndroid_ThrowGrenade(uint32_t) {
    // A handle is still held only if the state ended before the throw, for example through an
    // interruption. The grenade is then detached and told to reset instead of staying in the hand.
    const GameObjHandle grenade = mhHeldGrenade;
    mhHeldGrenade = kInvalidGameObjHandle;
    if (grenade == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    gpAPIGameObj->LeaveParent(grenade, nullptr);
    gpAPILogic->SendMessage(grenade, nullptr, kMsg_RespawnReset, nullptr);
    VK_LOG("enemy", "F%u %s grenade returned", camlog::Frame(), LogName());
}
