// The pause control: the one object that decides when the game pauses and which pause screen
// shows. In Idle it watches START (the pause menu), the challenge-map button and requests for
// the challenge information screen; it refuses while the game is paused or busy. Pausing takes
// a pause flag, the menus' input mask, hides the gameplay and subtitle layers, mutes the reverb,
// shows a background window and activates the chosen menu four frames later; the menus hand
// control back with kMsg_PauseSwitchMenu {-1}. Every request taken is given back on every way
// out (resume, restart, quit, an abandoned entry, kMsg_EndPause).
//
// DebugPauseMenu is a five-item text menu (menu 0), opened only when activated directly.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/Main/Util/HUDAnimHelper.h"

class DebugPauseControl : public BaseLogic {
public:
    enum State_e : uint32_t { kIdle = 0, kActive = 1, kStateCount };
    static constexpr uint32_t kObjectNameCRC = 0xD84632E3u;
    static constexpr uint32_t kMenuCount = 4;
    static constexpr uint32_t kBackgroundWindowCRC = 0x84208F83u;
    static constexpr uint32_t kStartInput = 12;
    static constexpr uint32_t kChallengeMapInput = 74;
    static constexpr uint32_t kNoFlag = 0;  // a flag or forced-action handle not held
    static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

    explicit DebugPauseControl(void* paramData);
    ~DebugPauseControl() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static void PauseGame(bool byRequest);
    static void DisplayChallengeInfoScreen(bool backAllowed);
    // True while a busy kind other than the excluded ones is raised.
    bool IsBusySpecific() const;

    static GameObjHandle smuiMyHandle;

    // For tests: the held requests and the current menu.
    int32_t CurrentMenu() const { return miCurrentMenu; }
    bool HoldsAnything() const;
    uint32_t PauseFlagHandle() const { return muiPauseFlag; }

private:
    void UpdateIdle(float);
    void EnterActive(uint32_t);
    void ExitActive(uint32_t);
    void EnterNothing(uint32_t) {}
    void BeginPause();
    void EndPause();
    void OnPauseBegin();
    void SwitchMenu(int32_t menu);
    GameObjHandle Menu(int32_t menu);
    void SendToMenu(int32_t menu, uint32_t message, void* data);
    void PostToMenu(int32_t menu, uint32_t message);
    void SetBackgroundVisible(bool visible) const;
    bool InIdle() const { return GetNextState(0) == kIdle; }
    bool InActive() const;

    GameObjHandle mahMenus[kMenuCount];
    int32_t miCurrentMenu;
    GameObjHandle mhRenderCam;
    uint32_t muiForceGameplay;
    uint32_t muiForceSubtitles;
    uint32_t muiInputMask;
    uint32_t muiPauseFlag;
    uint8_t mbPausedByRequest;
    uint8_t mbChallengeInfoRequested;
    uint8_t mbBackAllowed;
    int32_t miPage;
    uint8_t mbFromTutorial;
    uint8_t mbEndRequested;
    uint8_t mbReverbMuted;
    uint8_t mbMedalHidden;
};

class DebugPauseMenu : public BaseLogic {
public:
    enum State_e : uint32_t { kActive = 0, kStateCount };
    static constexpr uint32_t kItemCount = 5;
    static constexpr uint32_t kObjectNameCRC = 0x966FFACBu;

    struct MenuActionInfo {
        HUDWndHandle hWindow = kInvalidHUDWndHandle;
        uint32_t uiAction = 0;
        StringHandle hLabel = 0xFFFFFFFFu;
        GameObjHandle hHighlightAnim = kInvalidGameObjHandle;
    };

    explicit DebugPauseMenu(void* paramData);
    ~DebugPauseMenu() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The window's x follows a there-and-back bump of 0.01 over the animation (true at the end).
    static bool MenuHighlightAnimFn(float dt, const HUDAnimInfo* info);

    uint32_t Selection() const { return muiSelection; }
    float RepeatTimer() const { return mfRepeatTimer; }

private:
    void EnterActive(uint32_t);
    void UpdateActive(float);
    void ExitActive(uint32_t);
    void UpdateHighlight() const;
    void DoAction(uint32_t action);
    void Leave(int32_t menu);

    float mfRepeatTimer;
    float mfHoldTime;
    MenuActionInfo maItems[kItemCount];
    uint32_t muiSelection;
    uint32_t muiItemCount;
    ResourceHandle mhCueDown;
    ResourceHandle mhCueUp;
    ResourceHandle mhCueOpen;
    GameObjHandle mhRenderCam;
    uint32_t muiForceGameplay;
};
