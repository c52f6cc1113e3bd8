// The challenge manager's record services: the save record round trip, the reset of a new game,
// checkpoint rollbacks and costume rewards.
#include <gtest/gtest.h>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"

namespace {

TEST(ChallengeManager, ResetPutsEveryChallengeAndRewardBackToItsFirstState) {
    ChallengeManager::smaucChallengeStates[4] = 3;
    ChallengeManager::smRewardDesc[ChallengeManager::kChallengeMapReward].uiState = 2;
    ChallengeManager::smRewardDesc[7].ucFlags = 0x3;
    ChallengeManager::smRewardDesc[7].ucCounting = 1;
    ChallengeManager::ResetData();
    EXPECT_EQ(ChallengeManager::smaucChallengeStates[4], 1u);
    EXPECT_EQ(ChallengeManager::smauiChallengeValues[4], ChallengeManager::kNoValue);
    EXPECT_EQ(ChallengeManager::RewardState(ChallengeManager::kChallengeMapReward), 1u);
    EXPECT_EQ(ChallengeManager::smRewardDesc[7].ucFlags, 0u);
    EXPECT_EQ(ChallengeManager::CompletedCount(), 0u);
    EXPECT_FALSE(ChallengeManager::AnyUnlocked());
}

TEST(ChallengeManager, TheSaveRecordRoundTripsAndACheckpointKeepsTheLiveStates) {
    ChallengeManager::ResetData();
    ChallengeManager::smaucChallengeStates[2] = 4;
    ChallengeManager::smauiChallengeValues[2] = 0xAB123456u;  // the record keeps 24 bits
    ChallengeManager::smaucRewardStates[10] = 2;
    ChallengeManager::smRewardDesc[3].ucFlags = 0x11;
    ChallengeManagerSaveData saved;
    ChallengeManager::GetDataToSave(saved);
    EXPECT_EQ(saved.auiState[2], 4u);
    EXPECT_EQ(saved.auiValue[2], 0x123456u);
    EXPECT_EQ(saved.auiRewardState[10], 2u);
    EXPECT_EQ(saved.auiRewardFlags[3], 0x11u);
    ChallengeManager::ResetData();
    ChallengeManager::SetLoadedData(saved, true);  // a checkpoint: nothing but the flags' bit 1
    EXPECT_EQ(ChallengeManager::smaucChallengeStates[2], 1u);
    ChallengeManager::SetLoadedData(saved, false);
    EXPECT_EQ(ChallengeManager::smaucChallengeStates[2], 4u);
    EXPECT_EQ(ChallengeManager::smauiChallengeValues[2], 0x123456u);
    EXPECT_EQ(ChallengeManager::smaucRewardStates[10], 2u);
    EXPECT_EQ(ChallengeManager::smRewardDesc[3].ucFlags, 0x11u);
    EXPECT_EQ(ChallengeManager::CompletedCount(), 1u);
    EXPECT_TRUE(ChallengeManager::AnyUnlocked());
    // A damaged state byte keeps the reset state.
    saved.auiState[5] = 200;
    ChallengeManager::SetLoadedData(saved, false);
    EXPECT_EQ(ChallengeManager::smaucChallengeStates[5], 1u);
}

TEST(ChallengeManager, CostumeRewardsUnlockOnlyWhereTheRewardMapNamesOne) {
    ChallengeManager::ResetData();
    EXPECT_FALSE(ChallengeManager::UnlockChallengeReward(1, 0));
    ChallengeManager::smauiCostumeRewards[1] = 30;
    EXPECT_TRUE(ChallengeManager::UnlockChallengeReward(1, 7));
    EXPECT_EQ(ChallengeManager::smaucRewardStates[30], 2u);
    EXPECT_EQ(ChallengeManager::smauiRewardValues[30], 7u);
    EXPECT_FALSE(ChallengeManager::UnlockChallengeReward(99, 0));
    ChallengeManager::smauiCostumeRewards[1] = ChallengeManager::kNoReward;
}

}  // namespace
