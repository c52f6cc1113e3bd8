// A level camera that frames the hero (its anchor) in the foreground and a focus target beyond
// him: it stands behind a pivot above the hero, on the far side from the target, and looks at a
// point near the target. How far, how high, how wide and how fast it turns depends on the
// horizontal pivot-to-target distance through a distance-keyed table of settings. Its pitch to
// the target is held between limits, the stick may look around within limits, and holding the
// stick hands the view to a delegate camera (or drops this camera until the stick has been left
// alone). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Common/Helper/CameraMoveHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"

namespace ParamDescBlocks {
// One entry of the focus camera's distance-keyed table (angles in degrees in the block; radians
// once GetParamsByDistance has produced it).
struct CameraFocusSubParamsArgs {
    static constexpr uint32_t kBytes = 60;
    uint32_t auiHeader[3] = {0, 0xFFFFFFFFu, 0};
    BXVector3 vCameraOffset;  // side, up, forward
    BXVector3 vTargetOffset;  // side, world up, forward
    float fDistanceKey = 0.0f;
    float fCameraDistance = 0.0f;
    float fLookSpeed = 0.0f;
    float fMaxYaw = 0.0f;
    float fMaxPitch = 0.0f;
    float fFieldOfView = 0.0f;
};
}  // namespace ParamDescBlocks

class CameraFocus : public BaseCameraControllerVK3380 {
public:
    using SubParams = ParamDescBlocks::CameraFocusSubParamsArgs;
    static constexpr float kMoveSpeed = 90.0f;
    static constexpr float kTransitionMoveSpeed = 10000.0f;
    static constexpr float skfLoosenessTargetDriftMaxRatioSpan = 7.0f;

    explicit CameraFocus(void* paramData);
    ~CameraFocus() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    void OnUnregistered() override;
    void EnterTransition(CamTransition* t) override;
    int32_t UpdateTransition(float dt, CamTransition* t) override;
    void ExitTransition() override;
    // Slot added here.
    virtual bool CheckDelegateKickInConditions(float dt);

    void SetFocusTarget(GameObjHandle target, uint32_t bone);
    void ComputeCamInfo(BXVector3& camPos, BXVector3& lookPos, SubParams& sub, float dt);
    // The table's entry for a distance (copied below the first key and above the last, blended
    // between); false when the table is empty (out untouched).
    bool GetParamsByDistance(float distance, SubParams& out) const;
    void HandlePhysicCollision(BXVector3& camPos, float dt);
    using BaseCameraControllerVK3380::HandlePhysicCollision;
    void GetDelegateRegistrationInfo(RegisterCamData& out) const;
    void CheatTargetPosition(BXVector3& target, const BXVector3& pivot, float dt);
    void ClampOffsetAngle(BXVector2& offset, const BXMatrix3& axes, const BXVector3& camPos) const;
    // The number of table entries that lie whole inside the block.
    uint32_t EntryCount() const;

    const BXVector2& GetLookOffset() const { return mvLookOffset; }
    void SetLookOffset(const BXVector2& v) { mvLookOffset = v; }
    float GetStickHoldTimer() const { return mfStickHoldTimer; }
    float GetLastFov() const { return mfLastFov; }
    float GetDefaultFov() const { return mfDefaultFov; }
    bool IsDelegateRegistered() const { return mbDelegateRegistered; }
    bool IsAnchorFixed() const { return mbAnchorFixed; }
    const LoosePositionHelper& GetFocusHelper() const { return mFocusTarget; }
    const CameraMoveHelper& GetMoveHelper() const { return mMoveHelper; }
    const BXVector3& GetPreviousTargetOffset() const { return mvPreviousTargetOffset; }

private:
    bool ReadEntry(uint32_t index, SubParams& out) const;
    float EntryFov(const SubParams& e) const;
    void SendReported(uint32_t message);
    bool Suppressed() const;

    uint32_t muiOwnPriority;
    uint32_t muiOwnLayer;
    CameraMoveHelper mMoveHelper;
    BXVector2 mvLookOffset;
    float mfStickHoldTimer;
    float mfDefaultFov;
    float mfLastFov;
    uint32_t muiFovPriority;
    BXVector3 mvPreviousTargetOffset;
    bool mbDelegateRegistered;
    LoosePositionHelper mFocusTarget;
    bool mbAnchorFixed;
    GameObjHandle mhFovLens;
    bool mbEmptyLogged;
};
