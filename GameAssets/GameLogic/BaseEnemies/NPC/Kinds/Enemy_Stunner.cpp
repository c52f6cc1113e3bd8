// The Stunner: the human kind with an electric prod. It rolls to its combat position, dodges
// every other web shot with a roll, charges for a second and dashes to 2 m short of its target
// to discharge a stun that hits everything in a cone in front of it, fires a ranged shot, and
// answers too many hits in a row with its stun attack.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "Platform/Os/Log.h"

namespace enemystunner {

// Taken off the body primitive when the web-shot dodge begins and put back when it ends, so both
// ends must use the same bit.
constexpr uint32_t kBodyCollisionFlag = 0x80;
// While the roll winds up, the first bit is set in the hit helper's ignore mask and the second is
// cleared. The whole mask goes back to 0 once the roll proper starts.
constexpr uint32_t kIgnoreKindBit = 4, kIgnoreKindClear = 16;
// These steps are kept in muiLeapStep, which the roll, dodge, charge, stun and shot states share.
// Each of their Enter methods sets it back to kIn, or the new state would start at the step where
// the last one stopped.
enum Step_e : uint32_t { kIn = 0, kMain = 1, kOut = 2 };
constexpr float kQuarterTurn = 1.5707964f;

// An entry's playing time: a cue tells none of its own, its first clip does.
float Duration(uint32_t anim) {
    // An unresolved entry or an absent animation API counts as 0 seconds. KeepGlideVelocity copes
    // with that by never using less than one frame as the time left.
    if (gpAPIAnimation == nullptr || anim == 0xFFFFFFFFu) return 0.0f;
    const float own = gpAPIAnimation->AnimationGetDuration(anim);
    return own > 0.0f ? own : AnimUtil::GetFirstDuration(anim);
}

}  // namespace enemystunner

// Ties each Stunner state to its enter, update and exit methods. The moves name
// kState_CombatAttack as their last argument, while the blocked-hit reaction names
// kState_CombatHurt. A new state needs its entry here before an order or SetNextState can lead to
// it.
void EnemyHuman::ConstructClassStunner() {
    SetStateFn(kState_Stunner_AttackB, UpdateFn(&EnemyHuman::UpdateStunner_AttackB), StateFn(&EnemyHuman::EnterStunner_AttackB),
               StateFn(&EnemyHuman::ExitStunner_AttackB), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Stunner_RollMove, UpdateFn(&EnemyHuman::UpdateStunner_RollMove), StateFn(&EnemyHuman::EnterStunner_RollMove),
               StateFn(&EnemyHuman::ExitStunner_RollMove), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Stunner_PrepareStunAttack, UpdateFn(&EnemyHuman::UpdateStunner_PrepareStunAttack),
               StateFn(&EnemyHuman::EnterStunner_PrepareStunAttack), StateFn(&EnemyHuman::ExitStunner_PrepareStunAttack), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Stunner_StunAttack, UpdateFn(&EnemyHuman::UpdateStunner_StunAttack), StateFn(&EnemyHuman::EnterStunner_StunAttack),
               StateFn(&EnemyHuman::ExitStunner_StunAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_CombatHurtBlock, UpdateFn(&EnemyHuman::UpdateCombatHurtBlock), StateFn(&EnemyHuman::EnterCombatHurtBlock),
               StateFn(&EnemyHuman::ExitCombatHurtBlock), nullptr, nullptr, nullptr, kState_CombatHurt);
    SetStateFn(kState_Stunner_AvoidWebShotRollA, UpdateFn(&EnemyHuman::UpdateStunner_AvoidWebShotRollA),
               StateFn(&EnemyHuman::EnterStunner_AvoidWebShotRollA), StateFn(&EnemyHuman::ExitVKOStandard_AvoidWebShotRollA), nullptr,
               nullptr, nullptr, kState_CombatAttack);
}

// Fills the order table, the hit limit and the two attack definitions, then hangs the stun effect
// on the weapon. The weapon handles are read here, so weapons set later would not get the effect.
void EnemyHuman::InitClassStunner() {
    CombatOrderStates[3] = kState_Stunner_RollMove;
    // The attack order starts with the charge and the dash, which lead on to the stun itself.
    CombatOrderStates[7] = kState_Stunner_PrepareStunAttack;
    // Slot 8 is the ranged shot; slots 9 and 10 borrow states from the Ranger and Gunner kinds.
    CombatOrderStates[8] = kState_Stunner_AttackB;
    CombatOrderStates[9] = kState_Ranger_RangedBashC;
    CombatOrderStates[10] = kState_Gunner_HoverAttack;
    // The limit and its answering state work as a pair. The answer goes straight to the discharge,
    // without the charge and dash that an ordered stun attack begins with.
    mucHurtLimit = kStunnerHurtLimit;
    musHurtLimitState = kState_Stunner_StunAttack;
    // EnterStunner_StunAttack hands the hit helper a pointer to this member rather than a copy, so
    // a change here shows in the next discharge.
    mStunAttack.uiType = 2;
    mStunAttack.uiDamage = 12;
    mStunAttack.fForce = 1.5f;
    mStunAttack.fAreaRadius = 3.0f;
    mStunAttack.uiAreaMaxDamage = 12;
    mStunShot.uiType = 2;
    mStunShot.uiDamage = 6;
    const bool class28 = mKnowledgeBank.meEnemyClass == 28;
    // A handle that is already set is kept, so running this again does not hang a second effect on
    // the weapon.
    if (mhStunWeaponFX == kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPI3dObj != nullptr) {
        const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kStunFXObjectType, class28 ? kStunFXTemplate28 : kStunFXTemplate9);
        // The melee weapon is preferred and the ranged one stands in for it. With neither, the
        // effect is still copied and activated, but has no parent.
        const GameObjHandle weapon = mhWeapons[kWeaponKind_Melee] != kInvalidGameObjHandle ? mhWeapons[kWeaponKind_Melee] : mhWeapons[kWeaponKind_Ranged];
        if (templ != kInvalidGameObjHandle) {
            mhStunWeaponFX = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
            if (mhStunWeaponFX != kInvalidGameObjHandle) {
                if (weapon != kInvalidGameObjHandle) gpAPI3dObj->AddChild(weapon, nullptr, mhStunWeaponFX, nullptr, 0);
                gpAPIGameObj->Activate(mhStunWeaponFX, nullptr, 1);
            }
        }
    }
    // The rest looks up the glow animations, which belong to enemy class 28 alone.
    if (mhStunWeaponFX == kInvalidGameObjHandle || gpAPI3dObj == nullptr || !class28) return;
    const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(mhStunWeaponFX, nullptr, kStunGlowMaterial);
    // The index is signed until this test. Cast unchecked, -1 would become 0xFFFFFFFF, the value
    // the glow methods read as no material.
    if (material < 0) return;
    muiStunGlowMaterial = uint32_t(material);
    // The order matters: EnterStunner_StunAttack plays entry 0, PlayStunGlowLoop entry 1 and the
    // discharge entry 2.
    const uint32_t anims[3] = {kStunGlowStart, kStunGlowLoop, kStunGlowDischarge};
    for (uint32_t i = 0; i < 3; ++i) {
        mauiStunGlows[i] = gpAPI3dObj->FindMaterialAnimHandleFromCRC(mhStunWeaponFX, nullptr, muiStunGlowMaterial, anims[i]);
    }
}

// Does nothing for an animation or material that was not found, so the stun attack can call it
// without checking its handles first.
void EnemyHuman::PlayStunGlow(uint32_t anim) {
    if (anim == 0xFFFFFFFFu || muiStunGlowMaterial == 0xFFFFFFFFu || gpAPI3dObj == nullptr) return;
    gpAPI3dObj->MaterialAnimPlay(mhStunWeaponFX, nullptr, muiStunGlowMaterial, anim, 0, mhOwnObject, nullptr);
}

// Differs from PlayStunGlow in passing 1 instead of 0 as the play flag and an invalid handle in
// place of the own object.
void EnemyHuman::PlayStunGlowLoop() {
    if (mauiStunGlows[1] == 0xFFFFFFFFu || muiStunGlowMaterial == 0xFFFFFFFFu || gpAPI3dObj == nullptr) return;
    gpAPI3dObj->MaterialAnimPlay(mhStunWeaponFX, nullptr, muiStunGlowMaterial, mauiStunGlows[1], 1, kInvalidGameObjHandle, nullptr);
}

// Works out the dodge as an offset from the present position. The roll heads for the target unless
// that would bring it closer than kStunDodgeDistance, in which case it goes sideways. With a
// length of 3, a target at kStunDodgeDistance + 5 gives a straight roll and one at
// kStunDodgeDistance + 2 a sideways one.
BXVector3 EnemyHuman::DodgeRoll(const BXVector3& toTarget, float distance, float length, bool positive) {
    const float l = std::sqrt(toTarget.SquaredLength());
    // Scales the direction to the roll's length: (3, 0, 4) with length 10 has l = 5 and becomes
    // (6, 0, 8). A target at almost no distance gives no direction, so +z stands in and the
    // division by zero is avoided.
    BXVector3 roll = l > 1e-6f ? toTarget * (length / l) : BXVector3(0.0f, 0.0f, length);
    if (distance - kStunDodgeDistance < length) roll.RotateY(positive ? enemystunner::kQuarterTurn : -enemystunner::kQuarterTurn);
    return roll;
}

// Steps back from the target along the flat line between the two, keeping the target's own height.
// From (0, 0, 0) to a target at (0, 1, 10) the unit direction is (0, 0, 1), so a dash 2 m short
// ends at (0, 1, 8).
BXVector3 EnemyHuman::DashPoint(const BXVector3& own, const BXVector3& target) {
    BXVector3 flat(target.x - own.x, 0.0f, target.z - own.z);
    const float l = std::sqrt(flat.SquaredLength());
    // Two points straight above each other leave no flat direction, so +z is used instead of
    // dividing by zero.
    flat = l < 1e-6f ? BXVector3(0.0f, 0.0f, 1.0f) : flat * (1.0f / l);
    return target - flat * kStunDashShort;
}

// Stunner_RollMove: a roll to the objective of its order.

void EnemyHuman::EnterStunner_RollMove(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    // Gravity stays off through all three steps; ExitStunner_RollMove turns it on again, even if
    // the roll is cut short.
    DisableGravity();
    PlayEntry(kAnimStunRollIn);
    mHitHelper.muiIgnoreTypeMask = (mHitHelper.muiIgnoreTypeMask | enemystunner::kIgnoreKindBit) & ~enemystunner::kIgnoreKindClear;
    mHitHelper.musIgnoreSubtypeMask = 0xFFFF;
    muiLeapStep = enemystunner::kIn;
}

// Goes through wind-up, roll and roll-out, each step starting when the clip of the one before has
// ended. The body is moved by velocity and not by the clip, so the speed is fitted to the clip's
// playing time.
void EnemyHuman::UpdateStunner_RollMove(float dt) {
    if (muiLeapStep == enemystunner::kIn && AnimEnded(kAnimStunRollIn)) {
        PlayEntry(kAnimStunRoll);
        const BXVector3 objective = mKnowledgeBank.mCurrentOrder.vObjective;
        UpdateInstantLookAtPoint(objective);
        bool atOnce = false;
        // The speed is chosen so that the roll clip and the path end together: 6 m during a 1.5 s
        // clip needs 4 m/s. Only the flat part is used below.
        const BXVector3 v = JumpVelocity(objective - OwnPos(), enemystunner::Duration(ResolveAnimSet(kAnimStunRoll)), &atOnce);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v.x, 0.0f, v.z));
        // From here the timer holds the time spent rolling, which the main step subtracts from the
        // clip's length to get the time left.
        mfStateTimer = 0.0f;
        mHitHelper.muiIgnoreTypeMask = 0;
        mHitHelper.musIgnoreSubtypeMask = 0;
        muiLeapStep = enemystunner::kMain;
        VK_LOG("enemy", "F%u %s roll to %.2f %.2f", camlog::Frame(), LogName(), double(objective.x), double(objective.z));
        return;
    }
    if (muiLeapStep == enemystunner::kMain && !AnimEnded(kAnimStunRoll)) {
        mfStateTimer += dt;
        KeepGlideVelocity(mKnowledgeBank.mCurrentOrder.vObjective, enemystunner::Duration(ResolveAnimSet(kAnimStunRoll)) - mfStateTimer);
        return;
    }
    if (muiLeapStep == enemystunner::kMain && AnimEnded(kAnimStunRoll)) {
        // The glide has to be stopped by hand, or the body would slide on while the roll-out clip
        // plays.
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        PlayEntry(kAnimStunRollOut);
        muiLeapStep = enemystunner::kOut;
        return;
    }
    if (muiLeapStep == enemystunner::kOut) {
        // Turning towards the target waits for the roll-out; during the roll the body keeps facing
        // the objective.
        UpdateLookAt(dt, 1.0f);
        if (AnimEnded(kAnimStunRollOut)) SetNextState(kState_CombatIdle, kMainLayer);
    }
}

// The ground slows a glide down: its velocity is set again each frame to reach the point in the
// time left (at once when none is left), flat.
void EnemyHuman::KeepGlideVelocity(const BXVector3& point, float remaining) {
    if (gpAPIPhysic == nullptr) return;
    const BXVector3 own = OwnPos();
    const float frame = 1.0f / 30.0f;
    // The time left is held to at least 1/30 s. A point 3 m away with 0.5 s left gives 6 m/s, and
    // 0.1 m with no time left gives 3 m/s instead of a division by zero.
    const BXVector3 v = JumpVelocity(BXVector3(point.x - own.x, 0.0f, point.z - own.z), remaining > frame ? remaining : frame, nullptr);
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v.x, 0.0f, v.z));
}

// Repeats the stop and the mask reset of the update because the state can be left at any step,
// also during the wind-up, when the ignore masks are still set.
void EnemyHuman::ExitStunner_RollMove(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    RestorePhysicDefaults();
    EnableGravity();
    mHitHelper.muiIgnoreTypeMask = 0;
    mHitHelper.musIgnoreSubtypeMask = 0;
}

// Stunner_AvoidWebShotRollA: the dodge of a web shot.

void EnemyHuman::EnterStunner_AvoidWebShotRollA(uint32_t) {
    PlayEntry(kAnimStunRollIn);
    DisableGravity();
    if (gpAPIPhysic != nullptr) {
        // The primitive is looked up by its CRC; a negative index means the body has none, and the
        // flag is left alone.
        const int32_t body = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, smEnemyHumanParams.uiBodyPrimCRC);
        if (body >= 0) gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(body), enemystunner::kBodyCollisionFlag);
    }
    muiLeapStep = enemystunner::kIn;
    VK_LOG("enemy", "F%u %s dodge", camlog::Frame(), LogName());
}

// Has the same three steps as the roll move, but sets no velocity: it stores an offset and posts a
// message for the movement.
void EnemyHuman::UpdateStunner_AvoidWebShotRollA(float) {
    if (muiLeapStep == enemystunner::kIn && AnimEnded(kAnimStunRollIn)) {
        PlayEntry(kAnimStunRoll);
        // The roll's length comes from the animation's own displacement, asked for after the clip
        // has been started. With no displacement the clip plays without an offset being set.
        const float d = GetMoveByAnimDisplacement(0);
        if (d > 1e-6f) {
            // An even random number picks the positive side. Without the utility API the number is
            // 0, which gives that side too.
            const bool positive = (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % 2 == 0;
            // The message carries no data, so the offset must be stored before it is posted.
            mvMoveBackLookOffset = DodgeRoll(mKnowledgeBank.mvTargetDir, mKnowledgeBank.mfTargetDistance, d, positive);
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_RollMoveAdjust, nullptr, 0, kPostQueue_Auto);
        }
        muiLeapStep = enemystunner::kMain;
        return;
    }
    if (muiLeapStep == enemystunner::kMain && AnimEnded(kAnimStunRoll)) {
        PlayEntry(kAnimStunRollOut);
        muiLeapStep = enemystunner::kOut;
        return;
    }
    if (muiLeapStep == enemystunner::kOut && AnimEnded(kAnimStunRollOut)) {
        // A dodge that ends inside the dodge distance is answered at once with the discharge,
        // without charge or dash; farther away it goes back to idle.
        const bool near = mKnowledgeBank.mfTargetDistance < kStunDodgeDistance;
        SetNextState(near ? uint32_t(kState_Stunner_StunAttack) : uint32_t(kState_CombatIdle), kMainLayer);
    }
}

// Undoes EnterStunner_AvoidWebShotRollA. The body's flag is put back here and not in the update,
// so that a dodge cut short does not leave the body without it.
void EnemyHuman::ExitVKOStandard_AvoidWebShotRollA(uint32_t) {
    EnableGravity();
    RestorePhysicDefaults();
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        const int32_t body = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, smEnemyHumanParams.uiBodyPrimCRC);
        if (body >= 0) gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(body), enemystunner::kBodyCollisionFlag);
    }
}

// Stunner_PrepareStunAttack: a second's charge, then the dash to 2 m short of the target.

void EnemyHuman::EnterStunner_PrepareStunAttack(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    const AITargetRecord* t = mKnowledgeBank.mpTarget;
    mvAttackTarget = DashPoint(OwnPos(), t != nullptr ? t->vPos : OwnPos() + OwnForward());
    PlayEntry(kAnimStunCharge, 0.2f, 8);
    // Stays clear until the dash clip has ended, so a charge or dash that is cut short does not
    // count as done.
    mucPhase &= uint8_t(~kPhase_DashDone);
    mfStateTimer = 0.0f;
    muiLeapStep = enemystunner::kIn;
}

// Charges while turning to the moving dash point, then fixes that point, glides to it and hands
// over to the stun attack once the end clip has played.
void EnemyHuman::UpdateStunner_PrepareStunAttack(float dt) {
    const AITargetRecord* t = mKnowledgeBank.mpTarget;
    if (muiLeapStep == enemystunner::kIn) {
        // The point follows the target while the charge lasts, so the dash ends where it stands.
        if (t != nullptr) mvAttackTarget = DashPoint(OwnPos(), t->vPos);
        UpdateLookAtPoint(dt, mvAttackTarget, 1.0f);
        mfStateTimer += dt;
        // The small tolerance absorbs rounding: thirty steps of 1/30 s can add up to slightly less
        // than 1 and would otherwise cost another frame.
        if (mfStateTimer >= kStunChargeSeconds - 1e-4f) {
            // The gradual turn may still lag behind, so the body is snapped round to face the way
            // it is about to dash.
            UpdateInstantLookAtPoint(mvAttackTarget);
            PlayEntry(kAnimStunDash);
            bool atOnce = false;
            const BXVector3 v = JumpVelocity(mvAttackTarget - OwnPos(), enemystunner::Duration(ResolveAnimSet(kAnimStunDash)), &atOnce);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v.x, 0.0f, v.z));
            mfStateTimer = 0.0f;
            muiLeapStep = enemystunner::kMain;
            VK_LOG("enemy", "F%u %s dash to %.2f %.2f", camlog::Frame(), LogName(), double(mvAttackTarget.x), double(mvAttackTarget.z));
        }
        return;
    }
    if (muiLeapStep == enemystunner::kMain && !AnimEnded(kAnimStunDash)) {
        mfStateTimer += dt;
        // The point is no longer moved in this step, so a target that walks away during the dash
        // is not followed.
        KeepGlideVelocity(mvAttackTarget, enemystunner::Duration(ResolveAnimSet(kAnimStunDash)) - mfStateTimer);
        return;
    }
    if (muiLeapStep == enemystunner::kMain && AnimEnded(kAnimStunDash)) {
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        mucPhase |= kPhase_DashDone;
        PlayEntry(kAnimStunDashEnd);
        muiLeapStep = enemystunner::kOut;
        return;
    }
    if (muiLeapStep == enemystunner::kOut && AnimEnded(kAnimStunDashEnd)) SetNextState(kState_Stunner_StunAttack, kMainLayer);
}

// Stunner_StunAttack: the discharge into the cone in front.

void EnemyHuman::EnterStunner_StunAttack(uint32_t) {
    PlayEntry(kAnimStunAttack);
    // The discharge in the update needs this definition, and ExitStunner_StunAttack clears it
    // together with the filters.
    mHitHelper.mpCurrentDef = &mStunAttack;
    AddHitFilter(&BaseEnemy::CheckDamage_NoEnemyDamage);
    AddHitFilter(&BaseEnemy::CheckDamage_HeroOnly);
    AddHitFilter(&BaseEnemy::CheckDamage_DoConeDamage);
    if (mKnowledgeBank.meEnemyClass == 28) PlayStunGlow(mauiStunGlows[0]);
    // Forgets earlier hits, so that the exit judges just what happened during this attack.
    mKnowledgeBank.mucLastHitOutcome = 0;
    mucPhase &= uint8_t(~kPhase_AttackCompleted);
    // Held off for the length of the attack and switched on again by the exit, however the attack
    // ends.
    mbBlockOnHit = false;
    muiLeapStep = enemystunner::kIn;
    VK_LOG("enemy", "F%u %s stun charge", camlog::Frame(), LogName());
}

void EnemyHuman::UpdateStunner_StunAttack(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (muiLeapStep == enemystunner::kIn && AnimEnded(kAnimStunAttack)) {
        // The hit falls when the wind-up clip ends, so an attack cut short before that does no
        // damage.
        mHitHelper.TriggerAutomatedHit();
        PlayEntry(kAnimStunAttackEnd);
        if (mKnowledgeBank.meEnemyClass == 28) PlayStunGlow(mauiStunGlows[2]);
        muiLeapStep = enemystunner::kMain;
        VK_LOG("enemy", "F%u %s stun discharge", camlog::Frame(), LogName());
        return;
    }
    if (muiLeapStep == enemystunner::kMain && AnimEnded(kAnimStunAttackEnd)) {
        // Must be set before the state is left, because the exit reads it to tell a finished
        // attack from a broken one.
        mucPhase |= kPhase_AttackCompleted;
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void EnemyHuman::ExitStunner_StunAttack(uint32_t) {
    mHitHelper.mpCurrentDef = nullptr;
    for (HitFilterFn& f : mHitHelper.mapfnFilters) f = nullptr;
    const AIKnowledgeBank& k = mKnowledgeBank;
    // An unfinished attack that took a hit of the listed kinds goes to the blocked-hit reaction.
    // With the completed flag clear, an outcome of 1 and a hit type of 2, the test holds; with the
    // flag set it fails whatever the hit was.
    if ((mucPhase & kPhase_AttackCompleted) == 0 && k.mucLastHitOutcome != 0 &&
        (k.muiLastHitWord1 == 2 || k.muiLastHitType == 2 || k.muiLastHitType == 5)) {
        SetNextState(kState_CombatHurtBlock, kMainLayer);
    }
    mbBlockOnHit = true;
}

// Stunner_AttackB: the ranged shot.

void EnemyHuman::EnterStunner_AttackB(uint32_t) {
    const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f;
    // Picks a shooting time between the two limits: with 1 and 3 seconds and r = 0.5 it is 2 s.
    // Without the utility API r is 0 and the shortest time is used.
    mfStateTimer = mShootAttack.fMinShootTime + (mShootAttack.fMaxShootTime - mShootAttack.fMinShootTime) * r;
    PlayEntry(kAnimAimReady);
    AddHitFilter(&BaseEnemy::CheckDamage_NoEnemyDamage);
    StartAiming(CurrentTarget(), 0, 0.2f);
    muiLeapStep = enemystunner::kIn;
}

// The timer runs from the moment the state is entered, so raising the weapon uses up part of the
// shooting time.
void EnemyHuman::UpdateStunner_AttackB(float dt) {
    mfStateTimer -= dt;
    UpdateLookAt(dt, 1.0f);
    UpdateAiming();
    if (muiLeapStep == enemystunner::kIn && AnimEnded(kAnimAimReady)) {
        // The shot gets the time still left: of 2 s drawn, a 0.5 s ready clip leaves 1.5 s.
        PostShot(MakeShot(mStunShot, CurrentTarget(), 1.0f, mfStateTimer, 0.0f));
        PlayEntry(kAnimStunShotEnd);
        muiLeapStep = enemystunner::kMain;
        return;
    }
    // This step waits for the timer and not for the shot clip, so the end clip starts when the
    // drawn time has run out.
    if (muiLeapStep == enemystunner::kMain && mfStateTimer < 0.0f) {
        PlayEntry(kAnimFireEnd);
        muiLeapStep = enemystunner::kOut;
        return;
    }
    if (muiLeapStep == enemystunner::kOut && AnimEnded(kAnimFireEnd)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Stops the shooting on the way out, so a hit that breaks off the attack does not leave the weapon
// firing.
void EnemyHuman::ExitStunner_AttackB(uint32_t) { StopWeaponShooting(); }

// CombatHurtBlock: the stun attack broken by a blocked or countered hit.

void EnemyHuman::EnterCombatHurtBlock(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    PlayEntry(kAnimHurtBlock, 0.0f);
    // The outcome that led here has been dealt with; clearing it keeps it from being read a second
    // time.
    mKnowledgeBank.mucLastHitOutcome = 0;
}

void EnemyHuman::UpdateCombatHurtBlock(float) {
    if (AnimEnded(kAnimHurtBlock)) SetNextState(kState_CombatIdle, kMainLayer);
}
