// The hero's long-reach and airborne moves: the web strike and its outros, the eagle kick, the
// aerial attack with its displacement and landing search, and the rush's blow.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKSequence.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStrikeUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kAllTargetGroups = 5;
constexpr uint32_t kCurveResourceType = 27;
constexpr uint32_t kNoCurve = 0xFFFFFFFFu;
// The strike's turning limits are multiples of pi: the speeds are 6 pi and 10 pi, the zone a
// quarter turn and a half turn if read as radians.
constexpr float kStrikeLookSpeed[2] = {18.849556f, 31.415928f};
constexpr float kStrikeLookZone[2] = {1.5707964f, 3.1415927f};
constexpr float kForceCombatIdleTime = 3.0f;
constexpr float kEagleKickDrop = 4.5f;
// About 95 degrees in radians. FindAerialAttackLandingPosition compares it with the angle between
// a surface's normal and the hero's front, so level ground at 90 degrees stays below it with some
// margin for slopes.
constexpr float kWallNormalAngle = 1.6581f;
// A mask, tested against uiHeroFlags. While the bit is set, the eagle kick neither picks the
// target as its goal nor follows it.
constexpr uint32_t kNoLockBit = 4;
// The aerial outro's move flags: "no fall check" (0x02) alone.
constexpr uint8_t kAerialOutroMoveFlags = 0x02;

// A ray with the moves' filter (flags 0x2000001, mask 1, the hero excluded).
bool StrikeRay(const BXVector3& origin, const BXVector3& vector, GameObjHandle self, PSRayIntersectionOut& out) {
    // Cleared first so that a miss cannot leave the point and normal of an earlier ray behind. The
    // vector carries the ray's length as well as its direction, so callers scale it by their
    // reach.
    out = PSRayIntersectionOut();
    return PhysicUtil::Raycast(origin, vector, 0.0f, 1, 0x2000001, self, out) != 0;
}

// The states for which ExitWebStrike returns early, leaving targeting paused, the combo nodes kept
// and gravity as the strike left it. A state added here has to take over that cleanup, as
// EnterWebStrikeOutro does for the pause.
bool IsStrikeFamilyNext(uint32_t next) {
    return next == kHeroState_Combo || next == kHeroState_WebStrikeOutro || next == kHeroState_WebStrikePunchPerch ||
           next == kHeroState_AerialWebStrikeSlam || next == kHeroState_WebStrikeEvade;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The web strike

bool BaseHeroVK::TriggerWebStrike(const ComboData& move, float distance, Enums::ComboRelativePosition_e, bool forced) {
    const camlog::Name targetName(mhCombatTarget);
    const char* name = mhCombatTarget != kInvalidGameObjHandle ? targetName.szText : "none";
    const auto refuse = [&](const char* reason) {
        VK_LOG("combat", "F%u %s webstrike %s refused %s", camlog::Frame(), LogName(), name, reason);
        return false;
    };
    if (mhCombatTarget == kInvalidGameObjHandle) return refuse("no target");
    // Starts as yes, so a target that does not write an answer can be struck. The byte is read
    // straight after Send, which therefore has to deliver the question before it returns.
    uint8_t allowed = 1;
    herostrike::Send(mhCombatTarget, kMsg_QueryCanBeWebStruck, &allowed);
    if (allowed == 0) return refuse("by the target");
    if (move.pMove == nullptr) return refuse("no move");
    const CombatMoveArgs& reach = *move.pMove;
    const combatflow::StrikeVerdict verdict =
        combatflow::JudgeWebStrike(distance, reach.fMinDistance, reach.fMaxDistance, forced, herostrike::ObjectPos(mhSelf),
                                   herostrike::ObjectPos(mhCombatTarget), mfWebStrikeMinDownAngle);
    // A too steep angle is the one verdict that also resets the combo nodes. The other refusals
    // leave the chain as it was.
    if (verdict == combatflow::StrikeVerdict::kTooSteep) ResetComboNodesData(true);
    if (verdict != combatflow::StrikeVerdict::kStrike) return refuse(combatflow::StrikeVerdictName(verdict));
    RequestState(kHeroState_WebStrike);
    // A forced strike takes the fixed cap in place of the move's optimal range. The value is
    // stored before the next call because that call scales the move's travel with it.
    mfWebStrikeCap = forced ? combatflow::kWebStrikeForcedCap : reach.fOptimalRange;
    SetComboMoveByAnimScale(true, distance, mfWebStrikeCap, combatflow::kWebStrikeAnimTravel, true);
    VK_LOG("combat", "F%u %s webstrike scale %.3f cap %.2f", camlog::Frame(), LogName(), mvMoveByAnimScale.x,
           mfWebStrikeCap);
    return true;
}

// Acts once per landing: it consumes mbTargetGrounded, so calling it in each update sets gravity
// only in the first one after the flag goes up. The argument is a positive downward pull; 30
// becomes a gravity of -30 on y.
void BaseHeroVK::ApplyWebStrikeEndMoveGravity(float gravity) {
    if (!mbTargetGrounded) return;
    mbTargetGrounded = false;
    PhysicUtil::SetGravity(0.0f, -gravity, 0.0f);
}

// Stops the hero before giving the normal gravity back, so that a fall after the strike starts
// from rest and not with the speed of the move.
void BaseHeroVK::RestoreStrikeGravity() {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    PhysicUtil::SetGravity(0.0f, -GetGravityTuning(), 0.0f);
}

// Keeps the position and the heading but drops pitch and roll: the front is flattened onto the
// horizontal plane and the up axis becomes the world's. A front of (0.6, -0.8, 0) becomes (1, 0,
// 0).
void BaseHeroVK::SetHeroUpright() {
    if (gpAPIGameObj == nullptr) return;
    BXVector3 right, up, at;
    const BXVector3 pos = herostrike::ObjectPos(mhSelf, &right, &up, &at);
    at.y = 0.0f;
    // A hero facing straight up or down has no heading left once y is removed, and normalizing a
    // vector of nearly zero length would give garbage. World +z stands in for it.
    if (at.SquaredLength() <= 1e-6f) at = BXVector3(0.0f, 0.0f, 1.0f);
    at.Normalize();
    const BUVector3 wantedUp(0.0f, 1.0f, 0.0f), front(at), position(pos);
    gpAPIGameObj->SafeSetPos(mhSelf, nullptr, &wantedUp, &front, &position);
}

void BaseHeroVK::EnterWebStrike(uint32_t) {
    LogSpecial(kHeroState_WebStrike);
    mbMainAbilityAllowed = false;
    // Both flags go up together: UpdateWebStrike turns the hero while the look-at flag holds, and
    // changes the physics context once after it drops.
    mbPendingContextReset = mbWebStrikeLookAt = true;
    mbStrikeLanded = mbTargetGrounded = mbWebStrikeInterrupted = mbComboOpened = false;
    // Called for its velocity reset; the gravity it restores is overridden by the next line. The
    // hero thus starts the strike at rest and without gravity, until the end move or the exit
    // brings it back.
    RestoreStrikeGravity();
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    mWebshotModule.EndWebshot(false);
    UpdateGroundDetection();
    // Needs a matching release. ExitWebStrike gives it for most next states; for the strike's own
    // family it returns before that, and EnterWebStrikeOutro releases the pause itself.
    TargetManager::Pause(true, kAllTargetGroups);
    if (mhCombatTarget != kInvalidGameObjHandle) {
        const float idle = kForceCombatIdleTime;
        herostrike::Post(mhCombatTarget, kMsg_ForceCombatIdle, &idle, sizeof idle);
        // Prefilled so that a target which does not answer leaves bone index 255. Only the second
        // word is used, as the bone that UpdateWebStrike aims at.
        uint32_t attach[2] = {kInvalidGameObjHandle, 255};
        herostrike::Send(mhCombatTarget, kMsg_GetWebAttachPoint, attach);
        muiAimBone = attach[1];
    }
    mLookHelper.SetLookMaxSpeed(kStrikeLookSpeed[0], kStrikeLookSpeed[1]);
    mLookHelper.SetLookZone(kStrikeLookZone[0], kStrikeLookZone[1]);
    mCombatFlow.bLookAtTarget = false;
}

void BaseHeroVK::UpdateWebStrike(float dt) {
    if (mbWebStrikeLookAt && mhCombatTarget != kInvalidGameObjHandle) {
        const BUVector3 up(0.0f, 1.0f, 0.0f);
        const uint32_t bone = muiAimBone;
        // Until the blow lands, the hero aims at the attach bone; afterwards the bone pointer is
        // null and the landed flag is passed on, so the turn is made towards the target as a
        // whole.
        LookAtTarget(mhCombatTarget, dt, mbStrikeLanded ? nullptr : &bone, mbStrikeLanded, &up, -1.0f);
    } else if (mbPendingContextReset) {
        mbPendingContextReset = false;
        if (gpAPIPhysic != nullptr) {
            // Reached once, in the first update where the look-at is off or the target is gone.
            // Bit 0 switches root motion on, as it does for a move chained from the aerial attack.
            gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, GetStatePhysicContext(kHeroState_WebStrike) | 1u);
        }
    }
    ApplyWebStrikeEndMoveGravity(30.0f);
    if (mCombatFlow.bNextMoveWindow && mhCombatTarget != kInvalidGameObjHandle) TryCombo(0);
}

void BaseHeroVK::ExitWebStrike(uint32_t next) {
    mbMainAbilityAllowed = true;
    // The camera, the target and the rope are dealt with before the early return below, so this
    // part of the cleanup happens whichever state follows.
    const GameObjHandle camera = maCameras[10].hCamera;
    herostrike::Send(camera, kMsg_WebStrikeFOVOff);
    herostrike::Post(mhCombatTarget, kMsg_ReleaseCombatIdle);
    if (mhWebStrikeRope != kInvalidGameObjHandle) {
        WebRope::KillRope(mhWebStrikeRope);
        // The handle is cleared along with the rope, so a later exit does not kill it a second
        // time.
        mhWebStrikeRope = kInvalidGameObjHandle;
    }
    // A move of the same family continues the strike: the targets stay paused and the combo nodes
    // and current gravity are kept for it.
    if (IsStrikeFamilyNext(next)) return;
    TargetManager::Pause(false, kAllTargetGroups);
    // The special attack only needs the hero upright and keeps its combo nodes. Other states start
    // a fresh chain, and they also snap to the ground unless the hero is to stay in the air or is
    // moved by external control.
    if (next == kHeroState_SpecialAttack) {
        SetHeroUpright();
    } else {
        if (next != kHeroState_WebStrikeInAirOutro && next != kHeroState_ExternalControl) SnapOnGround();
        ResetComboNodesData(true);
    }
    RestoreStrikeGravity();
}

void BaseHeroVK::EnterWebStrikeOutro(uint32_t) {
    // Closed on entry so that the outro's own animation has to open it again; a window left open
    // by the strike would chain a move at once.
    mCombatFlow.bNextMoveWindow = false;
    TargetManager::Pause(false, kAllTargetGroups);
    SetComboMoveByAnimScale(true, GetDistanceToOptimalTarget(mhCombatTarget, false, false), 10.0f, 1.0f, true);
}

void BaseHeroVK::UpdateWebStrikeOutro(float dt) {
    UpdateMoveByAnimScale();
    // The hero turns only while the target is ahead. One that has ended up beside or behind him
    // does not swing him round during the outro.
    if (mhCombatTarget != kInvalidGameObjHandle && RetrieveEnemyDirectionType(mhCombatTarget, false) == combatflow::kRel_Ahead) {
        const BUVector3 up(0.0f, 1.0f, 0.0f);
        LookAtTarget(mhCombatTarget, dt, nullptr, mbStrikeLanded, &up, 0.0f);
    }
    // Movement or another action takes precedence: if one was accepted, no combo is tried in this
    // update.
    if (AllowMovementAndCombat(dt)) return;
    if (mCombatFlow.bNextMoveWindow) {
        // Emptied before the chained move starts, so objects struck by the last blow do not count
        // as already hit by the next one.
        ResetGOHitList();
        TryCombo(0);
    }
}

void BaseHeroVK::ExitWebStrikeOutro(uint32_t) {
    SetComboMoveByAnimScale(1.0f);
    // The strike stretched its root motion to cover the distance to the target. The scale must
    // return to one here, or the next animation would travel too far or too short.
    mvMoveByAnimScale = BXVector3(1.0f, 1.0f, 1.0f);
    // Sent ahead of the flush, while mhCombatTarget still names the strike's target.
    herostrike::Send(mhCombatTarget, kMsg_WebStrikeEnded);
    TryFlushCombatTarget();
}

void BaseHeroVK::EnterWebStrikeInAirOutro(uint32_t) {
    mbStrikeLanded = false;
    mCombatFlow.bNextMoveWindow = false;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

void BaseHeroVK::UpdateWebStrikeInAirOutro(float dt) {
    // Handled once per landing: the flag was cleared on entry and is cleared again here, so the
    // upright pose and the unit scale are set only in the update that sees it.
    if (mbStrikeLanded) {
        mbStrikeLanded = false;
        SetHeroUpright();
        mvMoveByAnimScale = BXVector3(1.0f, 1.0f, 1.0f);
    }
    if (mCombatFlow.bNextMoveWindow) TryCombo(0);
    if (mbWebStrikeInterrupted) UpdateUp(dt, BXVector3(0.0f, 1.0f, 0.0f), false);
    AllowMovementAndCombat(dt);
}

void BaseHeroVK::ExitWebStrikeInAirOutro(uint32_t next) {
    mbStrikeLanded = false;
    RestoreStrikeGravity();
    // Another strike keeps its target and the paused targeting. The gravity restored above does no
    // harm to it, since EnterWebStrike switches gravity off again.
    if (next == kHeroState_WebStrike) return;
    TryFlushCombatTarget();
    TargetManager::Pause(false, kAllTargetGroups);
}

// Ten times the pull used during the strike. It takes effect only if the grounded flag is still
// up, that is if UpdateWebStrike has not consumed it already.
void BaseHeroVK::EnterAerialWebStrikeEvadeToFall(uint32_t) { ApplyWebStrikeEndMoveGravity(300.0f); }

// ---------------------------------------------------------------------------------------------
// The aerial displacement

void BaseHeroVK::InitAerialComboDeplacement(bool, bool preferForward) {
    BXVector3 right, up, front;
    const BXVector3 start = herostrike::ObjectPos(mhSelf, &right, &up, &front);
    // The start is fixed here and the path is interpolated from it, so
    // UpdateAerialAttackDisplacement must not run for a new attack before this call.
    mAerial.vStart = start;
    const bool hasTarget = mhCombatTarget != kInvalidGameObjHandle;
    const float s = hasTarget ? GetDistanceToOptimalTarget(mhCombatTarget, true, false) : 100.0f;
    const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
    const float lock = move != nullptr ? move->fOptimalRange : 0.0f;
    switch (combatflow::ChooseAerialGoal(hasTarget, s, lock, preferForward)) {
        case combatflow::AerialGoal::kHeld:
            // A marker and not a time: UpdateAerialAttackDisplacement recognizes it and keeps the
            // hero at the start, without reading the curve.
            mAerial.fTimer = combatflow::kAerialHeld;
            mAerial.vGoal = start;
            VK_LOG("combat", "F%u %s aerial held", camlog::Frame(), LogName());
            return;
        case combatflow::AerialGoal::kTarget:
            // A snapshot of where the target stands now. The aerial attack does not refresh it,
            // while the eagle kick updates its goal as the target moves.
            mAerial.vGoal = herostrike::ObjectPos(mhCombatTarget);
            break;
        case combatflow::AerialGoal::kForward: {
            const float reach = ParamF32(kParam_AerialReach, 6.0f);
            PSRayIntersectionOut out;
            // The ray is as long as the full reach. On a miss the hit point is only the default
            // value, so the flag is passed along with it.
            const bool hit = StrikeRay(start, front * reach, mhSelf, out);
            mAerial.vGoal = combatflow::ForwardAerialGoal(start, front, reach, hit, BXVector3(out.vPoint));
            break;
        }
    }
    mAerial.fTimer = 0.0f;
    mbAerialEnded = false;
    VK_LOG("combat", "F%u %s aerial start %.2f %.2f %.2f goal %.2f %.2f %.2f", camlog::Frame(), LogName(), start.x,
           start.y, start.z, mAerial.vGoal.x, mAerial.vGoal.y, mAerial.vGoal.z);
}

bool BaseHeroVK::UpdateAerialAttackDisplacement(float dt, float duration, uint32_t curve) {
    float x = 0.0f;
    // The follow point reaches the goal in the update where x reaches 1; the body follows it in
    // the physics step after. The displacement is over in the next update, the body at the goal
    // (else a descent ending on the ground still finds the body one step above it).
    const bool arriving = mAerial.fTimer != combatflow::kAerialHeld && !(mAerial.fTimer >= duration);
    // The arriving flag above has to be taken before this call advances the timer. With a duration
    // of 0.25, a timer of 0.24 and a step of 0.02, this update ends the path but still returns
    // true; the next one finds the timer past 0.25 and returns false.
    const bool done = combatflow::StepAerial(mAerial, dt, duration, x);
    BXVector3 follow = mAerial.vStart;
    if (mAerial.fTimer == combatflow::kAerialHeld) {
        mbAerialTracking = false;
    } else {
        // Progress is linear unless a curve can be found. The curve only changes the pace along
        // the straight line from start to goal, not the line itself.
        float y = x;
        if (curve != kNoCurve && gpAPIResource != nullptr && gpAPICurve != nullptr) {
            const uint32_t resource = gpAPIResource->FindResourceFromCRC(kCurveResourceType, curve);
            if (resource != 0xFFFFFFFFu) y = gpAPICurve->GetYFromXPercent(resource, x);
        }
        // A curve may overshoot or give no usable number. A value of 1.2 is held at 1 so that the
        // hero does not pass the goal, and a NaN falls back to the linear progress.
        y = std::isfinite(y) ? std::fmin(1.0f, std::fmax(0.0f, y)) : x;
        follow = mAerial.vStart + (mAerial.vGoal - mAerial.vStart) * y;
    }
    if (maPhysicModules[3] != 0) PhysicUtil::SetFollowPositionParams(maPhysicModules[3], follow, nullptr);
    if (!done) return true;
    if (arriving && duration > 0.0f) return true;
    mbAerialTracking = false;
    // The velocity the outro takes over is the one the displacement ended with.
    if (mbAerialEnded) return false;
    // A latch: later calls return false above without sampling again, so the saved velocity stays
    // that of the arrival and not of whatever moves the hero afterwards.
    mbAerialEnded = true;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhSelf, nullptr, v);
    mvAerialEndVelocity = BXVector3(v);
    VK_LOG("combat", "F%u %s aerial end %.2f %.2f %.2f", camlog::Frame(), LogName(), follow.x, follow.y, follow.z);
    return false;
}

// Finds where a kick towards the wanted point would come down. It reads the start from
// mAerial.vStart, which must be set first. With nothing in the way, the wanted point is returned
// unchanged.
BXVector3 BaseHeroVK::FindAerialAttackLandingPosition(const BXVector3& wanted) {
    BXVector3 right, up, front;
    herostrike::ObjectPos(mhSelf, &right, &up, &front);
    const BXVector3& start = mAerial.vStart;
    PSRayIntersectionOut out;
    // The ray runs twice the distance to find surfaces beyond the wanted point too. For a point 3
    // ahead and 4.5 below, it ends 6 ahead and 9 below and so meets ground lying lower than
    // expected.
    if (!StrikeRay(start, (wanted - start) * 2.0f, mhSelf, out)) return wanted;
    const BXVector3 hit(out.vPoint), normal(out.vNormal);
    // The product of the two vectors is their dot product. Rounding can push it slightly past 1 or
    // -1, where acos returns NaN, hence the clamp.
    const float cosine = std::fmin(1.0f, std::fmax(-1.0f, normal * front));
    // Level ground under a level hero gives a cosine of 0 and an angle of 1.571, so the hit itself
    // is the landing. A wall met head-on gives -1 and 3.142 and goes on to the search below.
    if (std::acos(cosine) <= kWallNormalAngle) return hit;
    // A wall facing the hero: the ground one unit short of it.
    const BXVector3 shortOf = hit - front;
    PSRayIntersectionOut down;
    // If no ground lies within the drop below that point, the point itself is returned, and the
    // landing may be in the air.
    return StrikeRay(shortOf, -up * kEagleKickDrop, mhSelf, down) ? BXVector3(down.vPoint) : shortOf;
}

// ---------------------------------------------------------------------------------------------
// The eagle kick (68, 69)

void BaseHeroVK::EnterEagleKick(uint32_t) {
    LogSpecial(kHeroState_EagleKick);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    SetComboMoveByAnimScale(true, mCombatFlow.battle.fDistance, 4.0f, 4.0f, false);
    mStateAnimHelper.SetCallback(this, &BaseHeroVK::EagleKickAnimEndCallback);
    mbEagleKickMark = false;
    mbAerialTracking = true;
    mfEagleKickTimer = 0.0f;
    BXVector3 right, up, front;
    const BXVector3 start = herostrike::ObjectPos(mhSelf, &right, &up, &front);
    // Both starts are equal here. The rise moves the follow point from mvEagleKickStart to
    // mAerial.vStart, so it stays in place unless the latter is changed in the meantime.
    mAerial.vStart = mvEagleKickStart = start;
    mAerial.fTimer = 0.0f;
    mbAerialEnded = false;
    float magnitude = 0.0f;
    BXVector3 wanted = GetInputDirectionRelativeToCam(&magnitude);
    // Stick input shorter than 0.1 counts as none, and the kick goes where the hero faces.
    if (wanted.SquaredLength() < 0.01f) wanted = front;
    const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
    const float minD = move != nullptr ? move->fMinDistance : 0.0f;
    const float lock = move != nullptr ? move->fOptimalRange : 0.0f;
    const bool noLock = (mCombatFlow.battle.uiHeroFlags & kNoLockBit) != 0;
    const float s = mhCombatTarget != kInvalidGameObjHandle ? GetDistanceToOptimalTarget(mhCombatTarget, true, false) : 0.0f;
    // The distance comes back squared, so the limits are squared too. With a minimum of 1 and an
    // optimal range of 5, a target 4 away gives 16 and is taken; one at exactly 1 or beyond 5 is
    // not.
    if (mhCombatTarget != kInvalidGameObjHandle && s > minD * minD && s <= lock * lock && !noLock) {
        mAerial.vGoal = herostrike::ObjectPos(mhCombatTarget);
    } else {
        // The target is dropped and not just ignored, so UpdateEagleKick does not start following
        // it in mid-flight.
        mhCombatTarget = kInvalidGameObjHandle;
        PSRayIntersectionOut out;
        const BXVector3 ground = StrikeRay(start, BXVector3(0.0f, -kEagleKickDrop, 0.0f), mhSelf, out)
                                     ? BXVector3(out.vPoint)
                                     : start - BXVector3(0.0f, kEagleKickDrop, 0.0f);
        mAerial.vGoal = FindAerialAttackLandingPosition(ground + wanted * ParamF32(kParam_EagleKickLandingReach, 3.0f));
    }
    // The target is told a leap attack comes (the enemies' row for 0xBF34D74D).
    herostrike::Post(mhCombatTarget, kMsg_TryIdleWaiting);
    VK_LOG("combat", "F%u %s aerial start %.2f %.2f %.2f goal %.2f %.2f %.2f", camlog::Frame(), LogName(), start.x,
           start.y, start.z, mAerial.vGoal.x, mAerial.vGoal.y, mAerial.vGoal.z);
}

void BaseHeroVK::UpdateEagleKick(float dt) {
    const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
    if (mbAerialTracking && mhCombatTarget != kInvalidGameObjHandle && move != nullptr &&
        (mCombatFlow.battle.uiHeroFlags & kNoLockBit) == 0) {
        const float s = GetDistanceToOptimalTarget(mhCombatTarget, true, false);
        // The upper limit is the move's maximum and not the optimal range used on entry, so the
        // two ranges can differ once the kick has begun. Outside the limits, the goal keeps its
        // last position.
        if (s > move->fMinDistance * move->fMinDistance && s <= move->fMaxDistance * move->fMaxDistance) {
            mAerial.vGoal = herostrike::ObjectPos(mhCombatTarget);
        }
    }
    if ((mStateAnimHelper.GetEndedMask() & 1u) == 0) {
        // The rise: a quarter of a second back to the kick's start.
        mfEagleKickTimer += dt;
        // Four times the timer gives the quarter second: after 0.125 the factor is 0.5, and from
        // 0.25 on it stays at 1 until the first animation has ended.
        const float t = std::fmin(1.0f, std::fmax(0.0f, 4.0f * mfEagleKickTimer));
        const BXVector3 follow = mvEagleKickStart + (mAerial.vStart - mvEagleKickStart) * t;
        if (maPhysicModules[3] != 0) PhysicUtil::SetFollowPositionParams(maPhysicModules[3], follow, nullptr);
    } else if (!UpdateAerialAttackDisplacement(dt, ParamF32(kParam_EagleKickDescent, 0.4f),
                                               ParamU32(kParam_EagleKickCurve, kNoCurve))) {
        mStateAnimHelper.PlayNextElementInSequence(nullptr, kHeroMoveSequenceNode, 1, 0.1f);
        // The descent has just moved the hero, so the ground is looked up again before the fall
        // test decides between the outro and a fall.
        UpdateGroundDetection();
        if (!CheckFall(false)) {
            RequestState(kHeroState_EagleKickOutro);
        } else {
            BXVector3 v = mvAerialEndVelocity;
            v.y = 0.0f;
            // Keeps the horizontal heading but sets its speed to 10, with 20 downwards. An end
            // velocity of (3, -7, 4) becomes (6, -20, 8); with no horizontal part, the hero drops
            // straight down.
            if (v.SquaredLength() > 1e-6f) v = v * (10.0f / v.Length());
            v.y = -20.0f;
            mvExitVelocity = v;
        }
    }
    if (mbAerialTracking) {
        BXVector3 flat = mAerial.vGoal - herostrike::ObjectPos(mhSelf);
        // Only the heading is followed, so the hero does not pitch towards a goal below him. A
        // goal straight above or below gives no heading and is skipped.
        flat.y = 0.0f;
        if (flat.SquaredLength() > 1e-6f) {
            mLookHelper.SetLookAt(flat, BXVector3(0.0f, 1.0f, 0.0f));
            mLookHelper.UpdateLook(dt, mhSelf, false, false);
        }
    }
}

void BaseHeroVK::ExitEagleKick(uint32_t next) {
    // Leaving the moves' family (or into the outro) drops the kick's own anim-end callback.
    if (next == kHeroState_EagleKickOutro || next == kHeroState_None || ParentOf(next) != kHeroState_Attack) {
        mStateAnimHelper.SetCallback(nullptr, nullptr);
    }
    TryFlushCombatTarget();
}

void BaseHeroVK::EnterEagleKickOutro(uint32_t) {
    mCombatFlow.bCancelWindow = false;
    mvMoveByAnimScale = BXVector3(1.0f, 1.0f, 1.0f);
    SetComboMoveByAnimScale(1.0f);
    // Hands back the speed saved at the end of the descent, so the outro carries on from the
    // kick's motion.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(mvAerialEndVelocity));
}

void BaseHeroVK::UpdateEagleKickOutro(float dt) { AllowMovementAndCombat(dt); }
void BaseHeroVK::ExitEagleKickOutro(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// The aerial attack (70, 71)

void BaseHeroVK::EnterAerialAttack(uint32_t) {
    LogSpecial(kHeroState_AerialAttack);
    mbAerialTracking = true;
    muiAirControlMode = kAirControl_AerialAttack;
    // The follow position alone carries the hero during the attack; gravity would pull against it.
    // EnterAerialAttackOutro restores it.
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    ResetMoveByAnimVelocity(BXVector3());
    // Carried by the follow-position module: no root motion until a chained move adds bit 0.
    if (kHeroState_AerialAttack < muiStateTableCount) mpuiStateContexts[kHeroState_AerialAttack] = kAerialAttackContext;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, kAerialAttackContext);
    ResetGOHitList();
    TargetManager::Pause(true, 0);
    // Kept only: the module's live context stays its own bit (the redirector carries the physics
    // pre-update of the running and airborne states, which 17 would switch off for good).
    mauiModuleContexts[1] = kAerialAttackRedirectorContext;
    herostrike::Post(mhCombatTarget, kMsg_DisableGravity);
    InitAerialComboDeplacement(false, true);
}

void BaseHeroVK::UpdateAerialAttack(float dt) {
    const bool moving = UpdateAerialAttackDisplacement(dt, 0.25f, ParamU32(kParam_AerialCurve, kNoCurve));
    // TryCombo stands last because it starts the move; the cheaper conditions must all hold before
    // it is called. Only a success adds the root motion bit below.
    if (mbComboOpened && mCombatFlow.bNextMoveWindow && mComboHelper.CheckComboInput() && TryCombo(0) &&
        gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, GetStatePhysicContext(kHeroState_AerialAttack) | 1u);
    }
    if (mbAerialTracking && mhCombatTarget != kInvalidGameObjHandle) LookAtTarget(mhCombatTarget, dt, nullptr, true, nullptr, 0.0f);
    // The displacement over and the swing done (the sequence's last element started, or the
    // move's ready window open), the outro takes over; a held attack ends with its sequence.
    const bool swung = (mStateAnimHelper.GetStartedMask() & (1u << kStateAnimPhase_3)) != 0 || mCombatFlow.bReadyWindow;
    // A state that is already pending, such as one requested by a chained move in this same
    // update, is not overwritten by the outro.
    if (!moving && swung && GetPendingState() == kHeroState_None) {
        RequestState(kHeroState_AerialAttackOutro);
    }
}

void BaseHeroVK::ExitAerialAttack(uint32_t next) {
    TargetManager::Pause(false, kAllTargetGroups);
    // A double jump out of the attack starts with none used.
    if (next == kHeroState_DoubleJump) mbDoubleJumpAvailable = true;
}

void BaseHeroVK::EnterAerialAttackOutro(uint32_t) {
    mbDoubleJumpAvailable = true;
    // The reset has to come before the move flags are written below, since it replaces the current
    // move's data.
    ResetComboNodesData(true);
    // The reset move would have the combat pre-update start a fall on the outro's second frame,
    // before its next-move window could ever open; the outro plays whole in the air instead and
    // the fall starts at its end (the sequence's last animation, the combo's anim-end callback).
    maComboData[kComboSlot_Current].ucMoveFlags = kAerialOutroMoveFlags;
    RestoreStrikeGravity();
}

void BaseHeroVK::UpdateAerialAttackOutro(float dt) {
    if (mCombatFlow.bNextMoveWindow) CheckWebGrabAndCombo(dt);
}

// ---------------------------------------------------------------------------------------------
// The rush (27) and its blow

void BaseHeroVK::EnterComboVelkarRush(uint32_t previous) {
    LogSpecial(kHeroState_ComboVelkarRush);
    herostrike::Post(mhCombatTarget, kMsg_TryIdleWaiting);
    EnterCombo(previous);
    if (mhCombatTarget != kInvalidGameObjHandle) LookAtTarget(mhCombatTarget, 0.0f, nullptr, true, nullptr, 0.0f);
}

void BaseHeroVK::UpdateComboVelkarRush(float dt) {
    if (mhCombatTarget != kInvalidGameObjHandle) LookAtTarget(mhCombatTarget, dt, nullptr, true, nullptr, 0.0f);
    if ((mStateAnimHelper.GetStartedMask() & (1u << kStateAnimPhase_3)) != 0) {
        herostrike::Post(mhSelf, kMsg_RushSequenceEnd);
    } else if (gpAPILogic != nullptr) {
        // The camera and the fade follow the animated bone once the physics step has moved it.
        gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_RushAfterPhysics, nullptr, 0, EngineStates_e(2));
    }
}

void BaseHeroVK::ExitComboVelkarRush(uint32_t next) {
    herostrike::Send(PlayerData::GetCameraManager(muiUniverse), kMsg_CameraClearReportedValue);
    if (next == kHeroState_Idle) InitMove();
    herostrike::Post(mhSelf, kMsg_ComboMoveEnded);
    if (mhCombatTarget != kInvalidGameObjHandle) TryFlushCombatTarget();
    // The rush's outro keeps the targeting paused; any other next state gets it released here.
    if (next != kHeroState_ComboOutro) TargetManager::Pause(false, kAllTargetGroups);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetAccurateBSphereComputation(mhSelf, nullptr, false);
}

bool BaseHeroVK::HitVelkarRushTarget(Enums::HitDirection_e direction) {
    if (mhCombatTarget == kInvalidGameObjHandle) return false;
    BXVector3 right, up, front;
    const BXVector3 pos = herostrike::ObjectPos(mhSelf, &right, &up, &front);
    if (!combatflow::RushReaches(herostrike::ObjectPos(mhCombatTarget) - pos, front)) return false;
    mHit.hAttacker = mhSelf;
    // Indexed by the direction's number, so the order left, right, up, down has to match the enum.
    // A value of 4 or more leaves the direction already stored in mHit.
    const BXVector3 directions[4] = {-right, right, up, -up};
    if (direction < 4) {
        mHit.afDirection[0] = directions[direction].x;
        mHit.afDirection[1] = directions[direction].y;
        mHit.afDirection[2] = directions[direction].z;
    }
    VK_LOG("combat", "F%u %s rush hit %s", camlog::Frame(), LogName(), camlog::Name(mhCombatTarget).szText);
    ApplyDamage(mhCombatTarget, nullptr, &mHit);
    const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
    if (move != nullptr) TriggerControllerAndCameraShake(move->uiShakeIndex);
    return true;
}

// ---------------------------------------------------------------------------------------------
// A combo move's projectile

bool BaseHeroVK::ShootProjectile(uint32_t bone, uint32_t type, bool autoAim, float angle) {
    const ComboData& pending = maComboData[kComboSlot_Candidate];
    const ComboData& current = maComboData[kComboSlot_Current];
    // A candidate node from 1 to 119 takes precedence, and the shot carries that move's hit data.
    // Otherwise the current move supplies it.
    const bool hasPending = pending.uiNode != 0 && pending.uiNode < 120;
    const CombatMoveArgs* move = hasPending ? mComboHelper.GetComboMove(pending.uiNode) : current.pMove;
    BXVector3 right, up, front;
    const BXVector3 pos = herostrike::ObjectPos(mhSelf, &right, &up, &front);
    BXVector3 dir = front;
    if (autoAim) {
        TargetInfo* target = TargetManager::FindTargetToMatchInput(4, front, mhSelf, 60.0f, &up, 0, 1, 1, nullptr);
        const GameObjHandle object = target != nullptr ? target->mPosHelper.GetObjHandle() : kInvalidGameObjHandle;
        if (object != kInvalidGameObjHandle) {
            BXVector3 to = herostrike::ObjectPos(object) - pos;
            if (to.SquaredLength() > 1e-6f) {
                to.Normalize();
                const float limit = std::cos(angle);
                // The angle is measured from the hero's up and right axes, so a larger one narrows
                // the aim. At 60 degrees the limit is 0.5: a direction with 0.6 to the side is
                // refused and the shot goes straight ahead, while 0.3 is accepted.
                if (std::fabs(to * up) < limit && std::fabs(to * right) < limit) dir = to;
            }
        }
    }
    const GameObjHandle projectile = BulletManager::GetNewBullet(type);
    // An empty pool (or one being rebuilt) has no bullet to place: no shot.
    if (projectile == kInvalidGameObjHandle) {
        VK_LOG("combat", "F%u %s bullet none type %08X", camlog::Frame(), LogName(), type);
        return false;
    }
    // The hero's own position serves as the muzzle unless a valid bone overwrites it.
    BUVector3 b(pos.x, pos.y, pos.z);
    if (gpAPI3dObj != nullptr && bone != 0xFFFFFFFFu) gpAPI3dObj->BoneGetWorldPos(mhSelf, nullptr, bone, nullptr, nullptr, nullptr, &b);
    BXMatrix3 shot;
    shot.FromAtAndWantedUp(dir, BXVector3(0.0f, 1.0f, 0.0f));
    if (gpAPIGameObj != nullptr) {
        const BUVector3 u(shot.row[1].x, shot.row[1].y, shot.row[1].z), f(shot.row[2].x, shot.row[2].y, shot.row[2].z);
        gpAPIGameObj->SetPos(projectile, nullptr, &u, &f, &b);
    }
    SimpleProjectileData data;
    data.bUseHitData = 1;
    HitData& hit = data.oHitData;
    if (move != nullptr) FillHitWords(hit, *move);
    // These fields are set after FillHitWords so that the move's data cannot overwrite them. The
    // flags are combined by OR, which keeps the bits the move brought.
    hit.uiTagValue = hasPending ? pending.uiNode : current.uiNode;
    hit.hAttacker = mhSelf;
    hit.fForce = 1.0f;
    hit.uiFlags |= 0x180u;
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(projectile, nullptr, BUVector3(mvVelSnapshot.x, mvVelSnapshot.y, mvVelSnapshot.z));
    }
    // The move's area record gives the projectile its area radius.
    if (move != nullptr && move->area.bPresent) {
        float radius = move->area.fRadius;
        herostrike::Send(projectile, kMsg_SetProjectileAreaRadius, &radius);
    }
    VK_LOG("combat", "F%u %s bullet %u fired", camlog::Frame(), LogName(), uint32_t(projectile));
    herostrike::Send(projectile, kMsg_LaunchProjectile, &data);
    return true;
}

// Returns 1 whether or not a shot was fired: a short record or an empty bullet pool does not
// change the answer. Of the 28 bytes, only the three words from offset 16 on are read.
int32_t BaseHeroVK::HandleShootComboProjectile(const void* data, uint32_t size) {
    constexpr uint32_t kRecordSize = 28;
    if (data == nullptr || size < kRecordSize) {
        VK_LOG("combat", "F%u %s projectile record of %u bytes refused", camlog::Frame(), LogName(), size);
        return 1;
    }
    uint32_t boneCrc = 0, aim = 0;
    float degrees = 0.0f;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copied byte by byte because the record's address need not be aligned for a word or a float.
    std::memcpy(&boneCrc, bytes + 16, 4);
    std::memcpy(&degrees, bytes + 20, 4);
    std::memcpy(&aim, bytes + 24, 4);
    uint32_t bone = 0xFFFFFFFFu;
    if (boneCrc != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCrc);
        // The lookup reports an unknown bone as 255, which ShootProjectile would take for a real
        // index. It is turned into the all-ones value that means no bone there.
        if (bone == 255u) bone = 0xFFFFFFFFu;
    }
    // Degrees become radians, so 60 gives about 1.047. A value that is not finite becomes 0, for
    // which the aim limit is 1 and nearly every direction is accepted.
    const float angle = std::isfinite(degrees) ? degrees * 0.017453292f : 0.0f;
    ShootProjectile(bone, mauiWebShotReferences[0], aim != 0, angle);
    return 1;
}
