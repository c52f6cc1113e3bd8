// The challenge hub's upgrade list and shop, and the memo and newspaper screens' rules, apart
// from the engine: rows and selection over headers, level icons and labels, the pulse, the
// purchase conditions and tutorial, the confirmation, the tables and their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/WebOfChallenge/Memo/DocumentScreens.h"
#include "GameAssets/GameLogic/WebOfChallenge/Memo/HUDMemo.h"
#include "GameAssets/GameLogic/WebOfChallenge/Newspaper/HUDNewspaper.h"
#include "GameAssets/GameLogic/WebOfChallenge/Upgrade/HUDUpgrade.h"
#include "GameAssets/GameLogic/WebOfChallenge/Upgrade/UpgradeList.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameObjFixtures/ShopBlocks.h"

namespace {

using Kind = UpgradeList::IconKind_e;

// Rewards 1..9 priced 50 essence, not owned; reward 65 the tutorial's.
class UpgradeShopTest : public ::testing::Test {
protected:
    // The rewards, currencies and hooks are statics shared by the whole test program, so each is
    // put to a known value here. The loop starts at 1 because reward 0 stands for no reward and
    // can't be bought.
    void SetUp() override {
        ChallengeManager::ResetStatics();
        for (uint32_t i = 1; i < ChallengeManager::kRewardCount; ++i) {
            ChallengeManager::smRewardDesc[i].uiPrice = 50;
            ChallengeManager::smRewardDesc[i].ucFlags = 0;
        }
        // With the bit set, shops start outside the tutorial; the tutorial test clears it itself.
        GameManager::smTutorialItems = kTutorialDone;
        PlayerData::smuiVelkarEssenceCount = 0;
        PlayerData::smuiGoldenVelkarCount = 0;
        UpgradeList::spfnCouldBuy = nullptr;
        HUDUpgradeBase::spfnAddComponent = &AddComponent;
        smuiNextWindow = 100;
    }
    void TearDown() override {
        // MakeShop's hook reaches a shop that the test owns and has destroyed by now, so the
        // pointer must not stay installed for the next test.
        UpgradeList::spfnCouldBuy = nullptr;
        HUDUpgradeBase::spfnAddComponent = nullptr;
        ChallengeManager::ResetStatics();
        GameManager::smTutorialItems = 0;
        PlayerData::smuiVelkarEssenceCount = 0;
    }
    // Handing out rising numbers from 100 gives each window its own id, so an answer can be
    // matched to the window that asked.
    static uint32_t AddComponent(BaseWindowComponent*) { return smuiNextWindow++; }
    // This overwrites the flags rather than adding to them, so an unavailable mark (2) is lost as
    // well.
    static void Own(uint32_t reward) { ChallengeManager::smRewardDesc[reward].ucFlags = 1; }

    static constexpr uint32_t kTutorialDone = 0x04;
    static inline uint32_t smuiNextWindow = 100;
};

// A header, then an upgrade per reward list.
void Fill(UpgradeList& list, const std::vector<std::vector<uint8_t>>& upgrades, bool trailingHeader = false) {
    // The header becomes entry 0 and the upgrades follow from entry 1, so upgrades[2] is entry 3.
    // Reset comes last because it picks the selection and loads the rows from the entries present.
    list.Clear();
    list.AddCategory(1, true);
    for (const auto& levels : upgrades) {
        const int32_t e = list.AddCategory(1, false);
        for (uint8_t r : levels) list.AddItemToCategory(uint32_t(e), r);
    }
    if (trailingHeader) list.AddCategory(0, true);
    list.Reset(0);
}

TEST_F(UpgradeShopTest, SelectionStepsOverHeadersAndNeverLandsOnOne) {
    auto list = std::make_unique<UpgradeList>();
    // header, A, header, B, trailing header
    list->Clear();
    // The entries are numbered 0 to 4 in the order added. The second argument marks a header;
    // AddCategory returns the new entry's index, which AddItemToCategory needs.
    list->AddCategory(1, true);
    list->AddItemToCategory(uint32_t(list->AddCategory(1, false)), 1);
    list->AddCategory(0, true);
    list->AddItemToCategory(uint32_t(list->AddCategory(0, false)), 2);
    list->AddCategory(1, true);
    list->Reset(0);
    // Reset was asked for entry 0, a header, and moved on to the first upgrade.
    EXPECT_EQ(list->Selected(), 1);
    EXPECT_FALSE(list->SelectPrev()) << "up from the first item under the first header";
    EXPECT_TRUE(list->SelectNext());
    EXPECT_EQ(list->Selected(), 3) << "the header between is skipped in one step";
    // A refused move returns false and must leave the selection where it was, which the next line
    // checks.
    EXPECT_FALSE(list->SelectNext()) << "the last entry is a header";
    EXPECT_EQ(list->Selected(), 3);
    bool headerLoaded = false;
    // Which row holds entry 4 is not assumed, so the rows are searched. The target alpha is
    // compared because no Update has run to bring the fade forward. && binds tighter than |=, so
    // both conditions must hold for one and the same row.
    for (int32_t r = 0; r < UpgradeList::kRows; ++r) headerLoaded |= list->Row(r).iEntry == 4 && list->Row(r).fTargetAlpha == 1.0f;
    EXPECT_TRUE(headerLoaded) << "the trailing header row is loaded and visible";
    EXPECT_TRUE(list->SelectPrev());
    EXPECT_EQ(list->Selected(), 1);
}

TEST_F(UpgradeShopTest, ScrollingPastSixRowsMovesTheVisibleWindowAndReloadsOneRow) {
    auto list = std::make_unique<UpgradeList>();
    std::vector<std::vector<uint8_t>> many;
    // Twelve upgrades after the header give entries 0 to 12. From entry 1, eleven steps reach 12,
    // and the six visible rows then hold entries 7 to 12.
    for (uint8_t i = 1; i <= 12; ++i) many.push_back({i});
    Fill(*list, many);
    for (int32_t i = 0; i < 11; ++i) ASSERT_TRUE(list->SelectNext());
    EXPECT_EQ(list->Selected(), 12);
    // Rows are reused while scrolling, so a row's number and its entry's number differ;
    // SelectedRow, FirstVisible and LastVisible give rows, and iEntry tells what they show.
    EXPECT_EQ(list->Row(list->SelectedRow()).iEntry, 12);
    EXPECT_EQ(list->Row(list->LastVisible()).iEntry, 12);
    EXPECT_EQ(list->Row(list->FirstVisible()).iEntry, 7);
    int32_t visible = 0;
    // Rows that scrolled out must have lost their target alpha of 1, or the count would exceed
    // kVisibleRows.
    for (int32_t r = 0; r < UpgradeList::kRows; ++r) visible += list->Row(r).fTargetAlpha == 1.0f ? 1 : 0;
    EXPECT_EQ(visible, UpgradeList::kVisibleRows);
    EXPECT_FALSE(list->SelectNext());
}

TEST_F(UpgradeShopTest, LevelIconsAndLabels) {
    // Stands in for the shop's purchase rule, so reward 5 alone is buyable. The hook is a plain
    // function pointer, so the lambda can't capture anything.
    UpgradeList::spfnCouldBuy = [](GameObjHandle, uint32_t reward, uint32_t) { return reward == 5; };
    Own(2);
    Own(3);
    Own(4);
    ChallengeManager::smRewardDesc[8].ucFlags = 2;  // unavailable
    auto list = std::make_unique<UpgradeList>();
    // Entry 1 holds reward 1, entry 2 the owned rewards 2, 3 and 4, and entry 3 one owned (4), one
    // open (5) and one unavailable (8).
    Fill(*list, {{1}, {2, 3, 4}, {4, 5, 8}});
    // Row r shows entry r after a reset.
    struct Case {
        int32_t entry;
        uint8_t icons[3];
        uint32_t label;
    };
    const Case cases[] = {
        {1, {Kind::kIconHidden, Kind::kIconHidden, Kind::kIconAvailable}, 1},  // one level: rightmost slot
        {2, {Kind::kIconOwned, Kind::kIconOwned, Kind::kIconOwned}, 4},        // all owned: the last label
        {3, {Kind::kIconOwned, Kind::kIconAvailable, Kind::kIconLocked}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Available does not mean affordable: reward 1 gets that icon although the hook refuses
        // it. An upgrade with fewer than three levels leaves its left slots hidden.
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list->IconKind(c.entry, i), c.icons[i]) << i;
        // The label names the first level not yet owned, 5 in entry 3, or the last one when none
        // is left.
        EXPECT_EQ(list->LabelReward(c.entry), c.label);
    }
    // From entry 1 two steps select entry 3. The same level 5 that was Available in the loop above
    // now turns to Highlight, since its row is selected and the hook accepts it.
    ASSERT_TRUE(list->SelectNext());
    ASSERT_TRUE(list->SelectNext());
    EXPECT_EQ(list->IconKind(3, 1), Kind::kIconHighlight) << "the selected row's buyable level";
    EXPECT_TRUE(list->RowPulses(3));
    EXPECT_FALSE(list->RowPulses(2)) << "nothing left to buy";
    uint32_t displayed = 0, next = 0, category = 0;
    // Starts as true so that the false expected below has to be written by the call.
    bool allOwned = true;
    list->GetSelectedReward(displayed, next, category, allOwned);
    // The displayed reward is the highest level owned, 4, and next is the level a purchase would
    // bring, 5.
    EXPECT_EQ(displayed, 4u);
    EXPECT_EQ(next, 5u);
    EXPECT_FALSE(allOwned);
}

TEST_F(UpgradeShopTest, ThePulseRisesAndFallsOverOnePointTwoSeconds) {
    auto list = std::make_unique<UpgradeList>();
    Fill(*list, {{1}});
    std::vector<float> pulse;
    // 360 steps of 0.01 s are 3.6 s, three full periods, so the extremes and the repetition can
    // both be seen.
    for (int32_t f = 0; f < 360; ++f) {
        list->Update(0.01f);
        pulse.push_back(list->Pulse());
    }
    EXPECT_NEAR(*std::max_element(pulse.begin(), pulse.end()), 0.6f, 1e-4f);
    EXPECT_NEAR(*std::min_element(pulse.begin(), pulse.end()), 0.0f, 1e-4f);
    // Index 59 is the value after the 60th update, thus 0.6 s. The pulse moves 0.01 a step, and
    // the tolerance leaves room for one step of rounding.
    EXPECT_NEAR(pulse[59], 0.6f, 0.011f) << "the top at 0.6 s";
    // 120 samples are one 1.2 s period. Adding 120 to i, rather than subtracting it from the size,
    // avoids unsigned wrap-around on a short vector.
    for (size_t i = 0; i + 120 < pulse.size(); ++i) EXPECT_NEAR(pulse[i], pulse[i + 120], 0.021f) << i;
}

TEST_F(UpgradeShopTest, TheListRefusesA101stEntryAFourthLevelAndRewardsPastTheTable) {
    auto list = std::make_unique<UpgradeList>();
    list->Clear();
    for (int32_t i = 0; i < UpgradeList::kMaxEntries; ++i) ASSERT_GE(list->AddCategory(1, false), 0);
    // A full list answers -1 instead of an index and its count stays at 100.
    EXPECT_EQ(list->AddCategory(1, false), -1);
    EXPECT_EQ(list->EntryCount(), 100);
    // The first three levels are kept and the fourth is dropped without an error, so the count is
    // the sign of the limit.
    for (uint8_t r : {1, 2, 3, 4}) list->AddItemToCategory(0, r);
    EXPECT_EQ(list->Entry(0).ucCount, 3);
    // 76 and 200 both lie past the reward table, so neither becomes a level of entry 1.
    list->AddItemToCategory(1, 76);
    list->AddItemToCategory(1, 200);
    EXPECT_EQ(list->Entry(1).ucCount, 0);
    list->AddItemToCategory(100, 1);  // past the entries: ignored
}

// A shop whose category args are given directly; its opening runs without the engine.
class TestShop : public HUDUpgrade {
public:
    // The null argument is enough here because the tests call the opening steps directly. The
    // using lines below make those steps public.
    TestShop() : HUDUpgrade(nullptr) {}
    using HUDUpgradeBase::EnterActive;
    using HUDUpgradeBase::EnterOpen;
};

// The shop keeps the address of args, not a copy, so the vector must live as long as the shop
// reads its categories.
std::unique_ptr<TestShop> MakeShop(const std::vector<RewardCategoryArgs>& args) {
    auto shop = std::make_unique<TestShop>();
    shop->Init();
    shop->mpArgsOverride = &args;
    // The hook can't capture, so the lambda reaches the shop through this static. Making another
    // shop redirects the hook to the newest one, for the lists of earlier shops too.
    static TestShop* current = nullptr;
    current = shop.get();
    UpgradeList::spfnCouldBuy = [](GameObjHandle, uint32_t r, uint32_t c) { return current->CouldBuyReward(r, c); };
    return shop;
}

::InputEvent Input(uint32_t input, float value = 1.0f) { return ::InputEvent{input, value, 1}; }

TEST_F(UpgradeShopTest, TheShopOpensOnTheMiddleTabAndStaysWithinItsTabs) {
    // The second value picks the tab: kind 1 goes to tab 0, 15 to tab 1 and 4 to tab 2, while the
    // kind 9 upgrade appears in none of them. The third is the currency, 1 for essence and 0 for
    // golden.
    const std::vector<RewardCategoryArgs> args = {{{1, 2, 3}, 1, 1}, {{4}, 1, 0}, {{5}, 15, 0}, {{}, 4, 1}, {{6}, 9, 1}};
    auto shop = MakeShop(args);
    shop->EnterOpen(0);
    EXPECT_EQ(shop->Tab(), 1);
    // After EnterOpen the list has to be filled by this call; the tab changes below refill it
    // themselves.
    shop->RefreshList();
    EXPECT_EQ(shop->List().EntryCount(), 2) << "a header and the golden upgrade";
    ::InputEvent left = Input(HUDUpgradeBase::kInputMenuX, -1.0f);
    shop->HandleInputEvent(&left);
    EXPECT_EQ(shop->Tab(), 0);
    // Rewards 1 to 3 cost essence and reward 4 golden, so the entries are header, upgrade, header,
    // upgrade.
    EXPECT_EQ(shop->List().EntryCount(), 4) << "a header at each currency change";
    shop->HandleInputEvent(&left);
    EXPECT_EQ(shop->Tab(), 0) << "left of the first tab";
    ::InputEvent right = Input(HUDUpgradeBase::kInputMenuX, 1.0f);
    shop->HandleInputEvent(&right);
    shop->HandleInputEvent(&right);
    EXPECT_EQ(shop->Tab(), 2);
    // The upgrade with no rewards still takes an entry, which makes 2 with its header.
    EXPECT_EQ(shop->List().EntryCount(), 2) << "an upgrade without levels under its header";
    shop->HandleInputEvent(&right);
    EXPECT_EQ(shop->Tab(), 2) << "right of the last tab";
}

TEST_F(UpgradeShopTest, PurchaseConditions) {
    auto shop = MakeShop({});
    // These funds decide the price cases: 50 essence can be paid from 60 but 100 can't, and 1
    // golden covers reward 9's price of 1 but not reward 1's 50.
    PlayerData::smuiVelkarEssenceCount = 60;
    PlayerData::smuiGoldenVelkarCount = 1;
    ChallengeManager::smRewardDesc[2].ucFlags = 2;
    // Flags 3 join owned (1) and unavailable (2). Unavailable wins: the reward can't be bought and
    // IsRewardOwned denies it, as checked at the end.
    ChallengeManager::smRewardDesc[3].ucFlags = 3;
    ChallengeManager::smRewardDesc[4].uiPrice = 0;
    ChallengeManager::smRewardDesc[5].uiPrice = 0;
    // Rewards 4 and 5 both have price 0. Without flag 8 a zero price is refused; with it the
    // reward can be had for nothing.
    ChallengeManager::smRewardDesc[5].ucFlags = 8;
    ChallengeManager::smRewardDesc[6].uiPrice = 100;
    ChallengeManager::smRewardDesc[7].uiRequiredAct = 2;
    ChallengeManager::smRewardDesc[9].uiPrice = 1;
    Own(8);
    struct Case {
        uint32_t reward, category;
        bool buyable;
    };
    const Case cases[] = {{1, 1, true},  {2, 1, false}, {3, 1, false}, {4, 1, false}, {5, 1, true}, {6, 1, false},
                          {7, 1, false}, {8, 1, false}, {9, 0, true},  {1, 0, false}, {0, 1, false}};
    // The category chooses the purse, which is why reward 1 is buyable in category 1 and refused
    // in category 0.
    for (const Case& c : cases) EXPECT_EQ(shop->CouldBuyReward(c.reward, c.category), c.buyable) << c.reward << " " << c.category;
    EXPECT_FALSE(ChallengeManager::IsRewardOwned(2));
    EXPECT_FALSE(ChallengeManager::IsRewardOwned(3));
}

TEST_F(UpgradeShopTest, TheTutorialAllowsOnlyRewardSixtyFiveAndEndsWhenItIsBought) {
    // Clears the bit that SetUp set; otherwise the shop would not enter the tutorial.
    GameManager::smTutorialItems = 0;
    // Ample essence, so that the refusal of reward 1 comes from the tutorial and not from its
    // price.
    PlayerData::smuiVelkarEssenceCount = 500;
    const std::vector<RewardCategoryArgs> args = {{{1}, 15, 1}, {{65}, 15, 1}};
    auto shop = MakeShop(args);
    shop->EnterOpen(0);
    // This call starts the tutorial and sets the 0x04 bit at once, before anything is bought. A
    // shop made later therefore skips it, as the end of the test shows.
    shop->ShowTextWindowComponent(false);
    ASSERT_TRUE(shop->TutorialMode());
    EXPECT_NE(GameManager::smTutorialItems & 0x04u, 0u);
    EXPECT_FALSE(shop->CouldBuyReward(1, 1));
    EXPECT_TRUE(shop->CouldBuyReward(65, 1));
    ::InputEvent back = Input(HUDUpgradeBase::kInputBack);
    shop->HandleInputEvent(&back);
    EXPECT_EQ(back.ucPassOn, 1) << "back is ignored";
    // An ignored back must also leave the state machine alone, or the player could leave before
    // buying.
    EXPECT_NE(shop->GetNextState(), uint32_t(HUDUpgradeBase::kClose));
    shop->RefreshList();
    // The refreshed list selects reward 1's entry, so one step down is needed to reach reward 65.
    ASSERT_TRUE(shop->List().SelectNext());
    shop->Confirm();
    ASSERT_NE(shop->ConfirmWindow(), HUDWindowManager::kNoWindow);
    // Confirm merely opened the window. The purchase happens here, when the first choice arrives
    // with that window's id.
    shop->WindowResult(shop->ConfirmWindow(), kWindowResult_Choice, kChoice_First);
    EXPECT_TRUE(ChallengeManager::IsRewardOwned(65));
    EXPECT_FALSE(shop->TutorialMode());
    EXPECT_TRUE(shop->CouldBuyReward(1, 1));
    auto again = MakeShop(args);
    again->ShowTextWindowComponent(false);
    EXPECT_FALSE(again->TutorialMode()) << "never again once the bit is set";
}

TEST_F(UpgradeShopTest, BuyingAppliesToTheNextLevelWhenTheAnswerArrivesAndTheLastLevelHidesThePrice) {
    PlayerData::smuiVelkarEssenceCount = 500;
    // Level 3 is unavailable, so levels 1 and 2 are the obtainable ones and the price must go once
    // both are owned.
    ChallengeManager::smRewardDesc[3].ucFlags = 2;
    const std::vector<RewardCategoryArgs> args = {{{1, 2, 3}, 15, 1}};
    auto shop = MakeShop(args);
    shop->EnterOpen(0);
    shop->RefreshList();
    shop->UpdateSelection();
    EXPECT_TRUE(shop->PriceShown());
    shop->Confirm();
    // The id is saved while the question for level 1 is open, because the answer is delivered
    // after the list has changed.
    const uint32_t first = shop->ConfirmWindow();
    ASSERT_NE(first, HUDWindowManager::kNoWindow);
    Own(1);  // bought meanwhile: the answer applies to the list's next level
    // Own writes the flags behind the list's back, so the list must be told to work out its next
    // level again. The pending answer then buys reward 2, not reward 1 a second time.
    shop->List().UpdateAfterBuy(0);
    shop->WindowResult(first, kWindowResult_Choice, kChoice_First);
    EXPECT_TRUE(ChallengeManager::IsRewardOwned(2));
    EXPECT_FALSE(shop->PriceShown()) << "every obtainable level owned";
    // Level index 2 is reward 3, which stays locked; index 1 is reward 2, just bought, so it must
    // have lost its highlight.
    EXPECT_EQ(shop->List().IconKind(1, 2), Kind::kIconLocked);
    EXPECT_NE(shop->List().IconKind(1, 1), Kind::kIconHighlight);
    shop->Confirm();
    EXPECT_EQ(shop->NotBuyableText(), 0x258476D9u) << "the rest is locked";
    shop->WindowResult(shop->NotBuyableWindow(), kWindowResult_Text, 0);
    shop->WindowResult(12345, kWindowResult_Choice, kChoice_First);  // a stale window: nothing bought
}

TEST_F(UpgradeShopTest, ConfirmOpensThePrerequisiteOrTheRefusalWindow) {
    PlayerData::smuiVelkarEssenceCount = 60;
    // Reward 2 costs 50 of the 60 essence held, so the unowned reward 1 is what stands in its way.
    // Reward 3 has no prerequisite and fails on its price of 100.
    ChallengeManager::smRewardDesc[2].uiPrerequisite = 1;
    ChallengeManager::smRewardDesc[3].uiPrice = 100;
    const std::vector<RewardCategoryArgs> args = {{{2}, 15, 1}, {{3}, 15, 1}};
    auto shop = MakeShop(args);
    shop->EnterOpen(0);
    shop->RefreshList();
    shop->Confirm();
    EXPECT_NE(shop->PrerequisiteWindow(), HUDWindowManager::kNoWindow);
    // The prerequisite window replaces the purchase question; the two must not be open together.
    EXPECT_EQ(shop->ConfirmWindow(), HUDWindowManager::kNoWindow);
    ASSERT_TRUE(shop->List().SelectNext());
    shop->Confirm();
    EXPECT_EQ(shop->NotBuyableText(), 0x3638F9F0u) << "not enough essence";
}

TEST(UpgradeShopTables, CategoryArgsAndDocumentTablesRefuseDamageAndClamp) {
    std::vector<RewardCategoryArgs> args;
    // The parsers expect a size word before the block, which WithSizeWord adds. Rewards are stored
    // as bytes, so 0x1FF is cut to 0xFF rather than refused.
    const std::vector<uint8_t> good = tools::WithSizeWord(tools::ShopCategoryBlock({{{1, 2, 0x1FF}, 1, 1}, {{}, 4, 0}}));
    ASSERT_TRUE(ParseRewardCategoryArgs(good.data(), good.size(), args));
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].rewards, (std::vector<uint8_t>{1, 2, 0xFF})) << "the low byte";
    EXPECT_EQ(args[1].uiTabKind, 4u);
    // Every seed goes through all three parsers, including those meant for another table. Their
    // results are not checked, since a seed may parse; what must hold is that the parsers return
    // and keep within their limits.
    for (const auto& [name, bytes] : tools::ShopBlockSeeds()) {
        SCOPED_TRACE(name);
        std::vector<RewardCategoryArgs> a;
        std::vector<docscreen::MemoRecord> m;
        docscreen::NewspaperTable n;
        ParseRewardCategoryArgs(bytes.data(), bytes.size(), a);
        docscreen::ParseMemoTable(bytes.data(), bytes.size(), m);
        docscreen::ParseNewspaperTable(bytes.data(), bytes.size(), n);
        EXPECT_LE(m.size(), docscreen::kMaxMemos);
        EXPECT_LE(n.papers.size(), docscreen::kMaxNewspapers);
    }
    std::vector<std::array<uint32_t, 5>> memos(61, {1, 2, 3, 4, 5});
    std::vector<docscreen::MemoRecord> m;
    const std::vector<uint8_t> memoBlock = tools::WithSizeWord(tools::MemoTableBlock(memos));
    // One memo too many is not damage: the parse succeeds and keeps the first 60 of 61. The
    // newspapers behave alike, keeping 19 of 20.
    EXPECT_TRUE(docscreen::ParseMemoTable(memoBlock.data(), memoBlock.size(), m));
    EXPECT_EQ(m.size(), 60u);
    // The seven values differ, so reading 5 as side A's reward and 7 as side B's caption proves
    // the order of the fields.
    std::vector<std::array<uint32_t, 7>> papers(20, {1, 2, 3, 4, 5, 6, 7});
    docscreen::NewspaperTable n;
    const std::vector<uint8_t> paperBlock = tools::WithSizeWord(tools::NewspaperTableBlock(2.5f, 4.0f, papers));
    EXPECT_TRUE(docscreen::ParseNewspaperTable(paperBlock.data(), paperBlock.size(), n));
    EXPECT_EQ(n.papers.size(), 19u);
    EXPECT_FLOAT_EQ(n.fFlipPeriod, 2.5f);
    EXPECT_FLOAT_EQ(n.fHoldTime, 4.0f);
    EXPECT_EQ(n.papers[0].uiRewardA, 5u);
    EXPECT_EQ(n.papers[0].uiCaptionB, 7u);
}

TEST(DocumentScreens, MovesStopAtTheEndsAndFadesReverseFromTheirAlpha) {
    // The arguments are the current index, the number of memos and the stick's value; with 3 memos
    // index 2 is the last, and there is no wrapping to the other end.
    EXPECT_EQ(HUDMemo::MoveSelection(2, 3, 1.0f), 2) << "right on the last";
    EXPECT_EQ(HUDMemo::MoveSelection(0, 3, -1.0f), 0);
    EXPECT_EQ(HUDMemo::MoveSelection(1, 3, 1.0f), 2);
    docscreen::FadeClock fade;
    fade.fDuration = 0.3f;
    fade.Start(true, false);  // fade out from full
    fade.Advance(0.3f);
    fade.Start(false, true);  // fade in
    // The completed fade out left alpha at 0, so 0.1 s of a 0.3 s fade in brings it to 1/3.
    fade.Advance(0.1f);
    const float alpha = fade.Alpha();
    EXPECT_NEAR(alpha, 1.0f / 3.0f, 1e-5f);
    // The second argument keeps the current alpha. With false, as in the first Start, the fade
    // would begin at full and the picture would jump from 1/3 to 1.
    fade.Start(true, true);  // a second quick move: out again from where it stands
    EXPECT_NEAR(fade.Alpha(), alpha, 1e-5f);
    // From 1/3 the way down takes 0.1 s, so after 0.05 s the fade is still running and alpha is
    // about 1/6.
    EXPECT_FALSE(fade.Advance(0.05f));
    EXPECT_LT(fade.Alpha(), alpha);
}

TEST(DocumentScreens, ATwoSidedNewspaperFlipsEveryPeriodAndAConfirmFlipsAtOnceAndHolds) {
    NewspaperFlipClock clock;
    int flips = 0;
    float lastFlip = 0.0f;
    // 100 steps of 0.1 s are 10 s; with a period of 2 s the flips fall near 2, 4, 6, 8 and 10 s.
    // The tolerance on the last one covers a step of rounding.
    for (int f = 1; f <= 100; ++f) {
        if (clock.Step(0.1f, 2.0f, 5.0f, false)) {
            ++flips;
            lastFlip = 0.1f * float(f);
        }
    }
    EXPECT_EQ(flips, 5);
    EXPECT_NEAR(lastFlip, 10.0f, 0.15f);
    EXPECT_TRUE(clock.Step(0.1f, 2.0f, 5.0f, true)) << "a confirm flips at once";
    int held = 0;
    // 4.5 s is more than two periods but less than the 5 s hold, so a flip here would mean that
    // the hold was not applied.
    for (int f = 0; f < 45; ++f) held += clock.Step(0.1f, 2.0f, 5.0f, false) ? 1 : 0;
    EXPECT_EQ(held, 0) << "the hold time postpones the automatic flip";
    // These steps reach 5.5 s after the confirm. The hold ends near 5 s and gives one flip; the
    // next is a full period away, so the running total is 1.
    for (int f = 0; f < 10; ++f) held += clock.Step(0.1f, 2.0f, 5.0f, false) ? 1 : 0;
    EXPECT_EQ(held, 1);
}

}  // namespace
