// The enemy's combat layer: combat entry and exit, awaiting and executing orders from the order
// ring, the repositioning toward the combat manager's slot (move and pursuit), the attack's
// bookkeeping, idles, taunts and the attack zones.
#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kMetaClassNoGroup = 15;
// These two bits live in the knowledge bank's muiCombatFlags. The hit effect bits and the
// attacking flag are in the enemy's own muiCombatFlags, a separate word with the same name.
constexpr uint32_t kAwaitingBit = CombatManager::kCombat_AwaitingOrder;
constexpr uint32_t kExecutingBit = CombatManager::kCombat_ExecutingOrder;
constexpr uint32_t kHitEffectBits = 0xF0000000u;
// Animation list entries of the combat states.
constexpr uint32_t kAnimWalk = 3, kAnimStartRight = 4, kAnimStartLeft = 5, kAnimStartStraight = 6, kAnimAggressive = 7,
                   kAnimCombatIdle = 46, kAnimTaunt = 47, kAnimCheer = 48, kAnimStepBack = 63;
constexpr uint32_t kPhysicContextMove = 7;
// The jump starts, whose path keeps its locked node.
constexpr uint32_t kStateJumpIn = 48, kStateJumpDownIn = 52;

// Picks which set of speed limits and animation multiplier UpdateCombatMove uses.
bool IsHeavyMetaClass(uint32_t meta) { return meta == 4 || meta == 12; }

void SetVelocity(const BXVector3& v) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v.x, v.y, v.z));
}

// Logic and physics each have their own scale. Setting one alone would let the body move at
// another pace than its animation and timers.
void SetTimeScales(float scale) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, scale);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(kGameObjHandle_Self, nullptr, scale);
}

// Sent on the main thread, else posted.
void TellCombatManager(uint32_t message) {
    const GameObjHandle manager = AIKnowledgeBank::smhCombatManager;
    // Without a manager the message is dropped, so an attack can start and end with nobody told.
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    if (gpAPILogic->IsRunningOnMainThread()) {
        gpAPILogic->SendMessage(manager, nullptr, message, nullptr);
    } else {
        gpAPILogic->PostMessage(manager, nullptr, message, nullptr, 0, kPostQueue_Auto);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Combat (4), AwaitingOrder (5), ExecutingOrder (6)

void BaseEnemy::EnterCombat(uint32_t) {
    // Set for the classes without a group too. ExitCombat therefore tests the meta class again
    // before it unregisters.
    mbInEnemyGroup = true;
    if (mKnowledgeBank.GetEnemyMetaClass() != kMetaClassNoGroup) {
        // The group manager's combat list is kept on the main thread, where the logic runs.
        EnemyGroupManager::RegisterCombatEnemy(mhOwnObject, mKnowledgeBank.meEnemyClass);
    }
    FindNewBestTarget();
    mKnowledgeBank.SetInCombat(true);
    TryPlayGrunt(5, false);
    VK_LOG("combat", "F%u %s enters combat", camlog::Frame(), LogName());
}

void BaseEnemy::ExitCombat(uint32_t) {
    if (mbInEnemyGroup && mKnowledgeBank.GetEnemyMetaClass() != kMetaClassNoGroup) {
        EnemyGroupManager::UnregisterEnemy(mhOwnObject, EnemyGroupManager::kList_Combat);
    }
    mbInEnemyGroup = false;
    mKnowledgeBank.SetInCombat(false);
    // Equal indices alone can't tell an empty ring from a full one, so both flags are set along
    // with them. Orders still queued are lost here and don't carry over into the next combat.
    mKnowledgeBank.muiOrderRead = mKnowledgeBank.muiOrderWrite = 0;
    mKnowledgeBank.mbOrderRingEmpty = 1;
    mKnowledgeBank.mbOrderRingFull = 0;
    VK_LOG("combat", "F%u %s leaves combat", camlog::Frame(), LogName());
}

void BaseEnemy::PreUpdateCombat(float dt) {
    mThreatSensor.Update(dt);
    // kForcedIdleForever serves as "no effect running". A running effect counts up and ends on the
    // first frame past one second: from 0 in steps of 0.4 that is the third frame, at 1.2. Writing
    // the marker back stops the count.
    if (mfHitEffectTimer < kForcedIdleForever) {
        mfHitEffectTimer += dt;
        if (mfHitEffectTimer > 1.0f) {
            mfHitEffectTimer = kForcedIdleForever;
            muiPendingHitEffect = kHitEffect_None;
            muiCombatFlags &= ~kHitEffectBits;
        }
    }
}

void BaseEnemy::EnterAwaitingOrder(uint32_t) {
    mKnowledgeBank.muiCombatFlags |= kAwaitingBit;
    // With no objective set CheckGoToCombatMove refuses, so the enemy stays where it is until a
    // new slot is given, whatever the cooldown says.
    mKnowledgeBank.mbObjectiveSet = 0;
    // The repositioning asks for a value below zero, so the first update that takes time off opens
    // it.
    mfMoveCooldown = 0.0f;
}

void BaseEnemy::ExitAwaitingOrder(uint32_t) { mKnowledgeBank.muiCombatFlags &= ~kAwaitingBit; }

// The order of the tests is the priority: falling beats the aware reaction, which beats a queued
// order, and repositioning gets its turn when the ring is empty. The cooldown runs down in all of
// these cases.
void BaseEnemy::PostUpdateAwaitingOrder(float dt) {
    mfMoveCooldown -= dt;
    if (mKnowledgeBank.mbOnGround == 0) {
        SetNextState(kState_Fall, kMainLayer);
    } else if (mKnowledgeBank.mbFreezeTargetPos != 0) {
        SetNextState(kState_CombatAware, kMainLayer);
    } else if (mKnowledgeBank.mbOrderRingEmpty == 0) {
        HandleCurrentCombatOrder();
    } else if (mbRepositionEnabled) {
        CheckGoToCombatMove();
    }
}

void BaseEnemy::EnterExecutingOrder(uint32_t) { mKnowledgeBank.muiCombatFlags |= kExecutingBit; }

void BaseEnemy::ExitExecutingOrder(uint32_t to) {
    // Back to awaiting (a state under it) with orders queued: the next order starts at once.
    bool toAwaiting = false;
    const BaseObjectState* states = GetStates();
    // Climbs from the state being entered through its parents, so a state nested at any depth
    // under AwaitingOrder counts. The step limit ends the walk even if the parent links formed a
    // loop.
    for (uint32_t s = to, n = 0; states != nullptr && s < GetNbStates() && n < kEnemyStateCount; s = states[s].uiParent, ++n) {
        if (s == kState_AwaitingOrder) toAwaiting = true;
    }
    if (mKnowledgeBank.mbOrderRingEmpty == 0 && toAwaiting) {
        HandleCurrentCombatOrder();
        // Leaves before the executing bit is cleared, so the bit stays up between two orders that
        // follow each other.
        return;
    }
    mKnowledgeBank.muiCombatFlags &= ~kExecutingBit;
}

// Takes the next order from the ring, if there is one, and turns its type into a state through the
// class's CombatOrderStates table.
void BaseEnemy::HandleCurrentCombatOrder() {
    AIKnowledgeBank& bank = mKnowledgeBank;
    if (bank.mbOrderRingEmpty == 0) bank.TakeOrder();
    const uint32_t type = bank.mCurrentOrder.ucType;
    // The type is used up once read, so a further call on an empty ring doesn't run the same order
    // again. The rest of the order stays, as the states it leads to read its objective or duration
    // after this call.
    bank.mCurrentOrder.ucType = 0;
    const uint32_t state = type < kCombatOrderTypes ? CombatOrderStates[type] : kNoState16;
    // An order type the class has no state for is dropped: the enemy keeps what it does.
    if (state == kNoState16) {
        VK_LOG("combat", "F%u order %s type %u dropped: no state", camlog::Frame(), LogName(), type);
        return;
    }
    VK_LOG("combat", "F%u order %s type %u -> state %u", camlog::Frame(), LogName(), type, state);
    SetNextState(state, kMainLayer);
    // Indexed by order type, with -1 for silence: type 3 plays grunt 4, and types 7 to 10 play
    // grunts 0 to 3. A dropped order has left before this and makes no sound.
    static constexpr int32_t kGrunts[11] = {-1, -1, -1, 4, -1, -1, -1, 0, 1, 2, 3};
    if (type < 11 && kGrunts[type] >= 0) TryPlayGrunt(uint32_t(kGrunts[type]), false);
}

// Returns true when a move is wanted, also when the enemy is already in that state. False means no
// objective, a cooldown still running, a place good enough to stay in, or a class without the
// needed state.
bool BaseEnemy::CheckGoToCombatMove() {
    const AIKnowledgeBank& bank = mKnowledgeBank;
    if (bank.mbObjectiveSet == 0 || !(mfMoveCooldown < 0.0f)) return false;
    uint32_t state = kNoState16;
    // A target out of sight is handled by entry 13 alone, and the distances are not looked at.
    if (bank.mbTargetVisible == 0) {
        state = CombatOrderStates[13];
    } else {
        float rows[6];
        CombatManager::GetRowDistances(&bank, rows);
        const float d = bank.mfTargetFlatDistance;
        const float e = (bank.mCurrentOrder.vObjective - OwnPos()).SquaredLength();
        // With rows[1] = 3, rows[2] = 6 and rows[3] = 10, a target at 12 picks entry 12, while one
        // at 2 or at 8 picks entry 11. At 5 the enemy stays if its objective is near enough by
        // rows[4], and otherwise picks entry 11 as well.
        if (d > rows[3]) {
            state = CombatOrderStates[12];
        } else if (d <= rows[1]) {
            state = CombatOrderStates[11];
        } else if (d < rows[2] && e < rows[4]) {
            return false;
        } else {
            state = CombatOrderStates[11];
        }
    }
    if (state == kNoState16) return false;
    // Asking again for the current state is avoided, so a move in progress isn't restarted.
    if (GetCurrentState(kMainLayer) != state) SetNextState(state, kMainLayer);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Idles

void BaseEnemy::EnterCombatIdle(uint32_t) {
    // A pending forced idle takes over from the normal one. The test on the next state keeps the
    // request from being made twice.
    if (mbForcedIdleRequested && GetNextState(kMainLayer) != kState_CombatForcedIdle) {
        SetNextState(kState_CombatForcedIdle, kMainLayer);
        return;
    }
    // The idle is left running if it already plays, which spares a visible restart on coming back
    // from a state that had started it.
    if (!IsCurrentPlayingAnimSet(kAnimCombatIdle, 0)) PlayAnimSet(kAnimCombatIdle, 1, 0.15f, 0, 1, 1.0f, 0.0f, true, nullptr);
}

void BaseEnemy::UpdateCombatIdle(float dt) { UpdateLookAt(dt, 1.0f); }

void BaseEnemy::UpdateCombatForcedIdle(float dt) {
    UpdateLookAt(dt, 1.0f);
    mfForcedIdleTime -= dt;
    if (mfForcedIdleTime <= 0.0f) {
        // Cleared before the change of state, since EnterCombatIdle would otherwise see the
        // request and send the enemy straight back here.
        mbForcedIdleRequested = false;
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

// With freeze set the enemy is all but stopped and a timer is started for the given time. Without
// it normal speed comes back and the time argument is not used.
void BaseEnemy::SetForcedToCombatIdle(float time, bool freeze) {
    if (freeze) {
        // A forced idle of an enemy without health does nothing.
        if (mKnowledgeBank.muiHealth == 0) return;
        // Nearly zero but not zero: at this scale one second advances the enemy by a tenth of a
        // millisecond.
        SetTimeScales(0.0001f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, 8, time, false);
        mfForcedIdleTime = time;
        return;
    }
    SetTimeScales(1.0f);
    // A requested forced idle keeps its remaining time, which UpdateCombatForcedIdle is still
    // counting down.
    if (!mbForcedIdleRequested) mfForcedIdleTime = 0.0f;
}

void BaseEnemy::EnterCombatOrderIdle(uint32_t) {
    mfStateTimer = mKnowledgeBank.mfOrderDuration;
    if (!IsCurrentPlayingAnimSet(kAnimCombatIdle, 0)) PlayAnimSet(kAnimCombatIdle, 1, 0.15f, 0, 1, 1.0f, 0.0f, true, nullptr);
}

void BaseEnemy::UpdateCombatOrderIdle(float dt) {
    UpdateLookAt(dt, 1.0f);
    mfStateTimer -= dt;
    // The end of the duration is not enough to leave. The enemy goes on idling until another order
    // is in the ring, and then starts it from here.
    if (mfStateTimer <= 0.0f && mKnowledgeBank.mbOrderRingEmpty == 0) HandleCurrentCombatOrder();
}

// A timer at zero lets the first UpdateCombatAware move on to the idle. A positive value would
// hold the state for that time or until the animation ends, whichever comes first.
void BaseEnemy::EnterCombatAware(uint32_t) { mfStateTimer = 0.0f; }

void BaseEnemy::UpdateCombatAware(float dt) {
    mfStateTimer -= dt;
    if (mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0) || !(mfStateTimer > 0.0f)) SetNextState(kState_CombatIdle, kMainLayer);
}

void BaseEnemy::ExitCombatAware(uint32_t) {
    // PostUpdateAwaitingOrder sends the enemy to the aware state as long as this is set, so
    // leaving it up would bring the enemy right back.
    mKnowledgeBank.mbFreezeTargetPos = 0;
    UpdateInstantLookAt();
}

// ---------------------------------------------------------------------------------------------
// Moves toward the slot

void BaseEnemy::EnterCombatMove(uint32_t) {
    DisableFriction();
    mKnowledgeBank.mbGroundSnap = 1;
    muiTryMoveState = GetNextState(kMainLayer);
    // Posted to itself and not sent, so the attempt to start moving isn't handled inside this
    // enter. The state being entered is stored first.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_TryToStartMoving, nullptr, EngineStates_e(0xFFFFFFFFu));
    mfStateTimer = 0.0f;
    // UpdateCombatMove sets the velocity itself, so the animation must not drive the body as well.
    PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, false);
    mbMoveByPath = false;
}

void BaseEnemy::UpdateCombatMove(float dt) {
    // A move begins as a straight walk to the slot. Once this flag is set, the same state is run
    // by the pursuit's update, without changing state.
    if (mbMoveByPath) {
        UpdateCombatPursuit(dt);
        return;
    }
    TryToStartMovingUpdateLookAt(dt);
    if (mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0)) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    const BXVector3 pos = OwnPos();
    BXVector3 v = mKnowledgeBank.mCurrentOrder.vObjective - pos;
    // Height is left out, so a slot on a step or a slope still counts as reached.
    v.y = 0.0f;
    const float d = v.Length();
    if (!(d >= mKnowledgeBank.mfRadius)) {
        SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    // Bent round a target standing on the way.
    BXVector3 target = mKnowledgeBank.mvTargetPos;
    if (mKnowledgeBank.mpTarget != nullptr && gpAPIPhysic != nullptr) {
        BUVector3 tv(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(mKnowledgeBank.mpTarget->hTarget, nullptr, tv);
        // Looks a tenth of a second ahead: a target running at 4 units per second is taken to
        // stand 0.4 further on.
        target = target + BXVector3(tv.x, tv.y, tv.z) * 0.1f;
    }
    BXVector3 push;
    // The push bends the direction only. d was measured before it, so the speed below still
    // depends on the real distance to the slot.
    if (SidestepTarget(pos, v, target, 3.0f, &push)) v = v + push;
    const bool heavy = IsHeavyMetaClass(mKnowledgeBank.GetEnemyMetaClass());
    const float lo = heavy ? sfMinSpeedHeavy : sfMinSpeed, hi = heavy ? sfMaxSpeedHeavy : sfMaxSpeed;
    // The speed equals the distance left, held between the limits, so the enemy slows down on
    // arrival. With limits of 2 and 5, a distance of 9 gives 5, 3 gives 3 and 0.5 gives 2.
    const float s = std::fmin(std::fmax(d, lo), hi);
    const float displacement = GetMoveByAnimDisplacement(0), duration = GetAnimDuration(0);
    if (displacement > 0.000001f && duration > 0.000001f && v.Length() > 0.000001f) {
        // The animation is sped up to match the ground covered: a clip that moves 2 units in 1
        // second plays at 1.5 times for a speed of 3. The cap applies to the playback alone, and
        // the body keeps its speed. The test above guards both divisions and the normalizing.
        SetAnimSpeed(kAnimNode_Main, std::fmin(s / (displacement / duration), heavy ? sfMaxAnimMultHeavy : sfMaxAnimMult));
        v.Normalize();
        SetVelocity(v * s);
    } else {
        SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    }
}

void BaseEnemy::ExitCombatMove(uint32_t to) {
    // When the pursuit's update ran inside this state, ExitCombatPursuit is not the exit that gets
    // called, so its clean-up is done here.
    if (mbMoveByPath) {
        const BXVector3 one(1.0f, 1.0f, 1.0f);
        PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &one);
        if (to != kStateJumpIn && to != kStateJumpDownIn) mPathModule.mModule.UnlockPathLockedNode();
    }
    RestorePhysicDefaults();
    SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
}

void BaseEnemy::EnterCombatPursuit(uint32_t) {
    EnableGravity();
    mKnowledgeBank.mbGroundSnap = 1;
    SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    mbMoveStarting = true;
    mfStateTimer = 0.0f;
    // Remembers which objective the path was asked for. UpdateCombatPursuit compares against it to
    // see when the slot has moved too far.
    mvPathGoal = mKnowledgeBank.mCurrentOrder.vObjective;
    GetPathToObjective();
    mMove.SetLookZone(3.14159265f, 6.28318531f);
    mMove.SetLookMaxSpeed(7.0f * 3.14159265f, 10.0f * 3.14159265f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, kPhysicContextMove);
    if (mKnowledgeBank.GetEnemyMetaClass() == 8) TryPlayGrunt(23, false);
}

// Waits for the path, asks for a new one when the slot moves, gives up on a short or missing way,
// and then walks. Each early return leaves the body where it is for that frame.
void BaseEnemy::UpdateCombatPursuit(float dt) {
    const PathfindingModule& module = mPathModule.mModule;
    const bool searching = mpPathfinding == &mPathModule;
    // A search still in the queue is left alone, even if the slot has moved meanwhile, so requests
    // don't pile up.
    if (searching && module.mucState == PathfindingModule::kState_Queued) return;
    // The length is squared, and 1 squared is 1, so this means a shift of more than one unit.
    // Smaller shifts keep the current path.
    if ((mKnowledgeBank.mCurrentOrder.vObjective - mvPathGoal).SquaredLength() > 1.0f) {
        mvPathGoal = mKnowledgeBank.mCurrentOrder.vObjective;
        GetPathToObjective();
        return;
    }
    if (mbMoveStarting && searching) {
        if (module.mucState == PathfindingModule::kState_Ready && module.GetLength() < 1.0f) {
            // Too short a way to walk by path: a second before the next look (the repositioning
            // asks for less than a metre near the slot, and would otherwise ask every frame).
            mfMoveCooldown = 1.0f;
            SetNextState(kState_CombatIdle, kMainLayer);
            return;
        }
        if (module.mucState == PathfindingModule::kState_NoPath) {
            // Same wait as for a path that is too short: CheckGoToCombatMove refuses until the
            // cooldown has run below zero, which keeps a slot out of reach from being searched
            // every frame.
            mfMoveCooldown = 1.0f;
            SetNextState(kState_CombatIdle, kMainLayer);
            return;
        }
    }
    // The start animation plays out first, and the walk takes over when it has ended.
    if (mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0) && !IsCurrentPlayingAnimSet(kAnimWalk, 0)) {
        PlayAnimSet(kAnimWalk, 1, 0.5f, 0, 2, 1.0f, 0.0f, false, nullptr);
    }
    BXVector3 point = OwnPos();
    const uint32_t status = UpdateAdvanceInPath(dt, true, &point);
    if (status == PathfindingModule::kStatus_End || status == PathfindingModule::kStatus_NoPath || status == kPathStatus_Stuck) {
        // Started here already, so that EnterCombatIdle finds the idle playing and leaves it
        // alone.
        PlayAnimSet(kAnimCombatIdle, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    if (status == PathfindingModule::kStatus_Special) {
        HandlePathAdvanceSpecialAction();
        return;
    }
    CarryAlongPath(dt, point);
    if (mbMoveStarting) {
        // The first advance starts with a turn toward the path: right, left or straight.
        mbMoveStarting = false;
        const BXVector3 up(0.0f, 1.0f, 0.0f);
        BXVector3 to = point - OwnPos();
        to.y = 0.0f;
        // Divided by pi, the angle runs from -1 to 1: a path a quarter turn to the left gives -0.5
        // and picks the left start. Only a deviation of practically nothing counts as straight.
        const float a = MathUtil::Get2DVectorAngle(OwnForward(), to, up) / 3.14159265f;
        const uint32_t set = std::fabs(a) <= 0.000001f ? kAnimStartStraight : (a < 0.0f ? kAnimStartLeft : kAnimStartRight);
        // Where the start set resolves to the walk itself, there is no separate start to play.
        if (ResolveAnimSet(set) != ResolveAnimSet(kAnimWalk)) PlayAnimSet(set, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    }
}

void BaseEnemy::ExitCombatPursuit(uint32_t to) {
    const BXVector3 one(1.0f, 1.0f, 1.0f);
    PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &one);
    if (to != kStateJumpIn && to != kStateJumpDownIn) mPathModule.mModule.UnlockPathLockedNode();
}

// ---------------------------------------------------------------------------------------------
// Attack, taunts and reactions

void BaseEnemy::EnterCombatAttack(uint32_t) {
    // Raised before the manager is told. ExitCombatAttack lowers it and sends the matching end
    // message, so the manager hears of both ends of the attack.
    muiCombatFlags |= kCombatFlag_Attacking;
    mucBlockCount = 0;
    TellCombatManager(kMsg_EnemyAttackStarted);
}

// Runs however the attack ends, so everything it may have left on is stopped here: the hit helper,
// the held weapons, the attack collision and the physics settings.
void BaseEnemy::ExitCombatAttack(uint32_t) {
    mHitHelper.Reset();
    if (gpAPILogic != nullptr) {
        for (uint32_t w = 0; w < 4; ++w) {
            if (mhWeapons[w] == kInvalidGameObjHandle) continue;
            uint32_t one = 1;
            gpAPILogic->SendMessage(mhWeapons[w], nullptr, kMsg_WeaponModeStop, &one);
        }
    }
    DeactivateAttackCol();
    RestorePhysicDefaults();
    muiCombatFlags &= ~kCombatFlag_Attacking;
    TellCombatManager(kMsg_EnemyAttackEnded);
}

void BaseEnemy::EnterMoveBackFromAttack(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, kPhysicContextMove);
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    // Picked once per step back, so the gaze rests on one height between 0 and 3 above the target
    // position instead of jittering each frame.
    mvMoveBackLookOffset = up * MathUtil::RandNbrf(0.0f, 3.0f);
    PlayAnimSet(kAnimStepBack, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

void BaseEnemy::UpdateMoveBackFromAttack(float dt) {
    mfStateTimer -= dt;
    UpdateLookAtPoint(dt, mKnowledgeBank.mvTargetPos + mvMoveBackLookOffset, 1.0f);
    // Another animation taking the place of the step back ends the state as well, so an
    // interrupted one can't leave the enemy stuck here.
    if (IsCurrentPlayingAnimSet(kAnimStepBack, 0) && !mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0)) return;
    SetVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    SetNextState(kState_CombatIdle, kMainLayer);
}

void BaseEnemy::EnterAggressiveIn(uint32_t) {
    SetAgressive(true);
    // The count is checked first, so that an enemy with a shorter animation list never looks up an
    // entry beyond its end. Without the animation the state passes on to the idle.
    if (muiAnimCount > kAnimAggressive && ResolveAnimSet(kAnimAggressive) != 0xFFFFFFFFu) {
        PlayAnimSet(kAnimAggressive, 24, 0.1f, 0, 2, 1.0f, 0.0f, false, nullptr);
    } else {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
    if (mKnowledgeBank.mpTarget == nullptr || mKnowledgeBank.mpTarget->hTarget == kInvalidGameObjHandle) return;
    BXVector3 d = mKnowledgeBank.mvTargetPos - OwnPos();
    d.y = 0.0f;
    // A target straight above or below leaves no flat direction, and a zero vector can't be
    // normalized, so the enemy looks along +z.
    if (d.x == 0.0f && d.z == 0.0f) d.z = 1.0f;
    d.Normalize();
    mMove.SetLookAt(d, BXVector3(0.0f, 1.0f, 0.0f));
}

void BaseEnemy::UpdateAggressiveIn(float dt) {
    // Without a target there is no direction set to turn to, so just the animation's end is
    // awaited.
    if (mKnowledgeBank.mpTarget != nullptr && mKnowledgeBank.mpTarget->hTarget != kInvalidGameObjHandle) {
        mMove.UpdateLook(dt, kGameObjHandle_Self, false, false);
    }
    if (mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0)) SetNextState(kState_CombatIdle, kMainLayer);
}

void BaseEnemy::EnterMeleeTaunt(uint32_t) {
    PlayAnimSet(kAnimTaunt, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    TryPlayGrunt(22, false);
}

void BaseEnemy::UpdateMeleeTaunt(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0)) SetNextState(kState_CombatIdle, kMainLayer);
}

void BaseEnemy::EnterForceTauntAndCheer(uint32_t) {
    const int32_t r = MathUtil::RandNbr(0, 100);
    // CanCheer is asked only when the draw is above 50, so an enemy that can cheer does so about
    // half the time and the others taunt.
    const uint32_t set = (r <= 50 || !CanCheer()) ? kAnimTaunt : kAnimCheer;
    // The varied playback speed lets enemies that start together drift out of step.
    PlayAnimSet(set, 24, 0.15f, 0, 2, MathUtil::RandNbrf(0.85f, 1.15f), 0.0f, false, nullptr);
}

// Only the look is handled here; the end of the animation doesn't lead to another state from this
// update.
void BaseEnemy::UpdateForceTauntAndCheer(float dt) { UpdateLookAt(dt, 1.0f); }

void BaseEnemy::AdjustLookAtToHero(float ratio) {
    if (gpAPIGameObj == nullptr) return;
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    BXVector3 toHero = mKnowledgeBank.mvTargetDir;
    toHero.y = 0.0f;
    const float a = MathUtil::Get2DVectorAngle(OwnForward(), toHero, up);
    // An angle of up to one radian, about 57 degrees, leaves the look as it is, and so does any
    // negative one.
    if (!(a > 1.0f)) return;
    const float turn = ratio * 6.28318531f;
    const BXVector3 f = OwnForward();
    const float c = std::cos(turn), s = std::sin(turn);
    // Rotates the forward direction about the vertical and keeps it level. A ratio of 0.25 is a
    // quarter turn and takes (0, 0, 1) to (1, 0, 0).
    const BXVector3 at(f.x * c + f.z * s, 0.0f, -f.x * s + f.z * c);
    UpdateInstantLookAt(at);
}

// ---------------------------------------------------------------------------------------------
// Attack zones and targets

void BaseEnemy::FindNewBestTarget() {
    // The combat manager picks: its primary target (the controlled hero) unless told otherwise.
    CombatManager::UpdateMyCombatTarget(&mKnowledgeBank, kInvalidGameObjHandle);
}

// The target enters through the inner zone and leaves through the outer one, so a target moving
// about the border doesn't flip the answer. Between the two, it counts as in if it was in before.
// An enemy without zones can attack from anywhere, and without a target the last answer stands.
bool BaseEnemy::IsTargetInAttackZone() const {
    if (mhAttackZoneInner == kInvalidGameObjHandle && mhAttackZoneOuter == kInvalidGameObjHandle) {
        mbTargetInAttackZone = true;
        return true;
    }
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    if (target != nullptr && target->hTarget != kInvalidGameObjHandle && gpAPIZone != nullptr) {
        const BXVector3& p = mKnowledgeBank.mvTargetPos;
        const BUVector3 point(p.x, p.y, p.z);
        if (mbTargetInAttackZone) {
            if (!gpAPIZone->IsPointInZone(mhAttackZoneOuter, nullptr, point)) mbTargetInAttackZone = false;
        } else if (gpAPIZone->IsPointInZone(mhAttackZoneInner, nullptr, point)) {
            mbTargetInAttackZone = true;
        }
    }
    return mbTargetInAttackZone;
}

// A plain test with no memory of earlier answers. A missing outer zone gives false here, while
// IsTargetInAttackZone takes the lack of both zones as true.
bool BaseEnemy::IsTargetInOutterAttackZone() const {
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    if (target == nullptr || target->hTarget == kInvalidGameObjHandle || mhAttackZoneOuter == kInvalidGameObjHandle || gpAPIZone == nullptr) {
        return false;
    }
    const BXVector3& p = mKnowledgeBank.mvTargetPos;
    return gpAPIZone->IsPointInZone(mhAttackZoneOuter, nullptr, BUVector3(p.x, p.y, p.z));
}
