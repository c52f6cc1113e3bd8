// The challenge hub's upgrade shop: three tabs in the menu bar, each a list of upgrades whose
// levels are rewards bought with essence or golden collectibles; a confirmation before each
// purchase, explanatory windows when a level cannot be bought, a one-time purchase tutorial,
// two portraits sliding with the tab, and the closing reported to the hub control.
// HUDUpgradeBase holds the behaviour; HUDUpgrade (the registered class) supplies currencies,
// tab texts, the selection panel and the state table. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobalsMenuData.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/WebOfChallenge/Upgrade/UpgradeList.h"

struct InputEvent;

// One element of the shop's category args: the rewards of one upgrade (low bytes), the tab kind
// (1, 15, 4 for tabs 0, 1, 2) and the currency category.
struct RewardCategoryArgs {
    std::vector<uint8_t> rewards;
    uint32_t uiTabKind = 0;
    uint32_t uiCategory = 1;
};
// Reads the category array 12 bytes into a block (its first word is its size): false when a
// record or its reward list runs past the block (the elements read so far stay).
bool ParseRewardCategoryArgs(const uint8_t* block, size_t size, std::vector<RewardCategoryArgs>& out);
// The tab a tab kind shows on (-1 never shown).
int32_t TabOfKind(uint32_t tabKind);

class HUDUpgradeBase : public BaseLogic {
public:
    enum State : uint32_t { kOpen = 0, kActive = 1, kClose = 2, kStateCount = 3 };
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr int32_t kTabCount = 3;
    static constexpr uint32_t kTutorialReward = 65;
    static constexpr uint32_t kTutorialBit = 0x04;
    static constexpr uint32_t kInputMenuX = 7, kInputMenuY = 8, kInputSelect = 9, kInputBack = 10, kInputHelp = 21,
                              kInputExit = 74;
    static constexpr uint8_t kExitBack = 255, kExitStart = 254;
    static constexpr float kFaceShift = 0.764472f;
    static constexpr uint32_t kObjectCRC = 0x79451767u;
    static constexpr uint32_t kHubControlCRC = 0xB4E0AABFu;
    static constexpr uint32_t kMenuBarCRC = 0xACCC1642u;

    HUDUpgradeBase(uint32_t stateCount, void* paramData);
    ~HUDUpgradeBase() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual bool GetRewardCategoryArgs(std::vector<RewardCategoryArgs>& out) = 0;
    virtual bool HasEnoughMoney(uint32_t price, uint32_t category);
    virtual void GetBarInfo(HUDGlobalsMenuData& info);
    virtual void UpdateSelection() = 0;
    virtual void BuyReward(int32_t price, uint32_t category) = 0;

    bool CouldBuyReward(uint32_t reward, uint32_t category) const;
    void RefreshList();
    void HandleInputEvent(::InputEvent* event);
    void ShowTextWindowComponent(bool help);
    // The buy flow's answer to a confirm (tests call it through the input).
    void Confirm();
    void WindowResult(uint32_t handle, uint8_t kind, uint8_t choice);

    int32_t Tab() const { return miTab; }
    bool TutorialMode() const { return mucTutorial != 0; }
    uint8_t ExitCode() const { return mucExitCode; }
    uint32_t ConfirmWindow() const { return muiConfirmWindow; }
    uint32_t PrerequisiteWindow() const { return muiPrereqWindow; }
    uint32_t NotBuyableWindow() const { return muiNotBuyableWindow; }
    uint32_t NotBuyableText() const { return muiNotBuyableText; }
    uint32_t PopupWindow() const { return muiPopupWindow; }
    UpgradeList& List() { return mList; }
    uint32_t RememberedReward(int32_t tab) const { return mauiRemembered[tab < 0 || tab >= kTabCount ? 0 : tab]; }
    // Opens the windows through this hook when set (tests); answers the window id.
    static uint32_t (*spfnAddComponent)(BaseWindowComponent* component);

protected:
    // Binds the list to its container and its scroll indicator.
    void InitList(const HUD& container);
    void EnterOpen(uint32_t);
    void EnterActive(uint32_t);
    void ExitActive(uint32_t);
    void EnterClose(uint32_t);
    void ExitClose(uint32_t);
    void UpdateAnimations(float dt);
    void UpdateFacesFlags();
    void UpdateButtonHelper();
    void SendButtonTexts() const;
    void ShowCounters() const;
    void AnimateTabColour();
    void ChangeTab(int32_t direction);
    void ShowTutorialPopup();
    void SendToHub(uint32_t message, void* data) const;
    void SendToMenuBar(uint32_t message, void* data) const;
    void TouchZones(bool on);
    uint32_t AddComponent(BaseWindowComponent* component) const;

    HUD mActivePanelA;
    HUD mActivePanelB;
    HUD mFrame;
    HUD mListContainer;
    ChoiceWindowComponent mBuyConfirm;
    TextWindowComponent mPrereq;
    AnimatedHUD maFaces[2];
    ResourceHandle mhFaceCurve = 0xFFFFFFFFu;
    float mfFaceCurveLength = 0.3f;
    BUVector2 mHomeA, mHomeB, mTab1B, mTab1A;
    StringHandle mhCounterFormat = 0xFFFFFFFFu;
    HUD mCounterPanel;
    HUD mEssenceCounter;
    HUD mGoldenCounter;
    AnimatedHUD mTabColourPanel;
    BUVector4 maTabColours[kTabCount];
    UpgradeList mList;
    uint32_t mauiRemembered[kTabCount] = {0, 0, 0};
    uint32_t muiConfirmWindow = 0xFFFFFFFFu;
    uint32_t muiPrereqWindow = 0xFFFFFFFFu;
    uint8_t mucExitCode = kExitBack;
    TextWindowComponent mPopup;
    uint32_t muiPopupWindow = 0xFFFFFFFFu;
    uint8_t mucTutorial = 0;
    TextWindowComponent mNotBuyable;
    uint32_t muiNotBuyableWindow = 0xFFFFFFFFu;
    uint32_t muiNotBuyableText = 0;
    int32_t miTab = 1;
    uint8_t mucSkipTab1 = 0;
    StringHandle mahButtonTexts[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    bool mbInputRegistered = false;
};
