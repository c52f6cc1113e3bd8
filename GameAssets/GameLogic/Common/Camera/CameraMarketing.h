// The marketing camera: on kMsg_MarketingCameraRegister it registers itself (priority 20,
// layer 2) with the controlled universe's camera manager; each time it becomes active after
// that it takes over the view on screen and from then on moves that view with the hero's
// position without ever turning it. Its constructor kills its own object, so one placed in a
// level is gone as soon as it is built. Main thread. Log channel camera (captured view).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"

class CameraMarketing : public BaseCameraControllerVK3380 {
public:
    static constexpr uint32_t kPriority = 20;
    static constexpr uint32_t kLayer = 2;
    enum : uint8_t { kFlag_Capture = 0x01, kFlag_Option = 0x02 };

    explicit CameraMarketing(void* paramData);
    ~CameraMarketing() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    // Slots added here, in order.
    virtual void AttachToTarget();
    virtual void UpdatePosAndOri();

    uint8_t GetFlags() const { return mucFlags; }
    const BXMatrix3& GetAttachFrame() const { return mAttachFrame; }
    const BXVector3& GetCameraPos() const { return mvCameraPos; }
    const BXVector3& GetCameraUp() const { return mvCameraUp; }
    const BXVector3& GetCameraAt() const { return mvCameraAt; }
    float GetYaw() const { return mfYaw; }
    float GetPitch() const { return mfPitch; }
    float GetRoll() const { return mfRoll; }

private:
    BXMatrix3 mAttachFrame;
    BXVector3 mvAnchorPosition;
    BXMatrix3 mAnchorOri;
    BXVector3 mvCameraPos;
    BXVector3 mvCameraSide;
    BXVector3 mvCameraUp;
    BXVector3 mvCameraAt;
    float mfOffsetSide;
    float mfOffsetUp;
    float mfOffsetAt;
    float mfYaw;
    float mfPitch;
    float mfRoll;
    uint8_t mucFlags;
};
