// The permanent and temporary copies: transfers to and from the live game, the counters with their
// floor at 0, and the completion percentage of a slot.
#include <gtest/gtest.h>

#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"

namespace {

// Plays the running game for the save manager, which moves data between the live game, a temporary
// copy and a permanent one. The fixture hooks its own live data into the manager through callbacks
// and two counter addresses, so a transfer can be checked on both sides and notifications are
// recorded. The completion test needs none of this: it computes a percentage from a slot and a set
// of tables.
struct Live {
    GameManagerSaveData game;
    PlayerSaveData player;
    uint32_t golden = 0;
    uint32_t essence = 0;
    // The two values each notification passed, old count first, for both counters in one list.
    std::vector<std::pair<uint32_t, uint32_t>> notes;
    // The checkpointOnly flag of each call to the game setter, in call order.
    std::vector<bool> gameSets;
};
// The hooks are lambdas without captures, so they reach the current fixture through this pointer.
// It must be set before the manager calls one of them.
Live* sLive = nullptr;

class SaveDataManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveDataManager::Reset();
        sLive = &mLive;
        SaveDataParticipants& p = SaveDataManager::smParticipants;
        p.pfnGameGet = [](GameManagerSaveData& g) { g = sLive->game; };
        p.pfnGameSet = [](const GameManagerSaveData& g, bool checkpointOnly) {
            // A checkpoint-only call is recorded but copies nothing, so the test reads the flag
            // and not the data.
            sLive->gameSets.push_back(checkpointOnly);
            if (!checkpointOnly) sLive->game = g;
        };
        p.pfnPlayerGet = [](PlayerSaveData& d) { d = sLive->player; };
        p.pfnPlayerSet = [](const PlayerSaveData& d, bool) { sLive->player = d; };
        // The manager works on these members through their addresses, which are good only while
        // this fixture lives.
        p.puiGoldenVelkarCount = &mLive.golden;
        p.puiVelkarEssenceCount = &mLive.essence;
        p.pfnNotifyGoldenVelkarChanged = [](uint32_t a, uint32_t b) { sLive->notes.emplace_back(a, b); };
        p.pfnNotifyVelkarEssenceChanged = [](uint32_t a, uint32_t b) { sLive->notes.emplace_back(a, b); };
    }
    void TearDown() override {
        SaveDataManager::Reset();
        sLive = nullptr;
    }
    Live mLive;
};

TEST_F(SaveDataManagerTest, CheckpointSnapshotAndPermanentCopyMoveAsTheOperationsSay) {
    mLive.game.uiDefeatedEnemiesCount = 11;
    mLive.player.uiDeathCount = 3;
    // Without the player part, the temporary death count stays 0 although the live one is 3. The
    // permanent copy isn't touched either.
    SaveDataManager::TransferCurrentDataToTempData(false);
    EXPECT_EQ(SaveDataManager::smTemporaryData.mGame.uiDefeatedEnemiesCount, 11u);
    EXPECT_EQ(SaveDataManager::smTemporaryData.mPlayer.uiDeathCount, 0u) << "player left out";
    EXPECT_EQ(SaveDataManager::smPermanentData.mGame.uiDefeatedEnemiesCount, 0u);

    SaveDataManager::TransferCurrentDataToPermanentData(true);
    EXPECT_EQ(SaveDataManager::smPermanentData.mPlayer.uiDeathCount, 3u);
    AllGameSaveData out;
    SaveDataManager::GetDataToSave(out);
    EXPECT_TRUE(out == SaveDataManager::smPermanentData);

    mLive.game.uiDefeatedEnemiesCount = 20;
    // Brings the live count from 20 back to the stored 11 through a full game set; the restore
    // from the temporary copy then arrives as checkpoint-only, hence false, true.
    SaveDataManager::TransferPermanentDataToCurrentData(false);
    EXPECT_EQ(mLive.game.uiDefeatedEnemiesCount, 11u);
    SaveDataManager::TransferTempDataToCurrentData(true);
    EXPECT_EQ(mLive.gameSets, (std::vector<bool>{false, true}));
}

TEST_F(SaveDataManagerTest, LoadedDataFillsBothCopiesAndTheLiveGame) {
    AllGameSaveData loaded;
    // A value other than the default, so that a copy left unfilled would show.
    loaded.mGame.uiTutorialItems = 77;
    SaveDataManager::SetLoadedData(loaded);
    EXPECT_TRUE(SaveDataManager::smPermanentData == loaded);
    EXPECT_TRUE(SaveDataManager::smTemporaryData == loaded);
    EXPECT_EQ(mLive.game.uiTutorialItems, 77u);
}

TEST_F(SaveDataManagerTest, CountersChangeInAllThreePlacesAndFloorAtZero) {
    struct Case {
        const char* name;
        uint32_t live, temp, perm;
        int32_t delta;
        uint32_t wantLive, wantTemp, wantPerm;
        size_t notes;
    };
    // The delta is applied to each place separately with its own floor: -4 on 4, 9 and 3 gives 0,
    // 5 and 0. A notification is expected where the live count ends above 0, even for a delta of 0
    // (5 stays 5), and not where it ends at 0.
    const Case cases[] = {
        {"add", 2, 3, 4, 5, 7, 8, 9, 1},
        {"subtract", 9, 8, 7, -2, 7, 6, 5, 1},
        {"larger than every count", 2, 3, 4, -10, 0, 0, 0, 0},
        {"exactly the live count", 4, 9, 3, -4, 0, 5, 0, 0},
        {"zero on a zero count", 0, 1, 0, 0, 0, 1, 0, 0},
        {"zero on a count", 5, 1, 0, 0, 5, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counters must follow the same rules, so each case runs for essence and then for
        // golden.
        for (int golden = 0; golden < 2; ++golden) {
            mLive.notes.clear();
            uint32_t& live = golden ? mLive.golden : mLive.essence;
            // A pointer to member picks the same counter in the temporary and the permanent copy.
            uint32_t PlayerSaveData::*field =
                golden ? &PlayerSaveData::uiGoldenVelkarCount : &PlayerSaveData::uiVelkarEssenceCount;
            live = c.live;
            SaveDataManager::smTemporaryData.mPlayer.*field = c.temp;
            SaveDataManager::smPermanentData.mPlayer.*field = c.perm;
            if (golden) {
                SaveDataManager::ModifyGoldenVelkarCount(c.delta);
            } else {
                SaveDataManager::ModifyVelkarEssenceCount(c.delta);
            }
            EXPECT_EQ(live, c.wantLive);
            EXPECT_EQ(SaveDataManager::smTemporaryData.mPlayer.*field, c.wantTemp);
            EXPECT_EQ(SaveDataManager::smPermanentData.mPlayer.*field, c.wantPerm);
            // Stops the test on a wrong size, because the first element is read next.
            ASSERT_EQ(mLive.notes.size(), c.notes);
            if (c.notes) {
                EXPECT_EQ(mLive.notes[0].first, c.live);
                EXPECT_EQ(mLive.notes[0].second, c.wantLive);
            }
        }
    }
}

TEST(SaveGameSlotCompletion, SharesAddUpAsTheTablesSay) {
    SaveCompletionTables tables;
    tables.uiHiddenCollectibleTotal = 40;
    tables.uiChallengeCount = 70;
    for (int r = 1; r <= 75; r += 3) tables.abRewardCounts[r] = true;  // 25 rewards counted
    // 174 fills the list, and only the entries 10 and 11 are meant to count. That is why one of
    // them is worth half of its share below.
    tables.costumeRewards.assign(59, 174);
    tables.costumeRewards[0] = 10;
    tables.costumeRewards[5] = 11;
    tables.rewardListA = {20, 21, 22, 23};
    tables.rewardListB = {30};

    struct Case {
        const char* name;
        void (*setup)(SaveGameSlot&);
        uint32_t want;
    };
    // One percent is 100 points, and fractions are dropped at each step. Difficulty 0 is worth
    // 3500 points over 17 sessions (bits 0 to 16), so one session gives 205 points, or 2 percent.
    // The reward states give 125 + 62 + 500 = 687 points, or 6.
    const Case cases[] = {
        // A fresh slot: every challenge at state 2, nothing else.
        {"fresh", [](SaveGameSlot&) {}, 0},
        {"all sessions on difficulty 0", [](SaveGameSlot& s) { s.mData.mGame.auiCompletedLevels[0] = 0x1FFFF; }, 35},
        {"bits above 16 do not count", [](SaveGameSlot& s) { s.mData.mGame.auiCompletedLevels[0] = 0xFFFE0000u; }, 0},
        {"one session on difficulty 0",
         [](SaveGameSlot& s) { s.mData.mGame.auiCompletedLevels[0] = 1; }, 2},  // 205 points
        {"all sessions everywhere",
         [](SaveGameSlot& s) {
             // Difficulty 0 brings 35 of the 50 percent, so the other difficulties together add
             // 15.
             for (uint32_t& c : s.mData.mGame.auiCompletedLevels) c = 0x1FFFF;
         },
         50},
        {"half the hidden collectibles", [](SaveGameSlot& s) { s.mData.mGame.uiVelkarCount = 20; }, 5},
        {"every challenge done",
         [](SaveGameSlot& s) {
             // State 5 counts as done; the state 2 of a fresh slot earns nothing.
             for (uint8_t& st : s.mData.mChallenge.auiState) st = 5;
         },
         20},
        {"every counted reward given",
         [](SaveGameSlot& s) {
             for (uint8_t& f : s.mData.mChallenge.auiRewardFlags) f = 1;
         },
         10},
        {"reward states",
         [](SaveGameSlot& s) {
             s.mData.mChallenge.auiRewardState[10] = 2;  // half of share 5: 125
             s.mData.mChallenge.auiRewardState[20] = 2;  // a quarter of share 6: 62
             s.mData.mChallenge.auiRewardState[30] = 2;  // all of share 7: 500
         },
         6},
        {"everything, capped at 100",
         [](SaveGameSlot& s) {
             // The shares add up to exactly 100: 50 for sessions, 10 for collectibles, 20 for
             // challenges, 10 for rewards given and 2.5 + 2.5 + 5 for the three reward-state
             // shares.
             for (uint32_t& c : s.mData.mGame.auiCompletedLevels) c = 0x1FFFF;
             s.mData.mGame.uiVelkarCount = 40;
             for (uint8_t& st : s.mData.mChallenge.auiState) st = 5;
             for (uint8_t& f : s.mData.mChallenge.auiRewardFlags) f = 1;
             for (uint8_t& r : s.mData.mChallenge.auiRewardState) r = 2;
         },
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveGameSlot slot;
        c.setup(slot);
        EXPECT_EQ(slot.CalculateSavegameCompletion(tables), c.want);
    }
    SaveGameSlot none;
    // The slot does hold progress, so the 0 comes from the empty tables and not from an empty
    // slot.
    none.mData.mGame.uiVelkarCount = 20;
    EXPECT_EQ(none.CalculateSavegameCompletion(SaveCompletionTables()), 0u) << "no tables: no division by zero";
}

}  // namespace
