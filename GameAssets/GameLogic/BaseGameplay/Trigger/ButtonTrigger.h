// A trigger that shows a button prompt while it is enabled and sends its press list when the
// mapped logic input goes down (polled under input mask 0x180). The press is posted to the
// trigger itself and ignored while a respawn is pending. Writes
// "F<frame> trigger <name> prompt on|prompt off|press".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Trigger/ActiveTrigger.h"

class ButtonTrigger : public ActiveTrigger {
public:
    static constexpr uint32_t kOffPromptCRC = 12;
    static constexpr uint32_t kOffPressActions = 16;
    static constexpr uint32_t kOffButton = 20;
    static constexpr uint32_t kOffOnce = 24;
    static constexpr uint32_t kOffSecondaryActions = 28;
    static constexpr uint32_t kDefaultPromptCRC = 0xE530DFEDu;
    static constexpr uint32_t kInputMask = 0x180;

    // The logic input a button number polls (0: none).
    static uint32_t LogicInput(uint32_t button);

    explicit ButtonTrigger(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void UpdateActive(float dt) override;
    void EnterActive(uint32_t previous) override;
    void ExitActive(uint32_t next) override;

    uint32_t muiPrompt;
    uint32_t muiSavedState;
};
