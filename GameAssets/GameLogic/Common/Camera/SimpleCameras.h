// Five small camera controllers:
// - Camera1st: the view from the controlled player's first-person bone.
// - CameraFollowBone: a camera fixed to a bone of an object named by its block (or given by
//   kMsg_SetFocusTarget), optionally kept out of walls from the player's picture-in-picture
//   bone.
// - CameraEndCutscene: holds the view a cutscene ended on until the camera stick moves, the
//   hero acts (kMsg_UnregisterWhenActing) or kMsg_EndCutsceneRelease arrives.
// - CameraShoulder: a third-person camera whose pose is a fixed over-the-shoulder framing
//   locked to the anchor's heading (the stick turns its angles but not the pose).
// - CameraPiPFocus: the picture-in-picture view's third-person camera, turned by a fixed yaw
//   offset (one for wide screens, one for 1.6 screens) and a pitch offset.
// The player's camera bones are the object's origin (255) until the hero reports bones.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Common/Camera/Camera3rd.h"

class Camera1st : public BaseCameraControllerVK3380 {
public:
    explicit Camera1st(void* paramData);
    ~Camera1st() override;
    void Init() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;
    void ExitTransition() override;
    void GetPointOfInterestPos(BXVector3& out) const override;
};

class CameraFollowBone : public BaseCameraControllerVK3380 {
public:
    explicit CameraFollowBone(void* paramData);
    ~CameraFollowBone() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void UpdateActiveOut(float dt) override;
    void OnUnregistered() override;
    void GetPointOfInterestPos(BXVector3& out) const override;
    using BaseCameraController::HandlePhysicCollision;
    virtual void HandlePhysicCollision(float dt, float rate, const BXVector3& from, BXVector3& pos);

    GameObjHandle GetAnchor() const { return mhAnchor; }
    uint32_t GetAnchorBone() const { return muiAnchorBone; }
};

class CameraEndCutscene : public BaseCameraControllerVK3380 {
public:
    static constexpr float kStickRelease = 1e-6f;

    explicit CameraEndCutscene(void* paramData);
    ~CameraEndCutscene() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void HandleTransitionPhysicCollision(float dt, const BXVector3& from, BXVector3& pos, float& ratio) override;
    void HandlePhysicCollision(float dt, float rate, const BXVector3& from, BXVector3& pos, float& ratio) override;

private:
    // Unregisters the camera from the controlled player's camera manager (once per activity).
    void Release();
    bool mbReleased;
};

class CameraShoulder : public Camera3rd {
public:
    explicit CameraShoulder(void* paramData);
    ~CameraShoulder() override;
    void Update3rdPosOri(float yaw, float pitch, float roll, BXVector3& pos, BXMatrix3& ori) override;
};

class CameraPiPFocus : public Camera3rd {
public:
    static constexpr float kWideAspect = 1.7777778f;
    static constexpr float kNarrowAspect = 1.6f;

    explicit CameraPiPFocus(void* paramData);
    ~CameraPiPFocus() override;
    void Init() override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void UpdateActiveOut(float dt) override;

    // The yaw offset for a screen of that aspect ratio (negative: no live render camera): the
    // 1.6 screen's own, every other ratio the wide screen's.
    float YawOffsetFor(float aspect) const;

private:
    void TakePlayer();
    float mfLoggedAspect;
};
