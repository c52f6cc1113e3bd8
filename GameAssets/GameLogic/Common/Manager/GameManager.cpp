/*
 * Keeps the game-wide record of options, progress, statistics and checkpoints in static members,
 * and drives the hero through death, despawn and respawn. Saves copy the record out with
 * GetDataToSave and back with ApplyRecord, which also serves new games and the reset at program
 * start. Session, act and level-transition tables parsed from resource blocks turn a checkpoint
 * into a session and a finished level into the next one. A death runs from KillHero through a
 * screen transition to a respawn request; Respawn then posts delayed messages, the last of which
 * returns here and ends the sequence. smuiSpawnStatus decides what a covered screen means.
 */
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/LevelDataReader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/HUD/Options/OptionWindowComponents.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

float GameManager::smfDisplayAdjustment;
uint8_t GameManager::smuiUnusedSaveByte;
uint32_t GameManager::smuiHideSubtitles;
uint8_t GameManager::smbCameraYAxisInvertedDefault;
uint8_t GameManager::smbCameraYAxisInverted;
uint8_t GameManager::smbCameraXAxisInverted;
uint32_t GameManager::smuiNumPlayer = 1;
BXRect GameManager::smScreenHUD(0.0f, 0.0f, 1.0f, 1.0f);
uint8_t GameManager::smSplitScreenType;
uint8_t GameManager::smuiCurrentLanguage;
uint8_t GameManager::smuiControlPreset;
// The viewed arrays for figurines, bios, movies, concept art and costumes are copied to and from
// the save record with literal sizes, so a change of length here has to be made in GetDataToSave,
// ApplyRecord and the record too.
uint8_t GameManager::smFigurinesViewed[8];
uint8_t GameManager::smCharBiosViewed[8];
uint8_t GameManager::smMoviesViewed[8];
uint8_t GameManager::smConceptArtsViewed[16];
uint8_t GameManager::smCostumesViewed[8];
// One word per difficulty and one bit per session: session 4 completed at difficulty 1 has bit
// 0x10 set in words 0 and 1.
uint32_t GameManager::smCompletedLevels[3];
uint32_t GameManager::smDefaultPreferredCostume[2];
uint32_t GameManager::smPreferredCostume[2];
uint8_t GameManager::smuiCostumeKeyCount;
// A hash table of collected keys, searched from slot key % kVelkarSlots onwards; see
// IsVelkarCollected.
uint32_t GameManager::smVelkarCollected[kVelkarSlots];
uint32_t GameManager::smuiVelkarCollectedCount;
uint16_t GameManager::smSessionVelkarCollectedFlags[20];
uint32_t GameManager::smuiVelkarEmblemCollectedCount;
LevelRatingStatistics GameManager::smbRecords[kSessionCount];
int32_t GameManager::smiContinueFromCheckpointAct;
int32_t GameManager::smiContinueFromCheckpointSection;
int32_t GameManager::smiContinueFromCheckpointIndex;
int32_t GameManager::smiContinueFromCheckpointLowestDifficulty;
int32_t GameManager::smiLowestDifficultyInSession;
uint32_t GameManager::smuiGameplayDifficulty;
uint32_t GameManager::smuiDefeatedEnemiesCount;
uint32_t GameManager::smuiAvoidedAttackWithGhostCount;
uint32_t GameManager::smuiEvadedAttackCount;
uint32_t GameManager::smuiBreakDanceLandedCount;
uint32_t GameManager::smuiWebHammerLandedCount;
uint32_t GameManager::smuiGrabAttackCount[3];
uint32_t GameManager::smuiAirAttackCount[3];
uint32_t GameManager::smuiCombatMoveDoneCount[2];
uint8_t GameManager::smCombatMoveDone[2][15];
uint32_t GameManager::smTutorialItems;
uint16_t GameManager::smNewMenuItems;
uint8_t GameManager::smbEarlierGameFound;
uint8_t GameManager::smuiGameMode;
uint8_t GameManager::smuiSpawnStatus;
uint8_t GameManager::sbEndingGame;
uint8_t GameManager::smbGameCompleted;
uint32_t GameManager::smuiCurrentChallenge;
// These three are references to the audio manager's own variables, so there is one copy of each
// volume, and a write through either name is seen through the other.
float& GameManager::smfUserMusicVolume = AudioManager::smfUserMusicVolume;
float& GameManager::smfUserSFXVolume = AudioManager::smfUserSFXVolume;
float& GameManager::smfUserVOVolume = AudioManager::smfUserVOVolume;
uint8_t GameManager::smiChallengeMode;
uint8_t GameManager::smbIsCurrentChallengeTracked;
uint8_t GameManager::smbChallengeCompleted;
GameObjHandle GameManager::smhCurrentChallengeControl = kInvalidGameObjHandle;
uint32_t GameManager::smuiPreChallengeDiff;
int32_t GameManager::smuiChallengeSectionIndex = -1;
int32_t GameManager::smuiChallengeCheckpointIndex = -1;
GameObjHandle GameManager::smhMainLevelControl;
GameObjHandle GameManager::smhSectionLevelControl;
GameObjHandle GameManager::smhMyId;
uint32_t GameManager::smuiCurrentLevel;
int32_t GameManager::smuiCurrentLevelSection;
int32_t GameManager::smuiCurrentGameSession;
uint32_t GameManager::smuiCurrentGameTimePeriod;
uint32_t GameManager::smuiCheckpointLevel;
int32_t GameManager::smuiCheckpointLevelSection;
int32_t GameManager::smuiCheckpointIndex;
uint32_t GameManager::smuiDeathTransitionParamsCRC;
// Handles of the busy flags held for a death, a restart and a respawn. kNoHandle means not held,
// and whoever removes a flag must also put kNoHandle back, or the next request would take the flag
// for still held.
uint32_t GameManager::smuiBusyFlagKillHero;
uint32_t GameManager::smuiBusyFlagRestart;
uint32_t GameManager::smuiBusyFlagRespawn;
uint32_t GameManager::suiPauseFlagHandle;
uint32_t GameManager::suiHideHudHandle;
uint32_t GameManager::suiHideHudHandleInGame;
GameManager::LastLevelInfo GameManager::smLastLevelInfo;
uint8_t GameManager::smbIsNeedPressStart = 0;
uint8_t GameManager::smbPassedTitleScreen = 0;
const GLParamBlock* GameManager::smpGameSessionParams;
const GLParamBlock* GameManager::smpGameActParams;
const GLParamBlock* GameManager::smpLevelTransitionParams;
const GLParamBlock* GameManager::smpMoveListParams;
std::vector<GameSessionInfo> GameManager::smSessions;
std::vector<GameActInfo> GameManager::smActs;
std::vector<LevelTransitionInfo> GameManager::smLevelTransitions;
// The game's links to other systems go through these pointers. Callers test them for null first,
// so a link that is not set skips its step.
GameObjHandle (*GameManager::spfnGetControlledHero)();
void (*GameManager::spfnShowTransition)(const HUDTransitionScreenData&);
LevelRatingStatistics (*GameManager::spfnGetLevelTime)();
void (*GameManager::spfnReloadLevel)(uint32_t, uint32_t, uint32_t);
void (*GameManager::spfnReturnToFrontscreen)(uint32_t);
uint32_t GameManager::smuiLastProbeCount;

namespace {

// Program-start values, set once before any object exists.
const bool sStaticsSet = [] {
    // Initialisers in one source file run in the order of their definitions, so this constant has
    // to stay below the static members: they are then constructed before ResetStatics fills them.
    GameManager::ResetStatics();
    return true;
}();

using BlockReader = LevelDataReader;

constexpr size_t kTableAt = 12;

// The parameter block of the data resource (type 21) with that name CRC (null when there is
// none, or no resource table).
const GLParamBlock* FindDataResource(uint32_t crc) {
    constexpr uint32_t kParamBlockType = 21;
    if (gpAPIResource == nullptr) return nullptr;
    return gpAPIResource->GetParamBlock(gpAPIResource->FindResourceFromCRC(kParamBlockType, crc));
}

// A parameter block's bytes: empty for none.
BlockReader BlockOf(const GLParamBlock* block) {
    // A missing block becomes a null pointer with size 0. SetDataTables relies on that null to
    // tell "no table supplied" from "table damaged".
    if (block == nullptr || block->GetData() == nullptr) return {nullptr, 0};
    return {static_cast<const uint8_t*>(block->GetData()), block->GetSize()};
}

BlockReader FindParamBlock(uint32_t crc) { return BlockOf(FindDataResource(crc)); }

// Reads the block's table (its header at byte 12) into out, one element of at least
// `elementSize` bytes at a time; false, with out empty, when anything runs past the block.
template <class T, class Read>
bool ForEachElement(const uint8_t* block, size_t size, size_t elementSize, std::vector<T>& out, Read read) {
    // Clearing first means a refused table leaves nothing of the earlier one behind. A table with
    // no elements is valid and returns true with out empty.
    out.clear();
    const BlockReader r{block, size};
    size_t table;
    uint32_t count, stride;
    if (!r.Array(kTableAt, elementSize, table, count, stride)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        T info;
        // Each element is read into a fresh T, so lists inside it start empty. One bad element
        // drops those already read too, which spares callers a half-filled table.
        if (!read(r, table + size_t(i) * stride, info)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(info));
    }
    return true;
}

// Posts a message to every object whose group mask shares a bit with `mask`, `frames` frames
// from now on the respawn clock.
void PostToGroup(uint32_t mask, uint32_t message, void* data, uint32_t size, uint32_t frames) {
    if (gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
    query.muiIdentifierMask = mask;
    // The delayed message carries kRespawnClock, the value Respawn hands to
    // CancelPostedDelayedMessages, so a new respawn can withdraw what an earlier one posted here.
    gpAPILogic->PostDelayedMessage(kGameObjHandle_NextAfter, &query, message, data, size, frames,
                                   MsgTimeDelayTypes_e(GameManager::kRespawnClock), 0.0f, GameManager::kRespawnClock);
}

}  // namespace

GameManager::GameManager(void* paramData) : BaseLogic(1, paramData) {
    (void)sStaticsSet;
    smDefaultPreferredCostume[0] = 8;
    smDefaultPreferredCostume[1] = 0;
    // The save copies reach the game's record through the manager's statics.
    SaveDataManager::smParticipants.pfnGameGet = &GameManager::GetDataToSave;
    // Both hooks are static methods, so they need no manager object and stay valid after this one
    // is destroyed.
    SaveDataManager::smParticipants.pfnGameSet = &GameManager::SetLoadedData;
    // State 0 has no update function: the manager acts when messages, actions or direct calls
    // reach it.
    SetStateFn(0, nullptr, nullptr, nullptr);
    SetNextState(0);
}

GameManager::~GameManager() {
    // The handles are static and outlive the object, so flags still held are given back here.
    // Otherwise the game state manager would keep counting a death or respawn that nobody is left
    // to finish.
    for (uint32_t* flag : {&smuiBusyFlagKillHero, &smuiBusyFlagRestart, &smuiBusyFlagRespawn}) {
        if (*flag != kNoHandle) GameStateManager::RemoveBusyFlag(*flag);
        *flag = kNoHandle;
    }
}

void GameManager::Init() {
    BaseLogic::Init();
    if (gpAPIEngine != nullptr) smuiCurrentLanguage = uint8_t(gpAPIEngine->GetActiveLanguage());
    // Makes the difficulty already in the statics known to the logic system, and may lower the
    // session's lowest difficulty.
    PublishDifficulty();
    if (gpAPIGameObj != nullptr) {
        // smhMyId owns the death timer and signs transitions and save requests, so it must be set
        // before any of those is used.
        smhMyId = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        // Joining the kRespawnedMask group is what brings Respawn's closing kMsg_Respawned back to
        // this object, where the respawn busy flag is released.
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kRespawnedMask);
    }
    // The data resources of the level data; a level whose data carries them reads them again
    // once it is loaded (FindDataTables).
    if (gpAPIResource != nullptr) FindDataTables();
    smLastLevelInfo = {kNoLevel, 0, 0};
}

int32_t GameManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Timer: {
            Timer_MsgData timer{};
            if (data != nullptr) std::memcpy(&timer, data, sizeof timer);
            // Timers with another id go on to the base class. The death timer is killed when it
            // fires so that it cannot start a second transition.
            if (timer.uiId == kDeathTimerId) {
                if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(timer.uiHandle);
                DeathTransition();
                return 1;
            }
            break;
        }
        // The end of the sequence begun by Respawn, six frames after its call: the busy flag goes
        // and the status becomes kSpawn_Spawned, so KillHero accepts a new death again.
        case GameMessages::kMsg_Respawned:
            if (smuiSpawnStatus == kSpawn_Respawning) VK_LOG("game", "hero respawned");
            if (smuiBusyFlagRespawn != kNoHandle) GameStateManager::RemoveBusyFlag(smuiBusyFlagRespawn);
            smuiBusyFlagRespawn = kNoHandle;
            smuiSpawnStatus = kSpawn_Spawned;
            break;
        case GameMessages::kMsg_TransitionCovered: {
            // The first payload byte says whether the screen is covered; a missing payload counts
            // as not covered and changes nothing.
            const uint8_t covered = data != nullptr ? *static_cast<const uint8_t*>(data) : 0;
            if (!covered || gpAPILogic == nullptr) break;
            VK_LOG("game", "transition covering the game (spawn status %u)", smuiSpawnStatus);
            // The spawn status picks the work to do behind the covered screen: a spawned hero
            // means an action for the section's level control, a despawning one finishes what
            // Despawn began, and a dying one asks for a respawn. In other states the cover has no
            // effect.
            if (smuiSpawnStatus == kSpawn_Spawned) {
                gpAPILogic->SendMessage(smhSectionLevelControl, nullptr, GameMessages::kMsg_DebugLevelControlAction,
                                        nullptr);
            } else if (smuiSpawnStatus == kSpawn_Despawning) {
                gpAPILogic->SendMessage(smhMainLevelControl, nullptr, 0xDDE0896Bu, nullptr);
                gpAPILogic->SendMessage(smhSectionLevelControl, nullptr, 0xDDE0896Bu, nullptr);
                // Comes after the two level controls are told, because DespawnHero sets the status
                // to kSpawn_None.
                DespawnHero();
            } else if (smuiSpawnStatus == kSpawn_Dying) {
                // The request goes to the section's level control first and then to objects found
                // by the identifier mask.
                gpAPILogic->SendMessage(smhSectionLevelControl, nullptr, GameMessages::kMsg_RespawnRequest, nullptr);
                GetObjParams query;
                query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
                query.muiIdentifierMask = 0x800000u;
                gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, GameMessages::kMsg_RespawnRequest, nullptr);
            }
            break;
        }
        case GameMessages::kMsg_MovieStarted:
            OnMovieStart();
            break;
        case GameMessages::kMsg_CreditsEnded:
            if (suiPauseFlagHandle != kNoHandle) GameStateManager::RemovePauseFlag(suiPauseFlagHandle);
            HUDManager::RemoveForceHUDAction(kHUDLayer_Gameplay, suiHideHudHandle);
            HUDManager::RemoveForceHUDAction(kHUDLayer_Collectibles, suiHideHudHandleInGame);
            // Forgetting the handles lets a later EndGame take new ones, since it skips a handle
            // that is still set.
            suiPauseFlagHandle = suiHideHudHandle = suiHideHudHandleInGame = kNoHandle;
            sbEndingGame = 0;
            // Back to the front screen joins with the front end.
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t GameManager::HandleAction(DoActionData* data) {
    uint32_t action = 0;
    if (data != nullptr && data->pAction != nullptr) {
        // The action's id is the word at byte 4 of the action data, copied out so that its
        // alignment does not matter. Without action data the id stays 0.
        std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    }
    switch (action) {
        case kAction_Respawn:
            // (The hero's checkpoint health joins with the player data.)
            Respawn(nullptr, false);
            return 1;
        case kAction_GameCompleted:
            smbGameCompleted = 1;
            // The session is marked before the transfer and the save request, so both come after
            // the completed bits are in place.
            CompleteCurrentGameSession();
            SaveDataManager::TransferCurrentDataToPermanentData(true);
            if (SaveGameManagerLink::smbAutoSave && gpAPILogic != nullptr) {
                if (SaveGameManagerLink::smhSaveManager == kInvalidGameObjHandle) {
                    VK_LOG("game", "save after the game's end skipped: no save manager");
                } else {
                    SaveGameMgrMsgParameters request{smhMyId, 0};
                    gpAPILogic->SendMessage(SaveGameManagerLink::smhSaveManager, nullptr,
                                            GameMessages::kMsg_SaveGameSaveRequest, &request);
                }
            }
            return 1;
        case kAction_LevelCompleted:
            // Marking has to come before LevelCompleted, which sets the current session to -1.
            // Session 10 is not marked here.
            if (smuiCurrentGameSession != 10) CompleteCurrentGameSession();
            LevelCompleted();
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

void GameManager::LevelCompleted(const LevelCompletedParameters* params) {
    const LevelCompletedParameters none;
    if (params == nullptr) params = &none;
    (void)params;
    // The session is read before the checkpoint reset below forgets it, so that "first time"
    // says whether the session was completed before.
    const int32_t s = smuiCurrentGameSession;
    // Checkpoint -1 belongs to no session, so this call clears the current session without
    // completing it. The call further down can then adopt the next level's session without marking
    // the old one.
    SetCheckpointSectionIndex(0, -1);
    CheckpointUtil::Reset();
    const bool firstTime = s >= 0 && s < 32 && !(smCompletedLevels[0] >> s & 1u);
    smLastLevelInfo = {smuiCurrentLevel, 1, uint8_t(firstTime ? 1 : 0)};
    for (const LevelTransitionInfo& t : smLevelTransitions) {
        if (t.iLevel != int32_t(smuiCurrentLevel)) continue;
        // The first entry for the level decides. If it lacks a next level, section or checkpoint,
        // the search stops and the game goes to the front screen, even when a later entry names
        // the same level.
        if (t.iNextLevel == int32_t(kNoLevel) || t.iSection == -1 || t.iCheckpoint == -1) break;
        // Outro numbers below 3 are passed on as 255: 2 becomes 255, while 5 stays 5.
        const uint32_t outro = t.iOutroMovie >= 3 ? uint32_t(t.iOutroMovie) : 255u;
        // Has to be set before SetCheckpointSectionIndex, which copies smuiCurrentLevel into the
        // checkpoint's level.
        smuiCurrentLevel = uint32_t(t.iNextLevel);
        smLastLevelInfo.uiLevel = smuiCurrentLevel;
        SetCheckpointSectionIndex(t.iSection, t.iCheckpoint);
        uint32_t loadingScreen = 0xFFFFFFFFu;
        switch (smuiCurrentLevel) {
            case 1: loadingScreen = 90; break;
            case 2: loadingScreen = 91; break;
            case 3: loadingScreen = 92; break;
            case 7: loadingScreen = 20; break;
            default: break;
        }
        VK_LOG("game", "level completed: next level %u, section %d, checkpoint %d", smuiCurrentLevel, t.iSection,
               t.iCheckpoint);
        if (spfnReloadLevel != nullptr) spfnReloadLevel(smuiCurrentLevel, loadingScreen, outro);
        return;
    }
    VK_LOG("game", "level completed: back to the front screen");
    if (spfnReturnToFrontscreen != nullptr) spfnReturnToFrontscreen(2);
}

// Copies the statics into the save record, field by field. ApplyRecord is its mirror: a field
// added to one and not the other is lost on the next load or keeps the value of the game before.
void GameManager::GetDataToSave(GameManagerSaveData& g) {
    // The player's volumes live with the audio manager, which plays by them.
    g.fMusicVolume = AudioManager::smfUserMusicVolume;
    g.fSFXVolume = AudioManager::smfUserSFXVolume;
    g.fVOVolume = AudioManager::smfUserVOVolume;
    g.fDisplayAdjustment = smfDisplayAdjustment;
    // The static holds a handle-like value and the record a yes or no: kNoHandle means nothing
    // hides the subtitles, so it is saved as 1. ApplyRecord turns 1 back into kNoHandle and 0 into
    // 0.
    g.uiSubtitlesShown = smuiHideSubtitles == kNoHandle ? 1 : 0;
    g.uiUnused17 = smuiUnusedSaveByte;
    g.bCameraYAxisInverted = smbCameraYAxisInverted;
    g.bCameraXAxisInverted = smbCameraXAxisInverted;
    g.uiControlPreset = smuiControlPreset;
    std::memcpy(g.aFigurinesViewed, smFigurinesViewed, 8);
    std::memcpy(g.aCharBiosViewed, smCharBiosViewed, 8);
    std::memcpy(g.aMoviesViewed, smMoviesViewed, 8);
    std::memcpy(g.aConceptArtsViewed, smConceptArtsViewed, 16);
    std::memcpy(g.aCostumesViewed, smCostumesViewed, 8);
    for (int d = 0; d < 3; ++d) g.auiCompletedLevels[d] = smCompletedLevels[d];
    for (int h = 0; h < 2; ++h) g.auiPreferredCostume[h] = smPreferredCostume[h];
    g.uiCostumeKeyCount = smuiCostumeKeyCount;
    for (uint32_t i = 0; i < kVelkarSlots; ++i) g.auiVelkarKeys[i] = smVelkarCollected[i];
    g.uiVelkarCount = smuiVelkarCollectedCount;
    for (int i = 0; i < 20; ++i) g.auiSessionVelkarFlags[i] = smSessionVelkarCollectedFlags[i];
    g.uiEmblemCount = smuiVelkarEmblemCollectedCount;
    for (uint32_t i = 0; i < kSessionCount; ++i) g.aRecords[i] = smbRecords[i];
    g.uiContinueAct = uint8_t(smiContinueFromCheckpointAct);
    // Section and index may be -1 for none. Narrowed to a byte, -1 becomes 255, which ApplyRecord
    // turns back into -1.
    g.uiContinueSection = uint8_t(smiContinueFromCheckpointSection);
    g.uiContinueIndex = uint8_t(smiContinueFromCheckpointIndex);
    g.uiContinueLowestDifficulty = uint8_t(smiContinueFromCheckpointLowestDifficulty);
    g.uiGameplayDifficulty = uint8_t(smuiGameplayDifficulty);
    g.uiDefeatedEnemiesCount = smuiDefeatedEnemiesCount;
    g.uiAvoidedAttackWithGhostCount = smuiAvoidedAttackWithGhostCount;
    g.uiEvadedAttackCount = smuiEvadedAttackCount;
    g.uiBreakDanceLandedCount = smuiBreakDanceLandedCount;
    g.uiWebHammerLandedCount = smuiWebHammerLandedCount;
    for (int i = 0; i < 3; ++i) {
        g.auiGrabAttackCount[i] = smuiGrabAttackCount[i];
        g.auiAirAttackCount[i] = smuiAirAttackCount[i];
    }
    for (int h = 0; h < 2; ++h) {
        g.auiCombatMoveDoneCount[h] = smuiCombatMoveDoneCount[h];
        std::memcpy(g.aCombatMoveDone[h], smCombatMoveDone[h], 15);
    }
    g.uiTutorialItems = smTutorialItems;
    g.uiNewMenuItems = smNewMenuItems;
}

// Overwrites the statics the record covers, for loads, new games and the program-start reset
// alike. It neither publishes the difficulty nor touches the current level, session or checkpoint;
// callers see to those afterwards.
void GameManager::ApplyRecord(const GameManagerSaveData& g) {
    // The player's volumes are heard at once (clamped to 0..1 as the options page reads them).
    AudioOptionsWindowComponent::ApplyMusicVolume(AudioOptionsWindowComponent::ReadVolume(g.fMusicVolume));
    AudioOptionsWindowComponent::ApplySFXVolume(AudioOptionsWindowComponent::ReadVolume(g.fSFXVolume));
    AudioOptionsWindowComponent::ApplyVoiceVolume(AudioOptionsWindowComponent::ReadVolume(g.fVOVolume));
    // (The subtitle force-HUD action joins with the HUD manager; the flag is kept here meanwhile.)
    smuiHideSubtitles = g.uiSubtitlesShown ? kNoHandle : 0u;
    smfDisplayAdjustment = g.fDisplayAdjustment;
    smuiUnusedSaveByte = g.uiUnused17;
    smbCameraYAxisInverted = g.bCameraYAxisInverted;
    smbCameraXAxisInverted = g.bCameraXAxisInverted;
    smuiControlPreset = g.uiControlPreset;
    std::memcpy(smFigurinesViewed, g.aFigurinesViewed, 8);
    std::memcpy(smCharBiosViewed, g.aCharBiosViewed, 8);
    std::memcpy(smMoviesViewed, g.aMoviesViewed, 8);
    std::memcpy(smConceptArtsViewed, g.aConceptArtsViewed, 16);
    std::memcpy(smCostumesViewed, g.aCostumesViewed, 8);
    for (int d = 0; d < 3; ++d) smCompletedLevels[d] = g.auiCompletedLevels[d];
    for (int h = 0; h < 2; ++h) smPreferredCostume[h] = g.auiPreferredCostume[h];
    smuiCostumeKeyCount = g.uiCostumeKeyCount;
    for (uint32_t i = 0; i < kVelkarSlots; ++i) smVelkarCollected[i] = g.auiVelkarKeys[i];
    smuiVelkarCollectedCount = g.uiVelkarCount;
    for (int i = 0; i < 20; ++i) smSessionVelkarCollectedFlags[i] = g.auiSessionVelkarFlags[i];
    smuiVelkarEmblemCollectedCount = g.uiEmblemCount;
    for (uint32_t i = 0; i < kSessionCount; ++i) smbRecords[i] = g.aRecords[i];
    smiContinueFromCheckpointAct = g.uiContinueAct;
    // Undoes the narrowing of GetDataToSave: 255 becomes -1, while 3 stays 3. Without it "none"
    // would come back as section 255.
    smiContinueFromCheckpointSection = g.uiContinueSection == 255 ? -1 : g.uiContinueSection;
    smiContinueFromCheckpointIndex = g.uiContinueIndex == 255 ? -1 : g.uiContinueIndex;
    smiContinueFromCheckpointLowestDifficulty = g.uiContinueLowestDifficulty;
    smuiGameplayDifficulty = g.uiGameplayDifficulty;
    smuiDefeatedEnemiesCount = g.uiDefeatedEnemiesCount;
    smuiAvoidedAttackWithGhostCount = g.uiAvoidedAttackWithGhostCount;
    smuiEvadedAttackCount = g.uiEvadedAttackCount;
    smuiBreakDanceLandedCount = g.uiBreakDanceLandedCount;
    smuiWebHammerLandedCount = g.uiWebHammerLandedCount;
    for (int i = 0; i < 3; ++i) {
        smuiGrabAttackCount[i] = g.auiGrabAttackCount[i];
        smuiAirAttackCount[i] = g.auiAirAttackCount[i];
    }
    for (int h = 0; h < 2; ++h) {
        smuiCombatMoveDoneCount[h] = g.auiCombatMoveDoneCount[h];
        std::memcpy(smCombatMoveDone[h], g.aCombatMoveDone[h], 15);
    }
    smTutorialItems = g.uiTutorialItems;
    smNewMenuItems = g.uiNewMenuItems;
}

// Takes over a loaded record. A checkpoint-only load returns before anything here changes, so
// options and progress stay as they are.
void GameManager::SetLoadedData(const GameManagerSaveData& g, bool checkpointOnly) {
    if (checkpointOnly) return;
    smuiGameMode = 0;
    ApplyRecord(g);
    // Follows ApplyRecord because leaving a session restarts the lowest difficulty from
    // smuiGameplayDifficulty, which should by then be the loaded one.
    SetCheckpointSectionIndex(0, -1);
    CheckpointUtil::Reset();
    PublishDifficulty();
    // Bit 8 is marked as new when an earlier game was found and bit 3 of the tutorial items is
    // still clear. GetNewMenuItem reports it for element 8 and, through mask 0xF00, for element 7.
    if (smbEarlierGameFound && !(smTutorialItems & (1u << 3))) smNewMenuItems |= 0x100;
    smLastLevelInfo = {kNoLevel, 0, 0};
}

// Sets the difficulty as multi-value state 0 and keeps the lowest value seen in the session. Going
// from 2 to 1 and back to 2 leaves the lowest at 1, and CompleteCurrentGameSession then gives no
// credit for 2. Call it after each change of smuiGameplayDifficulty, or the two drift apart.
void GameManager::PublishDifficulty() {
    if (gpAPILogic != nullptr) gpAPILogic->SetMultiValueState(0, smuiGameplayDifficulty);
    if (int32_t(smuiGameplayDifficulty) < smiLowestDifficultyInSession) {
        smiLowestDifficultyInSession = int32_t(smuiGameplayDifficulty);
    }
}

void GameManager::ResetUnlockables() {
    std::memset(smFigurinesViewed, 0, sizeof smFigurinesViewed);
    std::memset(smCharBiosViewed, 0, sizeof smCharBiosViewed);
    std::memset(smMoviesViewed, 0, sizeof smMoviesViewed);
    std::memset(smConceptArtsViewed, 0, sizeof smConceptArtsViewed);
    std::memset(smCostumesViewed, 0, sizeof smCostumesViewed);
    for (int h = 0; h < 2; ++h) {
        const uint32_t costume = smDefaultPreferredCostume[h];
        // The viewed costumes are a bit set of 8 bytes, so numbers from 64 up would fall outside
        // it. Default costume 8 sets bit 0 of byte 1. Marking the defaults as viewed keeps them
        // from counting as new.
        if (costume < 64) smCostumesViewed[costume / 8] |= uint8_t(1u << (costume % 8));
        smPreferredCostume[h] = costume;
    }
}

void GameManager::NewGame() {
    // A fresh record holds a new game's options, progress and statistics, with every record
    // time the save carries (sessions 0 to 16) at 0, so a new game keeps none of the last
    // slot's records.
    ApplyRecord(GameManagerSaveData());
    // From here on come the values that differ from the fresh record or lie outside it, so these
    // steps must stay below ApplyRecord, which would overwrite several of them.
    smbCameraYAxisInverted = smbCameraYAxisInvertedDefault;
    ResetUnlockables();
    smLastLevelInfo = {kNoLevel, 0, 0};
    CheckpointUtil::Reset();
    // Written directly because SetCheckpointSectionIndex would store the current level here
    // instead of kNoLevel.
    smuiCheckpointLevel = kNoLevel;
    smuiCheckpointLevelSection = -1;
    smuiCheckpointIndex = -1;
    smNewMenuItems = smbEarlierGameFound ? 0x100 : 0;
    smuiGameplayDifficulty = 1;
    // The publish follows the assignment so that the logic system gets the new game's difficulty
    // of 1 and not the one in the fresh record.
    PublishDifficulty();
    TimeStamp::smPlayTime = {0, 0, 0.0f};
    PlayerData::ResetAllData();
    ChallengeManager::ResetData();
}

void GameManager::NewGameKeepingOptions() {
    // The options are read out first because NewGame replaces them with the fresh record's values;
    // they are put back once it returns.
    const float music = AudioManager::smfUserMusicVolume, sfx = AudioManager::smfUserSFXVolume,
                voice = AudioManager::smfUserVOVolume;
    const uint8_t invertY = smbCameraYAxisInverted, invertX = smbCameraXAxisInverted;
    const uint32_t subtitles = smuiHideSubtitles;
    NewGame();
    AudioManager::smfUserMusicVolume = music, AudioManager::smfUserSFXVolume = sfx, AudioManager::smfUserVOVolume = voice;
    smbCameraYAxisInverted = invertY, smbCameraXAxisInverted = invertX;
    smuiHideSubtitles = subtitles;
}

// Marks the current session as completed for the lowest difficulty played in it and for each
// easier one. The session and that lowest difficulty are read from the statics, so callers must
// run this before changing either.
void GameManager::CompleteCurrentGameSession() {
    const int32_t s = smuiCurrentGameSession;
    // Sessions 0 to 19 are accepted, which also keeps the shift below within the 32-bit word.
    if (s < 0 || s >= 20) {
        VK_LOG("game", "session completion ignored: no current game session (%d)", s);
        return;
    }
    // With a lowest difficulty of 1, session 4 sets bit 0x10 in words 0 and 1 and leaves word 2
    // alone. The d < 3 test matters for the reset value 3, which would otherwise index past the
    // array.
    for (int32_t d = 0; d <= smiLowestDifficultyInSession && d < 3; ++d) smCompletedLevels[d] |= 1u << s;
    // Sessions from kSessionCount up have completion bits but no slot in smbRecords, so they stop
    // here.
    if (uint32_t(s) >= kSessionCount || spfnGetLevelTime == nullptr) return;
    const LevelRatingStatistics t = spfnGetLevelTime();
    const LevelRatingStatistics& r = smbRecords[s];
    const double now = double(t.uiHours) * 3600.0 + double(t.uiMinutes) * 60.0 + double(t.fSeconds);
    const double best = double(r.uiHours) * 3600.0 + double(r.uiMinutes) * 60.0 + double(r.fSeconds);
    if (now > best) smbRecords[s] = t;
}

// Stores the checkpoint and moves the current session along with it. Moving from session 3 to a
// checkpoint of session 4 completes session 3; moving to a checkpoint of no session, such as -1,
// leaves session 3 uncompleted. The lowest difficulty starts afresh whenever the session changes.
void GameManager::SetCheckpointSectionIndex(int32_t section, int32_t checkpoint) {
    smuiCheckpointLevel = smuiCurrentLevel;
    smuiCheckpointLevelSection = section;
    smuiCheckpointIndex = checkpoint;
    // A temporary checkpoint (or an object that is none) inside a session keeps the session.
    if (checkpoint != -1 && smuiCurrentGameSession != -1 && smuiCurrentGameSession != 17) {
        const CheckpointRef* ref = CheckpointUtil::GetCheckpointByTag(uint32_t(checkpoint));
        if (ref != nullptr) {
            const CheckpointInfo info = CheckpointUtil::GetInfo(ref);
            // An index of 0xFFFFFFFF or the temporary flag marks a checkpoint that must not move
            // the session. The level, section and index stored above stay changed; the session,
            // lowest difficulty and time period are kept.
            if (ref->hCheckpoint != kInvalidGameObjHandle &&
                (info.uiIndex == 0xFFFFFFFFu || (info.uiFlags & CheckpointInfo::kFlag_Temporary))) {
                return;
            }
        }
    }
    const int32_t s = GetCheckpointSession(checkpoint);
    if (s != smuiCurrentGameSession) {
        // Runs while smuiCurrentGameSession and the lowest difficulty still belong to the session
        // being left, since CompleteCurrentGameSession reads both.
        if (s != -1 && smuiCurrentGameSession != -1) CompleteCurrentGameSession();
        smiLowestDifficultyInSession = int32_t(smuiGameplayDifficulty);
    }
    smuiCurrentGameSession = s;
    // 255 stands for no time period and remains when there is no session or the table has no entry
    // for it.
    smuiCurrentGameTimePeriod = 255;
    for (const GameSessionInfo& info : smSessions) {
        if (s != -1 && info.iSession == s) {
            smuiCurrentGameTimePeriod = uint32_t(info.iTimePeriod);
            break;
        }
    }
}

void GameManager::SetChallengeSectionIndex(int32_t section, int32_t checkpoint) {
    smuiChallengeSectionIndex = section;
    smuiChallengeCheckpointIndex = checkpoint;
}

void GameManager::SetCameraCount(uint32_t count) {
    smuiNumPlayer = count;
    // One camera gets the full-screen HUD rectangle back. For other counts the rectangle stays as
    // it was and has to be set elsewhere.
    if (count == 1) smScreenHUD.Set(0.0f, 0.0f, 1.0f, 1.0f);
}

// Finds the session whose checkpoint range holds the number. It needs a table sorted by first
// checkpoint with consecutive session numbers, because the answer is the number of the first later
// entry minus one. With sessions 0, 1 and 2 starting at 0, 10 and 25, checkpoint 12 stops at
// session 2 and gives 1. Checkpoints before the first entry or from kCheckpointLimit up give -1,
// as does an empty table.
int32_t GameManager::GetCheckpointSession(int32_t checkpoint) {
    if (checkpoint >= int32_t(kCheckpointLimit)) return -1;
    if (smSessions.empty() || checkpoint < smSessions[0].iFirstCheckpoint) return -1;
    for (const GameSessionInfo& info : smSessions) {
        if (info.iFirstCheckpoint > checkpoint) return info.iSession - 1;
    }
    // No entry starts later, so the checkpoint lies in the last session, 16.
    return 16;
}

// Works like GetCheckpointSession, one level up: the first act that starts after the session ends
// the search, and the act before it is the answer. With acts 0, 1 and 2 starting at sessions 0, 5
// and 11, session 7 stops at act 2 and gives 1. If no act starts later the answer is 2.
int32_t GameManager::GetSessionAct(int32_t session) {
    if (session < 0 || session > 16) return -1;
    for (size_t i = 0; i < smActs.size() && i < 3; ++i) {
        const int32_t actSession = GetCheckpointSession(smActs[i].iFirstCheckpoint);
        // A damaged act number as low as it goes stays there rather than wrapping round.
        if (actSession == -1 || actSession > session) return smActs[i].iAct > INT32_MIN ? smActs[i].iAct - 1 : INT32_MIN;
    }
    return 2;
}

int32_t GameManager::GetBestReachedAct() {
    int32_t best = 0;
    for (size_t i = 0; i < smActs.size() && i < 3; ++i) {
        const int32_t session = GetCheckpointSession(smActs[i].iFirstCheckpoint);
        // An act counts as reached if it starts at session 0 or if the session before its first
        // one is completed. For an act starting at session 5 that is bit 4. Word 0 is enough, as
        // completing a session at a harder difficulty sets it too.
        const bool reached = session == 0 || (session > 0 && session <= 32 && (smCompletedLevels[0] >> (session - 1) & 1u));
        // Acts are taken in table order, so the first one not reached ends the search and later
        // ones are not considered.
        if (!reached) break;
        best = smActs[i].iAct;
    }
    return best;
}

bool GameManager::FindHiddenVelkarLocation(uint32_t key, int32_t& session, int32_t& index) {
    for (const GameSessionInfo& info : smSessions) {
        for (size_t i = 0; i < info.hiddenCollectibles.size(); ++i) {
            if (info.hiddenCollectibles[i] != key) continue;
            session = info.iSession;
            // The index is the key's place in that session's own list and not in the whole table.
            // When the key is not found, both outputs are -1.
            index = int32_t(i);
            return true;
        }
    }
    session = index = -1;
    return false;
}

bool GameManager::IsAllLevelCompleted(uint32_t difficulty) {
    // 0x1FFFF is 17 set bits, one for each of the sessions 0 to 16. Higher bits, which sessions 17
    // to 19 can set, are masked out so that they don't affect the answer.
    return difficulty < 3 && (smCompletedLevels[difficulty] & 0x1FFFFu) == 0x1FFFFu;
}

bool GameManager::IsVelkarCollected(uint32_t key) {
    smuiLastProbeCount = 0;
    if (smuiVelkarCollectedCount == 0) return false;
    for (uint32_t i = 0; i < kVelkarSlots; ++i) {
        ++smuiLastProbeCount;
        // The search starts at the key's home slot and wraps round the end: in a table of 10
        // slots, key 27 would start at slot 7 and go on to 8, 9 and 0. It doesn't stop at an empty
        // slot, so a missing key costs kVelkarSlots probes, which smuiLastProbeCount shows.
        if (smVelkarCollected[(key % kVelkarSlots + i) % kVelkarSlots] == key) return true;
    }
    return false;
}

bool GameManager::GetNewMenuItem(uint32_t element) {
    if (element == 12) return false;
    // Elements 1 and 7 stand for groups: 1 is new when any of bits 2 to 4 is set, and 7 when any
    // of bits 8 to 11 is. SetNewMenuItem(9) therefore makes both 9 and 7 new. Other elements below
    // 16 read their own bit, except 12, which is never new.
    if (element == 1) return (smNewMenuItems & 0x1Cu) != 0;
    if (element == 7) return (smNewMenuItems & 0xF00u) != 0;
    return element < 16 && (smNewMenuItems >> element & 1u) != 0;
}

void GameManager::SetNewMenuItem(uint32_t element) {
    // Elements 0 to 11 can be marked, so element 5 sets 0x20; higher numbers are ignored.
    if (element <= 11) smNewMenuItems |= uint16_t(1u << element);
}

bool GameManager::ParseSessionTable(const uint8_t* block, size_t size, std::vector<GameSessionInfo>& out) {
    // An element needs 32 bytes because its last field, the time period, is the word at byte 28.
    // ForEachElement has the size checked first, so the reads below stay inside the block.
    return ForEachElement(block, size, 32, out, [](const BlockReader& r, size_t e, GameSessionInfo& info) {
        info.iSession = int32_t(r.U32(e + 12));
        info.iFirstCheckpoint = int32_t(r.U32(e + 20));
        info.iTimePeriod = int32_t(r.U32(e + 28));
        size_t keys;
        uint32_t keyCount, keyStride;
        // Byte 24 leads to a nested list of keys, each in an element of at least 16 bytes with the
        // key at byte 12. If that list runs past the block, the whole session table is refused.
        if (!r.Array(e + 24, 16, keys, keyCount, keyStride)) return false;
        for (uint32_t k = 0; k < keyCount; ++k) info.hiddenCollectibles.push_back(r.U32(keys + size_t(k) * keyStride + 12));
        return true;
    });
}

bool GameManager::ParseActTable(const uint8_t* block, size_t size, std::vector<GameActInfo>& out) {
    // Two words at bytes 12 and 16, hence the minimum of 20 bytes.
    return ForEachElement(block, size, 20, out, [](const BlockReader& r, size_t e, GameActInfo& info) {
        info = {int32_t(r.U32(e + 12)), int32_t(r.U32(e + 16))};
        return true;
    });
}

bool GameManager::ParseLevelTransitionTable(const uint8_t* block, size_t size, std::vector<LevelTransitionInfo>& out) {
    return ForEachElement(block, size, 32, out, [](const BlockReader& r, size_t e, LevelTransitionInfo& info) {
        // The braces fill LevelTransitionInfo in the order of its members, so reordering the
        // struct would silently swap values.
        info = {int32_t(r.U32(e + 12)), int32_t(r.U32(e + 16)), int32_t(r.U32(e + 20)), int32_t(r.U32(e + 24)),
                int32_t(r.U32(e + 28))};
        return true;
    });
}

// Looks the tables up again and parses those that are found. For a resource that is missing, the
// raw pointer becomes null while the table parsed earlier stays, because SetDataTables skips null
// blocks. It can therefore run both at Init and after a level that may or may not carry the data.
void GameManager::FindDataTables() {
    smpGameSessionParams = FindDataResource(kSessionTableCRC);
    smpGameActParams = FindDataResource(kActTableCRC);
    smpLevelTransitionParams = FindDataResource(kLevelTransitionTableCRC);
    smpMoveListParams = FindDataResource(kMoveListCRC);
    const BlockReader sessions = BlockOf(smpGameSessionParams);
    const BlockReader acts = BlockOf(smpGameActParams);
    const BlockReader transitions = BlockOf(smpLevelTransitionParams);
    SetDataTables(sessions.p, sessions.n, acts.p, acts.n, transitions.p, transitions.n);
    VK_LOG("game", "data tables: %zu game sessions, %zu acts, %zu level transitions", smSessions.size(), smActs.size(),
           smLevelTransitions.size());
}

// Replaces each table on its own: a null pointer keeps the present table, and a damaged block
// empties that table without affecting the other two. With an empty session table,
// GetCheckpointSession answers -1.
void GameManager::SetDataTables(const uint8_t* sessions, size_t sessionsSize, const uint8_t* acts, size_t actsSize,
                                const uint8_t* transitions, size_t transitionsSize) {
    if (sessions && !ParseSessionTable(sessions, sessionsSize, smSessions)) {
        smSessions.clear();
        VK_LOG("game", "game-session table refused: an array runs past its %zu-byte block", sessionsSize);
    }
    if (acts && !ParseActTable(acts, actsSize, smActs)) {
        smActs.clear();
        VK_LOG("game", "act table refused: an array runs past its %zu-byte block", actsSize);
    }
    if (transitions && !ParseLevelTransitionTable(transitions, transitionsSize, smLevelTransitions)) {
        smLevelTransitions.clear();
        VK_LOG("game", "level-transition table refused: an array runs past its %zu-byte block", transitionsSize);
    }
}

bool GameManager::ReadTransitionParams(uint32_t crc, float (&values)[kTransitionParamCount]) {
    const BlockReader r = FindParamBlock(crc);
    constexpr size_t kValuesAt = 12;  // after the size word and the block's two header words
    // The values must lie wholly inside the block. Otherwise the method returns false with the
    // output array unwritten, so callers must not read it.
    if (!r.Has(kValuesAt, 4 * kTransitionParamCount)) return false;
    // The words hold float bit patterns and are reinterpreted, not converted: 0x3F800000 becomes
    // 1.0.
    for (uint32_t i = 0; i < kTransitionParamCount; ++i) values[i] = std::bit_cast<float>(r.U32(kValuesAt + 4 * i));
    return true;
}

void GameManager::SendTransition(HUDTransitionScreenData record, uint32_t paramsCRC, uint8_t kind) {
    // The block's values in order: fade-in, fade-out, hold, red, green, blue, alpha factor.
    float v[kTransitionParamCount];
    // A CRC of 0 means the caller has filled in the record itself, as Despawn does. With another
    // CRC the block's values replace the record's times and colours, and a block that cannot be
    // read leaves the record as passed.
    if (paramsCRC != 0) {
        if (ReadTransitionParams(paramsCRC, v)) {
            record.fFadeIn = v[0];
            record.fFadeOut = v[1];
            record.fHold = v[2];
            record.fRed = v[3];
            record.fGreen = v[4];
            record.fBlue = v[5];
            record.fAlpha = v[6];
        } else {
            VK_LOG("game", "no transition parameter block %08X: the transition takes no time", paramsCRC);
        }
    }
    record.hRequester = smhMyId;
    record.uiKind = kind;
    if (spfnShowTransition != nullptr) spfnShowTransition(record);
}

// Starts the hero's death: busy flag, status kSpawn_Dying, a message to the hero, then the
// transition, at once or after a delay. A restart or respawn already under way wins: its flag is
// returned and nothing else happens. Otherwise the result is 0. Respawn removes the busy flag
// taken here.
uint32_t GameManager::KillHero(const KillHeroData* data) {
    if (smuiBusyFlagRestart != kNoHandle) return smuiBusyFlagRestart;
    if (smuiBusyFlagRespawn != kNoHandle) return smuiBusyFlagRespawn;
    // A second kill during the same death reuses the flag; adding another would lose the first
    // handle, and that flag could no longer be removed.
    if (smuiBusyFlagKillHero == kNoHandle) smuiBusyFlagKillHero = GameStateManager::AddBusyFlag(kBusyFlag_HeroDeath);
    smuiSpawnStatus = kSpawn_Dying;
    VK_LOG("game", "hero killed");
    // The hero gets a local copy, or a default record when there is no data, so whatever it writes
    // there does not reach the caller's data.
    KillHeroData request = data != nullptr ? *data : KillHeroData();
    if (gpAPILogic != nullptr && spfnGetControlledHero != nullptr) {
        gpAPILogic->SendMessage(spfnGetControlledHero(), nullptr, GameMessages::kMsg_KillHero, &request);
    }
    // Kept in a static because the delayed path reads it later, when the timer message calls
    // DeathTransition. A missing or zero CRC falls back to the default death block.
    smuiDeathTransitionParamsCRC =
        data != nullptr && data->uiTransitionParamsCRC != 0 ? data->uiTransitionParamsCRC : kDefaultDeathParamsCRC;
    // Kinds 0 and 3 never wait. Kind 1 with a delay of 1.5 goes through the timer, while kind 3
    // with the same delay, or kind 1 with 0.005, starts the transition at once.
    const bool delayed = data != nullptr && data->uiKind != 0 && data->uiKind != 3 && data->fDelay > 0.01f;
    if (delayed && gpAPIGameObj != nullptr) {
        const uint32_t timer = gpAPIGameObj->TimerCreate(smhMyId, nullptr, kDeathTimerId);
        // If no timer could be made, control falls through to the immediate transition, so the
        // death still moves on to a respawn.
        if (timer != 0) {
            gpAPIGameObj->TimerSetInterval(timer, data->fDelay);
            gpAPIGameObj->TimerStart(timer);
            return 0;
        }
    }
    DeathTransition();
    return 0;
}

void GameManager::DeathTransition() { SendTransition(HUDTransitionScreenData(), smuiDeathTransitionParamsCRC, 0); }

// Brings the hero back through three delayed posts. With keepState the old hero is not despawned
// and the temporary save data is not copied back. The respawn busy flag taken here is held until
// kMsg_Respawned returns to HandleMessage.
void GameManager::Respawn(const RespawnInfo* info, bool keepState) {
    // Withdraws posts left from an earlier call, so two respawns in quick succession deliver one
    // set of messages and not two overlapping ones.
    if (gpAPILogic != nullptr) gpAPILogic->CancelPostedDelayedMessages(kRespawnClock);
    // The respawn flag takes over from these two. They are removed before it is added, and the
    // restart flag has to go or KillHero would go on refusing deaths.
    for (uint32_t* flag : {&smuiBusyFlagKillHero, &smuiBusyFlagRestart}) {
        if (*flag != kNoHandle) GameStateManager::RemoveBusyFlag(*flag);
        *flag = kNoHandle;
    }
    if (smiChallengeMode == 1) {
        // A challenge of mode 1 restarts where it started.
        smuiCheckpointLevelSection = smuiChallengeSectionIndex;
        // Section and index are written directly, without SetCheckpointSectionIndex, so the
        // current session neither changes nor gets completed by a challenge restart.
        smuiCheckpointIndex = smuiChallengeCheckpointIndex;
    } else {
        CheckpointUtil::RollBackFakeCheckpoint();
    }
    // (A respawn into another section reloads the level: that joins with the level streaming.)
    if (smuiBusyFlagRespawn == kNoHandle) smuiBusyFlagRespawn = GameStateManager::AddBusyFlag(kBusyFlag_Respawn);
    if (!keepState && smuiSpawnStatus != kSpawn_None) Despawn(0);
    // Has to follow Despawn(0), which ends by setting the status to kSpawn_None.
    smuiSpawnStatus = kSpawn_Respawning;
    if (!keepState) SaveDataManager::TransferTempDataToCurrentData(true);
    uint8_t keep = keepState ? 1 : 0;
    VK_LOG("game", "respawn%s: reset, level control and respawned in 2, 4 and 6 frames",
           keepState ? " keeping the state" : "");
    // The delays set the order: objects in the reset group at frame 2, the main level control at
    // frame 4, and those waiting for kMsg_Respawned, this manager among them, at frame 6. Changing
    // one delay can let the level control act on objects that are not yet reset.
    PostToGroup(kRespawnResetMask, GameMessages::kMsg_RespawnReset, &keep, 1, 2);
    if (gpAPILogic != nullptr) {
        uint32_t word = info != nullptr ? info->uiFirstWord : 0;
        gpAPILogic->PostDelayedMessage(smhMainLevelControl, nullptr, GameMessages::kMsg_Respawn,
                                       info != nullptr ? &word : nullptr, info != nullptr ? 4 : 0, 4,
                                       MsgTimeDelayTypes_e(kRespawnClock), 0.0f, kRespawnClock);
    }
    PostToGroup(kRespawnedMask, GameMessages::kMsg_Respawned, nullptr, 0, 6);
}

void GameManager::Despawn(uint32_t flags) {
    // Without bits 2 and 4 the hero goes at once. With either, a transition is shown first, and
    // DespawnHero runs when kMsg_TransitionCovered finds the status kSpawn_Despawning.
    if (!(flags & (2u | 4u))) {
        DespawnHero();
        return;
    }
    HUDTransitionScreenData record;
    float v[kTransitionParamCount];
    // Bit 2 takes the fade-in time from the default death block; with bit 4 alone the record's own
    // fade-in stays.
    if ((flags & 2u) && ReadTransitionParams(kDefaultDeathParamsCRC, v)) record.fFadeIn = v[0];
    record.fHold = std::bit_cast<float>(0x7DB48E52u);  // stays until it is hidden
    // CRC 0 makes SendTransition keep the fade-in and hold time set above.
    SendTransition(record, 0, 1);
    smuiSpawnStatus = kSpawn_Despawning;
}

// Takes the hero out of the game: heroes are deactivated, cameras told and reset, input and
// universe pause undone, HUD elements hidden and the combo cleared. Deactivation is posted,
// whereas the camera messages are sent directly.
void GameManager::DespawnHero() {
    constexpr uint32_t kMsg_CameraDespawn = 0x9BD94C84u;
    constexpr uint32_t kMsg_DespawnListenerDespawn = 0xF5349B92u;
    constexpr uint32_t kHudHidden[] = {3, 5, 13, 8, 6, 33};
    for (uint32_t u = 0; u < PlayerData::kHeroCount; ++u) {
        // A killed hero is forgotten; a remaining one is deactivated (the hero classes answer).
        const GameObjHandle hero = PlayerData::GetPlayerGameObj(u);
        if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            const uint8_t off = 0;
            gpAPILogic->PostMessage(hero, nullptr, GameMessages::kMsg_Activate, &off, 1, EngineStates_e(0xFFFFFFFFu));
        }
        const GameObjHandle cameras = PlayerData::GetCameraManager(u);
        if (cameras != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(cameras, nullptr, kMsg_CameraDespawn, nullptr);
            gpAPILogic->SendMessage(cameras, nullptr, GameMessages::kMsg_Reset, nullptr);
        }
    }
    UniverseManager::RemovePlayerInputMask();
    UniverseManager::UnpauseUniverse();
    for (uint32_t id : kHudHidden) HUDManager::ShowHUDElement(id, false);
    PlayerData::smPlayerSpecificData[0].uiCombo = 0;
    const GameObjHandle listener = PlayerData::smPlayerSpecificData[0].hDespawnListener;
    if (listener != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(listener, nullptr, kMsg_DespawnListenerDespawn, nullptr);
    }
    // Set last; a Respawn that follows sees kSpawn_None and doesn't despawn a second time.
    smuiSpawnStatus = kSpawn_None;
}

void GameManager::ClearLastLevelInfo(uint32_t level) { smLastLevelInfo = {level, 0, 0}; }

void GameManager::RestartLevel() {
    // Taken before the transition is requested, so that KillHero already refuses a death while the
    // screen is closing. Repeated calls keep the one flag, which Respawn removes.
    if (smuiBusyFlagRestart == kNoHandle) smuiBusyFlagRestart = GameStateManager::AddBusyFlag(kBusyFlag_Respawn);
    SendTransition(HUDTransitionScreenData(), kRestartParamsCRC, 2);
}

// Pauses the game, hides two HUD layers and shows a transition for the ending. Each handle is
// taken only if it is not held yet, so calling this twice adds nothing that kMsg_CreditsEnded,
// which releases them, could not undo.
void GameManager::EndGame() {
    constexpr HUDActionPriority_e kEndingPriority = 30;
    sbEndingGame = 1;
    if (suiPauseFlagHandle == kNoHandle) suiPauseFlagHandle = GameStateManager::AddPauseFlag(kPauseFlag_Credits);
    if (suiHideHudHandle == kNoHandle) {
        suiHideHudHandle = HUDManager::AddForceHUDAction(kHUDLayer_Gameplay, kHUDForce_Hide, kEndingPriority);
    }
    if (suiHideHudHandleInGame == kNoHandle) {
        suiHideHudHandleInGame = HUDManager::AddForceHUDAction(kHUDLayer_Collectibles, kHUDForce_Hide, kEndingPriority);
    }
    if (spfnShowTransition != nullptr) spfnShowTransition(HUDTransitionScreenData());
}

void GameManager::OnMovieStart() { HUDManager::ShowHUDElement(0, false); }

namespace {

// The current level's time as the session records keep it.
LevelRatingStatistics CurrentLevelTime() {
    const TimeStampTime& t = TimeStamp::smLevelTime;
    return {t.uiHours, t.uiMinutes, t.fSeconds};
}

// Shows the transition screen for a request (the HUD manager takes a copy it may complete).
void ShowTransition(const HUDTransitionScreenData& record) {
    HUDTransitionScreenData request = record;
    HUDManager::ShowTransitionScreen(true, &request);
}

}  // namespace

// Puts the statics at their program-start values; it runs once through sStaticsSet before any
// manager exists. Handles get kNoHandle or kInvalidGameObjHandle here because the zero they are
// born with is not the "none" value the other methods test for.
void GameManager::ResetStatics() {
    smDefaultPreferredCostume[0] = 8;
    smDefaultPreferredCostume[1] = 0;
    smbCameraYAxisInvertedDefault = 0;
    ApplyRecord(GameManagerSaveData());
    // One above the highest difficulty index, 2, so the first PublishDifficulty replaces it with
    // the real one: publishing 1 makes the lowest 1.
    smiLowestDifficultyInSession = 3;
    smbEarlierGameFound = 0;
    smuiGameMode = smuiSpawnStatus = sbEndingGame = smbGameCompleted = 0;
    smuiCurrentChallenge = smuiPreChallengeDiff = 0;
    smuiChallengeSectionIndex = smuiChallengeCheckpointIndex = -1;
    smiChallengeMode = smbIsCurrentChallengeTracked = smbChallengeCompleted = 0;
    smhCurrentChallengeControl = kInvalidGameObjHandle;
    smhMainLevelControl = smhSectionLevelControl = smhMyId = kInvalidGameObjHandle;
    smuiCurrentLevel = kNoLevel;
    smuiCurrentLevelSection = smuiCurrentGameSession = -1;
    smuiCurrentGameTimePeriod = 255;
    smuiCheckpointLevel = kNoLevel;
    smuiCheckpointLevelSection = smuiCheckpointIndex = -1;
    smuiDeathTransitionParamsCRC = kDefaultDeathParamsCRC;
    smuiBusyFlagKillHero = smuiBusyFlagRestart = smuiBusyFlagRespawn = kNoHandle;
    suiPauseFlagHandle = suiHideHudHandle = suiHideHudHandleInGame = kNoHandle;
    smuiNumPlayer = 1;
    smScreenHUD.Set(0.0f, 0.0f, 1.0f, 1.0f);
    smSplitScreenType = 0;
    smpGameSessionParams = smpGameActParams = smpLevelTransitionParams = smpMoveListParams = nullptr;
    smLastLevelInfo = {kNoLevel, 0, 0};
    smSessions.clear();
    smActs.clear();
    smLevelTransitions.clear();
    // Default links to the player data, the HUD and the level clock; they can be replaced after
    // this call.
    spfnGetControlledHero = &PlayerData::GetObjControlled;
    spfnShowTransition = &ShowTransition;
    spfnGetLevelTime = &CurrentLevelTime;
    // The two level links start as null. LevelCompleted tests them, so until they are set it
    // updates the level and checkpoint statics without asking for a load.
    spfnReloadLevel = nullptr;
    spfnReturnToFrontscreen = nullptr;
    smuiLastProbeCount = 0;
}

GL_LOGIC_FACTORY(GameManager)
