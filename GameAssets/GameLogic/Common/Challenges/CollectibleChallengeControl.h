// The collectible challenge control (type 5): a timed run that ends when enough emblems are
// collected during the challenge. Main thread.
#pragma once

#include "GameAssets/GameLogic/Common/Challenges/TimerChallengeControl.h"

class CollectibleChallengeControl : public TimerChallengeControl {
public:
    explicit CollectibleChallengeControl(void* paramData) : TimerChallengeControl(paramData) {}
    void Reset() override;
    uint32_t GetCurrentMainObjectiveCount() override;
    bool CheckEndChallenge() override;
};
