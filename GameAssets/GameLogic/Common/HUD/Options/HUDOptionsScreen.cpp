// The options screen and the controller layout.
#include "GameAssets/GameLogic/Common/HUD/Options/HUDOptionsScreen.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobals.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs the options menu, a bar of four entries with a page behind each, and the separate object
// that shows the controller layouts. The menu is driven by messages: it sends its entries to the
// bar, becomes active when the bar reports itself opened, and runs its pending action when the bar
// reports itself closed. Choosing an entry leaves the active state until a kMsg_WindowResult comes
// back; a changed result passes through SaveOptions before input is taken again. The layout object
// answers with that same message, so the menu treats it like its own pages. Both objects register
// for input on entering their active state and unregister on leaving it.
const uint32_t HUDOptionsScreen::kuiHUDGameScreenStringCRCs[kEntryCount] = {0x8F972BCAu, 0x8408E034u, 0xD597A192u,
                                                                           0x5F34688Du};
// Indexed by control preset number, so the order must follow the presets.
const uint32_t HUDNewControlerLayout::kPictureCRCs[kPictureCount] = {0xBB17681Au, 0xB951D643u};

namespace {

// Passed to SetNextState when no state should run. Input messages are then dropped, because
// GetNextState no longer matches the active state.
constexpr uint16_t kOptionsNoState = 0xFFFF;
constexpr uint32_t kOptionsInHorizontal = 7;
constexpr uint32_t kOptionsInSelect = 9;
constexpr uint32_t kOptionsInBack = 10;
constexpr uint32_t kOptionsCueRight = 0xF4D03DBAu;
constexpr uint32_t kOptionsCueLeft = 0xA93C6CB6u;
constexpr uint32_t kOptionsCueConfirm = 0x226397BBu;
constexpr uint32_t kOptionsCueCancel = 0xDDD5DB45u;
constexpr uint32_t kOptionsCueRefused = 0x6C688CC5u;
// Used only in log lines and indexed by muiSelection, so the order must match the entry numbers.
constexpr const char* kOptionsEntryNames[HUDOptionsScreen::kEntryCount] = {"audio", "game", "difficulty",
                                                                          "controller layout"};

void OptionsCue(uint32_t crc) { OptionsUtil::PlayCue(crc); }
void OptionsHelpMask(uint8_t layer, uint32_t mask) { OptionsUtil::SetHelpMask(layer, mask); }

// Handed out as listener or requester, so that the bar and the save manager know which object to
// answer.
GameObjHandle OptionsSelf() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

}  // namespace

HUDOptionsScreen::HUDOptionsScreen(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhBar(kInvalidGameObjHandle),
      muiSelection(kEntry_Game),
      mhCaller(kInvalidGameObjHandle),
      muiCallerValue(0),
      mpPendingAction(nullptr) {
    for (StringHandle& l : mahLabels) l = 0xFFFFFFFFu;
    SetStateFn(kState_Opening, nullptr, StateFn(&HUDOptionsScreen::EnterOpening), nullptr);
    SetStateFn(kState_Active, nullptr, StateFn(&HUDOptionsScreen::EnterActive), StateFn(&HUDOptionsScreen::ExitActive));
    // Saving has no handlers: the screen waits there until kMsg_SaveGameSaved or
    // kMsg_SaveGameDoneWithoutAutoSave moves it back to active.
    SetStateFn(kState_Saving, nullptr, nullptr, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

void HUDOptionsScreen::Init() {
    BaseLogic::Init();
    for (uint32_t i = 0; i < kEntryCount; ++i)
        mahLabels[i] = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kuiHUDGameScreenStringCRCs[i]) : 0xFFFFFFFFu;
    mhBar = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, kBarCRC) : kInvalidGameObjHandle;
    muiSelection = kEntry_Game;
    // The pages are members created once here and prepared again with Initialize(true) before each
    // opening. The window manager is given pointers to them, so they must not go away while a page
    // is open.
    mAudio.Create();
    mGame.Create();
    mDifficulty.Create();
}

// Both values must agree; a challenge number alone does not lock the difficulty entry.
bool HUDOptionsScreen::InChallengeMode() {
    return GameManager::smuiCurrentChallenge != 0 && GameManager::smiChallengeMode == 1;
}

// Does nothing when Init found no bar, so callers need not check the handle.
void HUDOptionsScreen::SendToBar(uint32_t message, void* data) const {
    if (gpAPILogic != nullptr && mhBar != kInvalidGameObjHandle) gpAPILogic->SendMessage(mhBar, nullptr, message, data);
}

void HUDOptionsScreen::SendToCaller(uint32_t message, void* data) const {
    if (gpAPILogic != nullptr && mhCaller != kInvalidGameObjHandle)
        gpAPILogic->SendMessage(mhCaller, nullptr, message, data);
}

void HUDOptionsScreen::EnterOpening(uint32_t) {
    SendToCaller(GameMessages::kMsg_OptionsScreenOpening, nullptr);
    // Each opening starts on the game entry, whatever was selected last time.
    muiSelection = kEntry_Game;
    HUDGlobalsMenuData d;
    d.iCount = kEntryCount;
    d.iHighlight = int32_t(muiSelection);
    d.ucArrows = 1;
    for (uint32_t i = 0; i < kEntryCount; ++i) d.ahLabels[i] = mahLabels[i];
    // Bit n stands for entry n. With difficulty at index 2, a challenge gives 0xFFFF & ~4 =
    // 0xFFFB, which greys out that entry alone while all four stay visible.
    d.uiEnabledMask = InChallengeMode() ? uint16_t(0xFFFF & ~(1u << kEntry_Difficulty)) : uint16_t(0xFFFF);
    d.uiVisibleMask = 0xFFFF;
    d.hListener = OptionsSelf();
    d.fOpenDuration = -1.0f;
    d.hTitle = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kTitleCRC) : 0xFFFFFFFFu;
    SendToBar(GameMessages::kMsg_HUDGlobalsOpen, &d);
}

// Also runs on the way back from a page or a save, so the highlight is sent again rather than
// assumed. The input registration made here is undone by ExitActive.
void HUDOptionsScreen::EnterActive(uint32_t) {
    uint32_t index = muiSelection;
    SendToBar(GameMessages::kMsg_HUDGlobalsSetHighlight, &index);
    OptionsHelpMask(1, 0x20001);
    InputEventHelper::Register();
}

void HUDOptionsScreen::ExitActive(uint32_t) { InputEventHelper::Unregister(); }

// Returns false when the window manager has no free window; the caller must then stay in the
// active state.
bool HUDOptionsScreen::OpenPage(BaseWindowComponent* page) {
    if (HUDWindowManager::AddComponent(page) != HUDWindowManager::kNoWindow) return true;
    VK_LOG("gamehud", "options: the %s page was refused (no window free)", kOptionsEntryNames[muiSelection]);
    return false;
}

void HUDOptionsScreen::HandleInputEvent(InputEvent* event) {
    if (event == nullptr) return;
    switch (event->uiLogicInput) {
        case kOptionsInHorizontal: {
            // The selection stops at both ends instead of wrapping. At entry 3 a press to the
            // right leaves next at 3, and the method returns without a cue or a message to the
            // bar. A value of exactly 0 counts as left.
            uint32_t next = muiSelection;
            const bool right = event->fValue > 0.0f;
            if (right) {
                if (muiSelection < kEntryCount - 1) next = muiSelection + 1;
            } else if (muiSelection > 0) {
                next = muiSelection - 1;
            }
            if (next == muiSelection) return;
            SendToBar(right ? GameMessages::kMsg_HUDRightArrowPressed : GameMessages::kMsg_HUDLeftArrowPressed, nullptr);
            OptionsCue(right ? kOptionsCueRight : kOptionsCueLeft);
            muiSelection = next;
            uint32_t index = muiSelection;
            SendToBar(GameMessages::kMsg_HUDGlobalsSetHighlight, &index);
            return;
        }
        case kOptionsInSelect: {
            bool opened = true;
            switch (muiSelection) {
                case kEntry_Audio:
                    mAudio.Initialize(true);
                    opened = OpenPage(&mAudio);
                    break;
                case kEntry_Game:
                    mGame.Initialize(true);
                    opened = OpenPage(&mGame);
                    break;
                case kEntry_Difficulty:
                    // The mask sent to the bar does not stop the highlight from landing on this
                    // entry, so the choice is refused here too, with its own cue and no change of
                    // state.
                    if (InChallengeMode()) {
                        OptionsCue(kOptionsCueRefused);
                        return;
                    }
                    mDifficulty.Initialize(true);
                    opened = OpenPage(&mDifficulty);
                    break;
                // The controller layout is a separate game object rather than a window component,
                // so it is woken by message. If it cannot be found, the menu stays active just as
                // it does for a refused page.
                default:
                    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
                        const GameObjHandle layout = gpAPIGameObj->FindGameObjFromCRC(257, kLayoutCRC);
                        if (layout != kInvalidGameObjHandle)
                            gpAPILogic->SendMessage(layout, nullptr, GameMessages::kMsg_Activate, nullptr);
                        else opened = false;
                    }
                    break;
            }
            // A page the window manager refused never answers: the screen stays usable.
            if (!opened) return;
            OptionsCue(kOptionsCueConfirm);
            SendToBar(GameMessages::kMsg_HUDGlobalsShowHighlightOnly, nullptr);
            event->ucPassOn = 0;
            // Leaving the active state keeps the menu from reacting while the page is open;
            // OnResult brings it back.
            SetNextState(kOptionsNoState);
            return;
        }
        case kOptionsInBack:
            OptionsCue(kOptionsCueCancel);
            // Back is only stored here. It runs when the bar sends kMsg_HUDGlobalsClosed, so the
            // caller is not woken while the bar is still closing.
            mpPendingAction = &HUDOptionsScreen::Back;
            SendToBar(GameMessages::kMsg_HUDGlobalsRequestClose, nullptr);
            SetNextState(kOptionsNoState);
            event->ucPassOn = 0;
            return;
        default:
            return;
    }
}

// The current values are made permanent first, so they are kept for a later save even when none is
// requested now. A request goes out only if autosave is on, no cheat has disabled saving and a
// save manager is known; otherwise the menu becomes active at once.
void HUDOptionsScreen::SaveOptions() {
    SaveDataManager::TransferCurrentDataToPermanentData(false);
    if (SaveGameManagerLink::smbAutoSave && !SaveGameManagerLink::smbSaveDisabledByCheat &&
        SaveGameManagerLink::smhSaveManager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        SaveGameMgrMsgParameters request;
        request.hRequester = OptionsSelf();
        request.uiDeviceMode = 0;
        gpAPILogic->SendMessage(SaveGameManagerLink::smhSaveManager, nullptr, GameMessages::kMsg_SaveGameSaveRequest,
                                &request);
        SetNextState(kState_Saving);
        return;
    }
    SetNextState(kState_Active);
}

// The caller hears that the screen is closing before it is activated, and gets back the value it
// supplied when it opened this screen.
void HUDOptionsScreen::Back() {
    SendToCaller(GameMessages::kMsg_OptionsScreenClosing, nullptr);
    uint32_t value = muiCallerValue;
    SendToCaller(GameMessages::kMsg_Activate, &value);
}

void HUDOptionsScreen::OnResult(uint8_t code) {
    VK_LOG("gamehud", "options: %s result %u", kOptionsEntryNames[muiSelection < kEntryCount ? muiSelection : 0],
           unsigned(code));
    // Only a changed result leads to a save. Unchanged and changed both play the confirm cue,
    // while cancelled plays the cancel cue.
    if (code == kOptionResult_Changed) SaveOptions();
    else SetNextState(kState_Active);
    OptionsCue(code == kOptionResult_Cancelled ? kOptionsCueCancel : kOptionsCueConfirm);
    uint32_t index = muiSelection;
    SendToBar(GameMessages::kMsg_HUDGlobalsSetHighlight, &index);
    // Undoes the kMsg_HUDGlobalsShowHighlightOnly sent when the page opened. This happens at once,
    // even if SaveOptions has put the screen into the saving state.
    SendToBar(GameMessages::kMsg_HUDGlobalsShowAll, nullptr);
}

int32_t HUDOptionsScreen::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate:
            // Without data the previous caller and its value stay in force.
            if (data != nullptr) {
                OptionsScreenActivateData d;
                std::memcpy(&d, data, sizeof d);
                mhCaller = d.hCaller;
                muiCallerValue = d.uiCallerValue;
            }
            SetNextState(kState_Opening);
            break;
        case GameMessages::kMsg_HUDGlobalsOpened:
            SetNextState(kState_Active);
            break;
        case GameMessages::kMsg_InputEvent:
            // Tests the requested state, not just the one running, so a second press that arrives
            // after a page was chosen is ignored.
            if (GetNextState() == kState_Active) HandleInputEvent(static_cast<InputEvent*>(data));
            break;
        case GameMessages::kMsg_WindowResult:
            if (data != nullptr) {
                BaseWindowComponentResult r;
                std::memcpy(&r, data, sizeof r);
                OnResult(r.ucValue);
            }
            break;
        case GameMessages::kMsg_SaveGameSaved:
            SetNextState(kState_Active);
            break;
        case GameMessages::kMsg_SaveGameDoneWithoutAutoSave:
            // The save manager finished without autosave, so it is switched off here; later
            // changes then skip the save request and return straight to the active state.
            SaveGameManagerLink::smbAutoSave = false;
            SetNextState(kState_Active);
            break;
        case GameMessages::kMsg_HUDGlobalsClosed:
            if (mpPendingAction != nullptr) {
                const Action action = mpPendingAction;
                // Cleared before the call, so a repeated closed message cannot run the action
                // twice and the action itself may set a new one.
                mpPendingAction = nullptr;
                (this->*action)();
            }
            break;
        case GameMessages::kMsg_Deactivate:
            SetNextState(kOptionsNoState);
            // Unlike Back, this tells the caller about the closing but does not activate it.
            SendToCaller(GameMessages::kMsg_OptionsScreenClosing, nullptr);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDOptionsScreen)

// ---------------------------------------------------------------------------------------------

HUDNewControlerLayout::HUDNewControlerLayout(void* paramData)
    : BaseLogic(1, paramData), muiPresetCount(1), mucPresetAtOpening(0), mucSelectedPreset(0), mhLoadedTex(0xFFFFFFFFu) {
    // State 0 is the only state and means the layout is on screen.
    SetStateFn(0, nullptr, StateFn(&HUDNewControlerLayout::EnterActive), StateFn(&HUDNewControlerLayout::ExitActive));
    for (uint32_t i = 0; i < kPictureCount; ++i)
        mahPictures[i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(4, kPictureCRCs[i]) : 0xFFFFFFFFu;
}

// Passing the invalid handle unloads the current picture without loading another.
HUDNewControlerLayout::~HUDNewControlerLayout() { SetLoadedTex(0xFFFFFFFFu); }

void HUDNewControlerLayout::Init() {
    BaseLogic::Init();
    // Loads the first picture ahead of time; EnterActive swaps it if another preset is in use.
    SetLoadedTex(Picture(0));
    mWindow.Init(kWindowCRC);
    mWindow.SetVisible(false);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        // The object sleeps until kMsg_Activate wakes it, and ExitActive puts it back to sleep.
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    }
}

// Keeps at most one picture loaded. The early return avoids reloading the same one, and the old
// picture is released before the new one is loaded, so the two never need memory together. Each
// load made here is matched by one unload, as long as mhLoadedTex is changed nowhere else.
void HUDNewControlerLayout::SetLoadedTex(ResourceHandle tex) {
    if (tex == mhLoadedTex) return;
    if (gpAPIResource != nullptr) {
        if (mhLoadedTex != 0xFFFFFFFFu) gpAPIResource->UnloadDiscardableData(mhLoadedTex);
        if (tex != 0xFFFFFFFFu) gpAPIResource->LoadDiscardableData(tex);
    }
    mhLoadedTex = tex;
}

// A preset numbered past the last picture keeps the texture already in the window.
void HUDNewControlerLayout::ShowPicture() const {
    // A picture that failed to load leaves the frame empty; the page stays usable.
    if (mucSelectedPreset < kPictureCount) mWindow.SetTexture(Picture(mucSelectedPreset));
}

void HUDNewControlerLayout::EnterActive(uint32_t) {
    // Stereo stays off for as long as the picture is up; ExitActive turns it on again.
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(false);
    muiPresetCount = InputManager::smuiPresetCount;
    mucPresetAtOpening = mucSelectedPreset = InputManager::smuiPlayerCurrentControlPreset[0];
    // Only the selection is corrected, not mucPresetAtOpening. If the stored preset is 5 and there
    // are 2 presets, the page shows 0, and confirming it counts as a change because 0 differs from
    // 5.
    if (muiPresetCount > 0 && mucSelectedPreset >= muiPresetCount) mucSelectedPreset = 0;
    // The picture's data must be loaded before ShowPicture puts it in the window.
    SetLoadedTex(Picture(mucSelectedPreset));
    mWindow.SetVisible(true);
    ShowPicture();
    // Bit 0 of the help mask is left out with fewer than two presets, matching HandleInputEvent,
    // which then ignores left and right.
    OptionsHelpMask(1, muiPresetCount > 1 ? 0x20001 : 0x20000);
    InputEventHelper::Register();
}

void HUDNewControlerLayout::ExitActive(uint32_t) {
    InputEventHelper::Unregister();
    mWindow.SetVisible(false);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(true);
}

void HUDNewControlerLayout::HandleInputEvent(InputEvent* event) {
    if (event == nullptr) return;
    if (event->uiLogicInput == kOptionsInSelect) {
        event->ucPassOn = 0;
        Close(true);
    } else if (event->uiLogicInput == kOptionsInBack) {
        event->ucPassOn = 0;
        Close(false);
    } else if (event->uiLogicInput == kOptionsInHorizontal && muiPresetCount >= 2) {
        if (event->fValue > 0.0f) {
            OptionsCue(kOptionsCueRight);
            // Unlike the menu, the presets wrap around: with 3 presets, right from 2 gives 3 % 3 =
            // 0.
            mucSelectedPreset = uint8_t((mucSelectedPreset + 1) % muiPresetCount);
        } else {
            OptionsCue(kOptionsCueLeft);
            // The count is added before subtracting so that the step left from 0 cannot go below
            // zero: with 3 presets, (0 + 3 - 1) % 3 = 2.
            mucSelectedPreset = uint8_t((mucSelectedPreset + muiPresetCount - 1) % muiPresetCount);
        }
        SetLoadedTex(Picture(mucSelectedPreset));
        ShowPicture();
    }
}

// Browsing changes only the picture; a preset is requested here, and only when a different one is
// confirmed. Cancelling therefore has nothing to restore.
void HUDNewControlerLayout::Close(bool confirmed) {
    uint8_t code = kOptionResult_Cancelled;
    if (confirmed) {
        if (mucSelectedPreset == mucPresetAtOpening) {
            code = kOptionResult_Unchanged;
        } else {
            // The preset request is sent before the result below, because a changed result makes
            // the options screen start its save.
            LoadControlPresetData d{0, mucSelectedPreset};
            if (gpAPILogic != nullptr && InputManager::smuiMyObjHandle != kInvalidGameObjHandle)
                gpAPILogic->SendMessage(InputManager::smuiMyObjHandle, nullptr, GameMessages::kMsg_LoadControlPreset, &d);
            code = kOptionResult_Changed;
        }
    }
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle screen = gpAPIGameObj->FindGameObjFromCRC(264, HUDOptionsScreen::kObjectCRC);
        // Carries the same kind of result the menu gets from its pages, so OnResult needs no
        // special case for the layout.
        BaseWindowComponentResult r{0, kWindowResult_Options, code};
        if (screen != kInvalidGameObjHandle) gpAPILogic->SendMessage(screen, nullptr, GameMessages::kMsg_WindowResult, &r);
    }
    SetNextState(kOptionsNoState);
}

// Messages handled here return 1 and do not reach BaseLogic, whereas HUDOptionsScreen passes all
// of its messages on.
int32_t HUDNewControlerLayout::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate:
            // Wakes the object before the state is requested, since Init and ExitActive leave it
            // inactive.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(0);
            return 1;
        case GameMessages::kMsg_Deactivate:
        case GameMessages::kMsg_HUDForceHide:
            SetNextState(kOptionsNoState);
            return 1;
        case GameMessages::kMsg_InputEvent:
            // Once Close has requested the empty state, further input is dropped, so one visit
            // cannot send two results.
            if (GetNextState() == 0) HandleInputEvent(static_cast<InputEvent*>(data));
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDNewControlerLayout)
