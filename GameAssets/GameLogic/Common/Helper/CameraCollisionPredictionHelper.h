// Shortens an orbiting camera's distance before its turn swings it into an obstacle (an arc test
// ahead of the rotation helper's turn) and lengthens it again afterwards at controlled rates
// (rotation, anchor displacement and time pull-aways). Works on the owner's rotation helper,
// distance settings and activity pointer. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Helper/DistanceHelper.h"

class CameraRotationHelper;

// The owner's distances: the animated distance (its wanted value is the maximum distance), then
// the safe distance and the pull-away factors of rotation and displacement and the time
// pull-away speed.
struct CameraDistanceSettings {
    DistanceHelper mDistance;
    float mfSafeDistance = 3.0f;
    float mfRotationPullAway = 0.5f;
    float mfDisplacementPullAway = 1.0f;
    float mfTimePullAwaySpeed = 0.0f;
    CameraDistanceSettings() : mDistance(5.0f, 0.0f) {}
    float MaxDistance() const { return mDistance.mfCurrent; }
};

class CameraCollisionPredictionHelper {
public:
    static constexpr float kTurnStepTest = 0.2617994f;
    static constexpr float kManeuverTestTime = 0.083f;

    CameraCollisionPredictionHelper(const CameraRotationHelper& rotation, const CameraDistanceSettings& distances,
                                    CameraActivityData* const& activity);

    // Whether the distance was changed.
    bool AdjustDistance(float& distance);
    float GetSafeDistanceRatio(float x) const;

    bool RefreshObstacleDetection(float distance);
    uint32_t ComputeObstacleTestData();
    bool ReduceLengthByInterpolation(float& distance) const;
    bool ReduceLengthByIntersectingProportions(float& distance) const;
    bool ManageRotationPullAway(float& distance) const;
    bool ManageDisplacementPullAway(float& distance) const;
    bool ManageTimeBasedPullAway(float& distance);

    float GetObstacleDistance() const { return mfObstacleDistance; }
    float GetPullAwayRamp() const { return mfPullAwayRamp; }
    bool IsObstacleFound() const { return mucFound != 0; }

private:
    void ResetObstacle();

    const CameraRotationHelper& mRotation;
    CameraActivityData* const& mpActivity;
    const CameraDistanceSettings& mDistances;
    float mfPullAwayRamp;
    BXVector3 mvObstacleOffset;
    float mfLastStepX, mfLastStepY;
    float mfObstacleDistance;
    float mfApproach;
    uint16_t musTestCounter;
    uint8_t mucTurningSide;
    uint8_t mucFound;
    TestArcCircleCollisionInputData mRequest;
    BXVector3 mvLastCentre;
};
