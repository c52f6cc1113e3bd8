// The front-end level's control. It waits (Loading) until the intro cutscene is prepared and its
// player is ready, then (Active) takes the front end's HUD, input and audio, opens the screen
// GameStateManagerVK3380::smiWantedFrontScreenMenu names and starts the front-end music 1.0 s
// later. The level's trigger action kAction_IntroFrontScreen plays the intro over the title; the
// title's kMsg_TitlePassed opens the save-slot screen (a slot in use) or plays the transition
// cutscene, whose end starts a new game; a menu's kMsg_FrontStartGame unloads the front end and
// reloads the chosen level (unloading the copy of it loaded behind the legal pages first).
//
// The cutscene player 0x63123D19 lives in a package this game activates only after the legal
// pages, so Init may not find it: the Loading update looks it up again while its handle is -1.
//
// A new game hands act 1 to its streamed level; when no streamed level control runs nothing would
// load a level, so the new game then reloads act 1's package (90) itself, unloading the copy
// loaded behind the legal pages first (its hold on the arena would keep the reload waiting).
//
// The front-end music starts once per Active entry: the transition cutscene removes it, and the
// Active update, which goes on under the cutscene, does not push it again.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FrontScreenControl : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kState_Loading = 1, kStateCount = 2 };
    static constexpr uint32_t kObjectCRC = 0x664A81D3u;
    static constexpr uint32_t kGroupId = 12;
    static constexpr uint32_t kCommonObjectCRC = 0xD84632E3u;
    static constexpr uint32_t kStartScreenCRC = 0x1A7E8DDFu;
    static constexpr uint32_t kSaveSelectCRC = 0xEF18909Au;
    static constexpr uint32_t kMainMenuCRC = 0xA6779A7Eu;
    static constexpr uint32_t kLevelSelectCRC = 0xFDBAB560u;
    static constexpr uint32_t kMenuBarCRC = 0xACCC1642u;
    static constexpr uint32_t kCutscenePlayerCRC = 0x63123D19u;
    static constexpr uint32_t kIntroCutsceneCRC = 0x50CE333Eu;
    static constexpr uint32_t kTransitionCutsceneCRC = 0x2AA17121u;
    static constexpr uint32_t kIntroCameraCRC = 0xD8190366u;
    static constexpr uint32_t kTransitionCameraCRC = 0x6FF4621Au;
    static constexpr uint32_t kIntroCharacterCRCs[2] = {0x023E16C7u, 0x8CF28962u};
    static constexpr uint32_t kEnteredReceiverCRC = 0x6FA403F6u;
    static constexpr uint32_t kPostInitTargetCRC = 0xE92B4896u;
    static constexpr uint32_t kPostInitMessage = 0x759E8B41u;
    static constexpr uint32_t kMenuCursorResetMessage = 0x2DF98B4Bu;
    static constexpr uint32_t kChallengeMenuMessage = 0xF9798FE5u;
    static constexpr uint32_t kBackgroundWindow = 0x84208F83u;
    static constexpr uint32_t kFadeWindows[2] = {0x8680DAC8u, 0x3BE27DD9u};
    static constexpr uint32_t kTimer_SkipToSaveSelect = 0x3CFC78ABu;
    static constexpr uint32_t kTimerNewGame = 0xF18F9D63u;
    static constexpr uint32_t kTimerStopIntro = 0x7C4B2EACu;
    static constexpr uint32_t kFrontMusicCRC = 0xB1122266u;
    static constexpr uint32_t kFrontSoundCRC = 0x16B3CBD0u;
    static constexpr uint32_t kConfirmCueCRC = 0x226397BBu;
    static constexpr uint32_t kIntroTreeCRC = 0xAC0AE35Eu;
    static constexpr uint32_t kIntroAnimCRC = 0x43328D17u;
    static constexpr uint32_t kIntroBoneCRC = 0x744D4845u;
    static constexpr uint32_t kIntroCueNodeCRC = 0x8A289DE7u;
    static constexpr uint32_t kIntroCueCRCs[2] = {0xAFE33A2Au, 0x58004A3Au};
    static constexpr uint32_t kIntroPackages[6] = {8, 76, 88, 90, 100, 101};
    static constexpr uint32_t kIntroPauseBit = 1u << 4;
    static constexpr uint32_t kFrontPackage = 3;
    static constexpr uint32_t kActOnePackage = 90;
    static constexpr float kMusicDelay = 1.0f;
    static constexpr float kIntroCameraFov = 0.398825f;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit FrontScreenControl(void* paramData);
    // Gives back the common object, the input mask, the forced HUD actions and the audio
    // statuses still held, and resumes the intro packages.
    ~FrontScreenControl() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    // Empty on this platform.
    virtual void SetRichPresence();

    static void PausePackagesIntro(bool pause);
    static void PausePackage(uint32_t package, bool pause);
    void HandleIntroFrontScreen();
    void StartTimeLoversAnim();
    void SkipIntroCutscene(bool toSaveSelect);
    void StartTransitionCutscene();
    void StartNewGame();
    void StartGame(uint32_t package);

    // The handle of the input mask the front screen pushed (0 when none; one for all instances).
    static uint32_t smuiInputMaskHandle;

    // Read access for tests.
    uint32_t GetMusicStatus() const { return mauiMusicStatus[0]; }
    uint32_t GetSilenceMusicStatus() const { return mauiMusicStatus[1]; }
    float GetActiveTime() const { return mfActiveTime; }
    GameObjHandle GetCutscenePlayer() const { return mhCutscenePlayer; }

private:
    enum ForcedAction_e : uint32_t { kForced_Gameplay, kForced_Collectibles, kForced_FrontScreen, kForcedCount };

    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ExitActive(uint32_t next);
    void EnterLoading(uint32_t previous);
    void UpdateLoading(float dt);
    void ExitLoading(uint32_t next);
    void OpenWantedMenu();
    void RemoveAudioStatuses();
    void RegisterCameraOfCutscene(uint32_t cameraCRC, uint32_t priority);
    void OnTimer(const void* data);
    void OnCutsceneStarted(GameObjHandle cutscene);
    void OnCutsceneEnded(GameObjHandle cutscene);
    void OnTitlePassed(uint8_t toSaveSelect);
    static void ReloadLoadedLevel(uint32_t package);

    uint32_t muiSavedPausableMask;
    GameObjHandle mhCommonObject;
    GameObjHandle mhStartScreen;
    GameObjHandle mhCutscenePlayer;
    GameObjHandle mhIntroCutscene;
    GameObjHandle mhTransitionCutscene;
    GameObjHandle mahIntroCharacters[2];
    uint8_t mbIntroPrepared;
    uint32_t mauiForcedActions[kForcedCount];
    uint32_t mauiMusicStatus[2];  // the front-end music; the level's music silenced
    uint32_t muiAmbianceStatus;
    uint32_t muiSoundStatus;
    float mfActiveTime;
    uint8_t mbMusicDone;  // the music pushed, or the transition begun, since Active was entered
};
