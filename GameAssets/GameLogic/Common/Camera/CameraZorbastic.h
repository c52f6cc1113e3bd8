// An orbit camera: the rotation helper turns the view around the anchor (stick, idling, resets,
// scripted turns), the collision prediction helper shortens the distance ahead of obstacles, and
// the camera keeps a line of sight from the anchor to itself: a blocked line pulls it in, and a
// deep blockage while the view is idle turns it round the obstacle toward the last clear line
// of sight (a retrieval, finished quickly once the sight is clear). Main thread. Log channel
// camera (retrieval).
#pragma once

#include <cstdint>

#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Common/Helper/CameraCollisionPredictionHelper.h"
#include "GameAssets/GameLogic/Common/Helper/CameraRotationHelper.h"

class CameraZorbastic : public BaseCameraControllerVK3380 {
public:
    static constexpr float kRetrievalDepth = 0.3f;
    static constexpr float kRetrievalFraction = 0.9f;
    static constexpr float kRetrievalFinish = 0.25f;
    static constexpr uint32_t kRetrievalFlags = 13;
    static constexpr uint32_t kRoutingHeaderBytes = 8;

    explicit CameraZorbastic(void* paramData);
    ~CameraZorbastic() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void AnchorToObj() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;

    bool DoLOSCheck(BXVector3& pos);
    void SetPositionAndOrientation();
    void KeepInEnvironmentSimple(BXVector3& pos);
    bool TryStartLOSRetrievalManeuver(BXVector3& pos);
    bool TryKeepInEnvironmentDuringLOSRetreival(BXVector3& pos);
    void SetLOSRetrievalManeuver();
    void CheckLOSRetrieval();

    CameraRotationHelper& Rotation() { return mRotation; }
    const CameraDistanceSettings& GetDistanceSettings() const { return mDistances; }
    float GetCameraDistance() const { return mfCameraDistance; }
    float GetRetrievalRatio() const { return mfRetrievalRatio; }
    bool IsLineOfSightClear() const { return mucClear != 0; }
    bool IsDistanceAnimating() const { return mucDistanceAnimating != 0; }

private:
    const void* SettingsBlock(uint32_t offset) const;
    bool Cast(const BXVector3& from, const BXVector3& delta, PSRayIntersectionOut& out) const;

    CameraDistanceSettings mDistances;
    CameraRotationHelper mRotation;
    CameraCollisionPredictionHelper mPrediction;
    uint32_t muiInitialAxes;
    BXVector3 mvLastClearOrigin;
    BXVector3 mvLastClearDirection;
    PSRayIntersectionIn mRay;
    PSRayIntersectionOut mRayOut;
    float mfRetrievalRatio;
    float mfCameraDistance;
    float mfLastDistanceChange;
    uint8_t mucClear;
    uint8_t mucDistanceAnimating;
};
