// The game manager's statics: the save record both ways, a new game, the hidden-collectible set,
// the session and act tables read from level-data blocks, session completion and the death guard.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Tools/Lib/SaveGolden/SaveImageGolden.h"

namespace {

// Checks GameManager through its static members, which the tests set and read directly, so the
// fixture resets them before and after each test. Session, act and level-transition tables are
// built as byte blocks, handed to SetDataTables or ParseSessionTable, and then queried by
// checkpoint, session or level. Calls that would leave GameManager go to function hooks, replaced
// here by lambdas that read or write variables at namespace scope. Busy flags taken by a respawn
// live in GameStateManager, so they need a release of their own when a test ends.
class GameManagerTest : public ::testing::Test {
protected:
    void SetUp() override { GameManager::ResetStatics(); }
    void TearDown() override {
        // The handles are read before ResetStatics runs. The entries they name belong to
        // GameStateManager, so a flag left here would keep the game busy for the tests that
        // follow.
        for (uint32_t* f : {&GameManager::smuiBusyFlagKillHero, &GameManager::smuiBusyFlagRestart,
                            &GameManager::smuiBusyFlagRespawn}) {
            if (*f != GameManager::kNoHandle) GameStateManager::RemoveBusyFlag(*f);
        }
        GameManager::ResetStatics();
    }
};

// A level-data block: size word, 8 spare bytes, the array header at 12, the table after it.
struct BlockBuilder {
    // Sixteen zero bytes cover the size word, the spare bytes and the header at 12, so Put16 can
    // write the header before the block has grown.
    std::vector<uint8_t> b = std::vector<uint8_t>(16, 0);
    // Writes little-endian and grows the block when needed: a word at 28 in a 16-byte block first
    // extends it to 32 bytes.
    void Put32(size_t at, uint32_t v) {
        if (b.size() < at + 4) b.resize(at + 4, 0);
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    }
    // Unlike Put32 this does not grow the block, so both bytes must already exist.
    void Put16(size_t at, uint32_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    }
    // A table of `count` elements of `stride` bytes at `table`, its header at `header`.
    void Array(size_t header, size_t table, uint32_t count, uint32_t stride) {
        // The offset counts from the header, not from the start of the block: a header at 12 and a
        // table at 16 store 4.
        Put16(header, uint32_t(table - header));
        Put16(header + 2, count);
        // The stride sits in the table's first word, in front of the element fields, which is why
        // the resize below adds 4 bytes to count * stride.
        Put32(table, stride);
        if (b.size() < table + count * stride + 4) b.resize(table + count * stride + 4, 0);
    }
    // Must come last, because the Put32 and Array calls can still change the size recorded in the
    // first word.
    void Finish() { Put32(0, uint32_t(b.size())); }
};

// Sessions 0..n-1 starting at the given checkpoints (no hidden collectibles).
std::vector<uint8_t> SessionBlock(const std::vector<int32_t>& firstCheckpoints) {
    BlockBuilder w;
    const size_t table = 16;
    const uint32_t stride = 32;
    w.Array(12, table, uint32_t(firstCheckpoints.size()), stride);
    for (size_t i = 0; i < firstCheckpoints.size(); ++i) {
        const size_t e = table + i * stride;
        // Field offsets count from table + i * stride: the session number is at 12 and its first
        // checkpoint at 20. For session 1 with a stride of 32 they land at bytes 60 and 68 of the
        // block.
        w.Put32(e + 12, uint32_t(i));
        w.Put32(e + 20, uint32_t(firstCheckpoints[i]));
        // Both halves stay 0, which leaves the session without hidden collectibles.
        w.Put16(e + 24, 0);
        w.Put16(e + 26, 0);
        w.Put32(e + 28, uint32_t(100 + i));
    }
    w.Finish();
    return w.b;
}

TEST_F(GameManagerTest, IsRegisteredUnderItsName) { EXPECT_EQ(GLGetLogicFn("GameManager"), &GLInstanciateGameManager); }

TEST_F(GameManagerTest, SaveRecordGoesBothWaysAndCheckpointOnlyChangesNothing) {
    const GameManagerSaveData saved = savegolden::KnownState().aSlots[0].mData.mGame;
    // The fixture has just reset the statics, so reading back a record equal to a default one
    // proves that this load wrote nothing.
    GameManager::SetLoadedData(saved, true);
    GameManagerSaveData fresh;
    GameManager::GetDataToSave(fresh);
    EXPECT_TRUE(fresh == GameManagerSaveData()) << "checkpointOnly leaves every static alone";

    GameManager::SetLoadedData(saved, false);
    GameManagerSaveData back;
    GameManager::GetDataToSave(back);
    // Record times beyond the 17 sessions are not carried.
    GameManagerSaveData want = saved;
    // The save record has more slots than there are sessions, so entries 17 to 19 come back as
    // defaults. Blanking them in the expected copy lets the whole record be compared at once.
    for (size_t i = 17; i < 20; ++i) want.aRecords[i] = LevelRatingStatistics();
    EXPECT_TRUE(back == want);
}

TEST_F(GameManagerTest, NewGameClearsAllSeventeenRecordTimes) {
    // Every slot gets a non-zero time first, so a clear that stopped short of the last session
    // would show.
    for (uint32_t i = 0; i < GameManager::kSessionCount; ++i) GameManager::smbRecords[i] = {1, 2, 3.0f};
    // 0x1FFFF has bits 0 to 16 set, one for each of the 17 sessions.
    GameManager::smCompletedLevels[0] = 0x1FFFF;
    GameManager::smuiVelkarCollectedCount = 1;
    GameManager::smVelkarCollected[3] = 3;
    GameManager::NewGame();
    for (uint32_t i = 0; i < GameManager::kSessionCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(GameManager::smbRecords[i] == LevelRatingStatistics());
    }
    EXPECT_EQ(GameManager::smCompletedLevels[0], 0u);
    // An empty slot of the collectible set holds 0xFFFFFFFF, not 0, so clearing the set is not a
    // plain zero fill.
    EXPECT_EQ(GameManager::smVelkarCollected[3], 0xFFFFFFFFu);
    // Not everything starts at zero in a new game: the difficulty becomes 1 and the first
    // preferred costume 8.
    EXPECT_EQ(GameManager::smuiGameplayDifficulty, 1u);
    EXPECT_EQ(GameManager::smPreferredCostume[0], 8u);
    EXPECT_EQ(GameManager::smCostumesViewed[1], 1u) << "costume 8 marked viewed";
}

TEST_F(GameManagerTest, HiddenCollectibleSetProbesAsItShould) {
    EXPECT_FALSE(GameManager::IsVelkarCollected(7));
    EXPECT_EQ(GameManager::smuiLastProbeCount, 0u) << "an empty set is not probed";
    // Filling every slot leaves no empty one to end a search, so a miss has to stop at a bound.
    // For key 7 that happens after 200 probes.
    for (uint32_t i = 0; i < GameManager::kVelkarSlots; ++i) GameManager::smVelkarCollected[i] = 1000 + i;
    GameManager::smuiVelkarCollectedCount = 200;
    EXPECT_FALSE(GameManager::IsVelkarCollected(7));
    EXPECT_EQ(GameManager::smuiLastProbeCount, 200u);
    // Key 1005 was written straight into slot 5 without an insert, and the search still has to
    // reach it.
    EXPECT_TRUE(GameManager::IsVelkarCollected(1000 + 5));
}

TEST_F(GameManagerTest, CheckpointSessionsAndActsFromTheTables) {
    const std::vector<uint8_t> sessions = SessionBlock({2, 10, 20, 30});
    BlockBuilder acts;
    acts.Array(12, 16, 3, 20);
    const int32_t actStarts[3] = {2, 20, 150};
    for (uint32_t i = 0; i < 3; ++i) {
        // An act element is 20 bytes apart from the next and holds its number at 12 and its first
        // checkpoint at 16.
        acts.Put32(16 + i * 20 + 12, i);
        acts.Put32(16 + i * 20 + 16, uint32_t(actStarts[i]));
    }
    acts.Finish();
    GameManager::SetDataTables(sessions.data(), sessions.size(), acts.b.data(), acts.b.size(), nullptr, 0);
    ASSERT_EQ(GameManager::smSessions.size(), 4u);
    struct Case {
        int32_t checkpoint;
        int32_t session;
    };
    // A checkpoint belongs to the last session that starts at or before it: 19 gives session 1, as
    // 10 <= 19 < 20. From the last start in the table, 30, the answer is 16, the final session,
    // and not row 3. Checkpoint 1 lies before the first start and 179 is past the end at 178, so
    // both give -1.
    const Case cases[] = {{179, -1}, {178, 16}, {500, -1}, {1, -1}, {2, 0}, {9, 0}, {10, 1}, {19, 1}, {29, 2}, {30, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkpoint);
        EXPECT_EQ(GameManager::GetCheckpointSession(c.checkpoint), c.session);
    }
    // Acts 0, 1 and 2 start in sessions 0, 2 and 16: a session's act is the one before the first
    // act that starts later.
    const int32_t acts2[][2] = {{-1, -1}, {17, -1}, {0, 0}, {1, 0}, {2, 1}, {15, 1}, {16, 2}};
    // Session 15 still gives act 1, because act 2 begins only in session 16. Sessions -1 and 17
    // lie outside 0 to 16 and give -1.
    for (const auto& c : acts2) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(GameManager::GetSessionAct(c[0]), c[1]);
    }
}

TEST_F(GameManagerTest, TablesRunningPastTheirBlockAreRefused) {
    std::vector<uint8_t> sessions = SessionBlock({2, 10});
    struct Case {
        const char* name;
        size_t keep;
        size_t patchAt;
        uint16_t patch;
    };
    // The intact block has 84 bytes: 16 before the table, 64 for two elements and 4 more. Cutting
    // 10 leaves 74, inside the last element, while the size word still says 84, so the length
    // passed in must bound the reads. A count of 50 would need 1600 bytes, an offset of 0xFFF0
    // points far past the end, and 13 bytes stop inside the header.
    const Case cases[] = {
        {"cut in the last element", sessions.size() - 10, 0, 0},
        {"count too large", sessions.size(), 14, 50},
        {"offset out of the block", sessions.size(), 12, 0xFFF0},
        {"header only", 13, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b(sessions.begin(), sessions.begin() + c.keep);
        // A patchAt of 0 means no patch; the rows that do patch change the header's offset at 12
        // or its count at 14.
        if (c.patchAt) {
            b[c.patchAt] = uint8_t(c.patch);
            b[c.patchAt + 1] = uint8_t(c.patch >> 8);
        }
        std::vector<GameSessionInfo> out;
        EXPECT_FALSE(GameManager::ParseSessionTable(b.data(), b.size(), out));
    }
    // The untouched block must still parse, which shows that the refusals above come from the
    // damage and not from the block's layout.
    std::vector<GameSessionInfo> out;
    EXPECT_TRUE(GameManager::ParseSessionTable(sessions.data(), sessions.size(), out));
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(GameManagerTest, CompletingWithoutASessionChangesNothing) {
    GameManager::smuiCurrentGameSession = -1;
    // Difficulty 2 would mark all three words if the session were valid, so any write despite
    // session -1 would be seen.
    GameManager::smiLowestDifficultyInSession = 2;
    GameManager::CompleteCurrentGameSession();
    for (uint32_t d = 0; d < 3; ++d) EXPECT_EQ(GameManager::smCompletedLevels[d], 0u);

    GameManager::smuiCurrentGameSession = 4;
    // Completion counts for the lowest difficulty played and those below it. Session 4 sets bit 4,
    // 0x10, in the words of difficulties 0 and 1 and leaves that of 2 alone.
    GameManager::smiLowestDifficultyInSession = 1;
    GameManager::CompleteCurrentGameSession();
    EXPECT_EQ(GameManager::smCompletedLevels[0], 0x10u);
    EXPECT_EQ(GameManager::smCompletedLevels[1], 0x10u);
    EXPECT_EQ(GameManager::smCompletedLevels[2], 0u);
}

// Kept at namespace scope so that the hook, a lambda without captures, can return the time the
// current case has set.
LevelRatingStatistics sLevelTime;

// The session's record time takes the level time just achieved when that is longer, as the
// game keeps it; a record of 0 (a new game's) takes any time.
TEST_F(GameManagerTest, TheRecordTimeTakesALongerLevelTime) {
    GameManager::spfnGetLevelTime = [] { return sLevelTime; };
    GameManager::smuiCurrentGameSession = 3;
    GameManager::smiLowestDifficultyInSession = 0;
    struct Case {
        const char* name;
        LevelRatingStatistics time;
        LevelRatingStatistics record;  // after the completion
    };
    // The rows depend on their order, since each starts from the record the previous one left. In
    // the last row 0:59:3600.5 is 7140.5 seconds and beats 1:00:00.25, which is 3600.25, so
    // comparing hours first would give the wrong answer.
    const Case cases[] = {
        {"first completion over a record of 0", {0, 2, 10.5f}, {0, 2, 10.5f}},
        {"a shorter time keeps the record", {0, 1, 59.0f}, {0, 2, 10.5f}},
        {"the same time keeps the record", {0, 2, 10.5f}, {0, 2, 10.5f}},
        {"a longer time takes it", {1, 0, 0.25f}, {1, 0, 0.25f}},
        {"the total in seconds decides", {0, 59, 3600.5f}, {0, 59, 3600.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sLevelTime = c.time;
        GameManager::CompleteCurrentGameSession();
        const LevelRatingStatistics& r = GameManager::smbRecords[3];
        EXPECT_EQ(r.uiHours, c.record.uiHours);
        EXPECT_EQ(r.uiMinutes, c.record.uiMinutes);
        EXPECT_EQ(r.fSeconds, c.record.fSeconds);
    }
    // The other sessions' records must stay at 0, as only the current session may be written.
    for (uint32_t s = 0; s < GameManager::kSessionCount; ++s) {
        if (s != 3) EXPECT_EQ(GameManager::smbRecords[s].fSeconds, 0.0f) << "session " << s;
    }
}

TEST_F(GameManagerTest, ASecondKillDuringARespawnReturnsAtOnce) {
    GameManager::Respawn(nullptr, true);
    const uint32_t respawn = GameManager::smuiBusyFlagRespawn;
    // Asserted first, because the comparison with KillHero's result would mean little if no busy
    // flag had been taken.
    ASSERT_NE(respawn, GameManager::kNoHandle);
    EXPECT_EQ(GameManager::smuiSpawnStatus, GameManager::kSpawn_Respawning);
    // While a respawn is under way KillHero hands back the respawn's handle, takes no busy flag of
    // its own and leaves the spawn status as it was.
    EXPECT_EQ(GameManager::KillHero(nullptr), respawn);
    EXPECT_EQ(GameManager::smuiSpawnStatus, GameManager::kSpawn_Respawning);
    EXPECT_EQ(GameManager::smuiBusyFlagKillHero, GameManager::kNoHandle);
}

// The arguments of the last reload call in the order level, loading screen, outro.
uint32_t sReloaded[3];
// The menu passed to the front-screen hook; the test sets it to 0 first, so 0 means the hook has
// not been called.
uint32_t sFrontscreen;

TEST_F(GameManagerTest, LevelCompletedFollowsTheLevelTransitionTable) {
    BlockBuilder w;
    w.Array(12, 16, 2, 32);
    const int32_t rows[2][5] = {{1, 2, 3, 40, 7}, {2, 5, 0, 0, 0}};  // level, next, section, checkpoint, outro
    for (uint32_t i = 0; i < 2; ++i) {
        // The five values of a row are consecutive words from offset 12 of the element, in the
        // order given above.
        for (uint32_t f = 0; f < 5; ++f) w.Put32(16 + i * 32 + 12 + 4 * f, uint32_t(rows[i][f]));
    }
    w.Finish();
    GameManager::SetDataTables(nullptr, 0, nullptr, 0, w.b.data(), w.b.size());
    ASSERT_EQ(GameManager::smLevelTransitions.size(), 2u);
    GameManager::spfnReloadLevel = [](uint32_t level, uint32_t screen, uint32_t outro) {
        sReloaded[0] = level;
        sReloaded[1] = screen;
        sReloaded[2] = outro;
    };
    GameManager::spfnReturnToFrontscreen = [](uint32_t menu) { sFrontscreen = menu; };
    sFrontscreen = 0;
    // The row is found by its level, so level 1 selects the first one: next level 2, section 3,
    // checkpoint 40, outro 7.
    GameManager::smuiCurrentLevel = 1;
    const LevelCompletedParameters params;
    GameManager::LevelCompleted(&params);
    EXPECT_EQ(sReloaded[0], 2u);
    EXPECT_EQ(sReloaded[1], 91u) << "level 2's loading screen";
    EXPECT_EQ(sReloaded[2], 7u);
    // The section and checkpoint come from the row as well, so the next level starts from there
    // and not from the old checkpoint.
    EXPECT_EQ(GameManager::smuiCheckpointLevelSection, 3);
    EXPECT_EQ(GameManager::smuiCheckpointIndex, 40);
    EXPECT_EQ(sFrontscreen, 0u);
    // Level 2 leads to level 5 (no level): back to the front screen.
    GameManager::LevelCompleted();
    EXPECT_EQ(sFrontscreen, 2u);
    // The first call moved the current level to 2, which is how the second call found the second
    // row. Returning to the front screen does not change it to 5.
    EXPECT_EQ(GameManager::smuiCurrentLevel, 2u);
}

// Acts 1, 2 and 3 start in sessions 0, 2 and 5: an act is reached once the session before
// its start is completed in difficulty 0; the walk stops at the first act not reached.
TEST_F(GameManagerTest, BestReachedActFollowsTheCompletedSessions) {
    // Act starts at checkpoints 2, 20 and 50 fall on the first checkpoints of sessions 0, 2 and 5.
    const std::vector<uint8_t> sessions = SessionBlock({2, 10, 20, 30, 40, 50, 60});
    BlockBuilder acts;
    acts.Array(12, 16, 3, 20);
    const int32_t actStarts[3] = {2, 20, 50};
    for (uint32_t i = 0; i < 3; ++i) {
        // Acts are numbered from 1 here, so that a result of 0 can only mean that no act was
        // reached.
        acts.Put32(16 + i * 20 + 12, i + 1);
        acts.Put32(16 + i * 20 + 16, uint32_t(actStarts[i]));
    }
    acts.Finish();
    GameManager::SetDataTables(sessions.data(), sessions.size(), acts.b.data(), acts.b.size(), nullptr, 0);
    struct Case {
        const char* name;
        uint32_t completed[3];
        int32_t act;
    };
    // Each completed word has one bit per session: 0x12 is sessions 1 and 4, the ones just before
    // acts 2 and 3. With 0x10 alone the walk already stops at act 2, although the condition for
    // act 3 holds.
    const Case cases[] = {
        {"nothing completed", {0, 0, 0}, 1},
        {"session 1 completed", {0x2, 0, 0}, 2},
        {"sessions 1 and 4 completed", {0x12, 0, 0}, 3},
        {"session 4 alone does not pass act 2", {0x10, 0, 0}, 1},
        {"only difficulty 0 counts", {0, 0x12, 0x12}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int d = 0; d < 3; ++d) GameManager::smCompletedLevels[d] = c.completed[d];
        EXPECT_EQ(GameManager::GetBestReachedAct(), c.act);
    }
    // An act table whose first act starts before every session reaches nothing.
    GameManager::smActs[0].iFirstCheckpoint = 0;
    EXPECT_EQ(GameManager::GetBestReachedAct(), 0);
}

TEST_F(GameManagerTest, HiddenCollectibleLocationsComeFromTheSessionTable) {
    // The sessions are assigned directly, without a block. Session 1 has no collectibles, so the
    // search has to pass over an empty list to reach session 2.
    GameManager::smSessions = {{0, 2, 100, {0xA1, 0xA2}}, {1, 10, 100, {}}, {2, 20, 101, {0xB1, 0xB2, 0xB3}}};
    struct Case {
        uint32_t key;
        bool found;
        int32_t session, index;
    };
    const Case cases[] = {{0xA1, true, 0, 0}, {0xA2, true, 0, 1}, {0xB3, true, 2, 2}, {0xC0, false, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Both start at 7, a value no case expects, so a miss must actively write -1 to each of
        // them.
        int32_t session = 7, index = 7;
        EXPECT_EQ(GameManager::FindHiddenVelkarLocation(c.key, session, index), c.found);
        EXPECT_EQ(session, c.session);
        EXPECT_EQ(index, c.index);
    }
}

// A challenge of mode 1 respawns at the point the challenge started from; otherwise the
// checkpoint stays.
TEST_F(GameManagerTest, AChallengeOfModeOneRespawnsWhereItStarted) {
    GameManager::smuiCheckpointLevelSection = 2;
    GameManager::smuiCheckpointIndex = 30;
    // Only stores the point; the checkpoint itself moves in Respawn, and only when the challenge
    // mode is 1.
    GameManager::SetChallengeSectionIndex(1, 12);
    EXPECT_EQ(GameManager::smuiChallengeSectionIndex, 1);
    EXPECT_EQ(GameManager::smuiChallengeCheckpointIndex, 12);
    GameManager::Respawn(nullptr, true);
    EXPECT_EQ(GameManager::smuiCheckpointLevelSection, 2);
    EXPECT_EQ(GameManager::smuiCheckpointIndex, 30);
    GameManager::smiChallengeMode = 1;
    GameManager::Respawn(nullptr, true);
    EXPECT_EQ(GameManager::smuiCheckpointLevelSection, 1);
    EXPECT_EQ(GameManager::smuiCheckpointIndex, 12);
}

TEST_F(GameManagerTest, OneCameraTakesTheWholeScreen) {
    // Starts with the right half of the screen, so x and width both have to change for the check
    // to pass.
    GameManager::smScreenHUD.Set(0.5f, 0.0f, 0.5f, 1.0f);
    GameManager::SetCameraCount(1);
    EXPECT_EQ(GameManager::smuiNumPlayer, 1u);
    EXPECT_EQ(GameManager::smScreenHUD.x, 0.0f);
    EXPECT_EQ(GameManager::smScreenHUD.y, 0.0f);
    EXPECT_EQ(GameManager::smScreenHUD.width, 1.0f);
    EXPECT_EQ(GameManager::smScreenHUD.height, 1.0f);
}

TEST_F(GameManagerTest, NewMenuItems) {
    // Item 12 is refused: no bit is set, and asking for it afterwards gives false.
    GameManager::SetNewMenuItem(12);
    EXPECT_EQ(GameManager::smNewMenuItems, 0u);
    EXPECT_FALSE(GameManager::GetNewMenuItem(12));
    GameManager::SetNewMenuItem(3);
    // Setting item 3 also makes item 1 read as new, and likewise item 7 reads as new once item 9
    // is set.
    EXPECT_TRUE(GameManager::GetNewMenuItem(1));
    GameManager::SetNewMenuItem(9);
    EXPECT_TRUE(GameManager::GetNewMenuItem(7));
}

}  // namespace
