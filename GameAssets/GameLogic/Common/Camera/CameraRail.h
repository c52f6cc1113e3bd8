// A level camera riding a spline (the rail): each frame the rail's point nearest the hero,
// pushed back along the hero's facing, kept within a maximum distance of him and out of walls by
// a sphere cast, looking at a point fixed in the hero's own frame. Its blend-in is a straight
// move from the previous view eased by the transition curve. Holding the camera stick can hand
// the view to a delegate camera. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Common/Camera/CameraDelegate.h"

class CameraRail : public BaseCameraControllerVK3380 {
public:
    static constexpr float kCastRadius = 0.25f;
    static constexpr float kLowestFloat = camdelegate::kLowestFloat;

    explicit CameraRail(void* paramData);
    ~CameraRail() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void OnUnregistered() override;
    void EnterTransition(CamTransition* t) override;
    int32_t UpdateTransition(float dt, CamTransition* t) override;

    // The wanted position corrected against the level; updates the collision distance ratio.
    BXVector3 HandlePhysicCollision(const BXVector3& wanted, float dt);
    using BaseCameraControllerVK3380::HandlePhysicCollision;
    void InterpolateDistanceRatio(float limit, float dt);
    void GetDelegateRegistrationInfo(RegisterCamData& out) const;
    bool CheckDelegateKickInConditions(float dt);

    float GetCollisionRatio() const { return mfUnknown; }
    void SetCollisionRatio(float r) { mfUnknown = r; }
    float GetStickHoldTimer() const { return mHandOver.fStickHoldTimer; }
    GameObjHandle GetRail() const { return mhRail; }

private:
    // The look point in the anchor's axes.
    BXVector3 LookPoint(const BXMatrix3& axes, const BXVector3& a) const;
    void ReadAnchor(BXMatrix3& axes, BXVector3& a) const;
    BXVector3 WantedUp() const;
    // The rail's point nearest `a`; false (logged once) when the rail has no usable point.
    bool NearestRailPoint(const BXVector3& a, BXVector3& out);

    GameObjHandle mhRail;
    float mfRailTransitionTime;
    camdelegate::HandOver mHandOver;
    GameObjHandle mhDelegate;
    bool mbNoRailLogged;
};
