// The state of the running game that outlives levels (options, difficulty, level, section,
// session and checkpoint, the place to continue from, progress, statistics, gallery sets, new
// menu items), its copy to and from the save record, the session and act tables of the level
// data, and the hero's death, despawn and respawn. Nearly everything is static: any class reads
// it. Main thread.
//
// Partners that join later reach the manager through the hooks below (the controlled hero, the
// transition screen, the level time); an unset hook is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "GameAssets/GameLogic/Main/Math/BXRect.h"

class GLParamBlock;

// The death request: the transition kind (0 and 3: no delay), the delay before the transition
// and the transition parameter block's identifier (0: the default one); the hero keeps the
// camera of its current state while dying when ucKeepCamera is set.
struct KillHeroData {
    uint32_t uiKind = 0;
    float fDelay = 0.0f;
    uint32_t uiTransitionParamsCRC = 0;
    uint8_t ucKeepCamera = 0;
};

// The respawn request; its first word goes to the main level control.
struct RespawnInfo {
    uint32_t uiFirstWord = 0;
};

// The transition screen's request record (the HUD manager's).
struct HUDTransitionScreenData;

// What a level's end hands to LevelCompleted: nothing the manager reads yet (a null request is
// taken as an empty one).
struct LevelCompletedParameters {};

// One element of the level data's game-session table.
struct GameSessionInfo {
    int32_t iSession = -1;
    int32_t iFirstCheckpoint = 0;
    int32_t iTimePeriod = 255;
    std::vector<uint32_t> hiddenCollectibles;
};
struct GameActInfo {
    int32_t iAct = 0;
    int32_t iFirstCheckpoint = 0;
};
struct LevelTransitionInfo {
    int32_t iLevel = 0;
    int32_t iNextLevel = 0;
    int32_t iSection = -1;
    int32_t iCheckpoint = -1;
    int32_t iOutroMovie = 0;
};

class GameManager : public BaseLogic {
public:
    enum SpawnStatus_e : uint8_t {
        kSpawn_None = 0,
        kSpawn_Respawning = 1,
        kSpawn_Spawned = 2,
        kSpawn_Despawning = 3,
        kSpawn_Dying = 4,
    };
    static constexpr uint32_t kDeathTimerId = 0xDEA74;
    static constexpr uint32_t kDefaultDeathParamsCRC = 0x4466EA9A;
    static constexpr uint32_t kRestartParamsCRC = 0xE5B7E0BC;
    // The data resources (type 21) of the level data the manager reads.
    static constexpr uint32_t kSessionTableCRC = 0x7289979F;
    static constexpr uint32_t kActTableCRC = 0x4F1345AF;
    static constexpr uint32_t kLevelTransitionTableCRC = 0x557235DC;
    static constexpr uint32_t kMoveListCRC = 0xF864C609;
    static constexpr uint32_t kTransitionParamCount = 7;
    static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
    static constexpr uint32_t kSessionCount = 17;
    static constexpr uint32_t kCheckpointLimit = 179;
    static constexpr uint32_t kVelkarSlots = 200;
    static constexpr uint32_t kNoLevel = 5;
    static constexpr uint32_t kRespawnResetMask = 0x4000;
    static constexpr uint32_t kRespawnedMask = 0x8000;
    static constexpr uint32_t kRespawnClock = 4;
    static constexpr uint32_t kAction_Respawn = 0x91371935;
    static constexpr uint32_t kAction_GameCompleted = 0xB824BEF2;
    static constexpr uint32_t kAction_LevelCompleted = 0x134CD690;

    // Options and progress (the save record's fields).
    // The player's volumes live with the audio manager (AudioManager::smfUser*Volume); these
    // name the same values.
    static float& smfUserMusicVolume;
    static float& smfUserSFXVolume;
    static float& smfUserVOVolume;
    static float smfDisplayAdjustment;
    static uint8_t smuiUnusedSaveByte;
    static uint32_t smuiHideSubtitles;  // force-HUD handle while subtitles are hidden, else -1
    static uint8_t smbCameraYAxisInvertedDefault;
    static uint8_t smbCameraYAxisInverted;
    static uint8_t smbCameraXAxisInverted;
    static uint8_t smuiControlPreset;
    static uint8_t smFigurinesViewed[8];
    static uint8_t smCharBiosViewed[8];
    static uint8_t smMoviesViewed[8];
    static uint8_t smConceptArtsViewed[16];
    static uint8_t smCostumesViewed[8];
    static uint32_t smCompletedLevels[3];
    static uint32_t smDefaultPreferredCostume[2];
    static uint32_t smPreferredCostume[2];
    static uint8_t smuiCostumeKeyCount;
    static uint32_t smVelkarCollected[kVelkarSlots];
    static uint32_t smuiVelkarCollectedCount;
    static uint16_t smSessionVelkarCollectedFlags[20];
    static uint32_t smuiVelkarEmblemCollectedCount;
    static LevelRatingStatistics smbRecords[kSessionCount];
    static int32_t smiContinueFromCheckpointAct;
    static int32_t smiContinueFromCheckpointSection;
    static int32_t smiContinueFromCheckpointIndex;
    static int32_t smiContinueFromCheckpointLowestDifficulty;
    static int32_t smiLowestDifficultyInSession;
    static uint32_t smuiGameplayDifficulty;
    static uint32_t smuiDefeatedEnemiesCount;
    static uint32_t smuiAvoidedAttackWithGhostCount;
    static uint32_t smuiEvadedAttackCount;
    static uint32_t smuiBreakDanceLandedCount;
    static uint32_t smuiWebHammerLandedCount;
    static uint32_t smuiGrabAttackCount[3];
    static uint32_t smuiAirAttackCount[3];
    static uint32_t smuiCombatMoveDoneCount[2];
    static uint8_t smCombatMoveDone[2][15];
    static uint32_t smTutorialItems;
    static uint16_t smNewMenuItems;
    static uint8_t smbEarlierGameFound;  // byte 8 of the save image
    // The number of views the game renders and the screen rectangle of the single view (screen
    // fractions). The game renders one view (the camera holders set 1): a count of 1 gives the
    // full screen; other counts are kept without a layout.
    static void SetCameraCount(uint32_t count);
    static uint32_t smuiNumPlayer;
    static BXRect smScreenHUD;
    static uint8_t smSplitScreenType;
    // The console language, read at Init.
    static uint8_t smuiCurrentLanguage;

    // The running game.
    static uint8_t smuiGameMode;
    static uint8_t smuiSpawnStatus;
    static uint8_t sbEndingGame;
    static uint8_t smbGameCompleted;
    // The running challenge: its number (0 none), challenge mode, whether it is tracked and
    // the difficulty from before it.
    static uint32_t smuiCurrentChallenge;
    static uint8_t smiChallengeMode;
    static uint8_t smbIsCurrentChallengeTracked;
    static uint8_t smbChallengeCompleted;
    // The running challenge's control (answers kMsg_GetHudChallengeInfo); -1 none.
    static GameObjHandle smhCurrentChallengeControl;
    static uint32_t smuiPreChallengeDiff;
    // Where the running challenge started (section and checkpoint; -1 none).
    static int32_t smuiChallengeSectionIndex;
    static int32_t smuiChallengeCheckpointIndex;
    static GameObjHandle smhMainLevelControl;
    static GameObjHandle smhSectionLevelControl;
    static GameObjHandle smhMyId;
    static uint32_t smuiCurrentLevel;
    static int32_t smuiCurrentLevelSection;
    static int32_t smuiCurrentGameSession;
    static uint32_t smuiCurrentGameTimePeriod;
    static uint32_t smuiCheckpointLevel;
    static int32_t smuiCheckpointLevelSection;
    static int32_t smuiCheckpointIndex;
    static uint32_t smuiDeathTransitionParamsCRC;
    static uint32_t smuiBusyFlagKillHero;
    static uint32_t smuiBusyFlagRestart;
    static uint32_t smuiBusyFlagRespawn;
    // The ending's pause flag and its two hide actions on the gameplay and collectible HUD
    // layers (-1 while not held).
    static uint32_t suiPauseFlagHandle;
    static uint32_t suiHideHudHandle;
    static uint32_t suiHideHudHandleInGame;
    struct LastLevelInfo {
        uint32_t uiLevel;
        uint8_t bCompleted;
        uint8_t bFirstTime;
    };
    static LastLevelInfo smLastLevelInfo;
    // The front end: the title waits for START (set when the front screen starts), and the
    // title has been passed in this run.
    static uint8_t smbIsNeedPressStart;
    static uint8_t smbPassedTitleScreen;

    // The four data resources' parameter blocks found by FindDataTables (null when the loaded
    // data has none); the move list is kept for other classes.
    static const GLParamBlock* smpGameSessionParams;
    static const GLParamBlock* smpGameActParams;
    static const GLParamBlock* smpLevelTransitionParams;
    static const GLParamBlock* smpMoveListParams;
    // The level data's tables (filled by SetDataTables; empty until then).
    static std::vector<GameSessionInfo> smSessions;
    static std::vector<GameActInfo> smActs;
    static std::vector<LevelTransitionInfo> smLevelTransitions;

    // The controlled hero (the player data's) and the current level's time (the time stamps'),
    // replaceable by tests; the transition screen's hook stays unset until the HUD joins.
    static GameObjHandle (*spfnGetControlledHero)();
    static void (*spfnShowTransition)(const HUDTransitionScreenData& record);
    static LevelRatingStatistics (*spfnGetLevelTime)();
    // The level reload of the game state manager (the next level, its loading screen, the outro
    // movie to play first) and the way back to the front screen.
    static void (*spfnReloadLevel)(uint32_t level, uint32_t loadingScreen, uint32_t outroMovie);
    static void (*spfnReturnToFrontscreen)(uint32_t menu);
    // Probes made by the last IsVelkarCollected (tests).
    static uint32_t smuiLastProbeCount;

    explicit GameManager(void* paramData);
    ~GameManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    // The respawn, game-completed and level-completed trigger actions; others to BaseLogic.
    int32_t HandleAction(DoActionData* data) override;

    static void GetDataToSave(GameManagerSaveData& out);
    // checkpointOnly: nothing changes. Otherwise every static of the record takes its value.
    static void SetLoadedData(const GameManagerSaveData& in, bool checkpointOnly);
    static void NewGame();
    // A new game that keeps the options the player set (volumes, camera axes, subtitles).
    static void NewGameKeepingOptions();
    static void ResetUnlockables();
    // Sets the current session's completed bit up to the session's lowest difficulty; the
    // session's record time takes the level time when that is longer (a record of 0, as a new
    // game has, takes any time). No session (-1) changes nothing.
    static void CompleteCurrentGameSession();
    static void SetCheckpointSectionIndex(int32_t section, int32_t checkpoint);
    // Records where the running challenge started.
    static void SetChallengeSectionIndex(int32_t section, int32_t checkpoint);
    static int32_t GetCheckpointSession(int32_t checkpoint);
    static int32_t GetSessionAct(int32_t session);
    // The number of the last act reached, walking act records 0 to 2 in order while the act's
    // starting session is 0 or the session before it is completed in difficulty 0 (0 when the
    // first act is not reached).
    static int32_t GetBestReachedAct();
    // The game session and the position in its list of the hidden collectible with that key;
    // false with both -1 when no session lists it.
    static bool FindHiddenVelkarLocation(uint32_t key, int32_t& session, int32_t& index);
    static bool IsAllLevelCompleted(uint32_t difficulty);
    static bool IsVelkarCollected(uint32_t key);
    static bool GetNewMenuItem(uint32_t element);
    static void SetNewMenuItem(uint32_t element);

    // Finds the session, act and level-transition resources among the loaded data and reads
    // them (a missing one leaves its table empty).
    static void FindDataTables();
    // The first seven values of a transition parameter block (fade-in, fade-out, hold, red,
    // green, blue, alpha factor); false when there is no such block or it is too short.
    static bool ReadTransitionParams(uint32_t crc, float (&values)[kTransitionParamCount]);
    // Reads the four data resources' blocks (each a size-prefixed blob); a damaged table is
    // left empty with a `game` line. Null leaves that table empty.
    static void SetDataTables(const uint8_t* sessions, size_t sessionsSize, const uint8_t* acts, size_t actsSize,
                              const uint8_t* transitions, size_t transitionsSize);
    // Parsers of one block each; false when a count, offset or stride runs past the block.
    static bool ParseSessionTable(const uint8_t* block, size_t size, std::vector<GameSessionInfo>& out);
    static bool ParseActTable(const uint8_t* block, size_t size, std::vector<GameActInfo>& out);
    static bool ParseLevelTransitionTable(const uint8_t* block, size_t size, std::vector<LevelTransitionInfo>& out);

    // Death and respawn. KillHero returns the busy handle of a restart or respawn under way (and
    // does nothing), else 0.
    static uint32_t KillHero(const KillHeroData* data);
    static void DeathTransition();
    static void Respawn(const RespawnInfo* info, bool keepState);
    static void Despawn(uint32_t flags);
    static void DespawnHero();
    static void RestartLevel();
    // The last level's record becomes {level, not completed, not the first time}.
    static void ClearLastLevelInfo(uint32_t level);
    static const LastLevelInfo& GetLastLevelInfo() { return smLastLevelInfo; }
    // After a level's end: the level-transition table names the next level (reloaded through
    // the hook), else the game goes back to the front screen.
    static void LevelCompleted(const LevelCompletedParameters* params = nullptr);
    // The ending: the game paused, the gameplay and collectible HUD hidden, the ending's
    // transition shown; kMsg_CreditsEnded releases the pause and the HUD again.
    static void EndGame();
    // A movie starts: the transition screen is hidden.
    static void OnMovieStart();

    // Every static back to program start (tests).
    static void ResetStatics();

private:
    // Every static of the save record takes the record's value; nothing else happens.
    static void ApplyRecord(const GameManagerSaveData& g);
    static void PublishDifficulty();
    static void SendTransition(HUDTransitionScreenData record, uint32_t paramsCRC, uint8_t kind);
};
