// The gallery in the logic sandbox: its menu, the costumes page, the details panel's rules, the
// statistics and the current-session elements, each driven by the messages and input events
// the menu bar, the selector, the windows and the input helper would send.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Gallery/Control/GalleryControl.h"
#include "GameAssets/GameLogic/Gallery/HUD/Costumes/HUDCostumesOp.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryDetails.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryOptions.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/WebOfChallenge/UnlockableStats/HUDCurrentSession.h"
#include "GameAssets/GameLogic/WebOfChallenge/UnlockableStats/HUDUnlockableStats.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Obj;

// Turns a message payload into its raw bytes, so T has to be trivially copyable.
template <class T>
std::vector<uint8_t> GalleryBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// A costume record: costume, universe, hidden-when-locked.
struct CostumeRow {
    uint32_t costume;
    uint32_t universe;
    uint32_t hidden;
};

std::vector<uint8_t> CostumesBlockBytes(const std::vector<CostumeRow>& rows) {
    // The 36-byte head holds the list at 12 and five shared texts and pictures from 16 on. The
    // list's records are 40 bytes long and their last word, at 36, is the hidden flag.
    tools::ParamBlockBuilder b(36);
    b.U32(16, 0x1601u);  // locked picture
    b.U32(20, 0x2001u);  // locked title
    b.U32(24, 0x2401u);  // locked icon
    b.U32(28, 0x2801u);  // buyable description
    b.U32(32, 0x3201u);  // hidden description
    const std::vector<size_t> at = b.List(12, uint32_t(rows.size()), 40);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The resource values are built from the costume id, so costume 6 gets 0x1206, 0x2006,
        // 0x2406 and 0x2806 and a value in the trace can be followed back to its row.
        b.U32(at[i] + 12, 0x1200u + rows[i].costume);
        b.U32(at[i] + 16, rows[i].costume);
        b.U32(at[i] + 20, 0x2000u + rows[i].costume);
        b.U32(at[i] + 24, 0x2400u + rows[i].costume);
        b.U32(at[i] + 28, 0x2800u + rows[i].costume);
        b.U32(at[i] + 32, rows[i].universe);
        b.U32(at[i] + 36, rows[i].hidden);
    }
    return b.Bytes();
}

// Costume 6 locked behind reward 40, costume 9 behind reward 41, costume 2 behind reward 1.
void GalleryRewards() {
    // State 2 means the reward is given, so of the mapped costumes only 8 is unlocked through its
    // reward. Costume 2 counts as available although reward 1 is in state 1, as the availability
    // test shows; a costume without a pair needs no reward.
    ChallengeManager::smTables.costumeMap = {{6, 40}, {9, 41}, {2, 1}, {8, 42}};
    for (auto& r : ChallengeManager::smChallengeRewardDesc) r.uiState = 1;
    ChallengeManager::smChallengeRewardDesc[42].uiState = 2;
}

// Runs the real costumes page against echoes for the objects it talks to. Rewards, preferred
// costumes, viewed bits and keys are process-wide statics, so a rig is built inside a child
// process. The usual path is Open, then Input for moves and confirm, then Answer to play the
// window the page has asked for.
struct CostumesRig {
    testsupport::TestTempDir dir{"costumes"};
    LogicSandbox sb{dir.Path()};
    Obj page, menu;
    explicit CostumesRig(const std::vector<CostumeRow>& rows, bool earlierGame = false) {
        GalleryRewards();
        // Set before the page is spawned, because the list is already built when the constructor
        // returns: tests read it without opening the page.
        GameManager::smbEarlierGameFound = earlierGame ? 1 : 0;
        // Universe 0 starts with costume 8, which makes that item the equipped one until a test
        // equips another.
        GameManager::smPreferredCostume[0] = 8;
        GameManager::smPreferredCostume[1] = 20;
        std::memset(GameManager::smCostumesViewed, 0, sizeof GameManager::smCostumesViewed);
        // One key pays for one purchase, so the next locked costume can show the notice for
        // missing keys.
        GameManager::smuiCostumeKeyCount = 1;
        // Sound cues answer as their name CRC's low half, so a played cue shows in the trace.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
            // Lookups of another resource kind, or with too few arguments, get no answer from
            // here; only kind 12 is turned into a number.
            if (call.values.size() < 2 || call.values[0].i != 12) return std::nullopt;
            return sandbox::Value::Int(call.values[1].i & 0xFFFF);
        });
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0xACCC1642"});
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0xA4E1B4B1"});
        menu = sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x694483CF"});
        page = sb.Spawn("HUDCostumesOp", CostumesBlockBytes(rows), {.package = 50, .name = "0x43E1C1B3"});
        EXPECT_TRUE(sb.Start());
        Run(2);
    }
    HUDCostumesOp* Page() { return sandboxtest::LogicOf<HUDCostumesOp>(sb, page); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    // Three frames take the page from its activation to Idle, where it accepts input.
    void Open() {
        sb.Send(page, GameMessages::kMsg_Activate);
        Run(3);
    }
    // With the default value, input 7 steps to the right; -1 steps to the left. Input 9 confirms
    // and 10 goes back.
    void Input(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        sb.Send(page, GameMessages::kMsg_InputEvent, GalleryBytes(e));
        Run(1);
    }
    // Plays the part of the choice window. The result carries the window's id, so a test must pass
    // the id the page holds for the window it opened.
    void Answer(uint32_t window, uint8_t choice) {
        BaseWindowComponentResult r{window, kWindowResult_Choice, choice};
        sb.Send(page, GameMessages::kMsg_WindowResult, GalleryBytes(r));
        Run(1);
    }
    size_t Count(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
    // A list position and a record index differ as soon as a costume is left out, so the id is
    // reached through GetRecordOf: position, then record, then costume.
    std::vector<uint32_t> Listed() {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < Page()->GetCount(); ++i)
            out.push_back(Page()->GetBlock().records[Page()->GetRecordOf(i)].uiCostume);
        return out;
    }
};

TEST(HUDCostumesOp, ListsByTheEarlierGameFlagAndNeverTheExcludedIds) {
    struct Case {
        const char* name;
        bool earlierGame;
        std::vector<uint32_t> listed;
    };
    // Ids 5, 7, 14, 15, 29 and 58 are missing in both cases, so the flag has no effect on them.
    // The flag brings back 2 and 9, one from each of the two ranges it controls.
    const Case cases[] = {{"flag clear: 1-4 and 9-12 missing", false, {0, 6, 8, 13, 28, 59}},
                          {"flag set: listed", true, {0, 2, 6, 8, 9, 13, 28, 59}}};
    // Ids on both sides of the excluded ones are included, such as 6 and 8 around 7 or 28 next to
    // 29, so a range that is off by one changes the expected list.
    const std::vector<CostumeRow> rows = {{0, 0, 0},  {2, 0, 0},  {5, 0, 0},  {6, 0, 0},  {7, 0, 0}, {8, 0, 0},
                                          {9, 1, 1},  {13, 0, 0}, {14, 0, 0}, {15, 0, 0}, {28, 0, 0}, {29, 0, 0},
                                          {58, 0, 0}, {59, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c, &rows] {
            CostumesRig r(rows, c.earlierGame);
            ASSERT_NE(r.Page(), nullptr);
            EXPECT_EQ(r.Listed(), c.listed);
            EXPECT_EQ(r.Page()->GetDataReady(), 1);
        });
    }
}

TEST(HUDCostumesOp, AvailabilityFollowsTheRewardMap) {
    test::RunInChildProcess([] {
        // 0 unmapped, 2 maps to reward 1, 6 locked, 8 unlocked, 9 locked and hidden.
        CostumesRig r({{0, 0, 0}, {2, 0, 0}, {6, 0, 0}, {8, 0, 0}, {9, 1, 1}}, true);
        // Hidden takes both a locked reward and the record's flag: costumes 6 and 9 are both
        // locked, but only 9 has the flag set.
        const uint8_t expected[] = {HUDCostumesOp::kLook_Available, HUDCostumesOp::kLook_Available,
                                    HUDCostumesOp::kLook_Locked, HUDCostumesOp::kLook_Available,
                                    HUDCostumesOp::kLook_Hidden};
        for (uint32_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(r.Page()->LookOf(i), expected[i]);
        }
        // Opening writes one trace line per item, with the same look that LookOf gave above.
        r.Open();
        EXPECT_EQ(r.Count("costume 6 locked"), 1u);
        EXPECT_EQ(r.Count("costume 9 hidden"), 1u);
        EXPECT_EQ(r.Count("costume 0 available"), 1u);
    });
}

TEST(HUDCostumesOp, ConfirmEquipsBuysOrRefuses) {
    test::RunInChildProcess([] {
        // With the earlier-game flag set, the five rows are listed in this order, so positions 0
        // to 4 are costumes 0, 6, 8, 9 and 13. The moves below count on that.
        CostumesRig r({{0, 0, 0}, {6, 0, 0}, {8, 0, 0}, {9, 1, 1}, {13, 0, 0}}, true);
        r.Open();
        HUDCostumesOp* p = r.Page();
        ASSERT_EQ(p->GetCurrentState(), HUDCostumesOp::kState_Idle);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptEquip);
        // Item 2 is costume 8, already equipped: the confirm sound and nothing else.
        r.Input(7);
        r.Input(7);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptEquipped);
        // Taken just before the confirm and compared as a difference, so cues played earlier do
        // not matter.
        const size_t confirms = r.Count("PlayCueOnce 38843");
        r.Input(9);
        EXPECT_EQ(r.Count("PlayCueOnce 38843"), confirms + 1);
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Idle);
        // Item 3 is hidden and locked: the confirm is ignored without a sound.
        r.Input(7);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptHidden);
        r.Input(9);
        EXPECT_EQ(r.Count("PlayCueOnce 38843"), confirms + 1);
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Idle);
        // Item 1 (costume 6) is locked and one key is owned: bought.
        r.Input(7, -1.0f);
        r.Input(7, -1.0f);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptBuy);
        r.Input(9);
        // Confirm only opens the question. Neither the key nor the reward changes until a result
        // with the right window id arrives.
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Waiting);
        r.Answer(0x12345u, kChoice_First);  // another window's result changes nothing
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Waiting);
        // The manager applies the posted reward before the page's posted refresh: done by hand here.
        ChallengeManager::smChallengeRewardDesc[40].uiState = 2;
        r.Answer(p->GetBuyId(), kChoice_First);
        // The purchase spends the only key, which the check for missing keys further down relies
        // on.
        EXPECT_EQ(GameManager::smuiCostumeKeyCount, 0);
        EXPECT_EQ(r.Count("costume buy 6 keys 0"), 1u);
        EXPECT_EQ(r.Count("kMsg_SetChallengeRewardState"), 1u);
        // Tells the gallery menu that something changed; the menu saves on leaving only after such
        // a message.
        EXPECT_EQ(r.Count("send kMsg_GalleryDataChanged -> 0x694483CF"), 1u);
        EXPECT_EQ(p->GetNextState(), HUDCostumesOp::kState_Idle);
        // The page refreshes itself through a posted message, so one more frame passes before the
        // prompt turns from buy to equip.
        r.Run(1);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptEquip);
        // Now equipped: universe 0's preferred costume, the viewed bit, a change to save.
        r.Input(9);
        // Equipping asks through a window of its own, with an id separate from the purchase
        // window's.
        r.Answer(p->GetEquipId(), kChoice_First);
        EXPECT_EQ(GameManager::smPreferredCostume[0], 6u);
        // One bit per costume: 6 / 8 is byte 0 and 6 % 8 is bit 6, which is 0x40.
        EXPECT_NE(GameManager::smCostumesViewed[0] & 0x40, 0);
        EXPECT_EQ(r.Count("costume equip 6 universe 0"), 1u);
        EXPECT_EQ(p->GetLastPrompt(), HUDCostumesOp::kPromptEquipped);
        // No key left: the last locked costume (13 is unmapped, so make it locked) shows the notice.
        ChallengeManager::smTables.costumeMap.push_back({13, 43});
        // Three steps lead from position 1 to position 4, the last item.
        r.Input(7);
        r.Input(7);
        r.Input(7);
        r.Input(9);
        // The notice takes the place of the purchase question, and the key count stays at 0
        // instead of dropping below it.
        EXPECT_NE(p->GetNoKeysId(), 0xFFFFFFFFu);
        EXPECT_EQ(r.Count("costume 13 no keys"), 1u);
        EXPECT_EQ(GameManager::smuiCostumeKeyCount, 0);
    });
}

TEST(HUDCostumesOp, EndsAreSilentAndTheSelectionSurvivesReopening) {
    test::RunInChildProcess([] {
        CostumesRig r({{0, 0, 0}, {6, 0, 0}, {8, 0, 0}});
        r.Open();
        // The selection is already at position 0, so this step must neither move it nor play the
        // cue for left.
        r.Input(7, -1.0f);
        EXPECT_EQ(r.Count("PlayCueOnce 27830"), 0u) << "left on the first item";
        r.Input(7);
        r.Input(7);
        // The third step has nowhere to go: positions 0 to 1 and 1 to 2 play the cue, the third is
        // silent, which makes two.
        r.Input(7);
        EXPECT_EQ(r.Page()->GetSelected(), 2);
        EXPECT_EQ(r.Count("PlayCueOnce 15802"), 2u) << "right on the last item";
        r.Input(10);
        // The strip is an echo here and does not report the end of its closing, so the test sends
        // that message itself. The page tells the menu that it is closed once the message has
        // arrived.
        r.sb.Send(r.page, GameMessages::kMsg_HUDGenericSelectorOutroDone);
        r.Run(1);
        EXPECT_EQ(r.Count("page costumes closed"), 1u);
        EXPECT_EQ(r.Count("send kMsg_SubScreenClosed -> 0x694483CF"), 1u);
        r.Open();
        // The position outlives the closing: opening again does not go back to the first item.
        EXPECT_EQ(r.Page()->GetSelected(), 2);
        EXPECT_EQ(r.Count("page costumes open"), 2u);
    });
}

TEST(HUDCostumesOp, TooManyOrNoCostumesStayInBounds) {
    struct Case {
        const char* name;
        uint32_t records;
        uint32_t listed;
        size_t overflowLines;
    };
    // 59 is the most the page keeps. With 70 records, 11 are dropped but only one line is written,
    // not one for each.
    const Case cases[] = {{"70 listed: 59 kept, one line", 70, 59, 1}, {"none listed", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            std::vector<CostumeRow> rows;
            // Ids from 60 up lie clear of the ids that are left out, so each record would be
            // listed if there were room.
            for (uint32_t i = 0; i < c.records; ++i) rows.push_back({60 + i, 0, 0});
            CostumesRig r(rows);
            EXPECT_EQ(r.Page()->GetCount(), c.listed);
            EXPECT_EQ(r.Count("more than 59 listed"), c.overflowLines);
            r.Open();
            ASSERT_EQ(r.Page()->GetCurrentState(), HUDCostumesOp::kState_Idle);
            // With an empty list, a move and a confirm must not reach for a record that does not
            // exist; back must still work.
            r.Input(7);
            r.Input(9);
            r.Input(10);
            // With costumes listed, closing waits for the strip's closing message, which this test
            // does not send; the empty page must not wait for it.
            if (c.listed == 0) {
                // No strip was opened, so none reports its closing: the page closes at once.
                EXPECT_EQ(r.Count("send kMsg_SubScreenClosed -> 0x694483CF"), 1u);
                EXPECT_EQ(r.Count("kMsg_HUDGenericSelectorSelect"), 0u);
            }
        });
    }
}

// The gallery menu with echoes under the names it talks to.
struct GalleryMenuRig {
    testsupport::TestTempDir dir{"gallerymenu"};
    LogicSandbox sb{dir.Path()};
    Obj menu, saver;
    GalleryMenuRig() {
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0xACCC1642"});
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x9B63907F"});
        sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x43E1C1B3"});
        saver = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "SaveStub"});
        menu = sb.Spawn("HUDGalleryOptions", {}, {.package = 50, .name = "0x694483CF"});
        EXPECT_TRUE(sb.Start());
        // The menu finds the save manager through this static link, which needs a handle and is
        // therefore set after the start.
        SaveGameManagerLink::smhSaveManager = sb.Handle(saver);
        SaveGameManagerLink::smbAutoSave = 1;
    }
    HUDGalleryOptions* Menu() { return sandboxtest::LogicOf<HUDGalleryOptions>(sb, menu); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    // An empty payload stands for an activation without one and reaches the menu as a null
    // pointer. The bar's opened message follows in both cases, since the menu becomes active only
    // when the bar has answered.
    void Open(std::vector<uint8_t> payload = {}) {
        if (payload.empty()) Menu()->HandleMessage(GameMessages::kMsg_Activate, nullptr);
        else sb.Send(menu, GameMessages::kMsg_Activate, payload);
        Run(1);
        sb.Send(menu, GameMessages::kMsg_HUDGlobalsOpened);
        Run(1);
    }
    void Input(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        sb.Send(menu, GameMessages::kMsg_InputEvent, GalleryBytes(e));
        Run(1);
    }
    size_t Count(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

TEST(HUDGalleryOptions, OpensOnTheAskedEntryOrConceptArt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        uint32_t selected;
    };
    const Case cases[] = {{"no payload: entry 2", {}, 2}, {"entry 0", GalleryBytes(uint32_t(0)), 0}};
    // The sandbox's Send always carries a buffer: without payload the menu is called directly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GalleryMenuRig r;
            r.Open(c.payload);
            ASSERT_NE(r.Menu(), nullptr);
            EXPECT_EQ(r.Menu()->GetSelected(), c.selected);
            EXPECT_EQ(r.Menu()->GetCurrentState(), HUDGalleryOptions::kState_Active);
            EXPECT_EQ(r.Count("send kMsg_HUDGlobalsOpen -> 0xACCC1642"), 1u);
        });
    }
}

TEST(HUDGalleryOptions, ReturningFromAPageShowsTheEntryChosen) {
    test::RunInChildProcess([] {
        GalleryMenuRig r;
        // Opens on entry 1 and then steps to 0, so the entry shown after the return tells the
        // chosen one from the one first asked for.
        r.Open(GalleryBytes(uint32_t(1)));
        r.Input(7, -1.0f);
        r.Input(9);
        EXPECT_EQ(r.Count("gallery menu 0"), 1u);
        EXPECT_EQ(r.Count("send kMsg_Activate -> 0x43E1C1B3"), 1u);
        // The menu rests in Idle while the page is open and goes back to Active when the page
        // reports that it is closed.
        EXPECT_EQ(r.Menu()->GetNextState(), HUDGalleryOptions::kState_Idle);
        r.sb.Send(r.menu, GameMessages::kMsg_SubScreenClosed);
        r.Run(1);
        EXPECT_EQ(r.Menu()->GetCurrentState(), HUDGalleryOptions::kState_Active);
        EXPECT_EQ(r.Menu()->GetSelected(), 0u);
        EXPECT_EQ(r.Count("send kMsg_HUDGlobalsShowAll -> 0xACCC1642"), 1u);
    });
}

TEST(HUDGalleryOptions, BackSavesOnlyAfterAChange) {
    struct Case {
        const char* name;
        bool changed;
        size_t saves;
    };
    const Case cases[] = {{"no change: no save", false, 0}, {"a page changed a flag: one save", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GalleryMenuRig r;
            r.Open();
            // Stands for a page's report, such as the one the costumes page sends after a
            // purchase. It is sent before back is pressed, because that is when the menu decides
            // whether to save.
            if (c.changed) r.sb.Send(r.menu, GameMessages::kMsg_GalleryDataChanged, GalleryBytes(uint32_t(0)));
            r.Input(10);
            EXPECT_EQ(r.Count("gallery save"), c.saves);
            EXPECT_EQ(r.Count("send kMsg_SaveGameSaveRequest"), c.saves);
            if (c.changed) {
                // With a save requested, the manager's saved message is given before the bar's
                // closing is checked; without a change, nothing has to be answered first.
                r.sb.Send(r.menu, GameMessages::kMsg_SaveGameSaved);
                r.Run(1);
            }
            // The bar closes, then the gallery level is told to leave.
            EXPECT_EQ(r.Count("send kMsg_HUDGlobalsRequestClose -> 0xACCC1642"), 1u);
            // The bar is an echo, so its closed message is sent by hand. Only then is the gallery
            // control told to deactivate.
            r.sb.Send(r.menu, GameMessages::kMsg_HUDGlobalsClosed);
            r.Run(1);
            EXPECT_EQ(r.Count("send kMsg_Deactivate -> 0x9B63907F"), 1u);
        });
    }
}

TEST(GalleryControl, TheCostumesNoticeShowsWithTheEarlierGameAndOncePerSave) {
    struct Case {
        const char* name;
        uint8_t earlierGame;
        uint32_t tutorial;
        size_t notices;
    };
    // The notice needs both conditions, an earlier game and a clear tutorial bit; the other two
    // cases break one condition each.
    const Case cases[] = {{"earlier game, not yet shown", 1, 0, 1},
                          {"no earlier game", 0, 0, 0},
                          {"already shown for this save", 1, GalleryControl::kNoticeTutorialBit, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("gallerycontrol");
            LogicSandbox sb(dir.Path());
            const Obj page = sb.Spawn("HUDCostumesOp", CostumesBlockBytes({{0, 0, 0}}), {.package = 50, .name = "0x43E1C1B3"});
            sb.Spawn("SandboxEcho", {}, {.package = 50, .name = "0x694483CF"});
            const Obj control = sb.Spawn("GalleryControl", {}, {.package = 50, .name = "0x9B63907F"});
            ASSERT_TRUE(sb.Start());
            (void)page;
            // Both values are set after the start, so the control has to read them when the level
            // is activated and not when it is spawned.
            GameManager::smbEarlierGameFound = c.earlierGame;
            GameManager::smTutorialItems = c.tutorial;
            sb.Send(control, GameMessages::kMsg_LevelActivated);
            // Four frames give the control time to become active, to open the menu and to show the
            // notice where one is due.
            for (int i = 0; i < 4; ++i) sb.Step();
            GalleryControl* g = sandboxtest::LogicOf<GalleryControl>(sb, control);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "gallery active"), 1u);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "send kMsg_Activate -> 0x694483CF"), 1u);
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "gallery costumes notice"), c.notices);
            EXPECT_NE(GameManager::smTutorialItems & GalleryControl::kNoticeTutorialBit, c.earlierGame ? 0u : 1u);
            // Leaving returns to the front end's main menu.
            sb.Send(control, GameMessages::kMsg_Deactivate);
            sb.Step();
            EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "gallery left"), 1u);
        });
    }
}

TEST(GalleryControl, AFullLensListLeavesTheCameraOut) {
    // The list is a process-wide static and this test runs without a child process, so it is
    // emptied here and again at the end to leave nothing for later tests.
    for (CameraLenseWantedMask& l : GameStateManager::smCameraLenseWantedMaskList) l = {kInvalidGameObjHandle, 0};
    EXPECT_TRUE(GalleryControl::EnterCameraLense(0x1234u));
    // Gives each entry a live camera other than the one asking, so there is no free place and the
    // call has to refuse.
    for (CameraLenseWantedMask& l : GameStateManager::smCameraLenseWantedMaskList) l = {0x2000u, 15};
    EXPECT_FALSE(GalleryControl::EnterCameraLense(0x1234u)) << "eight live cameras (the facade is absent: none killed)";
    // The list is still full, but one entry now holds the asking camera itself. That entry is
    // found and used again, so no free place is needed.
    GameStateManager::smCameraLenseWantedMaskList[3] = {0x1234u, 15};
    EXPECT_TRUE(GalleryControl::EnterCameraLense(0x1234u)) << "its own entry is taken again";
    for (CameraLenseWantedMask& l : GameStateManager::smCameraLenseWantedMaskList) l = {kInvalidGameObjHandle, 0};
}

TEST(HUDGalleryDetails, TheDeadZoneNeitherScrollsNorReports) {
    struct Case {
        float axis;
        float speed;
    };
    // The zone is open at its edge: 0.29 gives 0, while 0.3 already scrolls. Outside it the speed
    // is the axis with its sign turned, not rescaled from the edge, so 0.3 gives -0.3 and -1 gives
    // 1.
    const Case cases[] = {{0.0f, 0.0f}, {0.29f, 0.0f}, {-0.29f, 0.0f}, {0.3f, -0.3f}, {-1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        EXPECT_EQ(HUDGalleryDetails::ScrollSpeedOf(c.axis), c.speed);
    }
    HUDGalleryDetails details;
    // Puts the panel in a known mode first, so that an ignored change can be told from one that
    // took effect.
    details.SetMode(kGalleryDetails_Picture);
    details.SetMode(2);
    EXPECT_EQ(details.GetMode(), uint32_t(kGalleryDetails_Picture)) << "mode 2 changes nothing";
}

// The statistics' init arguments: the slot of each kind at 12, the icons at 16 (value arrays).
std::vector<uint8_t> StatsArgs(const std::vector<uint32_t>& slots, const std::vector<uint32_t>& icons) {
    tools::ParamBlockBuilder b(20);
    // Each array is described by an offset at 12 or 16 and a 16-bit count two bytes further on, at
    // 14 or 18. An empty array leaves both fields unwritten.
    if (!slots.empty()) {
        b.SelfOffset(12, b.Record(slots));
        b.U16(14, uint16_t(slots.size()));
    }
    if (!icons.empty()) {
        b.SelfOffset(16, b.Record(icons));
        b.U16(18, uint16_t(icons.size()));
    }
    return b.Bytes();
}

TEST(HUDUnlockableStats, ArgsMapKindsOnlyWithEightSlotsAndIconsByTheirCount) {
    auto block = [](uint32_t slots, uint32_t icons) {
        std::vector<uint32_t> s, ic;
        // Two values are there for the edge cases: kind 4 repeats slot 0 of kind 0, and kind 5
        // names slot 5 although only slots 0 to 3 exist.
        const uint32_t all[8] = {0, 1, 2, 3, 0, 5, 2, 3};
        for (uint32_t i = 0; i < slots; ++i) s.push_back(all[i]);
        for (uint32_t i = 0; i < icons; ++i) ic.push_back(0x100 + i);
        return StatsArgs(s, ic);
    };
    struct Case {
        const char* name;
        uint32_t slots, icons;
        int32_t slotOfKind4;
        uint32_t iconOfKind7;
    };
    // The slots are taken as a whole or not at all: with seven, kind 4 is unmapped too, although
    // its own value is present. Icons count one by one: five give 0x100 to 0x104 for kinds 0 to 4,
    // and kind 7 keeps 0xFFFFFFFF.
    const Case cases[] = {{"eight and eight", 8, 8, 0, 0x107}, {"seven slots: none mapped", 7, 8, -1, 0x107},
                          {"five icons: none for kinds 5 to 7", 8, 5, 0, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As the object gets it: the block's size word first.
        std::vector<uint8_t> b = block(c.slots, c.icons);
        const uint32_t size = uint32_t(b.size() + 4);
        b.insert(b.begin(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
        const HUDUnlockableStats::Args a = HUDUnlockableStats::ParseArgs(b.data(), b.size());
        EXPECT_EQ(a.aiSlotOfKind[4], c.slotOfKind4);
        EXPECT_EQ(a.auiIcons[7], c.iconOfKind7);
        if (c.slots == 8) EXPECT_EQ(a.aiSlotOfKind[0], a.aiSlotOfKind[4]) << "kinds 0 and 4 share slot 0";
        if (c.slots == 8) EXPECT_EQ(a.aiSlotOfKind[5], -1) << "slot 5 lies past the four";
    }
}

TEST(HUDUnlockableStats, TheMaskChoosesTheLinesAndTheHigherKindWinsItsSlot) {
    struct Case {
        const char* name;
        uint8_t mask;
        std::vector<std::string> lines;  // in order
    };
    // One bit per kind: 0x11 has bits 0 and 4 set, so exactly these two kinds write a line.
    const Case cases[] = {{"mask 0: the base window only", 0, {}},
                          {"kinds 0 and 4 on slot 0: kind 4 last", 0x11, {"stats kind 0 ", "stats kind 4 1 "}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("stats");
            LogicSandbox sb(dir.Path());
            // Kinds 4 to 7 repeat the slots of kinds 0 to 3, and the array has the eight entries
            // without which no kind would be mapped.
            const Obj stats = sb.Spawn("HUDUnlockableStats", StatsArgs({0, 1, 2, 3, 0, 1, 2, 3}, {}), {.package = 999, .name = "Stats"});
            ASSERT_TRUE(sb.Start());
            GameManager::smuiCostumeKeyCount = 1;
            // The payload is a single byte, the mask.
            sb.Send(stats, GameMessages::kMsg_Activate, {c.mask});
            sb.Step();
            std::vector<std::string> seen;
            // Keeps the trace's order, because the order is the point: kinds sharing a slot are
            // handled from low to high, so the line of kind 4 comes after that of kind 0 and its
            // content stays.
            for (const std::string& l : sb.Trace()) {
                if (l.find("stats kind") != std::string::npos) seen.push_back(l);
            }
            // Fatal, because the loop below uses the index of a seen line to read the expected
            // lines.
            ASSERT_EQ(seen.size(), c.lines.size());
            for (size_t i = 0; i < seen.size(); ++i) EXPECT_NE(seen[i].find(c.lines[i]), std::string::npos) << seen[i];
        });
    }
}

TEST(HUDCurrentSession, SwapsFadesOutAndIgnoresWhatItCannotShow) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("session");
        LogicSandbox sb(dir.Path());
        tools::ParamBlockBuilder b(16);
        // The only parameter is the transition time in seconds, at 12, the last four bytes of the
        // block.
        b.F32(12, 0.1f);
        const Obj session = sb.Spawn("HUDCurrentSession", b.Bytes(), {.package = 999, .name = "Session"});
        ASSERT_TRUE(sb.Start());
        HUDCurrentSession* h = sandboxtest::LogicOf<HUDCurrentSession>(sb, session);
        ASSERT_NE(h, nullptr);
        EXPECT_FLOAT_EQ(h->GetTransitionTime(), 0.1f);
        // Sends the wanted session and runs six frames, so that a fade has come to its end before
        // the caller looks at the state.
        auto show = [&](int32_t s) {
            sb.Send(session, GameMessages::kMsg_CurrentSessionShow, GalleryBytes(s));
            for (int i = 0; i < 6; ++i) sb.Step();
        };
        show(3);
        EXPECT_EQ(h->GetCurrentState(), HUDCurrentSession::kState_Active);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "session 3 in"), 1u);
        show(3);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "session 3 out"), 0u) << "the shown session again does nothing";
        // 16 and -2 are the nearest values outside the accepted range, one on each side. The
        // wanted session must stay at 3 after both.
        show(16);
        show(-2);
        EXPECT_EQ(h->GetWanted(), 3) << "outside -1..15: ignored";
        // Called directly, because a message sent through the sandbox always carries a buffer and
        // could not bring a null payload.
        h->HandleMessage(GameMessages::kMsg_CurrentSessionShow, nullptr);
        EXPECT_EQ(h->GetWanted(), 3) << "no payload: ignored";
        // -1 asks for no session: the shown one fades out and no other follows, so the count of
        // fades in stays at one.
        show(-1);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "session 3 out"), 1u);
        EXPECT_NE(h->GetCurrentState(), HUDCurrentSession::kState_Active);
        EXPECT_EQ(h->GetWanted(), -1);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "session 3 in"), 1u) << "nothing fades in again";
    });
}

}  // namespace
