// A modal button-prompt window (ButtonPromptWindowComponent) opened by a level action; when its
// window closes it answers the hero or the sense object by prompt type (PromptUtil) and sends
// its actions. A window still open when the object goes is closed first. Log channel `prompt`.
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/ButtonPromptWindowComponent.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ButtonPromptWindow : public BaseLogic {
public:
    static constexpr uint32_t kOffActions = 12;
    static constexpr uint32_t kOffTitle = 16;
    static constexpr uint32_t kOffText = 20;
    static constexpr uint32_t kOffPromptType = 24;
    static constexpr uint32_t kBlockSize = 28;
    static constexpr float kComponentDelay = 0.5f;

    explicit ButtonPromptWindow(void* paramData);
    ~ButtonPromptWindow() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    bool IsOpen() const { return mbOpen != 0; }
    uint32_t WindowId() const { return muiWindowId; }

private:
    void Open();
    void AfterCloseWindow();
    void LookUpStrings();

    GameObjHandle mhSelf;
    StringHandle mhTitle;
    StringHandle mhText;
    uint8_t mbOpen;
    ButtonPromptWindowComponent mComponent;
    uint32_t muiWindowId;
};
