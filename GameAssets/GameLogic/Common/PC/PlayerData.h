// The player's objects and per-level counters: one record per hero (one per universe) with its
// object, camera objects, combo meter and combo count, health manager and checkpoint health;
// the level's emblems (which exist and which were collected), the collectible counters, the
// death count and the timing of hits for combos. Statics only; main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"

class PlayerData {
public:
    static constexpr uint32_t kHeroCount = 2;
    static constexpr uint32_t kControlledHero = 2;
    static constexpr uint32_t kEmblemCapacity = savelayout::kEmblemSlots;
    static constexpr uint32_t kNoEmblem = 0xFFFFFFFFu;
    static constexpr uint32_t kMsg_ComboChanged = 0x5130462Cu;
    static constexpr uint32_t kMsg_CollectibleCountChanged = 0x79DE1E3Eu;

    struct PlayerSpecificData {
        GameObjHandle hHero;
        GameObjHandle hCameraHolder;
        uint32_t uiCameraLense;
        GameObjHandle hCameraManager;
        uint32_t auiHeroWords[4];
        uint32_t uiHeroState;
        int32_t iHeroIndex;
        float afRespawnTransform[12];  // where the hero respawns: x, y, z axes, then the position
        uint8_t aucHero[3];
        int32_t iCheckpointHealth;
        uint32_t uiRatingWord;
        int32_t iRatingIndex;
        GameObjHandle hComboMeter;
        uint32_t uiCombo;
        GameObjHandle hHealthManager;
        uint32_t uiSpare;
        GameObjHandle hDespawnListener;
        uint8_t ucActive;
        uint8_t ucNotifyComboMeter;
        // Set by a boss fight's controller when the fight is over, cleared when a stage begins.
        uint8_t bBossFightOver;
    };

    static constexpr uint32_t kNoBone = 255;
    static constexpr uint32_t kWordCarryBone = 4;
    static constexpr uint32_t kWordAimBone = 5;
    static constexpr uint32_t kWordAimTipBone = 6;
    static constexpr uint32_t kWordSenseObject = 9;

    struct EmblemSet {
        uint32_t auiKeys[kEmblemCapacity];
        uint32_t uiCount;
    };

    // Hero 0 or 1, or 2 for the controlled universe's hero; null otherwise.
    static PlayerSpecificData* Hero(uint32_t index);
    // The record's words by name (hero 0, 1 or 2 as for Hero): word 4 the carry bone (the hero
    // class stores the object it links by name there), words 5 and 6 the aim bone and the bone
    // after it, word 9 the object of the universe's sense ability. Readers answer 255 for a bone
    // and -1 for the object out of range; writers do nothing then.
    static uint32_t GetHeroCarryBone(uint32_t index);
    static void SetHeroCarryBone(uint32_t index, uint32_t value);
    static uint32_t GetHeroAimBone(uint32_t index);
    static void SetHeroAimBone(uint32_t index, uint32_t value);
    static uint32_t GetHeroAimTipBone(uint32_t index);
    static void SetHeroAimTipBone(uint32_t index, uint32_t value);
    static GameObjHandle GetSenseObject(uint32_t index);
    static void SetSenseObject(uint32_t index, GameObjHandle object);
    static GameObjHandle GetPlayerGameObj(uint32_t index);
    static GameObjHandle GetObjControlled() { return GetPlayerGameObj(kControlledHero); }
    static GameObjHandle GetCameraHolderID(uint32_t index);
    static uint32_t GetCameraLenseID(uint32_t index);
    static GameObjHandle GetCameraManager(uint32_t index);
    static GameObjHandle GetHealthManager(uint32_t index);
    static void RegisterComboMeter(GameObjHandle meter, uint32_t index);
    // Registers a hero's object (the hero's initialisation; -1 when it goes).
    static void RegisterHero(GameObjHandle hero, uint32_t index);
    static uint32_t GetCurrentCombo(uint32_t index);
    static void NewHit(uint32_t count, uint32_t index);
    static void CollectVelkarEmblem(uint32_t key);
    // Adds an emblem to the present set; false when it is full or the key is already there.
    static bool AddPresentEmblem(uint32_t key);
    static bool IsEmblemCollected(uint32_t key);
    static void ResetLevelRatingStats(uint32_t index);
    static void ResetAllData();
    static void NotifyGoldenVelkarChanged(uint32_t oldCount, uint32_t newCount);
    static void NotifyVelkarEssenceChanged(uint32_t oldCount, uint32_t newCount);
    // The player record of the save copies from the live data, and back.
    static void GetDataToSave(PlayerSaveData& out);
    static void SetLoadedData(const PlayerSaveData& in, bool checkpointOnly);
    // Enters the player record, the two collectible counters and their notifications into the
    // save copies' participants (done at program start).
    static void JoinSaveData();
    // Both records and every counter as at program start (tests and a new session).
    static void ResetStatics();

    static PlayerSpecificData smPlayerSpecificData[kHeroCount];
    static float smfPrevHitTime;
    static float smfMaxTimeToHit;
    static uint32_t smuiDeathCount;
    static uint32_t smuiVelkarEssenceCount;
    static uint32_t smuiGoldenVelkarCount;
    static uint32_t smuiTimeParadoxFluxCount;
    static uint32_t smuiCollectedVelkarEmblemsInSession;
    static uint32_t smuiCollectedVelkarEmblemsInChallenge;
    static uint32_t smuiKilledEnemiesInChallenge;
    static GameObjHandle smhDialogManager;
    static GameObjHandle smhTargetManager;
    static GameObjHandle smhCostumeManager;
    static GameObjHandle smhVelkarEssenceLauncher;
    static EmblemSet smEmblemsCurrentlyPresent;
    static uint8_t smEmblemsCurrentlyCollected[savelayout::kEmblemBitBytes];

private:
    static uint32_t ReadWord(uint32_t index, uint32_t word, uint32_t none);
    static void WriteWord(uint32_t index, uint32_t word, uint32_t value);
    // The slot of a present key (probing at most the capacity), or kNoEmblem.
    static uint32_t FindEmblemSlot(uint32_t key);
    static void NotifyCombo(PlayerSpecificData& hero);
};

// The named words and the landed fields are one storage.
static_assert(sizeof(GameObjHandle) == 4, "the record is of 32-bit words");
static_assert(offsetof(PlayerData::PlayerSpecificData, auiHeroWords) == PlayerData::kWordCarryBone * 4, "word 4");
static_assert(offsetof(PlayerData::PlayerSpecificData, iHeroIndex) == PlayerData::kWordSenseObject * 4, "word 9");
