// The two cameras of the hero's dash onto an opponent:
// - CameraWebStrike: frames the hero from behind one shoulder (the side the view was on, the
//   other one when a wall stands there) and looks at a point between the hero and the
//   opponent; a wall between the hero and the camera puts the camera back at the current view
//   (raised above the hero) with a slower transition. Its framing set depends on the upper
//   screen's shape; kMsg_WebStrikeFOVOn posts its field of view at its own priority.
// - CameraWebStrikeEvade: flies from the current view along a three-node curve to beside and
//   above the opponent in its duration, then stays there, looking between hero and opponent.
// Both follow the controlled player's object. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"

class CameraWebStrike : public BaseCameraControllerVK3380 {
public:
    static constexpr float kWideAspect = 1.7777778f;
    static constexpr float kNarrowWideAspect = 1.6f;
    // The shoulder ray's length, and where a hero without an opponent looks.
    static constexpr float kSideProbe = 2.0f;
    static constexpr float kNoOpponentAhead = 5.0f;
    static constexpr float kActiveTransitionTime = 1.0f;
    static constexpr float kBlockedTransitionTime = 1.5f;

    struct Framing {
        float fHeight;
        float fSideOffset;
        float fBackDistance;
        float fLookRatio;
        float fLookHeight;
    };

    explicit CameraWebStrike(void* paramData);
    ~CameraWebStrike() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;

    // The upper screen's aspect ratio picks the first framing set (1.6 or 1.7777778 exactly).
    static bool IsWideScreen(float aspect);

    const Framing& GetFraming() const { return mFraming; }
    bool IsWide() const { return mucWide != 0; }
    bool IsRightSide() const { return mucRightSide != 0; }
    uint32_t GetOwnPriority() const { return muiOwnPriority; }
    const BXVector3& GetOpponentPos() const { return mvOpponentPos; }
    const BXVector3& GetLookPoint() const { return mvLookPoint; }

private:
    Framing mFraming;
    float mfSavedTransitionTime;
    BXVector3 mvLookPoint;
    BXMatrix3 mCameraOri;
    BXVector3 mvViewVector;
    BXVector3 mvOpponentPos;
    BXVector3 mvCameraPos;
    uint8_t mucWide;
    uint8_t mucRightSide;
    GameObjHandle mhOpponent;
    float mfFov;
    float mfFovFade;
    uint32_t muiOwnPriority;
};

class CameraWebStrikeEvade : public BaseCameraControllerVK3380 {
public:
    static constexpr uint32_t kCurveSubdivisions = 30;
    static constexpr float kViewRayRadius = 0.25f;

    explicit CameraWebStrikeEvade(void* paramData);
    ~CameraWebStrikeEvade() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void ExitActive() override;

    GameObjHandle GetCurve() const { return mhCurve; }
    float GetCurveLength() const { return mfCurveLength; }
    float GetElapsed() const { return mfElapsed; }
    float GetLookHeight() const { return mfLookHeight; }
    const BXVector3& GetCameraPos() const { return mvCameraPos; }
    const BXVector3& GetOpponentPos() const { return mvOpponentPos; }
    bool IsRightSide() const { return mucRightSide != 0; }

private:
    GameObjHandle mhOpponent;
    GameObjHandle mhCurve;
    uint8_t mucRightSide;
    float mfSavedTransitionTime;
    float mfCurveLength;
    float mfElapsed;
    float mfLookHeight;
    float mfInitialLookHeight;
    BXVector3 mvStartPos;
    BXVector3 mvLookPoint;
    BXVector3 mvViewVector;
    BXVector3 mvCameraPos;
    BXVector3 mvOpponentPos;
    BXMatrix3 mCameraOri;
};
