// The combo score manager on the logic sandbox: repeats, unmarked records, the full record, and
// the static handle when two managers overlap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Manager/ComboScoreManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Drives a manager through messages and reads the outcome from its static fields. A combo passes
// through record, mark, parse and reset in that order, each node sent as four raw bytes. The
// statics are shared by the whole process, so each test runs in a child process and leaves nothing
// behind for the next.
std::vector<uint8_t> ScoreNode(uint32_t node) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &node, 4);
    return b;
}

// Records the nodes, marks the last one when asked, parses and resets.
void ScoreCombo(sandbox::LogicSandbox& sb, sandbox::Obj o, const std::vector<uint32_t>& nodes, bool mark) {
    for (uint32_t n : nodes) sb.Send(o, kMsg_ComboRecordMove, ScoreNode(n));
    // Marks only the last recorded move, so this must come after the loop and before the parse,
    // which scores nothing without it.
    if (mark) sb.Send(o, kMsg_ComboMarkLast);
    sb.Send(o, kMsg_ComboParse);
    sb.Send(o, kMsg_ComboResetCurrent);
}

TEST(ComboScoreManager, PatternsMultiplyOnRepeatsAndReturnToBase) {
    test::RunInChildProcess([] {
        sandbox::LogicSandbox sb;
        const sandbox::Obj o = sb.Spawn("ComboScoreManager", tools::DemoComboScoreBlock());
        ASSERT_TRUE(sb.Start());
        EXPECT_EQ(ComboScoreManager::smuiComboListArraySize, 2u);
        EXPECT_EQ(ComboScoreManager::smuiComboRankLimits[4], 1600u);
        float* points = ComboScoreManager::smfCurrentComboPoints;
        ScoreCombo(sb, o, {1, 2, 3}, false);
        EXPECT_EQ(points[0], 100.0f) << "an unmarked record is never scored";
        ScoreCombo(sb, o, {1, 2, 3}, true);
        EXPECT_EQ(points[0], 200.0f);
        ScoreCombo(sb, o, {1, 2, 3}, true);
        EXPECT_EQ(points[0], 400.0f);
        // A different pattern scores: points[0] falls from 400 to its base 100, while points[1]
        // grows from its base 50 to 75.
        ScoreCombo(sb, o, {4}, true);
        EXPECT_EQ(points[0], 100.0f);
        EXPECT_EQ(points[1], 75.0f);
        ScoreCombo(sb, o, {1, 2}, true);
        EXPECT_EQ(points[1], 75.0f) << "no pattern of that length: nothing changes";
        sb.Send(o, kMsg_Reset);
        EXPECT_EQ(points[1], 50.0f);
        // Twenty moves fill the record; the 21st is dropped.
        for (uint32_t i = 0; i < 21; ++i) sb.Send(o, kMsg_ComboRecordMove, ScoreNode(10 + i));
        // Nodes count up from 10, so slot 19 holds 10 + 19 = 29; a 30 here would mean the 21st
        // move overwrote it.
        EXPECT_EQ(ComboScoreManager::smuiCurrentCombo[19].uiNode, 29u);
        sb.Send(o, kMsg_ComboMarkLast);
        EXPECT_EQ(ComboScoreManager::smuiCurrentCombo[19].ucMarked, 1u);
    });
}

TEST(ComboScoreManager, TheHandleStaysWithTheLivingManager) {
    test::RunInChildProcess([] {
        sandbox::LogicSandbox sb;
        const sandbox::Obj first = sb.Spawn("ComboScoreManager", tools::DemoComboScoreBlock(), {.package = 2, .name = "First"});
        ASSERT_TRUE(sb.Start());
        const sandbox::Obj second = sb.Spawn("ComboScoreManager", tools::DemoComboScoreBlock(), {.package = 3, .name = "Second"});
        ASSERT_EQ(ComboScoreManager::smhComboScoreManagerHandle, sb.Handle(second));
        // The first manager goes while the handle already names the second, so its teardown may
        // clear the handle only if it is its own.
        ASSERT_TRUE(sb.Unload(first));
        EXPECT_EQ(ComboScoreManager::smhComboScoreManagerHandle, sb.Handle(second));
        ASSERT_TRUE(sb.Unload(second));
        EXPECT_EQ(ComboScoreManager::smhComboScoreManagerHandle, kInvalidGameObjHandle);
    });
}

TEST(ComboScoreManager, DamagedBlocksKeepTheCountsInBounds) {
    // Every cut of the block: the patterns that survive fit the block.
    const std::vector<uint8_t> whole = tools::WithSizeWord(tools::DemoComboScoreBlock());
    test::RunInChildProcess([&] {
        sandbox::LogicSandbox sb;
        std::vector<sandbox::Obj> objects;
        // The first cut keeps 8 bytes behind the size word and each next one 7 more; the whole
        // block is never reached.
        for (size_t n = 12; n < whole.size(); n += 7) {
            std::vector<uint8_t> cut(whole.begin() + 4, whole.begin() + long(n));
            objects.push_back(sb.Spawn("ComboScoreManager", cut, {.package = uint32_t(2 + objects.size())}));
        }
        ASSERT_TRUE(sb.Start());
        // The static is shared by all the objects, so this bounds what is left once all have
        // started.
        EXPECT_LE(ComboScoreManager::smuiComboListArraySize, 2u);
    });
}

}  // namespace
