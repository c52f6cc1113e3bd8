// The third-person gameplay camera: orbits behind its anchor (the camera manager's focus
// object) at a distance, a height and a shoulder offset from its parameter block. The camera
// stick turns it; with the stick idle it swings back behind the anchor's motion and returns
// to its resting pitch. It pulls in along its view axis out of walls (resting half a second
// after a push before recovering), looks ahead where the player steers, banks while turning,
// and takes requests to look at points, recentre, track an object and change its distance.
// Subclasses override single steps through its own virtual operations. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Main/Helper/DistanceHelper.h"

// The tracking request as kMsg_CameraTrackObject carries it after its routing header (21
// bytes, read field by field).
struct Camera3rdTracking {
    float fPitchFromVertical;
    float fYawOffset;
    float fSpeed;
    float fTimeLeft;  // the largest float: inactive
    GameObjHandle hObject;
    uint8_t ucStopOnInput;
};

class Camera3rd : public BaseCameraControllerVK3380 {
public:
    // Option bits of the parameter block.
    enum : uint8_t {
        kOptAttachYaw = 0x01,
        kOptAttachRestingPitch = 0x02,
        kOptShoulderSide = 0x04,
        kOptTransitionDistance = 0x08,
        kOptTransitionOffsets = 0x10,
        kOptWorldUp = 0x20,
        kOptNoYawFollowStill = 0x40,
        kOptNoPitchReturnStill = 0x80,
    };
    // SetWantedAt flags.
    enum : uint32_t {
        kWantKeepPitch = 0x1,
        kWantKeepYaw = 0x2,
        kWantBlend = 0x4,
        kWantRestingPitch = 0x8,
        kWantLockInput = 0x10,
        kWantRateFromTime = 0x20,
        kWantRateLarger = 0x40,
    };
    static constexpr uint32_t kRoutingHeaderBytes = 8;
    static constexpr float kPushRest = 0.5f;

    explicit Camera3rd(void* paramData);
    ~Camera3rd() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    void OnUnregistered() override;
    void EnterTransition(CamTransition* t) override;
    void HandleTransitionPhysicCollision(float dt, const BXVector3& from, BXVector3& pos, float& ratio) override;
    int32_t HandleAction(DoActionData* data) override;

    using BaseCameraController::HandlePhysicCollision;
    using BaseCameraController::UpdateTransition;

    // Slots added here, in order.
    virtual void UpdatePOIOffset();
    virtual void AttachToTarget();
    virtual void Update3rdPosOri(float yaw, float pitch, float roll, BXVector3& pos, BXMatrix3& ori);
    virtual void AdjustLoosenessRatio(float ratio);
    virtual void UpdateAutomaticRotationX(float dt);
    virtual void UpdateAutomaticRotationY(float dt);
    virtual void HandlePhysicCollision(float dt);
    virtual void ClampAngleX(float& yaw);
    virtual void AdjustForBanking(float dt);
    virtual void ManageUpReference();

    void SetWantedAt(BXVector3 dir, uint32_t flags, float speed, float time);
    bool UpdateInput(float dt);
    void UpdateTransition(float dt);
    void UpdateTracking(float dt);
    void UpdateCameraDistance(float dt);
    float CalculateCameraDistance(const BXVector3& pos, const BXMatrix3& ori, const BXVector3& offset) const;
    void ClampAngleY(float& pitch) const;
    void SetDirectionFromRefAndParamOffsets(const BXVector3& ref, float pitchFromVertical, float yawOffset, float speed);
    float GetXAngleToVectorFromRef(BXVector3 v) const;
    float GetYAngleToVectorFromRef(BXVector3 v) const;

    // Read access for tests and tools.
    float GetYaw() const { return mfYaw; }
    float GetPitch() const { return mfPitch; }
    float GetRoll() const { return mfRoll; }
    float GetRestingPitch() const { return -mfDefaultPitch; }
    float GetMinPitch() const { return mfMinPitch; }
    float GetMaxPitch() const { return mfMaxPitch; }
    float GetCurrentDistance() const { return mDistance.mfCurrent; }
    float GetWantedDistance() const { return mDistance.mfWanted; }
    float GetSideOffset() const { return mfSideOffset; }
    float GetTimeSincePush() const { return mfTimeSincePush; }
    bool IsBlending() const { return mucBlending != 0; }
    bool IsBlendLockingInput() const { return mucBlendLocksInput != 0; }
    uint8_t GetOptions() const { return mucOptions; }
    uint32_t GetFovPriority() const { return muiFovPriority; }
    const Camera3rdTracking& GetTracking() const { return mTracking; }
    const BXVector3& GetCameraPos() const { return mvCameraPos; }
    const BXMatrix3& GetCameraOri() const { return mCameraOri; }
    const BXVector3& GetAnchorVelocity() const { return mvAnchorVelocity; }
    const BXVector3& GetPoiOffset() const { return mvPoiOffset; }
    void SetAngles(float yaw, float pitch) { mfYaw = mfWantedYaw = yaw, mfPitch = mfWantedPitch = pitch; }

protected:
    static bool IsZero(const BXMatrix3& m);
    // The view axes (side, up, at) for yaw and pitch in the reference frame, rolled about at.
    void ViewAxes(float yaw, float pitch, float roll, BXMatrix3& ori) const;
    // A sphere cast of flags 4 from `from` along `delta`; the hit's fraction.
    bool CastToward(const BXVector3& from, const BXVector3& delta, float radius, GameObjHandle ignored, float& fraction) const;
    // The yaw toward w at `rate`: w brought within π of the yaw and reflected when it lies
    // behind (running toward the camera does not spin it round).
    void FollowYawToward(float w, float rate, float dt);
    // The anchor's velocity with or without its component along the reference up.
    BXVector3 AnchorVelocity() const;
    // Sends a query preset with `preset` to the anchor; the answer word.
    uint32_t AskAnchor(uint32_t message, uint32_t preset) const;

    // 1: the anchor frame.
    BXVector3 mvAnchorFramePos;
    BXMatrix3 mAnchorFrameOri;
    // 2: the output pose.
    BXVector3 mvCameraPos;
    BXMatrix3 mCameraOri;
    // 3
    BXVector3 mvAnchorVelocity;
    // 4
    DistanceHelper mDistance;
    // 5
    float mfRecoveryDistance;
    float mfRecoverySpeed;
    // 6
    float mfHeight;
    float mfHeightCollisionFactor;
    // 7
    float mfSideOffsetParam;
    float mfSideCollisionFactor;
    // 8, 9, 10
    float mfDefaultPitch;
    float mfTilt;
    float mfMinPitch;
    float mfMaxPitch;
    // 11
    float mfYawInputSpeed;
    float mfPitchInputSpeed;
    float mfYawInputAccel;
    float mfPitchInputAccel;
    // 12, 13, 14, 15, 16
    float mfCollisionValue;
    float mfYawFollowRate;
    float mfPitchReturnRate;
    float mfAttachYawOffset;
    float mfInputHoldTime;
    float mfBankAngle;
    float mfBankRate;
    // 17, 18, 19
    uint8_t mucOptions;
    uint32_t muiCameraBone;
    BXMatrix3 mReference;
    // 20
    float mfStartYaw, mfStartPitch, mfStartRoll;
    float mfWantedYaw, mfWantedPitch, mfWantedRoll;
    float mfYaw, mfPitch, mfRoll;
    // 21, 22, 23, 24, 25, 26
    float mfYawRate, mfPitchRate;
    float mfBlendProgress, mfBlendRate;
    float mfSideOffset;
    float mfBank;
    float mfInputHoldTimer;
    uint32_t muiFovPriority;
    // 27, 28
    Camera3rdTracking mTracking;
    uint8_t mucBlending;
    uint8_t mucHandOverReceived;
    uint8_t mucBlendLocksInput;
    uint8_t mucUseTargetBone;
    uint8_t mucKinematicAnchor;
    // 29, 30, 31, 32, 33
    BXVector3 mvPrevPoiOffset;
    BXVector3 mvPoiOffsetTarget;
    BXVector3 mvCollidedPos;
    uint8_t mucCollidedPosValid;
    float mfTimeSincePush;
    float mfSteerYawRate, mfSteerPitchRate;
    float mfLookAheadPullRatio;
    uint32_t muiLookAheadSegment;
};
