// The camera gliding over the challenge node map: it registers its lens mask, takes the map
// plane and the overview position from two marker objects, and on each target moves its
// position and look target toward their goals with the given blends (jumping at once when both
// blends are 1.0), telling the sender once when it is nearly there. Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct WebOfChallengeCameraMotion {
    BUVector3 vPos{0.0f, 0.0f, 0.0f}, vTarget{0.0f, 0.0f, 0.0f}, vGoalPos{0.0f, 0.0f, 0.0f}, vGoalTarget{0.0f, 0.0f, 0.0f};
    float fMoveBlend = 1.0f;
    float fZoomBlend = 1.0f;
    uint8_t ucArrived = 0;
    // One frame of the glide: true when the arrival is reported now (|Δp|² first below 0.25);
    // `still` set when both deltas are below 0.05 (the camera stops).
    bool Step(bool& still);
};

class WebOfChallengeCamera : public BaseLogic {
public:
    enum State : uint32_t { kIdle = 0, kMoving = 1 };
    static constexpr uint32_t kPlaneMarkerCRC = 0x6B27AEF3u;
    static constexpr uint32_t kOverviewMarkerCRC = 0x1BCC0FE8u;
    static constexpr uint32_t kLenseMask = 64;
    static constexpr float kTrail = 0.8f;

    explicit WebOfChallengeCamera(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Enters the camera's lens mask (64); false (one `challenge` line) when all 8 entries belong
    // to other live cameras.
    static bool RegisterLense(GameObjHandle camera);

    const WebOfChallengeCameraMotion& Motion() const { return mMotion; }

private:
    void UpdateMoving(float dt);
    void Place() const;

    WebOfChallengeCameraMotion mMotion;
    float mfSideOffset = 1.25f;
    BUVector3 mvPlaneNormal{0.0f, 0.0f, 1.0f};
    float mfPlaneDistance = 0.0f;
    BUVector3 mvOverview{0.0f, 0.0f, 0.0f};
    GameObjHandle mhSender = kInvalidGameObjHandle;
    GameObjHandle mhSelf = kInvalidGameObjHandle;  // this object (message handlers run in their sender's context)
};
