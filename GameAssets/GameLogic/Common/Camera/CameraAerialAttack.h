// Two scripted cameras of the hero's moves, following the controlled player's object:
// - CameraAerialAttack: after a delay (a longer one when the view faces the hero) travels from
//   the current view along a cubic ease toward a point derived from the hero's aerial attack
//   (kMsg_GetAerialAttackPoint), looking ahead of the hero, then holds there.
// - CameraRunningStart: freezes the current view relative to the hero's root bone and carries
//   it along rigidly (a cut in, no collision by design).
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"

class CameraAerialAttack : public BaseCameraControllerVK3380 {
public:
    // The view faces the hero when its at axis and the hero's are opposed by this much.
    static constexpr float kFacingDot = -0.8f;

    explicit CameraAerialAttack(void* paramData);
    ~CameraAerialAttack() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;

    float GetDelay() const { return mfDelay; }
    float GetElapsed() const { return mfElapsed; }
    const BXVector3& GetStartPos() const { return mvStartPos; }
    const BXVector3& GetEndPos() const { return mvEndPos; }

private:
    float mfDelay;
    float mfSavedTransitionTime;
    float mfElapsed;
    BXVector3 mvStartPos;
    BXVector3 mvEndPos;
    BXVector3 mvStartAt;
    BXVector3 mvStartUp;
};

class CameraRunningStart : public BaseCameraControllerVK3380 {
public:
    static constexpr uint32_t kRootBone = 0;

    explicit CameraRunningStart(void* paramData);
    ~CameraRunningStart() override;
    void Init() override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    // This camera never avoids collisions.
    void HandleTransitionPhysicCollision(float dt, const BXVector3& from, BXVector3& pos, float& ratio) override;
    void HandlePhysicCollision(float dt, float rate, const BXVector3& from, BXVector3& pos, float& ratio) override;

    // The view's offset and axes in the root bone's frame.
    const BXVector3& GetOffset() const { return mvOffset; }
    const BXMatrix3& GetLocalAxes() const { return mLocalAxes; }

private:
    BXVector3 mvOffset;
    BXMatrix3 mLocalAxes;  // side, up, at
};
