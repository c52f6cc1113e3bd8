// The hero's special combo moves: the ground and aerial grabs, the charged attack and the air
// launcher.
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKSequence.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {
// Drives the hero's grabs, charged attack, air launcher and time-paradox attack. The combat states
// work through Enter, Update and Exit callbacks: the updates poll the phase masks of
// mStateAnimHelper and ask for the next state with RequestState, and the exits undo or hand over
// what the state set up. mhCombatTarget is the enemy aimed at, while mhGrabbedTarget remembers the
// one held by the ground grab so that its exit can release it. Enemies and managers are reached by
// messages, queued through SpecialPost or sent directly with SendMessage. The time-paradox attack
// is no state: it is polled, gated by an armed flag and re-armed by a timer.
constexpr float kChargeInputHeld = 0.1f;
constexpr float kGrabHoldTimeDefault = 1.5f;
// The grab's turn toward its enemy: look zone and speeds (radians, radians per second).
constexpr float kGrabLookZone[2] = {0.0349066f, 1.74533f};
// About 50 and 520 degrees per second; the zone above runs from 2 to 100 degrees.
constexpr float kGrabLookSpeed[2] = {0.872665f, 9.07571f};
// The launcher's turn toward its enemy.
constexpr float kLauncherLookZone[2] = {1.5707964f, 3.1415927f};
// Two and four full turns per second, over a zone from a quarter to a half turn, so the launcher
// turns far faster than the grab.
constexpr float kLauncherLookSpeed[2] = {12.566371f, 25.132742f};
// Negative is down, since up is +Y here. It becomes the exit velocity when the launcher ends in
// the air.
constexpr float kLauncherFallSpeed = -20.0f;

// Drops the message when the target handle is invalid or there is no logic API, so callers may
// pass a handle they have not checked, as EnterComboAerialGrabThrow does with the combat target.
void SpecialPost(GameObjHandle to, uint32_t message, const void* data = nullptr, uint32_t size = 0) {
    if (gpAPILogic == nullptr || to == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(to, nullptr, message, data, size, kPostQueue_Auto);
}
}  // namespace

// Refuses in three cases: the hero is stunned, the state's flag word has the hurt bit, or the
// state is in the unskippable set. HurtSmall (48), for example, has the base word 0x802, which
// contains 0x800, while Death (74) has no hurt bit in its base word and is caught by the set.
bool BaseHeroVK::IsInterruptComboAllowedForState(uint32_t state) {
    // (The combo status word's "2" comes with the combo score's states; it reads 0 until then.)
    if (mbStunned || (GetPlayerStateFlags(state) & kPlayerStateFlag_Hurt) != 0) return false;
    return !herostates::kUnskippableStates.TestBit(state);
}

void BaseHeroVK::LogSpecial(uint32_t state) {
    const camlog::Name name(mhCombatTarget);
    VK_LOG("combat", "F%u %s special %u target %s", camlog::Frame(), LogName(), state,
           mhCombatTarget != kInvalidGameObjHandle ? name.szText : "none");
}

// ---------------------------------------------------------------------------------------------
// The ground grab: ComboGrabIntro (21) -> ComboGrab (22) -> ComboGrabOutro (23)

void BaseHeroVK::ComboGrabInit() {
    // Shared by the ground intro and the aerial grab. The hold timer is cleared here and not in
    // EnterComboGrab, so the ground hold relies on the intro having run first.
    mbGrabLook = false;
    mCombatFlow.bTargetMoving = true;
    muiGrabCounter = 0;
    mfComboGrabTimer = 0.0f;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    mLookHelper.SetLookUpdate(2);
    mLookHelper.SetLookZone(kGrabLookZone[0], kGrabLookZone[1]);
    mLookHelper.SetLookMaxSpeed(kGrabLookSpeed[0], kGrabLookSpeed[1]);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetAccurateBSphereComputation(mhSelf, nullptr, true);
}

// Common release of the ground grab, called when the intro or the hold is left. The flag picks the
// enemy's last message, and only when it is false are the combo nodes and the movement reset; a
// following attack keeps them.
void BaseHeroVK::ComboGrabExit(bool stayInCombat) {
    if (mhGrabbedTarget != kInvalidGameObjHandle) {
        SpecialPost(mhSelf, kMsg_ThrownOnto);
        SpecialPost(mhGrabbedTarget, kMsg_ReleaseCombatIdle);
        SpecialPost(mhGrabbedTarget, stayInCombat ? kMsg_ThrownOnto : kMsg_WebStrikeEnded);
        VK_LOG("combat", "F%u %s grab %s released", camlog::Frame(), LogName(), camlog::Name(mhGrabbedTarget).szText);
    }
    if (!stayInCombat) {
        ResetComboNodesData(true);
        InitMove();
    }
    // Cleared last because the messages and the log above still need the handle. A later call then
    // sends no second release.
    mhGrabbedTarget = kInvalidGameObjHandle;
}

void BaseHeroVK::EnterComboGrabIntro(uint32_t) {
    LogSpecial(kHeroState_ComboGrabIntro);
    // Remembered from the intro on, so that an intro cut short can still release this enemy.
    mhGrabbedTarget = mhCombatTarget;
    mCombatFlow.bNextMoveWindow = false;
    ComboGrabInit();
}

void BaseHeroVK::UpdateComboGrabIntro(float) {
    // Bit 0 is the end of the first phase. The pending test keeps this request from replacing a
    // state that something else has already asked for.
    if ((mStateAnimHelper.GetEndedMask() & 1u) != 0 && GetPendingState() == kHeroState_None) RequestState(kHeroState_ComboGrab);
}

void BaseHeroVK::ExitComboGrabIntro(uint32_t next) {
    // Going on to the hold is the normal path, and there the enemy must stay grabbed; any other
    // next state has to clean up.
    if (next == kHeroState_ComboGrab) return;
    const uint8_t off = 0;
    SpecialPost(mhSelf, kMsg_CombatCleanupRequest, &off, 1);
    // None is ruled out before ParentOf is asked, and it counts as leaving combat.
    ComboGrabExit(next != kHeroState_None && ParentOf(next) == kHeroState_Attack);
}

void BaseHeroVK::EnterComboGrab(uint32_t) {
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    if (mhCombatTarget == kInvalidGameObjHandle) return;
    // Taken again from the combat target, so that the exit releases the enemy held now even if the
    // target changed during the intro.
    mhGrabbedTarget = mhCombatTarget;
    const uint8_t on = 1;
    // The one-byte payload is a switch: 1 when the hold starts, 0 when the hold ends or the intro
    // is broken off.
    SpecialPost(mhSelf, kMsg_CombatCleanupRequest, &on, 1);
    const uint8_t posture[8] = {};
    SpecialPost(mhSelf, kMsg_GrabPostureReset, posture, sizeof posture);
    if (gpAPILogic != nullptr) {
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(mhCombatTarget, nullptr, kMsg_Grabbed, &self);
    }
    VK_LOG("combat", "F%u %s grab %s held", camlog::Frame(), LogName(), camlog::Name(mhCombatTarget).szText);
}

// Order decides who wins: a jump leaves before the timer advances, then a combo input inside the
// move window, then the hold time. With the default of 1.5 and a dt of 0.25, the sixth update
// reaches the limit and asks for the outro; the turn toward the enemy runs only on updates where
// the limit is not met.
void BaseHeroVK::UpdateComboGrab(float dt) {
    if (mhCombatTarget == kInvalidGameObjHandle || !IsAlive(mhCombatTarget)) RequestState(kHeroState_Idle);
    // Repeated on each update, so speed picked up since the last one does not move the hero during
    // the hold.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    UpdateTargetManager(kHeroState_ComboGrab);
    if (CheckJump()) return;
    mfComboGrabTimer += dt;
    if (mCombatFlow.bNextMoveWindow && mComboHelper.CheckComboInput() && TryCombo(0)) return;
    if (mfComboGrabTimer >= ParamF32(kParam_GrabHoldTime, kGrabHoldTimeDefault) && mhCombatTarget != kInvalidGameObjHandle) {
        RequestState(kHeroState_ComboGrabOutro);
    } else if (mbGrabLook && mhCombatTarget != kInvalidGameObjHandle) {
        LookAtTarget(mhCombatTarget, dt, nullptr, true, nullptr, 0.0f);
    } else if (mhCombatTarget == kInvalidGameObjHandle) {
        mLookHelper.UpdateLook(dt, mhSelf, false, false);
    }
}

// The outro is excluded by name, whatever its parent is, so it takes the full release: the enemy
// gets kMsg_WebStrikeEnded and the combo nodes are reset.
void BaseHeroVK::ExitComboGrab(uint32_t next) {
    const uint8_t off = 0;
    SpecialPost(mhSelf, kMsg_CombatCleanupRequest, &off, 1);
    // Into the outro the enemy is let go.
    ComboGrabExit(next != kHeroState_ComboGrabOutro && next != kHeroState_None && ParentOf(next) == kHeroState_Attack);
}

void BaseHeroVK::EnterComboGrabOutro(uint32_t) {
    // Steps the sequence from the hold to its ending; UpdateComboGrabOutro then waits for phase 3
    // to end.
    mStateAnimHelper.PlayNextElementInSequence(nullptr, kHeroMoveSequenceNode, 1, 0.1f);
    mCombatFlow.bNextMoveWindow = false;
}

void BaseHeroVK::UpdateComboGrabOutro(float dt) {
    // When this returns true the update stops here, and the end of the animation is not looked at.
    if (AllowMovementAndCombat(dt)) return;
    if ((mStateAnimHelper.GetEndedMask() & (1u << kStateAnimPhase_3)) == 0) return;
    // Refreshed just before CheckFall, so the choice between falling and Idle rests on the current
    // ground.
    UpdateGroundDetection();
    if (CheckFall(true)) {
        mvExitVelocity.y = -20.0f;
    } else {
        RequestState(kHeroState_Idle);
    }
    ResetComboNodesData(true);
}

void BaseHeroVK::ExitComboGrabOutro(uint32_t) {
    InitMove();
    if (mhCombatTarget != kInvalidGameObjHandle) TryFlushCombatTarget();
}

// ---------------------------------------------------------------------------------------------
// The aerial grab: ComboAerialGrab (25) -> ComboAerialGrabThrow (26)

void BaseHeroVK::EnterComboAerialGrab(uint32_t) {
    LogSpecial(kHeroState_ComboAerialGrab);
    ComboGrabInit();
    if (mhCombatTarget != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        // One unit in front of the enemy, halfway between the two heights, facing it.
        BXVector3 right, up, front, hero, target;
        gpAPIGameObj->GetPos(mhSelf, nullptr, &right, &up, &front, &hero);
        gpAPIGameObj->GetPos(mhCombatTarget, nullptr, nullptr, nullptr, nullptr, &target);
        BXVector3 d(target.x - hero.x, 0.0f, target.z - hero.z);
        // The limit is on the squared length, so it means 0.001 units. Closer than that there is
        // no usable direction to the enemy, and normalizing could divide by zero; the hero's
        // flattened front is used instead, or +Z if that front is vertical.
        if (d.SquaredLength() > 1e-6f) {
            d.Normalize();
        } else {
            d = BXVector3(front.x, 0.0f, front.z);
            if (d.SquaredLength() <= 1e-6f) d = BXVector3(0.0f, 0.0f, 1.0f);
            d.Normalize();
        }
        // With the hero at (0, 10, 0) and the enemy at (4, 6, 0), d is (1, 0, 0) and the hero
        // lands at (3, 8, 0): one unit short of the enemy, at 10 + (6 - 10) * 0.5.
        BXVector3 p = target - d;
        p.y = hero.y + (target.y - hero.y) * 0.5f;
        const BUVector3 wantedUp(0.0f, 1.0f, 0.0f), facing(d), at(p);
        gpAPIGameObj->SetPos(mhSelf, nullptr, &wantedUp, &facing, &at);
        GameObjHandle self = mhSelf;
        // Sent after SetPos, so an enemy that reads the hero's position while handling it finds
        // the new place.
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhCombatTarget, nullptr, kMsg_AerialCloseGrab, &self);
    }
    if (gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(mhSelf, nullptr, v);
        gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, v.y, 0.0f));
    }
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
}

void BaseHeroVK::UpdateComboAerialGrab(float) {
    if ((mStateAnimHelper.GetEndedMask() & 1u) != 0 && GetPendingState() == kHeroState_None) {
        RequestState(kHeroState_ComboAerialGrabThrow);
    }
}

// Runs whatever comes next, the throw included. The current velocity is saved as the exit velocity
// before InitMove; without the physics API the old exit velocity stays.
void BaseHeroVK::ExitComboAerialGrab(uint32_t) {
    if (gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(mhSelf, nullptr, v);
        mvExitVelocity = BXVector3(v);
    }
    TargetManager::Pause(false, 5);
    InitMove();
}

void BaseHeroVK::EnterComboAerialGrabThrow(uint32_t) {
    mCombatFlow.bNextMoveWindow = false;
    GameObjHandle self = mhSelf;
    SpecialPost(mhCombatTarget, kMsg_AttachToGrabber, &self, sizeof self);
}

// Waits for phase 3 to start, not to end, so the enemy is let go as the last part of the throw
// begins.
void BaseHeroVK::UpdateComboAerialGrabThrow(float) {
    if ((mStateAnimHelper.GetStartedMask() & (1u << kStateAnimPhase_3)) == 0 || mhCombatTarget == kInvalidGameObjHandle) return;
    // The throw lets the enemy go.
    SpecialPost(mhSelf, kMsg_ThrownOnto);
    SpecialPost(mhCombatTarget, kMsg_AerialHurtKnockDown);
    VK_LOG("combat", "F%u %s grab %s released", camlog::Frame(), LogName(), camlog::Name(mhCombatTarget).szText);
    // Makes the release happen once: the started bit can still be set on later updates, and the
    // test at the top then returns on the invalid handle.
    mhCombatTarget = kInvalidGameObjHandle;
}

void BaseHeroVK::ExitComboAerialGrabThrow(uint32_t) {}

uint32_t BaseHeroVK::GetIterativeRewardRequiredReward(uint32_t) { return 0; }
// 0 stands for no node of its own, so a release keeps the move already in the current combo slot.
uint32_t BaseHeroVK::GetIterativeCombatNode(uint32_t) { return 0; }
void BaseHeroVK::TriggerIterativeChargedAttackHit() {}

// ---------------------------------------------------------------------------------------------
// ComboIterativeChargedAttack (28)

void BaseHeroVK::EnterComboIterativeChargedAttack(uint32_t) {
    // Only part of the charge is reset here. The level, the charging flag and the delay must
    // already be ready, which ExitComboIterativeChargedAttack sees to after each charge.
    mCharge.fTimer = 0.0f;
    mCharge.bReleased = false;
    mCombatFlow.bLookAtTarget = false;
    mhCombatTarget = kInvalidGameObjHandle;
}

void BaseHeroVK::UpdateComboIterativeChargedAttack(float dt) {
    // The charge rises only while the sequence's loop (phase 2) plays.
    if (mStateAnimHelper.GetCurrentPhase() != kStateAnimPhase_2) return;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    bool held = false;
    // Held stays false unless the charge is running and the button bound to the current combo move
    // reads above 0.1. A slot without a move falls back to input 0.
    if (mCharge.bCharging && gpAPIInput != nullptr) {
        const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
        const uint32_t input = ComboHelper::ToLogicInput(move != nullptr ? move->uiInput1 : 0);
        held = gpAPIInput->GetInput(input, muiInputChannel) > kChargeInputHeld;
    }
    // Asked with the level as it stands before UpdateCharge, whereas the release below reads the
    // level after it.
    const bool unlocked = ChallengeManager::IsRewardOwned(GetIterativeRewardRequiredReward(mCharge.uiLevel));
    switch (combatflow::UpdateCharge(mCharge, dt, held, unlocked)) {
        case combatflow::ChargeEvent::kLevelUp:
            VK_LOG("combat", "F%u %s charge level %u", camlog::Frame(), LogName(), mCharge.uiLevel);
            break;
        case combatflow::ChargeEvent::kRelease: {
            const uint32_t node = GetIterativeCombatNode(mCharge.uiLevel);
            // A hero without level nodes (0, the moveset's root) keeps the charged move: taking the
            // root would leave the move without a node, its release animation's end unheard and
            // the hero held in this state.
            if (node != 0) mComboHelper.GetComboNodeInfo(node, maComboData[kComboSlot_Current]);
            VK_LOG("combat", "F%u %s charge release level %u node %u", camlog::Frame(), LogName(), mCharge.uiLevel, node);
            TriggerIterativeChargedAttackHit();
            mStateAnimHelper.PlayNextElementInSequence(nullptr, kHeroMoveSequenceNode, 1, 0.0f);
            // The paired animations step on together with the hero's sequence, so both sides leave
            // the loop at the same moment.
            for (PairedAnimatedObjectHelper& paired : maPairedHelpers) paired.SkipToNextAnim();
            break;
        }
        case combatflow::ChargeEvent::kNone:
            break;
    }
}

void BaseHeroVK::ExitComboIterativeChargedAttack(uint32_t) {
    // Ready for the next charge, which starts at level 1.
    mCharge.uiLevel = 1;
    // Set again here because the enter callback does not do it; left false, the next charge would
    // never see its button as held.
    mCharge.bCharging = true;
    mCharge.fDelay = 0.0f;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_ComboMoveEnded, nullptr, 0, kPostQueue_Auto);
}

// ---------------------------------------------------------------------------------------------
// The air launcher: AirLauncherIntro (29) -> AirLauncher (30)

void BaseHeroVK::EnterAirLauncherIntro(uint32_t) {}

void BaseHeroVK::EnterAirLauncher(uint32_t) {
    LogSpecial(kHeroState_AirLauncher);
    // The look helper is shared with the grabs, so its speeds and zone are set anew for this move.
    mLookHelper.SetLookMaxSpeed(kLauncherLookSpeed[0], kLauncherLookSpeed[1]);
    mLookHelper.SetLookZone(kLauncherLookZone[0], kLauncherLookZone[1]);
    // The launch's step reaches the target; without one it is kept short of a ledge.
    ScaleComboMoveByAnimToConnect(false, 0.0f, 0.0f);
    UpdateCombatLookAt(0.0f);
    if (mhCombatTarget == kInvalidGameObjHandle) ResetComboMoveByAnimScaleToAvoidFalling(kStateAnimPhase_0);
}

// Phases are tested from the last back to the first, because earlier bits may still be set when a
// later phase runs. Once phase 0 has ended normal gravity pulls the hero down, from the start of
// phase 3 the combo gravity takes over, and at its end the move is closed.
void BaseHeroVK::UpdateAirLauncher(float) {
    const uint32_t ended = mStateAnimHelper.GetEndedMask();
    // The sequence over: on the ground the move ends, in the air the fall goes on.
    if ((ended & (1u << kStateAnimPhase_3)) != 0) {
        // With a state already pending, neither Idle is requested over it nor are the combo nodes
        // reset again.
        if (GetPendingState() != kHeroState_None) return;
        UpdateGroundDetection();
        if (CheckFall(true)) {
            mvExitVelocity.y = kLauncherFallSpeed;
        } else {
            RequestState(kHeroState_Idle);
        }
        ResetComboNodesData(true);
    } else if ((mStateAnimHelper.GetStartedMask() & (1u << kStateAnimPhase_3)) != 0) {
        ApplyComboGravity();
    } else if ((ended & 1u) != 0) {
        PhysicUtil::SetGravity(0.0f, -GetGravityTuning(), 0.0f);
    }
}

void BaseHeroVK::ExitAirLauncher(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// The time-paradox attack

bool BaseHeroVK::RefillMainAbilityEnergy(EnergyHelper (&bars)[2], uint8_t& current, int32_t& status) {
    const uint32_t total = bars[0].GetMaximum() + bars[1].GetMaximum();
    if (current == 1) {
        bars[1].Increase(total);
        return false;
    }
    const uint32_t overflow = bars[0].Increase(total);
    bars[1].Increase(overflow);
    current = 1;
    if (!bars[1].IsFull() || status == 0) return false;
    status = SpecialAbilityManager::kStatus_Ready;
    return true;
}

void BaseHeroVK::CheckTimeParadoxAttack() {
    if (GameManager::smuiSpawnStatus != GameManager::kSpawn_Spawned || (muiHurtFlags & kHurtFlag_Dead) != 0) return;
    if (!ChallengeManager::IsRewardOwned(kReward_TimeParadoxAttack)) return;
    const GameObjHandle manager = TimeParadoxManager::smhMyHandle;
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr || gpAPIInput == nullptr) return;
    // Starts at 0, so a manager that does not answer counts as a refusal.
    uint8_t available = 0;
    gpAPILogic->SendMessage(manager, nullptr, kMsg_CanStartFluxAttack, &available);
    if (available == 0) return;
    if (gpAPIInput->IsInputDown(kInput_TimeParadoxAttack, muiInputChannel)) DoTimeParadoxAttack();
}

// Does nothing until armed. The flag is cleared once the attack has gone off, so a second press
// has no effect before the hero is armed again.
void BaseHeroVK::DoTimeParadoxAttack() {
    if (!mbTimeParadoxArmed) return;
    TryPlayGrunt(50, 0);
    if (gpAPILogic != nullptr && TimeParadoxManager::smhMyHandle != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(TimeParadoxManager::smhMyHandle, nullptr, kMsg_StartFluxAttack, nullptr);
    }
    // The refill stands first in the condition, so the bars are filled even when there is no logic
    // API to send the message.
    if (RefillMainAbilityEnergy(SpecialAbilityManager::smMainAbilityEnergyHelper, SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper,
                                SpecialAbilityManager::smiCurrentStatus) &&
        gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhSelf, nullptr, kMsg_SpecialEnergyFull, nullptr);
    }
    // A universe index outside the hero table falls back to entry 0, which keeps the lookup in
    // range.
    SpecialPost(PlayerData::GetHealthManager(muiUniverse < PlayerData::kHeroCount ? muiUniverse : 0), kMsg_FullHeal);
    mbTimeParadoxArmed = false;
    // The timer that arms the attack again (the hero's timer 8).
    const uint32_t timer = mauiTimers[kTimer_TimeParadoxArm];
    if (timer != 0 && gpAPIGameObj != nullptr) {
        // Reset before the start, so the wait begins from zero even if the timer had run before.
        gpAPIGameObj->TimerReset(timer);
        gpAPIGameObj->TimerStart(timer);
    }
    VK_LOG("combat", "F%u %s time paradox bar %u", camlog::Frame(), LogName(),
           uint32_t(SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper));
}
