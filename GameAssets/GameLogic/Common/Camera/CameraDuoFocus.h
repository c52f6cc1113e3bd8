// A level camera framing two subjects at once: the hero and a second object (as a rule the
// hero's combat target). It picks a zoom track, a direction from the hero across the line
// between the two on the side the current view looks from, and slides along it: out when a
// subject leaves a fraction of the screen, in when both fit, never past the first obstacle nor
// nearer than a minimum. It looks at a point between the two. The track may orbit about world
// up and a side axis and drift along the side axis. It accepts registration only with a track.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"

class CameraDuoFocus : public BaseCameraControllerVK3380 {
public:
    static constexpr float kCastRadius = 0.25f;

    explicit CameraDuoFocus(void* paramData);
    ~CameraDuoFocus() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;

    // The other point minus the hero point at their camera bones; false (other subject cleared)
    // without a living other subject.
    bool GetFocusVector(BXVector3& out);
    // The bounding spheres and camera bones of both subjects, then the focus vector ahead by the
    // other subject's velocity.
    bool GetEstimatedFocusVector(BXVector3& out);
    // The distance along the track the level leaves for `wanted` (the minimum at least).
    float GetAvailableDistance(float wanted) const;
    void ComputeZoomTrackUnitVector(const BXVector3& focus);
    // The larger screen fraction either subject needs against the framing fraction.
    float GetMinimalFramingFactor() const;

    const BXVector3& GetZoomTrack() const { return mvTrack; }
    const BXVector3& GetSideAxis() const { return mvSideAxis; }
    float GetDistance() const { return mfDistance; }
    void SetDistance(float d) { mfDistance = d; }
    float GetSideSign() const { return mfSideSign; }
    GameObjHandle GetOther() const { return mhOther; }

private:
    BXVector3 BonePoint(GameObjHandle object, uint32_t bone) const;
    // The room along the track up to the maximum distance (a sphere cast from the hero point).
    float FreeDistance() const;
    // Both subjects alive; otherwise the other subject is cleared.
    bool SubjectsAlive(GameObjHandle hero);

    float mfFraming;
    float mfLookFraction;
    float mfMinDistance;
    float mfMaxDistance;
    float mfHeroRadiusScale;
    float mfSideOrbitSpeed;
    float mfInitialPitch;
    float mfUpOrbitSpeed;
    float mfInitialYaw;
    float mfSideDriftSpeed;
    float mfInitialSideOffset;
    float mfZoomInRate;
    float mfZoomOutRate;
    BXMatrix3 mViewOri;
    BXVector3 mvCamPos;
    BXVector3 mvTrack;
    BXVector3 mvSideAxis;
    BXVector3 mvHeroPoint;
    BXVector3 mvOtherPoint;
    GameObjHandle mhOther;
    uint32_t muiHeroBone;
    uint32_t muiOtherBone;
    float mfHeroRadius;
    float mfOtherRadius;
    float mfDistance;
    float mfSideSign;
    float mfSideOffset;
};
