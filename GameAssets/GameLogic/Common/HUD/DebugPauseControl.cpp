// The pause control and the debug pause menu.
#include "GameAssets/GameLogic/Common/HUD/DebugPauseControl.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

// Runs the pause as a small state machine driven by messages, and holds a five-item text menu that
// can appear inside it. While idle, polled input and stored requests pick a menu number and ask
// for the active state. Entering that state takes the pause flag, input mask and HUD hides, and a
// delayed message to itself then opens the menu. Menus answer with a switch message, where -1
// resumes. Taken handles stay in members until EndPause returns them, so a new request added to
// BeginPause needs its release there.
GL_LOGIC_FACTORY(DebugPauseControl)
GL_LOGIC_FACTORY(DebugPauseMenu)

namespace {

// Indexed by miCurrentMenu. Entries 1 and 2 hold the same CRC, so both numbers resolve to one
// object and differ in how it is opened: UpdateIdle gives 2 a page. Entry 0 equals
// DebugPauseMenu::kObjectNameCRC.
constexpr uint32_t kPcMenuCRCs[DebugPauseControl::kMenuCount] = {0x966FFACBu, 0xF706F3AFu, 0xF706F3AFu, 0xCFD00100u};
// Busy kinds that IsBusySpecific treats apart: kind 3 is skipped outright, kind 2 only once
// smuiCurrentGameSession is no longer 0.
constexpr uint32_t uiBusyFlagToExcludes[] = {2, 3};
constexpr uint32_t kPcPauseCue = 0x439CB436u;
constexpr uint32_t kPcCueType = 12;
constexpr uint32_t kPcMenuMask = 2;
constexpr uint32_t kPcMenuMaskPriority = 7;
constexpr uint32_t kPcForcePriority = 30;
constexpr uint32_t kPcButtonElement = 14;
constexpr uint32_t kPcMedalElement = 39;
constexpr uint32_t kPcChallengeMapReward = 65;

bool PcInChallengeMode() { return GameManager::smuiCurrentChallenge != 0 && GameManager::smiChallengeMode == 1; }

// Returns 0 without sending when the target or the logic API is absent. Callers pass the address
// of a local, and UpdateIdle reads a reply from it straight after, so the message has to be
// handled before this returns; a queued post could not replace it.
int32_t PcSend(GameObjHandle to, uint32_t message, void* data) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(to, nullptr, message, data);
}

// Both 0xFFFFFFFF and 0 count as "no cue", so a missing sound resource leaves the pause silent and
// changes nothing else.
void PcPlayCue(uint32_t crc) {
    if (gpAPIResource == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kPcCueType, crc);
    if (cue == 0xFFFFFFFFu || cue == 0) return;
    FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, 0xFFFFFFFFu, false, 0, true, BUVector3(0, 0, 0));
}

// Unscaled time keeps the debug menu's repeat timer moving while the game is paused. The cap means
// a 0.5 s hitch counts as 0.1 s, so a long frame cannot use up a whole repeat delay at once.
float PcFrameTime() {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    return std::min(dt, 0.1f);
}

}  // namespace

// Address used by the static request functions and by DebugPauseMenu::Leave. Init sets it; while
// it is invalid, PcSend drops their messages.
GameObjHandle DebugPauseControl::smuiMyHandle = kInvalidGameObjHandle;

DebugPauseControl::DebugPauseControl(void* paramData)
    : BaseLogic(kStateCount, paramData),
      miCurrentMenu(0),
      mhRenderCam(kInvalidGameObjHandle),
      muiForceGameplay(kNoHandle),
      muiForceSubtitles(kNoHandle),
      muiInputMask(kNoHandle),
      muiPauseFlag(kNoFlag),
      mbPausedByRequest(0),
      mbChallengeInfoRequested(0),
      mbBackAllowed(0),
      miPage(-1),
      mbFromTutorial(0),
      mbEndRequested(0),
      mbReverbMuted(0),
      mbMedalHidden(0) {
    for (GameObjHandle& h : mahMenus) h = kInvalidGameObjHandle;
    SetStateFn(kIdle, UpdateFn(&DebugPauseControl::UpdateIdle), StateFn(&DebugPauseControl::EnterNothing),
               StateFn(&DebugPauseControl::EnterNothing));
    // No update function: once active, the pause moves on only through messages such as
    // kMsg_PauseBegin, kMsg_PauseSwitchMenu and kMsg_EndPause.
    SetStateFn(kActive, nullptr, StateFn(&DebugPauseControl::EnterActive), StateFn(&DebugPauseControl::ExitActive));
}

// A control destroyed in mid-pause still gives back its pause flag, mask and HUD hides; with
// nothing held, EndPause changes nothing.
DebugPauseControl::~DebugPauseControl() {
    EndPause();
    // Cleared only if it still names this object, so that a control which registered itself later
    // keeps its address.
    if (smuiMyHandle != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
        smuiMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smuiMyHandle = kInvalidGameObjHandle;
    }
}

void DebugPauseControl::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        for (uint32_t i = 0; i < kMenuCount; ++i) mahMenus[i] = gpAPIGameObj->FindGameObjFromCRC(257, kPcMenuCRCs[i]);
        smuiMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
    // The held handles are deliberately not in this reset: overwriting them would lose the only
    // record EndPause has of what to release.
    miCurrentMenu = 0;
    miPage = -1;
    mbPausedByRequest = mbChallengeInfoRequested = mbBackAllowed = mbFromTutorial = mbEndRequested = 0;
}

// Goes through a message so that callers need no pointer to the control. The payload is one byte,
// which the handler stores in mbPausedByRequest before it decides whether to pause.
void DebugPauseControl::PauseGame(bool byRequest) {
    uint8_t flag = byRequest ? 1 : 0;
    PcSend(smuiMyHandle, kMsg_PauseGame, &flag);
}

void DebugPauseControl::DisplayChallengeInfoScreen(bool backAllowed) {
    uint8_t flag = backAllowed ? 1 : 0;
    PcSend(smuiMyHandle, kMsg_DisplayChallengeInfo, &flag);
}

// Walks the busy kinds and reports the first raised one that no exception covers. For example,
// kind 2 raised with session 0 returns true, while the same flag in session 1 is skipped and the
// scan goes on to the remaining kinds.
bool DebugPauseControl::IsBusySpecific() const {
    for (uint32_t kind = 0; kind < kBusyFlag_Count; ++kind) {
        if (GameStateManager::GetBusyFlagCount(BusyFlag_e(kind)) == 0) continue;
        if (kind == uiBusyFlagToExcludes[1]) continue;
        // Cinematics block the pause only in the first session.
        if (kind == uiBusyFlagToExcludes[0] && GameManager::smuiCurrentGameSession != 0) continue;
        // A pause asked for with a nonzero request byte may start during the hero's death; one
        // from the START button is refused unless that byte is still set.
        if (kind == kBusyFlag_HeroDeath && mbPausedByRequest != 0) continue;
        return true;
    }
    return false;
}

// Asks for the next state, not the current one, so a pause that has already been told to leave no
// longer counts as active.
bool DebugPauseControl::InActive() const {
    return GetNextState(0) == kActive;
}

// Covers the things EndPause has to undo. It is also EndPause's test for whether a pause had begun
// at all, so a new kind of held request belongs in this list too.
bool DebugPauseControl::HoldsAnything() const {
    return muiForceGameplay != kNoHandle || muiForceSubtitles != kNoHandle || muiInputMask != kNoHandle ||
           muiPauseFlag != kNoFlag || mbReverbMuted != 0 || mbMedalHidden != 0;
}

// The order sets the priority: challenge map, then START, then the challenge information screen.
// Each choice returns, so one frame starts at most one menu. An information request that loses, or
// that arrives while the game is paused or busy, keeps its flag and is tried again in a later
// frame.
void DebugPauseControl::UpdateIdle(float) {
    if (GameStateManager::IsPaused() || IsBusySpecific()) return;
    // The challenge map: its button, the map's reward unlocked and no notification on screen.
    if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(kChallengeMapInput, 1) &&
        ChallengeManager::IsRewardOwned(kPcChallengeMapReward)) {
        // Starts at 0 so that a missing notification element, which writes no answer, does not
        // block the map.
        uint8_t shown = 0;
        HUDManager::SendMessageHUD(HUDNotification::kElementId, kMsg_IsNotificationShown, &shown);
        if (shown == 0) {
            PcSend(GameStateManagerVK3380::shWebOfChallengeObj, kMsg_InitChallengeBars, nullptr);
            miCurrentMenu = 2;
            // Page 1 makes OnPauseBegin send kMsg_PauseMenuOpenPage with {1, 1} to menu 2 in place
            // of a plain kMsg_Activate.
            miPage = 1;
            SetNextState(kActive);
            return;
        }
    }
    uint8_t active = 0;
    if (gpAPIGameObj != nullptr)
        PcSend(gpAPIGameObj->FindGameObjFromCRC(257, HUDNotification::kObjectNameCRC), kMsg_IsNotificationActive, &active);
    if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(kStartInput, 1) && active == 0) {
        miCurrentMenu = 1;
        SetNextState(kActive);
        return;
    }
    if (mbChallengeInfoRequested != 0) {
        mbChallengeInfoRequested = 0;
        miCurrentMenu = 3;
        SetNextState(kActive);
    }
}

// An end requested before this entry ran cancels the pause here. Nothing has been taken yet, and
// the flag is left set so that ExitActive skips EndPause and then clears it.
void DebugPauseControl::EnterActive(uint32_t) {
    if (mbEndRequested != 0) {
        SetNextState(kIdle);
        return;
    }
    BeginPause();
}

// With the flag set, the pause was either ended by kMsg_EndPause or never begun, so only the flag
// needs clearing. The other ways out release everything here.
void DebugPauseControl::ExitActive(uint32_t) {
    if (mbEndRequested == 0) EndPause();
    mbEndRequested = 0;
}

void DebugPauseControl::SetBackgroundVisible(bool visible) const {
    if (gpAPIHUD == nullptr) return;
    const HUDWndHandle w = gpAPIHUD->FindHUDWndFromCRC(kBackgroundWindowCRC);
    if (w == kInvalidHUDWndHandle) return;
    if (visible) gpAPIHUD->WndAddFlags(w, kHUDWndFlag_Visible);
    else gpAPIHUD->WndRemoveFlags(w, kHUDWndFlag_Visible);
}

// Each request is taken only if its member shows it is not held, so a repeated call cannot
// overwrite a live handle and leave the first one without an owner.
void DebugPauseControl::BeginPause() {
    VK_LOG("gamehud", "pause control: pause begins (menu %d)", int(miCurrentMenu));
    SetBackgroundVisible(true);
    if (muiInputMask == kNoHandle) {
        const uint32_t h = GameStateManager::smInputMask.AddMask(kPcMenuMask, kPcMenuMaskPriority);
        // A full table is stored as kNoHandle, so EndPause will not try to remove a mask that was
        // never added. The two HUD hides below follow the same rule.
        muiInputMask = h == kPriorityHelperFull ? kNoHandle : h;
    }
    if (muiPauseFlag == kNoFlag) muiPauseFlag = GameStateManager::AddPauseFlag(kPauseFlag_Menu);
    if (HUDElementData* button = HUDManager::GetElementData(kPcButtonElement)) button->bShown = 1;
    if (muiForceGameplay == kNoHandle) {
        const uint32_t h = HUDManager::AddForceHUDAction(kHUDLayer_Gameplay, kHUDForce_Hide, kPcForcePriority);
        muiForceGameplay = h == kHUDForceActionFull ? kNoHandle : h;
    }
    if (muiForceSubtitles == kNoHandle) {
        const uint32_t h = HUDManager::AddForceHUDAction(kHUDLayer_Subtitles, kHUDForce_Hide, kPcForcePriority);
        muiForceSubtitles = h == kHUDForceActionFull ? kNoHandle : h;
    }
    // A zero byte in kMsg_HUDAppear makes the medal panel hide its windows while its own state
    // machine keeps its place. mbMedalHidden remembers to send the matching 1 later, even if
    // challenge mode has ended by then.
    if (PcInChallengeMode()) {
        uint8_t zero = 0;
        HUDManager::SendMessageHUD(kPcMedalElement, kMsg_HUDAppear, &zero);
        mbMedalHidden = 1;
    }
    if (gpAPIAudio != nullptr) gpAPIAudio->SetReverbGlobalVolume(0.0f);
    // Set even without an audio API. HoldsAnything is therefore true after any BeginPause, and
    // EndPause will remove the background although other requests may have failed.
    mbReverbMuted = 1;
    // The menu opens from OnPauseBegin, four frames later, not from here. The pause can end in
    // between, which is why OnPauseBegin checks the state again.
    if (gpAPILogic != nullptr)
        gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_PauseBegin, nullptr, 0, 4, kMsgTimeDelay_None,
                                       0.0f, 0);
}

// Can be called repeatedly: each member is reset as its request is released, so a second call
// finds nothing to undo and stops before it touches the background or the menu.
void DebugPauseControl::EndPause() {
    // Must be read before the releases below, since they clear the very members it looks at.
    const bool held = HoldsAnything();
    if (mbReverbMuted != 0 && gpAPIAudio != nullptr) gpAPIAudio->SetReverbGlobalVolume(1.0f);
    mbReverbMuted = 0;
    if (muiInputMask != kNoHandle) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kNoHandle;
    if (muiPauseFlag != kNoFlag) GameStateManager::RemovePauseFlag(muiPauseFlag);
    muiPauseFlag = kNoFlag;
    if (muiForceGameplay != kNoHandle) HUDManager::RemoveForceHUDAction(kHUDLayer_Gameplay, muiForceGameplay);
    muiForceGameplay = kNoHandle;
    if (muiForceSubtitles != kNoHandle) HUDManager::RemoveForceHUDAction(kHUDLayer_Subtitles, muiForceSubtitles);
    muiForceSubtitles = kNoHandle;
    if (mbMedalHidden != 0) {
        uint8_t one = 1;
        HUDManager::SendMessageHUD(kPcMedalElement, kMsg_HUDAppear, &one);
    }
    mbMedalHidden = 0;
    if (!held) return;
    SetBackgroundVisible(false);
    VK_LOG("gamehud", "pause control: pause ends");
    // After a resume through SwitchMenu(-1) the number is -1 and no message goes out. After
    // kMsg_EndPause it still names the open menu, which is closed here.
    if (miCurrentMenu >= 0 && miCurrentMenu < int32_t(kMenuCount)) SendToMenu(miCurrentMenu, kMsg_Deactivate, nullptr);
}

// Out-of-range numbers, including the resume value -1, give an invalid handle, which PcSend and
// PostToMenu ignore. A menu that was not found is searched for again at the next use.
GameObjHandle DebugPauseControl::Menu(int32_t menu) {
    if (menu < 0 || menu >= int32_t(kMenuCount)) return kInvalidGameObjHandle;
    // Menus placed after the control (or loaded later) are found at their first use.
    if (mahMenus[menu] == kInvalidGameObjHandle && gpAPIGameObj != nullptr)
        mahMenus[menu] = gpAPIGameObj->FindGameObjFromCRC(257, kPcMenuCRCs[menu]);
    return mahMenus[menu];
}

void DebugPauseControl::SendToMenu(int32_t menu, uint32_t message, void* data) { PcSend(Menu(menu), message, data); }

// Menu() has to run first: it checks the range and fills mahMenus[menu], which the post then reads
// directly.
void DebugPauseControl::PostToMenu(int32_t menu, uint32_t message) {
    if (Menu(menu) == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(mahMenus[menu], nullptr, message, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
}

// Opens the chosen menu once the delayed kMsg_PauseBegin arrives. Busy flags are tested again
// because one may have been raised during the delay; going back to kIdle then releases everything
// through ExitActive. A page opened from a tutorial skips this test, for this one opening.
void DebugPauseControl::OnPauseBegin() {
    // A pause ended (or never begun) before its menu was due opens nothing.
    if (!InActive() || muiPauseFlag == kNoFlag) return;
    if (IsBusySpecific() && mbFromTutorial == 0) {
        VK_LOG("gamehud", "pause control: pause abandoned (busy)");
        SetNextState(kIdle);
        return;
    }
    mbFromTutorial = 0;
    if (miCurrentMenu == 3) {
        // The information screen gets only the back flag: neither the pause cue nor a page is used
        // for menu 3.
        uint8_t back = mbBackAllowed;
        SendToMenu(3, kMsg_ChallengePauseOpen, &back);
        return;
    }
    // The cue follows 0.05 s later and is timed in unscaled time, as the game itself is already
    // paused.
    if (gpAPILogic != nullptr)
        gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_PausePlayCue, nullptr, 0, 0,
                                       kMsgTimeDelay_UnscaledMeasuredTime, 0.05f, 0);
    if (miPage < 0 && miCurrentMenu != 2) {
        SendToMenu(miCurrentMenu, kMsg_Activate, nullptr);
    } else {
        // The receiver must use the same layout: with normal alignment uiValue sits at offset 4,
        // after three padding bytes.
        struct {
            uint8_t ucDirect;
            uint32_t uiValue;
        } open{1, uint32_t(miPage)};
        SendToMenu(miCurrentMenu, kMsg_PauseMenuOpenPage, &open);
        // A page serves one opening; back at -1, the next START press opens the menu with a plain
        // kMsg_Activate.
        miPage = -1;
    }
}

// Changes menus inside one pause. From menu 0 to 2, for example, menu 0 gets kMsg_Deactivate, the
// number becomes 2 and menu 2 is posted kMsg_Activate, while the state stays active and all
// requests stay held. Menus 1 and 2 get no kMsg_Deactivate here, so they have to close themselves.
void DebugPauseControl::SwitchMenu(int32_t menu) {
    if (miCurrentMenu != 1 && miCurrentMenu != 2) SendToMenu(miCurrentMenu, kMsg_Deactivate, nullptr);
    miCurrentMenu = menu;
    if (menu == -1) {
        SetNextState(kIdle);
        return;
    }
    PostToMenu(menu, kMsg_Activate);
}

int32_t DebugPauseControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate:
            SetNextState(kIdle);
            break;
        case kMsg_Deactivate:
            // 0xFFFF is none of this class's states. InIdle is then false, so pause and page
            // requests are turned down until kMsg_Activate brings kIdle back.
            SetNextState(0xFFFF);
            break;
        case kMsg_PauseBegin:
            OnPauseBegin();
            break;
        case kMsg_PausePlayCue:
            PcPlayCue(kPcPauseCue);
            break;
        case kMsg_PauseSwitchMenu:
            if (data != nullptr) {
                int32_t menu = -1;
                std::memcpy(&menu, data, sizeof menu);
                SwitchMenu(menu);
            }
            break;
        case kMsg_PauseGame:
            // Stored before the busy test below, because IsBusySpecific reads it to let a
            // requested pause through during the hero's death.
            if (data != nullptr) mbPausedByRequest = *static_cast<const uint8_t*>(data);
            if (!GameStateManager::IsPaused() && !IsBusySpecific() && InIdle() && GetCurrentState(0) == kIdle) {
                miCurrentMenu = 1;
                SetNextState(kActive);
            }
            break;
        case kMsg_OpenPauseMenuPage:
        case kMsg_OpenPauseMenuPageFromTutorial:
            // Both the current and the next state must be kIdle, so a pending change is not
            // overwritten. Busy flags are not looked at here; OnPauseBegin does that unless the
            // page came from the tutorial.
            if (InIdle() && GetCurrentState(0) == kIdle && data != nullptr) {
                uint32_t page = 0;
                std::memcpy(&page, data, sizeof page);
                miPage = int32_t(page);
                miCurrentMenu = 1;
                mbFromTutorial = message == kMsg_OpenPauseMenuPageFromTutorial ? 1 : 0;
                SetNextState(kActive);
            }
            return 1;
        // Only records the request; UpdateIdle opens the screen when the game is free. Several
        // requests before that merge into one, with the last back flag.
        case kMsg_DisplayChallengeInfo:
            if (data != nullptr) {
                mbBackAllowed = *static_cast<const uint8_t*>(data);
                mbChallengeInfoRequested = 1;
            }
            break;
        case kMsg_EndPause:
            if (GetCurrentState(0) == kActive && GetNextState(0) == kActive) {
                // Ends now; the state goes back to Idle without ending it a second time.
                EndPause();
                mbEndRequested = 1;
                SetNextState(kIdle);
            } else {
                // If the entry into kActive is still pending, EnterActive finds this flag and
                // turns back before it takes anything.
                mbEndRequested = 1;
            }
            break;
        case kMsg_ChallengeMapClosed:
            if (mhRenderCam != kInvalidGameObjHandle && gpAPICamera != nullptr) gpAPICamera->SetRenderCam(mhRenderCam, nullptr, 0);
            SwitchMenu(-1);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---- the debug pause menu ----
namespace {

// Parallel to kDmLabels. Init also uses the index as the action number, so moving a row means
// moving its label and its case in DoAction.
constexpr uint32_t kDmItemWindows[DebugPauseMenu::kItemCount] = {0x890463A3u, 0x10E605A2u, 0xD168DA62u, 0xF853CFE1u,
                                                                 0x39DD1021u};
constexpr uint32_t kDmLabels[DebugPauseMenu::kItemCount] = {0xE1EDBF24u, 0xB0934E92u, 0xD883E704u, 0x02A24713u,
                                                            0x0A3AC6E7u};
constexpr uint32_t kDmHiddenWindows[] = {0xA03F7620u, 0x61B1A9E0u};
constexpr uint32_t kDmTitleWindow = 0x5B3E96B5u;
constexpr uint32_t kDmTitleString = 0x74C58CF7u;
constexpr uint32_t kDmMenuWindow = 0x6938355Cu;
constexpr uint32_t kDmCueOpen = 0x439CB436u;
constexpr uint32_t kDmCueDown = 0x46DE054Au;
constexpr uint32_t kDmCueUp = 0x1B325446u;
constexpr uint32_t kDmVerticalInput = 8;
constexpr uint32_t kDmSelectInput = 9;
constexpr uint32_t kDmStartInput = 12;
constexpr uint32_t kDmMenuMask = 2;

HUDWndHandle DmWindow(uint32_t crc) {
    return gpAPIHUD != nullptr ? gpAPIHUD->FindHUDWndFromCRC(crc) : kInvalidHUDWndHandle;
}

ResourceHandle DmCue(uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kPcCueType, crc) : 0xFFFFFFFFu;
}

void DmPlay(ResourceHandle cue) {
    if (cue == 0xFFFFFFFFu || cue == 0) return;
    FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, 0xFFFFFFFFu, false, 0, true, BUVector3(0, 0, 0));
}

}  // namespace

DebugPauseMenu::DebugPauseMenu(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mfRepeatTimer(0.0f),
      mfHoldTime(0.0f),
      muiSelection(0),
      muiItemCount(kItemCount),
      mhCueDown(0xFFFFFFFFu),
      mhCueUp(0xFFFFFFFFu),
      mhCueOpen(0xFFFFFFFFu),
      mhRenderCam(kInvalidGameObjHandle),
      muiForceGameplay(DebugPauseControl::kNoHandle) {
    SetStateFn(kActive, UpdateFn(&DebugPauseMenu::UpdateActive), StateFn(&DebugPauseMenu::EnterActive),
               StateFn(&DebugPauseMenu::ExitActive));
}

// The hide taken by action 3 is normally returned when the map closes; this covers a menu
// destroyed before that.
DebugPauseMenu::~DebugPauseMenu() {
    if (muiForceGameplay != DebugPauseControl::kNoHandle) HUDManager::RemoveForceHUDAction(kHUDLayer_Gameplay, muiForceGameplay);
}

void DebugPauseMenu::Init() {
    BaseLogic::Init();
    for (uint32_t i = 0; i < kItemCount; ++i) {
        maItems[i].hWindow = DmWindow(kDmItemWindows[i]);
        maItems[i].uiAction = i;
        maItems[i].hLabel = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kDmLabels[i]) : 0xFFFFFFFFu;
    }
    muiItemCount = kItemCount;
    for (uint32_t crc : kDmHiddenWindows) HUDUtil::SetVisible(DmWindow(crc), false);
    if (gpAPIHUD != nullptr) {
        const HUDWndHandle title = DmWindow(kDmTitleWindow);
        if (title != kInvalidHUDWndHandle) gpAPIHUD->TextWndSetText(title, gpAPIHUD->FindStringFromCRC(kDmTitleString));
        // The label is looked up through uiAction, so an item whose action was changed to 3 would
        // show label 3 and the text would still match what DoAction does.
        for (const MenuActionInfo& item : maItems) {
            if (item.hWindow != kInvalidHUDWndHandle) gpAPIHUD->TextWndSetText(item.hWindow, maItems[item.uiAction].hLabel);
        }
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

void DebugPauseMenu::EnterActive(uint32_t) {
    // The first opening stays silent: the cues are resolved below.
    if (mhCueOpen != 0xFFFFFFFFu) DmPlay(mhCueOpen);
    HUDUtil::SetVisible(DmWindow(kDmMenuWindow), true);
    muiSelection = 0;
    mfRepeatTimer = mfHoldTime = 0.0f;
    UpdateHighlight();
    mhCueOpen = DmCue(kDmCueOpen);
    mhCueDown = DmCue(kDmCueDown);
    mhCueUp = DmCue(kDmCueUp);
}

void DebugPauseMenu::ExitActive(uint32_t) { HUDUtil::SetVisible(DmWindow(kDmMenuWindow), false); }

// Slots 1 to 3 get the text's own colour, or white if it cannot be read, with alpha 1 when
// selected and 0.35 when not. Slot 0 is written again after the inner loop, in red or white, and
// would be lost if set before it.
void DebugPauseMenu::UpdateHighlight() const {
    if (gpAPIHUD == nullptr) return;
    for (uint32_t i = 0; i < muiItemCount; ++i) {
        const HUDWndHandle w = maItems[i].hWindow;
        if (w == kInvalidHUDWndHandle) continue;
        const float alpha = i == muiSelection ? 1.0f : 0.35f;
        HUDTextWndParam text;
        const bool got = gpAPIHUD->WndGetParam(w, nullptr, nullptr, nullptr, &text);
        for (uint32_t c = 0; c < 4; ++c) {
            BUVector4 colour = got ? BUVector4(text.afColour[0], text.afColour[1], text.afColour[2], 1.0f) : BUVector4(1, 1, 1, 1);
            colour.w = alpha;
            gpAPIHUD->TextWndSetAlternateColor(w, c, colour);
        }
        gpAPIHUD->TextWndSetAlternateColor(w, 0, i == muiSelection ? BUVector4(1, 0, 0, 1) : BUVector4(1, 1, 1, 1));
    }
}

bool DebugPauseMenu::MenuHighlightAnimFn(float, const HUDAnimInfo* info) {
    if (info == nullptr) return true;
    const float u = info->fDuration > 0.0f ? std::min(info->fElapsed / info->fDuration, 1.0f) : 1.0f;
    // The sum simplifies to 3u(1-u): 0 at both ends and 0.75 halfway, so x moves by at most 0.0075
    // and finishes exactly at mStart.x. A zero duration gives u = 1 and ends on the first step.
    const float y = 3.0f * u * (1.0f - u) * (1.0f - u) + 3.0f * u * u * (1.0f - u);
    HUD w = HUD::FromHandle(info->hWnd);
    w.SetPosX(info->mStart.x + 0.01f * y);
    return u >= 1.0f;
}

// Closes this menu before telling the control. If the control answers with kMsg_Deactivate, that
// only asks for 0xFFFF again.
void DebugPauseMenu::Leave(int32_t menu) {
    SetNextState(0xFFFF);
    PcSend(DebugPauseControl::smuiMyHandle, kMsg_PauseSwitchMenu, &menu);
}

void DebugPauseMenu::UpdateActive(float) {
    const float dt = PcFrameTime();
    if (gpAPIInput == nullptr) return;
    if (gpAPIInput->IsInputDown(kDmStartInput, kDmMenuMask)) {
        Leave(-1);
        return;
    }
    const float axis = gpAPIInput->GetInput(kDmVerticalInput, kDmMenuMask);
    // Counts down even with the stick at rest. From 0 the first push moves at once, but a release
    // and new push 0.2 s after a step still waits out the other 0.3 s.
    mfRepeatTimer -= dt;
    if (axis == 0.0f) {
        mfHoldTime = 0.0f;
    } else {
        mfHoldTime += dt;
        if (mfRepeatTimer < 0.0f) {
            if (axis > 0.0f) {
                muiSelection = (muiSelection + 1) % muiItemCount;
                DmPlay(mhCueDown);
            } else {
                // Adding the count first keeps the unsigned value from wrapping below zero: from
                // 0, (0 + 5 - 1) % 5 gives 4, the last item.
                muiSelection = (muiSelection + muiItemCount - 1) % muiItemCount;
                DmPlay(mhCueUp);
            }
            // Steps come 0.5 s apart until the direction has been held for more than 1 s, then 0.4
            // s apart; at a steady frame rate that is from about the third step on.
            mfRepeatTimer = mfHoldTime > 1.0f ? 0.4f : 0.5f;
            MenuActionInfo& item = maItems[muiSelection];
            // The previous bump must stop first, or two animations would write the same window's
            // x.
            if (item.hHighlightAnim != kInvalidGameObjHandle) HUDAnimHelper::StopHUDAnim(item.hHighlightAnim, 0);
            if (item.hWindow != kInvalidHUDWndHandle) {
                HUDAnimInfo anim;
                anim.hWnd = item.hWindow;
                const BURect r = HUD::FromHandle(item.hWindow).GetSizeAndPos();
                anim.mStart = BXRect(r.x, r.y, r.width, r.height);
                anim.mEnd = anim.mStart;
                anim.fDuration = 0.3f;
                anim.bUnscaledTime = 1;
                anim.pStep = &DebugPauseMenu::MenuHighlightAnimFn;
                item.hHighlightAnim = HUDAnimHelper::PlayHUDAnim(anim);
            }
            UpdateHighlight();
        }
    }
    // Tested after the movement, so a select in the same frame acts on the newly chosen item.
    if (gpAPIInput->IsInputDown(kDmSelectInput, kDmMenuMask)) DoAction(maItems[muiSelection].uiAction);
}

// Runs the action and then leaves with the next menu number. Actions 0 and 4 have no case of their
// own and simply resume with -1.
void DebugPauseMenu::DoAction(uint32_t action) {
    VK_LOG("gamehud", "debug pause menu: action %u", action);
    int32_t next = -1;
    switch (action) {
        case 1:
            GameStateManagerVK3380::ReturnToFrontscreen(kFrontScreenMenu_Debug, false);
            break;
        case 2:
            PcSend(GameManager::smhSectionLevelControl, kMsg_DebugLevelControlAction, nullptr);
            break;
        case 3:
            // Read before the map is shown, so that kMsg_ChallengeMapClosed can put back the
            // camera that was in use until then.
            mhRenderCam = gpAPICamera != nullptr ? gpAPICamera->GetRenderCam(0) : kInvalidGameObjHandle;
            if (muiForceGameplay == DebugPauseControl::kNoHandle) {
                const uint32_t h = HUDManager::AddForceHUDAction(kHUDLayer_Gameplay, kHUDForce_Hide, kPcForcePriority);
                muiForceGameplay = h == kHUDForceActionFull ? DebugPauseControl::kNoHandle : h;
            }
            GameStateManagerVK3380::ShowTheWebOfChallenge(kGameObjHandle_Self, WebOfChallengeMode_e(0), false);
            // Leaving with 2 keeps the pause held under the map; -1 would release it.
            next = 2;
            break;
        default:
            break;
    }
    Leave(next);
}

int32_t DebugPauseMenu::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Deactivate:
            SetNextState(0xFFFF);
            break;
        case kMsg_Activate:
            SetNextState(kActive);
            break;
        case kMsg_ChallengeMapClosed:
            if (mhRenderCam != kInvalidGameObjHandle && gpAPICamera != nullptr) gpAPICamera->SetRenderCam(mhRenderCam, nullptr, 0);
            if (muiForceGameplay != DebugPauseControl::kNoHandle) HUDManager::RemoveForceHUDAction(kHUDLayer_Gameplay, muiForceGameplay);
            // Cleared so that neither the destructor nor a second close message removes the same
            // hide again.
            muiForceGameplay = DebugPauseControl::kNoHandle;
            SetNextState(kActive);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
