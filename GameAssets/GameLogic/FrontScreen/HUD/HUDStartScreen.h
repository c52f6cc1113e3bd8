// The title screen of the front end. kMsg_Activate fades its two title windows in ("VK3380" on
// the upper screen, "PRESS START" on the lower); once Active it takes START (logic input 12),
// signs in (auto-save on, the save file asked for), and passes the title to the front screen's
// control: kMsg_TitlePassed 1 when a save slot is in use, else 0 after making slot 0 the current,
// used slot. A refused load or saving disabled by a cheat passes the title as a new game without
// saving. The main menu reuses the sign-in to choose the storage again (kMsg_SelectStorage).
//
// State 5 (the check for an earlier game's save data) is complete but no transition enters it.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDStartScreen : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Opening = 0,
        kState_Active = 1,
        kState_Intro = 2,
        kState_SigningIn = 3,
        kState_Loading = 4,
        kState_CheckQuorvaneSaveGame = 5,
        kState_PostSignIn = 6,
        kState_Closing = 8,
        kStateCount = 10
    };
    enum SignInMode_e : uint8_t { kSignIn_Normal = 0, kSignIn_SelectStorage = 2 };
    static constexpr uint32_t kObjectCRC = 0x1A7E8DDFu;
    static constexpr uint32_t kTitleWindowA = 0x03C4341Cu;
    static constexpr uint32_t kTitleWindowB = 0x1DA918F8u;
    static constexpr uint32_t kTitleChildWindow = 0x981B6BDEu;
    static constexpr uint32_t kTitleHolderCRC = 0x999D27ABu;
    static constexpr uint32_t kTimer_StartScreenReady = 0xBABE0001u;
    static constexpr float kReadyTime = 0.25f;
    static constexpr float kTitleFadeTime = 0.3f;
    static constexpr uint32_t kStartInput = 12;

    explicit HUDStartScreen(void* paramData);
    ~HUDStartScreen() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Chooses the call that passes the title (Continue, or ContinueWithoutSaving when auto-save
    // is off or disabled by a cheat) and closes.
    void HandleAfterSignIn();
    void Continue();
    void ContinueWithoutSaving();

    uint8_t GetSignInMode() const { return mucSignInMode; }
    bool HasPendingCall() const { return mpPendingCall != nullptr; }

private:
    using PendingCall = void (HUDStartScreen::*)();

    void EnterOpening(uint32_t previous);
    void UpdateOpening(float dt);
    void EnterIntro(uint32_t previous);
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ExitActive(uint32_t next);
    void EnterSigningIn(uint32_t previous);
    void EnterLoading(uint32_t previous);
    void EnterCheckQuorvaneSaveGame(uint32_t previous);
    void PostSignIn(uint32_t previous);
    void UpdateClosing(float dt);
    void RunPendingCall();
    void FadeTitlesIn();
    void PassTitle(uint8_t toSaveSelect);
    GameObjHandle Self() const;

    AnimatedHUD maTitles[2];
    PendingCall mpPendingCall;
    uint8_t mucIntro;
    uint8_t mucSignInMode;
    bool mbInputRegistered;
};
