// The game's state manager: gives the busy and pause transitions their effects (HOME-menu
// permission; pausing packages, cutscenes, wind, soft bodies, music and ambiance) and runs the
// level flow as a chain of messages: ReloadLevel → (the end-of-level manager unloads and waits)
// → kMsg_SwitchToNextLevel → LoadNextLevel (or an outro movie first) → the level manager loads
// and activates → the new level's control begins. The flow operations are static. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"

enum GameStateManagerVK3380FrontScreenMenus_e : int8_t {
    kFrontScreenMenu_Default = 0,
    kFrontScreenMenu_Debug = 1,
    kFrontScreenMenu_AfterPlay = 2,
    kFrontScreenMenu_GameManager = 3,
    kFrontScreenMenu_Other = 4,
};

enum WebOfChallengeMode_e : uint8_t {};

class GameStateManagerVK3380 : public GameStateManager {
public:
    // Package roles of the flow.
    static constexpr uint32_t kFrontScreenPackage = 3;
    static constexpr uint32_t kFrontScreenDataPackage = 101;
    static constexpr uint32_t kFrontScreenExtraPackage = 90;
    static constexpr uint32_t kNeverPausedPackage = 999;
    static constexpr uint32_t kLastPausedPackage = 4000;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Name CRCs of placed objects the flow talks to.
    static constexpr uint32_t kEndLevelManagerCRC = 0x66D0A025u;
    static constexpr uint32_t kUniverseManagerCRC = 0xA7EDAB6Du;
    static constexpr uint32_t kSubtitleManagerCRC = 0x55D262BBu;
    static constexpr uint32_t kMiniLoadingCRC = 0x1734562Fu;

    explicit GameStateManagerVK3380(void* paramData);
    // Removes the pause music and ambiance statuses if held.
    ~GameStateManagerVK3380() override;

    // The base's Init, then the catch-up of busy and pause entries raised before it existed.
    void Init() override;
    // kMsg_SwitchToNextLevel, kMsg_LevelLoaded, kMsg_NextLevelControlReady, kMsg_MovieEnded and
    // kMsg_DoAction; every message but kMsg_DoAction then goes to GameStateManager's.
    int32_t HandleMessage(uint32_t message, void* data) override;
    // HOME allowed while no busy entry of kinds 0, 9, 11, 12, 14, 17, 18 and no pause entry of
    // kind 1 is held. Writes `[game] home allowed|forbidden` when the permission changes.
    void SetGameBusy(bool busy) override;
    void SetPause(bool pause) override;
    // kPauseFlag_Loading coming or going recomputes the HOME permission.
    void SetPauseSpecificFlag(uint32_t flag, bool on) override;
    // kAction_ReturnToFrontscreen → ReturnToFrontscreen(2, false), answered 1; others 0.
    virtual int32_t HandleAction(DoActionData* data);

    static void ReloadLevel(uint32_t level, bool fullUnload);
    static void LoadNextLevel();
    static void ReturnToFrontscreen(GameStateManagerVK3380FrontScreenMenus_e menu, bool fullUnload);
    static void ConsoleOverlayHack(bool show);
    static bool IsConsoleOverlayShow() { return smbIsConsoleOverlayShow; }
    static void RegisterGalleryCRC(uint32_t crc) { skuiGalleryCRC = crc; }
    static void ShowTheWebOfChallenge(GameObjHandle unused, WebOfChallengeMode_e mode, bool flag);
    static void HideTheWebOfChallenge();
    static void ShowTheWebOfChallengeBackground(bool show);
    // The sum of the entries that forbid the HOME menu.
    static uint32_t HomeForbiddingCount();
    // Every static back to program start (tests).
    static void ResetStatics();

    static int8_t smiWantedFrontScreenMenu;
    static bool smbNextLevelControlReady;
    static bool smbIsConsoleOverlayShow;
    static bool smbWantLoadingScreen;
    static bool smbAlwaysFullUnload;
    static uint8_t smuiForceReloadActivated;
    static uint32_t skuiGalleryCRC;
    static uint32_t smuiNextLevelWanted;
    static uint32_t smuiOutroMovie;
    static GameObjHandle shWebOfChallengeObj;
    static uint32_t muiPrepareReloadPauseFlagHandle;

private:
    void SwitchToNextLevel();
    void NextLevelControlReady();
    void OutroMovieEnded();
    void HoldPauseMusic();

    uint32_t muiMusicStatusHandle;
    uint32_t muiAmbianceStatusHandle;
};
