// The registered upgrade shop.
#include "GameAssets/GameLogic/WebOfChallenge/Upgrade/HUDUpgrade.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs the shop page on top of HUDUpgradeBase: it fills in the currency rules, the menu bar
// contents and the panel describing the selected reward. The base calls back into these overrides
// when it opens, rebuilds its list, changes tab or completes a purchase. UpdateSelection is the
// meeting point: it reads the list's selection, rewrites the texts and sets two shown flags, which
// UpdateActive turns into fades frame by frame. Init has to run first, because it creates the list
// and looks up the styles and formats used there.
constexpr uint32_t kPanelACRC = 0x07D894F7u, kPanelBCRC = 0x8BFAA334u, kListContainerCRC = 0xBE153C6Cu;
constexpr uint32_t kStyleCRCs[4] = {0x7A16F3E0u, 0x74B88B4Au, 0xC8694E51u, 0x11101CF1u};
constexpr uint32_t kPriceFormatCRC = 0x3C3E72F7u;
constexpr uint32_t kNameCRC = 0x034E2A50u, kPriceCRC = 0xA1879A3Eu, kCurrencyIconCRC = 0xF380CDA5u;
constexpr uint32_t kDescriptionCRC = 0x0E70EDD7u, kExtraPanelCRC = 0xAF88C962u, kPricePanelCRC = 0x41000E2Cu;
constexpr uint32_t kTabTextCRCs[3] = {0x2C234A20u, 0xCA4EA0E0u, 0x9468B2ECu};
constexpr uint8_t kTabNewMarks[3] = {2, 3, 4};
constexpr uint32_t kBarTitleCRC = 0x4F084758u;
constexpr uint32_t kGoldenIconCRC = 0x9C77DB4Du, kEssenceIconCRC = 0xFB2E9928u;
constexpr uint32_t kUpgradeNoText = 0xFFFFFFFFu;

// Yields the 0xFFFFFFFF handle when the resource API is absent, the same value the style handles
// start with.
ResourceHandle UpgradeResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : 0xFFFFFFFFu;
}

// Leaves the panel at the transparent start of its fade. UpdateActive then sets the position in
// the fade directly from a timer, so the same animation serves for showing and hiding.
void UpgradeSetupFade(AnimatedHUD& hud, uint32_t crc, float time) {
    hud.Init(crc);
    hud.AnimSetTiming(time, 0.0f);
    hud.AnimSetAlpha(0.0f, 1.0f);
    hud.AnimReset();
}

}  // namespace

// Opening and closing share one update that only advances the base's animations. Both end through
// a message and not a timer: kMsg_HUDGlobalsOpened leads to kActive, and kMsg_HUDGlobalsClosed
// ends kClose.
HUDUpgrade::HUDUpgrade(void* paramData) : HUDUpgradeBase(kStateCount, paramData) {
    SetStateFn(kOpen, UpdateFn(&HUDUpgrade::UpdateOpenClose), StateFn(&HUDUpgrade::EnterOpenState), nullptr);
    SetStateFn(kActive, UpdateFn(&HUDUpgrade::UpdateActive), StateFn(&HUDUpgrade::EnterActiveState),
               StateFn(&HUDUpgrade::ExitActiveState));
    SetStateFn(kClose, UpdateFn(&HUDUpgrade::UpdateOpenClose), StateFn(&HUDUpgrade::EnterCloseState),
               StateFn(&HUDUpgrade::ExitCloseState));
}

void HUDUpgrade::Init() {
    // The base goes first because it sets mhSelf, which InitList hands to the list.
    HUDUpgradeBase::Init();
    mActivePanelA.Init(kPanelACRC);
    mActivePanelB.Init(kPanelBCRC);
    InitList(HUD(kListContainerCRC));
    for (uint32_t i = 0; i < 4; ++i) mahStyles[i] = UpgradeResource(25, kStyleCRCs[i]);
    mhPriceFormat = HUD::FindString(kPriceFormatCRC);
    mName.Init(kNameCRC);
    mPrice.Init(kPriceCRC);
    mCurrencyIcon.Init(kCurrencyIconCRC);
    mDescription.Init(kDescriptionCRC);
    // The resting position is read before the animation is set up, since the slide ends there. It
    // starts 0.015 to the left and at 0.3 alpha.
    const BUVector2 at = mDescription.GetPos();
    mDescription.AnimSetTiming(kFadeTime, 0.0f);
    mDescription.AnimSetTranslation(BXVector2(at.x - 0.015f, at.y), BXVector2(at.x, at.y));
    mDescription.AnimSetAlpha(0.3f, 1.0f);
    mDescription.AnimReset();
    UpgradeSetupFade(mExtraPanel, kExtraPanelCRC, kFadeTime);
    UpgradeSetupFade(mPricePanel, kPricePanelCRC, kFadeTime);
    // The shop stays idle until kMsg_Activate asks for kOpen.
    SetNextState(kNoState);
}

bool HUDUpgrade::GetRewardCategoryArgs(std::vector<RewardCategoryArgs>& out) {
    // Sources are tried in order: the override, the object's init arguments, then the
    // constructor's parameter data. False means that none of them exists.
    if (mpArgsOverride != nullptr) {
        out = *mpArgsOverride;
        return true;
    }
    const uint8_t* block = gpAPILogic != nullptr
                               ? static_cast<const uint8_t*>(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr))
                               : nullptr;
    if (block == nullptr) block = static_cast<const uint8_t*>(GetParamData());
    if (block == nullptr) return false;
    uint32_t size = 0;
    // The block's first four bytes hold its size, which bounds the parsing.
    std::memcpy(&size, block, 4);
    // A damaged block still counts as success, so the categories read before the fault are listed.
    if (!ParseRewardCategoryArgs(block, size, out)) VK_LOG("challenge", "shop category args damaged: read up to the fault");
    return true;
}

// Category 1 pays with essence and every other category with golden collectibles. A balance equal
// to the price is enough: 50 held buys a price of 50.
bool HUDUpgrade::HasEnoughMoney(uint32_t price, uint32_t category) {
    return category == 1 ? PlayerData::smuiVelkarEssenceCount >= price : PlayerData::smuiGoldenVelkarCount >= price;
}

void HUDUpgrade::BuyReward(int32_t price, uint32_t category) {
    if (category == 1) SaveDataManager::ModifyVelkarEssenceCount(-price);
    else SaveDataManager::ModifyGoldenVelkarCount(-price);
}

void HUDUpgrade::GetBarInfo(HUDGlobalsMenuData& info) {
    // The base call resets the whole structure, so it has to come before the fields set here.
    HUDUpgradeBase::GetBarInfo(info);
    info.iCount = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        info.ahLabels[i] = HUD::FindString(kTabTextCRCs[i]);
        info.aucKinds[i] = kTabNewMarks[i];
    }
    // EnterOpen takes its starting tab from this value, so the shop opens on the middle one of
    // tabs 0 to 2.
    info.iHighlight = 1;
    info.ucArrows = 1;
    info.hTitle = HUD::FindString(kBarTitleCRC);
    info.hListener = mhSelf;
}

void HUDUpgrade::UpdateSelection() {
    uint32_t displayed = 0, next = 0, category = 1;
    bool allOwned = false;
    mList.GetSelectedReward(displayed, next, category, allOwned);
    // RefreshList passes this back to the list when the tab is rebuilt, which restores the
    // selection. It is stored under miTab, so the list must already hold that tab's rows when this
    // runs.
    mauiRemembered[miTab] = displayed;
    // Only the flags are cleared. The old price and extra text stay in place while their panels
    // fade out.
    mucPriceShown = 0;
    mucExtraShown = 0;
    if (displayed == 0) {
        mName.ClearText();
        mDescription.ClearText();
    } else {
        // The texts describe next, while displayed only tells whether anything is selected. An id
        // outside the table falls back to entry 0.
        const ChallengeManager::RewardDesc& r = ChallengeManager::smRewardDesc[next < ChallengeManager::kRewardCount ? next : 0];
        VK_LOG("challenge", "F%u shop select %u", frontmenu::Frame(), next);
        mName.FitTextUppercase(r.hName);
        if (!allOwned) {
            mucPriceShown = 1;
            mPrice.SetText(mhPriceFormat, int(r.uiPrice));
            // The style follows the category that pays, whereas the icon below follows the
            // reward's own type.
            mPrice.SetTextStyle(mahStyles[category == 1 ? 1 : 0]);
            mCurrencyIcon.SetTexture(UpgradeResource(4, r.uiType == 2 ? kGoldenIconCRC : kEssenceIconCRC));
        }
        mDescription.SetText(HUDManagerVK3380::GetPresetSpecificString(r.uiDescription));
        mDescription.AnimReset();
        if (r.hExtra != kUpgradeNoText) {
            mucExtraShown = 1;
            mExtraPanel.SetText(r.hExtra);
        }
    }
    // Styles 0 and 1 mark the golden and essence counters when their currency is the one in use; 2
    // and 3 are their counterparts when it is not.
    if (category == 1) {
        mEssenceCounter.SetTextStyle(mahStyles[1]);
        mGoldenCounter.SetTextStyle(mahStyles[2]);
    } else {
        mEssenceCounter.SetTextStyle(mahStyles[3]);
        mGoldenCounter.SetTextStyle(mahStyles[0]);
    }
    UpdateButtonHelper();
}

void HUDUpgrade::EnterOpenState(uint32_t previous) { EnterOpen(previous); }

void HUDUpgrade::EnterActiveState(uint32_t previous) {
    EnterActive(previous);
    // EnterActive has just rebuilt the list, so the selection can be read now.
    UpdateSelection();
    // Both panels start from hidden and fade in if UpdateSelection raised their flags.
    mfExtraTimer = mfPriceTimer = 0.0f;
    TouchZones(true);
}

void HUDUpgrade::ExitActiveState(uint32_t next) { ExitActive(next); }
void HUDUpgrade::EnterCloseState(uint32_t previous) { EnterClose(previous); }
void HUDUpgrade::ExitCloseState(uint32_t next) { ExitClose(next); }

void HUDUpgrade::UpdateOpenClose(float dt) { UpdateAnimations(dt); }

void HUDUpgrade::UpdateActive(float) {
    // The step passed in is ignored in favour of the unscaled, limited one. Without an engine API
    // the step is 0 and everything holds still.
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    UpdateAnimations(dt);
    mList.Update(dt);
    mDescription.AnimUpdate(dt);
    // The timer climbs while the flag is set and falls otherwise, so a change halfway reverses
    // from the current point. With steps of 0.03 it goes 0.03, 0.06, 0.09, then stops at 0.1;
    // times 10, that gives a position from 0 to 1.
    mfExtraTimer = std::clamp(mfExtraTimer + (mucExtraShown != 0 ? dt : -dt), 0.0f, kFadeTime);
    mfPriceTimer = std::clamp(mfPriceTimer + (mucPriceShown != 0 ? dt : -dt), 0.0f, kFadeTime);
    mExtraPanel.AnimSetTime(mfExtraTimer * 10.0f);
    mPricePanel.AnimSetTime(mfPriceTimer * 10.0f);
}

int32_t HUDUpgrade::HandleMessage(uint32_t message, void* data) {
    // Input counts only while kActive is the requested state, so presses that arrive once closing
    // has been asked for do nothing.
    if (message == kMsg_InputEvent && data != nullptr && GetNextState() == kActive) {
        InputEvent* event = static_cast<InputEvent*>(data);
        if (event->uiLogicInput == kInputMenuY) {
            event->ucPassOn = 0;
            const bool moved = event->fValue < 0.0f ? mList.SelectPrev() : mList.SelectNext();
            // The panel is rewritten only when the list reports that the selection moved.
            if (moved) UpdateSelection();
        }
        // Vertical input also passes through here, but the base has no case for it and ignores it.
        HandleInputEvent(event);
        return 1;
    }
    return HUDUpgradeBase::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDUpgrade)
