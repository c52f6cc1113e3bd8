// The save-slot screen after the title: three slots on the generic selector under a one-entry
// menu bar. A used slot continues its game (its data becomes current, the main menu opens on
// CONTINUE), an empty one starts a new game, option 1 deletes a used slot after a yes/no
// question (saved at once when auto-save is on). The highlighted slot's details (date, time,
// play time, levels and challenges completed, completion, the picture and name of the level
// reached) fade out and in on each move.
//
// States: 5 Inactive, 1 Opening (waits for the menu bar), 2 Active, 4 Closing (the pending
// call runs when the menu bar has closed); 0 holds the screen while the delete question shows
// and 3 while the save after a delete runs.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontLevelTable.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDSavegameSelect : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Confirming = 0,
        kState_Opening = 1,
        kState_Active = 2,
        kState_Saving = 3,
        kState_Closing = 4,
        kState_Inactive = 5,
        kStateCount = 6
    };
    static constexpr uint32_t kObjectCRC = 0xEF18909Au;
    static constexpr uint32_t kStartScreenCRC = 0x1A7E8DDFu;
    static constexpr uint32_t kMainMenuCRC = 0xA6779A7Eu;
    static constexpr uint32_t kArrowsCRC = 0xA4E1B4B1u;
    static constexpr uint32_t kuiHUDSavegameSelectStringCRCs[1] = {0x5B420658u};  // the title
    static constexpr uint32_t kContentWindow = 0xC2EAC055u;
    static constexpr uint32_t kPanelCRCs[3] = {0xD6DEA013u, 0xC837CC99u, 0xC5A6AA86u};
    static constexpr uint32_t kEmptyIconCRC = 0x7200D93Bu;
    static constexpr uint32_t kPercentStringCRC = 0x1C2CC933u;
    static constexpr uint32_t kPercentWindow = 0xC0FE0752u;
    static constexpr uint32_t kPictureWindow = 0x155742BDu;
    static constexpr uint32_t kNameWindow = 0x759EB6BBu;
    static constexpr uint32_t kEmptyPictureCRC = 0x36EE329Bu;
    static constexpr uint32_t kEmptyNameCRC = 0x77B11294u;
    static constexpr uint32_t kDateWindow = 0xEF3A3654u;
    static constexpr uint32_t kTimeWindow = 0xA75AB14Cu;
    static constexpr uint32_t kPlayTimeWindow = 0x3B3AA558u;
    static constexpr uint32_t kPlayTimeStringCRC = 0x3B09314Cu;
    static constexpr uint32_t kLevelsWindow = 0x769F5FF1u;
    static constexpr uint32_t kLevelsStringCRC = 0x4756EB4Fu;
    static constexpr uint32_t kChallengesWindow = 0xE6480A8Au;
    static constexpr uint32_t kChallengesStringCRC = 0x9152595Bu;
    static constexpr uint32_t kDeleteCaptionCRC = 0x2D5F2995u;
    static constexpr uint32_t kDeleteTextCRC = 0x1A690404u;
    static constexpr uint32_t kPromptEmpty = 0x20001u;
    static constexpr uint32_t kPromptUsed = 0x10020001u;
    static constexpr float kFadeTime = 0.3f;
    static constexpr uint8_t kFadeOutBits = 0x07;
    static constexpr uint8_t kFadePanelA = 0x08, kFadePanelB = 0x10, kFadePanelC = 0x20;
    static constexpr uint32_t kSlotCount = savelayout::kSlotCount;

    explicit HUDSavegameSelect(void* paramData);
    ~HUDSavegameSelect() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void HandleInputEvent(InputEvent* event);
    void UpdateDetails(const SaveGameSlot& slot);
    // Moves the fade value by dt (out while any of bits 0 to 2 is set), sets the flagged panels'
    // animation time and returns it (0: faded out, 1: shown).
    float UpdateFade(float dt);
    void HandleDeleteConfirmationResult(const BaseWindowComponentResult& result);
    void StartNewGame();
    void GoToFrontscreen();
    void GoToStartScreen();

    // The completion percentage of a slot as the list shows it.
    static uint32_t SlotCompletion(const SaveGameSlot& slot);
    // The level-table element that pictures a slot, -1 none.
    int32_t SlotPicture(const SaveGameSlot& slot) const;

    // Read access for tests.
    uint32_t GetSelected() const { return muiSelected; }
    uint8_t GetFadeFlags() const { return mucFade; }
    uint32_t GetDeleteWindow() const { return muiDeleteWindow; }
    bool HasPendingCall() const { return mpPendingCall != nullptr; }
    const HUDGenericSelectorData& Content() const { return mContent; }

private:
    using PendingCall = void (HUDSavegameSelect::*)();

    void EnterOpening(uint32_t previous);
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ExitActive(uint32_t next);
    void EnterClosing(uint32_t previous);
    void UpdateClosing(float dt);
    void ExitClosing(uint32_t next);
    void EnterInactive(uint32_t previous);
    void SetPanelBitsFor(const SaveGameSlot& slot);
    void RunPendingCall();

    std::vector<FrontLevelInfo> mLevels;
    StringHandle mhTitle;
    GameObjHandle mhMenuBar;
    GameObjHandle mhStartScreen;
    uint32_t muiSelected;
    YesNoWindowComponent mDelete;
    uint32_t muiDeleteWindow;
    PendingCall mpPendingCall;
    HUD mContentWindow;
    AnimatedHUD maPanels[3];
    float mfFade;
    uint8_t mucFade;
    bool mbInputRegistered;
    HUDGenericSelectorData mContent;
};
