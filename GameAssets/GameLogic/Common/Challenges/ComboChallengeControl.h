// The combo challenge control (type 2): a timed run that ends when the current combo reaches
// the target. Main thread.
#pragma once

#include "GameAssets/GameLogic/Common/Challenges/TimerChallengeControl.h"

class ComboChallengeControl : public TimerChallengeControl {
public:
    explicit ComboChallengeControl(void* paramData) : TimerChallengeControl(paramData) {}
    uint32_t GetCurrentMainObjectiveCount() override;
    bool CheckEndChallenge() override;
};
