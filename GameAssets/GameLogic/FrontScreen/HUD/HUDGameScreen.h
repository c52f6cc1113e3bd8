// The front end's main menu: eight entries on the lower screen's menu bar. LEVELS opens the
// level selection, CONTINUE starts the story at the saved checkpoint, EXTRAS starts the extras
// level (package 50), CHALLENGES / UPGRADES / MAP / EXTRA MODE open the challenge mode's
// character menu in modes 2, 3, 0 and 1 (EXTRA MODE only once reward 65 is owned), OPTIONS the
// options screen; Back returns to the save slots. Levels start through kMsg_StartLevel (from
// the level selection) or CONTINUE: a black transition, then kMsg_FrontStartGame with the
// level's package to the front screen's control 0.5 s later. Cheat input is on while Active.
//
// States: 4 Inactive, 0 Opening (waits for the menu bar), 1 Active, 2 Closing (the pending call
// or the cursor's action when the bar has closed), 3 Selected (the character menu is open).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobalsMenuData.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

// kMsg_StartLevel's payload.
struct StartLevelDetails {
    uint32_t uiLevel = 0;
    uint32_t uiLevelIndex = 0;
    uint32_t uiSection = 0;
    uint32_t uiIndex = 0;
};

class HUDGameScreen : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Opening = 0,
        kState_Active = 1,
        kState_Closing = 2,
        kState_Selected = 3,
        kState_Inactive = 4,
        kStateCount = 5
    };
    enum Entry_e : uint32_t {
        kEntry_Levels = 0,
        kEntry_Continue = 1,
        kEntry_Extras = 2,
        kEntry_Challenges = 3,
        kEntry_Upgrades = 4,
        kEntry_Map = 5,
        kEntry_ExtraMode = 6,
        kEntry_Options = 7,
        kEntryCount = 8,
        kEntry_Back = 8
    };
    static constexpr uint32_t kObjectCRC = 0xA6779A7Eu;
    static constexpr uint32_t kSaveSelectCRC = 0xEF18909Au;
    static constexpr uint32_t kLevelSelectCRC = 0xFDBAB560u;
    static constexpr uint32_t kCharacterMenuCRC = 0xA6EE2586u;
    static constexpr uint32_t kOptionsCRC = 0xA32DFB24u;
    static constexpr uint32_t kCameraCRC = 0x53E7B6E6u;
    static constexpr uint32_t kCacheCRC = 0x2DC8523Fu;
    static constexpr uint32_t kWindowCRC = 0x1DA918F8u;
    static constexpr uint32_t kEndGameStringCRC = 0xE6205136u;
    static const uint32_t kuiHUDGameScreenStringCRCs[kEntryCount];
    static const uint8_t kuiHUDGameScreenItemsCRCs[kEntryCount];
    static constexpr uint32_t kExtraModeReward = 65;
    static constexpr uint32_t kExtrasPackage = 50;
    static constexpr uint32_t kNoPackage = 0xFFFFu;
    static constexpr uint32_t kEndGameTutorialBit = 0x10;
    static constexpr uint32_t kPromptSelect = 0x20001u;
    static constexpr uint32_t kPromptNoSelect = 0x20000u;
    static constexpr float kFadeTime = 0.3f;
    static constexpr float kStartDelay = 0.5f;
    static constexpr uint32_t kStartTimerId = 0;

    explicit HUDGameScreen(void* paramData);
    ~HUDGameScreen() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    void HandleInputEvent(InputEvent* event);
    void HandleStartLevel(const StartLevelDetails& details);
    void StartGameLevel();
    void CheckShowEndGameNewChallengeDisplay();

    // The package a level starts from: acts 1 to 3 and level 7, else kNoPackage.
    static uint32_t PackageOfLevel(uint32_t level);
    static bool IsExtraModeOwned();

    // Read access for tests.
    uint32_t GetCursor() const { return muiCursor; }
    uint8_t GetMode() const { return mucMode; }
    uint8_t GetShown() const { return mucShown; }
    const StartLevelDetails& GetStartRequest() const { return mStart; }
    bool HasPendingCall() const { return mpPendingCall != nullptr; }

private:
    using PendingCall = void (HUDGameScreen::*)();

    void EnterOpening(uint32_t previous);
    void UpdateAnim(float dt);
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    void EnterClosing(uint32_t previous);
    void UpdateClosing(float dt);
    void EnterSelected(uint32_t previous);
    void UpdateInactive(float dt);
    void FillMenu(HUDGlobalsMenuData& menu) const;
    void ShowWindow();
    void TakeBusy();
    void ReleaseBusy();
    void OnStartTimer();
    void OnMenuBarClosed();
    void OpenCharacterMenu();

    uint32_t mahEntries[kEntryCount];  // StringHandles
    GameObjHandle mhMenuBar;
    GameObjHandle mhSaveSelect;
    GameObjHandle mhCamera;
    uint32_t muiCursor;
    uint8_t mucShown;
    uint8_t mucChallengeEntry;
    uint8_t mucMode;
    StartLevelDetails mStart;
    PendingCall mpPendingCall;
    uint32_t muiBusyFlag;
    AnimatedHUD mWindow;
    TextWindowComponent mNotice;
    bool mbInputRegistered;
    bool mbWindowShown;  // shown by this menu since it was last hidden
};
