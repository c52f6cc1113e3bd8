// The node map's level panel: a window that slides in from the right with the level of the
// selected challenge and slides out when the level changes. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class WebOfChallengeHUD : public BaseLogic {
public:
    enum State : uint32_t { kActive = 0 };
    static constexpr float kSlideIn = 0.35f;
    static constexpr float kSlideOut = 0.15f;

    explicit WebOfChallengeHUD(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t ShownLevel() const { return muiLevel; }

private:
    void UpdateActive(float dt);

    HUD mPanel;
    HUD mSlider;
    HUD mSecond, mThird;
    float mfHomeX = 0.0f;
    float mfFrom = 1.0f, mfTo = 0.0f, mfTime = 0.0f, mfDuration = 0.0f;
    uint32_t muiLevel = 0;
    uint8_t mucKept = 0;
    GameObjHandle mhSelf = kInvalidGameObjHandle;  // this object (message handlers run in their sender's context)
};
