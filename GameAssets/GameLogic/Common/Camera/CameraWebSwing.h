// Two third-person cameras for moves that swing the hero:
// - CameraRubberBand: once its anchor starts moving, its wanted distance stretches out to a peak
//   and comes back along two cubic curves (once per activation or kMsg_Reset).
// - CameraWebSwing: the swing's camera. Its height follows the hero's vertical speed, the stick
//   held up or down opens the pitch limits for a while, the view rolls toward the swing's side
//   (kMsg_WebSwingCamSide) and the field of view widens with the hero's speed; the widened field
//   of view is posted to the lens every frame while active and cleared at unregistration.
// Main thread. Log channel camera (swing on|off).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/Camera3rd.h"

class CameraRubberBand : public Camera3rd {
public:
    explicit CameraRubberBand(void* paramData);
    ~CameraRubberBand() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;

    void UpdateRubberBand(float dt);

    float GetElapsed() const { return mfElapsed; }

protected:
    float mfControl2;  // byte 204
    float mfControl1;  // byte 208
    float mfStretchTime;
    float mfReturnTime;
    float mfPeakDistance;
    float mfStartDistance;
    float mfEndDistance;
    float mfElapsed;
};

class CameraWebSwing : public CameraRubberBand {
public:
    static constexpr float skfMaxVelConsidered = 400.0f;
    static constexpr float skfMaxAddedFOV = 0.2617994f;
    static constexpr float skfFOVIncreaseMaxSpeed = 0.43633232f;
    static constexpr float skfFOVDecreaseMaxSpeed = 0.08726646f;
    static constexpr float skfFOVClearTime = 1.5f;
    // The stick's vertical value above which the held pitch limits apply.
    static constexpr float kPitchStick = 0.1f;
    // The lowest pitch allowed after a swing (radians, looking down).
    static constexpr float kRestMinPitch = -1.134464f;
    // Radial blur of the swing: its priority and fade when cleared.
    static constexpr uint32_t kBlurPriority = 1;
    static constexpr float kBlurFade = 0.2f;

    explicit CameraWebSwing(void* paramData);
    ~CameraWebSwing() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    void OnUnregistered() override;
    void GetPointOfInterestPos(BXVector3& out) const override;

    void AdjustHeight(float dt);
    void AdjustMaxPitch(float dt);
    void AdjustTiltAngle(float dt);
    void AdjustFOV(float dt);
    // The field of view wanted for a hero speed over the lens's default (radians).
    static float TargetFOV(float base, const BXVector3& velocity);

    bool IsSwinging() const { return (mucFlags & 1) != 0; }
    float GetTilt() const { return mfTiltAngle; }
    float GetTiltTarget() const { return mfTiltTarget; }
    float GetHeight() const { return mfHeight; }
    float GetPitchHoldTimer() const { return mfPitchHoldTimer; }
    float GetFOVTime() const { return mfFOVTime; }
    float GetPostedFOV() const { return mfPostedFOV; }
    bool IsFOVControlActive() const { return mucFOVControl != 0; }

private:
    // The controlled player's linear velocity; zero when there is none or it is not finite.
    BXVector3 PlayerVelocity() const;
    float mfTiltTarget;  // degrees
    float mfTiltAngle;   // degrees
    float mfPitchHoldTimer;
    float mfFOVTime;
    float mfPostedFOV;
    uint8_t mucFlags;
    uint8_t mucFOVControl;
};
