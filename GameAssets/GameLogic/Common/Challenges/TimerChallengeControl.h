// The timed challenge control (challenge types 0, 3 and 6): the time runs while the gameplay
// has the input and nothing busies the game; the medal drops as the time passes its limits.
// The combo and collectible controls build on it. Main thread.
#pragma once

#include "GameAssets/GameLogic/Common/Challenges/ChallengeControl.h"

class TimerChallengeControl : public ChallengeControl {
public:
    explicit TimerChallengeControl(void* paramData);
    void Init() override;

    void StartChallenge() override;
    void EndChallenge() override;
    void Reset() override;
    void UpdateStatus() override;
    uint32_t GetCurrentMainObjectiveCount() override;
    uint32_t GetCurrentChallengeValue() override;
    uint32_t GetCurrentChallengeDisplayValue() override;
    uint32_t GetMedalValue(uint32_t medal) override;
    virtual bool CheckEndChallenge() { return false; }

    // One frame of the running timer (state 0), with the frame time in seconds.
    void UpdateActive(float dt);
    // True when the time may run: no busy flag of kind 2 and the top input mask holds bit 0x80
    // or 0x100.
    static bool TimeRuns();
    float GetTime() const { return mfTime; }

protected:
    void SendTimes(float next);
    float mfTime;
    float mfNextMedalTime;
    GameObjHandle mhNearestWaypoint;
};
