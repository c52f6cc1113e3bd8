/*
 * Runs the front end's main menu as a state machine around a separate menu bar object. Activation
 * opens the bar, its opened message makes the menu active, and input then moves the cursor or
 * picks an entry. Most picks first ask the bar to close; OnMenuBarClosed then acts on the cursor,
 * or on a pending call when one is set. Starting a level goes from that pending call through a
 * transition and a timer to a start message for the front screen control. Meanwhile mStart carries
 * the chosen checkpoint and a busy flag is held until the timer fires.
 */
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDGameScreen.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Misc/CheatsManager.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/FrontScreen/Control/FrontScreenControl.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Both tables are indexed by menu entry and must keep the same order: FillMenu pairs label i with
// kind i.
const uint32_t HUDGameScreen::kuiHUDGameScreenStringCRCs[kEntryCount] = {0x08A57758u, 0xB5614696u, 0x07B19775u,
                                                                        0x73AF10F8u, 0x7785046Fu, 0x1C0BF795u,
                                                                        0xF93FCFB3u, 0x301959C6u};
const uint8_t HUDGameScreen::kuiHUDGameScreenItemsCRCs[kEntryCount] = {12, 12, 7, 5, 6, 0, 1, 12};

namespace {

constexpr uint32_t kMenuMoveInput = 7, kMenuSelectInput = 9, kMenuBackInput = 10;
constexpr uint32_t kMenuTimerMessage = 5;
constexpr uint32_t kMenuCameraType = 261;
// Marks that no busy flag is held; TakeBusy and ReleaseBusy both test for it.
constexpr uint32_t kMenuNoBusy = 0xFFFFFFFFu;
constexpr uint32_t kMenuNoticeFlags = 0x0E;
// The level id that OnStartTimer does not record as the last level.
constexpr uint32_t kMenuLastLevelUnchanged = 5;
constexpr uint32_t kMenuClearedChallenges = 70;

// Sent as raw bytes. The requester needs four-byte alignment, so three padding bytes follow ucOn
// and the size is 8, which the assertion below pins down.
struct MenuCheatInputData {
    uint8_t ucOn;
    uint32_t uiRequester;
};
static_assert(sizeof(MenuCheatInputData) == 8);

// Carries the caller, the menu entry and the mode that HandleInputEvent derived from that entry: 0
// for the map, 1 for the extra mode, 2 for challenges and 3 for upgrades.
struct MenuCharacterMenuOpen {
    uint32_t hCaller;
    uint32_t uiEntry;
    uint8_t ucMode;
};

struct MenuOptionsOpen {
    uint32_t hCaller;
    uint32_t uiEntry;
};

// Callers vary only the fade-in, 0.5 for the extras and 0.3 for a level start; hold, fade-out and
// alpha are the same for both.
void GameScreenTransition(float fadeIn) {
    HUDTransitionScreenData d;
    d.fFadeIn = fadeIn;
    d.fHold = 0.5f;
    d.fFadeOut = 1.0f;
    d.fAlpha = 1.0f;
    d.uiKind = 3;
    HUDManager::ShowTransitionScreen(true, &d);
}

GameObjHandle MenuFrontControl() { return frontmenu::Find(frontmenu::kPlainType, FrontScreenControl::kObjectCRC); }

}  // namespace

// Handles, the busy flag and the input marker start at values meaning nothing is held, so the
// destructor has nothing to undo for them if Init never ran.
HUDGameScreen::HUDGameScreen(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhMenuBar(kInvalidGameObjHandle),
      mhSaveSelect(kInvalidGameObjHandle),
      mhCamera(kInvalidGameObjHandle),
      muiCursor(kEntry_Continue),
      mucShown(1),
      mucChallengeEntry(0),
      mucMode(0),
      mpPendingCall(nullptr),
      muiBusyFlag(kMenuNoBusy),
      mbInputRegistered(false),
      mbWindowShown(false) {
    for (uint32_t& h : mahEntries) h = 0xFFFFFFFFu;
    SetStateFn(kState_Opening, UpdateFn(&HUDGameScreen::UpdateAnim), StateFn(&HUDGameScreen::EnterOpening), nullptr);
    SetStateFn(kState_Active, UpdateFn(&HUDGameScreen::UpdateAnim), StateFn(&HUDGameScreen::EnterActive),
               StateFn(&HUDGameScreen::ExitActive));
    SetStateFn(kState_Closing, UpdateFn(&HUDGameScreen::UpdateClosing), StateFn(&HUDGameScreen::EnterClosing), nullptr);
    SetStateFn(kState_Selected, UpdateFn(&HUDGameScreen::UpdateAnim), StateFn(&HUDGameScreen::EnterSelected), nullptr);
    // Inactive keeps an update function because the window fade has to finish before the object
    // puts itself to sleep.
    SetStateFn(kState_Inactive, UpdateFn(&HUDGameScreen::UpdateInactive), nullptr, nullptr);
}

// Gives back whatever the current state still holds, since the object can be destroyed without
// passing through ExitActive or the start timer.
HUDGameScreen::~HUDGameScreen() {
    if (mbInputRegistered) InputEventHelper::Unregister();
    ReleaseBusy();
    if (mhCamera != kInvalidGameObjHandle) {
        const uint32_t camera = mhCamera;
        frontmenu::Post(CamPropertiesManager::smhMyHandle, GameMessages::kMsg_CamPropertiesClearLens, &camera,
                        sizeof camera);
    }
    PostFXManager::Reset();
}

void HUDGameScreen::Init() {
    BaseLogic::Init();
    for (uint32_t i = 0; i < kEntryCount; ++i) mahEntries[i] = HUD::FindString(kuiHUDGameScreenStringCRCs[i]);
    mhMenuBar = frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC);
    mhSaveSelect = frontmenu::Find(frontmenu::kPlainType, kSaveSelectCRC);
    mhCamera = frontmenu::Find(kMenuCameraType, kCameraCRC);
    SetNextState(kState_Inactive);
    mucShown = 1;
    muiCursor = kEntry_Continue;
    mWindow.Init(kWindowCRC);
    mWindow.AnimSetTiming(kFadeTime, 0.0f);
    mWindow.AnimSetAlpha(0.0f, 1.0f);
    // The fade runs from alpha 0 to 1 over kFadeTime. Leaving the active state plays the same
    // animation reversed, so one setup serves both directions.
    mWindow.AnimReset();
}

bool HUDGameScreen::IsExtraModeOwned() {
    // The low two bits must be exactly 1: bit 0 set and bit 1 clear. Flags of 5 count as owned
    // because 5 & 3 is 1, while flags of 3 do not.
    return (ChallengeManager::smRewardDesc[kExtraModeReward].ucFlags & 3u) == 1u;
}

// Maps a level id to the package that starts it, for example level 2 to package 91. Ids without a
// case give kNoPackage.
uint32_t HUDGameScreen::PackageOfLevel(uint32_t level) {
    switch (level) {
        case 1: return 90;
        case 2: return 91;
        case 3: return 92;
        case 7: return 20;
        default: return kNoPackage;
    }
}

void HUDGameScreen::FillMenu(HUDGlobalsMenuData& menu) const {
    menu.iCount = int32_t(kEntryCount);
    menu.iHighlight = int32_t(muiCursor);
    menu.ucArrows = mucShown;
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        menu.ahLabels[i] = mahEntries[i];
        menu.aucKinds[i] = kuiHUDGameScreenItemsCRCs[i];
    }
    menu.uiEnabledMask = 0xFFFF;
    // An extra mode that is not owned loses its enabled bit but keeps its visible bit, so the
    // entry is listed without being available.
    if (!IsExtraModeOwned()) menu.uiEnabledMask &= uint16_t(~(1u << kEntry_ExtraMode));
    menu.uiVisibleMask = 0xFFFF;
    // The object names itself as listener; HandleMessage waits for the bar's opened and closed
    // messages to move the menu on.
    menu.hListener = frontmenu::Self();
    menu.fOpenDuration = -1.0f;
}

void HUDGameScreen::ShowWindow() {
    // ExitActive leaves the animation reversed, so the flag must be cleared before the restart or
    // the window would fade out instead of in.
    mWindow.ClearFlags(AnimatedHUD::kFlag_Reversed);
    mWindow.AnimReset();
    if (mWindow.IsValid()) mWindow.SetVisible(true);
    // Records that this menu showed the window, which is what later allows UpdateInactive to hide
    // it.
    mbWindowShown = true;
}

// Safe to call repeatedly: a level start takes the flag when it is chosen and again in
// StartGameLevel, yet one flag is held and one release clears it.
void HUDGameScreen::TakeBusy() {
    if (muiBusyFlag == kMenuNoBusy) muiBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Loading);
}

void HUDGameScreen::ReleaseBusy() {
    if (muiBusyFlag != kMenuNoBusy) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    muiBusyFlag = kMenuNoBusy;
}

void HUDGameScreen::EnterOpening(uint32_t) {
    VK_LOG("frontend", "F%u menu open %u", frontmenu::Frame(), muiCursor);
    // Placed in a package loaded after this one, the bar and the slot list are looked up again.
    if (mhMenuBar == kInvalidGameObjHandle) mhMenuBar = frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC);
    if (mhSaveSelect == kInvalidGameObjHandle) mhSaveSelect = frontmenu::Find(frontmenu::kPlainType, kSaveSelectCRC);
    CheckShowEndGameNewChallengeDisplay();
    HUDGlobalsMenuData menu;
    FillMenu(menu);
    ShowWindow();
    // Must be zero before the bar answers, because the opened message is ignored while a challenge
    // entry is marked.
    mucChallengeEntry = 0;
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsOpen, &menu);
    frontmenu::SendU32(frontmenu::Find(frontmenu::kAnyType, kCacheCRC), GameMessages::kMsg_CacheWake, 0);
}

void HUDGameScreen::UpdateAnim(float dt) { mWindow.AnimUpdate(dt); }

void HUDGameScreen::EnterActive(uint32_t previous) {
    // Opening has already started the fade-in. Coming from another state, such as after a
    // sub-screen closes, the window has to be shown again.
    if (previous != kState_Opening) ShowWindow();
    int32_t cursor = int32_t(muiCursor);
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsSetHighlight, &cursor);
    frontmenu::SetButtons(kPromptSelect);
    // The marker keeps registration balanced: one Register here, one Unregister in ExitActive or
    // the destructor.
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
    const MenuCheatInputData on{1, 0};
    frontmenu::Post(CheatsManager::smhMyID, GameMessages::kMsg_EnableCheatInput, &on, sizeof on);
}

void HUDGameScreen::ExitActive(uint32_t) {
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
    const MenuCheatInputData off{0, 0};
    frontmenu::Post(CheatsManager::smhMyID, GameMessages::kMsg_EnableCheatInput, &off, sizeof off);
    // Only starts the fade-out. The update of the state entered next advances it, and
    // UpdateClosing or UpdateInactive hides the window at the end.
    mWindow.SetFlags(AnimatedHUD::kFlag_Reversed);
    mWindow.AnimReset();
}

// Acts on nothing yet: the choice is carried out when the bar reports that it has closed, in
// OnMenuBarClosed.
void HUDGameScreen::EnterClosing(uint32_t) {
    frontmenu::SetButtons(0);
    frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsRequestClose);
}

void HUDGameScreen::UpdateClosing(float dt) {
    mWindow.AnimUpdate(dt);
    // The window is hidden when the animation time reaches 1. The state itself does not change
    // here, since it waits for the bar's closed message, which can come before or after the fade
    // ends.
    if (mWindow.AnimGetTime() >= 1.0f && mWindow.IsValid()) mWindow.SetVisible(false);
    if (mWindow.AnimGetTime() >= 1.0f) mbWindowShown = false;
}

void HUDGameScreen::OpenCharacterMenu() {
    MenuCharacterMenuOpen open{frontmenu::Self(), muiCursor, mucMode};
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kCharacterMenuCRC), GameMessages::kMsg_Activate, &open);
}

// Challenges, upgrades and the map come here with the bar still open. The extra mode closes the
// bar first and opens the same menu from OnMenuBarClosed.
void HUDGameScreen::EnterSelected(uint32_t) { OpenCharacterMenu(); }

// The window (the title's upper screen, which the start screen shows too) is hidden only when
// this menu showed it: after Init it is left to the start screen.
void HUDGameScreen::UpdateInactive(float dt) {
    mWindow.AnimUpdate(dt);
    // Deactivating earlier would stop the updates and leave the fade half done.
    if (mWindow.AnimGetTime() < 1.0f) return;
    if (mbWindowShown && mWindow.IsValid()) mWindow.SetVisible(false);
    mbWindowShown = false;
    frontmenu::ActivateSelf(false);
}

void HUDGameScreen::HandleInputEvent(InputEvent* event) {
    switch (event->uiLogicInput) {
        case kMenuMoveInput: {
            const bool down = event->fValue > 0.0f;
            uint32_t next = muiCursor;
            // The cursor stops at both ends instead of wrapping. A push against an end returns
            // below without a message, cue or prompt change.
            if (down && next + 1 < kEntryCount) ++next;
            if (!down && next > 0) --next;
            if (next == muiCursor) return;
            muiCursor = next;
            frontmenu::Send(mhMenuBar, down ? GameMessages::kMsg_HUDRightArrowPressed : GameMessages::kMsg_HUDLeftArrowPressed);
            int32_t cursor = int32_t(muiCursor);
            frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsSetHighlight, &cursor);
            frontmenu::PlayCue(down ? frontmenu::kCueForward : frontmenu::kCueBack);
            // Moving onto an extra mode that is not owned takes the select prompt away; moving off
            // it brings the prompt back.
            const bool refused = muiCursor == kEntry_ExtraMode && !IsExtraModeOwned();
            frontmenu::SetButtons(refused ? kPromptNoSelect : kPromptSelect);
            return;
        }
        case kMenuBackInput:
            frontmenu::PlayCue(frontmenu::kCueCancel);
            event->ucPassOn = 0;
            // The cursor doubles as the note of what to do after closing: this value makes
            // OnMenuBarClosed go to the save selection.
            muiCursor = kEntry_Back;
            SetNextState(kState_Closing);
            return;
        case kMenuSelectInput:
            break;
        default:
            return;
    }
    event->ucPassOn = 0;
    VK_LOG("frontend", "F%u menu select %u", frontmenu::Frame(), muiCursor);
    switch (muiCursor) {
        case kEntry_Levels: {
            // The bar is not closed for the level selection, only reduced to its highlight. The
            // menu goes inactive directly, and the sub-screen closed message later restores the
            // bar and the active state.
            frontmenu::Send(mhMenuBar, GameMessages::kMsg_MenuBarHide);
            frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsShowHighlightOnly);
            uint32_t self = frontmenu::Self();
            frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kLevelSelectCRC), GameMessages::kMsg_Activate, &self);
            SetNextState(kState_Inactive);
            break;
        }
        case kEntry_Continue:
            // Taken now rather than in StartGameLevel so that the flag also covers the time the
            // bar needs to close.
            TakeBusy();
            GameManager::SetCheckpointSectionIndex(0, -1);
            CheckpointUtil::Reset();
            mStart.uiLevel = uint32_t(GameManager::smiContinueFromCheckpointAct);
            mStart.uiSection = uint32_t(GameManager::smiContinueFromCheckpointSection);
            mStart.uiIndex = uint32_t(GameManager::smiContinueFromCheckpointIndex);
            // Keeps the lower of the current difficulty and the one stored with the checkpoint: 2
            // now and 1 stored gives 1.
            GameManager::smiLowestDifficultyInSession = std::min(int32_t(GameManager::smuiGameplayDifficulty),
                                                                 GameManager::smiContinueFromCheckpointLowestDifficulty);
            SaveDataManager::TransferTempDataToCurrentData(true);
            // Sends OnMenuBarClosed to the level start instead of its switch on the cursor, which
            // has no case for Continue.
            mpPendingCall = &HUDGameScreen::StartGameLevel;
            SetNextState(kState_Closing);
            break;
        case kEntry_Extras:
            // The transition starts while the bar is closing; the package itself is requested in
            // OnMenuBarClosed.
            GameScreenTransition(0.5f);
            GameManager::ClearLastLevelInfo(kMenuLastLevelUnchanged);
            SetNextState(kState_Closing);
            break;
        case kEntry_Challenges:
        case kEntry_Upgrades:
        case kEntry_Map:
            mucMode = muiCursor == kEntry_Challenges ? 2 : muiCursor == kEntry_Upgrades ? 3 : 0;
            GameStateManagerVK3380::ShowTheWebOfChallengeBackground(true);
            SetNextState(kState_Selected);
            break;
        case kEntry_ExtraMode:
            // Checked again because the cursor can rest on the entry without it being owned; in
            // that case the state does not change.
            if (IsExtraModeOwned()) {
                mucMode = 1;
                SetNextState(kState_Closing);
            }
            break;
        case kEntry_Options:
            SetNextState(kState_Closing);
            break;
        default:
            break;
    }
    frontmenu::PlayCue(frontmenu::kCueConfirm);
}

// Carries out the choice made before closing. A pending call goes first and skips the cursor,
// because a level start requested by message can arrive with the cursor on any entry.
void HUDGameScreen::OnMenuBarClosed() {
    if (mpPendingCall != nullptr) {
        const PendingCall call = mpPendingCall;
        // Cleared before the call, so a second closed message cannot start the level again and the
        // call may set a new one.
        mpPendingCall = nullptr;
        (this->*call)();
        return;
    }
    switch (muiCursor) {
        case kEntry_Extras:
            frontmenu::SendU32(MenuFrontControl(), GameMessages::kMsg_FrontStartGame, kExtrasPackage);
            break;
        case kEntry_ExtraMode:
            OpenCharacterMenu();
            // Returns past the shared ending, so no fade-out is sent and the menu stays in its
            // closing state while the character menu is open.
            return;
        case kEntry_Options: {
            MenuOptionsOpen open{frontmenu::Self(), kEntry_Options};
            frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kOptionsCRC), GameMessages::kMsg_Activate, &open);
            break;
        }
        case kEntry_Back:
            // Replaces the Back marker with a real entry before control passes to the save
            // selection.
            muiCursor = kEntry_Levels;
            frontmenu::Send(mhSaveSelect, GameMessages::kMsg_Activate);
            break;
        default:
            break;
    }
    // Shared ending for the extras, the options and going back: fade out, then go inactive, which
    // puts the object to sleep once the window animation is done.
    frontmenu::Send(MenuFrontControl(), GameMessages::kMsg_HUDForceFadeOut);
    SetNextState(kState_Inactive);
}

// Starts a level on request from another object. It joins the path of the Continue entry: details
// in mStart, busy flag, pending call, then closing the bar.
void HUDGameScreen::HandleStartLevel(const StartLevelDetails& details) {
    mStart = details;
    if (details.uiLevel != 0)
        frontmenu::Send(GameStateManagerVK3380::shWebOfChallengeObj, GameMessages::kMsg_SelectChallengeNode);
    for (uint32_t i = 0; i < kMenuClearedChallenges; ++i) {
        // Each mask clears one bit and keeps the rest, for example flags 0x07 become 0x03. The
        // loop covers the first 70 slots of both tables.
        ChallengeManager::smChallengeDesc[i].ucFlags &= uint8_t(~0x04u);
        ChallengeManager::smChallengeRewardPackageDesc[i].ucMark &= uint8_t(~0x01u);
    }
    TakeBusy();
    mpPendingCall = &HUDGameScreen::StartGameLevel;
    SetNextState(kState_Closing);
    // The object may have put itself to sleep in UpdateInactive and has to be awake to run the
    // closing state.
    frontmenu::ActivateSelf(true);
}

// Runs as the pending call once the bar has closed. It covers the screen, has the bar deactivated
// by a delayed message and leaves the actual start to a timer, which ends in OnStartTimer.
void HUDGameScreen::StartGameLevel() {
    TakeBusy();
    GameScreenTransition(0.3f);
    if (gpAPILogic != nullptr && mhMenuBar != kInvalidGameObjHandle)
        gpAPILogic->PostDelayedMessage(mhMenuBar, nullptr, GameMessages::kMsg_Deactivate, nullptr, 0, 1,
                                       kMsgTimeDelay_None, 0.0f, 0);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kStartTimerId, kStartDelay, false);
}

// Last step of a level start. mStart must have been filled by Continue or HandleStartLevel, since
// level, section and index are read from it here.
void HUDGameScreen::OnStartTimer() {
    ReleaseBusy();
    const uint32_t package = PackageOfLevel(mStart.uiLevel);
    GameManager::smuiCurrentLevel = mStart.uiLevel;
    // Level 5 becomes the current level without replacing the remembered last level.
    if (mStart.uiLevel != kMenuLastLevelUnchanged) GameManager::smLastLevelInfo.uiLevel = mStart.uiLevel;
    // The details are unsigned, so a section or index of -1 is carried as 0xFFFFFFFF and turns
    // back into -1 in these casts.
    GameManager::SetCheckpointSectionIndex(int32_t(mStart.uiSection), int32_t(mStart.uiIndex));
    // Clears any challenge left from earlier, so the level starts in normal play.
    GameManager::smuiCurrentChallenge = 0;
    GameManager::smiChallengeMode = 0;
    VK_LOG("frontend", "F%u start level %u package %u", frontmenu::Frame(), mStart.uiLevel, package);
    frontmenu::Post(MenuFrontControl(), GameMessages::kMsg_FrontStartGame, &package, sizeof package);
}

void HUDGameScreen::CheckShowEndGameNewChallengeDisplay() {
    // The notice needs a completed game, an unset tutorial bit and IsAllLevelCompleted(1) being
    // false. Setting the bit below keeps it from appearing at each later opening.
    if (GameManager::smbGameCompleted == 0 || (GameManager::smTutorialItems & kEndGameTutorialBit) != 0 ||
        GameManager::IsAllLevelCompleted(1))
        return;
    GameManager::smTutorialItems |= kEndGameTutorialBit;
    mNotice.Initialize(true, kTextWindow_Select);
    mNotice.SetFormattedText(HUD::FindString(kEndGameStringCRC), HUDManager::smhGameName);
    mNotice.mucFlags |= kMenuNoticeFlags;
    // The window manager receives a pointer, so the notice is a member that outlives this call
    // rather than a local.
    HUDWindowManager::AddComponent(&mNotice);
    VK_LOG("frontend", "F%u end-of-game notice", frontmenu::Frame());
}

int32_t HUDGameScreen::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate: {
            uint32_t cursor = kEntry_Continue;
            // Without data the menu opens on Continue. Copying the bytes avoids relying on the
            // alignment of the untyped pointer.
            if (data != nullptr) std::memcpy(&cursor, data, sizeof cursor);
            // A cursor outside the entries would index past the strings.
            muiCursor = cursor < kEntryCount ? cursor : uint32_t(kEntry_Continue);
            mucShown = 1;
            frontmenu::ActivateSelf(true);
            SetNextState(kState_Opening);
            return 1;
        }
        case GameMessages::kMsg_StartMenuReset:
            muiCursor = kEntry_Levels;
            // With this at zero, the bar's opened message leaves only the highlight showing and
            // sends the menu to inactive instead of active. The activate message sets it back to
            // 1.
            mucShown = 0;
            return 1;
        case GameMessages::kMsg_HUDGlobalsOpened:
            // Entering challenge mode opens the bar but has already chosen the selected state;
            // reacting here would replace it with the active one.
            if (mucChallengeEntry != 0) return 1;
            if (mucShown != 0) {
                SetNextState(kState_Active);
            } else {
                int32_t cursor = int32_t(muiCursor);
                frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsSetHighlight, &cursor);
                frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsShowHighlightOnly);
                SetNextState(kState_Inactive);
            }
            frontmenu::Send(MenuFrontControl(), GameMessages::kMsg_HUDForceFadeIn);
            return 1;
        case GameMessages::kMsg_HUDGlobalsClosed:
            OnMenuBarClosed();
            return 1;
        case GameMessages::kMsg_SubScreenClosed:
            // The menu may have gone to sleep while the sub-screen was open, so it is woken before
            // the bar and the active state are restored.
            frontmenu::ActivateSelf(true);
            frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsShowAll);
            SetNextState(kState_Active);
            return 1;
        // Goes straight to the character menu on the map entry, skipping the opening state. The
        // bar still gets its contents so that it can be shown when the sub-screen closes.
        case GameMessages::kMsg_EnterChallengeMode: {
            GameStateManagerVK3380::ShowTheWebOfChallengeBackground(true);
            mucChallengeEntry = 1;
            mucMode = 0;
            muiCursor = kEntry_Map;
            mucShown = 0;
            HUDGlobalsMenuData menu;
            FillMenu(menu);
            frontmenu::Send(mhMenuBar, GameMessages::kMsg_HUDGlobalsOpen, &menu);
            frontmenu::SendU32(frontmenu::Find(frontmenu::kAnyType, kCacheCRC), GameMessages::kMsg_CacheWake, 0);
            frontmenu::ActivateSelf(true);
            SetNextState(kState_Selected);
            return 1;
        }
        case GameMessages::kMsg_StartLevel: {
            if (data == nullptr) return 1;
            StartLevelDetails details;
            std::memcpy(&details, data, sizeof details);
            HandleStartLevel(details);
            return 1;
        }
        case GameMessages::kMsg_Deactivate:
            SetNextState(kState_Inactive);
            return 1;
        case GameMessages::kMsg_RestoreRenderCam:
            frontmenu::Send(PlayerData::GetCameraManager(PlayerData::kControlledHero), GameMessages::kMsg_CameraTakeoverRender);
            return 1;
        case GameMessages::kMsg_InputEvent:
            // Testing the requested state drops further input as soon as a selection or back has
            // asked for a change, so one choice cannot be followed by another before the switch.
            if (data != nullptr && GetNextState() == kState_Active) HandleInputEvent(static_cast<InputEvent*>(data));
            return 1;
        case kMenuTimerMessage: {
            if (data == nullptr) return 1;
            Timer_MsgData timer{};
            std::memcpy(&timer, data, sizeof timer);
            // Other timers can report through the same message, so the id decides whether the
            // level start goes on.
            if (timer.uiId == kStartTimerId) OnStartTimer();
            return 1;
        }
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDGameScreen)
