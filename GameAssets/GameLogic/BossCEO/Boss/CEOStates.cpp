// The CEO boss: its movement and reaction states (Start, Idle, Walk, Run, Rotate, DashStrafe,
// Hurt, Dead, Victory, Leap, Evade).
#include <cmath>

#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// The flat unit direction of a vector (zero for a vertical or null one).
BXVector3 Flat(const BXVector3& v) {
    BXVector3 f(v.x, 0.0f, v.z);
    const float l = std::sqrt(f.x * f.x + f.z * f.z);
    return l > 1e-6f ? f * (1.0f / l) : BXVector3(0.0f, 0.0f, 0.0f);
}

void SetContextBit0(bool on) {
    if (gpAPIPhysic == nullptr) return;
    // Reads the context, changes it and writes it back, so only bit 0 is touched and the other
    // bits keep their values.
    const uint32_t c = gpAPIPhysic->GetContext(kGameObjHandle_Self, nullptr);
    gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, on ? (c | 1u) : (c & ~1u));
}

}  // namespace

void CEO::ExitNothing(uint32_t) {}
void CEO::UpdateNothing(float) {}

void CEO::RequestPath() { GetPath(mvPathGoal, WalkPathRequest()); }

// facing is the cosine between the boss's axis and the path direction, and 0.75 is about 41
// degrees. In a walk only the line counts: -0.9, a point almost straight behind, becomes 0.9 and
// needs no turn. In a run -0.9 stays below 0.75 and does.
bool CEO::TurnsToPathPoint(float facing, bool walk) { return (walk ? std::fabs(facing) : facing) < 0.75f; }

void CEO::FollowPath(float dt, bool lookAlong, bool absolute) {
    const uint32_t status = UpdateAdvanceInPath(dt, lookAlong, &mvPathPoint);
    switch (status) {
        case 0: case 4: case 5:
            mvPathGoal = mKnowledgeBank.mvTargetPos;
            RequestPath();
            return;
        case 1: {
            const BXVector3 moved = mKnowledgeBank.mvTargetPos - mvPathGoal;
            // 5.0 is a squared distance, about 2.24 units. A target that moved by (2, 0, 1) gives
            // exactly 5 and keeps the path; (2, 0, 2) gives 8 and asks for a new one, and the old
            // path's point is then not used to choose a turn.
            if (moved.SquaredLength() > 5.0f) {
                mvPathGoal = mKnowledgeBank.mvTargetPos;
                RequestPath();
                return;
            }
            mvDirToPathPoint = Flat(mvPathPoint - OwnPos());
            // Standing right on the path point makes the direction zero, so facing is 0 and both
            // modes choose Rotate.
            const float facing = AtAxis() * mvDirToPathPoint;
            if (TurnsToPathPoint(facing, absolute)) SetNextState(kState_Rotate);
            return;
        }
        default:
            return;
    }
}

// Start: the opening pose, then the pursuit after 1.5 s.
void CEO::EnterStart(uint32_t) {
    PlayAnim(0, 24, 0.0f);
    mfStateTimer = 0.0f;
}
void CEO::UpdateStart(float dt) {
    mfStateTimer += dt;
    if (mfStateTimer > 1.5f) SetPursuitState();
}

void CEO::EnterIdle(uint32_t) {
    mKnowledgeBank.mbFreezeTargetPos = 0;
    PlayAnim(0, 1, 0.2f);
    mfStateTimer = 0.0f;
    // A phase past the table gives limit 0, so every Idle takes a decision. With a limit of 2, two
    // Idles lead to dash-strafes, which raise the count to 1 and then 2; the third Idle clears it
    // and decides.
    const uint32_t limit = muiPhase < mFight.uiPhaseCount ? mFight.aPhases[muiPhase].uiDashStrafeLimit : 0;
    if (muiDashStrafeCount >= limit) {
        muiDashStrafeCount = 0;
        TakeDecisionByDistance();
    }
}
void CEO::UpdateIdle(float dt) {
    mfStateTimer += dt;
    UpdateLookAt(dt, 1.0f);
    // A decision taken as Idle began stands (else a near hero would dash-strafe for ever).
    const uint32_t next = GetNextState(kMainLayer);
    // Idle itself and 0xFFFF both count as no change pending.
    if (next != kState_Idle && next != 0xFFFFu) return;
    if (mfStateTimer > 1.0f || GetDistanceBand() <= 1) SetNextState(kState_DashStrafe);
}

void CEO::EnterWalk(uint32_t) {
    mKnowledgeBank.mbFreezeTargetPos = 0;
    mfStateTimer = 0.0f;
    mfLookTimer = 0.0f;
    PlayAnim(3, 1, 0.2f);
    TryPlayGrunt(kGrunt_Walk);
    if (mArgs.uiUsePaths != 0) {
        mvPathGoal = mKnowledgeBank.mvTargetPos;
        mvPathPoint = mvPathGoal;
        RequestPath();
    }
}
void CEO::UpdateWalk(float dt) {
    // 1. A new pick every 0.2 s (it usually leaves Walk).
    mfStateTimer += dt;
    if (mfStateTimer > 0.2f) {
        mfStateTimer = 0.0f;
        TakeDecisionByDistance();
    }
    // 2. Without paths the boss only turns toward the target.
    if (mArgs.uiUsePaths == 0) {
        UpdateLookAtPoint(dt, mKnowledgeBank.mvTargetPos, 1.0f);
        return;
    }
    // 3. The ground under the boss.
    PSRayIntersectionOut out;
    // The ray starts 0.1 above the boss's position, so ground level with that position still lies
    // ahead of it. Context bit 0 then follows the result on each update.
    const bool ground = PhysicUtil::Raycast(OwnPos() + BXVector3(0.0f, 0.1f, 0.0f), BXVector3(0.0f, -1.0f, 0.0f), 0.0f, 1,
                                            0x2400001u, kGameObjHandle_Self, out) != 0;
    SetContextBit0(ground);
    // 4. Waiting for the path.
    if (mPathModule.mModule.mucState == PathfindingModule::kState_Queued) return;
    // 5. On a straight two-node path the boss looks at the target after 0.75 s.
    bool lookAlong = true;
    // Any other node count zeroes the timer, so the 0.75 s must pass on a two-node path without a
    // break.
    if (mPathModule.mModule.GetNodeCount() == 2) {
        mfLookTimer += dt;
        if (mfLookTimer > 0.75f) {
            lookAlong = false;
            UpdateLookAtPoint(dt, mKnowledgeBank.mvTargetPos, 1.0f);
        }
    } else {
        mfLookTimer = 0.0f;
    }
    // 6.
    FollowPath(dt, lookAlong, true);
}
// The last ray may have cleared bit 0, so leaving Walk sets it whatever the ground was.
void CEO::ExitWalk(uint32_t) { SetContextBit0(true); }

void CEO::EnterRun(uint32_t) {
    PlayAnim(4, 1, 0.2f);
    mvPathGoal = mvPathPoint = mKnowledgeBank.mvTargetPos;
    RequestPath();
    SetContextBit0(false);
}
void CEO::UpdateRun(float dt) {
    if (gpAPIPhysic != nullptr) {
        // The velocity is written anew on each update from the current axis, so the run bends as
        // soon as the boss turns.
        const BXVector3 v = AtAxis() * sfSpeed;
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v.x, v.y, v.z));
    }
    FollowPath(dt, true, false);
}
void CEO::ExitRun(uint32_t) { SetContextBit0(true); }

void CEO::EnterRotate(uint32_t) {
    const int32_t anim = GetRotationAnimIndex();
    muiRotateAnim = anim < 0 ? 0xFFFFFFFFu : uint32_t(anim);
    // A negative index means no turning clip fits, and the pursuit resumes without playing
    // anything.
    if (anim < 0) {
        SetPursuitState();
        return;
    }
    PlayAnim(uint32_t(anim), 24, 0.05f);
}
void CEO::UpdateRotate(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (AnimDone(1) || AnimDone(2)) SetPursuitState();
    const BXVector3 p = Flat(mvPathPoint - OwnPos()), a = Flat(AtAxis());
    // Both vectors are flattened first, so a height difference does not count. The absolute value
    // also ends the turn when the boss faces directly away from the point.
    if (std::fabs(p * a) > sfWanted) SetPursuitState();
}

void CEO::EnterDashStrafe(uint32_t) {
    ++muiDashStrafeCount;
    // The count raised above is what EnterIdle compares with the phase's limit; the direction only
    // selects the clip.
    muiDashAnim = uiAnim[ChooseDashDirection()];
    PlayAnim(muiDashAnim, 24, 0.2f);
}
void CEO::UpdateDashStrafe(float dt) {
    UpdateLookAt(dt, 1.0f);
    if (AnimDone(8) || AnimDone(9) || AnimDone(10)) SetNextState(kState_Idle);
}

void CEO::EnterHurt(uint32_t) {}

void CEO::EnterDead(uint32_t) {
    PlayerData::smPlayerSpecificData[0].ucNotifyComboMeter = 1;
    HUDManager::ShowHUDElement(kBossBarElement, false);
    VK_LOG("boss", "F%u %s dead", camlog::Frame(), LogName());
    SendActionList(CEOArgs::kOffDeathActions);
}

void CEO::EnterVictory(uint32_t) {
    PlayAnim(7, 24, 0.2f);
    TryPlayGrunt(kGrunt_Victory);
}

void CEO::EnterLeap(uint32_t) {
    PlayAnim(11, 24, 0.2f);
    mbTrackTarget = 1;
}
void CEO::UpdateLeap(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    if (AnimDone(11)) {
        // The boss turns with the target only during clip 11. From here its heading is left alone
        // while clips 12 and 13 play out.
        mbTrackTarget = 0;
        PlayAnim(12, 24, 0.2f);
    } else if (AnimDone(12)) {
        PlayAnim(13, 24, 0.2f);
    } else if (AnimDone(13)) {
        SetTransitionState();
    }
}

// Evade: the boss fades out and back over 1 s while its afterimages play.
void CEO::EnterEvade(uint32_t) {
    SendActionList(CEOArgs::kOffEvadeActions);
    PlayAnim(14, 1, 0.2f);
    TryPlayGrunt(kGrunt_Evade);
    mfStateTimer = 0.0f;
    SetOpacity(0.0f);
}
void CEO::UpdateEvade(float dt) {
    mfStateTimer += dt;
    // Opacity is the timer itself: 0 on entry, 0.25 after a quarter second. A last step to 1.02 is
    // cut back to 1.0 so the value never passes full.
    if (mfStateTimer > 1.0f) {
        mfStateTimer = 1.0f;
        SetTransitionState();
    }
    SetOpacity(mfStateTimer);
}
void CEO::ExitEvade(uint32_t) {
    SendActionList(CEOArgs::kOffEvadeEndActions);
    // An Evade interrupted at 0.4 would otherwise leave the boss partly transparent.
    SetOpacity(1.0f);
}
