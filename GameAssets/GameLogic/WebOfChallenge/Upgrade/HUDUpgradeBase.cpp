// The upgrade shop's behaviour.
#include "GameAssets/GameLogic/WebOfChallenge/Upgrade/HUDUpgradeBase.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ParamBlockReader.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/WebOfChallenge/Memo/DocumentScreens.h"
#include "Platform/Os/Log.h"

// Drives the shop from opening to closing and carries out purchases. Activation opens the menu
// bar, the bar's opened message starts the active state, and leaving asks the bar to close before
// the hub is told the exit code. While active, input either rebuilds the list for another tab or
// goes to Confirm, which opens a window; the purchase happens later, when WindowResult receives
// the matching handle. miTab, the list and the tutorial flag are shared by nearly all of these
// steps, so they must be updated before the code that reads them. Currency and selection display
// are left to overrides.
uint32_t (*HUDUpgradeBase::spfnAddComponent)(BaseWindowComponent*) = nullptr;

namespace {

constexpr uint32_t kShopNoWindow = HUDWindowManager::kNoWindow;
constexpr uint32_t kShopNoText = 0xFFFFFFFFu;
constexpr uint32_t kShopCurveType = 27, kShopTextureType = 4, kShopCueType = 12;
constexpr uint32_t kShopFrameCRC = 0x96C5B31Fu;
constexpr uint32_t kFaceACRC = 0xC62975FFu, kFaceBCRC = 0x441594B5u, kFaceCurveCRC = 0x98A4BB18u;
constexpr uint32_t kCounterFormatCRC = 0x818B7CBCu, kCounterPanelCRC = 0x287614DDu;
constexpr uint32_t kEssenceCounterCRC = 0xAAEA38E1u, kGoldenCounterCRC = 0x84F6FFAEu;
constexpr uint32_t kTabColourPanelCRC = 0x933CF284u, kTabColoursCRC = 0x0B17A8BEu;
constexpr uint32_t kSliderCRCs[3] = {0x0DE8E00Eu, 0x82B6BDEFu, 0xDF2439B6u};
constexpr uint32_t kTouchDownCRC = 0xC4EC9675u, kTouchUpCRC = 0x136E1AC6u, kTouchFrameCRC = 0xBC855FC5u;
constexpr uint32_t kPrereqTitleCRC = 0x6DD2145Eu, kPrereqDefaultTextCRC = 0x3DF07F75u;
constexpr uint32_t kConfirmTitleCRC = 0x8C497438u, kConfirmEssenceCRC = 0xA7BEC78Bu, kConfirmGoldenCRC = 0x823D0F05u;
constexpr uint32_t kChoiceYesCRC = 0x9887B50Du, kChoiceNoCRC = 0xECC53FC2u;
constexpr uint32_t kNotBuyableTitleCRC = 0xD40EBAC6u, kNotBuyableCueCRC = 0x6C688CC5u;
constexpr uint32_t kAllOwnedTextCRC = 0x258476D9u, kNoMoneyCategory0CRC = 0x8EDE4D93u, kNoMoneyOtherCRC = 0x3638F9F0u;
constexpr uint32_t kTutorialPopupCRC = 0x6ABB81C4u, kHelpPopupCRC = 0xB88E05ADu;
constexpr uint32_t kCueBuy = 0x1E260641u, kCueSlide = 0x1F7F8100u;
constexpr float kTabColourTime = 0.3f;

uint32_t ShopFrame() { return frontmenu::Frame(); }

// Callers get 0xFFFFFFFF when there is no resource API, as for an unset handle.
ResourceHandle ShopResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : 0xFFFFFFFFu;
}

// An id outside the table yields entry 0, so the reference is valid for any input. Callers that
// must refuse such ids check the range themselves, as CouldBuyReward does.
const ChallengeManager::RewardDesc& ShopReward(uint32_t id) {
    return ChallengeManager::smRewardDesc[id < ChallengeManager::kRewardCount ? id : 0];
}

}  // namespace

// Each record gives a list of reward ids, a tab kind at offset 4 and a category at offset 8. On
// failure out keeps the records completed before the fault, or is empty if the record table itself
// could not be read.
bool ParseRewardCategoryArgs(const uint8_t* block, size_t size, std::vector<RewardCategoryArgs>& out) {
    out.clear();
    const ParamBlockReader r(block, size);
    std::vector<size_t> at;
    if (!r.Records(12, 3, at)) return false;
    for (size_t o : at) {
        RewardCategoryArgs a;
        std::vector<uint32_t> ids;
        if (!r.Values(o, ids)) return false;
        // Ids are kept as bytes, so only the low eight bits survive: 0x105 would become 5.
        for (uint32_t id : ids) a.rewards.push_back(uint8_t(id & 0xFFu));
        r.U32(o + 4, a.uiTabKind);
        r.U32(o + 8, a.uiCategory);
        out.push_back(std::move(a));
    }
    return true;
}

// Unknown kinds give -1, which matches no tab, so RefreshList skips their records.
int32_t TabOfKind(uint32_t tabKind) {
    switch (tabKind) {
    case 1: return 0;
    case 15: return 1;
    case 4: return 2;
    default: return -1;
    }
}

HUDUpgradeBase::HUDUpgradeBase(uint32_t stateCount, void* paramData) : BaseLogic(stateCount, paramData) {
    for (BUVector4& c : maTabColours) c = BUVector4(1.0f, 1.0f, 1.0f, 1.0f);
}

HUDUpgradeBase::~HUDUpgradeBase() {
    // Covers destruction while still active, so that each registration is paired with one removal.
    if (mbInputRegistered) InputEventHelper::Unregister();
}

void HUDUpgradeBase::Init() {
    BaseLogic::Init();
    mhSelf = frontmenu::Self();
    mFrame.Init(kShopFrameCRC);
    maFaces[0].Init(kFaceACRC);
    maFaces[1].Init(kFaceBCRC);
    mhFaceCurve = ShopResource(kShopCurveType, kFaceCurveCRC);
    // The end of the curve's range becomes the duration of the face slides. A missing curve or an
    // end at or below 0 keeps the default length.
    if (mhFaceCurve != 0xFFFFFFFFu && gpAPICurve != nullptr) {
        float first = 0.0f, last = 0.0f;
        gpAPICurve->GetRange(mhFaceCurve, first, last);
        if (last > 0.0f) mfFaceCurveLength = last;
    }
    // The resting places are recorded before any slide moves the faces, since every later target
    // is derived from them.
    mHomeA = maFaces[0].GetPos();
    mHomeB = maFaces[1].GetPos();
    // On tab 1 face B sits beside face A: at A's height, kFaceShift further along x.
    mTab1B = BUVector2(mHomeA.x + kFaceShift, mHomeA.y);
    mTab1A = mHomeA;
    mhCounterFormat = HUD::FindString(kCounterFormatCRC);
    mCounterPanel.Init(kCounterPanelCRC);
    mEssenceCounter.Init(kEssenceCounterCRC);
    mGoldenCounter.Init(kGoldenCounterCRC);
    mTabColourPanel.Init(kTabColourPanelCRC);
    size_t size = 0;
    const uint8_t* block = FindParamBlockResource(kTabColoursCRC, size);
    const ParamBlockReader r(block, size);
    std::vector<size_t> at;
    // If the colour block cannot be read, the tabs keep the white set in the constructor. Records
    // beyond kTabCount are ignored.
    if (r.Records(12, 4, at)) {
        for (size_t i = 0; i < at.size() && i < size_t(kTabCount); ++i) {
            float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            for (uint32_t k = 0; k < 4; ++k) {
                uint32_t w = 0;
                // The word holds the bits of a float, so it is copied rather than converted. A
                // component that cannot be read stays at 1.0.
                if (r.U32(at[i] + 4 * k, w)) std::memcpy(&c[k], &w, 4);
            }
            maTabColours[i] = BUVector4(c[0], c[1], c[2], c[3]);
        }
    }
    for (uint32_t& m : mauiRemembered) m = 0;
    muiPopupWindow = kShopNoWindow;
    mucTutorial = 0;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

// Needs mhSelf, so it may be called only after the base Init.
void HUDUpgradeBase::InitList(const HUD& container) {
    mListContainer = container;
    mList.Create(container, mhSelf);
    mList.InitSlider(UpgradeListHUDData{kSliderCRCs[0], kSliderCRCs[1], kSliderCRCs[2]});
}

// The base knows no currency, so nothing is affordable until a subclass overrides this.
bool HUDUpgradeBase::HasEnoughMoney(uint32_t, uint32_t) { return false; }

void HUDUpgradeBase::GetBarInfo(HUDGlobalsMenuData& info) {
    info = HUDGlobalsMenuData{};
    info.iCount = 0;
    info.iHighlight = 0;
    info.ucArrows = 1;
    info.uiEnabledMask = 0xFFFF;
    info.uiVisibleMask = 0xFFFF;
    info.hListener = mhSelf;
    info.fOpenDuration = -1.0f;
    info.hTitle = kShopNoText;
}

// Decides whether a reward can be bought now, for the buttons, Confirm, the tutorial and outside
// queries alike. A prerequisite is deliberately not part of the answer; Confirm tests it
// separately so that it can name the missing reward.
bool HUDUpgradeBase::CouldBuyReward(uint32_t reward, uint32_t category) const {
    if (reward == 0 || reward >= ChallengeManager::kRewardCount) return false;
    // During the tutorial everything except the tutorial reward is refused.
    if (mucTutorial != 0 && reward != kTutorialReward) return false;
    const ChallengeManager::RewardDesc& r = ShopReward(reward);
    if ((r.ucFlags & 3u) != 0) return false;
    // A price of 0 counts as not for sale unless flag 0x08 is set, so price 0 with flags 0x08
    // passes and price 0 with flags 0 does not.
    if (r.uiPrice == 0 && (r.ucFlags & 0x08u) == 0) return false;
    // The cast is needed because HasEnoughMoney is a non-const virtual called from a const method.
    if (!const_cast<HUDUpgradeBase*>(this)->HasEnoughMoney(r.uiPrice, category)) return false;
    // Both sides are widened to 64 bits so that mixed signedness cannot distort the comparison.
    return int64_t(r.uiRequiredAct) <= int64_t(GameManager::GetBestReachedAct());
}

void HUDUpgradeBase::SendToHub(uint32_t message, void* data) const {
    frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kHubControlCRC), message, data);
}

void HUDUpgradeBase::SendToMenuBar(uint32_t message, void* data) const {
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kMenuBarCRC), message, data);
}

// A set hook replaces the window manager entirely. Either way the returned handle is what
// WindowResult later compares.
uint32_t HUDUpgradeBase::AddComponent(BaseWindowComponent* component) const {
    return spfnAddComponent != nullptr ? spfnAddComponent(component) : HUDWindowManager::AddComponent(component);
}

void HUDUpgradeBase::TouchZones(bool on) {
    const std::pair<uint32_t, HUD> zones[3] = {{kTouchDownCRC, mList.GetDownArrowHUD()},
                                               {kTouchUpCRC, mList.GetUpArrowHUD()},
                                               {kTouchFrameCRC, mList.GetSelectionFrameHUD()}};
    for (const auto& [crc, hud] : zones) {
        // The message takes a mutable pointer and the loop variable is const, hence the copy. It
        // lives only until the end of this pass.
        HUD covered = hud;
        frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, crc), on ? kMsg_Activate : kMsg_Deactivate, &covered);
    }
}

void HUDUpgradeBase::ShowCounters() const {
    mEssenceCounter.SetText(mhCounterFormat, int(PlayerData::smuiVelkarEssenceCount));
    mGoldenCounter.SetText(mhCounterFormat, int(PlayerData::smuiGoldenVelkarCount));
}

void HUDUpgradeBase::AnimateTabColour() {
    // Starting from the colour on screen lets a quick second tab change continue smoothly instead
    // of jumping.
    const BUVector4 from = mTabColourPanel.IsValid() ? mTabColourPanel.GetColor() : BUVector4(1.0f, 1.0f, 1.0f, 1.0f);
    const BUVector4& to = maTabColours[miTab];
    mTabColourPanel.AnimSetTiming(kTabColourTime, 0.0f);
    mTabColourPanel.AnimSetColor(BXVector4(from.x, from.y, from.z, from.w), BXVector4(to.x, to.y, to.z, to.w));
    mTabColourPanel.AnimReset();
}

// Slides both faces from wherever they are to the places for miTab. Tab 0 uses their own resting
// places, tab 1 puts them side by side at A's, and tab 2 swaps them.
void HUDUpgradeBase::UpdateFacesFlags() {
    BUVector2 targets[2];
    switch (miTab) {
    case 0: targets[0] = mHomeA, targets[1] = mHomeB; break;
    case 1: targets[0] = mTab1A, targets[1] = mTab1B; break;
    default: targets[0] = mHomeB, targets[1] = mHomeA; break;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        const BUVector2 from = maFaces[i].GetPos();
        maFaces[i].AnimSetTiming(mfFaceCurveLength, 0.0f);
        maFaces[i].AnimSetTranslation(BXVector2(from.x, from.y), BXVector2(targets[i].x, targets[i].y), mhFaceCurve, mhFaceCurve);
        maFaces[i].AnimReset();
    }
    frontmenu::PlayCue(kCueSlide);
}

void HUDUpgradeBase::UpdateAnimations(float dt) {
    for (AnimatedHUD& f : maFaces) f.AnimUpdate(dt);
    mTabColourPanel.AnimUpdate(dt);
}

void HUDUpgradeBase::EnterOpen(uint32_t) {
    HUDGlobalsMenuData info;
    // Virtual, so the subclass decides the labels, the starting tab and which tabs are enabled.
    GetBarInfo(info);
    // A highlight outside the tab range falls back to tab 1. The face and colour animations below
    // read miTab, so it is settled first.
    miTab = info.iHighlight >= 0 && info.iHighlight < kTabCount ? info.iHighlight : 1;
    // Bit 1 of the mask stands for tab 1. With the default 0xFFFF it is set, so the tab is not
    // skipped.
    mucSkipTab1 = (info.uiEnabledMask & 0x2u) == 0 ? 1 : 0;
    VK_LOG("challenge", "F%u shop open tab %d", ShopFrame(), miTab);
    SendToMenuBar(kMsg_HUDGlobalsOpen, &info);
    ShowCounters();
    UpdateFacesFlags();
    AnimateTabColour();
    for (const HUD* h : {static_cast<const HUD*>(&mListContainer), static_cast<const HUD*>(&mCounterPanel), static_cast<const HUD*>(&mFrame), static_cast<const HUD*>(&mTabColourPanel)}) h->SetVisible(true);
    // Stereo stays off for the whole visit and is switched back on when the closing state is left.
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(false);
}

void HUDUpgradeBase::SendButtonTexts() const {
    ButtonHelpTextsData d{kButtonHelpLayer_Second, mahButtonTexts[0], mahButtonTexts[1]};
    // While the page is locked both texts are replaced by the no-text handle, which blanks them.
    if (ChallengeManager::smbWebOfChallengePageLocked != 0) d.hTextA = d.hTextB = kShopNoText;
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpTexts, &d);
}

void HUDUpgradeBase::EnterActive(uint32_t) {
    // Runs first because it may start the tutorial, and that changes what CouldBuyReward allows
    // when the buttons are computed below.
    ShowTextWindowComponent(false);
    RefreshList();
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
    mActivePanelA.SetVisible(true);
    mActivePanelB.SetVisible(true);
    UpdateButtonHelper();
    // Only these two handles are reset. muiPopupWindow is left alone because the call at the top
    // may just have opened the popup, and its result still has to be matched.
    muiConfirmWindow = kShopNoWindow;
    muiPrereqWindow = kShopNoWindow;
    SendButtonTexts();
}

void HUDUpgradeBase::ExitActive(uint32_t) {
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
    mActivePanelA.SetVisible(false);
    mActivePanelB.SetVisible(false);
    mList.Clear();
    frontmenu::SetButtons(0);
    // Blanks the second layer's help texts, which would otherwise remain after the shop stops
    // taking input.
    ButtonHelpTextsData d{kButtonHelpLayer_Second, kShopNoText, kShopNoText};
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpTexts, &d);
    TouchZones(false);
}

// Both faces slide to B's resting place. The frame stays visible until the bar reports that it has
// closed.
void HUDUpgradeBase::EnterClose(uint32_t) {
    SendToMenuBar(kMsg_HUDGlobalsRequestClose, nullptr);
    for (AnimatedHUD& f : maFaces) {
        const BUVector2 from = f.GetPos();
        f.AnimSetTiming(mfFaceCurveLength, 0.0f);
        f.AnimSetTranslation(BXVector2(from.x, from.y), BXVector2(mHomeB.x, mHomeB.y), mhFaceCurve, mhFaceCurve);
        f.AnimReset();
    }
    for (const HUD* h : {static_cast<const HUD*>(&mCounterPanel), static_cast<const HUD*>(&mListContainer), static_cast<const HUD*>(&mTabColourPanel)}) h->SetVisible(false);
    frontmenu::PlayCue(kCueSlide);
}

void HUDUpgradeBase::ExitClose(uint32_t) {
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(true);
}

// Rebuilds the rows for miTab from the category records, then restores that tab's remembered
// selection and clears its new mark.
void HUDUpgradeBase::RefreshList() {
    mList.Clear();
    std::vector<RewardCategoryArgs> args;
    if (GetRewardCategoryArgs(args) && !args.empty()) {
        bool first = true;
        uint32_t previous = 0;
        for (const RewardCategoryArgs& a : args) {
            if (TabOfKind(a.uiTabKind) != miTab) continue;
            // Neighbouring records of one category share a single leading entry. The first flag
            // matters because previous starts at 0: without it a first record of category 0 would
            // get none.
            if (first || a.uiCategory != previous) mList.AddCategory(a.uiCategory, true);
            first = false;
            previous = a.uiCategory;
            const int32_t entry = mList.AddCategory(a.uiCategory, false);
            // A negative index means the list gave no entry, so this record's rewards are dropped.
            if (entry < 0) continue;
            for (uint8_t id : a.rewards) mList.AddItemToCategory(uint32_t(entry), id);
        }
    }
    mList.Reset(mauiRemembered[miTab]);
    VK_LOG("challenge", "F%u shop tab %d rows %d", ShopFrame(), miTab, mList.EntryCount());
    static constexpr uint32_t kItems[kTabCount] = {2, 3, 4};
    const uint32_t item = kItems[miTab];
    // The mark is read before its bit is cleared, so the bar and hub are refreshed only if
    // something changed. Tab 0 uses bit 2, tab 1 bit 3 and tab 2 bit 4.
    const bool wasNew = GameManager::GetNewMenuItem(item);
    GameManager::smNewMenuItems = uint16_t(GameManager::smNewMenuItems & ~(1u << item));
    if (wasNew) {
        uint32_t zero = 0;
        SendToMenuBar(kMsg_HUDGlobalsRefreshNew, &zero);
        SendToHub(kMsg_ChallengeHubRefresh, nullptr);
    }
}

// Moves one tab in the given direction, without wrapping round at the ends.
void HUDUpgradeBase::ChangeTab(int32_t direction) {
    int32_t tab = miTab + direction;
    // A disabled middle tab is stepped over: from 0 going right, 1 becomes 2; from 2 going left, 1
    // becomes 0.
    if (tab == 1 && mucSkipTab1 != 0) tab += direction;
    if (tab < 0 || tab >= kTabCount || tab == miTab) return;
    SendToMenuBar(direction > 0 ? kMsg_HUDRightArrowPressed : kMsg_HUDLeftArrowPressed, nullptr);
    frontmenu::PlayCue(direction > 0 ? frontmenu::kCueForward : frontmenu::kCueBack);
    // Set before the calls below, which all work on miTab. The list is rebuilt before
    // UpdateSelection, or the old tab's reward would be remembered under the new tab.
    miTab = tab;
    int32_t highlight = tab;
    SendToMenuBar(kMsg_HUDGlobalsSetHighlight, &highlight);
    RefreshList();
    UpdateFacesFlags();
    UpdateSelection();
    AnimateTabColour();
}

void HUDUpgradeBase::HandleInputEvent(InputEvent* event) {
    switch (event->uiLogicInput) {
    case kInputMenuX:
        ChangeTab(event->fValue > 0.0f ? 1 : -1);
        return;
    case kInputSelect:
        Confirm();
        return;
    case kInputBack:
        // The tutorial cannot be left this way; the event is ignored without being consumed.
        if (mucTutorial != 0) return;
        event->ucPassOn = 0;
        mucExitCode = kExitBack;
        SetNextState(kClose);
        frontmenu::PlayCue(frontmenu::kCueCancel);
        return;
    case kInputHelp:
        event->ucPassOn = 0;
        ShowTextWindowComponent(true);
        return;
    case kInputExit:
        // Leaving is refused here too, but the tutorial text is shown again as a reminder.
        if (mucTutorial != 0) {
            ShowTutorialPopup();
            return;
        }
        event->ucPassOn = 0;
        mucExitCode = kExitStart;
        SetNextState(kClose);
        frontmenu::PlayCue(frontmenu::kCueCancel);
        return;
    default:
        return;
    }
}

// Answers the select button with one of three windows: a missing prerequisite, a purchase question
// or a refusal. Nothing is paid here; the handle is kept and WindowResult acts on the answer.
void HUDUpgradeBase::Confirm() {
    uint32_t displayed = 0, next = 0, category = 1;
    bool allOwned = false;
    mList.GetSelectedReward(displayed, next, category, allOwned);
    if (CouldBuyReward(next, category)) {
        frontmenu::PlayCue(frontmenu::kCueConfirm);
        const ChallengeManager::RewardDesc& r = ShopReward(next);
        const uint32_t prereq = r.uiPrerequisite;
        // A prerequisite id of 0 means there is none.
        if (prereq != 0 && !ChallengeManager::IsRewardOwned(prereq)) {
            mPrereq.Initialize(true, kTextWindow_Select);
            mPrereq.mahTitles[0] = HUD::FindString(kPrereqTitleCRC);
            const StringHandle label = ShopReward(prereq).hListLabel;
            // The window names the missing reward by its list label, or shows a general text if it
            // has no label.
            mPrereq.mhText = label != kShopNoText ? label : HUD::FindString(kPrereqDefaultTextCRC);
            muiPrereqWindow = AddComponent(&mPrereq);
            VK_LOG("challenge", "F%u shop refused %u prerequisite %u", ShopFrame(), next, prereq);
            // The help texts are blanked while this window is up; WindowResult sends them again.
            ButtonHelpTextsData d{kButtonHelpLayer_Second, kShopNoText, kShopNoText};
            HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpTexts, &d);
            return;
        }
        mBuyConfirm.Initialize(true);
        mBuyConfirm.mahTitles[0] = HUD::FindString(kConfirmTitleCRC);
        // The wording follows the currency: category 1 asks about essence, any other about golden
        // collectibles.
        mBuyConfirm.SetFormattedText(HUD::FindString(category == 1 ? kConfirmEssenceCRC : kConfirmGoldenCRC), r.hName,
                                     int(r.uiPrice));
        mBuyConfirm.SetChoice1String(HUD::FindString(kChoiceYesCRC));
        mBuyConfirm.SetChoice2String(HUD::FindString(kChoiceNoCRC));
        muiConfirmWindow = AddComponent(&mBuyConfirm);
        SendButtonTexts();
        return;
    }
    if (next == displayed && next != 0 && (ShopReward(next).ucFlags & 3u) != 0) return;  // the upgrade is complete
    uint32_t text = kAllOwnedTextCRC;
    const char* reason = "locked";
    // Owning everything takes precedence. Otherwise the text depends on the category, with 0
    // having its own.
    if (!allOwned) {
        text = category == 0 ? kNoMoneyCategory0CRC : kNoMoneyOtherCRC;
        reason = "money";
    }
    VK_LOG("challenge", "F%u shop refused %u %s", ShopFrame(), next, reason);
    mNotBuyable.Initialize(true, kTextWindow_Select2);
    mNotBuyable.mahTitles[0] = HUD::FindString(kNotBuyableTitleCRC);
    mNotBuyable.mhText = HUD::FindString(text);
    mNotBuyable.mhCue = ShopResource(kShopCueType, kNotBuyableCueCRC);
    muiNotBuyableText = text;
    muiNotBuyableWindow = AddComponent(&mNotBuyable);
}

// Matches a closed window to the handle stored when it was opened and clears that handle. Only the
// purchase question has a further effect, and only if the first choice was taken.
void HUDUpgradeBase::WindowResult(uint32_t handle, uint8_t, uint8_t choice) {
    // The second test keeps a result carrying kNoWindow from matching a slot that holds no window.
    if (handle == muiConfirmWindow && muiConfirmWindow != kShopNoWindow) {
        muiConfirmWindow = kShopNoWindow;
        if (choice == kChoice_First) {
            uint32_t category = 1;
            // The reward is read from the list again, since Confirm stores only the window handle.
            // An id of 0 cancels the purchase.
            const uint32_t reward = mList.GetSelectedReward(category);
            if (reward != 0) {
                const uint32_t price = ShopReward(reward).uiPrice;
                ChallengeManager::SetRewarded(reward, true);
                // Buying the tutorial reward ends the tutorial, which makes Back and Exit work
                // again. It is cleared before the buttons are recomputed so that the Back bit
                // returns.
                if (reward == kTutorialReward) mucTutorial = 0;
                UpdateButtonHelper();
                BuyReward(int32_t(price), category);
                VK_LOG("challenge", "F%u shop buy %u price %u category %u essence %u golden %u", ShopFrame(), reward, price,
                       category, PlayerData::smuiVelkarEssenceCount, PlayerData::smuiGoldenVelkarCount);
                // The list takes in the purchase before UpdateSelection reads it, and the counters
                // follow once the price has been deducted.
                mList.UpdateAfterBuy(reward);
                UpdateSelection();
                ShowCounters();
                frontmenu::PlayCue(kCueBuy);
                SendToHub(kMsg_ChallengeHubRefresh, nullptr);
            }
        }
    } else if (handle == muiPrereqWindow && muiPrereqWindow != kShopNoWindow) {
        muiPrereqWindow = kShopNoWindow;
    } else if (handle == muiPopupWindow && muiPopupWindow != kShopNoWindow) {
        muiPopupWindow = kShopNoWindow;
    } else if (handle == muiNotBuyableWindow && muiNotBuyableWindow != kShopNoWindow) {
        muiNotBuyableWindow = kShopNoWindow;
    }
    // Sent for every result, since opening a prerequisite window blanked these texts.
    SendButtonTexts();
}

// Builds the button mask from the tutorial flag and the selection. With no tutorial and a buyable
// reward, bits 21, 17 and 7 give 0x220080; if it is neither buyable nor owned, bit 6 replaces bit
// 7 and gives 0x220040.
void HUDUpgradeBase::UpdateButtonHelper() {
    uint32_t mask = 1u << 21;
    // Left out during the tutorial, when Back is ignored.
    if (mucTutorial == 0) mask |= 1u << 17;
    uint32_t category = 1;
    const uint32_t next = mList.GetSelectedReward(category);
    if (next != 0 && CouldBuyReward(next, category)) mask |= 1u << 7;
    else if (next != 0 && !ChallengeManager::IsRewardOwned(next)) mask |= 1u << 6;
    frontmenu::SetButtons(mask);
}

void HUDUpgradeBase::ShowTutorialPopup() {
    // There is a single popup component, so a second request must not initialise it again while it
    // is open.
    if (muiPopupWindow != kShopNoWindow) return;
    StringHandle title = kShopNoText, text = kShopNoText;
    docscreen::ReadPopupTexts(mucTutorial != 0 ? kTutorialPopupCRC : kHelpPopupCRC, title, text);
    mPopup.Initialize(true, kTextWindow_Select2);
    mPopup.mahTitles[0] = title;
    mPopup.mhText = text;
    muiPopupWindow = AddComponent(&mPopup);
}

// With help set the popup is shown on request. Otherwise this is the check made on entering the
// active state, which starts the tutorial if it is still due.
void HUDUpgradeBase::ShowTextWindowComponent(bool help) {
    if (muiPopupWindow != kShopNoWindow) return;
    if (help) {
        ShowTutorialPopup();
        return;
    }
    if ((GameManager::smTutorialItems & kTutorialBit) != 0) return;
    // The tutorial waits until its reward can really be bought with category 1, because the player
    // cannot leave until it is purchased.
    if (!CouldBuyReward(kTutorialReward, 1)) return;
    mucTutorial = 1;
    // Marked as seen at the start, so the tutorial is not offered a second time even if the
    // purchase has not been made.
    GameManager::smTutorialItems |= kTutorialBit;
    VK_LOG("challenge", "F%u shop tutorial", ShopFrame());
    ShowTutorialPopup();
}

int32_t HUDUpgradeBase::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
        frontmenu::ActivateSelf(true);
        SetNextState(kOpen);
        return 1;
    case kMsg_HUDGlobalsOpened:
        SetNextState(kActive);
        return 1;
    case kMsg_InputEvent:
        // Events outside the active state are still reported as handled, but have no effect.
        if (data != nullptr && GetNextState() == kActive) HandleInputEvent(static_cast<InputEvent*>(data));
        return 1;
    case kMsg_HUDAnimEnd: {
        uint32_t value = 0;
        // A message without data is treated as value 0 and also hides the purchase animation.
        if (data != nullptr) std::memcpy(&value, data, sizeof value);
        if (value == 0) mList.HideBuyAnimHUD();
        return 1;
    }
    case kMsg_CouldBuyReward: {
        if (data == nullptr) return 1;
        CouldBuyRewardData d;
        // The first eight bytes are the request and the answer is written to the byte at offset 8,
        // so the sender's buffer must hold at least nine bytes.
        std::memcpy(&d, data, 8);
        const uint8_t result = CouldBuyReward(d.uiReward, d.uiCategory) ? 1 : 0;
        std::memcpy(static_cast<uint8_t*>(data) + 8, &result, 1);
        return 1;
    }
    case kMsg_WindowResult: {
        if (data == nullptr) return 1;
        BaseWindowComponentResult r;
        // The result is copied out rather than read through a cast, which makes no demand on the
        // alignment of data.
        std::memcpy(&r, data, sizeof r);
        WindowResult(r.uiWindowId, r.ucKind, r.ucValue);
        return 1;
    }
    case kMsg_HUDGlobalsClosed: {
        SetNextState(kNoState);
        frontmenu::ActivateSelf(false);
        mFrame.SetVisible(false);
        // The exit code is widened to 32 bits because the hub receives a pointer to it.
        uint32_t code = mucExitCode;
        VK_LOG("challenge", "F%u shop close %u", ShopFrame(), code);
        SendToHub(kMsg_ChallengeHubScreenClosed, &code);
        return 1;
    }
    case kMsg_Deactivate:
        // Unlike a normal close, this path neither asks the bar to close nor notifies the hub
        // itself.
        mucExitCode = kExitBack;
        SetNextState(kNoState);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}
