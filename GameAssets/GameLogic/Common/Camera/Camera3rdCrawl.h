// The wall-crawl camera: a third-person camera whose yaw and pitch are measured around a
// smoothed copy of the anchor's up axis (the wall normal the hero crawls on), with the point of
// interest ahead of the anchor along that up axis, and a distance that shortens when the view
// looks into the wall. Main thread.
#pragma once

#include "GameAssets/GameLogic/Common/Camera/Camera3rd.h"

class Camera3rdCrawl : public Camera3rd {
public:
    static constexpr float kNearLimit = 0.5f;
    static constexpr float kLookIntoWallFactor = 1.5f;

    explicit Camera3rdCrawl(void* paramData);
    ~Camera3rdCrawl() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void GetAnchorPosOri(BXVector3& pos, BXMatrix3& ori) const override;
    void UpdatePOIOffset() override;
    void Update3rdPosOri(float yaw, float pitch, float roll, BXVector3& pos, BXMatrix3& ori) override;
    void UpdateAutomaticRotationX(float dt) override;
    void UpdateAutomaticRotationY(float dt) override;

    void SmoothHeroUpReferenceVector();
    // How far behind the point of interest the camera stands along its view axis: the distance
    // shortened by (near limit + distance × factor) × (at · smoothed up), within [−near, d].
    static float ViewAxisDistance(float distance, float atDotUp, float nearLimit, float factor);
    // v normalised; a zero vector becomes (0, 0, 1).
    static BXVector3 NormalOrForward(BXVector3 v);

    const BXVector3& GetSmoothedUp() const { return mvSmoothedUp; }

private:
    BXVector3 AnchorAxis(int row) const;
    // acos with its ends held: 0 above 0.999999, π below −0.999999.
    static float SafeAcos(float c);

    BXVector3 mvSmoothedUp;
    float mfNearLimit;
    float mfLookIntoWallFactor;
};
