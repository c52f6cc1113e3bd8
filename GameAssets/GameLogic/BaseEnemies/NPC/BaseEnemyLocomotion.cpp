// The enemy's locomotion outside its attacks: the start of a move (a directional start animation
// when the straight way on the nav mesh is clear), paths to the objective, special path nodes,
// the walk back to the initial position with its idles and wandering, and two repairs.
#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr float kLocoPi = 3.14159265f;
// Angle thresholds of the start directions (40, 75, 105, 140, 181 degrees) and the direction
// codes for a positive and a negative angle.
constexpr float suiMoveDirPerDeg[5] = {0.6981f, 1.309f, 1.8326f, 2.4435f, 3.159f};
// The first five entries serve angles of zero and above, the last five negative ones, in the order
// of the thresholds. Both halves begin with code 0 and end with code 1, so straight ahead and
// straight behind use the same animation on either side.
constexpr uint32_t suiMoveDir[10] = {0, 4, 2, 6, 1, 0, 5, 3, 7, 1};
// The animation list entry per direction code.
constexpr uint32_t skuiMoveDirActions[8] = {53, 54, 49, 51, 55, 56, 57, 58};
// These are radians or factors per second. The first caps the angle used for turning, the second
// and third scale how fast the body and the additive value close in, and the last is the angle
// that counts as a full additive turn.
constexpr float sfRotationSpeedPerSec = kLocoPi, sfRotationAtPerSec = 5.0f, sfRotationAdditivePerSec = kLocoPi * 0.5f,
                sfAdditiveMaxRotation = kLocoPi * 0.75f;
constexpr uint32_t kLocoAnimIdle = 0, kLocoAnimMoveIn = 1, kLocoAnimWalk = 3, kLocoAnimCombatIdle = 46;
constexpr uint32_t kLocoPhysicContext = 7;
constexpr uint32_t kLocoJumpIn = 48, kLocoJumpDownIn = 52, kLocoTeleport = 85;

bool FinitePoint(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// An invalid zone handle or an absent zone interface counts as outside. Callers that need the
// enemy to be without a zone treated as home have to test the handle themselves, as the enter
// method of the walk home does.
bool PointInZone(GameObjHandle zone, const BXVector3& p) {
    return zone != kInvalidGameObjHandle && gpAPIZone != nullptr && gpAPIZone->IsPointInZone(zone, nullptr, BUVector3(p.x, p.y, p.z));
}

// The return move's path request: the usual walk request.
AIPathRequest ReturnRequest() { return BaseAI::WalkPathRequest(); }

}  // namespace

// Turns a signed angle in radians into an animation list entry. For 1.0 the second threshold
// (1.309) is the first to hold, so i is 1, the code 4 and the entry 55; for -1.0 the index is 6,
// the code 5 and the entry 56. An angle above the last threshold, or one that is not a number,
// keeps i at 4 and gets the entry for straight behind.
uint32_t BaseEnemy::MoveDirAnimEntry(float angle) {
    const float a = std::fabs(angle);
    uint32_t i = 4;
    for (uint32_t k = 0; k < 5; ++k) {
        if (a <= suiMoveDirPerDeg[k]) {
            i = k;
            break;
        }
    }
    return skuiMoveDirActions[suiMoveDir[angle >= 0.0f ? i : i + 5]];
}

// Tests whether the move from p along v passes closer to the target than reach, and if so gives a
// sideways push of length 3 away from it. With p at the origin, v (10, 0, 0), target (5, 0, 1) and
// reach 2, t is 0.5, the offset (0, 0, -1) and the push (0, 0, -3). The push is written only when
// the result is true.
bool BaseEnemy::SidestepTarget(const BXVector3& p, const BXVector3& v, const BXVector3& target, float reach, BXVector3* push) {
    const float len2 = v.SquaredLength();
    // Written as a negated comparison so that a length that is not a number is refused along with
    // a zero move, before the division by len2.
    if (!(len2 > 1e-12f) || !FinitePoint(target)) return false;
    const float t = ((target - p).Dot(v)) / len2;
    // t is the share of the move at which it comes nearest to the target. Near the start or the
    // end, and outside the move, there is no point in going round.
    if (!(t > 0.1f && t < 0.9f)) return false;
    BXVector3 off = (p + v * t) - target;
    off.y = 0.0f;
    const float d = off.Length();
    if (!(d < reach)) return false;
    // A target exactly on the line is passed on the right of the move.
    if (d < 1e-6f) off = BXVector3(v.z, 0.0f, -v.x);
    off.Normalize();
    *push = off * 3.0f;
    return true;
}

// The two results together give three outcomes. moveNeeded false means the enemy is within the
// arrival radius; moveNeeded true with a false return means it must move but a straight start is
// not possible; a true return means the start animation has been requested.
bool BaseEnemy::TryToStartMoving(bool* moveNeeded) {
    *moveNeeded = false;
    const BXVector3 pos = OwnPos();
    BXVector3 v = mKnowledgeBank.mCurrentOrder.vObjective - pos;
    v.y = 0.0f;
    // The arrival radius: only a distance above it needs a move.
    const float r = mKnowledgeBank.mfRadius;
    if (!(v.SquaredLength() > r * r)) return false;
    *moveNeeded = true;
    float rows[6];
    CombatManager::GetRowDistances(&mKnowledgeBank, rows);
    BXVector3 target = mKnowledgeBank.mvTargetPos;
    if (mKnowledgeBank.mpTarget != nullptr && gpAPIPhysic != nullptr) {
        BUVector3 tv(0.0f, 0.0f, 0.0f);
        // The target is taken where its present velocity carries it in a tenth of a second, so
        // that the sidestep is measured against a moving target. At 5 units per second this shifts
        // it by half a unit.
        gpAPIPhysic->GetLinearVelocity(mKnowledgeBank.mpTarget->hTarget, nullptr, tv);
        target = target + BXVector3(tv.x, tv.y, tv.z) * 0.1f;
    }
    const NavMeshHandle mesh = mKnowledgeBank.mNavMesh;
    const uint32_t tri = mKnowledgeBank.muiNavTri;
    BXVector3 push;
    uint32_t goalTri = 0xFFFFFFFFu;
    // The first row distance is the clearance to keep from the target. The push changes the end
    // point, so the triangle stored in the order no longer fits and a new one is looked up; if
    // none is found there, the straight start is given up.
    if (SidestepTarget(pos, v, target, rows[0], &push)) {
        v = v + push;
        const int32_t t = PathfindingManager::FindNavMeshTriIdxFromPoint(mesh, pos + v, tri, 20.0f, 2.0f);
        if (t < 0) return false;
        goalTri = uint32_t(t);
    } else if (mKnowledgeBank.mCurrentOrder.uiNavTri != 0xFFFFFFFFu && mKnowledgeBank.mCurrentOrder.mNavMesh == mesh) {
        goalTri = mKnowledgeBank.mCurrentOrder.uiNavTri;
    } else {
        const int32_t t = PathfindingManager::FindNavMeshTriIdxFromPoint(mesh, pos + v, 0xFFFFFFFFu, 20.0f, 2.0f);
        // A failed lookup leaves goalTri at its invalid value, which the test before the ray cast
        // turns into a refusal.
        if (t >= 0) goalTri = uint32_t(t);
    }
    // The straight way on the nav mesh must be clear.
    const BXVector3 goal = pos + v;
    if (goalTri == 0xFFFFFFFFu || tri == 0xFFFFFFFFu || !PathfindingManager::NavMeshRayCast(mesh, tri, goalTri, pos, &goal, false)) {
        return false;
    }
    // The angle is measured to v after a possible sidestep, so the chosen animation starts in the
    // direction really taken and not straight at the objective.
    const float a = MathUtil::Get2DVectorAngle(OwnForward(), v, BXVector3(0.0f, 1.0f, 0.0f));
    PlayAnimSet(MoveDirAnimEntry(a), 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    return true;
}

// Turns the body towards the target direction and eases an additive value towards the angle still
// left. That value lives in mfStateTimer, so a state that calls this must not use the same field
// as a countdown.
void BaseEnemy::TryToStartMovingUpdateLookAt(float dt) {
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    BXVector3 dir = mKnowledgeBank.mvTargetDir;
    dir.y = 0.0f;
    if (!(dir.SquaredLength() > 1e-8f)) return;
    const BXVector3 f = OwnForward();
    const float a = std::fmin(MathUtil::Get2DVectorAngle(f, dir, up), sfRotationSpeedPerSec);
    // The turn is proportional to the remaining angle, which makes it fast at first and gentle at
    // the end. With 1.0 radian left and a frame of 0.02 seconds it is 0.1 radian.
    const float turn = a * dt * sfRotationAtPerSec;
    const float c = std::cos(turn), s = std::sin(turn);
    // A rotation about the vertical axis: a forward of (0, 0, 1) and a positive turn give (sin, 0,
    // cos), so positive turns go from z towards x.
    const BXVector3 at(f.x * c + f.z * s, 0.0f, -f.x * s + f.z * c);
    UpdateInstantLookAt(at);
    // What is left after this frame's turn, as a share of three quarters of pi, held between -1
    // and 1.
    float b = MathUtil::Get2DVectorAngle(at, dir, up) / sfAdditiveMaxRotation;
    b = std::fmax(-1.0f, std::fmin(1.0f, b));
    const float step = std::fabs(b - mfStateTimer) * dt * sfRotationAdditivePerSec;
    // The minimum and maximum stop the value at b, so a long frame cannot carry it past its goal
    // and make it swing.
    mfStateTimer = mfStateTimer < b ? std::fmin(b, mfStateTimer + step) : std::fmax(b, mfStateTimer - step);
}

// The zone is tested before the path: an enemy bound to a zone whose target has left the attack
// zone goes home, and a failed path no longer matters then.
void BaseEnemy::HandlePathfinding() {
    if (IsStateAffectedByzone() && !IsTargetInAttackZone()) {
        SetNextStateUseTransition(kState_OutOfZoneMoveBackToInitialPos);
        return;
    }
    const PathfindingModule& module = mPathModule.mModule;
    // The failure counts only if this enemy's own path module is active and the current state made
    // the request. Without the second test a result left by an earlier state would send the new
    // one into the stuck reaction.
    if (mpPathfinding == &mPathModule && module.muiRequestState == GetCurrentState(kMainLayer) &&
        module.mucState == PathfindingModule::kState_NoPath && module.mucFailure == 1) {
        muiStuckReturnState = GetCurrentState(kMainLayer);
        SetNextState(kState_CombatHurtStuck, kMainLayer);
    }
}

// Hands over the nav mesh and triangle stored with the order together with the point, so these
// three fields of the order have to be kept in step.
void BaseEnemy::GetPathToObjective() {
    AIPathRequest request;
    request.hGoalNavMesh = mKnowledgeBank.mCurrentOrder.mNavMesh;
    request.uiGoalTriIdx = mKnowledgeBank.mCurrentOrder.uiNavTri;
    GetPath(mKnowledgeBank.mCurrentOrder.vObjective, request);
}

void BaseEnemy::HandlePathAdvanceSpecialAction() {
    const PathfindingModule& module = mPathModule.mModule;
    // The current state and the destination are stored before the change of state is requested, as
    // the special move needs both: where to go and which state to come back to. An unknown move
    // type stores them too but requests no state.
    muiSpecialMoveReturnState = GetCurrentState(kMainLayer);
    mvSpecialMoveDestination = module.mvSpecialDestination;
    const BXVector3 to = mvSpecialMoveDestination;
    switch (module.meSpecialMoveType) {
        case 1:
        case 2:
            SetNextState(kLocoJumpIn, kMainLayer);
            break;
        case 3:
            SetNextState(kLocoJumpDownIn, kMainLayer);
            break;
        case 4:
        case 6:
            // These two types can lead either way, so the height decides. A destination at exactly
            // the enemy's height takes the jump down.
            SetNextState(to.y > OwnPos().y ? kLocoJumpIn : kLocoJumpDownIn, kMainLayer);
            break;
        case 5:
            SetNextState(kLocoTeleport, kMainLayer);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The walk back to the initial position (31)

void BaseEnemy::EnterOutOfZoneMoveBackToInitialPos(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, kLocoPhysicContext);
    EnableGravity();
    mbWaitingAtInitialPos = false;
    const BXVector3 pos = OwnPos();
    // The enemy counts as home without a patrol zone, anywhere inside it, or within about 0.32
    // units of the initial position (the square root of 0.1). No path is requested then.
    if (mhPatrolZone == kInvalidGameObjHandle || PointInZone(mhPatrolZone, pos) || (pos - mvInitialPos).SquaredLength() < 0.1f) {
        mbWaitingAtInitialPos = true;
    } else {
        GetPath(mvInitialPos, ReturnRequest());
    }
    // A zero timer makes the first update of a waiting enemy pick its idle at once.
    mfStateTimer = 0.0f;
    mbStimulusPending = false;
    VK_LOG("combat", "F%u %s walks home to %.2f %.2f%s", camlog::Frame(), LogName(), double(mvInitialPos.x), double(mvInitialPos.z),
           mbWaitingAtInitialPos ? " (there)" : "");
}

// Has two modes. While the enemy waits, a timer spaces the choices of an idle; otherwise it
// follows the requested path. PlayRandomIdleAnimation switches from waiting to walking when it
// picks a wander point, and the end of the path switches back.
void BaseEnemy::UpdateOutOfZoneMoveBackToInitialPos(float dt) {
    if (IsTargetInAttackZone()) SetNextState(kState_CombatIdle, kMainLayer);
    // A pending stimulus enters this branch even during a walk and cuts the remaining wait short.
    // The waiting flag is left as it is, so an interrupted walk goes on with the next update.
    if (mbWaitingAtInitialPos || mbStimulusPending) {
        mfStateTimer -= dt;
        if (mfStateTimer > 0.0f && !mbStimulusPending) {
            UpdateRandomIdleAnimation(dt);
            return;
        }
        mfStateTimer = MathUtil::RandNbrf(3.0f, 5.0f);
        bool visible = false;
        if (gpAPICamera != nullptr && gpAPI3dObj != nullptr) {
            visible = gpAPI3dObj->IsVisibleInCam(kGameObjHandle_Self, nullptr, gpAPICamera->GetRenderCam(0), nullptr);
        }
        // Idles and wandering are chosen only for an enemy visible in the render camera. The
        // stimulus flag has to be cleared after this call, because the call reads it to choose
        // between the calm and the alert idle.
        if (visible) PlayRandomIdleAnimation();
        mbStimulusPending = false;
        return;
    }
    mbStimulusPending = false;
    const PathfindingModule& module = mPathModule.mModule;
    if (mpPathfinding == &mPathModule) {
        if (module.mucState == PathfindingModule::kState_Queued) return;
        if (module.mucState == PathfindingModule::kState_NoPath) {
            // With no path and a position outside the patrol zone, the enemy can't get back, so it
            // gives up all three zones and returns to combat idle. Inside the zone it just waits
            // where it stands.
            if (mhPatrolZone != kInvalidGameObjHandle && !PointInZone(mhPatrolZone, OwnPos())) {
                mhPatrolZone = mhAttackZoneInner = mhAttackZoneOuter = kInvalidGameObjHandle;
                SetNextState(kState_CombatIdle, kMainLayer);
            }
            mbWaitingAtInitialPos = true;
            return;
        }
    }
    // The walk is requested only when neither it nor the arrival animation is playing, so that it
    // is not requested afresh with each update.
    if (!IsCurrentPlayingAnimSet(kLocoAnimWalk, 0) && !IsCurrentPlayingAnimSet(kLocoAnimMoveIn, 0)) {
        PlayAnimSet(kLocoAnimWalk, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    }
    BXVector3 point = OwnPos();
    const uint32_t status = UpdateAdvanceInPath(dt, true, &point);
    if (status == PathfindingModule::kStatus_End) {
        PlayAnimSet(kLocoAnimMoveIn, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        mbWaitingAtInitialPos = true;
        // One second passes after the arrival before an idle is chosen.
        mfStateTimer = 1.0f;
        const BXVector3 at = OwnPos();
        VK_LOG("combat", "F%u %s home at %.2f %.2f", camlog::Frame(), LogName(), double(at.x), double(at.z));
    } else if (status == 3) {
        mhPatrolZone = mhAttackZoneInner = mhAttackZoneOuter = kInvalidGameObjHandle;
        SetNextState(kState_CombatIdle, kMainLayer);
    } else if (status == kPathStatus_Stuck) {
        TryToUnStuckMoveOnPath(&point);
    } else if (status == PathfindingModule::kStatus_Special) {
        HandlePathAdvanceSpecialAction();
    } else {
        CarryAlongPath(dt, point);
    }
}

// Alert means a valid target inside the outer attack zone, or a pending stimulus. A calm enemy may
// start a wander walk instead of an idle; an alert one takes the combat idle.
void BaseEnemy::PlayRandomIdleAnimation() {
    const bool alert = (mKnowledgeBank.mpTarget != nullptr && mKnowledgeBank.mpTarget->hTarget != kInvalidGameObjHandle &&
                        PointInZone(mhAttackZoneOuter, mKnowledgeBank.mvTargetPos)) ||
                       mbStimulusPending;
    if (!alert) {
        BXVector3 point;
        // The search has to stay last in this condition: when it fails it drops the zones and
        // requests combat idle, so it may run only once the weapon and the random draw allow a
        // walk.
        if (muiWeaponKind != kWeaponKind_Shield && MathUtil::RandNbr(0, 3) == 0 && FindRandomInnerPointToMove(&point)) {
            mvWanderTarget = point;
            mbWaitingAtInitialPos = false;
            GetPath(point, ReturnRequest());
            return;
        }
        if (!IsCurrentPlayingAnimSet(kLocoAnimIdle, 0)) PlayAnimSet(kLocoAnimIdle, 1, 0.35f, 0, 2, 1.0f, 0.0f, false, nullptr);
        return;
    }
    mbStimulusPending = false;
    if (!IsCurrentPlayingAnimSet(kLocoAnimCombatIdle, 0)) PlayAnimSet(kLocoAnimCombatIdle, 1, 0.35f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

void BaseEnemy::UpdateRandomIdleAnimation(float dt) {
    if (IsCurrentPlayingAnimSet(48, 0)) UpdateLookAt(dt, 1.0f);
}

// The point is valid only when the result is true, as each step overwrites it and a later dead end
// leaves the last centre behind. Failure also clears the three zones and requests combat idle.
// Without a patrol zone the first step already fails, since no point is inside one.
bool BaseEnemy::FindRandomInnerPointToMove(BXVector3* out) {
    // A walk of 11 triangles from the one under the enemy, each step into a random neighbour
    // that is free, plain ground and inside the patrol zone; a dead end fails it.
    NavMeshInformation* info = nullptr;
    const int32_t start = PathfindingManager::FindNavMeshTriIdxFromPoint(mKnowledgeBank.mNavMesh, OwnPos(), mKnowledgeBank.muiNavTri,
                                                                         20.0f, 2.0f, nullptr, &info);
    bool found = false;
    if (start >= 0 && info != nullptr) {
        uint32_t tri = uint32_t(start), previous = 0xFFFFFFFFu;
        found = true;
        for (uint32_t depth = 0; depth <= 10 && found; ++depth) {
            found = false;
            // A random first edge keeps the walk from favouring the same neighbour. first is 0 to
            // 2, so the edge number passed to Neighbour goes up to 4.
            const uint32_t first = uint32_t(MathUtil::RandNbr(0, 4)) % 3;
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t n = PathfindingManager::Neighbour(*info, tri, first + k);
                // Only the triangle just left is barred, which stops the walk from stepping
                // straight back; it may still cross its own track later.
                if (n == 0xFFFFFFFFu || n == previous || PathfindingManager::TriMovementType(*info, n) != kPathMove_Plain) continue;
                if (n >= info->uiTriCount || info->pStates == nullptr || info->pStates[n].ucLockType != kLock_None) continue;
                const BUVector3& c = info->pTriangles[n].vPosition;
                const BXVector3 centre(c.x, c.y, c.z);
                if (!PointInZone(mhPatrolZone, centre)) continue;
                previous = tri;
                tri = n;
                *out = centre;
                found = true;
                break;
            }
        }
    }
    if (found) return true;
    mhPatrolZone = mhAttackZoneInner = mhAttackZoneOuter = kInvalidGameObjHandle;
    SetNextState(kState_CombatIdle, kMainLayer);
    return false;
}

// Brings a tilted forward vector back to level by degrees. Each call covers a share of 2 * dt of
// the difference, 4 percent for a frame of 0.02 seconds, and the cap of 1 keeps a long frame from
// overshooting. A forward that points straight up or down has no heading to keep and is left
// alone.
void BaseEnemy::FixOrientation(float dt) {
    BXVector3 f = OwnForward();
    f.y = 0.0f;
    if (!(f.SquaredLength() > 1e-8f)) return;
    f.Normalize();
    const BXVector3 now = OwnForward();
    const float w = std::fmin(1.0f, 2.0f * dt);
    BXVector3 at = now + (f - now) * w;
    if (!(at.SquaredLength() > 1e-8f)) return;
    at.Normalize();
    UpdateInstantLookAt(at);
}

// Acts only while the combat flags say that the enemy awaits an order; otherwise the running state
// goes on undisturbed.
void BaseEnemy::TryIdleWaiting() {
    if ((mKnowledgeBank.muiCombatFlags & CombatManager::kCombat_AwaitingOrder) == 0) return;
    SetNextState(kState_CombatIdle, kMainLayer);
    SetForcedToCombatIdle(1.0f, true);
}

// Moves the enemy to the closest nav mesh point in one jump. The search uses the path module's
// current mesh, and a false return means that the enemy has not been moved.
bool BaseEnemy::TryFixStuck() {
    BXVector3 nearest = OwnPos();
    if (PathfindingManager::FindNavMeshClosestPointFromPoint(mPathModule.mModule.mCurrentNavMesh, OwnPos(), &nearest, 10.0f, 2.0f) < 0) {
        return false;
    }
    // Only where the player would not see it jump.
    if (MathUtil::IsInFrustum(PlayerData::GetCameraHolderID(PlayerData::kControlledHero),
                              PlayerData::GetCameraLenseID(PlayerData::kControlledHero), nearest)) {
        return false;
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &nearest);
    VK_LOG("enemy", "F%u %s stuck fixed at %.2f %.2f %.2f", camlog::Frame(), LogName(), double(nearest.x), double(nearest.y),
           double(nearest.z));
    return true;
}
