// The challenge manager's record services: the challenges' and rewards' states that a save slot
// keeps, their reset for a new game, and the unlocking of costume rewards. The challenge objects
// and the challenge map that drive these states come with the challenges themselves.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"

class ChallengeManager {
public:
    static constexpr uint32_t kChallengeCount = savelayout::kChallenges;
    static constexpr uint32_t kChallengeRewardCount = 175;
    static constexpr uint32_t kRewardStateCount = savelayout::kRewards;
    static constexpr uint32_t kRewardCount = savelayout::kRewardFlags;
    static constexpr uint32_t kNoValue = 0xFFFFFF;
    static constexpr uint32_t kMsg_ResetChallengeMap = 0xFEA1B2D7u;
    // The pause screens show the challenge map only while this reward is in state 1.
    static constexpr uint32_t kChallengeMapReward = 65;
    // The rewards that unlock the hero's moves.
    static constexpr uint32_t kReward_WebSwing = 26;
    static constexpr uint32_t kReward_WallCrawl = 27;
    static constexpr uint32_t kReward_Jump = 28;
    static constexpr uint32_t kReward_DoubleJump = 29;
    static constexpr uint32_t kReward_WebShotUpgrade1 = 32;
    static constexpr uint32_t kReward_WebShotUpgrade2 = 33;
    static constexpr uint32_t kReward_WebClimbJump = 66;
    static constexpr uint32_t kReward_ZipLeap = 67;
    static constexpr uint32_t kReward_GetOffPerch = 68;
    static constexpr uint32_t kReward_WebGrab = 73;

    struct ChallengeRewardDesc {
        uint32_t auiWords[5];  // the fourth is the reward's name string (-1 none)
    };
    struct RewardDesc {
        uint32_t uiState;  // low two bits: the reward's state
        uint8_t ucFlags;
        uint8_t ucCounting;  // counts towards the completion percentage
    };

    // The challenge record of the save copies from the live states, and back.
    static void GetDataToSave(ChallengeManagerSaveData& out);
    static void SetLoadedData(const ChallengeManagerSaveData& in, bool checkpointOnly);
    // Enters the challenge record into the save copies' participants (done at program start).
    static void JoinSaveData();
    static void ResetData();
    // Sets the reward a costume unlocks to state 2 with the value (the level data's costume
    // reward map gives it, else smauiCostumeRewards) and posts the change to the manager object
    // when there is one; false when no reward is known for the costume.
    static bool UnlockChallengeReward(uint32_t costume, uint8_t value);
    static uint32_t RewardState(uint32_t reward);
    // A move reward is unlocked when its state reads 1 (false beyond the table).
    static bool IsRewardUnlocked(uint32_t reward) { return RewardState(reward) == 1u; }
    static uint32_t CompletedCount();
    static bool AnyUnlocked();

    static GameObjHandle shChallengeManagerHandle;
    static GameObjHandle smhCurrentChallenge;
    static uint32_t smuiChallengeCount;
    static ChallengeRewardDesc smChallengeRewardDesc[kChallengeRewardCount];
    static RewardDesc smRewardDesc[kRewardCount];
    // A challenge reward record whose state word reads 2 (completed); false beyond the table.
    static bool IsCompleted(uint32_t challengeReward);
    // One status per reward category (RewardTypes.h reads it).
    static RewardTypeStatus smRewardTypesStatus[rewards::kRewardTypeCount];
    static uint8_t smaucChallengeStates[kChallengeCount];
    static uint32_t smauiChallengeValues[kChallengeCount];
    static uint8_t smaucRewardStates[kRewardStateCount];
    static uint8_t smauiRewardValues[kRewardStateCount];
    // The reward of each costume, as the reward-map data resource gives it (kNoReward until the
    // map is read: no costume reward is known without it).
    static constexpr uint32_t kCostumeSlots = 8;
    static constexpr uint32_t kNoReward = 0xFFFFFFFFu;
    static uint32_t smauiCostumeRewards[kCostumeSlots];
};
