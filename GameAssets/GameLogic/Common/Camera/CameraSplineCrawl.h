// The crawl spline camera, used while the hero crawls along a confined path: the hero's code
// gives it the spline, the crawl surface's up vector, a follow speed and, node by node, the
// camera settings to blend toward. The camera runs along the spline at most at the follow speed
// (it jumps when it lags four steps or more), looks ahead along it, turns its heading smoothly
// (at a limited rate when the heading is near vertical) and places itself by back distance,
// height, side offset and pitch, each blended between the settings of two nodes. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"

class CameraSplineCrawl : public BaseCameraControllerVK3380 {
public:
    static constexpr float kLookAhead = 5.0f;
    static constexpr float kHeadingBlendRate = 2.3561945f;  // per second
    static constexpr float kVerticalTurnRate = 2.268928f;   // 130 degrees per second
    static constexpr float kVerticalCosine = 0.9f;
    static constexpr float kSpeedFactor = 1.2f;
    static constexpr float kCollisionRate = 0.5f;

    // A crawl camera settings block's values (pitch in radians).
    struct Settings {
        float fBack = 0.0f;
        float fHeight = 0.0f;
        float fSide = 0.0f;
        float fPitch = 0.0f;
    };

    explicit CameraSplineCrawl(void* paramData);
    ~CameraSplineCrawl() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void UpdateActiveOut(float dt) override;
    void ExitActive() override;
    void ExitTransition() override;

    // The settings block named by the 16-bit self-relative reference at `reference` inside a
    // parameter block (height at 12, back distance at 16, pitch in degrees at 20, side offset at
    // 24 of the settings); false when the reference is 0, out of the block or a value is not
    // finite.
    static bool ReadSettings(const void* block, uint32_t reference, Settings& out);
    // A spline node's settings: the node data's reference at 12, present when the word at 20 is
    // nonzero.
    static bool ReadNodeSettings(const void* nodeData, Settings& out);
    // The camera's new distance along the spline toward the hero's w: one step when it lags by
    // more than one step and less than four, else (also backward) w itself.
    static float Advance(float current, float w, float step);
    // One frame of the heading toward the spline direction d: blended at kHeadingBlendRate; a
    // near-vertical heading takes the surface up and turns at kVerticalTurnRate until within
    // 0.001 rad. Returns the up vector of the orientation.
    static BXVector3 StepHeading(BXVector3& heading, bool& turning, const BXVector3& d, const BXVector3& surfaceUp, float dt);
    // Progress through the section: 1 - |node - current| / span, in [0, 1] (1 for no span).
    static float SectionProgress(float node, float current, float span);

    void UpdateWantedPosAndOriCam(float dt);

    GameObjHandle GetSpline() const { return mhSpline; }
    float GetFollowSpeed() const { return mfFollowSpeed; }
    float GetCurrentDistance() const { return mfCurrentDistance; }
    float GetNodeDistance() const { return mfNodeDistance; }
    float GetSectionSpan() const { return mfSectionSpan; }
    float GetProgress() const { return mfProgress; }
    const BXVector3& GetSurfaceUp() const { return mvSurfaceUp; }
    const BXVector3& GetHeading() const { return mvHeading; }
    bool IsHeadingTurning() const { return mbHeadingTurning; }
    const Settings& GetTargetSettings() const { return mTarget; }
    const Settings& GetStartSettings() const { return mStart; }

private:
    float SplineLength() const;
    void SendReported(uint32_t message) const;

    bool mbHeadingTurning;
    float mfFollowSpeed;
    float mfCurrentDistance;
    float mfNodeDistance;
    float mfSectionSpan;
    BXVector3 mvHeading;
    BXVector3 mvPosition;
    BXMatrix3 mOri;
    BXVector3 mvSurfaceUp;
    Settings mTarget;
    Settings mStart;
    float mfLookAhead;
    float mfProgress;
    GameObjHandle mhSpline;
};
