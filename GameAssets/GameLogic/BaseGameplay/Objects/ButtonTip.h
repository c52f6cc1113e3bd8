// A one-line button tip (HUD element 12) that stops the game until the player presses, or
// holds, the button it is about: while Visible pause flag 0 and input mask 3 (priority 4) are
// held; a press in the first 0.5 s is ignored; the answer goes to the hero or the sense object
// (PromptUtil) and the block's actions follow the press, or the completed hold. Log channel
// `prompt`. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class ButtonTip : public BaseLogic {
public:
    static constexpr uint32_t kOffActions = 12;
    static constexpr uint32_t kOffText = 16;
    static constexpr uint32_t kOffType = 20;
    static constexpr uint32_t kOffHold = 24;
    static constexpr uint32_t kBlockSize = 28;

    enum State_e : uint32_t { kState_Hidden = 0, kState_Visible = 1, kState_HoldingButton = 2, kStateCount = 3 };
    static constexpr float kIgnoreTime = 0.5f;
    static constexpr uint32_t kShowCue = 0x77E4D8A4u;
    static constexpr uint32_t kHideCue = 0x5D7DADA1u;
    static constexpr uint32_t kCueType = 12;
    static constexpr uint32_t kMask = 3;
    static constexpr uint32_t kMaskPriority = 4;
    static constexpr uint16_t kStoredValueFlag = 0x8000;

    explicit ButtonTip(void* paramData);
    // Releases the pause flag and the input mask a Visible tip holds (the tip may be unloaded
    // or killed while shown).
    ~ButtonTip() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The logic input of a tip type (-1 for a type outside 0 to 4).
    static uint32_t InputOf(uint32_t type);

    uint32_t PauseFlagHandle() const { return muiPauseFlag; }
    uint32_t InputMaskHandle() const { return muiInputMask; }

private:
    void EnterHidden(uint32_t previous);
    void EnterVisible(uint32_t previous);
    void UpdateVisible(float dt);
    void ExitVisible(uint32_t next);
    void EnterHolding(uint32_t previous);
    void UpdateHolding(float dt);
    void LogState(uint32_t previous, uint32_t next) const;
    // Pause flag, input mask and HUD tip given back.
    void Release();
    uint32_t Type() const;
    float HoldDuration() const;
    void LookUpText();

    GameObjHandle mhSelf;
    StringHandle mhText;
    uint32_t muiPauseFlag;
    uint32_t muiInputMask;
    uint8_t mbDone;
    float mfShownTime;
    float mfHoldTime;
};
