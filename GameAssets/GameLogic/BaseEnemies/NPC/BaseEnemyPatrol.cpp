// The enemy base: its patrol between patrol points (walk or teleport, the point's event, the
// queued patrol actions, the hero noticed on the way) and the jumps up and down its paths take.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr float kJumpDownPushSeconds = 5.0f, kJumpDownFallSpeed = 25.0f;
constexpr uint32_t kAnimJumpDownIn = 82, kAnimJumpDownLand = 85;
constexpr uint32_t kAnimJumpIn = 77, kAnimJumpLow = 78, kAnimJumpHigh = 79, kAnimJumpLoop = 80, kAnimJumpOut = 81;
constexpr float kJumpFullHeight = 5.0f, kJumpRaise = 1.0f, kJumpStallSpeed = 0.05f, kJumpStallSeconds = 0.5f;
// A jump whose clips are all missing still takes this long.
constexpr float kJumpNoClipSeconds = 0.5f;

}  // namespace

void BaseEnemy::RequestPatrolPath(const BXVector3& goal) {
    AIPathRequest request;
    request.fProbeBelow = 20.0f;
    request.fProbeAbove = 2.0f;
    request.bUseLocks = 1;
    request.eGroupId = 0;
    request.bValidateGroup = 0;
    request.fStartPlaceRadius = request.fGoalPlaceRadius = 2.0f;
    request.fStartPlaceHeight = request.fGoalPlaceHeight = 1.0f;
    request.ePriority = 2;
    GetPath(goal, request);
}

void BaseEnemy::UpdatePatrolPoint() {
    GameObjHandle next = kInvalidGameObjHandle;
    if (mhPatrolPoint != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhPatrolPoint, nullptr, kMsg_GetNextPatrolPoint, &next);
    }
    mhPatrolPoint = next;
    mPatrolPointData = PatrolPointData();
    if (next != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(next, nullptr, kMsg_GetPatrolPointData, &mPatrolPointData);
    mThreatSensor.SetCannotDetectAggressor((mPatrolPointData.uiFlags & 1u) != 0);
}

void BaseEnemy::HandlePatrolPointReached() {
    VK_LOG("spawn", "F%u patrol %s reached %s", camlog::Frame(), LogName(), camlog::Name(mhPatrolPoint).szText);
    if (mPatrolPointData.bHasActions != 0 && gpAPILogic != nullptr) {
        GameObjHandle self = mhOwnObject;
        gpAPILogic->SendMessage(mhPatrolPoint, nullptr, kMsg_PatrolPointReached, &self);
    }
    if (mPatrolPointData.eEventType != 0) {
        SetNextState(kState_PatrolEvent, kMainLayer);
        return;
    }
    if (maPatrolActions[0].uiKind != 0) {
        ExecuteFirstPatrolAction();
        return;
    }
    UpdatePatrolPoint();
    if (mhPatrolPoint == kInvalidGameObjHandle) {
        SetNextState(kState_PatrolIdle, kMainLayer);
        return;
    }
    BXVector3 x, y, z, at(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhPatrolPoint, nullptr, &x, &y, &z, &at);
    RequestPatrolPath(at);
}

void BaseEnemy::ExecutePatrolAction(const PatrolAction& action) {
    if (action.uiKind == kPatrolKind_GoToPoint) {
        mhPatrolPoint = action.hObject;
        mPatrolPointData = PatrolPointData();
        if (mhPatrolPoint != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(mhPatrolPoint, nullptr, kMsg_GetPatrolPointData, &mPatrolPointData);
        }
        mThreatSensor.SetCannotDetectAggressor((mPatrolPointData.uiFlags & 1u) != 0);
        if (GetCurrentState(kMainLayer) == kState_PatrolMove) EnterPatrolMove(kState_PatrolMove);
        SetNextState(kState_PatrolMove, kMainLayer);
    } else if (action.uiKind == kPatrolKind_CombatIdle) {
        SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void BaseEnemy::ExecuteFirstPatrolAction() {
    const PatrolAction first = maPatrolActions[0];
    for (uint32_t i = 0; i + 1 < 5; ++i) maPatrolActions[i] = maPatrolActions[i + 1];
    maPatrolActions[4] = PatrolAction();
    ExecutePatrolAction(first);
}

void BaseEnemy::PreUpdatePatrol(float dt) {
    // The threat sense of enemies a spawner sent on their rounds: the hero seen is a stimulus.
    if (mbSpawnedBySpawner && mThreatSensor.DetectPossibleAggressor(dt)) mbStimulusPending = true;
    mbPatrolActionRan = maPatrolActions[0].uiKind != 0;
    if (mbPatrolActionRan) ExecuteFirstPatrolAction();
}

void BaseEnemy::PostUpdatePatrol(float) {
    if (mbStimulusPending && mbSpawnedBySpawner) {
        const uint32_t now = GetCurrentState(kMainLayer);
        if (now != kState_JumpDownIn && now != kState_JumpDown) SetNextState(kState_AggressiveIn, kMainLayer);
    }
}

void BaseEnemy::EnterPatrolIdle(uint32_t) {
    if (!IsCurrentPlayingAnimSet(0, 0)) PlayAnimSet(0, 1, 0.25f, 0, 2, 1.0f, 0.0f, true, nullptr);
    mfStateTimer = 0.0f;
    SetAgressive(false);
}

void BaseEnemy::UpdatePatrolIdle(float) {
    // One action a frame: the state the pre-update's action asked for comes at the frame's end,
    // and a second action run now would overwrite that request and be lost with it.
    if (!mbPatrolActionRan && maPatrolActions[0].uiKind != 0) ExecuteFirstPatrolAction();
}

void BaseEnemy::EnterPatrolMove(uint32_t from) {
    if (mhPatrolPoint == kInvalidGameObjHandle || gpAPIGameObj == nullptr) {
        SetNextState(kState_PatrolIdle, kMainLayer);
        return;
    }
    DisableFriction();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 7);
    if (mpPathfinding != nullptr) mpPathfinding->SetLookAhead(kPathLookAhead);
    BXVector3 x, y, z, p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhPatrolPoint, nullptr, &x, &y, &z, &p);
    mbPatrolWalkStarted = false;
    mbPatrolMoveActive = true;
    if (from == kState_InCutscene) {
        PlayAnimSet(mPatrolPointData.eMoveMode == kPatrolMove_TurnStart ? kAnimPatrolWalk : kAnimPatrolWalkStart, 1, 0.2f, 0, 2,
                    1.0f, 0.0f, false, nullptr);
        mbPatrolWalkStarted = true;
    }
    if (mPatrolPointData.eMoveMode == kPatrolMove_Teleport) {
        if (ResolveAnimSet(kAnimTeleportOut) != 0xFFFFFFFFu) {
            PlayAnimSet(kAnimTeleportOut, 1, 0.1f, 0, 2, 1.0f, 0.0f, false, nullptr);
            mfStateTimer = GetAnimDuration(0) + 1.0f;
        } else {
            mfStateTimer = 100.0f;
        }
    } else {
        BXVector3 d = OwnPos() - p;
        if (d * d <= kPatrolPointReach * kPatrolPointReach) HandlePatrolPointReached();
        else RequestPatrolPath(p);
    }
    SetAgressive(false);
    EndPatrolTurn();
}

void BaseEnemy::ExitPatrolMove(uint32_t) {
    mbPatrolMoveActive = false;
    EndPatrolTurn();
    ResetPhysic();
}

// A walk waits while its path request is queued and idles when no path leads there; true while it
// must not move this frame.
bool BaseEnemy::WaitingForPatrolPath() {
    if (mpPathfinding != &mPathModule) return false;
    const PathfindingModule& module = mPathModule.mModule;
    if (module.mucState == PathfindingModule::kState_Queued) return true;
    if (module.mucState != PathfindingModule::kState_NoPath) return false;
    SetNextState(kState_PatrolIdle, kMainLayer);
    return true;
}

void BaseEnemy::UpdatePatrolMove(float dt) {
    if (mPatrolPointData.eMoveMode == kPatrolMove_Teleport) UpdatePatrolTeleport(dt);
    else UpdatePatrolWalk(dt);
}

void BaseEnemy::UpdatePatrolWalk(float dt) {
    if (CheckFall() || WaitingForPatrolPath()) return;
    if ((mucFlags & kFlag_TurnStart) != 0 && mKnowledgeBank.IsAnimationCompleted(0xFFFFFFFFu, 0)) {
        // The turning start is over: the walk on, the move-by-animation back to the clip's own.
        PlayAnimSet(kAnimPatrolWalk, 1, 0.5f, 0, 2, 1.0f, 0.0f, false, nullptr);
        EndPatrolTurn();
    }
    if (!mbPatrolWalkStarted) {
        if (mPatrolPointData.eMoveMode == kPatrolMove_TurnStart) {
            StartPatrolTurn();
        } else if (!IsCurrentPlayingAnimSet(kAnimPatrolWalk, 0)) {
            PlayAnimSet(kAnimPatrolWalk, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        }
        mbPatrolWalkStarted = true;
    }
    UpdateNavMeshInformation();
    BXVector3 steer = OwnPos();
    const uint32_t status = UpdateAdvanceInPath(dt, true, &steer);
    if (status == PathfindingModule::kStatus_End) {
        const uint32_t mode = mPatrolPointData.eMoveMode;
        HandlePatrolPointReached();
        mbPatrolWalkStarted = mode == mPatrolPointData.eMoveMode;
        return;
    }
    if (status == PathfindingModule::kStatus_Special) {
        HandlePathAdvanceSpecialAction();
        return;
    }
    if (status == kPathStatus_Stuck) {
        TryToUnStuckMoveOnPath(&steer);
        return;
    }
    if (status == PathfindingModule::kStatus_NoPath) return;
    CarryAlongPath(dt, steer);
}

void BaseEnemy::EndPatrolTurn() {
    if ((mucFlags & kFlag_TurnStart) == 0) return;
    mucFlags &= uint8_t(~kFlag_TurnStart);
    if (gpAPIPhysic == nullptr || muiMoveByAnimModule == 0) return;
    PSMoveByAnimationParams params;
    gpAPIPhysic->ModuleGetParams(muiMoveByAnimModule, &params);
    params.uiFlags |= 1u;
    params.vLinearOffset = BUVector3(0.0f, 0.0f, 0.0f);
    params.vLinearScale = BUVector3(1.0f, 1.0f, 1.0f);
    params.vAngularScale = BUVector3(1.0f, 1.0f, 1.0f);
    gpAPIPhysic->ModuleSetParams(muiMoveByAnimModule, &params);
}

void BaseEnemy::StartPatrolTurn() {
    mbWalkTurnMark = true;
    // Aimed at the patrol point walked to: the pursuit's goal, which the turn of a pursuit aims
    // at, is never set on a patrol.
    const BXVector3 pos = OwnPos();
    BUVector3 x, y, z, at(pos.x, pos.y, pos.z);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhPatrolPoint, nullptr, &x, &y, &z, &at);
    BXVector3 to = BXVector3(at.x, at.y, at.z) - pos;
    to.y = 0.0f;
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    const float a = to.SquaredLength() > 1e-12f ? MathUtil::Get2DVectorAngle(OwnForward(), to, up) : 0.0f;
    const float w = a / 3.14159265f;
    const bool straight = std::fabs(a) <= 1.0e-6f;
    const uint32_t entry = straight ? kAnimPatrolTurnStraight : w < 0.0f ? kAnimPatrolTurnLeft : kAnimPatrolTurnRight;
    if (ResolveAnimSet(entry) == 0xFFFFFFFFu) {
        // No turning clip: nothing would end the turn, so the walk starts plain.
        PlayAnimSet(kAnimPatrolWalk, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        return;
    }
    mucFlags |= kFlag_TurnStart;
    if (straight) {
        PlayAnimSet(kAnimPatrolTurnStraight, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
        VK_LOG("enemy", "F%u %s patrol turn start %u", camlog::Frame(), LogName(), kAnimPatrolTurnStraight);
        return;
    }
    PlayAnimSet(entry, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    VK_LOG("enemy", "F%u %s patrol turn start %u w %.3f", camlog::Frame(), LogName(), entry, w);
    if (gpAPIPhysic == nullptr || muiMoveByAnimModule == 0) return;
    PSMoveByAnimationParams params;
    gpAPIPhysic->ModuleGetParams(muiMoveByAnimModule, &params);
    const BXVector3 along = to * (GetMoveByAnimDisplacement(kMainLayer) / to.Length());
    params.uiFlags |= 1u;
    params.vAngularScale = BUVector3(1.0f, std::fabs(w), 1.0f);
    params.vLinearOffset = BUVector3(along.x, along.y, along.z);
    gpAPIPhysic->ModuleSetParams(muiMoveByAnimModule, &params);
}

void BaseEnemy::EnterPatrolInteraction(uint32_t from) {
    mfStateTimer = 0.0f;
    mbInteractionReady = false;
    muiInteractionReturnState = from;
    if (mhInteractionPartner != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        BUVector3 x, y, z, at(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(mhInteractionPartner, nullptr, &x, &y, &z, &at);
        mvInteractionLookAt = BXVector3(at.x, OwnPos().y, at.z);
    } else {
        mvInteractionLookAt = OwnPos() + OwnForward();
    }
    mfPatrolAnimTimer = 0.0f;
    if (mhPatrolAnim != 0xFFFFFFFFu) {
        PlayAnim(mhPatrolAnim, 24, 0.15f, 0, 2, nullptr, 1.0f, 0.0f);
        mfPatrolAnimTimer = GetAnimDuration(0);
    }
}

void BaseEnemy::UpdatePatrolInteraction(float dt) {
    mfStateTimer += dt;
    UpdateLookAtPoint(dt, mvInteractionLookAt, 1.0f);
    if (mhPatrolAnim != 0xFFFFFFFFu && mfStateTimer >= mfPatrolAnimTimer) SetNextState(muiInteractionReturnState, kMainLayer);
}

void BaseEnemy::ExitPatrolInteraction(uint32_t to) {
    if (to == muiInteractionReturnState && gpAPIGameObj != nullptr && muiLongTimer != 0xFFFFFFFFu) gpAPIGameObj->TimerStart(muiLongTimer);
}

void BaseEnemy::EnterPatrolMoveToInitialPos(uint32_t from) {
    SetAgressive(false);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 7);
    const BXVector3 d = OwnPos() - mvInitialPos;
    if (d * d <= 0.01f * 0.01f) {
        if (from == kState_InCutscene) PlayProcTransitionToAnimSet(0, 1, 0.25f, 0, 0);
        SetNextState(kState_PatrolIdle, kMainLayer);
        return;
    }
    PlayAnimSet(kAnimPatrolWalkStart, 1, 0.1f, 0, 2, 1.0f, 0.0f, false, nullptr);
    if (mpPathfinding != nullptr) mpPathfinding->SetLookAhead(kPathLookAhead);
    RequestPatrolPath(mvInitialPos);
    VK_LOG("enemy", "F%u %s patrol back to %.2f %.2f %.2f", camlog::Frame(), LogName(), double(mvInitialPos.x),
           double(mvInitialPos.y), double(mvInitialPos.z));
}

void BaseEnemy::UpdatePatrolMoveToInitialPos(float dt) {
    if (CheckFall() || WaitingForPatrolPath()) return;
    BXVector3 steer = OwnPos();
    const uint32_t status = UpdateAdvanceInPath(dt, true, &steer);
    if (status == PathfindingModule::kStatus_End || status == 3) {
        SetNextState(kState_PatrolIdle, kMainLayer);
    } else if (status == kPathStatus_Stuck) {
        TryToUnStuckMoveOnPath(&steer);
    } else if (status == PathfindingModule::kStatus_Special) {
        HandlePathAdvanceSpecialAction();
    } else if (status != PathfindingModule::kStatus_NoPath) {
        CarryAlongPath(dt, steer);
    }
}

void BaseEnemy::ExitPatrolMoveToInitialPos(uint32_t to) {
    if (to != kState_JumpIn && to != kState_JumpDownIn) mPathModule.mModule.UnlockPathLockedNode();
}

void BaseEnemy::UpdatePatrolTeleport(float dt) {
    mfStateTimer -= dt;
    if (mfStateTimer < 0.0f) {
        HandlePatrolPointReached();
        mbPatrolWalkStarted = false;
        return;
    }
    if (mbPatrolWalkStarted || gpAPIGameObj == nullptr) return;
    // The out animation over (or none): placed at the point, facing its way.
    BUVector3 x, y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhPatrolPoint, nullptr, &x, &y, &z, &p);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &z, &p);
    if (ResolveAnimSet(kAnimTeleportIn) != 0xFFFFFFFFu) {
        PlayAnimSet(kAnimTeleportIn, 1, 0.1f, 0, 2, 1.0f, 0.0f, false, nullptr);
        mfStateTimer = GetAnimDuration(0);
    } else {
        mfStateTimer = 0.0f;
    }
    mbPatrolWalkStarted = true;
}

void BaseEnemy::EnterPatrolEvent(uint32_t) {
    mfStateTimer = 0.0f;
    mhPatrolAnim = 0xFFFFFFFFu;
    switch (mPatrolPointData.eEventType) {
        case kPatrolEvent_Anims:
            muiPatrolAnimIdx = 1;
            mhPatrolAnim = mPatrolPointData.ahEventAnims[0];
            if (mhPatrolAnim != 0xFFFFFFFFu) {
                PlayAnim(mhPatrolAnim, 1, 0.15f, 0, 2, nullptr, 1.0f, 0.0f);
                mfPatrolAnimTimer = GetAnimDuration(0);
                break;
            }
            mPatrolPointData.eEventType = kPatrolEvent_Wait;
            [[fallthrough]];
        case kPatrolEvent_Wait:
            PlayAnimSet(0, 1, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
            break;
        case kPatrolEvent_Engage:
            if (mPatrolPointData.hEventObject == kInvalidGameObjHandle) mPatrolPointData.eEventType = kPatrolEvent_Wait;
            else SetAggressor(mPatrolPointData.hEventObject);
            SetNextState(kState_CombatIdle, kMainLayer);
            break;
        default:
            break;
    }
}

void BaseEnemy::UpdatePatrolEvent(float dt) {
    mfStateTimer += dt;
    auto moveOn = [this] {
        UpdatePatrolPoint();
        SetNextState(mhPatrolPoint == kInvalidGameObjHandle ? kState_CombatIdle : kState_PatrolMove, kMainLayer);
    };
    const float duration = mPatrolPointData.fEventDuration;
    if (duration > kPatrolEventUntilAnimsEnd && mfStateTimer >= duration) {
        moveOn();
        return;
    }
    if (mhPatrolAnim != 0xFFFFFFFFu) {
        mfPatrolAnimTimer -= dt;
        if (mfPatrolAnimTimer <= 0.0f) {
            const uint32_t next = muiPatrolAnimIdx < 3 ? mPatrolPointData.ahEventAnims[muiPatrolAnimIdx] : 0xFFFFFFFFu;
            if (next != 0xFFFFFFFFu) {
                mhPatrolAnim = next;
                ++muiPatrolAnimIdx;
                PlayAnim(mhPatrolAnim, 1, 0.15f, 0, 2, nullptr, 1.0f, 0.0f);
                mfPatrolAnimTimer = GetAnimDuration(0);
            } else if (mfStateTimer < duration) {
                // Idle out the rest of the event's time.
                mhPatrolAnim = 0xFFFFFFFFu;
                mPatrolPointData.eEventType = kPatrolEvent_Wait;
                PlayAnimSet(0, 1, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
            } else {
                moveOn();
                return;
            }
        }
    }
    if (maPatrolActions[0].uiKind != 0) ExecuteFirstPatrolAction();
}

// The jump down a ledge: the take-off carries the enemy over the edge toward the landing
// point, then it drops (pushed down after 5 s in the air) and lands.
void BaseEnemy::EnterJumpDownIn(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    if (ResolveAnimSet(kAnimJumpDownIn) != 0xFFFFFFFFu) PlayAnimSet(kAnimJumpDownIn, 1, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
    mfStateTimer = GetAnimDuration(0);
    if (!(mfStateTimer > 0.0f)) mfStateTimer = 0.3f;
    mvFallStart = OwnPos();
    VK_LOG("enemy", "F%u %s jump down from %.2f to %.2f %.2f %.2f", camlog::Frame(), LogName(), double(mvFallStart.y),
           double(mvSpecialMoveDestination.x), double(mvSpecialMoveDestination.y), double(mvSpecialMoveDestination.z));
}

void BaseEnemy::UpdateJumpDownIn(float dt) {
    CarryAlongPath(dt, mvSpecialMoveDestination);
    mfStateTimer -= dt;
    BXVector3 d = mvSpecialMoveDestination - OwnPos();
    d.y = 0.0f;
    if (mfStateTimer <= 0.0f || d * d < 0.01f) SetNextState(kState_JumpDown, kMainLayer);
}

void BaseEnemy::EnterJumpDown(uint32_t) {
    EnableGravity();
    mfStateTimer = kJumpDownPushSeconds;
    mbJumpLanded = false;
}

void BaseEnemy::UpdateJumpDown(float dt) {
    if (mbJumpLanded) {
        mfPatrolAnimTimer -= dt;
        if (mfPatrolAnimTimer <= 0.0f) SetNextState(muiSpecialMoveReturnState, kMainLayer);
        return;
    }
    CarryAlongPath(dt, mvSpecialMoveDestination);
    const bool onFloor = mKnowledgeBank.mbOnGround != 0 && OwnPos().y < mvFallStart.y - 0.5f;
    if (!onFloor) {
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, -kJumpDownFallSpeed, 0.0f));
        mfStateTimer -= dt;
        if (mfStateTimer < 0.0f && gpAPILogic != nullptr) {
            BXVector3 p = OwnPos();
            p.y -= std::fmin(2.0f * dt, 1.0f);
            const float v[3] = {p.x, p.y, p.z};
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SetOwnPosition, v, sizeof v, kPostQueue_Auto);
        }
        return;
    }
    mbJumpLanded = true;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_JumpDownLanded, nullptr, 0, kPostQueue_Auto);
    if (ResolveAnimSet(kAnimJumpDownLand) != 0xFFFFFFFFu) PlayAnimSet(kAnimJumpDownLand, 1, 0.1f, 0, 1, 1.0f, 0.0f, false, nullptr);
    mfPatrolAnimTimer = GetAnimDuration(0);
    const BXVector3 at = OwnPos();
    VK_LOG("enemy", "F%u %s landed at %.2f fall %.2f", camlog::Frame(), LogName(), double(at.y), double(mvFallStart.y - at.y));
}

void BaseEnemy::ExitJumpDown(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    ResetPhysic();
}

float BaseEnemy::JumpPartnerWeight(float h) {
    if (h >= kJumpFullHeight) return 1.0f;
    return std::fmin(std::fmax(h * (1.0f / kJumpFullHeight), 0.0f), 1.0f);
}

float BaseEnemy::AnimSetClipDuration(uint32_t set) const {
    const uint32_t cue = ResolveAnimSet(set);
    if (cue == 0xFFFFFFFFu || gpAPIAnimation == nullptr) return 0.0f;
    uint32_t anims[8];
    if (gpAPIAnimation->AnimCueResourceGetAnims(cue, 8, anims) == 0) return 0.0f;
    const float d = gpAPIAnimation->AnimationGetDuration(anims[0]);
    return std::isfinite(d) && d > 0.0f ? d : 0.0f;
}

void BaseEnemy::EnterJumpIn(uint32_t) {
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 2);
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    PlayAnimSet(kAnimJumpIn, 24, 0.1f, 0, 1, 1.0f, 0.0f, false, nullptr);
    mfStateTimer = ResolveAnimSet(kAnimJumpIn) != 0xFFFFFFFFu ? GetAnimDuration(0) : 0.0f;
    BXVector3 level = mvSpecialMoveDestination;
    level.y = OwnPos().y;
    UpdateInstantLookAtPoint(level);
    VK_LOG("enemy", "F%u %s jump up from %.2f to %.2f %.2f %.2f", camlog::Frame(), LogName(), double(OwnPos().y),
           double(mvSpecialMoveDestination.x), double(mvSpecialMoveDestination.y), double(mvSpecialMoveDestination.z));
}

void BaseEnemy::UpdateJumpIn(float dt) {
    mfStateTimer -= dt;
    if (!(mfStateTimer > 0.0f)) SetNextState(kState_Jump, kMainLayer);
}

void BaseEnemy::EnterJump(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 2);
    mvJumpStart = OwnPos();
    mvJumpDestination = mvSpecialMoveDestination;
    mvJumpDestination.y += kJumpRaise;
    const float w = JumpPartnerWeight(mvJumpDestination.y - mvJumpStart.y);
    PlayAnimSet(kAnimJumpLow, 24, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
    float t0 = AnimSetClipDuration(kAnimJumpLow), t1 = AnimSetClipDuration(kAnimJumpHigh);
    // A missing clip (length 0) takes the other's length: blended with 0 the arc would shrink
    // toward no time at all and the clip play at many times its speed.
    if (!(t1 > 0.0f)) t1 = t0;
    if (!(t0 > 0.0f)) t0 = t1;
    mfJumpDuration = t0 + (t1 - t0) * w;
    if (!(mfJumpDuration > 0.0f)) mfJumpDuration = kJumpNoClipSeconds;
    if (t0 > 0.0f) SetAnimSpeed(kAnimNode_Main, t0 / mfJumpDuration);
    mfStateTimer = 0.0f;
    VK_LOG("enemy", "F%u %s jump weight %.3f time %.3f", camlog::Frame(), LogName(), double(w), double(mfJumpDuration));
}

void BaseEnemy::UpdateJump(float dt) {
    mfStateTimer += dt;
    if (mfStateTimer > mfJumpDuration) {
        mfStateTimer = mfJumpDuration;
        SetNextState(kState_JumpLoop, kMainLayer);
    }
    const float u = mfStateTimer / mfJumpDuration;
    const float a = MathUtil::DoCubicSmoothing(u, 0.2f, 0.2f, 0.0f, 1.0f);
    const float b = MathUtil::DoCubicSmoothing(u, 0.9f, 0.9f, 0.0f, 1.0f);
    const BXVector3 d = mvJumpDestination - mvJumpStart;
    const float at[3] = {mvJumpStart.x + d.x * a, mvJumpStart.y + d.y * b, mvJumpStart.z + d.z * a};
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SetOwnPosition, at, sizeof at, kPostQueue_Auto);
}

void BaseEnemy::ExitJump(uint32_t to) {
    if (to != kState_JumpLoop && to != kState_JumpOut) PlayAnimSet(kAnimJumpOut, 24, 0.1f, 0, 1, 1.0f, 0.0f, false, nullptr);
    SetAnimSpeed(kAnimNode_Main, 1.0f);
    ResetPhysic();
}

void BaseEnemy::EnterJumpLoop(uint32_t) {
    const BXVector3 zero(0.0f, 0.0f, 0.0f), one(1.0f, 1.0f, 1.0f);
    PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, false, &zero, &one);
    EnableGravity();
    DisableFriction();
    if (gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v.x, -kJumpDownFallSpeed, v.z));
    }
    PlayAnimSet(kAnimJumpLoop, 24, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
    mfStateTimer = 0.0f;
}

void BaseEnemy::UpdateJumpLoop(float dt) {
    if (mKnowledgeBank.mbOnGround != 0) {
        SetNextState(kState_JumpOut, kMainLayer);
        return;
    }
    // Held up in the air without falling (a ledge's lip, a body): out after half a second.
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    if (std::fabs(v.y) < kJumpStallSpeed) {
        mfStateTimer += dt;
        if (mfStateTimer > kJumpStallSeconds) SetNextState(kState_JumpOut, kMainLayer);
    }
}

void BaseEnemy::EnterJumpOut(uint32_t) {
    PlayAnimSet(kAnimJumpOut, 24, 0.1f, 0, 1, 1.0f, 0.0f, false, nullptr);
    mfStateTimer = ResolveAnimSet(kAnimJumpOut) != 0xFFFFFFFFu ? GetAnimDuration(0) : 0.0f;
    VK_LOG("enemy", "F%u %s jump landed at %.2f", camlog::Frame(), LogName(), double(OwnPos().y));
}

void BaseEnemy::UpdateJumpOut(float dt) {
    mfStateTimer -= dt;
    if (!(mfStateTimer > 0.0f)) SetNextState(muiSpecialMoveReturnState, kMainLayer);
}

void BaseEnemy::ExitJumpOut(uint32_t) {
    mPathModule.mModule.UnlockPathLockedNode();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    const BXVector3 zero(0.0f, 0.0f, 0.0f);
    PhysicUtil::SetMoveByAnimResidualVelocity(muiMoveByAnimModule, &zero, &zero);
}
