// Stand-ins of the front end.
#include "GameAssets/GameLogic/Main/Misc/DemoFrontScreen.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobals.h"
#include "GameAssets/GameLogic/Common/HUD/Options/HUDOptionsScreen.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/Main/Util/HUDAnimHelper.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Links the two screens: ExitShown sets it, DemoLegalScreen then skips its page when placed again,
// and DemoStartScreen waits for it before showing itself.
bool DemoLegalScreen::smbDone = false;

namespace {

// Marks a handle member as holding nothing. The Release methods test for it and write it back, so
// a repeated call does nothing.
constexpr uint32_t kFrontNone = 0xFFFFFFFFu;
constexpr uint32_t kFrontMenuInputMask = 0x02;
constexpr uint32_t kFrontMenuInputPriority = 2;
constexpr uint32_t kFrontInputSelect = 9;  // A
constexpr uint32_t kFrontInputPressStart = 2;  // START
constexpr uint32_t kFrontInputHorizontal = 7;
constexpr uint32_t kFrontFrontScreenPackage = 3;

// The windows of the pages, written hidden in the front-screen data (found by name CRC).
constexpr const char* kFrontLegalWindows[] = {"LegalPage", "LegalText"};
constexpr const char* kFrontStartWindows[] = {"FrontScreenCard", "FrontScreenTitle", "PressStart", "PressStartText"};
// The text that pulses on the start screen.
constexpr const char* kFrontPulseWindow = "PressStartText";
// The strings of the menu's entries and of the CONTINUE / NEW GAME choice, by name.
constexpr const char* kMenuLabels[DemoStartScreen::kMenuCount] = {"PlayText", "OptionsText"};
constexpr const char* kContinueChoice = "ContinueText";
constexpr const char* kNewGameChoice = "NewGameText";

// The array is taken by reference so that its length comes from the type; a name added to a list
// is handled without a count to update. A window that is not found is logged and skipped, and the
// rest are still switched.
template <size_t N>
void FrontShowWindows(const char* const (&names)[N], bool show) {
    for (const char* name : names) {
        const HUD window(BUCRCGenerate(name));
        if (window.IsValid()) window.SetVisible(show);
        else VK_LOG("game", "front screen: no window %s", name);
    }
}

// Gives false while the engine interfaces are missing, so the waiting states simply ask again on
// the next update.
bool FrontOwnPackageActivated() {
    if (gpAPIGameObj == nullptr || gpAPIPackage == nullptr) return false;
    return gpAPIPackage->IsActivated(gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr));
}

// Time for the page's timer and slides, taken from the unscaled clock so that a change of game
// time scale does not stretch them. Without an engine it gives 0 and they stand still.
float FrontMenuTime() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------------------------

DemoLegalScreen::DemoLegalScreen(void* paramData)
    : BaseLogic(kStateCount, paramData), mfShownTime(0.0f), muiBusyFlag(kFrontNone), muiInputMask(kFrontNone) {
    SetStateFn(kState_Waiting, UpdateFn(&DemoLegalScreen::UpdateWaiting), nullptr, nullptr);
    SetStateFn(kState_Shown, UpdateFn(&DemoLegalScreen::UpdateShown), StateFn(&DemoLegalScreen::EnterShown),
               StateFn(&DemoLegalScreen::ExitShown));
    SetNextState(kState_Waiting);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

DemoLegalScreen::~DemoLegalScreen() { Release(); }

// Runs from ExitShown and again from the destructor, which also covers an object destroyed while
// its page is up. The two handles are tested apart because either one may have failed to be
// acquired in EnterShown.
void DemoLegalScreen::Release() {
    if (muiBusyFlag != kFrontNone) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    if (muiInputMask != kFrontNone) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiBusyFlag = muiInputMask = kFrontNone;
}

void DemoLegalScreen::UpdateWaiting(float) {
    if (!FrontOwnPackageActivated()) return;
    // When the page was already closed in this run the object goes straight to kState_Done, which
    // has no functions set, and stays idle.
    SetNextState(smbDone ? kState_Done : kState_Shown);
}

void DemoLegalScreen::EnterShown(uint32_t) {
    mfShownTime = 0.0f;
    if (muiBusyFlag == kFrontNone) {
        const uint32_t handle = GameStateManager::AddBusyFlag(kBusyFlag_LegalScreen);
        // A result of 0 is taken as no flag: the member then keeps kFrontNone and Release will not
        // remove a flag this object never held.
        if (handle != 0) muiBusyFlag = handle;
    }
    if (muiInputMask == kFrontNone) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(kFrontMenuInputMask, kFrontMenuInputPriority);
        if (handle != kPriorityHelperFull) muiInputMask = handle;
    }
    FrontShowWindows(kFrontLegalWindows, true);
    // Each panel slides in from beyond the left edge to where the data placed it.
    static_assert(sizeof kFrontLegalWindows / sizeof kFrontLegalWindows[0] == kPanelCount);
    // The slide at index i belongs to the window name at index i, which is why the assertion above
    // ties the two lengths together.
    for (uint32_t i = 0; i < kPanelCount; ++i) {
        AnimatedHUD& slide = maSlides[i];
        slide.Init(BUCRCGenerate(kFrontLegalWindows[i]));
        if (!slide.IsValid()) continue;
        // The resting place is read before the animation moves the panel, since it is the end
        // point of the slide. A panel at x 0.25 starts at -0.75 and ends at 0.25, with y
        // unchanged.
        const BURect home = slide.GetSizeAndPos();
        slide.AnimSetTiming(kSlideTime, 0.0f);
        slide.AnimSetTranslation(BXVector2(home.x - 1.0f, home.y), BXVector2(home.x, home.y));
        slide.AnimReset();
    }
    VK_LOG("game", "legal screen shown");
}

void DemoLegalScreen::UpdateShown(float) {
    const float dt = FrontMenuTime();
    mfShownTime += dt;
    for (AnimatedHUD& slide : maSlides) {
        if (slide.IsValid()) slide.AnimUpdate(dt);
    }
    const bool pressed = InputManager::GetInputDown(1, kFrontInputSelect);
    // Either condition closes the page: the timer reaching 2.0 or a press of A. If both fall in
    // the same update, the log names A.
    if (mfShownTime < kShowTime && !pressed) return;
    VK_LOG("game", "legal screen closed (%s)", pressed ? "A" : "time");
    SetNextState(kState_Done);
}

void DemoLegalScreen::ExitShown(uint32_t) {
    // Closed before the slide ended: the panels go home for whoever shows them next.
    for (AnimatedHUD& slide : maSlides) {
        if (slide.IsValid()) slide.AnimSetTime(1.0f);
    }
    FrontShowWindows(kFrontLegalWindows, false);
    // Set on leaving the state rather than at the press, so DemoStartScreen cannot take its turn
    // before the legal windows have been hidden.
    smbDone = true;
    Release();
}

GL_LOGIC_FACTORY(DemoLegalScreen)

// ---------------------------------------------------------------------------------------------

DemoStartScreen::DemoStartScreen(void* paramData) : BaseLogic(kStateCount, paramData), muiInputMask(kFrontNone) {
    SetStateFn(kState_Waiting, UpdateFn(&DemoStartScreen::UpdateWaiting), nullptr, nullptr);
    SetStateFn(kState_Shown, UpdateFn(&DemoStartScreen::UpdateShown), StateFn(&DemoStartScreen::EnterShown), nullptr);
    SetStateFn(kState_Starting, UpdateFn(&DemoStartScreen::UpdateStarting), nullptr, nullptr);
    // The menu state has no update function: while the bar is open, everything is driven by the
    // messages that reach HandleMessage.
    SetStateFn(kState_Menu, nullptr, nullptr, nullptr);
    SetNextState(kState_Waiting);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

DemoStartScreen::~DemoStartScreen() {
    // The dialog is this object's own: no window may keep it past its owner.
    if (muiChoiceWindow != 0xFFFFFFFFu) HUDWindowManager::RemoveAllComponents();
    StopPulse();
    // Unregister is paired with the Register done when the bar reported itself open; the flag
    // keeps it from running when HandleMenuInput has already unregistered.
    if (mbMenuRegistered) InputEventHelper::Unregister();
    Release();
}

// Called on repeated updates by UpdateStarting and once more by the destructor; clearing the
// handle makes the later calls return at once.
void DemoStartScreen::StopPulse() {
    if (mhPulse == kInvalidGameObjHandle) return;
    HUDAnimHelper::StopHUDAnim(mhPulse, 0);
    mhPulse = kInvalidGameObjHandle;
}

void DemoStartScreen::Release() {
    if (muiInputMask != kFrontNone) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kFrontNone;
}

// Shown once the front screen is activated and the legal page is closed (or there is none).
void DemoStartScreen::UpdateWaiting(float) {
    if (!FrontOwnPackageActivated()) return;
    const bool legalPlaced = gpAPIGameObj != nullptr &&
                             gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("LegalScreen")) != kInvalidGameObjHandle;
    if (DemoLegalScreen::smbDone || !legalPlaced) SetNextState(kState_Shown);
}

void DemoStartScreen::EnterShown(uint32_t) {
    if (muiInputMask == kFrontNone) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(kFrontMenuInputMask, kFrontMenuInputPriority);
        // With the mask list full, the member stays kFrontNone and the screen is shown all the
        // same, only without its mask.
        if (handle != kPriorityHelperFull) muiInputMask = handle;
    }
    FrontShowWindows(kFrontStartWindows, true);
    // "PRESS START" pulses (alpha (sin(pi t) + 1) / 2 on the unscaled clock) until START.
    const HUD text(BUCRCGenerate(kFrontPulseWindow));
    // Only one helper is started at a time, and its handle is kept because StopPulse needs it to
    // end the animation.
    if (mhPulse == kInvalidGameObjHandle && text.IsValid()) {
        HUDAnimInfo pulse;
        pulse.hWnd = text.GetHandle();
        pulse.bUnscaledTime = 1;
        pulse.pStep = &HUDAnimHelper::AnimSinAlpha;
        mhPulse = HUDAnimHelper::PlayHUDAnim(pulse);
        if (mhPulse == kInvalidGameObjHandle) VK_LOG("game", "start screen: no animation helper for the pulse");
    }
    VK_LOG("game", "start screen shown");
}

void DemoStartScreen::EnterSigningIn() { SaveGameManagerLink::smbAutoSave = true; }

void DemoStartScreen::UpdateShown(float) {
    if (!InputManager::GetInputDown(1, kFrontInputPressStart)) return;
    VK_LOG("game", "start screen: START");
    EnterSigningIn();
    // The save is read while the menu shows; its answer decides between a new game and the
    // saved one once PLAY is chosen.
    if (SaveGameManagerLink::smhSaveManager != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        SaveGameMgrMsgParameters request;
        // Names this object as the requester; the answer is expected in HandleMessage as
        // kMsg_SaveGameLoaded or kMsg_SaveGameDoneWithoutAutoSave.
        request.hRequester = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPILogic->SendMessage(SaveGameManagerLink::smhSaveManager, nullptr, GameMessages::kMsg_SaveGameLoadRequest,
                                &request);
    } else {
        // Nobody was asked, so no answer will come. Counting it as answered lets Play call
        // OnLoadDone itself; otherwise mbLoadDone would stay false and UpdateStarting would never
        // unload the front screen.
        mbLoadAnswered = true;
    }
    HUD(BUCRCGenerate("PressStart")).SetVisible(false);
    OpenMenu(kMenu_Play);
}

// The bar is looked up by its CRC on each call, so no handle can go stale between messages. When
// it is not found, the message is dropped without a log line.
void DemoStartScreen::SendToBar(uint32_t message, void* data) const {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle bar = gpAPIGameObj->FindGameObjFromCRC(257, HUDGlobals::kObjectCRC);
    if (bar != kInvalidGameObjHandle) gpAPILogic->SendMessage(bar, nullptr, message, data);
}

// Reports the name CRCs of the strings that this file fetches with HUD::FindString: the two menu
// labels, then the two choices. A string newly fetched here belongs in this list too.
void DemoStartScreen::VisitStrings(HUD::StringVisitor visit, void* user) {
    for (const char* name : kMenuLabels) visit(BUCRCGenerate(name), user);
    visit(BUCRCGenerate(kContinueChoice), user);
    visit(BUCRCGenerate(kNewGameChoice), user);
}

void DemoStartScreen::OpenMenu(uint32_t entry) {
    // An entry out of range falls back to PLAY, so 2 becomes 0. This matters because the value can
    // come from another object through kMsg_Activate, and it indexes kNames below.
    muiMenuEntry = entry < kMenuCount ? entry : kMenu_Play;
    HUDGlobalsMenuData d;
    d.iCount = kMenuCount;
    d.iHighlight = int32_t(muiMenuEntry);
    d.ucArrows = 1;
    for (uint32_t i = 0; i < kMenuCount; ++i) {
        d.ahLabels[i] = HUD::FindString(BUCRCGenerate(kMenuLabels[i]));
    }
    // Makes this object the bar's listener. Input is not registered here but in HandleMessage,
    // once kMsg_HUDGlobalsOpened arrives.
    d.hListener = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    SendToBar(GameMessages::kMsg_HUDGlobalsOpen, &d);
    SetNextState(kState_Menu);
    static const char* const kNames[kMenuCount] = {"PLAY", "OPTIONS"};
    VK_LOG("game", "start screen: menu (%s)", kNames[muiMenuEntry]);
}

void DemoStartScreen::HandleMenuInput(void* data) {
    // Tests the requested state rather than the running one, so input that arrives after Play has
    // asked for kState_Starting is already ignored.
    if (data == nullptr || GetNextState() != kState_Menu) return;
    InputEvent* event = static_cast<InputEvent*>(data);
    if (event->uiLogicInput == kFrontInputHorizontal) {
        uint32_t next = muiMenuEntry;
        // The highlight stops at both ends instead of wrapping. From PLAY (0) a positive value
        // gives OPTIONS (1); another positive value leaves 1, and the method returns before
        // sending anything to the bar. A value of 0 moves nothing.
        if (event->fValue > 0.0f && next + 1 < kMenuCount) ++next;
        if (event->fValue < 0.0f && next > 0) --next;
        if (next == muiMenuEntry) return;
        // The direction is worked out from the old entry, so this message has to go out before
        // muiMenuEntry is updated.
        SendToBar(next > muiMenuEntry ? GameMessages::kMsg_HUDRightArrowPressed : GameMessages::kMsg_HUDLeftArrowPressed,
                  nullptr);
        muiMenuEntry = next;
        uint32_t index = next;
        SendToBar(GameMessages::kMsg_HUDGlobalsSetHighlight, &index);
        return;
    }
    if (event->uiLogicInput != kFrontInputSelect) return;
    // Only the A press that makes a choice is marked as not to be passed on; horizontal events
    // leave the field as it came.
    event->ucPassOn = 0;
    // Input is let go before the choice is carried out, so a second A cannot choose again. After
    // OPTIONS it is registered anew when the bar reports open.
    InputEventHelper::Unregister();
    mbMenuRegistered = false;
    if (muiMenuEntry == kMenu_Options) {
        VK_LOG("game", "start screen: OPTIONS");
        // Carries this object's handle and the OPTIONS entry. The way back is kMsg_Activate, whose
        // data OpenMenu takes as the entry to highlight.
        OptionsScreenActivateData activate{
            gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle,
            kMenu_Options};
        const GameObjHandle screen =
            gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, HUDOptionsScreen::kObjectCRC)
                                    : kInvalidGameObjHandle;
        if (screen != kInvalidGameObjHandle && gpAPILogic != nullptr)
            gpAPILogic->SendMessage(screen, nullptr, GameMessages::kMsg_Activate, &activate);
        return;
    }
    SendToBar(GameMessages::kMsg_HUDGlobalsRequestClose, nullptr);
    Play();
}

// The save's answer may come before or after PLAY. If it is in, OnLoadDone runs from here; if not,
// mbPlaying makes the message handler run it on arrival. Between the two it runs once. Level 10 is
// requested without waiting for either.
void DemoStartScreen::Play() {
    VK_LOG("game", "start screen: PLAY, new game, level %u", kFirstLevel);
    mbPlaying = true;
    // The options the player set on the menu stay with the new game.
    GameManager::NewGameKeepingOptions();
    GameStateManagerVK3380::smuiNextLevelWanted = kFirstLevel;
    GameStateManagerVK3380::LoadNextLevel();
    if (mbLoadAnswered) OnLoadDone();
    SetNextState(kState_Starting);
}

// Marks slot 0 as in use and current, then sets mbLoadDone, the condition UpdateStarting waits for
// before it unloads the front screen.
void DemoStartScreen::StartNewGameInSlot() {
    SaveGameManager::smuiCurrentSaveSlot = 0;
    SaveGameManager::smSaveGameData.aSlots[0].uiEmpty = 0;
    VK_LOG("game", "start screen: new game in slot 0");
    mbLoadDone = true;
}

// An empty slot 0 starts a new game at once. Otherwise the choice dialog opens and mbLoadDone
// stays false until that window is freed. If no window can be had, it falls back to a new game so
// that the screen does not wait for an answer that cannot come.
void DemoStartScreen::OnLoadDone() {
    if (SaveGameManager::smSaveGameData.aSlots[0].uiEmpty != 0) {
        StartNewGameInSlot();
        return;
    }
    // "CONTINUE" first (selected), "NEW GAME" second.
    mChoice.Initialize(true);
    mChoice.mhChoice1 = HUD::FindString(BUCRCGenerate(kContinueChoice));
    mChoice.mhChoice2 = HUD::FindString(BUCRCGenerate(kNewGameChoice));
    mChoice.mucBackChoice = kChoice_BackDisabled;
    mChoice.SetSelectedChoice(kChoice_First);
    muiChoiceWindow = HUDWindowManager::AddComponent(&mChoice);
    VK_LOG("game", "start screen: slot 0 holds a game: CONTINUE or NEW GAME");
    if (muiChoiceWindow != HUDWindowManager::kNoWindow) return;
    StartNewGameInSlot();
}

int32_t DemoStartScreen::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_SaveGameLoaded:
        case GameMessages::kMsg_SaveGameDoneWithoutAutoSave:
            // Only the first answer counts; a later one must not apply the slot again or open a
            // second choice during play.
            if (mbLoadAnswered) return 1;
            mbLoadAnswered = true;
            // A saved game is the current data from now on, so that options saved before PLAY
            // keep its progress.
            if (SaveGameManager::smSaveGameData.aSlots[0].uiEmpty == 0) {
                SaveGameManager::smuiCurrentSaveSlot = 0;
                SaveGameManager::ApplyCurrentSlot();
            }
            if (mbPlaying) OnLoadDone();
            return 1;
        case GameMessages::kMsg_HUDGlobalsOpened:
            // The highlight is sent again now that the bar is open, and input is registered only
            // from here on. The flag keeps a repeated message from registering twice.
            if (GetNextState() == kState_Menu && !mbMenuRegistered) {
                uint32_t index = muiMenuEntry;
                SendToBar(GameMessages::kMsg_HUDGlobalsSetHighlight, &index);
                InputEventHelper::Register();
                mbMenuRegistered = true;
            }
            return 1;
        case GameMessages::kMsg_HUDGlobalsClosed:
            // The menu is done with once PLAY was chosen: the bar goes from the screen.
            if (mbPlaying) SendToBar(GameMessages::kMsg_Deactivate, nullptr);
            return 1;
        case GameMessages::kMsg_InputEvent:
            HandleMenuInput(data);
            return 1;
        case GameMessages::kMsg_Activate:
            // The options screen hands control back with the entry to highlight.
            if (data != nullptr && !mbPlaying) {
                uint32_t entry = kMenu_Options;
                std::memcpy(&entry, data, sizeof entry);
                OpenMenu(entry);
            }
            return 1;
        case GameMessages::kMsg_OptionsScreenOpening:
        case GameMessages::kMsg_OptionsScreenClosing:
            return 1;
        case GameMessages::kMsg_WindowResult: {
            if (data == nullptr) return 1;
            BaseWindowComponentResult r;
            std::memcpy(&r, data, sizeof r);
            // Results of other windows are ignored; only the id kept from AddComponent in
            // OnLoadDone belongs to this choice.
            if (r.uiWindowId != muiChoiceWindow) return 1;
            if (r.ucValue == kChoice_First) {
                SaveGameManager::smuiCurrentSaveSlot = 0;
                // The slot may already have been applied when the save arrived, but Play runs
                // NewGameKeepingOptions after that, so it is applied again here. The checkpoint
                // index is read only afterwards. When it is negative, as with -1, the test below
                // stops before the cast to unsigned and no respawn is asked for.
                SaveGameManager::ApplyCurrentSlot();
                VK_LOG("game", "start screen: CONTINUE from checkpoint %d", GameManager::smiContinueFromCheckpointIndex);
                // The level is already in play: the hero respawns at the saved checkpoint,
                // keeping the loaded state.
                if (GameManager::smiContinueFromCheckpointIndex >= 0 &&
                    CheckpointUtil::ContinueAt(uint32_t(GameManager::smiContinueFromCheckpointIndex))) {
                    GameManager::Respawn(nullptr, true);
                }
            } else {
                GameManager::NewGame();
                // This also sets mbLoadDone, which the line after the branch takes back: with a
                // dialog open, only kMsg_WindowComponentFreed may end the wait.
                StartNewGameInSlot();
            }
            mbLoadDone = false;  // the screen (which owns the dialog) stays until the window lets it go
            return 1;
        }
        case GameMessages::kMsg_WindowComponentFreed: {
            uint32_t id = 0;
            if (data != nullptr) std::memcpy(&id, data, sizeof id);
            if (id == muiChoiceWindow) {
                // The window no longer refers to mChoice, a member of this object. Clearing the id
                // tells the destructor there is no dialog left to remove, and mbLoadDone then lets
                // UpdateStarting finish.
                muiChoiceWindow = 0xFFFFFFFFu;
                mbLoadDone = true;
            }
            return 1;
        }
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

// The front screen goes once the level is activated and the save's answer is in.
void DemoStartScreen::UpdateStarting(float) {
    const LevelManager::Level* level = LevelManager::FindLevel(kFirstLevel, false);
    // Until level 10 is activated nothing is touched, so the start windows and the input mask
    // remain in place while it loads.
    if (level == nullptr || level->uiState != LevelManager::kState_Activated) return;
    // The screen and its input mask go with the level's start; the object stays until the
    // save's answer is in.
    if (muiInputMask != kFrontNone) FrontShowWindows(kFrontStartWindows, false);
    StopPulse();
    Release();
    // The lines above may run on many updates while the dialog is open; after the first pass their
    // handles are cleared and they do nothing.
    if (!mbLoadDone) return;
    // The state change is requested before the package that holds this object is unloaded.
    // kState_Done has no update, so the unload is not asked for again.
    SetNextState(kState_Done);
    LevelManager::KillLevel(kFrontFrontScreenPackage);
}

GL_LOGIC_FACTORY(DemoStartScreen)
