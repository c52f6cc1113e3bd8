// The memo screen.
#include "GameAssets/GameLogic/WebOfChallenge/Memo/HUDMemo.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ParamBlockReader.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kMemoMainCRC = 0x5F973D75u, kMemoContentCRC = 0x2EAA4F82u, kMemoPictureFrameCRC = 0x437F3915u;
constexpr uint32_t kMemoPictureCRC = 0x38CA1A87u, kMemoTitleCRC = 0x2DC0376Du, kMemoTextParentCRC = 0xBBD80EF4u;
constexpr uint32_t kMemoButtons = 0x220000u;
constexpr uint32_t kMemoNoWindow = HUDWindowManager::kNoWindow;
}  // namespace

// Activate leads to kOpening and, once its fade is over, to kActive. A move of the selection runs
// kFadeOut, then kFadeIn, then kActive again. Back, exit or Deactivate lead to kClosing. kInactive
// and kClosing have no update: they are left by messages, kClosing when the selector reports that
// its outro is done.
HUDMemo::HUDMemo(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kInactive, nullptr, StateFn(&HUDMemo::EnterInactive), nullptr);
    SetStateFn(kOpening, UpdateFn(&HUDMemo::UpdateOpening), StateFn(&HUDMemo::EnterOpening), nullptr);
    SetStateFn(kActive, UpdateFn(&HUDMemo::UpdateActive), StateFn(&HUDMemo::EnterActive), nullptr);
    SetStateFn(kFadeOut, UpdateFn(&HUDMemo::UpdateFadeOut), StateFn(&HUDMemo::EnterFadeOut), nullptr);
    SetStateFn(kFadeIn, UpdateFn(&HUDMemo::UpdateFadeIn), StateFn(&HUDMemo::EnterFadeIn), nullptr);
    SetStateFn(kClosing, nullptr, StateFn(&HUDMemo::EnterClosing), nullptr);
    // The clock and the animation timing set in Init use the same constant; AdvanceFade feeds one
    // into the other, so change them together.
    mFade.fDuration = kFadeTime;
}

// Covers destruction while the screen is still open; the flag keeps each Register paired with one
// Unregister.
HUDMemo::~HUDMemo() {
    if (mbInputRegistered) InputEventHelper::Unregister();
}

void HUDMemo::Init() {
    BaseLogic::Init();
    mMain.Init(kMemoMainCRC);
    mContent.Init(kMemoContentCRC);
    mContent.AnimSetTiming(kFadeTime, 0.0f);
    mContent.AnimSetAlpha(0.0f, 1.0f);
    mPictureFrame.Init(kMemoPictureFrameCRC);
    mPicture.Init(kMemoPictureCRC);
    mTitle.Init(kMemoTitleCRC);
    mText.Initialize();
    // The parent is optional: without it the text panel keeps the place it was initialized with.
    const HUD parent(kMemoTextParentCRC);
    if (parent.IsValid()) mText.Root().SetParent(parent);
    ReadTable();
    // The hub's screens run over the paused menus (the package pauses must not stop them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    SetNextState(kInactive);
}

void HUDMemo::ReadTable() {
    size_t size = 0;
    const uint8_t* block = FindParamBlockResource(kTableCRC, size);
    // A missing block is not logged and leaves the table empty, a case EnterOpening and Refresh
    // both accept.
    if (block != nullptr && !docscreen::ParseMemoTable(block, size, mTable)) VK_LOG("challenge", "memo table damaged: read up to the fault");
}

// Looks at the sign of the value alone, and zero counts as a move to the left. With 5 memos, a
// move right from 4 stays at 4 and a move left from 0 stays at 0; the caller takes an unchanged
// result as nothing to do. An empty table keeps 0.
int32_t HUDMemo::MoveSelection(int32_t selected, int32_t count, float value) {
    if (value > 0.0f) return selected + 1 < count ? selected + 1 : selected;
    return selected > 0 ? selected - 1 : selected;
}

void HUDMemo::EnterInactive(uint32_t) {
    frontmenu::ActivateSelf(false);
    mMain.SetVisible(false);
}

// Unlock states are read again at each opening, so rewards won since the last visit show their own
// icon instead of the locked one. The cap of 60 in ParseMemoTable is what bounds the index into
// aItems.
void HUDMemo::EnterOpening(uint32_t) {
    HUDGenericSelectorData data;
    data.iCount = int32_t(mTable.size());
    for (size_t i = 0; i < mTable.size(); ++i) {
        const bool open = docscreen::IsUnlocked(mTable[i].uiReward);
        data.aItems[i].hTexture = docscreen::Texture(open ? mTable[i].uiIcon : docscreen::kLockedIconCRC);
    }
    data.iSelected = 0;
    data.hListener = frontmenu::Self();
    miSelected = 0;
    HUDGenericSelector::SetPanelContent(mContent.GetHandle());
    HUDGenericSelector::Activate(&data);
    mMain.SetVisible(true);
    mContent.SetAlpha(1.0f, true);
    frontmenu::SetButtons(kMemoButtons);
    // Opening may be entered again before a close, so the flag prevents a second registration.
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
    // The first memo is filled in before the clock is set to 0, so the fade starts from
    // transparent with the right content already in place.
    Refresh();
    mContent.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mFade.Start(false, false);
    mContent.AnimSetTime(mFade.fTime);
}

// Called from the update of each state that shows a memo, so the text also scrolls during the
// fades. Input below 0.3 in size counts as rest: 0.2 gives speed 0, while 0.5 gives -0.5.
void HUDMemo::Scroll(float dt) {
    const float v = gpAPIInput != nullptr ? gpAPIInput->GetInput(docscreen::kInputMenuY, InputEventHelper::kInputMask) : 0.0f;
    mText.mfScrollSpeed = std::fabs(v) < 0.3f ? 0.0f : -v;
    mText.Update(dt);
}

bool HUDMemo::AdvanceFade(float dt) {
    const bool done = mFade.Advance(dt);
    mContent.AnimSetTime(mFade.fTime);
    return done;
}

void HUDMemo::UpdateOpening(float dt) {
    Scroll(dt);
    if (AdvanceFade(dt)) SetNextState(kActive);
}

// Entered after every completed fade in, not just after opening; the tutorial bit is what stops
// the popup from coming back each time.
void HUDMemo::EnterActive(uint32_t) { ShowTextWindowComponent(false); }

void HUDMemo::UpdateActive(float dt) { Scroll(dt); }

// From kActive the clock starts at 0, alpha 1. From an unfinished kFadeIn it is mirrored: at time
// 0.3 the alpha is 0.3, so the backward run starts at 0.7, which is again alpha 0.3.
void HUDMemo::EnterFadeOut(uint32_t previous) {
    mContent.SetFlags(AnimatedHUD::kFlag_Reversed);
    mFade.Start(true, previous == kFadeIn);
}

void HUDMemo::UpdateFadeOut(float dt) {
    Scroll(dt);
    if (AdvanceFade(dt)) SetNextState(kFadeIn);
}

// The content is changed here, while it is fully transparent, so the swap is not seen. Several
// quick moves during the fade out therefore end in one refresh with the last selection. The
// finished fade out left the clock at 1, which Start mirrors to 0.
void HUDMemo::EnterFadeIn(uint32_t previous) {
    Refresh();
    mContent.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mFade.Start(false, previous == kFadeOut);
}

void HUDMemo::UpdateFadeIn(float dt) {
    Scroll(dt);
    if (AdvanceFade(dt)) SetNextState(kActive);
}

// Closing the selector starts its outro; the object stays active until
// kMsg_HUDGenericSelectorOutroDone brings kInactive. Input is released at once, so nothing reaches
// the screen meanwhile.
void HUDMemo::EnterClosing(uint32_t) {
    docscreen::ReportClosed(muiExitCode);
    mMain.SetVisible(false);
    HUDGenericSelector::Close();
    frontmenu::SetButtons(0);
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
}

void HUDMemo::Refresh() {
    // An empty table leaves the selection at 0, which is out of range; this test keeps the
    // indexing below valid.
    if (miSelected < 0 || size_t(miSelected) >= mTable.size()) {
        mPictureFrame.SetVisible(false);
        return;
    }
    const docscreen::MemoRecord& m = mTable[size_t(miSelected)];
    const bool open = docscreen::IsUnlocked(m.uiReward);
    VK_LOG("challenge", "F%u memo %d %s", frontmenu::Frame(), miSelected, open ? "unlocked" : "locked");
    // The text panel shows with the picture: a locked memo shows its title only.
    if (open) {
        mPicture.SetTexture(docscreen::Texture(m.uiPicture));
        mText.SetText(HUD::FindString(m.uiText), 0xFFFFFFFFu);
        mPictureFrame.SetVisible(true);
    } else {
        mPictureFrame.SetVisible(false);
    }
    mText.SetVisible(open);
    mTitle.SetText(HUD::FindString(m.uiTitle));
}

// Opens at most one popup at a time. The automatic call needs the tutorial bit clear and at least
// one unlocked memo, and the bit is set only after both hold, so a player without memos still gets
// the popup on a later visit. The help button skips these tests and leaves the bit alone.
void HUDMemo::ShowTextWindowComponent(bool help) {
    if (muiHelpWindow != kMemoNoWindow) return;
    if (!help) {
        if ((GameManager::smTutorialItems & kTutorialBit) != 0) return;
        bool any = false;
        for (const docscreen::MemoRecord& m : mTable) any = any || docscreen::IsUnlocked(m.uiReward);
        if (!any) return;
        GameManager::smTutorialItems |= kTutorialBit;
    }
    muiHelpWindow = docscreen::OpenHelpPopup(mHelp, kHelpCRC);
}

void HUDMemo::HandleInputEvent(InputEvent* event) {
    switch (event->uiLogicInput) {
    case docscreen::kInputMenuX: {
        const int32_t next = MoveSelection(miSelected, int32_t(mTable.size()), event->fValue);
        // At either end nothing changes, so no cue is played and no fade is started.
        if (next == miSelected) return;
        const bool right = next > miSelected;
        frontmenu::PlayCue(right ? frontmenu::kCueForward : frontmenu::kCueBack);
        frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, HUDGenericSelector::kObjectCRC),
                        right ? kMsg_HUDRightArrowPressed : kMsg_HUDLeftArrowPressed);
        miSelected = next;
        HUDGenericSelector::SetSelectedIndex(next, true, 0.4f);
        // Already fading out: the fade keeps running toward the new memo.
        if (GetNextState() != kFadeOut) SetNextState(kFadeOut);
        return;
    }
    case docscreen::kInputBack:
    case docscreen::kInputExit:
        frontmenu::PlayCue(frontmenu::kCueCancel);
        event->ucPassOn = 0;
        // These match kCodeBack (255) and kCodeStart (254) of the hub control, which receives the
        // code through EnterClosing.
        muiExitCode = event->uiLogicInput == docscreen::kInputBack ? 255u : 254u;
        SetNextState(kClosing);
        return;
    case docscreen::kInputHelp:
        event->ucPassOn = 0;
        ShowTextWindowComponent(true);
        return;
    default:
        return;
    }
}

int32_t HUDMemo::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
        frontmenu::ActivateSelf(true);
        SetNextState(kOpening);
        return 1;
    case kMsg_Deactivate:
        SetNextState(kClosing);
        return 1;
    case kMsg_HUDGenericSelectorOutroDone:
        SetNextState(kInactive);
        return 1;
    case kMsg_InputEvent: {
        // The requested state is tested, not the running one: after Back has asked for kClosing,
        // further events are ignored even before the change takes place.
        const uint32_t s = GetNextState();
        if (data != nullptr && (s == kActive || s == kFadeOut || s == kFadeIn)) HandleInputEvent(static_cast<InputEvent*>(data));
        return 1;
    }
    case kMsg_WindowResult: {
        if (data == nullptr) return 1;
        BaseWindowComponentResult r;
        std::memcpy(&r, data, sizeof r);
        // Results of other windows are ignored. Forgetting the id is what allows
        // ShowTextWindowComponent to open a popup again.
        if (r.uiWindowId == muiHelpWindow) muiHelpWindow = kMemoNoWindow;
        return 1;
    }
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDMemo)
