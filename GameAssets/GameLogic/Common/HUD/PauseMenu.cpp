// The pause menu and the challenge pause menu.
#include "GameAssets/GameLogic/Common/HUD/PauseMenu.h"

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
#include "Engine/GameLogic/GLAPISaveGame.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobalsMenuData.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

// Runs the two pause screens as message-driven state machines. For the main menu, an activation
// picks an entry and opens the menu bar, whose opened message enables input; choosing an entry
// stores a deferred action and starts the closing, and the action runs once the bar reports
// closed, or at once for some pages. Audio statuses, busy and pause flags are held as handles
// across these steps and must be given back by whichever path ends the menu. The challenge menu is
// a smaller fade-in, confirm, fade-out cycle around the shared result element, and both use the Pm
// helpers and the same input polling.
GL_LOGIC_FACTORY(PauseMenu)
GL_LOGIC_FACTORY(ChallengePauseMenu)

namespace {

constexpr uint32_t kPmNone = 0xFFFFFFFFu;
// The index here is the entry number used throughout the menu and the bit number in the visible
// mask: 2 resumes, 4 restarts, 5 opens the options, 6 quits, and 0, 1 and 3 open pages. kPmKinds
// is parallel to it, so reordering one means changing the other, the masks and the switch on the
// selection.
constexpr uint32_t kPmLabels[PauseMenu::kEntryCount] = {0x7785046Fu, 0x1C0BF795u, 0x3D23D3D7u, 0xF93FCFB3u,
                                                        0x918093D2u, 0x2DF4317Eu, 0xC38A1AEEu};
constexpr uint8_t kPmKinds[PauseMenu::kEntryCount] = {6, 0, 12, 1, 12, 12, 12};
constexpr uint32_t kPmTitle = 0x016E7259u;
constexpr uint32_t kPmTitleCompleted = 0xC32AA1C9u;
constexpr uint32_t kPmCueSelect = 0x226397BBu;
constexpr uint32_t kPmCueClose = 0xDC46C465u;
constexpr uint32_t kPmCueRight = 0xF4D03DBAu;
constexpr uint32_t kPmCueLeft = 0xA93C6CB6u;
constexpr uint32_t kPmRestartText = 0xBD16B71Cu;
constexpr uint32_t kPmRestartTextChallenge = 0x0DAF596Cu;
constexpr uint32_t kPmRestartTextCompleted = 0x1804E776u;
constexpr uint32_t kPmQuitText = 0x7F0C2893u;
constexpr uint32_t kPmQuitTextCompleted = 0xEFA07725u;
constexpr uint32_t kPmPauseMix = 0x16B3CBD0u;
constexpr uint32_t kPmChallengeMapReward = 65;
constexpr uint32_t kPmResultElement = 37;
constexpr uint32_t kPmMedalElement = 39;
constexpr uint32_t kPmCueType = 12;
// The game-detail messages of elements 24, 25, 28 and 39 (their own meaning).
constexpr uint32_t kPmDetailElement28A = 0x40ED59E5u;
constexpr uint32_t kPmDetailElement28B = 0xA092365Cu;
constexpr uint32_t kPmDetailElement28Hide = 0x7BF218ABu;
constexpr uint32_t kPmDetailElement24A = 0x3596D734u;
constexpr uint32_t kPmDetailElement24B = 0x528AE089u;
constexpr uint32_t kPmDetailElement25A = 0x3492DDAFu;
constexpr uint32_t kPmDetailElement25B = 0x8DF17DC8u;
constexpr uint32_t kPmMedalShowDetail = 0xED580646u;
constexpr uint32_t kPmMedalBack = 0x54EE54CDu;

// Menu inputs.
constexpr uint32_t kPmInHorizontal = 7;
constexpr uint32_t kPmInSelect = 9;
constexpr uint32_t kPmInBack = 10;
constexpr uint32_t kPmInStart = 12;
constexpr uint32_t kPmMenuMask = 2;

// Needs both a current challenge and mode 1. A challenge in another mode gets the ordinary bar and
// texts.
bool PmChallengeMode() { return GameManager::smuiCurrentChallenge != 0 && GameManager::smiChallengeMode == 1; }
// Completion counts in challenge mode only, so a completed flag seen in any other mode does not
// change the title, the texts or the way the menu closes.
bool PmCompleted() { return PmChallengeMode() && GameManager::smbChallengeCompleted != 0; }

// An invalid target or a missing logic API gives 0 and sends nothing, which lets callers pass the
// result of PmFind straight in without testing it.
int32_t PmSend(GameObjHandle to, uint32_t message, void* data) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(to, nullptr, message, data);
}

GameObjHandle PmFind(uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, crc) : kInvalidGameObjHandle;
}

GameObjHandle PmSelf() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

StringHandle PmString(uint32_t crc) { return HUD::FindString(crc); }

// Both 0 and 0xFFFFFFFF are taken as "no cue", so an unknown CRC is silent instead of starting a
// sound event with a bad handle.
void PmCue(uint32_t crc) {
    if (gpAPIResource == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kPmCueType, crc);
    if (cue == kPmNone || cue == 0) return;
    FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, kPmNone, false, 0, true, BUVector3(0, 0, 0));
}

// Fades take their step from here and not from the update's dt, because they have to advance while
// the game is paused. The step is capped: a frame that took 0.25 s counts as 0.1 s, so a hitch
// cannot skip a whole fade.
float PmFrameTime() {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    return std::min(dt, 0.1f);
}

// Cheat detection follows the main page: kMsg_EnableCheatInput goes to the cheats manager
// published in PauseMenu::shCheatsManager (nothing while none is).
void PmPostCheats(const void* data, uint32_t size) {
    if (PauseMenu::shCheatsManager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(PauseMenu::shCheatsManager, nullptr, kMsg_EnableCheatInput, data, size, EngineStates_e(0xFFFFFFFFu));
}

void PmShowElement37(bool show) { HUDManager::ShowHUDElement(kPmResultElement, show); }

// Fills the result record from the running challenge's control.
HUDChallengeInfo PmQueryResult(uint8_t detail) {
    HUDChallengeInfo info;
    PmSend(GameManager::smhCurrentChallengeControl, kMsg_GetHudChallengeInfo, &info);
    info.ucPauseDetail = detail;
    return info;
}

}  // namespace

// Writes at most four events, the horizontal axis first and then select, back and start, which is
// exactly the size of the array; another input needs a larger one. Each event starts with its
// pass-on value at 1, and a handler that consumes it sets that to 0. Returns how many entries were
// filled.
uint32_t PollPauseMenuInputs(PauseMenuInputEvent (&out)[4]) {
    if (gpAPIInput == nullptr) return 0;
    uint32_t n = 0;
    if (gpAPIInput->IsInputDown(kPmInHorizontal, kPmMenuMask))
        out[n++] = {kPmInHorizontal, gpAPIInput->GetInput(kPmInHorizontal, kPmMenuMask), 1};
    for (uint32_t input : {kPmInSelect, kPmInBack, kPmInStart}) {
        if (gpAPIInput->IsInputDown(input, kPmMenuMask)) out[n++] = {input, 1.0f, 1};
    }
    return n;
}

// ---- PauseMenu ----
GameObjHandle PauseMenu::shCheatsManager = kInvalidGameObjHandle;

// Hands each string CRC this menu can show to the visitor: the seven entry labels, then the titles
// and question texts. A text added to the menu has to be added here as well, or the visitor will
// not learn of it.
void PauseMenu::VisitStrings(HUD::StringVisitor visit, void* user) {
    for (uint32_t crc : kPmLabels) visit(crc, user);
    for (uint32_t crc : {kPmTitle, kPmTitleCompleted, kPmRestartText, kPmRestartTextChallenge, kPmRestartTextCompleted,
                         kPmQuitText, kPmQuitTextCompleted}) {
        visit(crc, user);
    }
}

PauseMenu::PauseMenu(void* paramData)
    : BaseLogic(kStateCount, paramData),
      muiSelection(2),
      muiPendingAction(0),
      muiQuitQuestion(kNoWindow),
      muiRestartQuestion(kNoWindow),
      mhRenderCam(kInvalidGameObjHandle),
      mucPage(kMainPage),
      muiBusyFlag(0),
      muiPauseFlag(0),
      muiVisibleMask(0),
      muiMusicStatus(kNoStatus),
      muiSoundStatus(kNoStatus),
      mucFlags(0),
      mbReverbMuted(0),
      muiButtonHelp(0) {
    for (StringHandle& s : mahLabels) s = kPmNone;
    // States without an update function wait for something else to move them on: a message, a
    // window result or a call in their own enter function. kOpening does have one, but it only
    // advances the challenge fade; the bar's opened message is what ends it.
    SetStateFn(kInactive, nullptr, StateFn(&PauseMenu::EnterInactive), nullptr);
    SetStateFn(kOpening, UpdateFn(&PauseMenu::UpdateOpening), StateFn(&PauseMenu::EnterOpening), nullptr);
    SetStateFn(kOpenSelection, nullptr, StateFn(&PauseMenu::EnterOpenSelection), nullptr);
    SetStateFn(kMainMenuActive, UpdateFn(&PauseMenu::UpdateMainMenuActive), StateFn(&PauseMenu::EnterMainMenuActive),
               StateFn(&PauseMenu::ExitMainMenuActive));
    SetStateFn(kSubScreen, nullptr, StateFn(&PauseMenu::EnterNothing), nullptr);
    SetStateFn(kSaving, nullptr, StateFn(&PauseMenu::EnterSaving), StateFn(&PauseMenu::ExitSaving));
    SetStateFn(kClosing, UpdateFn(&PauseMenu::UpdateClosing), StateFn(&PauseMenu::EnterClosing), nullptr);
    SetStateFn(kQuestion, nullptr, StateFn(&PauseMenu::EnterNothing), nullptr);
    SetNextState(kInactive);
}

// Gives back whatever is still held, since these handles stand for global flags and statuses that
// would otherwise stay in force after the menu object is gone.
PauseMenu::~PauseMenu() {
    ReleaseBusy();
    if (muiPauseFlag != 0) GameStateManager::RemovePauseFlag(muiPauseFlag);
    if (muiMusicStatus != kNoStatus) AudioManager::RemoveMusicStatus(muiMusicStatus);
    if (muiSoundStatus != kNoStatus) AudioManager::RemoveSoundStatus(muiSoundStatus);
}

void PauseMenu::Init() {
    BaseLogic::Init();
    for (uint32_t i = 0; i < kEntryCount; ++i) mahLabels[i] = PmString(kPmLabels[i]);
    // The menu has to keep running while the game is paused, so its package gets an empty pausable
    // mask.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

// True while a flag, an audio status, the muted reverb or a button help mask is still outstanding.
// Something newly held by the menu belongs in this test too.
bool PauseMenu::HoldsAnything() const {
    return muiBusyFlag != 0 || muiPauseFlag != 0 || muiMusicStatus != kNoStatus || muiSoundStatus != kNoStatus ||
           mbReverbMuted != 0 || muiButtonHelp != 0;
}

// Returns the visible entries as bits and may correct the selection. A completed challenge gives
// 0x52, entries 1, 4 and 6, so a selection of 2 (resume) would point at a hidden entry and becomes
// 4 (restart). A running challenge gives 0x76, which lacks entries 0 and 3. The pointer may be
// null.
uint16_t PauseMenu::GetMainMenuBarInfo(uint32_t* selection) {
    if (PmChallengeMode()) {
        if (GameManager::smbChallengeCompleted != 0) {
            if (selection != nullptr && *selection == 2) *selection = 4;
            return 0x52;
        }
        return 0x76;
    }
    // During a cinematic 0x64 leaves resume, options and quit (bits 2, 5 and 6). Otherwise the two
    // masks differ by bit 3 alone, so entry 3 appears only once the reward is owned.
    if (GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic) > 0) return 0x64;
    return ChallengeManager::IsRewardOwned(kPmChallengeMapReward) ? 0x7F : 0x77;
}

void PauseMenu::SetButtonHelp(uint32_t mask) {
    // The mask is remembered as well as sent, because HoldsAnything counts a non-zero mask as
    // something still to be cleared.
    muiButtonHelp = mask;
    ButtonHelpMaskData help{};
    help.uiLayer = kButtonHelpLayer_Second;
    help.uiMask = mask;
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpMask, &help);
}

void PauseMenu::SaveRenderCam() { mhRenderCam = gpAPICamera != nullptr ? gpAPICamera->GetRenderCam(0) : kInvalidGameObjHandle; }

void PauseMenu::ReleaseBusy() {
    if (muiBusyFlag != 0) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    muiBusyFlag = 0;
}

// The stored call is cleared before it runs, so a second closed message finds nothing to do, and
// an action that stores a new call does not have it wiped afterwards.
void PauseMenu::RunPendingAction() {
    const uint32_t call = muiPendingAction;
    muiPendingAction = 0;
    if (call == 0) return;
    if (DeferredVoidFn fn = DeferredCall::GetVoid(call)) fn(this);
}

// ---- states ----
void PauseMenu::EnterInactive(uint32_t) {
    // While a sub-screen is open this state is only a stopover and the busy flag stays held; it is
    // released here when the menu has really ended.
    if ((mucFlags & kFlag_SubScreen) == 0) ReleaseBusy();
}

// Prepares the bar's data and, unless a page is marked open, sends it to the bar. The state then
// waits for kMsg_HUDGlobalsOpened before it accepts input.
void PauseMenu::EnterOpening(uint32_t) {
    HUDGlobalsMenuData bar;
    bar.iCount = int32_t(kEntryCount);
    bar.iHighlight = int32_t(muiSelection);
    bar.ucArrows = 1;
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        bar.ahLabels[i] = mahLabels[i];
        bar.aucKinds[i] = kPmKinds[i];
    }
    bar.hTitle = PmString(PmCompleted() ? kPmTitleCompleted : kPmTitle);
    bar.uiEnabledMask = 0xFFFF;
    bar.hListener = PmSelf();
    if ((mucFlags & kFlag_PageOpen) != 0) {
        mucFlags &= uint8_t(~kFlag_PageOpen);
    } else {
        // The mask is stored because the left and right input walks it later. The call can also
        // move the selection, which is why the highlight is written a second time after it.
        muiVisibleMask = GetMainMenuBarInfo(&muiSelection);
        bar.iHighlight = int32_t(muiSelection);
        bar.uiVisibleMask = muiVisibleMask;
        VK_LOG("gamehud", "pause menu: open, selection %u, entries 0x%02X", muiSelection, muiVisibleMask);
        PmSend(PmFind(kMenuBarCRC), kMsg_HUDGlobalsOpen, &bar);
    }
    if (PmChallengeMode()) {
        ShowChallengeResult();
        mucFlags |= kFlag_ResultShown;
    }
    OpenPauseMenu();
    // The game details appear 0.4 s after the opening, when the timer comes back as message 5.
    // Challenge mode shows the result panel instead and starts no timer.
    if (!PmChallengeMode() && gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, 0, 0.4f, false);
}

void PauseMenu::UpdateChallengeResult(float) {
    if (!PmChallengeMode()) return;
    const float dt = PmFrameTime();
    HUDChallengeResult::UpdateFade(dt);
    HUDChallengeResult::UpdateScale(dt);
}

void PauseMenu::UpdateOpening(float dt) { UpdateChallengeResult(dt); }

void PauseMenu::EnterOpenSelection(uint32_t) {
    SaveRenderCam();
    OpenPauseMenu();
    // The next state must be set before the message below is sent: the handler of
    // kMsg_PauseMenuShowPage opens the game screen only if it finds kSubScreen as the next state.
    SetNextState(kSubScreen);
    if (mucPage == 1) {
        // A non-zero byte makes the handler force the game details away before the page is shown.
        uint8_t one = 1;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_PauseMenuShowPage, &one);
    } else if (GameStateManagerVK3380::shWebOfChallengeObj != kInvalidGameObjHandle) {
        GameStateManagerVK3380::ShowTheWebOfChallengeBackground(true);
    } else {
        // No challenge map in this game's data to open the page: the main bar on that entry.
        VK_LOG("gamehud", "pause menu: no challenge map for page %u", mucPage);
        // Clearing the page flag matters here, since EnterOpening skips opening the bar while it
        // is set.
        mucFlags &= uint8_t(~kFlag_PageOpen);
        uint32_t value = muiSelection;
        if (gpAPILogic != nullptr)
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Activate, &value, sizeof value, EngineStates_e(0xFFFFFFFFu));
    }
}

void PauseMenu::EnterMainMenuActive(uint32_t) {
    SetButtonHelp(PmCompleted() ? 0x1u : 0x20001u);
    struct {
        uint8_t ucOn;
        uint8_t ucKind;
    } cheats{1, 0};
    // Cheat input is accepted only while the main page is active: switched on here and off again
    // in ExitMainMenuActive, so both messages have to stay paired.
    PmPostCheats(&cheats, sizeof cheats);
    uint32_t highlight = muiSelection;
    PmSend(PmFind(kMenuBarCRC), kMsg_HUDGlobalsSetHighlight, &highlight);
    // EnterOpening normally shows the result already. The flag keeps the fade-in from being
    // started again when the bar becomes active, for instance after a question answered with no.
    if (PmChallengeMode() && (mucFlags & kFlag_ResultShown) == 0) {
        ShowChallengeResult();
        mucFlags |= kFlag_ResultShown;
    }
}

void PauseMenu::UpdateMainMenuActive(float dt) {
    UpdateChallengeResult(dt);
    PauseMenuInputEvent events[4];
    const uint32_t n = PollPauseMenuInputs(events);
    const uint16_t state = GetNextState(0);
    // Stops as soon as one event changes the next state. If select and back go down in the same
    // frame, select starts its action and back is dropped; otherwise back would replace the
    // pending action with a resume.
    for (uint32_t i = 0; i < n && GetNextState(0) == state; ++i) HandleInputEvent(events[i]);
}

void PauseMenu::ExitMainMenuActive(uint32_t) {
    struct {
        uint8_t ucOn;
        uint8_t ucKind;
    } cheats{0, 0};
    PmPostCheats(&cheats, sizeof cheats);
}

// Runs after the quit question was answered with yes. The current data is made permanent first, so
// the save request that follows covers it. With auto-save off, or saving disabled by a cheat, it
// goes straight to closing; otherwise the state waits for one of the two save messages.
void PauseMenu::EnterSaving(uint32_t) {
    SaveDataManager::TransferCurrentDataToPermanentData(false);
    if (SaveGameManagerLink::smbAutoSave && !SaveGameManagerLink::smbSaveDisabledByCheat) {
        VK_LOG("gamehud", "pause menu: saving before the quit");
        SaveGameMgrMsgParameters p;
        p.hRequester = PmSelf();
        p.uiDeviceMode = 0;
        PmSend(SaveGameManagerLink::smhSaveManager, kMsg_SaveGameSaveRequest, &p);
    } else {
        SetNextState(kClosing);
    }
}

void PauseMenu::ExitSaving(uint32_t) {
    // Queued on leaving and not on entering, so the route through a save and the route without one
    // both end in QuitGame once the closing is done.
    SetPending<&PauseMenu::QuitGame>();
    // 0xFFFFFFFF means no loading pause is held yet. The test avoids overwriting an existing
    // handle, which could then no longer be removed.
    if (GameStateManagerVK3380::muiPrepareReloadPauseFlagHandle == 0xFFFFFFFFu)
        GameStateManagerVK3380::muiPrepareReloadPauseFlagHandle = GameStateManager::AddPauseFlag(kPauseFlag_Loading);
}

void PauseMenu::EnterClosing(uint32_t) {
    if (mucPage == kMainPage) HideGameDetails(0.15f);
    // For the main page and page 1 the bar has to close first, and the pending action runs when
    // kMsg_HUDGlobalsClosed arrives. For other pages nothing is waited for: the action runs here
    // and the state is then set to inactive, overriding a next state the action may have chosen.
    if (mucPage == kMainPage || mucPage == 1) {
        PmSend(PmFind(kMenuBarCRC), kMsg_HUDGlobalsRequestClose, nullptr);
    } else {
        RunPendingAction();
        SetNextState(kInactive);
    }
    SetButtonHelp(0);
    if (PmChallengeMode()) {
        // Cleared together with the fade-out so that the next opening shows the result again.
        mucFlags &= uint8_t(~kFlag_ResultShown);
        HUDChallengeResult::StartFadeOut();
    }
}

void PauseMenu::UpdateClosing(float) {
    if (!PmChallengeMode()) return;
    // The result element is hidden only when the fade reports that it has finished; hiding it
    // earlier would cut the fade off.
    if (HUDChallengeResult::UpdateFade(PmFrameTime())) PmShowElement37(false);
}

// ---- input ----
void PauseMenu::HandleInputEvent(PauseMenuInputEvent& event) {
    // Input is ignored as long as the save system is in a state other than 0, so a selection
    // cannot start an action in the middle of a save operation.
    if (gpAPISaveGame != nullptr && gpAPISaveGame->GetCurrentState() != 0) return;
    switch (event.uiLogicInput) {
        case kPmInHorizontal: {
            const bool right = event.fValue > 0.0f;
            uint32_t s = muiSelection;
            // Steps over hidden entries until a visible one or the end of the row. With mask 0x77
            // and selection 2, right passes 3 and lands on 4.
            for (;;) {
                if (right ? s + 1 >= kEntryCount : s == 0) break;
                s = right ? s + 1 : s - 1;
                if ((muiVisibleMask & (1u << s)) != 0) break;
            }
            // The walk can stop at an end that is itself hidden, or not move at all; then nothing
            // is sent and no sound plays. With mask 0x64 and selection 2, left runs down to 0,
            // which is hidden, so the selection stays at 2. There is no wrap-around.
            if ((muiVisibleMask & (1u << s)) == 0 || s == muiSelection) break;
            muiSelection = s;
            PmSend(PmFind(kMenuBarCRC), right ? kMsg_HUDRightArrowPressed : kMsg_HUDLeftArrowPressed, nullptr);
            PmCue(right ? kPmCueRight : kPmCueLeft);
            uint32_t highlight = muiSelection;
            PmSend(PmFind(kMenuBarCRC), kMsg_HUDGlobalsSetHighlight, &highlight);
            VK_LOG("gamehud", "pause menu: selection %u", muiSelection);
            break;
        }
        case kPmInSelect:
            event.ucPassOn = 0;
            PmCue(kPmCueSelect);
            HandleMainMenuSelectOption();
            break;
        case kPmInBack:
        case kPmInStart:
            // In a completed challenge the close is refused and the event keeps its pass-on value,
            // so back and start are not consumed.
            if (ClosePauseMenu()) event.ucPassOn = 0;
            break;
        default:
            break;
    }
}

// Does not carry out the choice itself: it stores the action and starts the closing, or puts up a
// question for restart and quit. The action must be stored before the closing begins, because
// EnterClosing may run it immediately.
void PauseMenu::HandleMainMenuSelectOption() {
    VK_LOG("gamehud", "pause menu: entry %u selected", muiSelection);
    switch (muiSelection) {
        case 0:
        case 1:
        case 3:
            mucFlags |= kFlag_SubScreen;
            SaveRenderCam();
            SetPending<&PauseMenu::OpenSubMenu>();
            // Entry 0 maps to page 3, entry 1 to page 0 and entry 3 to page 1. The handler of
            // kMsg_PauseMenuOpenPage holds the reverse mapping, so the two have to be changed
            // together.
            mucPage = muiSelection == 0 ? 3 : (muiSelection == 1 ? 0 : 1);
            // The page has just changed from the main page, so EnterClosing will no longer hide
            // the details; entry 3 therefore has to force them away here.
            if (muiSelection == 3) HideGameDetails(0.0f);
            else GameStateManagerVK3380::ShowTheWebOfChallengeBackground(true);
            SetNextState(kClosing);
            break;
        case 2:
            SetPending<&PauseMenu::ResumeGame>();
            SetNextState(kClosing);
            break;
        case 5:
            SetPending<&PauseMenu::OpenOptions>();
            SetNextState(kClosing);
            break;
        case 4:
            AskQuestion(false);
            break;
        case 6:
            AskQuestion(true);
            break;
        default:
            break;
    }
}

void PauseMenu::AskQuestion(bool quit) {
    // The question state has no update function, so the bar stops reacting to input until the
    // window reports its result.
    SetNextState(kQuestion);
    mQuestion.Initialize(true);
    mQuestion.mcPriority = 2;
    // The title reuses the label of the chosen entry, 6 for quit or 4 for restart. The quit text
    // varies with completion only, while the restart text has a third variant for a running
    // challenge.
    mQuestion.mahTitles[0] = mahLabels[quit ? 6 : 4];
    uint32_t text = 0;
    if (quit) text = PmCompleted() ? kPmQuitTextCompleted : kPmQuitText;
    else text = PmCompleted() ? kPmRestartTextCompleted : (PmChallengeMode() ? kPmRestartTextChallenge : kPmRestartText);
    mQuestion.mhText = PmString(text);
    const uint32_t id = HUDWindowManager::AddComponent(&mQuestion);
    if (id == HUDWindowManager::kNoWindow) {
        // No room for the question: the bar stays usable.
        VK_LOG("gamehud", "pause menu: %s question refused", quit ? "quit" : "restart");
        SetNextState(kMainMenuActive);
        return;
    }
    (quit ? muiQuitQuestion : muiRestartQuestion) = id;
    VK_LOG("gamehud", "pause menu: %s question", quit ? "quit" : "restart");
}

// Matches the result to the open question by window id; results of other windows are ignored. The
// stored id is reset at once, so a repeated result has no effect. A value of 1 means yes, anything
// else counts as no and returns to the main page.
void PauseMenu::OnWindowResult(const void* data) {
    if (data == nullptr) return;
    BaseWindowComponentResult r;
    std::memcpy(&r, data, sizeof r);
    const bool yes = r.ucValue == 1;
    // The test against kNoWindow matters when no question is open: a result carrying that same id
    // would otherwise match.
    if (r.uiWindowId == muiQuitQuestion && muiQuitQuestion != kNoWindow) {
        muiQuitQuestion = kNoWindow;
        VK_LOG("gamehud", "pause menu: quit %s", yes ? "yes" : "no");
        SetNextState(yes ? kSaving : kMainMenuActive);
    } else if (r.uiWindowId == muiRestartQuestion && muiRestartQuestion != kNoWindow) {
        muiRestartQuestion = kNoWindow;
        VK_LOG("gamehud", "pause menu: restart %s", yes ? "yes" : "no");
        if (!yes) {
            SetNextState(kMainMenuActive);
            return;
        }
        // The flags are taken before the bar starts to close, so the game stays busy and paused
        // until Respawn runs. The tests for 0 prevent a second flag from replacing a handle that
        // is still held.
        if (muiBusyFlag == 0) muiBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Respawn);
        if (muiPauseFlag == 0) muiPauseFlag = GameStateManager::AddPauseFlag(kPauseFlag_Menu);
        uint8_t zero = 0;
        if (GameManager::spfnGetControlledHero != nullptr) PmSend(GameManager::spfnGetControlledHero(), kMsg_RestartRequested, &zero);
        SetPending<&PauseMenu::Respawn>();
        SetNextState(kClosing);
    }
}

// ---- actions ----
void PauseMenu::ResumeGame() {
    VK_LOG("gamehud", "pause menu: resume");
    // Setting the state here means that the closed handler, which changes the state only while it
    // is still kClosing, finds nothing left to do.
    SetNextState(kInactive);
    QuitPauseMenu();
    PmSend(PmFind(kMenuBarCRC), kMsg_HUDGlobalsShowAll, nullptr);
}

// Restarts the level first and lifts the busy flag only afterwards, so the two overlap.
void PauseMenu::Respawn() {
    GameManager::RestartLevel();
    ReleaseBusy();
    // The pause of the restart ends with the respawn's reset (kMsg_RespawnReset) or here at the
    // latest, so no pause entry outlives the menu.
    if (muiPauseFlag != 0) GameStateManager::RemovePauseFlag(muiPauseFlag);
    muiPauseFlag = 0;
    QuitPauseMenu();
}

void PauseMenu::QuitGame() {
    VK_LOG("gamehud", "pause menu: quit to the front screen");
    // The temporary checkpoint and the last level's information are dropped before the return to
    // the front screen, and the menu's own audio and pause requests are released last.
    CheckpointUtil::EraseTempCheckpoint();
    GameManager::ClearLastLevelInfo(GameManager::smuiCurrentLevel);
    GameStateManagerVK3380::ReturnToFrontscreen(kFrontScreenMenu_AfterPlay, false);
    QuitPauseMenu();
}

void PauseMenu::OpenOptions() {
    // Marks the menu as suspended, not ended: EnterInactive then keeps the busy flag, and the next
    // OpenPauseMenu reuses the audio statuses still held.
    mucFlags |= kFlag_SubScreen;
    const GameObjHandle options = PmFind(kOptionsScreenCRC);
    // The message carries this menu's own handle and 5, the number of the options entry, which is
    // also the selection the fallback below restores.
    uint32_t caller[2] = {PmSelf(), 5};
    if (options == kInvalidGameObjHandle) {
        // No options screen in this game's data: the menu comes back on OPTIONS at once.
        VK_LOG("gamehud", "pause menu: no options screen");
        uint32_t value = 5;
        if (gpAPILogic != nullptr)
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Activate, &value, sizeof value, EngineStates_e(0xFFFFFFFFu));
        return;
    }
    VK_LOG("gamehud", "pause menu: options screen");
    if (gpAPILogic != nullptr)
        gpAPILogic->PostMessage(options, nullptr, kMsg_Activate, caller, sizeof caller, EngineStates_e(0xFFFFFFFFu));
}

void PauseMenu::OpenSubMenu() {
    const GameObjHandle screen = PmFind(kGameScreenCRC);
    // Set while the game screen stands in for the bar. kMsg_PauseMenuSubScreenDone releases the
    // menu's holdings only if it finds this flag.
    mucFlags |= kFlag_PageOpen;
    if (screen == kInvalidGameObjHandle) {
        // No game screen in this game's data: back to the bar on the same entry.
        VK_LOG("gamehud", "pause menu: no game screen for page %u", mucPage);
        mucFlags &= uint8_t(~kFlag_PageOpen);
        GameStateManagerVK3380::ShowTheWebOfChallengeBackground(false);
        uint32_t value = muiSelection;
        // Posted and not sent, because EnterClosing sets kInactive right after the action returns
        // for some pages; an activation handled immediately would have its kOpening overwritten.
        if (gpAPILogic != nullptr)
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Activate, &value, sizeof value, EngineStates_e(0xFFFFFFFFu));
        return;
    }
    struct {
        GameObjHandle hCaller;
        uint32_t uiSelection;
        uint8_t ucPage;
    } open{PmSelf(), muiSelection, mucPage};
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(screen, nullptr, kMsg_Activate, &open);
}

// Starts the closing with a resume as its action and returns true, or returns false and changes
// nothing when the challenge is completed, where the player must choose an entry.
bool PauseMenu::ClosePauseMenu() {
    if (PmCompleted()) return false;
    PmCue(kPmCueClose);
    SetPending<&PauseMenu::ResumeGame>();
    SetNextState(kClosing);
    return true;
}

// Takes the pause music and sound statuses and mutes the reverb. Coming back from a sub-screen
// these are still in force, so only the flag is cleared. Each status is taken only if none is
// held, which makes repeated calls harmless to the handles.
void PauseMenu::OpenPauseMenu() {
    if ((mucFlags & kFlag_SubScreen) != 0) {
        mucFlags &= uint8_t(~kFlag_SubScreen);
        return;
    }
    if (muiMusicStatus == kNoStatus) {
        AudioManagerMusicStatusData music;
        music.uiKind = AudioManagerMusicStatusData::kPause;
        music.fFadeIn = 0.3f;
        music.fFadeOut = 0.3f;
        muiMusicStatus = AudioManager::AddMusicStatus(music, 12);
    }
    if (muiSoundStatus == kNoStatus) {
        AudioManagerSoundStatusData sound;
        sound.uiMode = AudioManagerSoundStatusData::kPausedAll;
        sound.fFadeTime = 0.3f;
        sound.fVolume = 1.0f;
        sound.auiCategoryCRCs[0] = kPmPauseMix;
        sound.uiCategoryCount = 1;
        muiSoundStatus = AudioManager::AddSoundStatus(sound, 6);
    }
    if (gpAPIAudio != nullptr) gpAPIAudio->SetReverbGlobalVolume(0.0f);
    mbReverbMuted = 1;
}

// Undoes OpenPauseMenu and asks the pause control to leave the menu by sending it -1. It leaves
// the state alone, so callers choose that themselves. Busy and pause flags are not touched here
// either; Respawn and the inactive state deal with those.
void PauseMenu::QuitPauseMenu() {
    mucFlags &= uint8_t(~kFlag_SubScreen);
    int32_t none = -1;
    PmSend(PmFind(kPauseControlCRC), kMsg_PauseSwitchMenu, &none);
    const GameObjHandle bar = PmFind(kMenuBarCRC);
    if (bar != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->PostMessage(bar, nullptr, kMsg_Deactivate, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
    if (muiMusicStatus != kNoStatus) AudioManager::RemoveMusicStatus(muiMusicStatus);
    if (muiSoundStatus != kNoStatus) AudioManager::RemoveSoundStatus(muiSoundStatus);
    // Reset after removal so that a second call removes nothing twice and the next opening takes
    // new statuses.
    muiMusicStatus = muiSoundStatus = kNoStatus;
    if (PmChallengeMode()) {
        PmShowElement37(false);
        if (GameManager::smbIsCurrentChallengeTracked != 0) HUDManager::SendSimpleMessageHUD<bool>(kPmMedalElement, kPmMedalBack, true);
    }
    // The volume is restored only if this menu muted it, so a quit without an opening does not
    // alter the reverb.
    if (mbReverbMuted != 0 && gpAPIAudio != nullptr) gpAPIAudio->SetReverbGlobalVolume(1.0f);
    mbReverbMuted = 0;
}

void PauseMenu::DisplayGameDetails() {
    HUDManager::SendSimpleMessageHUD<bool>(28, kPmDetailElement28A, true);
    HUDManager::SendSimpleMessageHUD<bool>(28, kPmDetailElement28B, true);
    HUDManager::SendSimpleMessageHUD<bool>(24, kPmDetailElement24A, true);
    HUDManager::SendSimpleMessageHUD<bool>(24, kPmDetailElement24B, true);
    HUDManager::SendSimpleMessageHUD<bool>(25, kPmDetailElement25A, true);
    HUDManager::SendSimpleMessageHUD<bool>(25, kPmDetailElement25B, true);
    // The medal is shown for a tracked challenge that is not yet completed and runs outside mode
    // 1.
    if (GameManager::smbIsCurrentChallengeTracked != 0 && GameManager::smbChallengeCompleted == 0 && GameManager::smiChallengeMode != 1)
        HUDManager::SendSimpleMessageHUD<bool>(kPmMedalElement, kPmMedalShowDetail, true);
}

// Only the sign of the time counts: 0 or less first forces elements 24 and 25 to hide, while a
// positive value such as 0.15 sends just the ordinary hide messages. In challenge mode the result
// element goes too, and a tracked medal is sent back.
void PauseMenu::HideGameDetails(float time) {
    if (time <= 0.0f) {
        uint8_t zero = 0;
        HUDManager::SendMessageHUD(24, kMsg_HUDForceHide, &zero);
        HUDManager::SendMessageHUD(25, kMsg_HUDForceHide, &zero);
    }
    HUDManager::SendSimpleMessageHUD<bool>(28, kPmDetailElement28A, false);
    HUDManager::SendSimpleMessageHUD<bool>(28, kPmDetailElement28Hide, false);
    HUDManager::SendSimpleMessageHUD<bool>(24, kPmDetailElement24B, false);
    HUDManager::SendSimpleMessageHUD<bool>(25, kPmDetailElement25B, false);
    if (PmChallengeMode()) {
        PmShowElement37(false);
        if (GameManager::smbIsCurrentChallengeTracked != 0) HUDManager::SendSimpleMessageHUD<bool>(kPmMedalElement, kPmMedalBack, true);
    }
}

void PauseMenu::ShowChallengeResult() {
    HUDChallengeInfo info = PmQueryResult(1);
    HUDChallengeResult::StartFadeIn();
    HUDManager::SendMessageHUD(kPmResultElement, kMsg_SetChallengeResultInfo, &info);
    PmShowElement37(true);
}

int32_t PauseMenu::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate: {
            uint32_t selection = 2;
            if (data != nullptr) std::memcpy(&selection, data, sizeof selection);
            // Without data the selection is 2, and a value outside the row falls back to it as
            // well: 9 becomes 2, 5 stays 5. The page is reset, so an activation always leads to
            // the main bar.
            muiSelection = selection < kEntryCount ? selection : 2;
            mucFlags &= uint8_t(~kFlag_PageOpen);
            mucPage = kMainPage;
            SetNextState(kOpening);
                    break;
        }
        case kMsg_PauseMenuOpenPage:
            if (data != nullptr) {
                // The value follows the byte at the struct's aligned offset, so the sender has to
                // use the same layout and supply the full size, padding included.
                struct {
                    uint8_t ucDirect;
                    uint32_t uiValue;
                } open{};
                std::memcpy(&open, data, sizeof open);
                if (open.ucDirect != 0) {
                    mucPage = uint8_t(open.uiValue);
                    // Reverse of the mapping in HandleMainMenuSelectOption: page 0 gives entry 1,
                    // page 1 gives entry 3, page 3 gives entry 0. Unknown pages also select entry
                    // 3.
                    muiSelection = mucPage == 0 ? 1 : (mucPage == 1 ? 3 : (mucPage == 3 ? 0 : 3));
                    mucFlags |= kFlag_PageOpen;
                    SetNextState(kOpenSelection);
                } else {
                    mucPage = kMainPage;
                    muiSelection = open.uiValue < kEntryCount ? open.uiValue : 2;
                    SetNextState(kOpening);
                }
            }
            break;
        case kMsg_Deactivate:
            HideGameDetails(0.15f);
            SetNextState(kInactive);
            break;
        case kMsg_HUDGlobalsOpened:
            SetNextState(kMainMenuActive);
            break;
        case kMsg_HUDGlobalsClosed:
            RunPendingAction();
            // An action that chose its own next state (a page opening) keeps it.
            if (GetNextState(0) == kClosing) SetNextState(kInactive);
            break;
        case kMsg_InputEvent:
            // Events sent from outside are accepted in the active state only. The event is copied
            // back afterwards so that the sender can read whether it was consumed.
            if (GetNextState(0) == kMainMenuActive) {
                if (data != nullptr) {
                    PauseMenuInputEvent e;
                    std::memcpy(&e, data, sizeof e);
                    HandleInputEvent(e);
                    std::memcpy(data, &e, sizeof e);
                }
            }
            break;
        case 5:  // the engine's timer
            if (data != nullptr) {
                uint32_t words[2] = {};
                std::memcpy(words, data, sizeof words);
                // The second word is compared with the 0 passed to TimerSingleShot in
                // EnterOpening; other values are ignored.
                if (words[1] == 0) DisplayGameDetails();
            }
            break;
        case kMsg_WindowResult:
            OnWindowResult(data);
            break;
        case GameMessages::kMsg_SaveGameSaved:
            // Leaving the saving state queues QuitGame, so this closing ends at the front screen.
            SetNextState(kClosing);
            return 1;
        case kMsg_SaveGameDoneWithoutAutoSave:
            // Auto-save is turned off for later as well, so the next quit skips the save request
            // and closes directly.
            SaveGameManagerLink::smbAutoSave = false;
            SetNextState(kClosing);
            return 1;
        case kMsg_RespawnReset:
            // Normal end of the restart's pause. The handle goes to 0 so that Respawn does not
            // remove the flag again if it runs afterwards.
            if (muiPauseFlag != 0) GameStateManager::RemovePauseFlag(muiPauseFlag);
            muiPauseFlag = 0;
            break;
        // Drops the menu without a closing phase: button help, bar, audio statuses and reverb are
        // put back directly and the pause control is told to leave the menu. The reverb is
        // restored even if this menu had not muted it.
        case kMsg_Reset: {
            SetButtonHelp(0);
            int32_t none = -1;
            PmSend(PmFind(kPauseControlCRC), kMsg_PauseSwitchMenu, &none);
            PmSend(PmFind(kMenuBarCRC), kMsg_Reset, nullptr);
            if (muiMusicStatus != kNoStatus) AudioManager::RemoveMusicStatus(muiMusicStatus);
            if (muiSoundStatus != kNoStatus) AudioManager::RemoveSoundStatus(muiSoundStatus);
            muiMusicStatus = muiSoundStatus = kNoStatus;
            if (gpAPIAudio != nullptr) gpAPIAudio->SetReverbGlobalVolume(1.0f);
            mbReverbMuted = 0;
            SetNextState(kInactive);
            break;
        }
        case kMsg_PauseMenuResume:
            ResumeGame();
            return 1;
        case kMsg_PauseMenuSubScreenDone:
            if ((mucFlags & kFlag_PageOpen) != 0) {
                QuitPauseMenu();
                mucFlags &= uint8_t(~kFlag_PageOpen);
            }
            return 1;
        case kMsg_PauseMenuShowPage:
        case kMsg_PauseMenuShowPageAlt: {
            // The details are hidden whatever the state, but the game screen is opened only from
            // kSubScreen.
            if (data != nullptr && *static_cast<const uint8_t*>(data) != 0) HideGameDetails(0.0f);
            if (GetNextState(0) == kSubScreen) {
                const GameObjHandle screen = PmFind(kGameScreenCRC);
                if (screen == kInvalidGameObjHandle) {
                    VK_LOG("gamehud", "pause menu: no game screen for page %u", mucPage);
                    mucFlags &= uint8_t(~kFlag_PageOpen);
                    uint32_t value = muiSelection;
                    if (gpAPILogic != nullptr)
                        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Activate, &value, sizeof value,
                                                EngineStates_e(0xFFFFFFFFu));
                } else {
                    struct {
                        GameObjHandle hCaller;
                        uint32_t uiSelection;
                        uint8_t ucPage;
                    } open{PmSelf(), muiSelection, mucPage};
                    PmSend(screen, kMsg_Activate, &open);
                }
            }
            break;
        }
        case kMsg_RestoreRenderCam:
            // Returns to the camera that SaveRenderCam stored before a page was opened; with none
            // stored the current one stays.
            if (gpAPICamera != nullptr && mhRenderCam != kInvalidGameObjHandle) gpAPICamera->SetRenderCam(mhRenderCam, nullptr, 0);
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// ---- ChallengePauseMenu ----
namespace {
constexpr uint32_t kCpOpenCue = 0x77E4D8A4u;
constexpr uint32_t kCpCloseCue = 0x5D7DADA1u;
constexpr uint32_t kCpBackCue = 0xDDD5DB45u;
constexpr uint32_t kCpNotificationElement = 9;
}  // namespace

ChallengePauseMenu::ChallengePauseMenu(void* paramData)
    : BaseLogic(kStateCount, paramData), muiForce(0xFFFFFFFFu), mucConfirmed(0), mucBackAllowed(0), mbShown(0), mbStarted(0) {}

ChallengePauseMenu::~ChallengePauseMenu() {
    // The forced hiding of the collectibles layer is global, so it must not outlast the object
    // that asked for it.
    if (muiForce != 0xFFFFFFFFu) HUDManager::RemoveForceHUDAction(kHUDLayer_Collectibles, muiForce);
}

void ChallengePauseMenu::Init() {
    BaseLogic::Init();
    SetStateFn(kInactive, nullptr, StateFn(&ChallengePauseMenu::EnterInactive), nullptr);
    SetStateFn(kOpening, UpdateFn(&ChallengePauseMenu::UpdateOpening), StateFn(&ChallengePauseMenu::EnterOpening), nullptr);
    SetStateFn(kActive, UpdateFn(&ChallengePauseMenu::UpdateActive), StateFn(&ChallengePauseMenu::EnterActive),
               StateFn(&ChallengePauseMenu::ExitActive));
    SetStateFn(kClosing, UpdateFn(&ChallengePauseMenu::UpdateClosing), StateFn(&ChallengePauseMenu::EnterClosing),
               StateFn(&ChallengePauseMenu::ExitClosing));
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

void ChallengePauseMenu::EnterInactive(uint32_t) {
    // Also entered when no opening came before, and then there is no element to hide and no pause
    // to end. EnterOpening sets the flag, so the clean-up below runs once per opening.
    if (mbStarted == 0) return;  // the first entry after an activation only
    mbStarted = 0;
    if (gpAPILogic != nullptr) {
        uint8_t zero = 0;
        const uint32_t element = kPmResultElement;
        HUDElementData* d = HUDManager::GetElementData(element);
        if (d != nullptr && d->hElement != kInvalidGameObjHandle)
            gpAPILogic->PostMessage(d->hElement, nullptr, kMsg_HUDAppear, &zero, 1, EngineStates_e(0xFFFFFFFFu));
    }
    mbShown = 0;
    VK_LOG("gamehud", "challenge pause menu: closed (%s)", mucConfirmed != 0 ? "select" : "back");
    int32_t none = -1;
    PmSend(PmFind(PauseMenu::kPauseControlCRC), kMsg_PauseSwitchMenu, &none);
}

void ChallengePauseMenu::EnterOpening(uint32_t) {
    mbStarted = 1;
    // One hide request is held at a time: a handle left from before is kept. A full action list is
    // stored as 0xFFFFFFFF, the same as no handle, so the removals skip it and the menu opens
    // without the hiding.
    if (muiForce == 0xFFFFFFFFu) {
        const uint32_t h = HUDManager::AddForceHUDAction(kHUDLayer_Collectibles, kHUDForce_Hide, 30);
        muiForce = h == kHUDForceActionFull ? 0xFFFFFFFFu : h;
    }
    HUDChallengeInfo info = PmQueryResult(0);
    // The result data goes out before the element is asked to appear, so it does not come up with
    // the contents of an earlier challenge.
    HUDManager::SendMessageHUD(kPmResultElement, kMsg_SetChallengeResultInfo, &info);
    HUDChallengeResult::StartFadeIn();
    HUDElementData* d = HUDManager::GetElementData(kPmResultElement);
    if (d != nullptr && d->hElement != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint8_t one = 1;
        gpAPILogic->PostMessage(d->hElement, nullptr, kMsg_HUDAppear, &one, 1, EngineStates_e(0xFFFFFFFFu));
    }
    mbShown = 1;
    PmCue(kCpOpenCue);
    VK_LOG("gamehud", "challenge pause menu: open (back %s)", mucBackAllowed != 0 ? "allowed" : "refused");
}

void ChallengePauseMenu::UpdateOpening(float) {
    // Input starts only when the fade-in has finished, since the other states do not poll or
    // accept events.
    if (HUDChallengeResult::UpdateFade(PmFrameTime())) SetNextState(kActive);
}

void ChallengePauseMenu::EnterActive(uint32_t) {
    ButtonHelpMaskData help{};
    help.uiLayer = kButtonHelpLayer_Second;
    // A tracked challenge takes precedence with mask 4, whether back is allowed or not. Otherwise
    // back adds bit 0x10000 to the base mask 2.
    help.uiMask = GameManager::smbIsCurrentChallengeTracked != 0 ? 4u : (mucBackAllowed != 0 ? 0x10002u : 2u);
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpMask, &help);
}

void ChallengePauseMenu::UpdateActive(float) {
    PauseMenuInputEvent events[4];
    const uint32_t n = PollPauseMenuInputs(events);
    // As in the main menu, the first event that starts the closing ends the loop, so select and
    // back in one frame cannot both set the confirmed value.
    const uint16_t state = GetNextState(0);
    for (uint32_t i = 0; i < n && GetNextState(0) == state; ++i) HandleInputEvent(events[i]);
}

void ChallengePauseMenu::ExitActive(uint32_t) {
    ButtonHelpMaskData help{};
    help.uiLayer = kButtonHelpLayer_Second;
    help.uiMask = 0;
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpMask, &help);
}

void ChallengePauseMenu::EnterClosing(uint32_t) {
    PmCue(kCpCloseCue);
    HUDChallengeResult::StartFadeOut();
}

void ChallengePauseMenu::UpdateClosing(float) {
    if (HUDChallengeResult::UpdateFade(PmFrameTime())) SetNextState(kInactive);
}

// Lifts the forced hiding, then settles the notification according to how the player left. Back
// halves the time the notification has left, while select dismisses it and tells the current
// challenge that its information was confirmed. For a tracked challenge neither happens.
void ChallengePauseMenu::ExitClosing(uint32_t) {
    if (muiForce != 0xFFFFFFFFu) HUDManager::RemoveForceHUDAction(kHUDLayer_Collectibles, muiForce);
    muiForce = 0xFFFFFFFFu;
    if (GameManager::smbIsCurrentChallengeTracked != 0) return;
    if (mucConfirmed == 0) {
        HUDManager::SendMessageHUD(kCpNotificationElement, kMsg_HalveNotificationTime, nullptr);
    } else {
        HUDManager::SendMessageHUD(kCpNotificationElement, kMsg_DismissNotification, nullptr);
        PmSend(ChallengeManager::smhCurrentChallenge, kMsg_ChallengeInfoConfirmed, nullptr);
    }
}

void ChallengePauseMenu::HandleInputEvent(PauseMenuInputEvent& event) {
    if (event.uiLogicInput == kPmInSelect) {
        event.ucPassOn = 0;
        PmCue(kPmCueSelect);
        mucConfirmed = 1;
        SetNextState(kClosing);
    } else if (event.uiLogicInput == kPmInBack && mucBackAllowed != 0) {
        event.ucPassOn = 0;
        PmCue(kCpBackCue);
        mucConfirmed = 0;
        SetNextState(kClosing);
    }
}

int32_t ChallengePauseMenu::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate:
        case kMsg_ChallengePauseOpen:
            // Only kMsg_ChallengePauseOpen can allow back, through the first byte of its data. A
            // plain activation, or an open message without data, leaves select as the sole way
            // out.
            mucBackAllowed = data != nullptr && message == kMsg_ChallengePauseOpen ? *static_cast<const uint8_t*>(data) : 0;
            SetNextState(kOpening);
            break;
        case kMsg_Deactivate:
            // Already closed (its own closing asked for the end of the pause): nothing to do.
            if (GetNextState(0) != kInactive)
                SetNextState(kInactive);
            break;
        case kMsg_InputEvent:
            // Works on a copy and writes it back, so the sender sees a consumed event with its
            // pass-on value at 0.
            if (GetNextState(0) == kActive && data != nullptr) {
                PauseMenuInputEvent e;
                std::memcpy(&e, data, sizeof e);
                HandleInputEvent(e);
                std::memcpy(data, &e, sizeof e);
            }
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
