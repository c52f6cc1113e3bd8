// A countdown started and stopped by actions: its timed events fire at fractions of the
// duration, its end list when the time runs out, its interrupt list when it is stopped with time
// left (a respawn's reset stops it silently). It may show its remaining time on HUD element 17.
// Start and stop are refused while a respawn is pending or before the hero is spawned.
// Writes "F<frame> trigger <name> start|event <fraction>|end|interrupt".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/ActiveTrigger.h"

class TimerTrigger : public ActiveTrigger {
public:
    static constexpr uint32_t kOffShowHUD = 12;
    static constexpr uint32_t kOffDuration = 16;
    static constexpr uint32_t kOffEndActions = 20;
    static constexpr uint32_t kOffInterruptActions = 24;
    static constexpr uint32_t kOffRealTime = 28;
    static constexpr uint32_t kOffEvents = 32;
    static constexpr uint32_t kHUDElement = 17;
    // A timed event: the fraction of the duration at 12, its action list at 16.
    struct TimerEventArgs {
        uint32_t auiHeader[3];
        float fFraction;
        uint32_t uiActions;
    };
    static_assert(sizeof(TimerEventArgs) == 20, "a timed event is 20 bytes");

    explicit TimerTrigger(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void UpdateActive(float dt) override;
    void EnterActive(uint32_t previous) override;
    void ExitActive(uint32_t next) override;
    float Duration() const;

    bool mbFire;
    float mfRemaining;
    bool mbRunningAtCheckpoint;
};
