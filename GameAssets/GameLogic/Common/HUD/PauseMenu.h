// The pause menu: the in-game pause screen the pause control activates. It opens the menu bar
// with seven entries (the ones shown depend on the challenge mode and the busy state), moves
// along them, and on selection resumes, opens a game-screen page or the options screen, or asks
// before restarting the level or quitting to the front screen (after a save when auto-save is
// on). A closing animation of the bar links to what follows through the pending action, a
// portable member-call record. While open it lowers the music, applies the pause mix, mutes the
// reverb and shows the game details.
//
// The challenge pause menu shows the challenge result panel (element 37) before or during a
// challenge and waits for select or back.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDChallengeResult.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// One menu input as the menu screens receive it (kMsg_InputEvent).
struct PauseMenuInputEvent {
    uint32_t uiLogicInput = 0;
    float fValue = 0.0f;
    uint8_t ucPassOn = 1;  // cleared when a screen consumes it
};

// Turns this frame's menu inputs (horizontal 7, select 9, back 10, start 12 under the menus'
// input mask 2) into events, in that order; the count written.
uint32_t PollPauseMenuInputs(PauseMenuInputEvent (&out)[4]);

class PauseMenu : public BaseLogic {
public:
    enum State_e : uint32_t {
        kInactive = 0, kOpening, kOpenSelection, kMainMenuActive, kSubScreen, kSaving, kClosing, kQuestion, kStateCount
    };
    enum Flags_e : uint8_t { kFlag_SubScreen = 0x02, kFlag_PageOpen = 0x04, kFlag_ResultShown = 0x08 };
    static constexpr uint32_t kEntryCount = 7;
    // The entries' labels, the titles and the questions.
    static void VisitStrings(HUD::StringVisitor visit, void* user);
    static constexpr uint32_t kObjectNameCRC = 0xF706F3AFu;
    static constexpr uint32_t kMenuBarCRC = 0xACCC1642u;
    static constexpr uint32_t kGameScreenCRC = 0xA6EE2586u;
    static constexpr uint32_t kOptionsScreenCRC = 0xA32DFB24u;
    static constexpr uint32_t kPauseControlCRC = 0xD84632E3u;
    static constexpr uint32_t kMainPage = 4;
    static constexpr uint32_t kNoWindow = 0;
    static constexpr uint32_t kNoStatus = 0xFFFFFFFFu;

    explicit PauseMenu(void* paramData);
    ~PauseMenu() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The entries shown for the current game state (bit i: entry i).
    static uint16_t GetMainMenuBarInfo(uint32_t* selection);
    void HandleInputEvent(PauseMenuInputEvent& event);

    // The pending closing actions.
    void ResumeGame();
    void Respawn();
    void QuitGame();
    void OpenOptions();
    void OpenSubMenu();

    // The cheats manager told when the main page opens and closes (-1: none).
    static GameObjHandle shCheatsManager;

    // For tests.
    uint32_t Selection() const { return muiSelection; }
    uint16_t VisibleMask() const { return muiVisibleMask; }
    uint32_t PendingAction() const { return muiPendingAction; }
    uint8_t Flags() const { return mucFlags; }
    bool HoldsAnything() const;
    uint32_t QuitQuestion() const { return muiQuitQuestion; }
    uint32_t RestartQuestion() const { return muiRestartQuestion; }

private:
    bool ClosePauseMenu();
    void OpenPauseMenu();
    void QuitPauseMenu();
    void DisplayGameDetails();
    void HideGameDetails(float time);
    void ShowChallengeResult();
    void HandleMainMenuSelectOption();
    void AskQuestion(bool quit);
    void OnWindowResult(const void* data);
    void RunPendingAction();
    template <auto M>
    void SetPending() {
        muiPendingAction = DeferredCall::Id<M>();
    }
    void SetButtonHelp(uint32_t mask);
    void SaveRenderCam();
    void ReleaseBusy();

    void EnterInactive(uint32_t);
    void EnterOpening(uint32_t);
    void UpdateOpening(float);
    void EnterOpenSelection(uint32_t);
    void EnterMainMenuActive(uint32_t);
    void UpdateMainMenuActive(float);
    void ExitMainMenuActive(uint32_t);
    void EnterSaving(uint32_t);
    void ExitSaving(uint32_t);
    void EnterClosing(uint32_t);
    void UpdateClosing(float);
    void UpdateChallengeResult(float);
    void EnterNothing(uint32_t) {}

    uint32_t muiSelection;
    StringHandle mahLabels[kEntryCount];
    uint32_t muiPendingAction;  // a deferred-call index of a void member, 0 none
    YesNoWindowComponent mQuestion;
    uint32_t muiQuitQuestion;
    uint32_t muiRestartQuestion;
    GameObjHandle mhRenderCam;
    uint8_t mucPage;
    uint32_t muiBusyFlag;
    uint32_t muiPauseFlag;
    uint16_t muiVisibleMask;
    uint32_t muiMusicStatus;
    uint32_t muiSoundStatus;
    uint8_t mucFlags;
    uint8_t mbReverbMuted;
    uint32_t muiButtonHelp;
};

class ChallengePauseMenu : public BaseLogic {
public:
    enum State_e : uint32_t { kInactive = 0, kOpening, kActive, kClosing, kStateCount };
    static constexpr uint32_t kObjectNameCRC = 0xCFD00100u;

    explicit ChallengePauseMenu(void* paramData);
    ~ChallengePauseMenu() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void HandleInputEvent(PauseMenuInputEvent& event);
    uint8_t Confirmed() const { return mucConfirmed; }
    bool HoldsAnything() const { return muiForce != 0xFFFFFFFFu; }

private:
    void EnterInactive(uint32_t);
    void EnterOpening(uint32_t);
    void UpdateOpening(float);
    void EnterActive(uint32_t);
    void UpdateActive(float);
    void ExitActive(uint32_t);
    void EnterClosing(uint32_t);
    void UpdateClosing(float);
    void ExitClosing(uint32_t);

    uint32_t muiForce;
    uint8_t mucConfirmed;
    uint8_t mucBackAllowed;
    uint8_t mbShown;
    uint8_t mbStarted;
};
