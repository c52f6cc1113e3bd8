// A modal window asking for one button: the prompt objects of the levels hand it to the window
// manager. Types 0 and 1 wait for logic input 54, type 2 for input 66 (each tested for the
// players of the component's mask, only the frame it went down); any other type finishes on its
// first update. While active, the button help shows the type's button. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"

namespace Enums {
enum ButtonPromptType_e : uint32_t {
    kButtonPrompt_Action = 0,
    kButtonPrompt_Action2 = 1,
    kButtonPrompt_Special = 2,
    kButtonPrompt_None = 5,  // before Initialize gives the real type
};
}  // namespace Enums

class ButtonPromptWindowComponent : public BaseWindowComponent {
public:
    static constexpr uint32_t kTextWindowCRC = 0x078A0EA3u;
    static constexpr uint32_t kInputAction = 54;
    static constexpr uint32_t kInputSpecial = 66;

    ButtonPromptWindowComponent();
    void Initialize(bool callerOwned, Enums::ButtonPromptType_e type);
    void NotifyActive(bool active) override;
    void NotifyVisible(bool visible) override;
    bool Update(float dt) override;
    // The result's value: 1 when the button was pressed.
    void SendResult(uint32_t windowId, GameObjHandle requester) override;

    // The button help mask of a prompt type (0 for types without a button).
    static uint32_t HelpMask(uint32_t type);

    uint32_t muiPromptType;
    StringHandle mhText;  // -1: none; set by the owner
    bool mbPressed = false;
};
