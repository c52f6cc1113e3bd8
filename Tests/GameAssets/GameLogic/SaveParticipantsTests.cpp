// The live owners joined to the save copies: the player data's and the challenge manager's records
// through the save image and back, the collectible counters, and the game manager's hooks into the
// player data and the level clock.
#include <gtest/gtest.h>

#include <vector>

#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"

namespace {

// Checks that values held in the static members of PlayerData and ChallengeManager survive a save
// and a load. A transfer copies them into SaveDataManager's permanent or temporary data, the
// permanent data goes into a slot of the image, and SetLoadedData hands a parsed slot back to the
// owners. As this state is static and outlives a test, the fixture resets it and joins both owners
// again before and after each of its tests. The GameManagerPartners tests run without the fixture
// and reset what they use themselves.
class SaveParticipantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveDataManager::Reset();
        PlayerData::ResetStatics();
        ChallengeManager::ResetData();
        PlayerData::JoinSaveData();
        ChallengeManager::JoinSaveData();
    }
    // The same sequence as SetUp, so later tests in the process find the owners joined and without
    // leftover values.
    void TearDown() override {
        SaveDataManager::Reset();
        PlayerData::ResetStatics();
        ChallengeManager::ResetData();
        PlayerData::JoinSaveData();
        ChallengeManager::JoinSaveData();
    }
};

TEST_F(SaveParticipantsTest, PlayerAndChallengeStatesComeBackThroughTheSaveImage) {
    // The counters get different values, so two fields swapped on the way through the image would
    // show up.
    PlayerData::smuiGoldenVelkarCount = 7;
    PlayerData::smuiVelkarEssenceCount = 12;
    PlayerData::smuiTimeParadoxFluxCount = 2;
    PlayerData::smuiDeathCount = 3;
    PlayerData::smPlayerSpecificData[1].iCheckpointHealth = 60;
    ASSERT_TRUE(PlayerData::AddPresentEmblem(42));
    PlayerData::CollectVelkarEmblem(42);
    ChallengeManager::smChallengeDesc[4].uiStatus = 3;
    ChallengeManager::smChallengeDesc[4].uiBest = 0xBEEF;
    ChallengeManager::smChallengeRewardDesc[9].uiState = 2;
    ChallengeManager::smRewardDesc[6].ucFlags = 0x21;

    // True includes the player record, which holds the death count checked at the end.
    SaveDataManager::TransferCurrentDataToPermanentData(true);
    SaveGameData image;
    // Slots of a default image are marked empty; 0 marks this one as in use.
    image.aSlots[1].uiEmpty = 0;
    SaveImageUpdateSlot(image, 1, SaveDate{2026, 12, 14, 1, 8, 0, 0}, LevelRatingStatistics{0, 5, 1.0f},
                        SaveDataManager::smPermanentData);
    std::vector<uint8_t> bytes(savelayout::kImageSize);
    SerialiseSaveGameData(image, bytes.data());

    // Wipes the live values, so the ones expected below can only arrive through the parsed bytes.
    PlayerData::ResetStatics();
    ChallengeManager::ResetData();
    SaveGameData parsed;
    SaveParseReport report;
    ASSERT_EQ(ParseSaveGameData(bytes.data(), bytes.size(), parsed, &report), kSaveParse_Ok);
    // Checked before loading, because a damaged slot still gives kSaveParse_Ok and would load as
    // defaults.
    ASSERT_FALSE(report.abSlotDamaged[1]);
    SaveDataManager::SetLoadedData(parsed.aSlots[1].mData);

    EXPECT_EQ(PlayerData::smuiGoldenVelkarCount, 7u);
    EXPECT_EQ(PlayerData::smuiVelkarEssenceCount, 12u);
    EXPECT_EQ(PlayerData::smuiTimeParadoxFluxCount, 2u);
    EXPECT_EQ(PlayerData::smuiDeathCount, 3u);
    EXPECT_EQ(PlayerData::smPlayerSpecificData[1].iCheckpointHealth, 60);
    EXPECT_EQ(PlayerData::smEmblemsCurrentlyPresent.uiCount, 1u);
    EXPECT_TRUE(PlayerData::IsEmblemCollected(42));
    EXPECT_EQ(PlayerData::smuiCollectedVelkarEmblemsInSession, 1u);
    EXPECT_EQ(ChallengeManager::smChallengeDesc[4].uiStatus, 3u);
    EXPECT_EQ(ChallengeManager::smChallengeDesc[4].uiBest, 0xBEEFu);
    EXPECT_EQ(ChallengeManager::smChallengeRewardDesc[9].uiState, 2u);
    EXPECT_EQ(ChallengeManager::smRewardDesc[6].ucFlags, 0x21u);
}

TEST_F(SaveParticipantsTest, ACheckpointSnapshotLeavesThePlayerRecordOutUnlessAsked) {
    PlayerData::smuiDeathCount = 2;
    SaveDataManager::TransferCurrentDataToTempData(false);
    EXPECT_EQ(SaveDataManager::smTemporaryData.mPlayer.uiDeathCount, 0u);
    SaveDataManager::TransferCurrentDataToTempData(true);
    EXPECT_EQ(SaveDataManager::smTemporaryData.mPlayer.uiDeathCount, 2u);
}

TEST_F(SaveParticipantsTest, CounterChangesReachThePlayerDataAndBothCopies) {
    struct Case {
        const char* szName;
        void (*modify)(int32_t);
        uint32_t* live;
        // A pointer to member, so one row can check the same field in both the permanent and the
        // temporary copy.
        uint32_t PlayerSaveData::*field;
    };
    const Case cases[] = {
        {"golden", &SaveDataManager::ModifyGoldenVelkarCount, &PlayerData::smuiGoldenVelkarCount,
         &PlayerSaveData::uiGoldenVelkarCount},
        {"essence", &SaveDataManager::ModifyVelkarEssenceCount, &PlayerData::smuiVelkarEssenceCount,
         &PlayerSaveData::uiVelkarEssenceCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        c.modify(4);
        EXPECT_EQ(*c.live, 4u);
        EXPECT_EQ(SaveDataManager::smPermanentData.mPlayer.*c.field, 4u);
        EXPECT_EQ(SaveDataManager::smTemporaryData.mPlayer.*c.field, 4u);
        // 4 - 9 must stop at 0; in an unsigned counter it would otherwise wrap to 4294967291.
        c.modify(-9);
        EXPECT_EQ(*c.live, 0u);
        EXPECT_EQ(SaveDataManager::smPermanentData.mPlayer.*c.field, 0u);
    }
}

TEST(GameManagerPartners, TheControlledHeroAndTheLevelTimeComeFromTheirOwners) {
    GameManager::ResetStatics();
    PlayerData::ResetStatics();
    // Without a world every hero counts as gone, so the hook answers as the player data does.
    EXPECT_EQ(GameManager::spfnGetControlledHero, &PlayerData::GetObjControlled);
    EXPECT_EQ(GameManager::spfnGetControlledHero(), kInvalidGameObjHandle);

    TimeStamp::smLevelTime = {0, 3, 12.5f};
    // The session number picks the record: the level time of 3 minutes 12.5 seconds is expected in
    // smbRecords[2].
    GameManager::smuiCurrentGameSession = 2;
    GameManager::smiLowestDifficultyInSession = 0;
    GameManager::CompleteCurrentGameSession();
    // The extra parentheses are needed because the preprocessor would split the macro's argument
    // at the commas inside the braces.
    EXPECT_TRUE((GameManager::smbRecords[2] == LevelRatingStatistics{0, 3, 12.5f}));
    // ResetStatics is called on GameManager, while the level time belongs to TimeStamp, so it is
    // put back by hand.
    TimeStamp::smLevelTime = {0, 0, 0.0f};
    GameManager::ResetStatics();
}

TEST(GameManagerPartners, ANewGameClearsThePlayTimePlayerDataAndChallenges) {
    GameManager::ResetStatics();
    TimeStamp::smPlayTime = {1, 2, 3.0f};
    PlayerData::smuiGoldenVelkarCount = 5;
    PlayerData::smuiDeathCount = 6;
    ChallengeManager::smChallengeDesc[0].uiStatus = 4;
    GameManager::NewGame();
    EXPECT_EQ(TimeStamp::smPlayTime.uiHours, 0u);
    EXPECT_EQ(TimeStamp::smPlayTime.uiMinutes, 0u);
    EXPECT_EQ(TimeStamp::smPlayTime.fSeconds, 0.0f);
    EXPECT_EQ(PlayerData::smuiGoldenVelkarCount, 0u);
    EXPECT_EQ(PlayerData::smuiDeathCount, 0u);
    // A fresh challenge has status 1, not 0, so zeroing the table would not be a correct reset.
    EXPECT_EQ(ChallengeManager::smChallengeDesc[0].uiStatus, 1u);
    GameManager::ResetStatics();
}

}  // namespace
