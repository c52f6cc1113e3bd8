/*
 * Runs the gallery menu as a state machine driven by messages from the menu bar, the pages, the
 * credits and the save system. Activation opens the bar, the bar's opened message makes the menu
 * active, and only then is input handled. Work that has to wait for the bar is stored in
 * mpPendingCall and run when the bar reports that it has opened or closed. While a page is open
 * the menu sits idle but still animates the shared icons. Leaving goes through the saving state
 * first if a page has reported changed data.
 */
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryOptions.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryDetails.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryIcon.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

const uint32_t HUDGalleryOptions::kEntryStringCRCs[kEntryCount] = {0x90D6DC5Bu, 0x69C6E168u, 0x183652AAu, 0x2EE33104u,
                                                                   0x7FAEA403u};
// Same order as kEntryStringCRCs; SetHudGlobalOptions reads both arrays with one index, so they
// must be changed together.
const uint8_t HUDGalleryOptions::kEntryMarkers[kEntryCount] = {8, 9, 10, 11, HUDGlobalsMenuData::kNoKind};
const uint32_t HUDGalleryOptions::kPageCRCs[kEntryCount - 1] = {0x43E1C1B3u, 0x00AAD4E0u, 0xAB6898E3u, 0x7A4B6E38u};

namespace {

constexpr uint32_t kGalleryMoveInput = 7, kGallerySelectInput = 9, kGalleryBackInput = 10;
constexpr uint32_t kGalleryLevelCRC = 0x9B63907Fu;
constexpr uint32_t kGalleryInputMask = 2, kGalleryInputPriority = 7;
// Stands for "no mask held" in muiInputMask, so that a mask is added once and removed once.
constexpr uint32_t kGalleryNoMask = 0xFFFFFFFFu;
constexpr uint32_t kGalleryButtonElement = 1;
constexpr uint32_t kSplineType = 6;

}  // namespace

HUDGalleryOptions::HUDGalleryOptions(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mpPendingCall(nullptr),
      mhMenuBar(kInvalidGameObjHandle),
      muiSelected(0),
      muiCount(kEntryCount),
      muiInputMask(kGalleryNoMask),
      mucSaveOnExit(0),
      mbInputRegistered(false) {
    // All five states share this update because the pages show the icons while the menu itself is
    // idle.
    const auto update = UpdateFn(&HUDGalleryOptions::UpdateAnims);
    SetStateFn(kState_Idle, update, nullptr, nullptr);
    SetStateFn(kState_Opening, update, StateFn(&HUDGalleryOptions::EnterOpening), nullptr);
    SetStateFn(kState_Closing, update, StateFn(&HUDGalleryOptions::EnterClosing), nullptr);
    SetStateFn(kState_Active, update, StateFn(&HUDGalleryOptions::EnterActive), StateFn(&HUDGalleryOptions::ExitActive));
    SetStateFn(kState_Saving, update, StateFn(&HUDGalleryOptions::EnterSaving), nullptr);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
}

// The menu can be destroyed while still active, without ExitActive having run, so the input
// registration and the mask are released here if they are still held.
HUDGalleryOptions::~HUDGalleryOptions() {
    if (mbInputRegistered) InputEventHelper::Unregister();
    if (muiInputMask != kGalleryNoMask) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    for (HUDGalleryIcon& icon : HUDGalleryIcon::smIcons) icon.Destroy();
    HUDGalleryDetails::smDetails.Clear();
}

void HUDGalleryOptions::Init() {
    BaseLogic::Init();
    mhMenuBar = frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC);
    muiSelected = 0;
    SetNextState(kState_Idle);
    // The spline is loaded before the icons are created, because each Create hands it to a blink
    // animation and resets that animation.
    if (gpAPIResource != nullptr)
        HUDGalleryIcon::smBlinkSpline.Init(gpAPIResource->FindResourceFromCRC(kSplineType, HUDGalleryIcon::kBlinkSplineCRC));
    for (HUDGalleryIcon& icon : HUDGalleryIcon::smIcons) icon.Create();
    HUDGalleryDetails::smDetails.Init();
    mucSaveOnExit = 0;
}

void HUDGalleryOptions::UpdateAnims(float dt) {
    for (HUDGalleryIcon& icon : HUDGalleryIcon::smIcons) icon.UpdateAnim(dt);
}

void HUDGalleryOptions::SetHudGlobalOptions(uint32_t selected) {
    HUDGlobalsMenuData menu;
    menu.iCount = int32_t(muiCount);
    // Clamps to the last entry: with five entries, 7 becomes 4. muiCount must be at least 1, or
    // the unsigned subtraction would wrap.
    menu.iHighlight = int32_t(std::min(selected, muiCount - 1));
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        menu.ahLabels[i] = HUD::FindString(kEntryStringCRCs[i]);
        menu.aucKinds[i] = kEntryMarkers[i];
    }
    menu.hTitle = HUD::FindString(kTitleCRC);
    // Names this object as the bar's listener; the opened and closed messages handled below move
    // the menu on from Opening and Closing.
    menu.hListener = frontmenu::Self();
    menu.fOpenDuration = -1.0f;
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsOpen, &menu);
}

void HUDGalleryOptions::EnterOpening(uint32_t) {
    // Tries the lookup again in case the bar was not found when Init ran.
    if (mhMenuBar == kInvalidGameObjHandle) mhMenuBar = frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC);
    muiCount = kEntryCount;
    SetHudGlobalOptions(muiSelected);
}

// Runs after the bar has opened and again when a page closes, so the highlight and the button
// prompts are sent afresh each time.
void HUDGalleryOptions::EnterActive(uint32_t) {
    int32_t selected = int32_t(muiSelected);
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsSetHighlight, &selected);
    HUDManager::ShowHUDElement(kGalleryButtonElement, true);
    frontmenu::SetButtons(kPromptSelect);
    // The checks here and on the registration below keep a repeated entry from adding a second
    // mask or registering twice.
    if (muiInputMask == kGalleryNoMask) muiInputMask = GameStateManager::smInputMask.AddMask(kGalleryInputMask, kGalleryInputPriority);
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
}

void HUDGalleryOptions::ExitActive(uint32_t) {
    if (muiInputMask != kGalleryNoMask) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    // Going back to the sentinel keeps the destructor from removing the same mask again.
    muiInputMask = kGalleryNoMask;
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
}

// Only asks the bar to close. The follow-up in mpPendingCall runs once the bar's closed message
// arrives, so callers set it along with this state.
void HUDGalleryOptions::EnterClosing(uint32_t) {
    frontmenu::SetButtons(0);
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsRequestClose);
    HUDTransitionScreenData d;
    d.fFadeIn = 0.5f;
    d.fHold = 0.5f;
    d.fFadeOut = 1.0f;
    d.fAlpha = 1.0f;
    d.uiKind = kTransitionKind;
    HUDManager::ShowTransitionScreen(true, &d);
}

void HUDGalleryOptions::Save() {
    VK_LOG("gallery", "F%u gallery save", frontmenu::Frame());
    // The transfer comes before the CanSave check, so the current data reaches the permanent data
    // even when nothing can be written.
    SaveDataManager::TransferCurrentDataToPermanentData(true);
    // When saving is not possible the menu leaves just as it does after a save. Otherwise it stays
    // in the saving state until one of the save messages in HandleMessage arrives.
    if (!frontmenu::CanSave()) {
        mpPendingCall = &HUDGalleryOptions::ReturnToFrontScreen;
        SetNextState(kState_Closing);
        return;
    }
    frontmenu::RequestSave();
}

void HUDGalleryOptions::EnterSaving(uint32_t) { Save(); }

// Reached through pending calls, while a message from the bar is being handled, so the
// deactivation is posted and not sent directly like the other bar messages here.
void HUDGalleryOptions::DeactivateMenuBar() const {
    if (gpAPILogic != nullptr && mhMenuBar != kInvalidGameObjHandle)
        gpAPILogic->PostDelayedMessage(mhMenuBar, nullptr, GameMessages::kMsg_Deactivate, nullptr, 0, 1,
                                       kMsgTimeDelay_None, 0.0f, 0);
}

void HUDGalleryOptions::ReturnToFrontScreen() {
    // One past the last entry, 5 of 0 to 4, so no entry counts as selected once the gallery is
    // left.
    muiSelected = muiCount;
    DeactivateMenuBar();
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kGalleryLevelCRC), GameMessages::kMsg_Deactivate);
}

void HUDGalleryOptions::OpenCredits() {
    DeactivateMenuBar();
    // The credits are given this object's handle. Their ended message brings the menu back with
    // the credits entry selected.
    uint32_t self = frontmenu::Self();
    frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kCreditsCRC), GameMessages::kMsg_Activate, &self);
}

void HUDGalleryOptions::CloseMenu() { DeactivateMenuBar(); }

// Sends the bar the same two messages as choosing a page does, so after a reshow the bar looks as
// it does with a page open.
void HUDGalleryOptions::PendingSelectAndInactivate() {
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_MenuBarHide);
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsShowHighlightOnly);
    SetNextState(kState_Idle);
}

void HUDGalleryOptions::RunPending() {
    const PendingCall call = mpPendingCall;
    // Cleared before the call, so a call runs only once and may itself store a new one. Callers
    // must check for null first, as calling through a null member pointer is undefined.
    mpPendingCall = nullptr;
    (this->*call)();
}

void HUDGalleryOptions::HandleInputEvent(InputEvent* event) {
    switch (event->uiLogicInput) {
        case kGalleryMoveInput: {
            // Any value that is not above zero counts as a move back.
            const bool down = event->fValue > 0.0f;
            uint32_t next = muiSelected;
            // The selection stops at both ends and does not wrap: from 4, 4 + 1 < 5 fails and next
            // stays 4. An unchanged selection returns below without a cue or a message.
            if (down && next + 1 < muiCount) ++next;
            if (!down && next > 0) --next;
            if (next == muiSelected) return;
            frontmenu::PlayCue(down ? frontmenu::kCueForward : frontmenu::kCueBack);
            muiSelected = next;
            frontmenu::Send(mhMenuBar, down ? GameMessages::kMsg_HUDRightArrowPressed : GameMessages::kMsg_HUDLeftArrowPressed);
            int32_t selected = int32_t(muiSelected);
            frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsSetHighlight, &selected);
            return;
        }
        case kGallerySelectInput: {
            event->ucPassOn = 0;
            frontmenu::PlayCue(frontmenu::kCueConfirm);
            VK_LOG("gallery", "F%u gallery menu %u", frontmenu::Frame(), muiSelected);
            // kPageCRCs has four elements, so this test also keeps the index in range. A page
            // opens at once with the bar reduced to its highlight, while the credits wait until
            // the bar has closed.
            if (muiSelected < kEntry_Credits) {
                frontmenu::Send(mhMenuBar, GameMessages::kMsg_MenuBarHide);
                frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsShowHighlightOnly);
                frontmenu::SendU32(frontmenu::Find(frontmenu::kAnyType, kPageCRCs[muiSelected]), GameMessages::kMsg_Activate, 0);
                SetNextState(kState_Idle);
            } else {
                mpPendingCall = &HUDGalleryOptions::OpenCredits;
                SetNextState(kState_Closing);
            }
            return;
        }
        case kGalleryBackInput:
            event->ucPassOn = 0;
            frontmenu::PlayCue(frontmenu::kCueCancel);
            // With changed data the way out starts with a save, and the save messages then set up
            // the same return and closing as the other branch.
            if (mucSaveOnExit != 0) {
                SetNextState(kState_Saving);
            } else {
                mpPendingCall = &HUDGalleryOptions::ReturnToFrontScreen;
                SetNextState(kState_Closing);
            }
            return;
        default:
            return;
    }
}

// Passes the fade message it was called for on to the bar, so the prompts and the bar change
// together.
void HUDGalleryOptions::SetButtonsAndBar(uint32_t mask, uint32_t message) {
    frontmenu::SetButtons(mask);
    frontmenu::Send(mhMenuBar, message);
}

int32_t HUDGalleryOptions::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate: {
            uint32_t selected = kDefaultEntry;
            // The payload is optional and holds the entry to start on; without it the menu starts
            // on kDefaultEntry. Copying the bytes makes no demand on the pointer's alignment.
            if (data != nullptr) std::memcpy(&selected, data, sizeof selected);
            muiSelected = selected;
            frontmenu::ActivateSelf(true);
            SetNextState(kState_Opening);
            return 1;
        }
        case GameMessages::kMsg_HUDGlobalsOpened:
            // A pending call takes the place of becoming active. After a reshow this leaves the
            // menu idle behind the open page.
            if (mpPendingCall != nullptr) RunPending();
            else SetNextState(kState_Active);
            return 1;
        case GameMessages::kMsg_HUDGlobalsClosed:
            if (mpPendingCall != nullptr) RunPending();
            // Set after the pending call, so the menu ends up idle whether or not there was one.
            SetNextState(kState_Idle);
            return 1;
        case GameMessages::kMsg_SubScreenClosed:
            frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsShowAll);
            SetNextState(kState_Active);
            return 1;
        case GameMessages::kMsg_GalleryDataChanged:
            // Only noted here; the save itself waits until the player backs out, so several
            // changes lead to one save.
            mucSaveOnExit = 1;
            return 1;
        case GameMessages::kMsg_GalleryMenuReshow:
            muiSelected = 1;
            // Opens the bar on entry 1; the pending call then trims it to the highlight once the
            // bar reports that it is open.
            SetHudGlobalOptions(1);
            mpPendingCall = &HUDGalleryOptions::PendingSelectAndInactivate;
            return 1;
        case GameMessages::kMsg_GalleryMenuHide:
            mpPendingCall = &HUDGalleryOptions::CloseMenu;
            SetNextState(kState_Closing);
            return 1;
        case GameMessages::kMsg_CreditsEnded:
            muiSelected = kEntry_Credits;
            SetNextState(kState_Opening);
            return 1;
        case GameMessages::kMsg_HUDForceFadeIn:
            SetButtonsAndBar(kPromptSelect, message);
            return 1;
        case GameMessages::kMsg_HUDForceFadeOut:
            SetButtonsAndBar(0, message);
            return 1;
        case GameMessages::kMsg_SaveGameDoneWithoutAutoSave:
            // Switches auto save off, then leaves the gallery exactly as after a successful save.
            SaveGameManagerLink::smbAutoSave = 0;
            [[fallthrough]];
        case GameMessages::kMsg_SaveGameSaved:
            mpPendingCall = &HUDGalleryOptions::ReturnToFrontScreen;
            SetNextState(kState_Closing);
            return 1;
        case GameMessages::kMsg_InputEvent:
            // Tests the requested state, not the current one. Once a press has asked for Idle or
            // Closing, a further press in the same frame is dropped and cannot replace the pending
            // call.
            if (data != nullptr && GetNextState() == kState_Active) HandleInputEvent(static_cast<InputEvent*>(data));
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDGalleryOptions)
