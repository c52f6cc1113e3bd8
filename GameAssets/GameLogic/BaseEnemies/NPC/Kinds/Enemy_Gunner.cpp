// The Gunner: the human rifleman. It aims (0.5 s), holds ready (1.0 s) and fires a burst
// through its ranged weapon; classes 31 to 34 may instead rise on a jump pack and fire from the
// air, with a laser sight that blinks faster as the shot approaches.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyShootData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace enemygunner {

constexpr uint32_t kRifleDamage = 4;
constexpr uint32_t kHitFlagsWord = 2;
constexpr uint32_t kHoverPriority = 4, kGroundPriority = 3;
// Kept in muiHoverStep; kLanding is handled by the default branch of the hover's update.
enum HoverStep_e : uint32_t { kTakeOff = 0, kRise = 1, kHover = 2, kLanding = 3 };
// Kept in muiLeapStep, which the other kinds use for their own steps.
enum FireStep_e : uint32_t { kBeforeShot = 0, kFiring = 1, kFireEnd = 2 };

// Maps the random number to 0 to 1, taking 32767 as its largest value. Without the API it gives 0,
// which means the shortest burst and, for the classes that can hover, a certain take-off.
float Rand01() { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f; }

}  // namespace enemygunner

// The patrol attack shares its enter and update with the ordinary one and differs in its exit.
void EnemyHuman::ConstructClassGunner() {
    SetStateFn(kState_Gunner_AttackB, UpdateFn(&EnemyHuman::UpdateGunner_AttackB), StateFn(&EnemyHuman::EnterGunner_AttackB),
               StateFn(&EnemyHuman::ExitGunner_AttackB), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Gunner_PATROLAttackB, UpdateFn(&EnemyHuman::UpdateGunner_AttackB), StateFn(&EnemyHuman::EnterGunner_AttackB),
               StateFn(&EnemyHuman::ExitGunner_PATROLAttackB), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Gunner_HoverAttack, UpdateFn(&EnemyHuman::UpdateGunner_HoverAttack), StateFn(&EnemyHuman::EnterGunner_HoverAttack),
               StateFn(&EnemyHuman::ExitGunner_HoverAttack), nullptr, nullptr, nullptr, kState_CombatAttack);
}

void EnemyHuman::InitClassGunner() {
    CombatOrderStates[3] = kState_OrderedCombatMove;
    CombatOrderStates[8] = kState_Gunner_AttackB;
    CombatOrderStates[9] = 95;  // Ranger_RangedBashC
    CombatOrderStates[10] = kState_Gunner_HoverAttack;
    mShootAttack.oRifle.uiType = 2;
    mShootAttack.oRifle.uiDamage = enemygunner::kRifleDamage;
}

// Blends from b for a still target to a for one at or above the reference speed. With a = 0.4, b =
// 0.9 and speed 2 of 8, r is 0.25 and the result 0.4 + 0.5 * 0.75 = 0.775. A reference of 0 or a
// speed that is not finite gives a, and a hovering shot gets 1.
float EnemyHuman::ShotAccuracy(float a, float b, float speed, float reference, bool hovering) {
    if (hovering) return 1.0f;
    float r = 1.0f;
    if (reference > 0.0f && std::isfinite(speed)) r = std::fmin(1.0f, std::fmax(0.0f, speed / reference));
    return a + (b - a) * (1.0f - r);
}

// Compared with a random number from 0 up by a strict "greater", so a chance of 0 does not hover
// even when the number is 0.
float EnemyHuman::HoverChance(uint32_t enemyClass) {
    if (enemyClass == 31 || enemyClass == 33) return 0.5f;
    if (enemyClass == 32 || enemyClass == 34) return 0.75f;
    return 0.0f;
}

GameObjHandle EnemyHuman::CurrentTarget() const {
    const AITargetRecord* t = mKnowledgeBank.mpTarget;
    return t != nullptr ? t->hTarget : kInvalidGameObjHandle;
}

// Used by the exits to end a burst that may still be running; a weapon already killed gets no
// message.
void EnemyHuman::StopWeaponShooting() {
    const GameObjHandle w = mhWeapons[kWeaponKind_Ranged];
    if (w == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr || gpAPIGameObj->IsKilled(w, nullptr)) return;
    gpAPILogic->PostMessage(w, nullptr, kMsg_StopShooting, nullptr, 0, kPostQueue_Auto);
}

// Gathers all the weapon needs into one block of plain values, so the shot does not refer back to
// the enemy's attack definition.
EnemyShootData EnemyHuman::MakeShot(const HitDefinition& attack, GameObjHandle target, float accuracy, float shootTime, float interval) const {
    EnemyShootData d;
    if (gpAPI3dObj != nullptr) d.uiMuzzleBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kHandBoneCRC);
    d.hTarget = target;
    d.fAccuracy = accuracy;
    d.fShootTime = shootTime;
    d.fShotInterval = interval;
    HitData& hit = d.oHit.oHit;
    hit.uiType = attack.uiType;
    hit.uiEffect = attack.uiSubtype;
    hit.uiWord = attack.uiSubtypeParam;
    hit.fForce = attack.fForce;
    hit.iDamage = int32_t(attack.uiDamage);
    hit.uiFlags = enemygunner::kHitFlagsWord;
    d.oHit.afArea[0] = attack.fAreaStartRadius;
    d.oHit.afArea[1] = attack.fAreaRadius;
    d.oHit.afArea[2] = attack.fAreaDuration;
    d.oHit.uiAreaWord = attack.uiAreaMaxDamage;
    // The filter travels as an id instead of a function pointer, in keeping with a message sent as
    // raw bytes.
    d.auiFilterIds[0] = hitfilters::IdOf(&BaseEnemy::CheckDamage_NoEnemyDamage);
    return d;
}

// Without a ranged weapon nothing is posted, but the caller still goes through its firing step for
// the same time.
void EnemyHuman::PostShot(const EnemyShootData& d) {
    const GameObjHandle weapon = mhWeapons[kWeaponKind_Ranged];
    if (weapon != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(weapon, nullptr, kMsg_EnemyShoot, &d, sizeof d, kPostQueue_Auto);
    }
    VK_LOG("enemy", "F%u %s fire at %s accuracy %.2f for %.2f s", camlog::Frame(), LogName(), camlog::Name(d.hTarget).szText,
           double(d.fAccuracy), double(d.fShootTime));
}

// Picks the burst's length at random between the two limits and returns it, so the caller can time
// its firing step to match: limits of 0.5 and 1.5 s with a random 0.5 give 1 s.
float EnemyHuman::PostGunnerShot(bool hovering) {
    const ShootAttackData& a = mShootAttack;
    const GameObjHandle target = CurrentTarget();
    float speed = 0.0f;
    if (target != kInvalidGameObjHandle && gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(target, nullptr, v);
        // Vertical speed counts too, so a jumping or falling target also changes the accuracy.
        speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
    const float time = a.fMinShootTime + (a.fMaxShootTime - a.fMinShootTime) * enemygunner::Rand01();
    const float accuracy = ShotAccuracy(a.fAccuracyA, a.fAccuracyB, speed, a.fSpeedReference, hovering);
    PostShot(MakeShot(a.oRifle, target, accuracy, time, a.fShotInterval));
    return time;
}

// Also called by the hover attack when it stays on the ground. It clears the ground-shot and blink
// flags, so that caller has to set them afterwards.
void EnemyHuman::EnterGunner_AttackB(uint32_t) {
    maucHumanFlags[2] &= uint8_t(~kFlag2_GroundShot);
    PlayEntry(kAnimAimReady);
    StartAiming(CurrentTarget(), 0, 0.2f);
    mfStateTimer = kGunnerAimSeconds;
    mucPhase = uint8_t((mucPhase | kPhase_Aiming) & ~kPhase_Ready);
    maucHumanFlags[2] &= uint8_t(~kFlag2_BlinkLaser);
    muiLeapStep = enemygunner::kBeforeShot;
    // The Blocker uses this state as well: it does not block on hits while shooting, and the exit
    // turns that on again.
    if (mKnowledgeBank.GetEnemyMetaClass() == kKind_Blocker) mbBlockOnHit = false;
}

// The aiming, muzzle, blink and firing steps shared by the ground and the air attack.
void EnemyHuman::UpdateGunnerAimAndFire(float, bool hovering) {
    if ((mucPhase & kPhase_Aiming) == 0) return;
    if ((mucPhase & kPhase_Ready) == 0 && mfStateTimer <= 0.0f) {
        mucPhase |= kPhase_Ready;
        // Restarting the timer here also keeps the firing test below from passing in the same
        // update.
        mfStateTimer = kGunnerReadySeconds;
        mfBlinkTime = kGunnerBlinkStart;
        VK_LOG("enemy", "F%u %s ready", camlog::Frame(), LogName());
    }
    if ((maucHumanFlags[2] & kFlag2_BlinkLaser) != 0) {
        if (mbLaserActive) {
            // The timer falls towards the shot, and the laser goes dark when it reaches
            // mfBlinkTime. It stays dark for three updates, counted in calls and not in seconds.
            if (mfBlinkTime >= mfStateTimer) {
                ActivateLaser(false);
                muiBlinkCounter = 0;
            }
        } else if (++muiBlinkCounter >= 3) {
            ActivateLaser(true);
            // The next dark moment is a fraction of the time left: a factor of 0.8 with 0.5 s to
            // go puts it at 0.4 s. The lit spans therefore shrink as the shot comes near.
            mfBlinkTime = kGunnerBlinkFactor * mfStateTimer;
        }
    }
    if ((mucPhase & kPhase_Ready) != 0 && mfStateTimer <= 0.0f) {
        ActivateLaser(false);
        // From here the timer measures the burst instead of the aiming.
        mfStateTimer = PostGunnerShot(hovering);
        // In the air the hover loop goes on playing, so the firing cue is for the ground alone.
        if (!hovering) PlayEntry(kAnimFireLoop, 0.2f, 1);
        mucPhase &= uint8_t(~kPhase_Aiming);
        muiLeapStep = enemygunner::kFiring;
    }
}

void EnemyHuman::UpdateGunner_AttackB(float dt) {
    mfStateTimer -= dt;
    UpdateLaser(dt);
    UpdateAiming();
    UpdateLookAt(dt, 1.0f);
    UpdateGunnerAimAndFire(dt, false);
    // The strict comparison lets even a burst of length 0 last until the next update.
    if (muiLeapStep == enemygunner::kFiring && mfStateTimer < 0.0f) {
        PlayEntry(kAnimFireEnd);
        muiLeapStep = enemygunner::kFireEnd;
    } else if (muiLeapStep == enemygunner::kFireEnd && AnimEnded(kAnimFireEnd)) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

// Runs on an interruption too, so neither the laser nor the burst outlives the state.
void EnemyHuman::ExitGunner_AttackB(uint32_t) {
    ActivateLaser(false);
    StopWeaponShooting();
    if (mKnowledgeBank.GetEnemyMetaClass() == kKind_Blocker) mbBlockOnHit = true;
}

void EnemyHuman::ExitGunner_PATROLAttackB(uint32_t to) {
    ExitGunner_AttackB(to);
    // The exit sees its parent as `to`; the request itself tells where it goes.
    if (GetNextState(kMainLayer) == kState_CombatIdle) SetNextState(kState_PatrolIdle, kMainLayer);
}

// Decides once per attack between flying and shooting from the ground. The ground-shot flag
// records the choice, and the update and exit follow it.
void EnemyHuman::EnterGunner_HoverAttack(uint32_t from) {
    const float chance = HoverChance(mKnowledgeBank.meEnemyClass);
    maucHumanFlags[2] &= uint8_t(~kFlag2_GroundShot);
    ActivateLaser(true);
    const float r = enemygunner::Rand01();
    if (!(chance > r)) {
        EnterGunner_AttackB(from);
        // Set after EnterGunner_AttackB because that call clears it; the timer below likewise
        // replaces the aiming time set there.
        maucHumanFlags[2] |= kFlag2_GroundShot;
        mfStateTimer = kGunnerGroundShotTimer;
    } else {
        DisableGravity();
        PlayEntry(kAnimTakeOff);
        StartAiming(CurrentTarget(), 0, 0.2f);
        UpdateInstantLookAt(CurrentTarget());
        // The update counts this timer down during take-off and rise, where no timeout may fire;
        // the hover sets the real time.
        mfStateTimer = kNoTimeout;
        mucPhase = uint8_t((mucPhase | kPhase_Aiming) & ~kPhase_Ready);
        muiHoverStep = enemygunner::kTakeOff;
        // The landing compares against this height and ends on it, instead of looking for the
        // ground.
        mfHoverBaseY = OwnPos().y;
        VK_LOG("enemy", "F%u %s hover from %.2f", camlog::Frame(), LogName(), double(mfHoverBaseY));
    }
    // Comes last for both branches, since the ground branch clears the flag on its way.
    maucHumanFlags[2] |= kFlag2_BlinkLaser;
}

void EnemyHuman::UpdateGunner_HoverAttack(float dt) {
    if ((maucHumanFlags[2] & kFlag2_GroundShot) != 0) {
        UpdateGunner_AttackB(dt);
        return;
    }
    UpdateLaser(dt);
    UpdateAiming();
    UpdateLookAt(dt, 1.0f);
    mfStateTimer -= dt;
    // Sets the whole velocity, so sideways speed is cancelled whenever the vertical one changes.
    auto velocity = [](float vy) {
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, vy, 0.0f));
    };
    switch (muiHoverStep) {
        case enemygunner::kTakeOff:
            if (AnimEnded(kAnimTakeOff)) {
                PlayEntry(kAnimHoverRise);
                SetTargetingPriority(enemygunner::kHoverPriority);
                // Set once and kept up with gravity off, so the climb is about this speed times
                // the rise cue's length.
                velocity(kGunnerRiseSpeed);
                muiHoverStep = enemygunner::kRise;
            }
            return;
        case enemygunner::kRise:
            if (AnimEnded(kAnimHoverRise)) {
                PlayEntry(kAnimHoverLoop, 0.2f, 1);
                velocity(0.0f);
                // Replaces the long timeout, so aiming can now run out and lead to the ready phase
                // and the shot.
                mfStateTimer = kGunnerHoverSeconds;
                muiHoverStep = enemygunner::kHover;
                VK_LOG("enemy", "F%u %s hover at %.2f", camlog::Frame(), LogName(), double(OwnPos().y));
            }
            return;
        case enemygunner::kHover:
            UpdateGunnerAimAndFire(dt, true);
            // The shot clears the aiming bit and loads the burst's length into the timer, so the
            // descent begins when the burst is over.
            if ((mucPhase & kPhase_Aiming) == 0 && mfStateTimer <= 0.0f) {
                PlayEntry(kAnimHoverLand);
                velocity(-kGunnerRiseSpeed);
                mfStateTimer = kNoTimeout;
                muiHoverStep = enemygunner::kLanding;
            }
            return;
        default: {
            const BXVector3 p = OwnPos();
            // A step may carry it below the starting height; it is stopped and put back exactly on
            // it.
            if (p.y <= mfHoverBaseY && gpAPIGameObj != nullptr) {
                // Back on the height it rose from.
                velocity(0.0f);
                const BUVector3 landed(p.x, mfHoverBaseY, p.z);
                gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &landed);
            }
            // Both must hold: a cue that ends early waits for the ground, and an early touchdown
            // waits for the cue. The 0.1 lets it finish slightly above the starting height.
            if (AnimEnded(kAnimHoverLand) && p.y <= mfHoverBaseY + 0.1f) {
                VK_LOG("enemy", "F%u %s landed at %.2f", camlog::Frame(), LogName(), double(OwnPos().y));
                SetNextState(kState_CombatIdle, kMainLayer);
            }
            return;
        }
    }
}

void EnemyHuman::ExitGunner_HoverAttack(uint32_t to) {
    // The ground shot left gravity and the targeting priority alone, so just the ground attack's
    // own exit is needed.
    if ((maucHumanFlags[2] & kFlag2_GroundShot) != 0) {
        ExitGunner_AttackB(to);
        return;
    }
    ActivateLaser(false);
    SetTargetingPriority(enemygunner::kGroundPriority);
    // Gravity has been off since the take-off; an interrupted hover would otherwise leave the
    // enemy hanging in the air.
    EnableGravity();
    StopWeaponShooting();
}
