// The game's input managers: the control preset of the gameplay inputs 35 to 84, the console
// overlay's reaction and the interaction tags (InputManagerVK3380_Imp), and the game's manager
// of 85 logic inputs in static arrays that takes over from the main package's manager one
// frame after its own PostInit (InputManagerVK3380). Both stand on the main package's manager
// but never allocate its arrays.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Manager/InputManager.h"

class InputManagerVK3380_Imp : public InputManagerMain {
public:
    // Engine message sent when the console's overlay is shown (payload byte 1) or hidden (0).
    static constexpr uint32_t kMsg_ConsoleOverlay = 78;

    explicit InputManagerVK3380_Imp(void* paramData);
    ~InputManagerVK3380_Imp() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void LoadControlPreset(uint32_t player, uint8_t preset) override;
    virtual void OverrideFontTags();

    static uint8_t smbUsePointer[kMaxPads];

protected:
    void OverlayShown();
    void OverlayHidden();

    uint32_t muiInputMask;
    uint32_t muiPauseFlag;
    uint32_t muiBusyFlag;
    uint32_t muiMusicStatus;
    uint32_t muiAmbianceStatus;
};

class InputManagerVK3380 : public InputManagerVK3380_Imp {
public:
    static constexpr uint32_t kLogicInputCount = 85;

    explicit InputManagerVK3380(void* paramData);
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void SetFontTagValues() override;
    void InitInputContexts() override;

    static InputManager_PlayerData smPlayerDataVK3380;
    static InputManager_LogicInput smLogicInputDataVK3380[kLogicInputCount];

private:
    void TakeOver();
};
