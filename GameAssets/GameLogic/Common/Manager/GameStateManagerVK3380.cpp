// The game's state manager: pause effects, HOME permission and the level flow.
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPISoftBody.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXManager.h"
#include "GameAssets/GameLogic/Common/Manager/EndLevelManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs the game's pause, HOME menu permission and level changes. A level change has two steps.
// ReloadLevel tears down the running level and stores the wanted one, and kMsg_SwitchToNextLevel
// later starts loading it, directly or behind an outro movie. With a movie, the end of the movie
// and the readiness of the next level's control may come in either order, and
// smbNextLevelControlReady joins them. The flow state is static because the static flow methods
// and the game manager's hooks work without an object, while the two audio handles belong to the
// instance. Pause and HOME permission are worked out again from the base class's flag counts on
// each change.
int8_t GameStateManagerVK3380::smiWantedFrontScreenMenu = 0;
bool GameStateManagerVK3380::smbNextLevelControlReady = false;
bool GameStateManagerVK3380::smbIsConsoleOverlayShow = false;
// Set when the front screen starts loading under the console overlay. The loading screen then
// waits for ConsoleOverlayHack(false), and the request lapses once the front screen package is
// loaded.
bool GameStateManagerVK3380::smbWantLoadingScreen = false;
// Turns every ReloadLevel into a full unload, whatever its caller passed.
bool GameStateManagerVK3380::smbAlwaysFullUnload = false;
// Set by a full unload and used up by LoadNextLevel, which must first bring back the packages that
// were dropped.
uint8_t GameStateManagerVK3380::smuiForceReloadActivated = 0;
uint32_t GameStateManagerVK3380::skuiGalleryCRC = 0;
// The level stored by ReloadLevel for the later switch; with kNone, LoadNextLevel activates no
// level.
uint32_t GameStateManagerVK3380::smuiNextLevelWanted = GameStateManagerVK3380::kNone;
// The movie to play between two levels, kNone for none. It must be set before ReloadLevel, which
// shows the loading screen only when there is no movie.
uint32_t GameStateManagerVK3380::smuiOutroMovie = GameStateManagerVK3380::kNone;
GameObjHandle GameStateManagerVK3380::shWebOfChallengeObj = kInvalidGameObjHandle;
// The pause entry held while a reload is prepared. SwitchToNextLevel gives it back, and kNone
// means none is held.
uint32_t GameStateManagerVK3380::muiPrepareReloadPauseFlagHandle = GameStateManagerVK3380::kNone;

namespace {

constexpr uint32_t kGsmObjType = 257;
constexpr uint32_t kGsmPauseMusicPriority = 9;
constexpr uint32_t kGsmEssenceCounterElement = 24;
constexpr uint32_t kGsmReloadMask = 2;
constexpr EngineStates_e kGsmAutoQueue = static_cast<EngineStates_e>(0xFFFFFFFFu);
constexpr EngineStates_e kGsmPauseQueue = static_cast<EngineStates_e>(2);
// The busy kinds that forbid the HOME menu.
constexpr BusyFlag_e kGsmHomeBusyKinds[] = {kBusyFlag_Loading,        kBusyFlag_SaveGame,         kBusyFlag_BlockingWindow,
                                         kBusyFlag_HeroDeath,      kBusyFlag_TransitionScreen, kBusyFlag_LegalScreen,
                                         kBusyFlag_HomeMenuNotice};

// An invalid target or an absent logic service gives 0, so callers can pass the result of a failed
// lookup straight in. A 0 therefore does not tell a skipped message from one answered with 0.
int32_t GsmSend(GameObjHandle target, uint32_t message, void* data) {
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(target, nullptr, message, data);
}

void GsmPost(GameObjHandle target, uint32_t message, const void* data, uint32_t size, EngineStates_e queue) {
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(target, nullptr, message, data, size, queue);
}

// Without the object service this gives the invalid handle, which GsmSend and GsmPost drop, so the
// lookups below need no check of their own.
GameObjHandle GsmFindObj(uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGsmObjType, crc) : kInvalidGameObjHandle;
}

void GsmActivateLoadingScreen() { GsmSend(GameStateManager::smuiLoadingScreenId, kMsg_Activate, nullptr); }

// {no listener, no query, no loading screen, no wait, priority 2}.
LevelActivationData GsmNoLoadingScreen() {
    LevelActivationData data;
    data.uiFlags = 2;
    return data;
}

AudioManagerMusicStatusData GsmPauseMusicStatus() {
    AudioManagerMusicStatusData status;
    status.uiKind = AudioManagerMusicStatusData::kPause;
    status.fFadeIn = 0.3f;
    status.fFadeOut = 0.3f;
    status.bUseOwnFadeIn = 1;
    return status;
}

// The transition screen over the game (HUD element 0), shown at once.
void GsmShowTransition(float hold, float fadeOut, uint8_t priority) {
    HUDTransitionScreenData data;
    data.fFadeIn = 0.0f;
    data.fHold = hold;
    data.fFadeOut = fadeOut;
    data.fElapsed = 0.0f;
    // Zero colour with alpha 1 gives a black screen, and with the zero fade-in above it covers the
    // picture without a blend.
    data.fRed = data.fGreen = data.fBlue = 0.0f;
    data.fAlpha = 1.0f;
    data.hRequester = kInvalidGameObjHandle;
    // The priority argument travels in the record's uiKind: ReloadLevel passes 8 and
    // ReturnToFrontscreen 3.
    data.uiKind = priority;
    HUDManager::ShowTransitionScreen(true, &data);
}

}  // namespace

GameStateManagerVK3380::GameStateManagerVK3380(void* paramData)
    : GameStateManager(0, paramData), muiMusicStatusHandle(kNone), muiAmbianceStatusHandle(kNone) {
    smbIsConsoleOverlayShow = false;
}

// The status entries live in the audio manager and only this object knows their handles, so they
// must be given back here or the pause fades would stay in force. The hooks go back to null, which
// the game manager treats as unset.
GameStateManagerVK3380::~GameStateManagerVK3380() {
    if (muiMusicStatusHandle != kNone) AudioManager::RemoveMusicStatus(muiMusicStatusHandle);
    if (muiAmbianceStatusHandle != kNone) AudioManager::RemoveAmbianceStatus(muiAmbianceStatusHandle);
    muiMusicStatusHandle = muiAmbianceStatusHandle = kNone;
    if (GameManager::spfnReloadLevel != nullptr) GameManager::spfnReloadLevel = nullptr;
    if (GameManager::spfnReturnToFrontscreen != nullptr) GameManager::spfnReturnToFrontscreen = nullptr;
}

// Only overwrites values: no message is sent, and a pause entry behind the prepare-reload handle
// is forgotten, not removed.
void GameStateManagerVK3380::ResetStatics() {
    smiWantedFrontScreenMenu = 0;
    smbNextLevelControlReady = smbIsConsoleOverlayShow = smbWantLoadingScreen = smbAlwaysFullUnload = false;
    smuiForceReloadActivated = 0;
    skuiGalleryCRC = 0;
    smuiNextLevelWanted = smuiOutroMovie = kNone;
    shWebOfChallengeObj = kInvalidGameObjHandle;
    muiPrepareReloadPauseFlagHandle = kNone;
}

void GameStateManagerVK3380::Init() {
    GameStateManager::Init();
    // The game manager reaches the flow through its hooks.
    GameManager::spfnReloadLevel = [](uint32_t level, uint32_t, uint32_t outroMovie) {
        // Stored before the call because ReloadLevel reads it to decide on the loading screen. The
        // hook's loading screen argument is not used.
        smuiOutroMovie = outroMovie;
        ReloadLevel(level, false);
    };
    GameManager::spfnReturnToFrontscreen = [](uint32_t menu) {
        ReturnToFrontscreen(static_cast<GameStateManagerVK3380FrontScreenMenus_e>(menu), false);
    };
    // Entries raised before this object existed take effect now.
    const uint8_t on = 1;
    if (IsBusy()) GsmPost(smuiMyId, kMsg_SetGameBusy, &on, 1, kGsmAutoQueue);
    if (IsPaused()) GsmPost(smuiMyId, kMsg_SetPause, &on, 1, kGsmPauseQueue);
}

// Loading is counted as a pause entry as well as a busy kind, hence the separate first term. One
// loading pause entry and one save-game entry give 2, so HOME stays forbidden until both are gone.
uint32_t GameStateManagerVK3380::HomeForbiddingCount() {
    uint32_t sum = GetPauseFlagCount(kPauseFlag_Loading);
    for (BusyFlag_e kind : kGsmHomeBusyKinds) sum += GetBusyFlagCount(kind);
    return sum;
}

// The argument is ignored: the permission comes from a fresh count, so the end of one busy entry
// cannot allow HOME while another forbidding one remains. Busy kinds outside the list leave HOME
// allowed.
void GameStateManagerVK3380::SetGameBusy(bool) {
    if (gpAPI3DS == nullptr) return;
    // Read before the change so that only real changes of the permission are logged; the
    // permission itself is written on each call.
    const bool before = gpAPI3DS->IsHomeMenuAllowed();
    const bool allowed = HomeForbiddingCount() == 0;
    gpAPI3DS->AllowHomeMenu(allowed);
    if (allowed != before) VK_LOG("game", "home %s", allowed ? "allowed" : "forbidden");
}

// A loading pause entry counts towards the HOME permission like the busy kinds, so its coming
// and going recompute it at once (the pause set tells nothing else of single kinds).
void GameStateManagerVK3380::SetPauseSpecificFlag(uint32_t flag, bool) {
    // The flag argument is a bit mask indexed by pause kind. The on or off state is not needed,
    // since SetGameBusy counts again, and the false passed here has no effect.
    if ((flag & (1u << kPauseFlag_Loading)) != 0) SetGameBusy(false);
}

// May be called again with the same value: the package bit is set or cleared, not toggled, and the
// audio entries are guarded by their handles.
void GameStateManagerVK3380::SetPause(bool pause) {
    // Bit 0 of every loaded package's paused mask is the game pause; bit 1 (the universe
    // pause) is left as it is. The package service has no list of its loaded packages, so the
    // walk asks each index.
    uint32_t count = 0;
    if (gpAPIPackage != nullptr) {
        for (uint32_t i = 1; i <= kLastPausedPackage; ++i) {
            if (i == kNeverPausedPackage || !gpAPIPackage->IsLoaded(i)) continue;
            const uint32_t mask = gpAPIPackage->GetPausedMask(i);
            // With the universe pause on, a mask of 2 becomes 3 on pause and 2 again on resume, so
            // resuming the game does not wake packages the universe pause still holds.
            gpAPIPackage->Pause(i, pause ? (mask | 1u) : (mask & ~1u));
            ++count;
        }
        // This package gets the whole mask as 0 on pause and on resume alike, which clears the
        // universe bit too.
        if (gpAPIPackage->IsLoaded(kNeverPausedPackage)) gpAPIPackage->Pause(kNeverPausedPackage, 0);
    }
    VK_LOG("game", "%s packages (%u)", pause ? "pause" : "resume", count);
    if (gpAPICutscene != nullptr) gpAPICutscene->PauseAll(pause, 1);
    uint8_t pauseByte = pause ? 1 : 0;
    GsmSend(TimeScaleManager::smhTimeScaleManager, kMsg_Pause, &pauseByte);
    EnemyGroupManager::NotifyPause(pause);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->PauseGlobalWind(pause);
    if (gpAPISoftBody != nullptr) gpAPISoftBody->PauseAllSoftBodies(pause);
    if (pause) {
        HoldPauseMusic();
        // Without this check a second pause would add another entry and overwrite the handle of
        // the first, which could then no longer be removed.
        if (muiAmbianceStatusHandle == kNone) {
            const uint32_t handle = AudioManager::AddAmbianceStatus(GsmPauseMusicStatus(), kGsmPauseMusicPriority);
            // A full list gives no entry. The handle then stays kNone, so resume removes nothing
            // and the next pause tries again.
            if (handle != kPriorityHelperFull) muiAmbianceStatusHandle = handle;
        }
    } else {
        // Both entries are dropped on resume; the overlay test below may take the music entry
        // again.
        if (muiMusicStatusHandle != kNone) AudioManager::RemoveMusicStatus(muiMusicStatusHandle);
        if (muiAmbianceStatusHandle != kNone) AudioManager::RemoveAmbianceStatus(muiAmbianceStatusHandle);
        muiMusicStatusHandle = muiAmbianceStatusHandle = kNone;
    }
    // The overlay alone pauses the world but leaves the music playing.
    if (GetTotalPauseFlagCount(kPauseFlag_Overlay) != 0) {
        // This test has the last word on the music entry: a nonzero count holds it, and zero
        // releases it even if the pause branch has just taken it. The ambiance entry is not
        // touched here and follows the pause itself.
        HoldPauseMusic();
    } else if (muiMusicStatusHandle != kNone) {
        AudioManager::RemoveMusicStatus(muiMusicStatusHandle);
        muiMusicStatusHandle = kNone;
    }
}

// Adds the music entry at most once, so SetPause can call it twice in one pass. A full list leaves
// the handle at kNone for a later try.
void GameStateManagerVK3380::HoldPauseMusic() {
    if (muiMusicStatusHandle != kNone) return;
    const uint32_t handle = AudioManager::AddMusicStatus(GsmPauseMusicStatus(), kGsmPauseMusicPriority);
    if (handle != kPriorityHelperFull) muiMusicStatusHandle = handle;
}

int32_t GameStateManagerVK3380::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t action = 0;
    // The action identifier sits 4 bytes into the action data; memcpy reads it without relying on
    // its alignment.
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    if (action != kAction_ReturnToFrontscreen) return 0;
    ReturnToFrontscreen(kFrontScreenMenu_AfterPlay, false);
    // 1 reports the action as taken; the other exits give 0.
    return 1;
}

int32_t GameStateManagerVK3380::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_DoAction:
        // Returns at once, so actions do not reach the base class's HandleMessage. The other
        // messages handled here go on to it afterwards.
        return HandleAction(static_cast<DoActionData*>(data));
    case kMsg_SwitchToNextLevel:
        SwitchToNextLevel();
        break;
    case kMsg_LevelLoaded: {
        // Stays kNone on a null payload, so such a message does not start the front screen.
        uint32_t package = kNone;
        if (data != nullptr) std::memcpy(&package, data, sizeof package);
        if (package == kFrontScreenPackage) {
            // Withdrawn before activation; otherwise hiding the console overlay later would put
            // the loading screen over the running front screen.
            smbWantLoadingScreen = false;
            LevelActivationData activation = GsmNoLoadingScreen();
            LevelManager::ActiveLevel(kFrontScreenPackage, &activation);
            // The front screen reports ready as soon as it is loaded, where other levels send
            // kMsg_NextLevelControlReady.
            NextLevelControlReady();
        }
        break;
    }
    case kMsg_NextLevelControlReady:
        NextLevelControlReady();
        break;
    case kMsg_MovieEnded:
        OutroMovieEnded();
        break;
    default:
        break;
    }
    return GameStateManager::HandleMessage(message, data);
}

// The second step of a level change. It lifts the pauses of the preparation first, then loads
// directly or plays the outro movie while the next level is activated behind it.
void GameStateManagerVK3380::SwitchToNextLevel() {
    if (muiPrepareReloadPauseFlagHandle != kNone) {
        RemovePauseFlag(muiPrepareReloadPauseFlagHandle);
        // Forgotten after removal so that a second switch does not remove the entry again.
        muiPrepareReloadPauseFlagHandle = kNone;
    }
    uint32_t zero = 0;
    GsmSend(GsmFindObj(kUniverseManagerCRC), kMsg_UnpauseUniverse, &zero);
    // Cleared before the new level is activated, so a ready signal from an earlier change cannot
    // count for this one.
    smbNextLevelControlReady = false;
    VK_LOG("game", "switch to level %d", int32_t(smuiNextLevelWanted));
    if (smuiOutroMovie == kNone) {
        LoadNextLevel();
        return;
    }
    PlayMovieData movie{};
    movie.hRequester = kGameObjHandle_Self;
    movie.fTime = 3.0f;
    // Only the low byte of the identifier is kept, so outro movies must be numbered 0 to 255.
    movie.uiMovieId = uint8_t(smuiOutroMovie);
    movie.uiFlags = 4;
    movie.iMovieHandle = -1;
    for (int32_t& word : movie.aiExtra) word = -1;
    MoviePlayer::PlayMovieEx(movie);
    LevelActivationData activation = GsmNoLoadingScreen();
    // Activated without a loading screen because the movie covers the wait. The small loading sign
    // sent next stays until the level control is ready or the movie ends, whichever comes first.
    LevelManager::ActiveLevel(smuiNextLevelWanted, &activation);
    GsmSend(GsmFindObj(kMiniLoadingCRC), kMsg_Activate, nullptr);
}

void GameStateManagerVK3380::NextLevelControlReady() {
    GsmSend(GsmFindObj(kMiniLoadingCRC), kMsg_Deactivate, nullptr);
    smbNextLevelControlReady = true;
    // Skipping is enabled only now, when the next level can start as soon as the movie is cut off.
    MoviePlayer::EnableSkipMovie(true);
}

// If the level control was ready first, it is told to start the level. If the movie ended first,
// the level is activated again, this time with null activation data instead of the
// no-loading-screen record. The movie is then forgotten, so the next reload shows the loading
// screen again.
void GameStateManagerVK3380::OutroMovieEnded() {
    GsmSend(GsmFindObj(kMiniLoadingCRC), kMsg_Deactivate, nullptr);
    if (smbNextLevelControlReady) {
        GsmPost(GameManager::smhMainLevelControl, kMsg_StartNextLevel, nullptr, 0, kGsmAutoQueue);
    } else if (smuiNextLevelWanted != kNone) {
        LevelManager::ActiveLevel(smuiNextLevelWanted, nullptr);
    }
    smuiOutroMovie = kNone;
    smbNextLevelControlReady = false;
}

// The first step of a level change: it tears down and resets but loads nothing. The wanted level
// waits in smuiNextLevelWanted until kMsg_SwitchToNextLevel arrives.
void GameStateManagerVK3380::ReloadLevel(uint32_t level, bool fullUnload) {
    VK_LOG("game", "reload level %d", int32_t(level));
    if (smuiOutroMovie == kNone) GsmActivateLoadingScreen();
    fullUnload = fullUnload || smbAlwaysFullUnload;
    // Stops the level time so that the teardown and loading are not counted as play.
    TimeStamp::smbCalculateTime = false;
    GsmSend(TimeScaleManager::smhTimeScaleManager, kMsg_TimeScaleReset, nullptr);
    if (gpAPILogic != nullptr) {
        GetObjParams query;
        query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
        // The reload message has no single receiver; the query picks the objects by this
        // identifier mask.
        query.muiIdentifierMask = kGsmReloadMask;
        const uint8_t one = 1;
        gpAPILogic->PostMessage(kGameObjHandle_NextAfter, &query, kMsg_LevelReload, &one, 1, kGsmAutoQueue);
    }
    CheckpointUtil::ResetCheckpointData();
    FXManager::ForgetLoopingSounds();
    UniverseManager::HandleReloadLevel();
    // Equals kSpawn_None, so a death or respawn under way does not carry over into the next level.
    GameManager::smuiSpawnStatus = 0;
    HUDManagerVK3380::ClearNotifications();
    GsmShowTransition(0.1f, 0.0f, 8);
    // One zero word is the payload of four of the five counter messages; the third is sent without
    // data.
    uint32_t zero = 0;
    HUDManager::SendMessageHUD(kGsmEssenceCounterElement, 0x3596D734u, &zero);
    HUDManager::SendMessageHUD(kGsmEssenceCounterElement, 0x528AE089u, &zero);
    HUDManager::SendMessageHUD(kGsmEssenceCounterElement, 0x03568F0Cu, nullptr);
    HUDManager::SendMessageHUD(kGsmEssenceCounterElement, 0x3492DDAFu, &zero);
    HUDManager::SendMessageHUD(kGsmEssenceCounterElement, 0x8DF17DC8u, &zero);
    // Looked up once for both branches. If the object is not found, the handle is invalid and the
    // unload message is dropped.
    const GameObjHandle endLevel = GsmFindObj(kEndLevelManagerCRC);
    if (fullUnload) {
        LevelManager::ForceUnload(5);
        EndLevelUnloadMsg unload{};
        unload.auiPackages[0] = 5;
        unload.uiCount = 1;
        GsmSend(endLevel, kMsg_EndLevelUnload, &unload);
        GsmSend(LevelStreamingManager::smhLevelStreamingManager, kMsg_StreamingReset, nullptr);
        // Makes LoadNextLevel load packages 5, 8 and 6 again before it activates the wanted level.
        smuiForceReloadActivated = 1;
    } else {
        // Without a level control or object service this stays kNone: no level is killed and the
        // end-level message carries a count of 0.
        uint32_t package = kNone;
        if (GameManager::smhMainLevelControl != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            package = gpAPIGameObj->GetPackage(GameManager::smhMainLevelControl, nullptr);
        }
        GsmSend(LevelStreamingManager::smhLevelStreamingManager, kMsg_StreamingUnload, nullptr);
        if (package != kNone) LevelManager::KillLevel(package);
        // The end-of-level manager reads the whole record: the package list and its count.
        EndLevelUnloadMsg unload{};
        unload.auiPackages[0] = package;
        // The count decides whether the first slot is valid, since the slot holds kNone when there
        // is no package.
        unload.uiCount = package != kNone ? 1 : 0;
        GsmSend(endLevel, kMsg_EndLevelUnload, &unload);
    }
    smuiNextLevelWanted = level;
    GsmSend(PlayerData::smhDialogManager, kMsg_Reset, nullptr);
    GsmSend(FXDecalManager::smhFXDecalManager, kMsg_ClearDecals, nullptr);
    AudioManager::ClearMusicLayer();
    AudioManagerVK3380::Reset(true, true, true);
    GsmSend(GsmFindObj(kSubtitleManagerCRC), kMsg_ClearSubtitles, nullptr);
    CheckpointUtil::Reset();
}

// Three cases: kNone stops after the forced packages, an ordinary level is just activated, and the
// front screen is loaded as three packages, with the game's place reset first.
void GameStateManagerVK3380::LoadNextLevel() {
    if (smuiForceReloadActivated != 0) {
        for (uint32_t package : {5u, 8u, 6u}) LevelManager::LoadLevelNoLoadingScreen(package, nullptr);
        // Cleared so that the packages are loaded once for each full unload.
        smuiForceReloadActivated = 0;
    }
    if (smuiNextLevelWanted == kNone) return;
    if (smuiNextLevelWanted != kFrontScreenPackage) {
        LevelManager::ActiveLevel(smuiNextLevelWanted, nullptr);
        return;
    }
    VK_LOG("game", "front screen");
    // The front screen belongs to no level, so level, section, checkpoint and challenge are set to
    // their none values and nothing there reads the place just left.
    GameManager::smuiCurrentLevel = GameManager::kNoLevel;
    GameManager::SetCheckpointSectionIndex(-1, -1);
    GameManager::smuiCurrentChallenge = 0;
    GameManager::smbIsCurrentChallengeTracked = 0;
    // While the overlay is up the loading screen is only noted; ConsoleOverlayHack shows it when
    // the overlay goes, provided the front screen is still loading.
    if (smbIsConsoleOverlayShow) smbWantLoadingScreen = true;
    else GsmActivateLoadingScreen();
    LevelManager::LoadLevelNoLoadingScreen(kFrontScreenExtraPackage, nullptr);
    LevelManager::LoadLevelNoLoadingScreen(kFrontScreenDataPackage, nullptr);
    LevelActivationData data;
    // Names this object as listener, so kMsg_LevelLoaded comes back to HandleMessage, which
    // activates the front screen. The two packages before it are loaded without activation data.
    data.hListener = smuiMyId;
    data.uiFlags = 3;
    data.ucPriority = 2;
    LevelManager::LoadLevelNoLoadingScreen(kFrontScreenPackage, &data);
}

// Prepares the front screen as the wanted level, undoes a challenge's difficulty and leaves the
// teardown to ReloadLevel.
void GameStateManagerVK3380::ReturnToFrontscreen(GameStateManagerVK3380FrontScreenMenus_e menu, bool fullUnload) {
    GsmShowTransition(0.5f, 1.0f, 3);
    smiWantedFrontScreenMenu = menu;
    // A leftover movie would keep the loading screen away and send the switch down the movie path,
    // which skips LoadNextLevel and its front screen setup.
    smuiOutroMovie = kNone;
    smbNextLevelControlReady = false;
    smuiNextLevelWanted = kNone;
    if (GameManager::smiChallengeMode == 1) {
        // A challenge may run at its own difficulty, so the player's earlier one is put back and
        // published to the logic's state.
        GameManager::smuiGameplayDifficulty = GameManager::smuiPreChallengeDiff;
        if (gpAPILogic != nullptr) gpAPILogic->SetMultiValueState(0, GameManager::smuiGameplayDifficulty);
        // The session's lowest difficulty only goes down here: with 1 restored and a lowest of 2
        // it becomes 1, while with 3 restored it stays 2. The casts are there because the lowest
        // value is signed.
        if (int32_t(GameManager::smuiGameplayDifficulty) < GameManager::smiLowestDifficultyInSession) {
            GameManager::smiLowestDifficultyInSession = int32_t(GameManager::smuiGameplayDifficulty);
        }
    }
    ReloadLevel(kFrontScreenPackage, fullUnload);
}

void GameStateManagerVK3380::ConsoleOverlayHack(bool show) {
    smbIsConsoleOverlayShow = show;
    // The request is not cleared here but when the front screen is loaded, so each hiding of the
    // overlay before then activates the loading screen.
    if (smbWantLoadingScreen && !show) GsmActivateLoadingScreen();
}

void GameStateManagerVK3380::ShowTheWebOfChallenge(GameObjHandle, WebOfChallengeMode_e mode, bool flag) {
    // The receiver gets this as a raw pointer, so the order and width of the fields are part of
    // the message. The braces zero the padding too.
    struct {
        GameObjHandle hCaller;
        uint8_t ucMode;
        uint8_t ucFlag;
        uint8_t aucPad[2];
    } payload{};
    // The caller is the object whose logic is running, not the handle argument, which is ignored.
    payload.hCaller = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                               : kInvalidGameObjHandle;
    payload.ucMode = mode;
    payload.ucFlag = flag ? 1 : 0;
    GsmSend(shWebOfChallengeObj, kMsg_Activate, &payload);
}

void GameStateManagerVK3380::HideTheWebOfChallenge() {
    uint32_t zero = 0;
    GsmSend(shWebOfChallengeObj, kMsg_HideWebOfChallenge, &zero);
}

void GameStateManagerVK3380::ShowTheWebOfChallengeBackground(bool show) {
    // Sent as a full 32-bit word, unlike the single-byte flag of the show message.
    uint32_t value = show ? 1 : 0;
    GsmSend(shWebOfChallengeObj, kMsg_ShowWebOfChallengeBackground, &value);
}

GL_LOGIC_FACTORY(GameStateManagerVK3380)
