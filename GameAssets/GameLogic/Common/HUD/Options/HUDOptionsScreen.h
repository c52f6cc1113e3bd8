// HUDOptionsScreen: the options menu, opened by a caller with kMsg_Activate {caller handle,
// caller value} (the pause menu, the front end). It puts four entries on the global menu bar
// (audio, game, difficulty, controller layout), opens the chosen options page as a modal window
// or activates the controller layout, and when a page reports an applied change (result 0)
// copies the settings into the permanent save data and asks for an auto-save. Back closes the
// bar and returns kMsg_Activate {caller value} to the caller.
// HUDNewControlerLayout: the full-screen picture of the control preset, cycling the presets when
// there are several; it answers the options screen as a page does and applies a changed preset
// through kMsg_LoadControlPreset. Only one picture's discardable data is loaded at a time.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/Options/OptionWindowComponents.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// Payload of kMsg_Activate sent to the options screen.
struct OptionsScreenActivateData {
    GameObjHandle hCaller;
    uint32_t uiCallerValue;
};

class HUDOptionsScreen : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Opening = 0, kState_Active = 1, kState_Saving = 2, kStateCount = 3 };
    enum Entry_e : uint32_t { kEntry_Audio = 0, kEntry_Game = 1, kEntry_Difficulty = 2, kEntry_Controls = 3, kEntryCount = 4 };
    static constexpr uint32_t kObjectCRC = 0xA32DFB24u;
    static constexpr uint32_t kBarCRC = 0xACCC1642u;
    static constexpr uint32_t kLayoutCRC = 0xA9637E11u;
    static constexpr uint32_t kTitleCRC = 0xC136EB6Bu;
    static const uint32_t kuiHUDGameScreenStringCRCs[kEntryCount];

    explicit HUDOptionsScreen(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void SaveOptions();
    void Back();
    void HandleInputEvent(InputEvent* event);
    // In challenge mode the difficulty entry is disabled.
    static bool InChallengeMode();

    uint32_t GetSelection() const { return muiSelection; }
    AudioOptionsWindowComponent& AudioPage() { return mAudio; }
    GameOptionsWindowComponent& GamePage() { return mGame; }
    DifficultyOptionsWindowComponent& DifficultyPage() { return mDifficulty; }

private:
    using Action = void (HUDOptionsScreen::*)();
    void EnterOpening(uint32_t previous);
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    void OnResult(uint8_t code);
    // Opens a page; false (with one line) when the window manager refused it.
    bool OpenPage(BaseWindowComponent* page);
    void SendToBar(uint32_t message, void* data) const;
    void SendToCaller(uint32_t message, void* data) const;

    StringHandle mahLabels[kEntryCount];
    GameObjHandle mhBar;
    uint32_t muiSelection;
    GameObjHandle mhCaller;
    uint32_t muiCallerValue;
    Action mpPendingAction;
    AudioOptionsWindowComponent mAudio;
    DifficultyOptionsWindowComponent mDifficulty;
    GameOptionsWindowComponent mGame;
};

class HUDNewControlerLayout : public BaseLogic {
public:
    static constexpr uint32_t kWindowCRC = 0xD0BA32FAu;
    static constexpr uint32_t kPictureCount = 2;
    static const uint32_t kPictureCRCs[kPictureCount];

    explicit HUDNewControlerLayout(void* paramData);
    ~HUDNewControlerLayout() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void Close(bool confirmed);
    void SetLoadedTex(ResourceHandle tex);
    void HandleInputEvent(InputEvent* event);

    uint8_t GetSelectedPreset() const { return mucSelectedPreset; }
    ResourceHandle GetLoadedTex() const { return mhLoadedTex; }

private:
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    void ShowPicture() const;
    ResourceHandle Picture(uint32_t preset) const { return preset < kPictureCount ? mahPictures[preset] : 0xFFFFFFFFu; }

    HUD mWindow;
    uint32_t muiPresetCount;
    uint8_t mucPresetAtOpening;
    uint8_t mucSelectedPreset;
    ResourceHandle mahPictures[kPictureCount];
    ResourceHandle mhLoadedTex;
};
