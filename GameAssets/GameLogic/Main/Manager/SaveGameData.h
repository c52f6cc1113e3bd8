// The save image: every record that goes into the game's save file, as native records, and the
// serialiser and parser between them and the 9,360-byte little-endian image. The serialiser writes
// field by field at the named offsets below, padding as zeros; the parser reads through a
// bounds-checked reader, checks the byte count, version and size before anything else, then
// range-checks every index and count it stores (a slot with a bad field is refused alone and comes
// back fresh, the others stay usable). Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace savelayout {

// SaveGameData.
constexpr uint32_t kVersion = 10;
constexpr size_t kImageSize = 9360;
constexpr size_t kFileWordSize = 4;  // the save service's word before the image
constexpr size_t kFileSize = kFileWordSize + kImageSize;
constexpr size_t kOffVersion = 0;
constexpr size_t kOffSize = 4;
constexpr size_t kOffEarlierGame = 8;
constexpr size_t kOffSlots = 12;
constexpr size_t kSlotCount = 3;

// SaveGameSlot.
constexpr size_t kSlotSize = 3116;
constexpr size_t kSlotEmpty = 0;
constexpr size_t kSlotYear = 2;
constexpr size_t kSlotMonth = 4;
constexpr size_t kSlotDay = 5;
constexpr size_t kSlotWeekDay = 6;
constexpr size_t kSlotHour = 7;
constexpr size_t kSlotMinute = 8;
constexpr size_t kSlotSecond = 9;
constexpr size_t kSlotPlayHours = 12;
constexpr size_t kSlotPlayMinutes = 16;
constexpr size_t kSlotPlaySeconds = 20;
constexpr size_t kSlotData = 24;

// AllGameSaveData.
constexpr size_t kGameSize = 1284;
constexpr size_t kChallengeSize = 536;
constexpr size_t kPlayerSize = 1272;
constexpr size_t kAllGame = 0;
constexpr size_t kAllChallenge = kAllGame + kGameSize;
constexpr size_t kAllPlayer = kAllChallenge + kChallengeSize;
constexpr size_t kAllSize = 3092;

// GameManagerSaveData.
constexpr size_t kGMusicVolume = 0;
constexpr size_t kGSFXVolume = 4;
constexpr size_t kGVOVolume = 8;
constexpr size_t kGDisplayAdjust = 12;
constexpr size_t kGSubtitles = 16;
constexpr size_t kGUnused17 = 17;
constexpr size_t kGCameraYInverted = 18;
constexpr size_t kGCameraXInverted = 19;
constexpr size_t kGControlPreset = 20;
constexpr size_t kGFigurines = 21;
constexpr size_t kGCharBios = 29;
constexpr size_t kGMovies = 37;
constexpr size_t kGConceptArts = 45;
constexpr size_t kGCostumes = 61;
constexpr size_t kGCompletedLevels = 72;
constexpr size_t kGPreferredCostume = 84;
constexpr size_t kGCostumeKeyCount = 92;
constexpr size_t kGVelkarKeys = 96;
constexpr size_t kGVelkarCount = 896;
constexpr size_t kGSessionVelkarFlags = 900;
constexpr size_t kGEmblemCount = 940;
constexpr size_t kGRecords = 944;
constexpr size_t kGContinueAct = 1184;
constexpr size_t kGContinueSection = 1185;
constexpr size_t kGContinueIndex = 1186;
constexpr size_t kGContinueLowestDifficulty = 1187;
constexpr size_t kGDifficulty = 1188;
constexpr size_t kGDefeatedEnemies = 1192;
constexpr size_t kGAvoidedWithGhost = 1196;
constexpr size_t kGEvaded = 1200;
constexpr size_t kGBreakDance = 1204;
constexpr size_t kGWebHammer = 1208;
constexpr size_t kGGrabAttacks = 1212;
constexpr size_t kGAirAttacks = 1224;
constexpr size_t kGCombatMoveDoneCount = 1236;
constexpr size_t kGCombatMoveDone = 1244;
constexpr size_t kGTutorialItems = 1276;
constexpr size_t kGNewMenuItems = 1280;

// ChallengeManagerSaveData.
constexpr size_t kCStates = 0;
constexpr size_t kCRewardStates = 280;
constexpr size_t kCRewardFlags = 455;

// PlayerSaveData.
constexpr size_t kPCheckpointHealth = 0;
constexpr size_t kPEssence = 8;
constexpr size_t kPGolden = 12;
constexpr size_t kPFlux = 16;
constexpr size_t kPDeaths = 20;
constexpr size_t kPEmblemKeys = 24;
constexpr size_t kPEmblemCount = 1224;
constexpr size_t kPEmblemBits = 1228;
constexpr size_t kPSessionEmblems = 1268;

// Counts of the arrays.
constexpr size_t kDifficulties = 3;
constexpr size_t kHeroes = 2;
constexpr size_t kVelkarSlots = 200;
constexpr size_t kSessions = 20;
constexpr size_t kRecordedSessions = 17;
constexpr size_t kHeroStatSlots = 3;
constexpr size_t kCombatMoveBytes = 15;
constexpr size_t kChallenges = 70;
constexpr size_t kRewards = 174;
constexpr size_t kRewardFlags = 76;
constexpr size_t kEmblemSlots = 300;
constexpr size_t kEmblemBitBytes = 38;
constexpr size_t kRecordSize = 12;  // LevelRatingStatistics

static_assert(kOffSlots + kSlotCount * kSlotSize == kImageSize);
static_assert(kSlotData + kAllSize == kSlotSize);
static_assert(kGameSize + kChallengeSize + kPlayerSize == kAllSize);
static_assert(kGCostumes + 8 + 3 == kGCompletedLevels);
static_assert(kGCompletedLevels + kDifficulties * 4 == kGPreferredCostume);
static_assert(kGVelkarKeys + kVelkarSlots * 4 == kGVelkarCount);
static_assert(kGSessionVelkarFlags + kSessions * 2 == kGEmblemCount);
static_assert(kGRecords + kSessions * kRecordSize == kGContinueAct);
static_assert(kGGrabAttacks + kHeroStatSlots * 4 == kGAirAttacks);
static_assert(kGCombatMoveDone + kHeroes * kCombatMoveBytes + 2 == kGTutorialItems);
static_assert(kGNewMenuItems + 2 + 2 == kGameSize);
static_assert(kCRewardStates + kRewards + 1 == kCRewardFlags);
static_assert(kCRewardFlags + kRewardFlags + 5 == kChallengeSize);
static_assert(kPEmblemKeys + kEmblemSlots * 4 == kPEmblemCount);
static_assert(kPEmblemBits + kEmblemBitBytes + 2 == kPSessionEmblems);
static_assert(kPSessionEmblems + 4 == kPlayerSize);

// Value ranges the parser accepts.
constexpr uint8_t kNoAct = 5;                // the act of a game not yet begun
constexpr uint8_t kNone8 = 255;              // no section / no checkpoint
constexpr uint8_t kCheckpointLimit = 179;    // checkpoint indices are below this
constexpr uint8_t kDifficultyUnset = 3;      // difficulties 0 to 2, 3 unset
constexpr uint32_t kCostumeLimit = 64;       // costume indices (bits of the viewed-costume set)
constexpr uint32_t kChallengeStateLimit = 5; // challenge states 1 to 5
constexpr uint32_t kVelkarSessionMask = 0x3FF;

}  // namespace savelayout

// The play time {hours, minutes, seconds}; also a session's record time.
struct LevelRatingStatistics {
    uint32_t uiHours = 0;
    uint32_t uiMinutes = 0;
    float fSeconds = 0.0f;
    bool operator==(const LevelRatingStatistics&) const = default;
};

// The game manager's persistent part; members default to a fresh record.
struct GameManagerSaveData {
    float fMusicVolume = 1.0f;
    float fSFXVolume = 1.0f;
    float fVOVolume = 1.0f;
    float fDisplayAdjustment = 0.0f;
    uint8_t uiSubtitlesShown = 1;
    uint8_t uiUnused17 = 1;  // never written by the game; kept as read
    uint8_t bCameraYAxisInverted = 0;
    uint8_t bCameraXAxisInverted = 0;
    uint8_t uiControlPreset = 0;
    uint8_t aFigurinesViewed[8] = {};
    uint8_t aCharBiosViewed[8] = {};
    uint8_t aMoviesViewed[8] = {};
    uint8_t aConceptArtsViewed[16] = {};
    uint8_t aCostumesViewed[8] = {};
    uint32_t auiCompletedLevels[savelayout::kDifficulties] = {};
    uint32_t auiPreferredCostume[savelayout::kHeroes] = {8, 0};
    uint8_t uiCostumeKeyCount = 0;
    uint32_t auiVelkarKeys[savelayout::kVelkarSlots];
    uint32_t uiVelkarCount = 0;
    uint16_t auiSessionVelkarFlags[savelayout::kSessions] = {};
    uint32_t uiEmblemCount = 0;
    LevelRatingStatistics aRecords[savelayout::kSessions] = {};
    uint8_t uiContinueAct = savelayout::kNoAct;
    uint8_t uiContinueSection = savelayout::kNone8;
    uint8_t uiContinueIndex = savelayout::kNone8;
    uint8_t uiContinueLowestDifficulty = savelayout::kDifficultyUnset;
    uint8_t uiGameplayDifficulty = savelayout::kDifficultyUnset;
    uint32_t uiDefeatedEnemiesCount = 0;
    uint32_t uiAvoidedAttackWithGhostCount = 0;
    uint32_t uiEvadedAttackCount = 0;
    uint32_t uiBreakDanceLandedCount = 0;
    uint32_t uiWebHammerLandedCount = 0;
    uint32_t auiGrabAttackCount[savelayout::kHeroStatSlots] = {};
    uint32_t auiAirAttackCount[savelayout::kHeroStatSlots] = {};
    uint32_t auiCombatMoveDoneCount[savelayout::kHeroes] = {};
    uint8_t aCombatMoveDone[savelayout::kHeroes][savelayout::kCombatMoveBytes] = {};
    uint32_t uiTutorialItems = 0;
    uint16_t uiNewMenuItems = 0;

    GameManagerSaveData();
    // Bits set among bits 0 to 19 of the difficulty-0 completed-session set.
    uint32_t GetLevelsCompletedCount() const;
    bool operator==(const GameManagerSaveData&) const = default;
};

// The challenge mode's persistent part (kept by the front end's challenge manager).
struct ChallengeManagerSaveData {
    uint8_t auiState[savelayout::kChallenges];
    uint32_t auiValue[savelayout::kChallenges];  // 24-bit
    uint8_t auiRewardState[savelayout::kRewards] = {};
    uint8_t auiRewardFlags[savelayout::kRewardFlags] = {};

    ChallengeManagerSaveData();
    // The challenges whose status is 3, 4 or 5.
    uint32_t GetCompletedChallengesCount() const;
    bool operator==(const ChallengeManagerSaveData&) const = default;
};

// The player's collectibles.
struct PlayerSaveData {
    int32_t aiCheckpointHealth[savelayout::kHeroes] = {-1, -1};
    uint32_t uiVelkarEssenceCount = 0;
    uint32_t uiGoldenVelkarCount = 0;
    uint32_t uiTimeParadoxFluxCount = 0;
    uint32_t uiDeathCount = 0;
    uint32_t auiEmblemKeys[savelayout::kEmblemSlots];
    uint32_t uiEmblemCount = 0;
    uint8_t aEmblemsCollected[savelayout::kEmblemBitBytes] = {};
    uint32_t uiSessionEmblemCount = 0;

    PlayerSaveData();
    bool operator==(const PlayerSaveData&) const = default;
};

struct AllGameSaveData {
    GameManagerSaveData mGame;
    ChallengeManagerSaveData mChallenge;
    PlayerSaveData mPlayer;
    bool operator==(const AllGameSaveData&) const = default;
};

// The date and time of a slot's last save.
struct SaveDate {
    uint16_t uiYear = 0;
    uint8_t uiMonth = 0;
    uint8_t uiDay = 0;
    uint8_t uiWeekDay = 0;
    uint8_t uiHour = 0;
    uint8_t uiMinute = 0;
    uint8_t uiSecond = 0;
    bool operator==(const SaveDate&) const = default;
};

// What the completion percentage needs from tables outside the image: the game-session table's
// hidden collectibles, the challenge manager's challenge count and reward marks, and the reward
// lists of three front-end data resources. Zero totals or empty lists give their shares 0.
struct SaveCompletionTables {
    uint32_t uiHiddenCollectibleTotal = 0;
    uint32_t uiChallengeCount = 0;
    bool abRewardCounts[savelayout::kRewardFlags] = {};  // rewards 1 to 75 with a counting mark
    std::vector<uint32_t> costumeRewards;                // reward index for k = 0..58, 174 none
    std::vector<uint32_t> rewardListA;                   // 33 entries read, 174 past its count
    std::vector<uint32_t> rewardListB;
};

struct SaveGameSlot {
    uint8_t uiEmpty = 1;
    SaveDate mDate;
    LevelRatingStatistics mPlayTime;
    AllGameSaveData mData;

    // The slot's completion percentage, 0 to 100.
    uint32_t CalculateSavegameCompletion(const SaveCompletionTables& tables) const;
    bool operator==(const SaveGameSlot&) const = default;
};

struct SaveGameData {
    uint32_t uiVersion = savelayout::kVersion;
    uint32_t uiSize = savelayout::kImageSize;
    uint8_t uiEarlierGameFound = 0;
    SaveGameSlot aSlots[savelayout::kSlotCount];
    bool operator==(const SaveGameData&) const = default;
};

enum SaveParseResult_e : uint8_t {
    kSaveParse_Ok = 0,
    kSaveParse_WrongSize = 1,     // byte count or size field other than 9,360
    kSaveParse_WrongVersion = 2,  // version field other than 10
};

// What the parser found: the overall result and, per slot, whether it was refused as damaged
// (it then reads back as a fresh, empty slot).
struct SaveParseReport {
    SaveParseResult_e eResult = kSaveParse_Ok;
    bool abSlotDamaged[savelayout::kSlotCount] = {};
};

// The operations of the save-game manager on its image:
// loaded data in: byte 8 taken, every slot copied whole from the loaded image (its empty bytes win).
void SaveImageSetSaveData(SaveGameData& image, const SaveGameData& loaded);
// Every slot's empty byte set; nothing else changes.
void SaveImageClearSaveGame(SaveGameData& image);
// Before a save: version and size set, the slot's date, play time and records from the arguments
// (the slot's empty byte is left alone). A slot number above 2 changes nothing.
void SaveImageUpdateSlot(SaveGameData& image, uint32_t slot, const SaveDate& now, const LevelRatingStatistics& playTime,
                         const AllGameSaveData& permanent);

// Writes the image into out (kImageSize bytes).
void SerialiseSaveGameData(const SaveGameData& data, uint8_t* out);
// The parts of the image, at the start of out.
void SerialiseAllGameSaveData(const AllGameSaveData& data, uint8_t* out);

// Reads an image of size bytes into out. A wrong byte count, size or version refuses the whole
// image (out untouched, one `gamesave` line); a slot with an out-of-range field is refused alone.
SaveParseResult_e ParseSaveGameData(const uint8_t* data, size_t size, SaveGameData& out,
                                    SaveParseReport* report = nullptr);

// The file as the save service stores it: its 4-byte word (0), then the image.
std::vector<uint8_t> MakeSaveFile(const SaveGameData& data);
// Reads such a file; a file too short for the word is a wrong size.
SaveParseResult_e ParseSaveFile(const uint8_t* data, size_t size, SaveGameData& out,
                                SaveParseReport* report = nullptr);
