// The fight camera: a third-person camera that detects an opponent (the anchor's combat target),
// zooms out with the opponent's distance between a resting and a combat distance, and turns
// toward the opponent when it leaves the view. Stick input holds zooming and turning for their
// hold times. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/Camera3rd.h"

class Camera3rdCombat : public Camera3rd {
public:
    static constexpr float kZoomThreshold = 0.5f;

    explicit Camera3rdCombat(void* paramData);
    ~Camera3rdCombat() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void AdjustLoosenessRatio(float ratio) override;

    void RefreshDetectedObj(float dt);
    void AdjustZoomDistance(bool snap);
    // The zoom distance for a detected distance: the resting distance at or below the range
    // minimum, the combat distance at or beyond the maximum, linear between.
    float ZoomFor(float detected) const;

    bool IsDetected() const { return mucDetected != 0; }
    float GetDetectedDistance() const { return mfDetectedDistance; }

private:
    uint32_t muiDetectionMode;
    float mfZoomSpeed;
    float mfCombatDistance;
    float mfTurnHoldTime;
    float mfZoomHoldTime;
    float mfRangeMin;
    float mfRangeMax;
    uint8_t mucZoomOnDetection;
    uint8_t mucTurnTowardDetection;
    uint8_t mucSkipViewTest;
    BXVector3 mvAnchorSphereCentre;
    float mfAnchorSphereRadius;
    BXVector3 mvDetectedPos;
    float mfDetectedRadius;
    float mfDetectedDistance;
    DistanceHelper mRestingDistance;
    float mfTurnHoldTimer;
    float mfZoomHoldTimer;
    uint8_t mucDetected;
};
