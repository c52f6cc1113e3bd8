// Where an orbiting camera looks from: a yaw and a pitch around the camera's anchor, turned each
// frame by one of four modes (natural: swinging in behind the moving anchor; manual: the camera
// stick; idle: the manual turn coasting to a stop after release; maneuver: a scripted turn toward
// a direction, such as the reset behind the hero). The result is the unit direction from the
// anchor toward the camera, offset so the anchor sits at a chosen point of the screen. Settings
// come from parameter blocks (a blob with its size word first; fields from byte 12). Main thread.
#pragma once

#include <cfloat>
#include <cstdint>

#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"

class LoosePositionHelper;

namespace Enums {
enum CameraRotationAxis_e : uint32_t {
    kCameraRotationAxis_Keep = 0,
    kCameraRotationAxis_Pitch = 1,
    kCameraRotationAxis_Yaw = 2,
    kCameraRotationAxis_Both = 3,
};
}  // namespace Enums

struct CameraRotationData {
    enum Mode_e : uint8_t { kMode_Natural = 0, kMode_Maneuver = 1, kMode_Manual = 2, kMode_Idle = 3 };
    uint8_t ucMode = kMode_Natural;
    float fModeTime = 0.0f;
    BXVector3 vRotationAxis;
    float fStickX = 0.0f, fStickY = 0.0f;
    float fYaw = 0.0f, fPitch = 0.0f;
    float fYawStep = 0.0f, fPitchStep = 0.0f;
    BXVector3 vDirection;
    BXVector3 vBackAxis;
    BXVector3 vPrevDirection;
    BXVector3 vOffset;
};

struct CameraRotationManeuverData {
    enum : uint32_t { kFlag_HasOffset = 0x4, kFlag_CountsAsIdle = 0x8 };
    BXVector3 vDirection;
    float fYawSpeed = 0.0f;
    float fPitchSpeed = 0.0f;
    ResourceHandle hCurve = kInvalidResourceHandle;
    float fDuration = FLT_MAX;
    uint32_t uiFlags = 0;
};

struct CameraRotationManeuverWorkData : CameraRotationManeuverData {
    float fStartYaw = 0.0f;
    float fStartPitch = 0.0f;
};

class CameraRotationHelper {
public:
    static constexpr float kDefaultPitchLimit = 1.4137167f;
    static constexpr float kIdleToNatural = 2.0f;
    static constexpr float kNaturalMaxTurn = 2.8797901f;

    explicit CameraRotationHelper(const LoosePositionHelper& anchor);

    void SetPitchSettings(const void* block);
    void SetResetSettings(const void* block);
    void SetInertiaSettings(const void* block);
    void SetRotationSpeed(const void* block, ResourceHandle naturalCurve);
    void SetScreenPositionSettings(const void* block, float halfFov, float aspect);

    void CaptureInitialBearings(const CameraActivityData* activity, Enums::CameraRotationAxis_e axis);
    const BXVector3* UpdateRotation(float dt);
    void TriggerManeuver(const CameraRotationManeuverData& m);
    void TriggerResetManeuver();
    void BreakManeuver();

    uint32_t GetCurrentManeuver(CameraRotationManeuverData& out) const;
    uint32_t GetCurrentManeuverFlags(unsigned& out) const;
    bool IsCurrentRotationIdle() const;
    bool IsCurrentRotationFinite() const;
    void GetResetBearing(BXVector2& out) const;
    static void ComputeBearingTo(BXVector2& out, const BXVector3& v);
    void SimulateRotation(BXVector3& v, float dt) const;
    static void ClampAngleToReferential(float& a, float ref);
    void RemoveOffsetsAndNormalize(BXVector3& v) const;
    bool ComputeRotation(CameraRotationData& d, float dt) const;
    void ApplyRotationAndOffsets(CameraRotationData& d) const;
    void FillForResetManeuver(CameraRotationManeuverWorkData& w) const;
    void ComputeManeuverDependantData(CameraRotationManeuverWorkData& w, float duration) const;
    void ComputeNaturalRotationSpeed(BXVector2& out) const;

    const CameraRotationData& GetState() const { return mState; }
    CameraRotationData& State() { return mState; }
    const BXVector3& GetDirection() const { return mState.vDirection; }
    const BXVector3& GetAnchorDisplacement() const { return mvAnchorDisplacement; }
    void SetAnchorDisplacement(const BXVector3& d) { mvAnchorDisplacement = d; }
    float GetManualYawSpeed() const { return mfManualYawSpeed; }
    float GetManualPitchSpeed() const { return mfManualPitchSpeed; }
    void SetManualSpeeds(float yaw, float pitch) { mfManualYawSpeed = yaw, mfManualPitchSpeed = pitch; }
    float GetMinPitch() const { return mfMinPitch; }
    const LoosePositionHelper& GetAnchor() const { return mAnchor; }
    float GetMaxPitch() const { return mfMaxPitch; }

private:
    void CheckRotationTypeChange(float dt);
    void ComputeNaturalRotation(CameraRotationData& d, float dt) const;
    void ComputeManualRotation(CameraRotationData& d, float dt) const;
    void ComputeIdleRotation(CameraRotationData& d, float dt) const;
    void ComputeManeuverRotation(CameraRotationData& d, float dt) const;
    float CurveAt(ResourceHandle curve, float x) const;
    float ScreenScale() const;
    GameObjHandle AnchorObject() const;

    CameraRotationData mState;
    CameraRotationManeuverWorkData mManeuver;
    float mfMinPitch, mfMaxPitch;
    float mfFixedNaturalPitch, mfPitchUnknown;
    uint32_t muiUseFixedNaturalPitch;
    float mfResetPitchOffset, mfResetYawOffset, mfResetDuration;
    ResourceHandle mhResetCurve;
    uint32_t muiResetAxes;
    ResourceHandle mhManualCurve, mhIdleCurve;
    float mfRampTime, mfIdleTime;
    float mfManualYawSpeed, mfManualPitchSpeed;
    float mfNaturalYawSpeed, mfNaturalPitchSpeed;
    float mfHorizontalYawSpeed, mfHorizontalPitchSpeed;
    float mfVerticalYawSpeed, mfVerticalPitchSpeed;
    float mfScreenOffsetX, mfScreenOffsetY, mfScreenScale;
    const LoosePositionHelper& mAnchor;
    BXVector3 mvAnchorDisplacement;
    BXVector3 mvAnchorReferencePos;
    ResourceHandle mhNaturalCurve;
    bool mbSpeedlessLogged;
};
