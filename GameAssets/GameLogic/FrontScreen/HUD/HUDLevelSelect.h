// The level selection the main menu opens: one selector item per row of the level table, a
// level playable once its predecessor (or itself) is completed on difficulty 0 (the first
// always). For the highlighted level it shows the picture and name, the highest difficulty it
// was completed at (three medal windows), the difficulty the game will be played at and its
// hidden collectibles (found or not). Option 1 opens the difficulty window (saved after a
// change); Select sends kMsg_StartLevel to the caller; Back tells the caller
// kMsg_SubScreenClosed.
//
// States: 0 idle, 1 Intro, 2 Idle (input), 3 Saving, 4 Outro (the pending call runs once the
// selector has closed).
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"
#include "GameAssets/GameLogic/Common/HUD/Options/OptionWindowComponents.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontLevelTable.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDLevelSelect : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_None = 0,
        kState_Intro = 1,
        kState_Idle = 2,
        kState_Saving = 3,
        kState_Outro = 4,
        kStateCount = 5
    };
    struct HUDLevelSelectData {
        uint32_t uiPicture = 0xFFFFFFFFu;
        uint32_t uiUnused = 0xFFFFFFFFu;
        uint32_t uiName = 0xFFFFFFFFu;
    };
    struct Item {
        AnimatedHUD mFrame;  // a copy of the item template
        AnimatedHUD mIcon;   // a copy of the icon template inside it
    };
    static constexpr uint32_t kObjectCRC = 0xFDBAB560u;
    static constexpr uint32_t kSelectorCRC = 0xA4E1B4B1u;
    static constexpr uint32_t kItemTemplate = 0x4AD3DF8Au;
    static constexpr uint32_t kIconTemplate = 0x5EC38385u;
    static constexpr uint32_t kMainWindow = 0x957A256Au;
    static constexpr uint32_t kInfoPanel = 0x3199A2D5u;
    static constexpr uint32_t kCollectiblesPanel = 0x363C8C47u;
    static constexpr uint32_t kPictureWindow = 0xD4FC66FBu;
    static constexpr uint32_t kNameWindow = 0xB43592FDu;
    static constexpr uint32_t kCompletedWindow = 0x3E2EC16Au;
    static constexpr uint32_t kMedalWindows[3] = {0xA7296D83u, 0x1DA3A5CFu, 0x14062A18u};
    static constexpr uint32_t kDifficultyWindow = 0xA5EC4F23u;
    static constexpr uint32_t kDifficultyShowCRC = 0x732C2771u;
    static constexpr uint32_t kDifficultyTextWindow = 0x526A0CB8u;
    static constexpr uint32_t kDifficultyTextCRC = 0x546532E0u;
    static constexpr uint32_t kDifficultyNameCRCs[3] = {0xF4FB9DC5u, 0x38E5BAB4u, 0x3CD20882u};
    static constexpr uint32_t kCollectibleCount = 10;
    static constexpr uint32_t kCollectibleWindows[kCollectibleCount] = {
        0x4D5026EDu, 0xD6F56A82u, 0xA16BB872u, 0x3ACEF41Du, 0x4E561D92u,
        0xD5F351FDu, 0xA26D830Du, 0x39C8CF62u, 0x4B5C5013u, 0xD0F91C7Cu};
    static constexpr uint32_t kFoundTexture = 0xFB2E9928u;
    static constexpr uint32_t kNotFoundTexture = 0xB5656597u;
    static constexpr uint32_t kMedalTextures[3] = {0xFA0A5170u, 0x427743C6u, 0x04CE9642u};
    static constexpr uint32_t kNoMedalTexture = 0x61BDE63Eu;
    static constexpr uint32_t kCompletedStrings[4] = {0x5D34E150u, 0xB0935564u, 0x10D5CF64u, 0x8C8BD7AAu};
    static constexpr uint32_t kCompletedStyles[4] = {0x5E9088B2u, 0x998B069Du, 0xFB3B7B92u, 0x1D1DD7CBu};
    static constexpr uint32_t kLockedNameCRC = 0x7E0385DBu;
    static constexpr uint32_t kNotCompleted = 3;
    static constexpr uint32_t kPromptPlayable = 0x20001u;
    static constexpr uint32_t kPromptLocked = 0x20000u;
    static constexpr uint8_t kFlag_InfoShown = 0x01, kFlag_InfoFading = 0x02, kFlag_CollectiblesFading = 0x04;

    explicit HUDLevelSelect(void* paramData);
    ~HUDLevelSelect() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void HandleInputEvent(InputEvent* event);
    void UpdateSelection();
    void UpdateWantedDifficulty();
    void SetCurrentInfo();
    void RefreshVelkarVisibility();
    void UpdateButtonHelper();
    void PrepareToStartLevel();
    void StartLevel();
    void Back();

    // Whether item `item` of the table may be started with the completed-level masks now.
    bool IsPlayable(uint32_t item) const;
    // 2, 1 or 0: the highest difficulty the level was completed at; 3 never.
    static uint32_t CompletedDifficulty(uint32_t levelIndex);

    // Read access for tests.
    uint32_t GetSelected() const { return muiSelected; }
    uint32_t GetItemCount() const { return uint32_t(mLevels.size()); }
    uint32_t GetCompletedDifficulty() const { return muiCompletedDifficulty; }
    uint32_t GetCollectibleCount() const { return muiCollectibleCount; }
    const HUD& CollectibleWindow(uint32_t i) const { return maCollectibles[i < kCollectibleCount ? i : 0]; }
    const AnimatedHUD& CollectiblesPanel() const { return mCollectiblesPanel; }
    uint32_t GetDifficultyWindow() const { return muiDifficultyWindow; }

private:
    using PendingCall = void (HUDLevelSelect::*)();

    void EnterIntro(uint32_t previous);
    void UpdateIntro(float dt);
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void ExitIdle(uint32_t next);
    void EnterSaving(uint32_t previous);
    void EnterOutro(uint32_t previous);
    void UpdateOutro(float dt);
    void ExitOutro(uint32_t next);
    void CloseSelector();
    static void FadeIn(AnimatedHUD& window);
    static void FadeOut(AnimatedHUD& window);

    GameObjHandle mhCaller;
    GameObjHandle mhSelector;
    uint32_t muiSelected;
    uint32_t muiPrevious;
    std::vector<FrontLevelInfo> mLevels;
    std::vector<Item> mItems;
    std::vector<HUDLevelSelectData> mData;
    uint32_t muiMode;
    AnimatedHUD mMainWindow;
    AnimatedHUD mInfoPanel;
    AnimatedHUD mCollectiblesPanel;
    HUD mPicture;
    HUD mName;
    HUD mCompleted;
    HUD maMedals[3];
    uint32_t muiCompletedDifficulty;
    HUD mDifficultyWindow;
    uint32_t muiDifficultyWindow;
    HUD maCollectibles[kCollectibleCount];
    uint16_t muiCollected;
    uint32_t muiCollectibleCount;
    uint8_t mucFlags;
    uint32_t muiInputMask;
    bool mbInputRegistered;
    PendingCall mpPendingCall;
    DifficultyOptionsWindowComponent mDifficulty;
    uint32_t muiLockedPicture;
    uint32_t muiLockedIcon;
    HUDGenericSelectorData mContent;
};
