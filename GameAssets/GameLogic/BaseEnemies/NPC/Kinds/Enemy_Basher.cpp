// The Basher: the club-wielding human kind that jumps to its combat position, leaps over its
// target (hovering while a marker shows where it will land, then diving onto it) and swings its
// club at close range. A hero who counters the leap knocks it out of the air.
#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace enemybasher {

// The leap marker's template (a flat red disc) and the physics context of the jumps.
constexpr uint32_t kMarkerTemplateCRC = 0x1B4F5069u;  // "BasherMarker"
// Selected on entry by both the jump to a position and the leap attack.
constexpr uint32_t kJumpContext = 1;
// A bit number, not a mask: the move's entry shifts 1 by it, so 2 gives the mask value 4.
constexpr uint32_t kIgnoreKindBit = 2;

// An entry's length: the list's entries are cues, which last as long as their first animation.
float EntryDuration(ResourceHandle anim) {
    // A length of 0 is a valid answer for the callers: JumpVelocity then reports the travel as
    // done at once, and DiveSpeed finds no time left and returns 0.
    if (gpAPIAnimation == nullptr || anim == 0xFFFFFFFFu) return 0.0f;
    const float own = gpAPIAnimation->AnimationGetDuration(anim);
    return own > 0.0f ? own : AnimUtil::GetFirstDuration(anim);
}

}  // namespace enemybasher

// The four attacking states are registered with kState_CombatAttack and the countered one with
// kState_CombatHurt, because it is a reaction to a hit rather than an attack.
void EnemyHuman::ConstructClassBasher() {
    SetStateFn(kState_Basher_MoveToAttackA, UpdateFn(&EnemyHuman::UpdateBasher_MoveToAttackA), StateFn(&EnemyHuman::EnterBasher_MoveToAttackA),
               StateFn(&EnemyHuman::ExitBasher_MoveToAttackA), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Basher_PrepareLeapAttack_A, UpdateFn(&EnemyHuman::UpdateBasher_PrepareLeapAttack_A),
               StateFn(&EnemyHuman::EnterBasher_PrepareLeapAttack_A), StateFn(&EnemyHuman::ExitBasher_PrepareLeapAttack_A), nullptr, nullptr,
               nullptr, kState_CombatAttack);
    SetStateFn(kState_Basher_LeapAttackA, UpdateFn(&EnemyHuman::UpdateBasher_LeapAttackA), StateFn(&EnemyHuman::EnterBasher_LeapAttackA),
               StateFn(&EnemyHuman::ExitBasher_LeapAttack_A), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Basher_StickAttackB, UpdateFn(&EnemyHuman::UpdateBasher_StickAttackB), StateFn(&EnemyHuman::EnterBasher_StickAttackB),
               StateFn(&EnemyHuman::ExitBasher_StickAttackB), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_Basher_LeapAttackCountered, UpdateFn(&EnemyHuman::UpdateBasher_LeapAttackCountered),
               StateFn(&EnemyHuman::EnterBasher_LeapAttackCountered), StateFn(&EnemyHuman::ExitBasher_LeapAttackCountered), nullptr, nullptr,
               nullptr, kState_CombatHurt);
}

// Order 7 goes straight to the leap. The prepare state has no slot here but leads into the same
// leap, and the countered state is requested by the leap's exit.
void EnemyHuman::InitClassBasher() {
    CombatOrderStates[3] = kState_Basher_MoveToAttackA;
    CombatOrderStates[7] = kState_Basher_LeapAttackA;
    CombatOrderStates[8] = kState_Basher_StickAttackB;
}

// Gives the constant velocity that covers the whole offset in the given time: (3, 0, 6) in 0.5 s
// gives (6, 0, 12). With no usable duration it returns zero and sets doneAtOnce, so the caller
// must finish the travel itself.
BXVector3 EnemyHuman::JumpVelocity(const BXVector3& toObjective, float duration, bool* doneAtOnce) {
    // Written as a negated comparison so that NaN also counts as no duration; a plain "<= 0" would
    // let it through to the division.
    const bool none = !(duration > 0.0f) || !std::isfinite(duration);
    if (doneAtOnce != nullptr) *doneAtOnce = none;
    if (none) return BXVector3(0.0f, 0.0f, 0.0f);
    return toObjective * (1.0f / duration);
}

// Spreads the distance still to cover, less kDiveStop, over the time left. With kDiveStop + 3
// units to go and 0.5 s left it asks for 6, unless skfMaxSpeedToHit is lower.
float EnemyHuman::DiveSpeed(float flatDistance, float remaining) {
    if (!(remaining > 0.0f) || !std::isfinite(flatDistance)) return 0.0f;
    const float s = (flatDistance - kDiveStop) / remaining;
    // Inside kDiveStop the quotient is negative; the lower clamp turns it into 0, so the dive
    // stops there instead of backing away.
    return std::fmin(skfMaxSpeedToHit, std::fmax(0.0f, s));
}

// The comparison is strict: a landing at exactly kNearLanding goes to idle.
uint32_t EnemyHuman::LandingState(float distance) { return distance < kNearLanding ? kState_MoveBackFromAttack : kState_CombatIdle; }

// Compares squared lengths, height included, so kDecoyDistanceSq must hold a squared distance. An
// absent decoy, or one that is the hero itself, cancels nothing.
bool EnemyHuman::DecoyCancels(GameObjHandle hero, const BXVector3& heroPos, GameObjHandle decoy, const BXVector3& decoyPos) {
    if (decoy == kInvalidGameObjHandle || decoy == hero) return false;
    return (decoyPos - heroPos).SquaredLength() > kDecoyDistanceSq;
}

// The leap's second damage filter. It returns false in one case, when the hero it hit has a decoy
// farther away than DecoyCancels allows; whatever cannot be checked gives true.
bool EnemyHuman::Basher_CancelDamageGhostNear(HitHelper_CallBackData* info, HitData&) {
    if (info == nullptr || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return true;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || info->hHitObject != hero || gpAPIGameObj->IsKilled(hero, nullptr)) return true;
    GameObjHandle decoy = kInvalidGameObjHandle;
    // The receiver answers by writing through the pointer. The handle starts out invalid, so a
    // message nobody answers reads as no decoy.
    gpAPILogic->SendMessage(hero, nullptr, kMsg_SpawnedFromSpawner, &decoy);
    if (decoy == kInvalidGameObjHandle) return true;
    // s, u and a just take GetPos's other outputs and are not read afterwards.
    BXVector3 s, u, a, heroPos(0.0f, 0.0f, 0.0f), decoyPos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, &s, &u, &a, &heroPos);
    gpAPIGameObj->GetPos(decoy, nullptr, &s, &u, &a, &decoyPos);
    return !DecoyCancels(hero, heroPos, decoy, decoyPos);
}

// Basher_MoveToAttackA: a jump to the ordered position.

void EnemyHuman::EnterBasher_MoveToAttackA(uint32_t) {
    // The type bit is added with "or" and keeps the bits already there, while the subtype mask is
    // overwritten with all 16 bits set.
    mHitHelper.muiIgnoreTypeMask |= 1u << enemybasher::kIgnoreKindBit;
    mHitHelper.musIgnoreSubtypeMask = 0xFFFF;
    EnterLeapMove(kAnimMoveBackIn, kAnimMoveIn);
}

// Expects three consecutive cues, take-off, flight and landing, and is given the first of them for
// each direction. It leaves gravity off, so the exit of the state that calls it has to turn
// gravity on again.
void EnemyHuman::EnterLeapMove(uint32_t backIn, uint32_t frontIn) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, enemybasher::kJumpContext);
    // The flight uses one constant velocity; gravity would bend it downwards and the jump would
    // miss its objective.
    DisableGravity();
    const BXVector3 objective = mKnowledgeBank.mCurrentOrder.vObjective;
    // This vector points from the objective to the enemy, so a positive product with its forward
    // means the objective is behind. Standing at the origin, facing +z, with the objective at z =
    // -5, it is 5 * 1 = 5: behind. Height is left out, and an objective exactly to the side counts
    // as in front.
    const BXVector3 fromObjective = OwnPos() - objective;
    const BXVector3 front = OwnForward();
    const bool behind = fromObjective.x * front.x + fromObjective.z * front.z > 0.0f;
    const uint32_t in = behind ? backIn : frontIn;
    PlayEntry(in);
    // The flag keeps this choice for UpdateLeapMove, which turns the enemy's face or its back to
    // the objective to match the cue picked here.
    if (behind) {
        maucHumanFlags[1] &= uint8_t(~kFlag1_FacingDestination);
    } else {
        maucHumanFlags[1] |= kFlag1_FacingDestination;
    }
    muiJumpFly = in + 1, muiJumpLand = in + 2;
    // A bit left over from earlier would make UpdateLeapMove stop turning towards the objective
    // before the jump has begun.
    mucPhase &= uint8_t(~kPhase_TravelDone);
    muiLeapStep = 0;
}

void EnemyHuman::UpdateBasher_MoveToAttackA(float dt) { UpdateLeapMove(dt); }

// Runs take-off (0), flight (1) and landing (2), moving on when the current cue ends. The early
// returns keep it to one step per update, so a cue just started is not tested in the same call.
void EnemyHuman::UpdateLeapMove(float dt) {
    const BXVector3 objective = mKnowledgeBank.mCurrentOrder.vObjective;
    // After the travel the enemy stands at the objective, which gives hardly any direction to turn
    // to, so it goes back to the ordinary look-at.
    if ((mucPhase & kPhase_TravelDone) != 0) {
        UpdateLookAt(dt, 1.0f);
    } else if ((maucHumanFlags[1] & kFlag1_FacingDestination) != 0) {
        UpdateLookAtPoint(dt, objective, 2.0f);
    } else {
        UpdateLookAtPointOpposite(dt, objective, 2.0f);
    }
    // muiJumpFly was stored as the first cue plus 1, so subtracting 1 gives the take-off again.
    if (muiLeapStep == 0 && AnimEnded(muiJumpFly - 1)) {
        muiLeapStep = 1;
        PlayEntry(muiJumpFly);
        // The flight cue's length sets the flight time, so a longer animation makes a slower jump
        // over the same distance.
        const float duration = enemybasher::EntryDuration(ResolveAnimSet(muiJumpFly));
        bool atOnce = false;
        // Measured now and not on entry, so ground already covered during the take-off is not
        // travelled twice.
        const BXVector3 v = JumpVelocity(objective - OwnPos(), duration, &atOnce);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v.x, v.y, v.z));
        VK_LOG("enemy", "F%u %s jump to %.2f %.2f %.2f in %.2f s", camlog::Frame(), LogName(), objective.x, objective.y, objective.z, duration);
        if (atOnce) {
            // No flight to take the time: the travel is done where it stands.
            muiLeapStep = 2;
            PlayEntry(muiJumpLand);
            mucPhase |= kPhase_TravelDone;
        }
        return;
    }
    if (muiLeapStep == 1 && AnimEnded(muiJumpFly)) {
        muiLeapStep = 2;
        // Gravity is still off and nothing else here ends the flight, so without this the enemy
        // could drift on through its landing.
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        PlayEntry(muiJumpLand);
        mucPhase |= kPhase_TravelDone;
        return;
    }
    if (muiLeapStep == 2 && AnimEnded(muiJumpLand)) SetNextState(kState_CombatIdle, kMainLayer);
}

// Being in the exit, this also gives gravity back when the jump is interrupted in mid-air.
void EnemyHuman::ExitBasher_MoveToAttackA(uint32_t) { EnableGravity(); }

// Basher_PrepareLeapAttack_A.

void EnemyHuman::EnterBasher_PrepareLeapAttack_A(uint32_t) {
    PlayEntry(kAnimLeapPrepare);
    // The loop holds the pose after the prepare cue until the timer starts the out cue.
    QueueEntry(kAnimLeapPrepareLoop, 1);
    UpdateInstantLookAt();
    mfStateTimer = kPrepareLeapSeconds;
}

// One timer serves two phases: first it counts down the wait, then a huge value marks that the out
// cue is playing. The test against 1000 relies on kPrepareLeapSeconds being well below that.
void EnemyHuman::UpdateBasher_PrepareLeapAttack_A(float dt) {
    if (mfStateTimer > 1000.0f && AnimEnded(kAnimLeapPrepareOut)) {
        SetNextState(kState_Basher_LeapAttackA, kMainLayer);
        return;
    }
    mfStateTimer -= dt;
    if (mfStateTimer <= 0.0f) {
        // Counting down from here to 1000 would take 99000 s, so the out cue is not started a
        // second time while it plays.
        mfStateTimer = 100000.0f;
        PlayEntry(kAnimLeapPrepareOut);
    }
}

// Basher_LeapAttackA.

void EnemyHuman::PlaceLeapMarker() {
    if (mhLeapMarker == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const BXVector3 own = OwnPos();
    PSRayIntersectionOut out;
    // The level's ground only: no object stops the ray.
    const uint32_t hit = PhysicUtil::Raycast(own, BXVector3(0.0f, -kMarkerRay, 0.0f), 0.0f, 0, 0x2000001u, mhOwnObject, out);
    // On a hit the marker sits kMarkerLift above the ground point, which keeps the flat disc off
    // the surface. Without a hit it goes to the ray's end, kMarkerRay below the enemy.
    const BXVector3 at = hit != 0 ? BXVector3(out.vPoint.x, out.vPoint.y + kMarkerLift, out.vPoint.z) : own - BXVector3(0.0f, kMarkerRay, 0.0f);
    const BUVector3 p(at.x, at.y, at.z);
    gpAPIGameObj->SetPos(mhLeapMarker, nullptr, nullptr, nullptr, &p);
    if ((mucPhase & (kPhase_Airborne | kPhase_Diving)) != 0) {
        VK_LOG("enemy", "F%u %s marker at %.2f %.2f %.2f", camlog::Frame(), LogName(), at.x, at.y, at.z);
    }
}

// Sets up what ExitBasher_LeapAttack_A takes down again: the attack definition, both filters and
// the marker. Change the two together.
void EnemyHuman::EnterBasher_LeapAttackA(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, enemybasher::kJumpContext);
    mHitHelper.mpCurrentDef = &mLeapAttack;
    mHitHelper.mapfnFilters[0] = &BaseEnemy::CheckDamage_NoEnemyDamage;
    mHitHelper.mapfnFilters[1] = &EnemyHuman::Basher_CancelDamageGhostNear;
    // The whole phase is cleared because the marker's log and the dive's steering test its bits,
    // and old ones would mislead them.
    mucPhase = 0;
    muiLeapStep = kLeap_Rising;
    PlayEntry(kAnimLeapUp);
    mfLeapDiveTimer = 0.0f;
    mvLeapStart = OwnPos();
    if (gpAPIGameObj != nullptr) {
        // Each leap gets its own copy of the template. If the template is not found the handle
        // stays invalid and the leap runs without a marker.
        const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kMarkerObjectType, enemybasher::kMarkerTemplateCRC);
        mhLeapMarker = templ != kInvalidGameObjHandle ? gpAPIGameObj->Copy(templ, nullptr, nullptr, 0) : kInvalidGameObjHandle;
        if (mhLeapMarker != kInvalidGameObjHandle) {
            gpAPIGameObj->Activate(mhLeapMarker, nullptr, 1);
            const BUVector3 p(mvLeapStart.x, mvLeapStart.y, mvLeapStart.z);
            // PlaceLeapMarker first runs with the state's update, so the copy is put under way
            // from the enemy's own position until then.
            gpAPIGameObj->SetPos(mhLeapMarker, nullptr, nullptr, nullptr, &p);
        }
    }
    // The exit reads this to tell whether the leap was countered; an outcome from an earlier hit
    // must not count.
    mKnowledgeBank.mucLastHitOutcome = 0;
    muiLeapCounter = 0;
    muiTargetFXBone = gpAPI3dObj != nullptr && mKnowledgeBank.mpTarget != nullptr
                          ? gpAPI3dObj->FindBoneIndexFromCRC(mKnowledgeBank.mpTarget->hTarget, nullptr, kTargetBoneCRC)
                          : kNoBone;
}

// The handle is dropped even when the effect is already dead, so calling this twice does no harm.
void EnemyHuman::StopTargetFX() {
    if (mhTargetFX != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhTargetFX, nullptr)) {
        gpAPIGameObj->KillWithChildren(mhTargetFX, nullptr);
    }
    mhTargetFX = kInvalidGameObjHandle;
}

// Goes from rising through hovering and diving to landing, or from hovering to cancelling. The
// marker is moved first, whatever the step.
void EnemyHuman::UpdateBasher_LeapAttackA(float dt) {
    // Kept for the steering after physics, which advances the dive's time by the larger of this
    // and its own step.
    mfLeapStepDt = dt;
    PlaceLeapMarker();
    switch (muiLeapStep) {
        case kLeap_Rising:
            // The take-off's animation lifts it (root motion).
            if (!AnimEnded(kAnimLeapUp)) return;
            // Priority 4 lasts through hover and dive; cancelling, landing and the exit put it
            // back to 3.
            SetTargetingPriority(4);
            mucPhase |= kPhase_Airborne;
            DisableGravity();
            PlayEntry(kAnimLeapHover);
            muiLeapStep = kLeap_Hovering;
            if (muiMoveByAnimModule != 0) {
                // No offset and a scale of 1 leave the hover animation's own motion unchanged. The
                // dive later puts its steering speed into the offset.
                const BXVector3 zero(0.0f, 0.0f, 0.0f), one(1.0f, 1.0f, 1.0f);
                PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &one);
            }
            return;
        case kLeap_Hovering:
            UpdateLookAt(dt, 1.0f);
            // Repeated on each hovering update, so that speed picked up in between does not carry
            // the enemy off while gravity is out.
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            // Tested before the cue's end, so a target leaving the zone cancels the leap at any
            // moment of the hover. Without an outer zone there is no cancelling.
            if (mhAttackZoneOuter != kInvalidGameObjHandle && !IsTargetInOutterAttackZone()) {
                StopTargetFX();
                PlayEntry(kAnimLeapCancel);
                SetTargetingPriority(3);
                mucPhase &= uint8_t(~kPhase_Airborne);
                EnableGravity();
                muiLeapStep = kLeap_Cancelling;
                VK_LOG("enemy", "F%u %s leap cancelled", camlog::Frame(), LogName());
                return;
            }
            if (!AnimEnded(kAnimLeapHover)) return;
            ++muiLeapCounter;
            VK_LOG("enemy", "F%u %s leap hover %u", camlog::Frame(), LogName(), muiLeapCounter);
            // The hover cue plays twice: its first end brings the counter to 1 and replays it, its
            // second brings it to 2 and starts the dive.
            if (muiLeapCounter == 1) {
                PlayEntry(kAnimLeapHover);
                return;
            }
            StopTargetFX();
            // Gravity supplies the fall of the dive, as the steering handles just the horizontal
            // part.
            EnableGravity();
            PlayEntry(kAnimLeapDive);
            // Swaps the two bits in one assignment; the steering does nothing unless the diving
            // bit is set.
            mucPhase = uint8_t((mucPhase & ~kPhase_Airborne) | kPhase_Diving);
            muiLeapStep = kLeap_Diving;
            return;
        case kLeap_Diving:
            if (AnimEnded(kAnimLeapDive)) {
                PlayEntry(kAnimLeapLand);
                SetTargetingPriority(3);
                mucPhase &= uint8_t(~kPhase_Diving);
                muiLeapStep = kLeap_Landing;
                return;
            }
            // Asked for anew on each diving update and run at the physics stage, so the steering
            // stops by itself once the dive cue has ended.
            CallPostUpdate<&EnemyHuman::UpdateBasher_LeapAttackA_PostPhysic>(kEngineState_Physics);
            return;
        case kLeap_Landing:
            if (AnimEnded(kAnimLeapLand)) {
                // The full distance is used here, height included, unlike the flat one that steers
                // the dive. A landing close to the target backs off, a distant one idles.
                const BXVector3 to = mKnowledgeBank.mvTargetPos - OwnPos();
                SetNextState(LandingState(std::sqrt(to.SquaredLength())), kMainLayer);
            }
            return;
        // The cancelling step: it falls with gravity on and goes to idle when its cue ends.
        default:
            if (AnimEnded(kAnimLeapCancel)) SetNextState(kState_CombatIdle, kMainLayer);
            return;
    }
}

// Steers the dive by recomputing direction and speed from the target's known position, so it
// follows a moving target until the time runs out.
void EnemyHuman::UpdateBasher_LeapAttackA_PostPhysic(float dt) {
    // The call is deferred, so the state or the dive may be over by the time it arrives; it must
    // then leave the motion alone.
    if (GetCurrentState(kMainLayer) != kState_Basher_LeapAttackA || (mucPhase & kPhase_Diving) == 0) return;
    // Asked once per update of the logic, which may run less often than the frames: the dive's
    // time moves on by the logic's step.
    mfLeapDiveTimer += std::fmax(dt, mfLeapStepDt);
    const float duration = enemybasher::EntryDuration(ResolveAnimSet(kAnimLeapDive));
    // A cue of 0.8 s with 0.3 s on the timer leaves 0.5 s. Once the timer passes the cue's length
    // this is negative and DiveSpeed gives 0.
    const float remaining = duration - mfLeapDiveTimer;
    BXVector3 to = mKnowledgeBank.mvTargetPos - OwnPos();
    to.y = 0.0f;
    const float flat = std::sqrt(to.SquaredLength());
    const float speed = DiveSpeed(flat, remaining);
    // Straight above the target there is no direction to normalize; zero avoids the division and
    // leaves the offset at zero.
    const BXVector3 dir = flat > 1e-6f ? to * (1.0f / flat) : BXVector3(0.0f, 0.0f, 0.0f);
    if (muiMoveByAnimModule != 0) {
        const BXVector3 offset = dir * speed, one(1.0f, 1.0f, 1.0f);
        PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &offset, &one);
    }
    // Within one unit a small shift of the target would swing the direction round sharply, so the
    // last facing is kept.
    if (flat > 1.0f && remaining > 0.0f) UpdateInstantLookAt(dir);
    VK_LOG("enemy", "F%u %s dive offset %.2f", camlog::Frame(), LogName(), speed);
}

// Runs however the leap ends, so it cleans up after an interrupted hover or dive as well as after
// a landing.
void EnemyHuman::ExitBasher_LeapAttack_A(uint32_t) {
    const AIKnowledgeBank& kb = mKnowledgeBank;
    // Entry cleared the outcome, so a nonzero value comes from a hit during this leap. Outcome 1
    // with word 2 requests the countered state from inside the exit, while outcome 2 leaves the
    // chosen destination as it is.
    if (kb.mucLastHitOutcome != 0 && kb.mucLastHitOutcome != 2 && kb.muiLastHitWord1 == 2) {
        SetNextState(kState_Basher_LeapAttackCountered, kMainLayer);
    }
    if (kb.muiLastHitType == 3 && gpAPIGameObj != nullptr) {
        const BXVector3 own = OwnPos();
        // The height is set from the ordered position, not from where the enemy is: an objective
        // at y = 10 gives 13.75, or 15.75 when no health is left.
        const float y = kb.mCurrentOrder.vObjective.y + 3.75f + (kb.muiHealth == 0 ? 2.0f : 0.0f);
        const BUVector3 p(own.x, y, own.z);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
    }
    if (mhLeapMarker != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhLeapMarker, nullptr)) {
        gpAPIGameObj->KillWithChildren(mhLeapMarker, nullptr);
    }
    mhLeapMarker = kInvalidGameObjHandle;
    // A leap cut short while hovering still has gravity off.
    EnableGravity();
    SetTargetingPriority(3);
    mHitHelper.mpCurrentDef = nullptr;
    mHitHelper.mapfnFilters[0] = nullptr;
    mHitHelper.mapfnFilters[1] = nullptr;
    mucPhase = 0;
}

// Basher_LeapAttackCountered.

void EnemyHuman::EnterBasher_LeapAttackCountered(uint32_t) {
    UpdateInstantLookAt();
    PlayEntry(kAnimCountered, 0.0f);
    // The outcome has been acted on by now; clearing it keeps it from being taken for a new hit.
    mKnowledgeBank.mucLastHitOutcome = 0;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    if (muiMoveByAnimModule != 0) {
        // The hit's force stretches the knock-back sideways but not upwards: 1.5 carries it one
        // and a half times as far at the same height.
        const float f = mKnowledgeBank.mfLastHitForce;
        const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(f, 1.0f, f);
        PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
    }
    // The leap's exit turned gravity on; it goes off again for the first half second of the
    // knock-back.
    DisableGravity();
    mfStateTimer = 0.5f;
}

void EnemyHuman::UpdateBasher_LeapAttackCountered(float dt) {
    mfStateTimer -= dt;
    if (mfStateTimer < 0.0f) EnableGravity();
    BUVector3 v(0.0f, 0.0f, 0.0f);
    // Without physics v stays zero, so both the stored offset and the velocity handed on below are
    // defined.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    mvMoveBackLookOffset = BXVector3(v.x, v.y, v.z);
    if (AnimEnded(kAnimCountered)) {
        SetNextState(kState_CombatHurtAerialFall, kMainLayer);
        // The velocity read above is set again after the request, so the fall goes on with the
        // knock-back's momentum.
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    }
}

// Needed when the state is left before its half second is over.
void EnemyHuman::ExitBasher_LeapAttackCountered(uint32_t) { EnableGravity(); }

// Basher_StickAttackB: the club swing.

void EnemyHuman::EnterBasher_StickAttackB(uint32_t) {
    if (gpAPIPhysic != nullptr) {
        // Stopped before the friction goes, since any speed left over would slide on unbraked.
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        PSPhysicParams p;
        // The current params are read first so that friction is the one value changed.
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
        p.fFriction = 0.0f;
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
    }
    muiLeapStep = 0;
    PlayEntry(kAnimClubA, 0.3f);
    mHitHelper.mpCurrentDef = &mClubAttack;
}

// Plays the two swing cues one after the other, turning to the target throughout, and reuses
// muiLeapStep to tell which one is running.
void EnemyHuman::UpdateBasher_StickAttackB(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (muiLeapStep == 0 && AnimEnded(kAnimClubA)) {
        muiLeapStep = 1;
        PlayEntry(kAnimClubB, 0.0f, 24, 0);
        return;
    }
    if (muiLeapStep == 1 && AnimEnded(kAnimClubB)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHuman::ExitBasher_StickAttackB(uint32_t) {
    // Puts back the whole saved set, friction included, and does so just when a set was saved.
    if (gpAPIPhysic != nullptr && mbPhysicSaved) gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, mSavedPhysicParams);
    mHitHelper.mpCurrentDef = nullptr;
    if (gpAPILogic == nullptr) return;
    // Turns off the weapons' collision even if the swing was interrupted. The range test must come
    // before the handle is read, because the kind is used as an index.
    for (uint32_t kind : {muiWeaponKind, uint32_t(kWeaponKind_Companion)}) {
        if (kind == 0 || kind >= kWeaponCount || mhWeapons[kind] == kInvalidGameObjHandle) continue;
        gpAPILogic->SendMessage(mhWeapons[kind], nullptr, kMsg_DeactivateWeaponCol, nullptr);
    }
}
