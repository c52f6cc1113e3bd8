// The challenge manager's tables, progress and save block, on its statics (no manager object:
// changes are applied at once), with a fake node map answering the neighbour questions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace {

// A description record: index, type, limits, gold package.
ChallengeDescArgs ChRecord(uint32_t index, uint32_t type, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t gold = 0) {
    // Words a test does not set stay at 0xFFFFFFFF. The index goes into words 0 and 3 alike, and
    // word 17 takes the gold package, which is 0 unless the caller names one.
    ChallengeDescArgs r;
    for (uint32_t& w : r.auiWords) w = 0xFFFFFFFFu;
    r.auiWords[0] = index;
    r.auiWords[3] = index;
    r.auiWords[6] = type;
    r.auiWords[7] = l1;
    r.auiWords[8] = l2;
    r.auiWords[9] = l3;
    r.auiWords[16] = 0;
    r.auiWords[17] = gold;
    return r;
}

// The node map of a test: each node's links ({index, flags}); nodes are keyed by index and
// whether they are challenges.
std::map<std::pair<uint32_t, bool>, std::vector<ChallengeConnection>> gChLinks;
// Entry 0 is both question and answer: its index and flag bit 0 form the key, so the lookup has to
// come before the loop that overwrites the array. An unknown node returns false and leaves the
// links as they were. Entries past the node's own links become index 255 with flag 1, and links
// beyond the eighth are dropped.
bool ChFakeNeighbors(ChallengeConnection (&links)[8]) {
    const auto it = gChLinks.find({links[0].uiIndex, (links[0].ucFlags & 1) != 0});
    if (it == gChLinks.end()) return false;
    for (ChallengeConnection& l : links) l = ChallengeConnection{255, 1};
    for (size_t i = 0; i < it->second.size() && i < 8; ++i) links[i] = it->second[i];
    return true;
}
// Flag bit 0 marks a challenge, so ChNode(7) and ChPack(7) are two different nodes of the map
// although they share an index.
ChallengeConnection ChNode(uint32_t i, uint8_t more = 0) { return {i, uint8_t(1 | more)}; }
ChallengeConnection ChPack(uint32_t i) { return {i, 0}; }

// Tables and progress are statics shared by the whole test program, so the fixture resets them on
// both sides of a test and lends the manager the fake neighbour function in between.
class ChallengeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChallengeManager::ResetStatics();
        ChallengeManager::spfnGetNeighbors = &ChFakeNeighbors;
        gChLinks.clear();
        GameManager::smNewMenuItems = 0;
    }
    void TearDown() override {
        ChallengeManager::ResetStatics();
        ChallengeManager::spfnGetNeighbors = sDefault;
        gChLinks.clear();
    }
    // Fills the descriptions in one fixed order (rewards, challenges, challenge rewards) and calls
    // ResetData last, so a test begins from reset progress over filled tables. With own left out,
    // no rewards or packages are described.
    static void Load(const std::vector<ChallengeDescArgs>& records, const ChallengeManager::OwnBlock& own = {}) {
        ChallengeManager::smTables.challenges = records;
        ChallengeManager::InitializeRewards(own);
        ChallengeManager::InitializeChallenges(records);
        ChallengeManager::InitializeChallengesReward(own);
        ChallengeManager::ResetData();
    }
    static bool (*sDefault)(ChallengeConnection (&)[8]);
};
// Read during static initialization, before a SetUp has put the fake in, so TearDown can give back
// the pointer the program started with.
bool (*ChallengeManagerTest::sDefault)(ChallengeConnection (&)[8]) = ChallengeManager::spfnGetNeighbors;

// Type 0 limits are multiplied by 100, type 1 limits are kept as given. The raising has to work
// from limit 3 upward: for 2, 1, 3 limit 2 first becomes 3 and then limit 1 becomes 3, while the
// other order would leave limit 1 at 2.
TEST_F(ChallengeManagerTest, LimitsAreScaledAndOrdered) {
    struct Case {
        const char* name;
        uint32_t type, l1, l2, l3;
        uint32_t want[3];
    } cases[] = {
        {"type 6 takes limit 3 for all", 6, 10, 20, 30, {3000, 3000, 3000}},
        {"limit 1 raised to limit 2", 0, 30, 40, 20, {4000, 4000, 2000}},
        {"counts are not scaled", 1, 5, 3, 1, {5, 3, 1}},
        {"limit 2 raised to limit 3", 4, 2, 1, 3, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load({ChRecord(5, c.type, c.l1, c.l2, c.l3)});
        for (uint32_t l = 0; l < 3; ++l) EXPECT_EQ(ChallengeManager::smChallengeDesc[5].auiLimits[l], c.want[l]);
    }
}

// Lower values are better and a limit is inclusive: 3000 still earns medal 3 and 3001 drops to 2.
// A value above the first limit earns nothing, and 0xFFFFFF falls under the same rule.
TEST_F(ChallengeManagerTest, TheMedalRule) {
    const uint32_t limits[3] = {6000, 4500, 3000};
    const struct {
        uint32_t value, medal;
    } cases[] = {{0xFFFFFFu, 0}, {0, 3}, {3000, 3}, {3001, 2}, {4500, 2}, {4501, 1}, {6000, 1}, {6001, 0}};
    for (const auto& c : cases) EXPECT_EQ(ChallengeManager::MedalOf(c.value, limits), c.medal) << c.value;
}

TEST_F(ChallengeManagerTest, ProgressionArgumentsAndInfoLookups) {
    Load({ChRecord(2, 0, 200, 150, 124), ChRecord(3, 1, 9, 5, 2)});
    uint32_t args[3];
    ChallengeManager::smChallengeDesc[2].uiBest = 12345;  // 2 min 3.45 s, within limit 1
    // A type 0 best is held in hundredths of a second: 12345 is 2 x 6000 + 3 x 100 + 45. Limit 1
    // was scaled from 200 to 20000, so the 20001 tried next is one hundredth too slow.
    EXPECT_EQ(ChallengeManager::ProgressionArgs(2, args), 3u);
    EXPECT_EQ(args[0], 2u);
    EXPECT_EQ(args[1], 3u);
    EXPECT_EQ(args[2], 45u);
    ChallengeManager::smChallengeDesc[2].uiBest = 20001;  // no medal: zeros though a best exists
    ChallengeManager::ProgressionArgs(2, args);
    EXPECT_EQ(args[0] + args[1] + args[2], 0u);
    ChallengeManager::smChallengeDesc[3].uiBest = 4;
    EXPECT_EQ(ChallengeManager::ProgressionArgs(3, args), 1u);
    EXPECT_EQ(args[0], 4u);

    // The record gets its own index so that a search reaching it would match and overwrite the 77.
    // The unchanged 77 also shows that a failed lookup leaves the info as it was.
    ChallengeManager::smChallengeDesc[69].uiIndex = 69;
    ChallengeInfo info;
    info.uiTarget = 77;
    ChallengeManager::GetChallengeInfo(69, info);
    EXPECT_EQ(info.uiTarget, 77u) << "record 69 is never found";
    ChallengeManager::GetChallengeInfo(3, info);
    EXPECT_EQ(info.uiIndex, 3u);
    EXPECT_EQ(info.auiLimits[0], 9u);

    EXPECT_TRUE(ChallengeManager::IsCompletedCostume(12)) << "a costume not in the map";
    ChallengeManager::smTables.costumeMap = {{12, 40}};
    EXPECT_FALSE(ChallengeManager::IsCompletedCostume(12));
    ChallengeManager::smChallengeRewardDesc[40].uiState = 2;
    EXPECT_TRUE(ChallengeManager::IsCompletedCostume(12));
}

TEST_F(ChallengeManagerTest, APackageListedTwiceKeepsTheFirstAndBadRowsAreRefused) {
    ChallengeManager::OwnBlock own;
    own.challengeRewards = {{20, 0xFFFFFFFFu, 0}, {21, 0xFFFFFFFFu, 0}};
    ChallengeManager::ChallengeRewardPackageDescArgs first, second;
    first.uiPackage = 7;
    first.rewards = {20, 300};
    second.uiPackage = 8;
    second.rewards = {20, 21};
    own.packages = {first, second};
    Load({}, own);
    EXPECT_EQ(ChallengeManager::smChallengeRewardDesc[20].uiPackage, 7u);
    EXPECT_EQ(ChallengeManager::smChallengeRewardDesc[21].uiPackage, 8u);

    // The own block as data: a reward row out of range and a type out of range are refused, a
    // name longer than 31 characters is cut.
    tools::ParamBlockBuilder b(28);
    std::vector<size_t> at = b.List(12, 4, 56);
    const uint32_t rows[4][2] = {{0, 0}, {5, 2}, {76, 2}, {6, 13}};  // {reward, type}; row 0 skipped
    // Field offsets count from at[i] + 12: type at 8, reward at 16, name offset at 32. Row 0 is
    // passed over, reward 76 and type 13 are out of range, so row 1 with reward 5 is the one kept.
    for (uint32_t i = 0; i < 4; ++i) {
        b.U32(at[i] + 12 + 8, rows[i][1]);
        b.U32(at[i] + 12 + 16, rows[i][0]);
    }
    const size_t text = b.Size();
    b.Text(text, std::string(40, 'N'), 44);
    b.SelfOffset(at[1] + 12 + 32, text);
    std::vector<uint8_t> block = b.Bytes();
    // The size word put in front counts itself, hence the + 4. Its two low bytes are written and
    // the rest set to 0, which holds while the block is below 65536 bytes.
    const uint32_t size = uint32_t(block.size() + 4);
    block.insert(block.begin(), {uint8_t(size), uint8_t(size >> 8), 0, 0});
    ChallengeManager::OwnBlock parsed;
    ASSERT_TRUE(ChallengeManager::ParseOwnBlock(block.data(), block.size(), parsed));
    ASSERT_EQ(parsed.rewards.size(), 1u);
    EXPECT_EQ(parsed.rewards[0].uiReward, 5u);
    EXPECT_EQ(std::string(parsed.rewards[0].szName), std::string(31, 'N'));
    // A count running past the block is refused.
    block[15] = 0xFF;
    EXPECT_FALSE(ChallengeManager::ParseOwnBlock(block.data(), block.size(), parsed));
}

// Challenge 1 reaching status 5 sets off a chain: its gold package 7 goes to state 2 and takes
// rewards 20 and 21 with it, then package 9, linked to 7, follows.
TEST_F(ChallengeManagerTest, GoldSpreadsThroughItsPackageAndNeighbours) {
    ChallengeManager::OwnBlock own;
    own.challengeRewards = {{20, 0xFFFFFFFFu, 0}, {21, 0xFFFFFFFFu, 0}};
    ChallengeManager::ChallengeRewardPackageDescArgs gold, beside, blocked;
    gold.uiPackage = 7;
    gold.uiType = 2;
    gold.rewards = {20, 21};
    beside.uiPackage = 9;
    beside.uiType = 3;
    blocked.uiPackage = 22;
    blocked.uiType = 0;
    own.packages = {gold, beside, blocked};
    Load({ChRecord(1, 0, 6, 4, 3, 7)}, own);
    // Challenge 1 and package 22 are linked in both directions, so 22 does not stay at state 1 for
    // want of a connection.
    gChLinks[{1, true}] = {ChPack(22)};
    gChLinks[{22, false}] = {ChNode(1)};
    gChLinks[{7, false}] = {ChPack(9)};
    gChLinks[{9, false}] = {ChPack(7)};
    ChallengeManager::HandleSetChallengeState(1, 5, 9);
    EXPECT_EQ(ChallengeManager::smChallengeDesc[1].uiStatus, 5u);
    EXPECT_EQ(ChallengeManager::smChallengeRewardPackageDesc[7].uiState, 2u);
    EXPECT_EQ(ChallengeManager::smChallengeRewardDesc[20].uiState, 2u);
    EXPECT_EQ(ChallengeManager::smChallengeRewardDesc[21].uiState, 2u);
    EXPECT_EQ(ChallengeManager::smChallengeRewardPackageDesc[9].uiState, 2u) << "type 3 beside the type-2 package";
    EXPECT_EQ(ChallengeManager::smChallengeRewardPackageDesc[22].uiState, 1u) << "node 22 never unlocks";
    EXPECT_NE(ChallengeManager::smChallengeDesc[1].ucFlags & 0x04, 0) << "mark flag";
}

// Package 3 has two neighbours, 2 and 4. Unlocking 2 is enough to unlock it while 4 is still at
// state 1, and 4 is not unlocked in turn.
TEST_F(ChallengeManagerTest, AType3PackageIgnoresItsType4NeighbourAndAType0UnlockChecksNothing) {
    ChallengeManager::OwnBlock own;
    ChallengeManager::ChallengeRewardPackageDescArgs p2, p3, p4, p0;
    p2.uiPackage = 2;
    p2.uiType = 2;
    p3.uiPackage = 3;
    p3.uiType = 3;
    p4.uiPackage = 4;
    p4.uiType = 4;
    p0.uiPackage = 5;
    p0.uiType = 0;
    own.packages = {p2, p3, p4, p0};
    Load({}, own);
    gChLinks[{3, false}] = {ChPack(2), ChPack(4)};
    gChLinks[{2, false}] = {ChPack(3)};
    gChLinks[{5, false}] = {ChPack(3)};
    ChallengeManager::HandleSetChallengeRewardPackageState(5, 2, 0);
    EXPECT_EQ(ChallengeManager::smChallengeRewardPackageDesc[3].uiState, 1u) << "a type-0 unlock checks nothing";
    ChallengeManager::HandleSetChallengeRewardPackageState(2, 2, 0);
    EXPECT_EQ(ChallengeManager::smChallengeRewardPackageDesc[3].uiState, 2u);
    EXPECT_EQ(ChallengeManager::smChallengeRewardPackageDesc[4].uiState, 1u);
}

TEST_F(ChallengeManagerTest, TheSameStatusWithoutForceDoesNothingAtAll) {
    Load({ChRecord(4, 0, 6, 4, 3)});
    ChallengeManager::HandleSetChallengeState(4, 3, 0);
    const uint8_t tag = ChallengeManager::smChallengeDesc[4].ucChangeTag;
    GameManager::smNewMenuItems = 0;
    // A marker: the status is already 3, so a save would turn this 1 into a 3. It must survive the
    // call with 0x08 and give way to the one with 0x02, the force flag.
    SaveDataManager::smPermanentData.mChallenge.auiState[4] = 1;
    ChallengeManager::HandleSetChallengeState(4, 3, 0x08);
    EXPECT_EQ(ChallengeManager::smChallengeDesc[4].ucChangeTag, tag);
    EXPECT_EQ(GameManager::smNewMenuItems, 0u);
    EXPECT_EQ(ChallengeManager::smChallengeDesc[4].ucFlags & 0x04, 0) << "no mark";
    EXPECT_EQ(SaveDataManager::smPermanentData.mChallenge.auiState[4], 1u) << "no save";
    ChallengeManager::HandleSetChallengeState(4, 3, 0x02);
    EXPECT_EQ(SaveDataManager::smPermanentData.mChallenge.auiState[4], 3u) << "forced: applied and saved";
}

TEST_F(ChallengeManagerTest, RewardsOwnedAndTheEssenceThreshold) {
    ChallengeManager::OwnBlock own;
    ChallengeManager::RewardDescArgs r;
    r.uiReward = 10;
    r.uiType = 2;
    r.uiPriceCode = 150;
    r.uiTabKind = 1;
    own.rewards = {r};
    Load({}, own);
    ChallengeManager::HandleSetRewarded(10, false);
    EXPECT_EQ(ChallengeManager::smRewardDesc[10].ucFlags & 3, 0);
    EXPECT_EQ(ChallengeManager::smRewardTypesStatus[2].uiUnlocked, 0u) << "nothing applied";
    ChallengeManager::HandleSetRewarded(10, true);
    EXPECT_TRUE(ChallengeManager::IsRewardOwned(10));
    EXPECT_EQ(ChallengeManager::smRewardTypesStatus[2].uiUnlocked, 1u);
    ChallengeManager::HandleSetRewarded(10, false);
    EXPECT_FALSE(ChallengeManager::IsRewardOwned(10));

    // 123 is neither of the expected results, so the fall has to write the 0 itself. On the rise,
    // the one loaded reward costs 150 and is unowned again after the call above.
    uint32_t threshold = 123;
    ChallengeManager::CheckAvailability(100, 90, false, threshold);
    EXPECT_EQ(threshold, 0u) << "a fall zeroes the threshold";
    ChallengeManager::CheckAvailability(90, 120, false, threshold);
    EXPECT_EQ(threshold, 150u) << "the next price above the count";
}

TEST_F(ChallengeManagerTest, TheSaveBlockRoundTripsThroughTheImage) {
    Load({ChRecord(1, 0, 6, 4, 3), ChRecord(68, 1, 5, 3, 1)});
    // Neighbouring entries differ in both status and best, so a shifted or swapped entry shows. At
    // 70 challenges a status comes up 14 times, and 42 completed ones are three statuses' worth.
    for (uint32_t i = 0; i < ChallengeManager::kChallengeCount; ++i) {
        ChallengeManager::smChallengeDesc[i].uiStatus = 1 + i % 5;
        ChallengeManager::smChallengeDesc[i].uiBest = i * 1000 + 7;
    }
    for (uint32_t i = 0; i < 174; ++i) ChallengeManager::smChallengeRewardDesc[i].uiState = i % 3;
    // The mask 0x1D leaves bit 1 clear, so the round trip is tried on bits 0, 2, 3 and 4.
    for (uint32_t i = 0; i < ChallengeManager::kRewardCount; ++i) ChallengeManager::smRewardDesc[i].ucFlags = uint8_t(i & 0x1D);
    AllGameSaveData all;
    ChallengeManager::GetDataToSave(all.mChallenge);
    EXPECT_EQ(all.mChallenge.GetCompletedChallengesCount(), 42u);
    SaveGameData image;
    image.aSlots[0].uiEmpty = 0;
    image.aSlots[0].mData = all;
    std::vector<uint8_t> bytes(savelayout::kImageSize);
    SerialiseSaveGameData(image, bytes.data());
    SaveGameData parsed;
    SaveParseReport report;
    ASSERT_EQ(ParseSaveGameData(bytes.data(), bytes.size(), parsed, &report), kSaveParse_Ok);
    ASSERT_FALSE(report.abSlotDamaged[0]);
    // Wipes the live progress so that what is compared below comes from the parsed image and not
    // from the values set above.
    ChallengeManager::ResetData();
    ChallengeManager::SetLoadedData(parsed.aSlots[0].mData.mChallenge, false);
    for (uint32_t i = 0; i < ChallengeManager::kChallengeCount; ++i) {
        EXPECT_EQ(ChallengeManager::smChallengeDesc[i].uiStatus, 1 + i % 5) << i;
        EXPECT_EQ(ChallengeManager::smChallengeDesc[i].uiBest, i * 1000 + 7) << i;
    }
    for (uint32_t i = 0; i < 174; ++i) {
        // A stored state 0 comes back as 1, so 0, 1, 2 are read as 1, 1, 2.
        EXPECT_EQ(ChallengeManager::smChallengeRewardDesc[i].uiState, std::max<uint32_t>(i % 3, 1)) << i;
    }
    for (uint32_t i = 0; i < ChallengeManager::kRewardCount; ++i) EXPECT_EQ(ChallengeManager::smRewardDesc[i].ucFlags, i & 0x1D) << i;
}

}  // namespace
