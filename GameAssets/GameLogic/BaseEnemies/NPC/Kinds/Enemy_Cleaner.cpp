// The Cleaner: dashes to its combat slot, grabs the hero from behind through its grab module
// (the hero mashes to break free and throws it off) and has an aerial attack.
#include <cmath>

#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace enemycleaner {

// A squared distance: the slot counts as reached within 0.5 units.
constexpr float kNearSq = 0.25f;

}  // namespace enemycleaner

void EnemyHuman::ConstructClassCleaner() {
    SetStateFn(kState_CleanerDashMoveSpecial, UpdateFn(&EnemyHuman::UpdateCleanerDashMoveSpecial),
               StateFn(&EnemyHuman::EnterCleanerDashMoveSpecial), StateFn(&EnemyHuman::ExitCleanerDashMoveSpecial), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Cleaner_Grab, UpdateFn(&EnemyHuman::UpdateCleaner_Grab), StateFn(&EnemyHuman::EnterCleaner_Grab),
               StateFn(&EnemyHuman::ExitCleaner_Grab), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Cleaner_AerialAttack, UpdateFn(&EnemyHuman::UpdateCleaner_AerialAttack),
               StateFn(&EnemyHuman::EnterCleaner_AerialAttack), StateFn(&EnemyHuman::ExitCleaner_AerialAttack), nullptr, nullptr,
               nullptr, kState_CombatAttack);
}

// Slots 8 and 9 share one state, so both orders give the same attack. The melee attacks are filled
// in here because the aerial attack points at the first of them.
void EnemyHuman::InitClassCleaner() {
    CombatOrderStates[3] = kState_CleanerDashMoveSpecial;
    CombatOrderStates[7] = kState_Cleaner_Grab;
    CombatOrderStates[8] = kState_Android_AttackB;
    CombatOrderStates[9] = kState_Android_AttackB;
    CombatOrderStates[10] = kState_Cleaner_AerialAttack;
    InitMeleeAttacks();
    mGrabModule.RegisterEnemy(this);
}

// CleanerDashMoveSpecial: a dash to its combat slot.

void EnemyHuman::EnterCleanerDashMoveSpecial(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    muiLeapStep = 0;
    PlayEntry(kAnimCleanerDashIn);
}

// Asked again on each update, so the dash's start follows a slot that moves.
BXVector3 EnemyHuman::CleanerDashTarget() const {
    BXVector3 slot = CombatManager::GetSlotPos(&mKnowledgeBank);
    // Taking the enemy's own height makes the distance and the facing purely horizontal.
    slot.y = OwnPos().y;
    return slot;
}

void EnemyHuman::UpdateCleanerDashMoveSpecial(float dt) {
    const BXVector3 target = CleanerDashTarget();
    const bool far = (target - OwnPos()).SquaredLength() > enemycleaner::kNearSq;
    // Close to the slot the direction would jump about, so the enemy stops turning.
    if (far) UpdateLookAtPoint(dt, target, 1.0f);
    if (muiLeapStep == 0 && AnimEnded(kAnimCleanerDashIn)) {
        // Already at the slot when the opening cue ends: the dash itself is skipped.
        if (!far) {
            SetNextState(kState_CombatIdle, kMainLayer);
            return;
        }
        // The dash is carried by the animation's own movement, which goes where the enemy faces,
        // so it must face the slot before the cue starts.
        UpdateInstantLookAtPoint(target);
        PlayEntry(kAnimCleanerDash);
        muiLeapStep = 1;
        const float displacement = GetMoveByAnimDisplacement(0);
        if (displacement > 1e-6f && muiMoveByAnimModule != 0) {
            // Stretches the animation to end at the slot: 6 units to go with a displacement of 4
            // gives a scale of 1.5. The test above keeps a motionless animation from causing a
            // division by zero.
            const float s = std::sqrt((target - OwnPos()).SquaredLength()) / displacement;
            const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, s, s);
            PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
        }
        VK_LOG("enemy", "F%u %s dash to %.2f %.2f", camlog::Frame(), LogName(), double(target.x), double(target.z));
        return;
    }
    if (muiLeapStep == 1 && AnimEnded(kAnimCleanerDash)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHuman::ExitCleanerDashMoveSpecial(uint32_t) {}

// Cleaner_Grab: the grab module runs on layer 1 until it ends.

void EnemyHuman::EnterCleaner_Grab(uint32_t) {
    mGrabModule.RegisterEnemy(this);
    SetNextModule(&mGrabModule, kGrabLayer);
    mfStateTimer = 0.0f;
}

void EnemyHuman::UpdateCleaner_Grab(float dt) {
    // The first update finds the timer at 0 and skips this test, so an ended state left from an
    // earlier grab is not taken for the end of this one. The module itself names the state to go
    // to next.
    if (mfStateTimer > 0.0f && mGrabModule.GetNextState(0) == GrabModule::kState_Ended) {
        SetNextState(mGrabModule.muiOwnerNextState, kMainLayer);
    }
    mfStateTimer += dt;
}

// Takes the module off its layer even when the grab was interrupted.
void EnemyHuman::ExitCleaner_Grab(uint32_t) { SetNextModule(nullptr, kGrabLayer); }

// Cleaner_AerialAttack.

void EnemyHuman::EnterCleaner_AerialAttack(uint32_t) {
    // Points at the enemy's own attack data, filled by InitMeleeAttacks, and stays set until the
    // exit clears it.
    mHitHelper.mpCurrentDef = &mMeleeAttacks[0];
    PlayEntry(kAnimCleanerAerial);
    QueueEntry(kAnimCleanerAerialEnd);
}

void EnemyHuman::UpdateCleaner_AerialAttack(float) {
    // Whichever of the two cues reports its end first finishes the attack.
    if (AnimEnded(kAnimCleanerAerial) || AnimEnded(kAnimCleanerAerialEnd)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHuman::ExitCleaner_AerialAttack(uint32_t) { mHitHelper.mpCurrentDef = nullptr; }
