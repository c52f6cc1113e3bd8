// The Ranger: the human kind with a rocket launcher, a laser sight and a jump pack. It leaps to
// its combat position, sweeps its laser onto the target while the sweep converges and fires a
// rocket, jumps back out of melee range when its target can take it on, hovers to fire from
// above and bashes with its launcher at close range.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "Platform/Os/Log.h"

namespace enemyranger {

constexpr uint32_t kTargetingKind = 3, kTargetingPriority = 1, kHoverPriority = 4, kGroundPriority = 3;
constexpr uint32_t kWeaponModeAim = 1;
constexpr uint32_t kCounteredState = 58;
constexpr float kRiseSpeed = 1.5f;
// Steps of the jump back inside the rocket preparation, kept in muiEvadeStep; each one waits for
// its own clip to end.
enum Step_e : uint32_t { kStart = 0, kFlight = 1, kLanding = 2 };
// Steps of the hover attack, kept in muiHoverStep.
enum HoverPhase_e : uint32_t { kHovering = 0, kShot = 1, kHoverLanding = 2 };

// An entry's playing time: a cue tells none of its own, its first clip does.
float Duration(uint32_t anim) {
    // An unresolved entry or an absent animation API counts as 0 seconds, so callers can add
    // durations without testing them.
    if (gpAPIAnimation == nullptr || anim == 0xFFFFFFFFu) return 0.0f;
    const float own = gpAPIAnimation->AnimationGetDuration(anim);
    return own > 0.0f ? own : AnimUtil::GetFirstDuration(anim);
}

}  // namespace enemyranger

void EnemyHuman::ConstructClassRanger() {
    SetStateFn(kState_Ranger_RangedMoveToAttackA, UpdateFn(&EnemyHuman::UpdateRanger_RangedMoveToAttackA),
               StateFn(&EnemyHuman::EnterRanger_RangedMoveToAttackA), StateFn(&EnemyHuman::ExitRanger_RangedMoveToAttackA), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Ranger_PrepareRocketShootA, UpdateFn(&EnemyHuman::UpdateRanger_PrepareRocketShootA),
               StateFn(&EnemyHuman::EnterRanger_PrepareRocketShootA), StateFn(&EnemyHuman::ExitRanger_PrepareRocketShootA), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Ranger_RocketShootA, UpdateFn(&EnemyHuman::UpdateRanger_RocketShootA), StateFn(&EnemyHuman::EnterRanger_RocketShootA),
               StateFn(&EnemyHuman::ExitRanger_RocketShootA), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Ranger_RangedBashC, UpdateFn(&EnemyHuman::UpdateRanger_RangedBashC), StateFn(&EnemyHuman::EnterRanger_RangedBashC),
               StateFn(&EnemyHuman::ExitRanger_RangedBashC), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Ranger_HoverAttack, UpdateFn(&EnemyHuman::UpdateRanger_HoverAttack), StateFn(&EnemyHuman::EnterRanger_HoverAttack),
               StateFn(&EnemyHuman::ExitRanger_HoverAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
    // The patrol variants reuse the combat functions under the patrol state. The preparation
    // differs in its exit, which redirects to the patrol shot, and the shot picks its idle state
    // by asking which state is current.
    SetStateFn(kState_Ranger_PATROLPrepareRocketShootA, UpdateFn(&EnemyHuman::UpdateRanger_PrepareRocketShootA),
               StateFn(&EnemyHuman::EnterRanger_PrepareRocketShootA), StateFn(&EnemyHuman::ExitRanger_PATROLPrepareRocketShootA), nullptr,
               nullptr, nullptr, kState_Patrol);
    SetStateFn(kState_Ranger_PATROLRocketShootA, UpdateFn(&EnemyHuman::UpdateRanger_RocketShootA), StateFn(&EnemyHuman::EnterRanger_RocketShootA),
               StateFn(&EnemyHuman::ExitRanger_RocketShootA), nullptr, nullptr, nullptr, kState_Patrol);
}

void EnemyHuman::InitClassRanger() {
    CombatOrderStates[3] = kState_Ranger_RangedMoveToAttackA;
    // The attack order starts with the laser sweep, which leads on to the rocket itself.
    CombatOrderStates[7] = kState_Ranger_PrepareRocketShootA;
    CombatOrderStates[9] = kState_Ranger_RangedBashC;
    CombatOrderStates[10] = kState_Ranger_HoverAttack;
    CreateLaser();
    // The flag keeps a repeated init from registering the rocket type twice and tells the uninit
    // whether there is a registration to take back.
    if (!mbRocketPoolJoined) {
        BulletManager::SendTypeRequest(kMsg_RegisterBulletType, kRangerRocketCRC, kRangerRocketPool);
        mbRocketPoolJoined = true;
    }
    mRocketAttack.uiType = 2;
    mRocketAttack.uiDamage = 15;
    mRocketAttack.fForce = 2.0f;
    mRocketAttack.fAreaStartRadius = 0.5f;
    mRocketAttack.fAreaRadius = 2.5f;
    mRocketAttack.fAreaDuration = 0.2f;
    mRocketAttack.uiAreaMaxDamage = 15;
    mBashAttack.uiType = 2;
    mBashAttack.uiDamage = 10;
}

void EnemyHuman::UnInitClassRanger() {
    if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhLaser, nullptr)) {
        gpAPIGameObj->KillWithChildren(mhLaser, nullptr);
    }
    mhLaser = kInvalidGameObjHandle;
    if (mbRocketPoolJoined) BulletManager::SendTypeRequest(kMsg_UnregisterBulletType, kRangerRocketCRC, 0);
    mbRocketPoolJoined = false;
}

bool EnemyHuman::CanBeHit(const HitData& hit) const {
    // The leap cannot be hit while the evading bit is set. The jump back in the rocket preparation
    // sets the same bit but is a different state, so hits still count there.
    if (GetCurrentState(kMainLayer) == kState_Ranger_RangedMoveToAttackA && (maucHumanFlags[0] & kFlag0_Evading) != 0) return false;
    return BaseEnemy::CanBeHit(hit);
}

// Fills the first empty slot and stops early if the filter is already present, so callers can add
// it on each attack. With no free slot the table stays as it is.
void EnemyHuman::AddHitFilter(HitFilterFn filter) {
    for (HitFilterFn& slot : mHitHelper.mapfnFilters) {
        if (slot == filter) return;
        if (slot == nullptr) {
            slot = filter;
            return;
        }
    }
}

// Moves the sweep towards zero from either side and stops there instead of crossing: with a step
// of 0.1, -0.3 becomes -0.2 and 0.05 becomes 0.
float EnemyHuman::NextSweep(float sweep, float dt) {
    const float step = kSweepRate * dt;
    if (sweep > 0.0f) return std::fmax(0.0f, sweep - step);
    return std::fmin(0.0f, sweep + step);
}

// Narrows the sweep first and tests it again, so the countdown starts in the same update in which
// the sweep falls below kSweepDone. Returns true once the countdown is below zero, not at zero.
bool EnemyHuman::AdvanceSweep(float& sweep, float& countdown, float dt) {
    if (std::fabs(sweep) >= kSweepDone) sweep = NextSweep(sweep, dt);
    if (std::fabs(sweep) >= kSweepDone) return false;
    countdown -= dt;
    return countdown < 0.0f;
}

// Up close the sweep starts with the small positive value whatever the random side; farther out
// the sign decides which way the laser swings first.
float EnemyHuman::FirstSweep(float distance, bool positive) {
    if (distance < kSweepNearDistance) return kSweepNear;
    return positive ? kSweepFar : -kSweepFar;
}

void EnemyHuman::SwitchRangerLaser(bool on) {
    // Does nothing if the laser is already in the wanted state, so exits can switch it off without
    // knowing whether it was on.
    if (on == mbLaserActive) return;
    ActivateLaser(on);
    VK_LOG("enemy", "F%u %s laser %s len %.2f", camlog::Frame(), LogName(), on ? "on" : "off", double(mfLaserLength));
}

// Ranger_RangedMoveToAttackA: the jump-pack leap to the ordered position.

void EnemyHuman::EnterRanger_RangedMoveToAttackA(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams p;
        // The parameters are read first and written back whole, so friction alone changes. Zero
        // friction keeps the ground from braking the leap.
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
        p.fFriction = 0.0f;
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
    }
    mvDestination = mKnowledgeBank.mCurrentOrder.vObjective;
    EnterLeapMove(kAnimJumpBackIn, kAnimJumpIn);
}

void EnemyHuman::UpdateRanger_RangedMoveToAttackA(float dt) { UpdateLeapMove(dt); }

// Undoes the friction change and turns gravity on, whichever point the leap was left at.
void EnemyHuman::ExitRanger_RangedMoveToAttackA(uint32_t) {
    RestorePhysicDefaults();
    EnableGravity();
}

// Ranger_PrepareRocketShootA: the laser sweeps onto the target, then the rocket.

void EnemyHuman::EnterRanger_PrepareRocketShootA(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    // Taken back by UnregisterTarget in the exit function with the same kind.
    mTargeting.RegisterTarget(mhOwnObject, enemyranger::kTargetingKind, enemyranger::kTargetingPriority);
    const GameObjHandle target = CurrentTarget();
    UpdateInstantLookAt(target);
    StartAiming(target, 0, 0.2f);
    const bool positive = (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % 2 == 0;
    // Sets the width of the first swing. The phase starts at 0 and the sine of 0 is 0, so the
    // laser begins on the target line and then swings out.
    mfAimSweep = FirstSweep(mKnowledgeBank.mfTargetDistance, positive);
    mfSinePhase = 0.0f;
    // With a countdown of 0, the first update with a narrowed sweep and a positive dt already asks
    // for the rocket.
    mfSweepCountdown = 0.0f;
    mfLaserRayTimer = 0.0f;
    mfSweepLog = 0.0f;
    // A bit left from an earlier state would make the update think a jump back was under way and
    // stop turning to the target.
    maucHumanFlags[0] &= uint8_t(~kFlag0_Evading);
    SwitchRangerLaser(true);
    PlayEntry(kAnimAimReady);
    mbBlockOnHit = false;
    const GameObjHandle weapon = mhWeapons[kWeaponKind_Ranged];
    if (weapon != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t mode = enemyranger::kWeaponModeAim;
        gpAPILogic->SendMessage(weapon, nullptr, kMsg_WeaponMode, &mode);
    }
    VK_LOG("enemy", "F%u %s sweep %.4f", camlog::Frame(), LogName(), double(mfAimSweep));
}

void EnemyHuman::UpdateRanger_PrepareRocketShootA(float dt) {
    UpdateAiming();
    const GameObjHandle target = CurrentTarget();
    const BXVector3 own = OwnPos();
    // Jump back: a target that can take the Ranger on close by sends it 10 m away.
    if ((maucHumanFlags[0] & kFlag0_Evading) == 0 && mKnowledgeBank.mfTargetDistance < kEvadeDistance && target != kInvalidGameObjHandle &&
        gpAPILogic != nullptr) {
        uint8_t canEvade = 0;
        gpAPILogic->SendMessage(target, nullptr, kMsg_IsInCombatState, &canEvade);
        if (canEvade != 0) {
            maucHumanFlags[0] |= kFlag0_Evading;
            const AITargetRecord* t = mKnowledgeBank.mpTarget;
            // Without a target record the Ranger's own position is used, which gives no direction
            // and falls through to the z axis. With the target at the origin and the Ranger at (3,
            // 0, 4), away is (0.6, 0, 0.8) and 10 m more lead to (9, 0, 12).
            const BXVector3 from = t != nullptr ? t->vPos : own;
            BXVector3 away(own.x - from.x, 0.0f, own.z - from.z);
            const float l = std::sqrt(away.SquaredLength());
            away = l < 1e-6f ? BXVector3(0.0f, 0.0f, 1.0f) : away * (1.0f / l);
            mvDestination = own + away * kJumpBackLength;
            if (gpAPILogic != nullptr) {
                const float point[3] = {mvDestination.x, mvDestination.y, mvDestination.z};
                gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_LookAwayFromPoint, point, sizeof point, kPostQueue_Auto);
            }
            // The laser is off during the jump and comes back after the landing. The sweep further
            // down goes on meanwhile.
            SwitchRangerLaser(false);
            PlayEntry(kAnimJumpBackIn);
            TryPlayGrunt(kGrunt_JumpBack, false);
            muiEvadeStep = enemyranger::kStart;
            VK_LOG("enemy", "F%u %s jump back to %.2f %.2f", camlog::Frame(), LogName(), double(mvDestination.x), double(mvDestination.z));
        }
    }
    if ((maucHumanFlags[0] & kFlag0_Evading) != 0) {
        if (muiEvadeStep == enemyranger::kStart && AnimEnded(kAnimJumpBackIn)) {
            // Turned at the end of the take-off clip, so that the backward flight clip faces away
            // from the landing point.
            UpdateInstantLookAtOppositePoint(mvDestination);
            PlayEntry(kAnimJumpBackFly, 0.0f);
            bool atOnce = false;
            // The speed is derived from the way to go and the length of the flight clip, so both
            // should end together. The horizontal part alone is applied.
            const BXVector3 v = JumpVelocity(mvDestination - own, enemyranger::Duration(ResolveAnimSet(kAnimJumpBackFly)), &atOnce);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v.x, 0.0f, v.z));
            muiEvadeStep = enemyranger::kFlight;
        } else if (muiEvadeStep == enemyranger::kFlight && AnimEnded(kAnimJumpBackFly)) {
            // The end of the clip stops the flight; the distance covered is not checked.
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            PlayEntry(kAnimJumpBackLand);
            muiEvadeStep = enemyranger::kLanding;
        } else if (muiEvadeStep == enemyranger::kLanding && AnimEnded(kAnimJumpBackLand)) {
            // From the next update on another jump back can start if the target is still close
            // enough.
            maucHumanFlags[0] &= uint8_t(~kFlag0_Evading);
            SwitchRangerLaser(true);
        }
    } else {
        // Turning towards the target is left out during a jump back, as it would undo the facing
        // set for the flight.
        UpdateLookAt(dt, 1.0f);
    }
    // The sweep: a sideways swing of the aim point that narrows down onto the target.
    BXVector3 muzzle(own.x, own.y + 1.2f, own.z);
    const GameObjHandle gun = mhWeapons[kWeaponKind_Ranged];
    if (gun != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        // Preset with the point 1.2 units above the Ranger, the same fallback that is used without
        // a gun.
        BUVector3 m(muzzle.x, muzzle.y, muzzle.z);
        gpAPI3dObj->BoneGetWorldPos(gun, nullptr, muiMuzzleBone, nullptr, nullptr, nullptr, &m);
        muzzle = BXVector3(m.x, m.y, m.z);
    }
    const AITargetRecord* t = mKnowledgeBank.mpTarget;
    // With no target record the aim is straight ahead, so the laser still has a direction.
    const BXVector3 aimPoint = t != nullptr ? t->vAimPos : own + OwnForward();
    BXVector3 aimDir = aimPoint - muzzle;
    BXVector3 offset(0.0f, 0.0f, 0.0f);
    // Read before the sweep advances, so the update that completes the narrowing still applies its
    // last, very small offset. Later updates leave the offset at zero.
    const bool sweeping = std::fabs(mfAimSweep) >= kSweepDone;
    const bool due = AdvanceSweep(mfAimSweep, mfSweepCountdown, dt);
    if (sweeping) {
        mfSinePhase += kSweepPhaseRate * dt;
        BXVector3 side(aimDir.z, 0.0f, -aimDir.x);  // the aim direction crossed with the vertical
        const float l = std::sqrt(side.SquaredLength());
        // Dividing by l makes side a unit vector, so the swing is the width times the sine times
        // the remaining sweep, whatever the distance to the target. Aiming straight up or down
        // gives no side, and the offset stays zero.
        if (l > 1e-6f) offset = side * (kSweepWidth * std::sin(mfSinePhase) * mfAimSweep / l);
        mfSweepLog -= dt;
        if (mfSweepLog <= 0.0f) {
            mfSweepLog = kSweepLogPeriod;
            VK_LOG("enemy", "F%u %s sweep %.4f", camlog::Frame(), LogName(), double(mfAimSweep));
        }
    }
    if (due) {
        const bool special = (maucHumanFlags[1] & kFlag1_HeroSpecialAttack) != 0;
        // A special attack by the hero at this moment cancels the shot and sends the Ranger to
        // idle.
        SetNextState(special ? uint32_t(kState_CombatIdle) : uint32_t(kState_Ranger_RocketShootA), kMainLayer);
    }
    // The pose and the laser get the same offset, so the weapon visibly follows the beam. It is
    // passed on even when zero, which clears the previous swing.
    SetAimingTargetOffset(offset);
    aimDir = aimDir + offset;
    const float l = std::sqrt(aimDir.SquaredLength());
    if (l > 1e-6f) UpdateRangerLaser(dt, aimDir * (1.0f / l));
}

void EnemyHuman::UpdateRangerLaser(float dt, const BXVector3& aimDir) { UpdateLaserAlong(dt, aimDir, sfMinLaserLength); }

void EnemyHuman::ExitRanger_PrepareRocketShootA(uint32_t) {
    mTargeting.UnregisterTarget(enemyranger::kTargetingKind);
    mbBlockOnHit = true;
    SwitchRangerLaser(false);
    SetAimingTargetOffset(BXVector3(0.0f, 0.0f, 0.0f));
    // The state about to follow is read here because a planned rocket must not be replaced by the
    // countered state. Otherwise an effective hit of a matching type redirects the exit.
    const uint32_t next = GetNextState(kMainLayer);
    const AIKnowledgeBank& k = mKnowledgeBank;
    if (k.mucLastHitOutcome != 0 && k.mucLastHitOutcome != 2 && next != kState_Ranger_RocketShootA &&
        (k.muiLastHitWord1 == 2 || k.muiLastHitType == 2 || k.muiLastHitType == 5)) {
        SetNextState(enemyranger::kCounteredState, kMainLayer);
    }
}

void EnemyHuman::ExitRanger_PATROLPrepareRocketShootA(uint32_t to) {
    // The shared exit runs first, as it may switch to the countered state. The test below then
    // sees that choice and converts just a pending rocket.
    ExitRanger_PrepareRocketShootA(to);
    // A patrol shot stays in the patrol tree.
    if (GetNextState(kMainLayer) == kState_Ranger_RocketShootA) SetNextState(kState_Ranger_PATROLRocketShootA, kMainLayer);
}

// Ranger_RocketShootA: the rocket itself (and any extra ones).

void EnemyHuman::RangerFireRocket(const HitDefinition& attack, float shootTime) {
    // With a frozen target position the rocket is sent without a target handle.
    const GameObjHandle target = mKnowledgeBank.mbFreezeTargetPos != 0 ? kInvalidGameObjHandle : CurrentTarget();
    PostShot(MakeShot(attack, target, 1.0f, shootTime, 0.0f));
}

void EnemyHuman::EnterRanger_RocketShootA(uint32_t) {
    // Extra rockets start at none, and the phase bit is borrowed here to mark whether the shot has
    // been made. The first update does the firing.
    mucRocketCounter = 0;
    mucPhase &= uint8_t(~kPhase_TravelDone);
}

void EnemyHuman::UpdateRanger_RocketShootA(float dt) {
    UpdateLookAt(dt, 1.0f);
    if ((mucPhase & kPhase_TravelDone) == 0) {
        mucPhase |= kPhase_TravelDone;
        PlayEntry(kAnimRocketFire);
        // Reload time plus one fire clip for each extra rocket: 1.2 s of reload and 0.5 s of fire
        // give 1.2 with no extras and 2.2 with two.
        const float time = enemyranger::Duration(ResolveAnimSet(kAnimRocketReload)) +
                           enemyranger::Duration(ResolveAnimSet(kAnimRocketFire)) * float(mucRocketCounter);
        RangerFireRocket(mRocketAttack, time);
        // Borrowed as the step of this state: 0 while fire clips play, 1 during the closing clip.
        muiLeapStep = 0;
        return;
    }
    if (muiLeapStep == 0 && AnimEnded(kAnimRocketFire)) {
        // Each remaining count plays the fire clip once more before the closing clip may start.
        if (mucRocketCounter != 0) {
            --mucRocketCounter;
            PlayEntry(kAnimRocketFire);
            if (mucRocketCounter == 1 && muiWeaponKind != kWeaponKind_Shield) QueueEntry(kAnimFireEnd);
        } else {
            PlayEntry(kAnimFireEnd);
            muiLeapStep = 1;
        }
        return;
    }
    if (muiLeapStep == 1 && AnimEnded(kAnimFireEnd)) {
        // Both the combat and the patrol shot run this function, so the current state decides
        // which idle follows.
        const bool patrol = GetCurrentState(kMainLayer) == kState_Ranger_PATROLRocketShootA;
        SetNextState(patrol ? kState_PatrolIdle : kState_CombatIdle, kMainLayer);
    }
}

// Aiming was started in the preparation and left on by its exit, so that the pose holds until the
// rocket is done.
void EnemyHuman::ExitRanger_RocketShootA(uint32_t) { StopAiming(false); }

// Ranger_RangedBashC: a close bash with the launcher.

void EnemyHuman::EnterRanger_RangedBashC(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    mHitHelper.mpCurrentDef = &mBashAttack;
    // Added on each bash but stored once, since AddHitFilter skips a filter it already holds.
    AddHitFilter(&BaseEnemy::CheckDamage_NoEnemyDamage);
    PlayEntry(kAnimBash);
}

void EnemyHuman::UpdateRanger_RangedBashC(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (AnimEnded(kAnimBash)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHuman::ExitRanger_RangedBashC(uint32_t) {
    mHitHelper.mpCurrentDef = nullptr;
    // The kind is checked against the table size before it is used as an index. The weapon's
    // collision is then switched off here, so an interrupted bash does not leave it active.
    const GameObjHandle held = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
    if (held != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(held, nullptr, kMsg_DeactivateWeaponCol, nullptr);
}

// Ranger_HoverAttack: up on the jump pack, a rocket from the air, down again.

void EnemyHuman::EnterRanger_HoverAttack(uint32_t) {
    // Gravity goes off before the upward speed is set, as it would otherwise pull the Ranger back
    // from the climb.
    DisableGravity();
    PlayEntry(kAnimTakeOff);
    const GameObjHandle target = CurrentTarget();
    StartAiming(target, 0, 0.2f);
    UpdateInstantLookAt(target);
    mfStateTimer = kRangerHoverSeconds;
    // During the landing step this aiming bit has a second meaning: clear while the Ranger still
    // waits in the air, set once it is coming down.
    mucPhase = uint8_t((mucPhase | kPhase_Aiming) & ~kPhase_TravelDone);
    muiHoverStep = enemyranger::kHovering;
    // The take-off height is where the descent ends, so the Ranger returns to the level it started
    // from.
    mfHoverBaseY = OwnPos().y;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, enemyranger::kRiseSpeed, 0.0f));
}

void EnemyHuman::UpdateRanger_HoverAttack(float dt) {
    UpdateLookAt(dt, 1.0f);
    UpdateAiming();
    mfStateTimer -= dt;
    auto velocity = [](float vy) {
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, vy, 0.0f));
    };
    if (muiHoverStep == enemyranger::kHovering) {
        // The climb ends with the take-off clip, where the speed is set to zero and the higher
        // priority applies. If the timer has already run out, the loop is skipped for the shot.
        if (AnimEnded(kAnimTakeOff) && mfStateTimer > 0.0f) {
            PlayEntry(kAnimRangerHoverLoop, 0.2f, 1);
            velocity(0.0f);
            SetTargetingPriority(enemyranger::kHoverPriority);
        }
        if (mfStateTimer <= 0.0f) {
            PlayEntry(kAnimRangerHoverShot);
            muiHoverStep = enemyranger::kShot;
        }
        return;
    }
    if (muiHoverStep == enemyranger::kShot) {
        if (AnimEnded(kAnimRangerHoverShot)) {
            // Fired when the shot clip has ended, with a shoot time of 0, unlike the ground rocket
            // that adds up its clips.
            RangerFireRocket(mRocketAttack, 0.0f);
            PlayEntry(kAnimRangerHoverAfterShot, 0.2f, 1);
            mfStateTimer = kRangerLandingSeconds;
            muiHoverStep = enemyranger::kHoverLanding;
            mucPhase &= uint8_t(~kPhase_Aiming);
        }
        return;
    }
    // Runs once, because setting the bit makes the condition false. At 1.5 units per second, a
    // height of 3 takes 2 seconds to come down.
    if ((mucPhase & kPhase_Aiming) == 0 && mfStateTimer <= 0.0f) {
        SetTargetingPriority(enemyranger::kGroundPriority);
        mucPhase |= kPhase_Aiming;
        PlayEntry(kAnimHoverLand);
        velocity(-enemyranger::kRiseSpeed);
    }
    const BXVector3 p = OwnPos();
    // At or below the starting height the descent stops and the Ranger is placed exactly on it,
    // which removes the overshoot of the last step.
    if ((mucPhase & kPhase_Aiming) != 0 && p.y <= mfHoverBaseY && gpAPIGameObj != nullptr) {
        velocity(0.0f);
        const BUVector3 landed(p.x, mfHoverBaseY, p.z);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &landed);
    }
    // The end of the landing clip finishes the attack, not the height reached; the exit turns
    // gravity on again in either case.
    if ((mucPhase & kPhase_Aiming) != 0 && AnimEnded(kAnimHoverLand)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Can be reached from any step, so it resets the priority, laser, gravity and shooting without
// asking how far the attack got.
void EnemyHuman::ExitRanger_HoverAttack(uint32_t) {
    SetTargetingPriority(enemyranger::kGroundPriority);
    SwitchRangerLaser(false);
    EnableGravity();
    StopWeaponShooting();
}
