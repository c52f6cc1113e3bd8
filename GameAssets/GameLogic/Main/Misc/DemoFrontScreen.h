// Stand-ins of the front end until the real screens exist:
// - DemoLegalScreen (front-screen data, package 101): once its package is activated shows the
//   legal text on the lower screen for 2 s or until A, holding the legal-screen busy flag (the
//   HOME menu is forbidden meanwhile) and the menu input mask 0x02; its two panels slide in from
//   the left; shown once a run.
// - DemoStartScreen (front screen, package 3): after the legal page shows "PRESS START" on the
//   lower screen, pulsing with a period of 2 s (an animation helper), and the front screen's
//   card on the upper one, with the menu input mask; START signs in (auto-save on) and asks
//   for the save's load, then opens the menu bar with PLAY and OPTIONS (the extras and the
//   credits live in the front-end ROM's gallery). OPTIONS opens the options screen; PLAY
//   starts a new game (or offers CONTINUE when slot 0 holds one) and loads
//   level 10, and once that level is activated unloads the front screen (package 3), as the
//   real front end does.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class DemoLegalScreen : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Waiting = 0, kState_Shown = 1, kState_Done = 2, kStateCount = 3 };
    static constexpr float kShowTime = 2.0f;
    // The panels' slide in from the left edge.
    static constexpr float kSlideTime = 0.4f;
    static constexpr uint32_t kPanelCount = 2;
    explicit DemoLegalScreen(void* paramData);
    ~DemoLegalScreen() override;

    // The legal page has been shown and closed in this run.
    static bool smbDone;

private:
    void UpdateWaiting(float dt);
    void EnterShown(uint32_t previous);
    void UpdateShown(float dt);
    void ExitShown(uint32_t next);
    void Release();

    float mfShownTime;
    uint32_t muiBusyFlag;
    uint32_t muiInputMask;
    AnimatedHUD maSlides[kPanelCount];
};

class DemoStartScreen : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Waiting = 0,
        kState_Shown = 1,
        kState_Starting = 2,
        kState_Done = 3,
        kState_Menu = 4,
        kStateCount = 5
    };
    enum MenuEntry_e : uint32_t { kMenu_Play = 0, kMenu_Options = 1, kMenuCount = 2 };
    static constexpr uint32_t kFirstLevel = 10;
    // The menu's labels and the CONTINUE / NEW GAME choice.
    static void VisitStrings(HUD::StringVisitor visit, void* user);
    explicit DemoStartScreen(void* paramData);
    ~DemoStartScreen() override;

    // The start screen's sign-in: auto-save on.
    void EnterSigningIn();
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    // The load asked on START has answered: CONTINUE or NEW GAME when slot 0 holds a game,
    // else a new game in slot 0.
    void OnLoadDone();
    // The menu bar with PLAY and OPTIONS, highlighting `entry`.
    void OpenMenu(uint32_t entry);
    void HandleMenuInput(void* event);
    // PLAY: a new game keeping the options set meanwhile, level 10 loading, then the slot's
    // choice once the save has answered.
    void Play();
    void SendToBar(uint32_t message, void* data) const;
    void StartNewGameInSlot();
    void UpdateWaiting(float dt);
    void EnterShown(uint32_t previous);
    void UpdateShown(float dt);
    void UpdateStarting(float dt);
    void Release();
    void StopPulse();

    uint32_t muiInputMask;
    GameObjHandle mhPulse = kInvalidGameObjHandle;  // the animation helper pulsing "PRESS START"
    ChoiceWindowComponent mChoice;
    uint32_t muiChoiceWindow = 0xFFFFFFFFu;
    bool mbLoadDone = false;
    bool mbLoadAnswered = false;  // the save's answer to the load asked on START is in
    bool mbPlaying = false;       // PLAY was chosen
    bool mbMenuRegistered = false;
    uint32_t muiMenuEntry = kMenu_Play;
};
