// The collision prediction helper.
#include "GameAssets/GameLogic/Common/Helper/CameraCollisionPredictionHelper.h"

#include <cfloat>
#include <cmath>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/Helper/CameraRotationHelper.h"
#include "GameAssets/GameLogic/Main/Helper/LoosePositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace {

// Sweeps an arc ahead of the camera's turn for obstacles and changes the orbit distance handed to
// AdjustDistance. RefreshObstacleDetection runs one arc test per call, as a rule starting where
// the previous one ended, and remembers the nearest obstacle as a distance and an offset from the
// anchor. While the turn heads for it, one of the two reduce methods shortens the distance;
// otherwise the pull-aways lengthen it. mfPullAwayRamp links the two halves: a shortening sets it
// to 0, which holds the time pull-away back.
constexpr float kPredTiny = 1e-6f;

bool PredHasComponent(const BXVector3& v) { return std::fabs(v.x) >= kPredTiny || std::fabs(v.y) >= kPredTiny || std::fabs(v.z) >= kPredTiny; }

}  // namespace

// The activity is held as a reference to the owner's pointer, so a pointer changed later is seen
// here; the referenced objects must outlive the helper.
CameraCollisionPredictionHelper::CameraCollisionPredictionHelper(const CameraRotationHelper& rotation,
                                                                 const CameraDistanceSettings& distances,
                                                                 CameraActivityData* const& activity)
    : mRotation(rotation), mpActivity(activity), mDistances(distances), mfPullAwayRamp(0.0f), mfLastStepX(0.0f),
      mfLastStepY(0.0f), mfObstacleDistance(FLT_MAX), mfApproach(0.0f), musTestCounter(0), mucTurningSide(0), mucFound(0) {
    mRequest.uiEnvMask = 4;
    mRequest.uiEnvExcludedMask = 0;
    mRequest.fLowerNormalBound = 0.0f;
    mRequest.fUpperNormalBound = 0.0f;
    mRequest.uiObjMask = 4;
    mRequest.uiDisableMask = 0x100000;
    mRequest.uiExcludedMask = 0;
}

void CameraCollisionPredictionHelper::ResetObstacle() {
    mfObstacleDistance = FLT_MAX;
    mfApproach = 0.0f;
    mucTurningSide = mucFound = 0;
    musTestCounter = 0;
}

uint32_t CameraCollisionPredictionHelper::ComputeObstacleTestData() {
    const CameraRotationData& st = mRotation.GetState();
    float sx = st.fYawStep, sy = st.fPitchStep;
    const float len = std::sqrt(sx * sx + sy * sy);
    if (len <= kPredTiny) {
        sx = 0.0f, sy = 1.0f;
    } else {
        sx /= len, sy /= len;
    }
    BXVector3 start;
    // Up to four tests make one chain: while the turn keeps its direction, each begins at the end
    // of the last, so that steps of 15 degrees reach as far as 60. A change of direction or a
    // finished chain starts again from the previous direction.
    if (musTestCounter % 4 != 0 && std::fabs(sx - mfLastStepX) <= kPredTiny && std::fabs(sy - mfLastStepY) <= kPredTiny) {
        start = BXVector3(mRequest.vEnd.x, mRequest.vEnd.y, mRequest.vEnd.z) - mvLastCentre;
    } else {
        start = st.vPrevDirection;
        musTestCounter = 0;
    }
    BXVector3 centre;
    mRotation.GetAnchor().GetPos(centre);
    BXVector3 end = start;
    if (mRotation.IsCurrentRotationFinite()) {
        mRotation.SimulateRotation(end, kManeuverTestTime);
    } else if (PredHasComponent(st.vRotationAxis)) {
        end.Rotate(st.vRotationAxis, kTurnStepTest);
    }
    mRequest.vCentre = centre;
    mRequest.vStart = start + centre;
    mRequest.vEnd = end + centre;
    mRequest.fRadius = mDistances.MaxDistance();
    mvLastCentre = centre;
    ++musTestCounter;
    mfLastStepX = sx, mfLastStepY = sy;
    return musTestCounter % 4;
}

bool CameraCollisionPredictionHelper::RefreshObstacleDetection(float distance) {
    const CameraRotationData& st = mRotation.GetState();
    if (std::fabs(st.fYawStep) < kPredTiny && std::fabs(st.fPitchStep) < kPredTiny) {
        ResetObstacle();
        return false;
    }
    const uint32_t k = ComputeObstacleTestData();
    // A new chain has found nothing yet, but the remembered distance and side stay in force until
    // its third test also comes up empty, so an obstacle is not forgotten between chains.
    if (k == 1) mucFound = 0;
    float hit = 0.0f;
    BXVector3 point;
    if (gpAPIPhysic != nullptr && gpAPIPhysic->TestArcCircleCollision(mRequest, hit, point)) {
        mucFound = 1;
        const float near = mpActivity != nullptr ? mpActivity->fNearPlaneRadius : 0.0f;
        if (hit - near < mfObstacleDistance) {
            mvObstacleOffset = point - mvLastCentre;
            mfObstacleDistance = hit - near;
            if (near > 0.0f && mfObstacleDistance != 0.0f) mvObstacleOffset *= near / mfObstacleDistance;
        }
    }
    if (mucFound != 0) {
        // The cross product points the way the camera is turning, so a positive dot product means
        // the obstacle lies ahead of the turn and not behind it.
        mucTurningSide = st.vDirection.Cross(st.vRotationAxis) * mvObstacleOffset > 0.0f ? 1 : 0;
        mfApproach = mfObstacleDistance != 0.0f ? (st.vDirection * distance) * (mvObstacleOffset * (1.0f / mfObstacleDistance)) : FLT_MAX;
    } else if (k == 3) {
        ResetObstacle();
    }
    return mucTurningSide != 0 && distance >= mfObstacleDistance + 0.04f;
}

bool CameraCollisionPredictionHelper::ReduceLengthByInterpolation(float& distance) const {
    const CameraRotationData& st = mRotation.GetState();
    const float a = MathUtil::Get3DVectorAngle(st.vPrevDirection, mvObstacleOffset);
    const float b = MathUtil::Get3DVectorAngle(st.vDirection, mvObstacleOffset);
    // The distance shrinks by the share of the angle covered since the last direction: from 5 with
    // the obstacle at 3, angles of 0.2 before and 0.15 now take off a quarter of 2 and give 4.5.
    // With either angle at zero the obstacle's distance is taken at once.
    if (std::fabs(a) > kPredTiny && b > kPredTiny) {
        distance -= (distance - mfObstacleDistance) * (a - b) / a;
    } else {
        distance = mfObstacleDistance;
    }
    return true;
}

bool CameraCollisionPredictionHelper::ReduceLengthByIntersectingProportions(float& distance) const {
    const CameraRotationData& st = mRotation.GetState();
    RayIntesectionData a, b;
    a.vOrigin = BXVector3();
    a.vDirection = st.vDirection * distance;
    b.vOrigin = mvObstacleOffset;
    // The second ray runs from the obstacle to the camera's previous position. Where it crosses
    // the current direction, fT is the fraction of the distance to keep: 0.8 turns 5 into 4, and 1
    // or more needs no shortening.
    b.vDirection = st.vPrevDirection * distance - mvObstacleOffset;
    if (!MathUtil::TestRayIntersection(a, b) || a.fT >= 1.0f) return false;
    distance *= a.fT;
    return true;
}

bool CameraCollisionPredictionHelper::ManageRotationPullAway(float& distance) const {
    const CameraRotationData& st = mRotation.GetState();
    const float maximum = mDistances.MaxDistance();
    if (!(mDistances.mfRotationPullAway > 0.0f) || !(distance < std::fmin(mDistances.mfSafeDistance, maximum))) return false;
    if (std::fabs(st.fYawStep) < kPredTiny && std::fabs(st.fPitchStep) < kPredTiny) return false;
    float room = maximum - distance;
    // When turning towards an obstacle the distance may grow only up to it; beyond it the room is
    // negative and nothing is added.
    if (mucTurningSide != 0) room = std::fmin(room, mfObstacleDistance - distance);
    if (!(room > 0.0f)) return false;
    const float amount = (st.vDirection * distance - st.vPrevDirection * distance).Length() * mDistances.mfRotationPullAway;
    distance += std::fmin(amount, room);
    return true;
}

bool CameraCollisionPredictionHelper::ManageDisplacementPullAway(float& distance) const {
    const BXVector3& disp = mRotation.GetAnchorDisplacement();
    const float room = mDistances.MaxDistance() - distance;
    if (!(mDistances.mfDisplacementPullAway > 0.0f) || !PredHasComponent(disp) || !(room > 0.0f)) return false;
    // Movement along the direction counts whichever way it goes, and movement square to it adds
    // nothing.
    const float amount = std::fabs(disp * mRotation.GetState().vDirection) * mDistances.mfDisplacementPullAway;
    distance += std::fmin(amount, room);
    return true;
}

bool CameraCollisionPredictionHelper::ManageTimeBasedPullAway(float& distance) {
    const float room = std::fmin(mDistances.mfSafeDistance, mDistances.MaxDistance()) - distance;
    if (!(mDistances.mfTimePullAwaySpeed > 0.0f) || !(room > 0.0f)) return false;
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(DeltaTypes_e(2)) : 0.0f;
    // The ramp is 0 right after a shortening, so the pull-away starts from nothing and reaches
    // full speed after one second.
    distance += std::fmin(mDistances.mfTimePullAwaySpeed * mfPullAwayRamp * dt, room);
    if (mfPullAwayRamp < 1.0f) mfPullAwayRamp = std::fmin(mfPullAwayRamp + dt, 1.0f);
    return true;
}

bool CameraCollisionPredictionHelper::AdjustDistance(float& distance) {
    unsigned flags = 0;
    const bool maneuver = mRotation.GetCurrentManeuverFlags(flags) != 0;
    // With bit 0 set a maneuver skips the arc test altogether, and with bit 1, checked below, the
    // pull-aways.
    if (!(maneuver && (flags & 1) != 0) && RefreshObstacleDetection(distance)) {
        if (mfObstacleDistance >= distance || mfApproach <= -0.5f) return false;
        mfPullAwayRamp = 0.0f;
        return mfApproach >= 0.1f ? ReduceLengthByIntersectingProportions(distance) : ReduceLengthByInterpolation(distance);
    }
    if (maneuver && (flags & 2) != 0) return false;
    const bool displaced = ManageDisplacementPullAway(distance);
    const bool rotated = ManageRotationPullAway(distance);
    if (displaced || rotated) mfPullAwayRamp = 1.0f;
    const bool timed = ManageTimeBasedPullAway(distance);
    return displaced || rotated || timed;
}

float CameraCollisionPredictionHelper::GetSafeDistanceRatio(float x) const {
    const float range = mDistances.MaxDistance() - mDistances.mfSafeDistance;
    // A degenerate range (maximum not above safe): all or nothing at the maximum, no division.
    if (!(range > 0.0f)) return x >= mDistances.MaxDistance() ? 1.0f : 0.0f;
    // Safe 3 and maximum 5 give 0.5 at 4 and 0 at 3 or less; beyond the maximum the ratio goes
    // above 1.
    return std::fmax(0.0f, (x - mDistances.mfSafeDistance) / range);
}
