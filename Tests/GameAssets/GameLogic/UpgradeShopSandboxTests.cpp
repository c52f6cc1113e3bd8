// The upgrade shop and the memo screen as objects in the logic sandbox: their states run from the
// messages the hub control, the menu bar, the selector and the input helper send, and their
// `challenge` lines tell what they did.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/WebOfChallenge/Memo/HUDMemo.h"
#include "GameAssets/GameLogic/WebOfChallenge/Newspaper/HUDNewspaper.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/ShopBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The message payload is the struct's own memory, so InputEvent must stay trivially copyable for
// this to work.
std::vector<uint8_t> Bytes(const ::InputEvent& e) {
    std::vector<uint8_t> b(sizeof e);
    std::memcpy(b.data(), &e, sizeof e);
    return b;
}

// The managers keep their state in statics, so it is set up before each test and cleared after it.
// With 80 essence and a price of 50, one reward can be paid for but not two.
class HubScreensSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        ChallengeManager::ResetStatics();
        for (uint32_t i = 1; i < ChallengeManager::kRewardCount; ++i) ChallengeManager::smRewardDesc[i].uiPrice = 50;
        ChallengeManager::smRewardDesc[2].uiPrerequisite = 1;
        // The tutorial bit is already set, so the shop follows its ordinary purchase rules.
        GameManager::smTutorialItems = 0x04;
        PlayerData::smuiVelkarEssenceCount = 80;
    }
    void TearDown() override {
        ChallengeManager::ResetStatics();
        GameManager::smTutorialItems = 0;
        PlayerData::smuiVelkarEssenceCount = 0;
    }
    // The step after the send gives the object a frame to handle the input, so two calls in a row
    // are two separate presses.
    static void Input(sandbox::LogicSandbox& sb, sandbox::Obj o, uint32_t input, float value = 1.0f) {
        sb.Send(o, kMsg_InputEvent, Bytes(::InputEvent{input, value, 1}));
        sb.Step();
    }
};

TEST_F(HubScreensSandbox, TheShopOpensOnTheMiddleTabListsTheFirstTabAndReportsItsClosing) {
    test::RunInChildProcess([] {
    testsupport::TestTempDir dir("upgrade-shop-sandbox");
    sandbox::LogicSandbox sb(dir.Path());
    // Kind 15 fills tab 1 with a header and reward 4's upgrade; kind 1 fills tab 0 with a header
    // and one upgrade of three levels. Both tabs therefore report 2 rows.
    const sandbox::Obj shop = sb.Spawn("HUDUpgrade", tools::ShopCategoryBlock({{{1, 2, 3}, 1, 1}, {{4}, 15, 0}, {{}, 4, 1}}));
    ASSERT_TRUE(sb.Start());
    sb.Step();
    sb.Send(shop, kMsg_Activate);
    sb.Step();
    // Opening takes two messages, Activate and then the globals' opened one, with a step between
    // them. Closing mirrors this: back first, then the closed message.
    sb.Send(shop, kMsg_HUDGlobalsOpened);
    sb.Step();
    Input(sb, shop, 7, -1.0f);  // to tab 0
    // Layout of the query: reward in bytes 0 to 3, category in 4 to 7, answer in byte 8. It starts
    // as 0, so a 1 there was written by the shop.
    std::vector<uint8_t> query(9, 0);
    const uint32_t reward = 1, category = 1;
    std::memcpy(query.data(), &reward, 4);
    std::memcpy(query.data() + 4, &category, 4);
    sb.SendQuery(shop, kMsg_CouldBuyReward, &query);
    EXPECT_EQ(query[8], 1) << "50 essence of 80";
    Input(sb, shop, 10);  // back
    sb.Send(shop, kMsg_HUDGlobalsClosed);
    sb.Step();
    const std::string trace = sb.TraceText();
    for (const char* line : {"shop open tab 1", "shop tab 1 rows 2", "shop tab 0 rows 2", "shop select 1", "shop close 255"}) {
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    }
    // The loop above has already proved both lines present, so neither position is npos here.
    EXPECT_LT(trace.find("shop open tab 1"), trace.find("shop tab 0 rows 2"));
    });
}

TEST_F(HubScreensSandbox, TheMemoScreenShowsLockedAndUnlockedMemosAndStopsAtTheLast) {
    test::RunInChildProcess([] {
    // The fourth value of a memo record is its reward. State 2 for reward 20 unlocks memo 0, while
    // reward 21 keeps its reset state and leaves memo 1 locked.
    ChallengeManager::smChallengeRewardDesc[20].uiState = 2;
    testsupport::TestTempDir dir("memo-sandbox");
    sandbox::LogicSandbox sb(dir.Path());
    sandbox::SpawnOptions options;
    const std::vector<uint8_t> table = tools::MemoTableBlock({{1, 2, 3, 20, 4}, {5, 6, 7, 21, 8}});
    // The table is captured by value, so the callback has its own bytes whenever the sandbox runs
    // it.
    options.resources = [table](tools::PakWriter& w) {
        tools::WriteParamBlockLibrary(w, {{"MemoTable", HUDMemo::kTableCRC, table}}, 900);
    };
    const sandbox::Obj memo = sb.Spawn("HUDMemo", {}, options);
    ASSERT_TRUE(sb.Start());
    sb.Step();
    sb.Send(memo, kMsg_Activate);
    for (int i = 0; i < 15; ++i) sb.Step();  // the opening fade (0.3 s)
    Input(sb, memo, 7, 1.0f);
    // A step is 1/30 s, so this waits 1 s for the switch to finish before the next press.
    for (int i = 0; i < 30; ++i) sb.Step();
    Input(sb, memo, 7, 1.0f);  // right on the last: nothing
    Input(sb, memo, 74);
    const std::string trace = sb.TraceText();
    EXPECT_NE(trace.find("memo 0 unlocked"), std::string::npos) << trace;
    EXPECT_NE(trace.find("memo 1 locked"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("memo 2"), std::string::npos) << trace;
    });
}

// The search resumes one character after a match, so overlapping matches count too: "aa" occurs
// twice in "aaa". The trace accumulates, so later counts include earlier lines.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(HubScreensSandbox, ATwoSidedNewspaperFlipsByItselfAndOnConfirmButNotWhileBusy) {
    test::RunInChildProcess([] {
        // Both sides' rewards are unlocked, which makes the paper two-sided. The table's 0.5 is
        // the flip period and 2.0 the hold after a confirm, in seconds.
        ChallengeManager::smChallengeRewardDesc[20].uiState = 2;
        ChallengeManager::smChallengeRewardDesc[21].uiState = 2;
        testsupport::TestTempDir dir("newspaper-sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options;
        const std::vector<uint8_t> table = tools::NewspaperTableBlock(0.5f, 2.0f, {{1, 2, 3, 21, 20, 4, 5}});
        options.resources = [table](tools::PakWriter& w) {
            tools::WriteParamBlockLibrary(w, {{"NewspaperTable", HUDNewspaper::kTableCRC, table}}, 900);
        };
        const sandbox::Obj paper = sb.Spawn("HUDNewspaper", {}, options);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Send(paper, kMsg_Activate);
        sb.Step();
        sb.Send(paper, kMsg_HUDGenericSelectorIntroDone);
        for (int i = 0; i < 30; ++i) sb.Step();  // 1 s: the entry fade, then the first flip
        std::string trace = sb.TraceText();
        // The sides shown run B, A, B: the paper opens on B, flips to A by itself, and the confirm
        // below brings B back. So B rises to 2 there while A stays at 1.
        EXPECT_EQ(Count(trace, "newspaper 0 side B"), 1u) << trace;
        EXPECT_EQ(Count(trace, "newspaper 0 side A"), 1u) << trace;
        for (int i = 0; i < 12; ++i) sb.Step();  // the switch fade ends
        Input(sb, paper, 9);
        for (int i = 0; i < 3; ++i) sb.Step();
        trace = sb.TraceText();
        EXPECT_EQ(Count(trace, "newspaper 0 side B"), 2u) << "a confirm flips at once\n" << trace;
        // About 1.1 s have passed since the confirm, more than two flip periods, so it is the hold
        // that keeps A's count at 1.
        for (int i = 0; i < 30; ++i) sb.Step();  // within the 2 s hold: no automatic flip
        trace = sb.TraceText();
        EXPECT_EQ(Count(trace, "newspaper 0 side A"), 1u) << trace;
        const uint32_t busy = GameStateManager::AddBusyFlag(BusyFlag_e(HUDNewspaper::kBusyKind));
        sb.Step();
        trace = sb.TraceText();
        // Some 4 s after the confirm the 2 s hold is long over, so without the busy flag a flip
        // would appear in the trace.
        for (int i = 0; i < 90; ++i) sb.Step();
        EXPECT_EQ(sb.TraceText(), trace) << "nothing while busy";
        // The flag is removed by the id AddBusyFlag returned, before the back input, which has to
        // be acted on.
        GameStateManager::RemoveBusyFlag(busy);
        Input(sb, paper, 10);
        EXPECT_NE(sb.TraceText().find("state 3 -> 4"), std::string::npos) << "back closes";
    });
}

}  // namespace
