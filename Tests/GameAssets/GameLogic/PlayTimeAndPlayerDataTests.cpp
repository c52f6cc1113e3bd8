// Play-time clocks and the player data's combos, emblems and checkpoint rollback.
#include <gtest/gtest.h>

#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"

namespace {

// Drives the static play-time clocks and the static player record through their functions, then
// reads the fields back. Nothing here is an instance, so state written by one test is still there
// for the next: the player tests open with ResetStatics, and those that move the clock or enable
// counting undo it at the end. The combo test joins the two halves, because combos are timed
// against the play-time clock.
TEST(TimeStamp, ClocksCarryIntoMinutesAndHours) {
    struct Case {
        const char* szName;
        TimeStampTime start;
        float dt;
        TimeStampTime expected;
    };
    // Carries run upwards: 59.5 s + 1 s gives 60.5 s, so 0.5 s stay and minute 59 becomes 60,
    // which becomes hour 1, minute 0. With the hours at their 32-bit maximum a carry would wrap
    // them to 0, so the minutes are left at 60 instead.
    const Case cases[] = {
        {"130 s from zero", {0, 0, 0.0f}, 130.0f, {0, 2, 10.0f}},
        {"0:59:59.5 + 1 s", {0, 59, 59.5f}, 1.0f, {1, 0, 0.5f}},
        {"hours stopped at 0xFFFFFFFF", {0xFFFFFFFFu, 59, 30.0f}, 60.0f, {0xFFFFFFFFu, 60, 30.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        TimeStampTime t = c.start;
        TimeStamp::Advance(t, c.dt);
        EXPECT_EQ(t.uiHours, c.expected.uiHours);
        EXPECT_EQ(t.uiMinutes, c.expected.uiMinutes);
        EXPECT_NEAR(t.fSeconds, c.expected.fSeconds, 1e-4f);
    }
}

// Count moves both clocks only when smbCalculateTime is set and no busy flag is held, so each
// condition is tried alone before the call that gets through.
TEST(TimeStamp, NothingAdvancesWhileBusyOrOff) {
    TimeStamp::smPlayTime = {0, 0, 0.0f};
    TimeStamp::smLevelTime = {0, 0, 0.0f};
    TimeStamp::smbCalculateTime = false;
    TimeStamp::Count(5.0f);
    EXPECT_EQ(TimeStamp::smPlayTime.fSeconds, 0.0f);
    TimeStamp::smbCalculateTime = true;
    // The returned value is needed to take the flag off again; if it stayed, the last Count would
    // find the game still busy.
    const uint32_t busy = GameStateManager::AddBusyFlag(kBusyFlag_Movie);
    TimeStamp::Count(5.0f);
    EXPECT_EQ(TimeStamp::smPlayTime.fSeconds, 0.0f);
    EXPECT_EQ(TimeStamp::smLevelTime.fSeconds, 0.0f);
    GameStateManager::RemoveBusyFlag(busy);
    TimeStamp::Count(5.0f);
    // Exactly 5, not 15: time refused by the two earlier calls is dropped, not made up later.
    EXPECT_EQ(TimeStamp::smPlayTime.fSeconds, 5.0f);
    EXPECT_EQ(TimeStamp::smLevelTime.fSeconds, 5.0f);
    TimeStamp::smbCalculateTime = false;
}

TEST(PlayerData, CombosLastWhileHitsComeWithinTheMaximumPause) {
    PlayerData::ResetStatics();
    PlayerData::smfMaxTimeToHit = 2.0f;
    // Writes the clock directly, so the combo timing doesn't depend on Count or its conditions.
    auto at = [](float seconds) { TimeStamp::smPlayTime = {0, 0, seconds}; };
    at(10.0f);
    PlayerData::NewHit(1, 0);
    at(11.5f);
    PlayerData::NewHit(1, 0);
    EXPECT_EQ(PlayerData::GetCurrentCombo(0), 2u);
    // 2.5 s after the hit at 11.5, over the maximum of 2: this hit starts a new combo at 1 instead
    // of making 3.
    at(14.0f);
    PlayerData::NewHit(1, 0);
    EXPECT_EQ(PlayerData::GetCurrentCombo(0), 1u);
    // No hit comes after 14.0, so the getter itself has to compare the clock with the last hit and
    // report 0.
    at(16.5f);
    EXPECT_EQ(PlayerData::GetCurrentCombo(0), 0u);
    TimeStamp::smPlayTime = {0, 0, 0.0f};
}

TEST(PlayerData, EmblemsCountOnceAndAFullSetEndsItsSearch) {
    PlayerData::ResetStatics();
    ASSERT_TRUE(PlayerData::AddPresentEmblem(7));
    ASSERT_TRUE(PlayerData::AddPresentEmblem(307));  // same first slot: probes on
    EXPECT_FALSE(PlayerData::AddPresentEmblem(7));
    // Of three calls only the first counts: the second finds 307 already collected, and 99 was
    // never added.
    PlayerData::CollectVelkarEmblem(307);
    PlayerData::CollectVelkarEmblem(307);
    PlayerData::CollectVelkarEmblem(99);  // not present
    EXPECT_EQ(PlayerData::smuiCollectedVelkarEmblemsInSession, 1u);
    EXPECT_TRUE(PlayerData::IsEmblemCollected(307));
    EXPECT_FALSE(PlayerData::IsEmblemCollected(7));
    // A full table: an absent key is looked for at most once per slot.
    PlayerData::ResetStatics();
    // The keys are multiples of 3, so 1 is absent while no slot is free. A probe that stopped only
    // at an empty slot would never end here.
    for (uint32_t k = 0; k < PlayerData::kEmblemCapacity; ++k) ASSERT_TRUE(PlayerData::AddPresentEmblem(k * 3));
    EXPECT_FALSE(PlayerData::AddPresentEmblem(1));
    PlayerData::CollectVelkarEmblem(1);
    EXPECT_EQ(PlayerData::smuiCollectedVelkarEmblemsInSession, 0u);
}

TEST(PlayerData, ACheckpointRollbackKeepsGoldenAndDeathCounts) {
    PlayerData::ResetStatics();
    PlayerData::AddPresentEmblem(5);
    PlayerData::smuiGoldenVelkarCount = 3;
    PlayerData::smuiDeathCount = 1;
    PlayerData::smuiVelkarEssenceCount = 40;
    PlayerData::smPlayerSpecificData[0].iCheckpointHealth = 80;
    PlayerSaveData saved;
    // The later changes to the live values must not reach this snapshot, since it is loaded twice
    // below.
    PlayerData::GetDataToSave(saved);
    EXPECT_EQ(saved.uiEmblemCount, 1u);
    // The save keeps the table's slot layout: with no collision, key 5 sits in its first slot, the
    // key modulo the capacity.
    EXPECT_EQ(saved.auiEmblemKeys[5 % PlayerData::kEmblemCapacity], 5u);
    EXPECT_EQ(saved.aiCheckpointHealth[0], 80);
    PlayerData::smuiGoldenVelkarCount = 5;
    PlayerData::smuiDeathCount = 4;
    PlayerData::smuiVelkarEssenceCount = 55;
    PlayerData::smPlayerSpecificData[0].iCheckpointHealth = 20;
    // With true, essence and health return to 40 and 80, while the golden and death counts keep
    // their newer 5 and 4. The second load, with false, brings those back to 3 and 1 as well.
    PlayerData::SetLoadedData(saved, true);
    EXPECT_EQ(PlayerData::smuiGoldenVelkarCount, 5u);
    EXPECT_EQ(PlayerData::smuiDeathCount, 4u);
    EXPECT_EQ(PlayerData::smuiVelkarEssenceCount, 40u);
    EXPECT_EQ(PlayerData::smPlayerSpecificData[0].iCheckpointHealth, 80);
    PlayerData::SetLoadedData(saved, false);
    EXPECT_EQ(PlayerData::smuiGoldenVelkarCount, 3u);
    EXPECT_EQ(PlayerData::smuiDeathCount, 1u);
}

TEST(PlayerData, NoHeroWithoutAControlledUniverse) {
    PlayerData::ResetStatics();
    EXPECT_EQ(PlayerData::GetObjControlled(), kInvalidGameObjHandle);
    EXPECT_EQ(PlayerData::GetCameraLenseID(3), 0xFFFFFFFFu);
}

// The named accessors and the record's raw fields share storage. Three different bone values show
// which word each setter writes, so a swap of two words would fail.
TEST(PlayerData, NamedWordsAreTheRecordsWords) {
    PlayerData::ResetStatics();
    EXPECT_EQ(PlayerData::GetSenseObject(1), kInvalidGameObjHandle) << "word 9 starts at -1";
    EXPECT_EQ(PlayerData::GetHeroAimBone(0), PlayerData::kNoBone);
    PlayerData::SetHeroCarryBone(1, 7);
    PlayerData::SetHeroAimBone(1, 8);
    PlayerData::SetHeroAimTipBone(1, 9);
    PlayerData::SetSenseObject(1, 0x1234);
    const PlayerData::PlayerSpecificData& r = PlayerData::smPlayerSpecificData[1];
    EXPECT_EQ(r.auiHeroWords[0], 7u);
    EXPECT_EQ(r.auiHeroWords[1], 8u);
    EXPECT_EQ(r.auiHeroWords[2], 9u);
    // The sense object lives in a signed field, so its starting -1 reads back as the invalid
    // handle.
    EXPECT_EQ(r.iHeroIndex, 0x1234);
    EXPECT_EQ(PlayerData::GetSenseObject(1), 0x1234u);
    // Out of range: nothing written, the none values read.
    PlayerData::SetSenseObject(5, 1);
    EXPECT_EQ(PlayerData::GetSenseObject(5), kInvalidGameObjHandle);
    EXPECT_EQ(PlayerData::GetHeroCarryBone(5), PlayerData::kNoBone);
    PlayerData::ResetStatics();
}

}  // namespace
