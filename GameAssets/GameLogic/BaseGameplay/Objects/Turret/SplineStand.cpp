// The spline stand.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/SplineStand.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretMath.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Moves the object along a rail by one number, its distance from the start. Init looks up the
// spline, its length and, for a straight line, the origin and direction from the first two nodes.
// UpdateMovement advances the distance and flips the direction at an end, and UpdatePos turns the
// distance into a world position. Reset goes back to distance 0 moving forwards, so the position
// always has to be rewritten after the distance changes.
SplineStand::SplineStand(void* paramData) : BaseStand(kStateCount, paramData) {
    mStandData = trigger::Block(tentacle::FindBlock(mParams.U32(kOffStandData, tentacle::kNone)));
    mucFlags |= kFlag_OwnerMode;
    auto finite = [](float f) { return std::isfinite(f) ? f : 0.0f; };
    mfSpeed = finite(mParams.F32(kOffSpeed));
    mfEndPause = finite(mParams.F32(kOffEndPause));
}

void SplineStand::Init() {
    mhSpline = tentacle::Find(kSplineType, mParams.U32(kOffSpline, tentacle::kNone));
    mbStraightLine = mParams.Flag(kOffStraightLine);
    mvLineStart = mvLineDir = BUVector3(0.0f, 0.0f, 0.0f);
    if (mbStraightLine && gpAPIBSpline != nullptr) {
        BUVector3 second(0.0f, 0.0f, 0.0f);
        gpAPIBSpline->GetNodePosition(mhSpline, nullptr, 0, mvLineStart, nullptr, nullptr);
        gpAPIBSpline->GetNodePosition(mhSpline, nullptr, 1, second, nullptr, nullptr);
        const BUVector3 d = second - mvLineStart;
        const float length = d.Length();
        // Scaled to unit length so that the distance is in world units: nodes 4 apart on z give
        // (0, 0, 1), and distance 2.5 lies 2.5 along it. Nodes that coincide fall back to +z
        // instead of dividing by zero.
        mvLineDir = length > 1.0e-6f ? d * (1.0f / length) : BUVector3(0.0f, 0.0f, 1.0f);
    }
    mfSplineLength = gpAPIBSpline != nullptr ? gpAPIBSpline->GetLength(mhSpline, nullptr) : 0.0f;
    // A bad length becomes 0, so the end test in StepAlongRail gets a usable bound. The straight
    // line uses the same length, not the gap between its two nodes.
    if (!std::isfinite(mfSplineLength) || mfSplineLength < 0.0f) mfSplineLength = 0.0f;
    mfDistance = 0.0f;
    BaseStand::Init();
}

void SplineStand::Reset() {
    BaseStand::Reset();
    ResetMovement();
    mfDirection = 1.0f;
    UpdatePos();
}

void SplineStand::ResetMovement() { mfDistance = 0.0f; }

void SplineStand::UpdateMovement(float dt) {
    if (mhSyncGroup != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // Starts at 1, so a group that leaves the answer untouched does not hold the stand.
        uint8_t allActive = 1;
        gpAPILogic->SendMessage(mhSyncGroup, nullptr, kMsg_SyncGroupAllActive, &allActive);
        if (allActive == 0) return;
    }
    const turret::RailStep step = turret::StepAlongRail(mfDistance, mfDirection, mfSplineLength, dt * mfSpeed);
    mfDistance = step.fDistance;
    if (step.bTurned) {
        mfDirection = step.fDirection;
        // The rest starts in the update that reaches the end, after the direction has flipped, so
        // the stand leaves the other way.
        mfPauseTimer = mfEndPause;
        VK_LOG("turret", "F%u %s turn %s", camlog::Frame(), mszName, mfDirection < 0.0f ? "-1" : "+1");
    }
    UpdatePos();
}

void SplineStand::UpdatePos() {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (mbStraightLine) {
        pos = mvLineStart + mvLineDir * mfDistance;
    } else if (gpAPIBSpline != nullptr) {
        gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, mfDistance, &pos, nullptr, nullptr);
    }
    // Just the position is written; up and forward are passed as null, so the rail does not steer
    // the stand's facing.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
}

GL_LOGIC_FACTORY(SplineStand)
