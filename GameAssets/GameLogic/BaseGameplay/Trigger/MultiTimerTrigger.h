// A timeline started by an action: its time runs up or down from a start time and each event
// fires when the time passes its own (in seconds, or in frames of 1/30 s). It deactivates its
// object at the last event's time. Writes "F<frame> trigger <name> time <t>" per event and
// "... end" when it stops there.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/ActiveTrigger.h"

class MultiTimerTrigger : public ActiveTrigger {
public:
    static constexpr uint32_t kOffStartTime = 12;
    static constexpr uint32_t kOffCountUp = 16;
    static constexpr uint32_t kOffEvents = 20;
    static constexpr uint32_t kOffRealTime = 24;
    static constexpr float kFrameSeconds = 0.033333335f;
    // An event: its time at 12, its action list at 16, frames instead of seconds at 20.
    struct MultiTimerEventArgs {
        uint32_t auiHeader[3];
        float fTime;
        uint32_t uiActions;
        uint32_t bTimeInFrames;
    };
    static_assert(sizeof(MultiTimerEventArgs) == 24, "a multi-timer event is 24 bytes");

    explicit MultiTimerTrigger(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void UpdateActive(float dt) override;
    void EnterActive(uint32_t previous) override;
    static float EventTime(const MultiTimerEventArgs& e) { return e.bTimeInFrames != 0 ? e.fTime * kFrameSeconds : e.fTime; }

    float mfTime;
    float mfEndTime;
    bool mbPaused;
};
