// The two in-memory copies of the current slot's persistent state, permanent (what the next save
// writes) and temporary (a checkpoint's snapshot), and the transfers between them and the live
// game. The live game is reached through SaveDataParticipants, which the game manager, the
// challenge manager and the player data fill in when they start; an unset entry is skipped.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"

// The live owners of the three records and of the two collectible counters.
struct SaveDataParticipants {
    void (*pfnGameGet)(GameManagerSaveData&) = nullptr;
    void (*pfnGameSet)(const GameManagerSaveData&, bool checkpointOnly) = nullptr;
    void (*pfnChallengeGet)(ChallengeManagerSaveData&) = nullptr;
    void (*pfnChallengeSet)(const ChallengeManagerSaveData&, bool checkpointOnly) = nullptr;
    void (*pfnPlayerGet)(PlayerSaveData&) = nullptr;
    void (*pfnPlayerSet)(const PlayerSaveData&, bool checkpointOnly) = nullptr;
    // The live golden-collectible and essence counters and their change notifications.
    uint32_t* puiGoldenVelkarCount = nullptr;
    uint32_t* puiVelkarEssenceCount = nullptr;
    void (*pfnNotifyGoldenVelkarChanged)(uint32_t oldCount, uint32_t newCount) = nullptr;
    void (*pfnNotifyVelkarEssenceChanged)(uint32_t oldCount, uint32_t newCount) = nullptr;
};

class SaveDataManager {
public:
    static AllGameSaveData smPermanentData;
    static AllGameSaveData smTemporaryData;
    static SaveDataParticipants smParticipants;

    // Copies the permanent copy into out.
    static void GetDataToSave(AllGameSaveData& out);
    // Both copies = data; then the live game takes the temporary copy.
    static void SetLoadedData(const AllGameSaveData& data);
    // The live game into the temporary copy (the player record only when withPlayer).
    static void TransferCurrentDataToTempData(bool withPlayer);
    // The temporary copy back into the live game.
    static void TransferTempDataToCurrentData(bool checkpointOnly);
    // As TransferCurrentDataToTempData, then permanent = temporary.
    static void TransferCurrentDataToPermanentData(bool withPlayer);
    // Temporary = permanent, then into the live game.
    static void TransferPermanentDataToCurrentData(bool checkpointOnly);
    // Changes the counter in the live game and in both copies; never below 0.
    static void ModifyGoldenVelkarCount(int32_t delta);
    static void ModifyVelkarEssenceCount(int32_t delta);
    // Both copies fresh and no participants (program start; tests).
    static void Reset();

private:
    static void ApplyTemp(bool checkpointOnly);
    static void ModifyCounter(int32_t delta, uint32_t* live, void (*notify)(uint32_t, uint32_t),
                              uint32_t PlayerSaveData::*field);
};
