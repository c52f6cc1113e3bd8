// The front end's menus in the logic sandbox: the save-slot list, the main menu and the level
// selection, each driven by the messages and input events it would get from the menu bar and
// the input helper; the level table's reading and the slot picture rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontLevelTable.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDDebugLevelSelection.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDGameScreen.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDLevelSelect.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDSavegameSelect.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Obj;

// Copies a value's raw bytes, padding included, into the payload form that Send takes. T has to be
// trivially copyable, and the struct passed has to be the one the receiver reads for that message,
// since no type travels with the bytes.
template <class T>
std::vector<uint8_t> FrontMenuBytes(const T& v) {
    // Sized by the type itself, so a uint32_t cursor gives 4 bytes and the memcpy fills the vector
    // exactly.
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// A level-table block: the array header at 12, the table right after it.
std::vector<uint8_t> FrontLevelBlock(const std::vector<FrontLevelInfo>& rows, uint32_t stride = 52) {
    // Sixteen header bytes, then one stride per row, all zero so that fields not written below
    // read as 0. Two rows at the normal stride give 16 + 2 * 52 = 120 bytes.
    std::vector<uint8_t> b(16 + rows.size() * stride, 0);
    auto put = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const uint32_t size = uint32_t(b.size());
    // The block opens with its own total size, which lets a reader compare it with the length it
    // was handed.
    std::memcpy(b.data(), &size, 4);
    // The table offset is counted from the array header, not from the block's start: 12 + 4 = 16.
    // Offset and count are 16 bits each and share the four bytes at 12.
    const uint16_t rel = 4, count = uint16_t(rows.size());
    std::memcpy(b.data() + 12, &rel, 2);
    std::memcpy(b.data() + 14, &count, 2);
    // The stride sits in the first word of the table and so overlaps the start of row 0. That does
    // no harm because the first row field written is at e + 12.
    put(16, stride);
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t e = 16 + i * stride;
        const FrontLevelInfo& r = rows[i];
        // A row is written as 52 bytes whatever the stride, so with a short stride the last one
        // would run past the vector. With two rows at stride 48 the block is 112 bytes and row 1
        // begins at 64; 64 + 52 = 116 does not fit, so the loop stops after row 0.
        if (e + 52 > b.size()) break;
        put(e + 12, r.uiLevelId);
        put(e + 16, r.uiIconCRC);
        put(e + 20, r.uiLevelIndex);
        put(e + 24, r.uiPictureCRC);
        put(e + 40, r.uiStartSection);
        put(e + 44, r.uiStartIndex);
        put(e + 48, r.uiNameCRC);
    }
    return b;
}

TEST(FrontLevelTable, ReadsRowsAndRefusesShortStridesOrTruncatedBlocks) {
    // The two rows differ in each field, so a value read from a neighbouring row or a wrong offset
    // shows up in the checks on row 1.
    const std::vector<FrontLevelInfo> rows = {{1, 0x11, 0, 0x21, 10, 1, 0x31}, {2, 0x12, 1, 0x22, 20, 5, 0x32}};
    std::vector<FrontLevelInfo> out;
    const std::vector<uint8_t> good = FrontLevelBlock(rows);
    ASSERT_TRUE(frontlevels::ParseLevelTable(good.data(), good.size(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].uiLevelId, 2u);
    EXPECT_EQ(out[1].uiStartIndex, 5u);
    EXPECT_EQ(out[1].uiNameCRC, 0x32u);
    // A stride of 48 leaves out the name at offset 48 of each row. The call reuses out, which
    // still holds the two good rows, so the empty check after it proves that a refusal also clears
    // the earlier result.
    const std::vector<uint8_t> shortStride = FrontLevelBlock(rows, 48);
    EXPECT_FALSE(frontlevels::ParseLevelTable(shortStride.data(), shortStride.size(), out));
    EXPECT_TRUE(out.empty());
    // One byte short: the last row ends at 68 + 52 = 120, exactly the block's size, so 119 bytes
    // cut into its name field.
    EXPECT_FALSE(frontlevels::ParseLevelTable(good.data(), good.size() - 1, out));
    // 13 bytes end inside the array header at 12 to 15, so the length has to be checked before the
    // offset and count are read.
    EXPECT_FALSE(frontlevels::ParseLevelTable(good.data(), 13, out));
}

// The result is a position in the table, not a level index, and -1 stands for no picture.
// Candidates are the elements whose level index equals the session, and their start is compared
// with the checkpoint.
TEST(FrontLevelTable, PictureRuleTakesTheLatestStartNotAfterTheCheckpoint) {
    struct Case {
        const char* name;
        std::vector<FrontLevelInfo> table;
        int32_t session;
        uint32_t checkpoint;
        int32_t expected;
    };
    // Fills just the two fields the rule looks at, the level index and the start index; the others
    // stay at fixed values.
    auto row = [](uint32_t index, uint32_t start) { return FrontLevelInfo{1, 0, index, 0, 0, start, 0}; };
    // In the second case the starts 0, 3 and 8 meet checkpoint 5: 8 is too late and 3 is the
    // latest that remains, so the answer is 1. In the fifth case element 0 belongs to another
    // session, yet its start 9 lies after 5 and the answer is -1, although elements 1 and 2 match
    // with starts 2 and 4. A rewrite as a plain best-match search would lose that.
    const Case cases[] = {
        {"empty table", {}, 0, 5, -1},
        {"latest start wins", {row(0, 0), row(0, 3), row(0, 8)}, 0, 5, 1},
        {"ties to the later element", {row(0, 0), row(0, 3), row(0, 3)}, 0, 5, 2},
        {"other session only", {row(1, 0), row(1, 2)}, 0, 5, -1},
        {"element 0's later start bars every match", {row(1, 9), row(0, 2), row(0, 4)}, 0, 5, -1},
        {"no session", {row(0, 0)}, -1, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frontlevels::FindPictureElement(c.table, c.session, c.checkpoint), c.expected);
    }
}

// The save-slot screen with echoes under the names it talks to.
struct FrontSlotsRig {
    // The directory is declared before the sandbox on purpose: members are built in this order and
    // destroyed in reverse, so the path exists when the sandbox takes it and outlives the sandbox.
    testsupport::TestTempDir dir{"slots"};
    LogicSandbox sb{dir.Path()};
    Obj screen, bar, mainMenu, startScreen, control, saver;
    FrontSlotsRig() {
        // The echoes carry the names the screen sends to, so each message shows up in the trace as
        // "send ... -> name" and can be counted there.
        bar = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xACCC1642"});
        mainMenu = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xA6779A7E"});
        startScreen = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x1A7E8DDF"});
        control = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x664A81D3"});
        saver = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "SaveStub"});
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xA4E1B4B1"});
        screen = sb.Spawn("HUDSavegameSelect", {}, {.package = 3, .name = "0xEF18909A"});
        // EXPECT and not ASSERT, because the fatal macros return from the function and GoogleTest
        // does not allow them in a constructor.
        EXPECT_TRUE(sb.Start());
        // The save manager link and the slot table are statics, shared by the whole process. Tests
        // using this rig therefore run in a child process, where these writes cannot reach another
        // test.
        SaveGameManagerLink::smhSaveManager = sb.Handle(saver);
        // A default slot counts as empty, so the rig begins with slot 0 used and slots 1 and 2
        // empty. The tests depend on that layout.
        for (SaveGameSlot& s : SaveGameManager::smSaveGameData.aSlots) s = SaveGameSlot();
        SaveGameManager::smSaveGameData.aSlots[0].uiEmpty = 0;
    }
    HUDSavegameSelect* Screen() { return sandboxtest::LogicOf<HUDSavegameSelect>(sb, screen); }
    // Thirty frames make one second, so waits are given in frames: 15 are half a second.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    // Activated, the menu bar opened: Active.
    void Open() {
        // The test plays the menu bar's part. The screen first gets its activation and a frame to
        // ask the bar to open, and only then the bar's report that it has opened.
        sb.Send(screen, GameMessages::kMsg_Activate);
        Run(1);
        sb.Send(screen, GameMessages::kMsg_HUDGlobalsOpened);
        Run(2);
    }
    // Sends one input event and steps one frame, so its effect can be checked right after. As used
    // here, input 7 moves the selection by the sign of value, 9 chooses, and 20 asks to delete the
    // slot.
    void Input(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        sb.Send(screen, GameMessages::kMsg_InputEvent, FrontMenuBytes(e));
        Run(1);
    }
    // Answers the delete question as the window would, 1 being yes. The window id is read at the
    // moment of the call, so the question has to be open already.
    void Answer(uint8_t choice) {
        BaseWindowComponentResult r{Screen()->GetDeleteWindow(), kWindowResult_YesNo, choice};
        sb.Send(screen, GameMessages::kMsg_WindowResult, FrontMenuBytes(r));
        Run(1);
    }
    // Counts trace lines that contain the text, one per line however often it occurs there. The
    // trace is not cleared between steps, so counts add up over the whole test and a short text
    // also matches longer lines.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
        return n;
    }
};

TEST(HUDSavegameSelect, OpensOnTheListAndLogsEachSlot) {
    // The ASSERT macros inside the lambda leave just the lambda, which is why it returns nothing
    // and holds the entire test.
    test::RunInChildProcess([] {
        FrontSlotsRig r;
        r.Open();
        HUDSavegameSelect* s = r.Screen();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetCurrentState(), HUDSavegameSelect::kState_Active);
        // Exactly one request to open shows that the activation asks the bar once and that the
        // later frames do not repeat it.
        EXPECT_EQ(r.Count("send kMsg_HUDGlobalsOpen -> 0xACCC1642"), 1u);
        EXPECT_EQ(r.Count("slots open 0"), 1u);
        EXPECT_EQ(r.Count("slot 0 used 0%"), 1u);
        EXPECT_EQ(r.Count("slot 1 empty 0%"), 1u);
        EXPECT_EQ(s->Content().iCount, 3);
    });
}

// Joins the level table, the session list and the slot's checkpoint: the checkpoint gives the
// session, the session and checkpoint give a table element, and that element's icon CRC gives the
// texture.
TEST(HUDSavegameSelect, AUsedSlotShowsTheIconOfTheLevelItReached) {
    struct Case {
        const char* name;
        uint32_t firstStart;  // element 0's start checkpoint
        uint32_t icon;        // the slot's item texture, -1 none
    };
    // Checkpoint 5 lies in session 0, which elements 1 and 2 match with starts 3 and 8. Start 3 is
    // the latest not after 5, so the icon is 0x2222. Raising element 0's start from 0 to 9 puts it
    // after the checkpoint and leaves the slot without an icon, although element 0 is of session
    // 1.
    const Case cases[] = {{"the latest start not after the slot's checkpoint", 0, 0x2222},
                          {"element 0 starts after every match: none", 9, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            tools::ParamBlockBuilder table(16);
            // List places the array header at 12 and returns the offset of each of the three
            // 52-byte elements, so the field offsets below are the same as in FrontLevelBlock.
            const std::vector<size_t> e = table.List(12, 3, 52);
            const uint32_t rows[3][3] = {{1, 0x1111, c.firstStart}, {0, 0x2222, 3}, {0, 0x3333, 8}};  // index, icon, start
            for (uint32_t i = 0; i < 3; ++i) {
                // The row array holds index, icon, start, while the element stores the icon at 16
                // before the index at 20, hence the crossed subscripts.
                table.U32(e[i] + 16, rows[i][1]);
                table.U32(e[i] + 20, rows[i][0]);
                table.U32(e[i] + 44, rows[i][2]);
            }
            testsupport::TestTempDir dir("slotpictures");
            LogicSandbox sb(dir.Path());
            std::vector<tools::NamedParamBlock> blocks = {{"LevelTable", frontlevels::kLevelTableCRC, table.Bytes()}};
            sandbox::SpawnOptions options;
            options.package = 3;
            options.name = "0xEF18909A";
            // The blocks are captured by value, so the callback owns its data and does not depend
            // on when it is run.
            options.resources = [blocks](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, blocks, 7400); };
            // Textures answer as their name CRC's low half.
            sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                // Answers just those lookups that have a second value and whose first value is 4;
                // all others get no answer from here.
                if (call.values.size() < 2 || call.values[0].i != 4) return std::nullopt;
                // The table's icon values fit in 16 bits, so they come back unchanged and the
                // expected texture can be compared with the icon directly.
                return sandbox::Value::Int(call.values[1].i & 0xFFFF);
            });
            const Obj screen = sb.Spawn("HUDSavegameSelect", {}, options);
            ASSERT_TRUE(sb.Start());
            GameSessionInfo session;
            session.iSession = 1;  // sessions 0 from checkpoint 0, 1 from 20
            // Session 1 begins at checkpoint 20, so the slot's checkpoint 5 falls into session 0.
            // A value of 20 or more would select element 0 instead.
            session.iFirstCheckpoint = 20;
            GameSessionInfo first;
            first.iSession = 0;
            GameManager::smSessions = {first, session};
            // Slots and sessions are filled before the activation so that the screen finds them
            // when it builds its content.
            for (SaveGameSlot& slot : SaveGameManager::smSaveGameData.aSlots) slot = SaveGameSlot();
            SaveGameManager::smSaveGameData.aSlots[0].uiEmpty = 0;
            SaveGameManager::smSaveGameData.aSlots[0].mData.mGame.uiContinueIndex = 5;
            sb.Send(screen, GameMessages::kMsg_Activate);
            sb.Step();
            sb.Send(screen, GameMessages::kMsg_HUDGlobalsOpened);
            sb.Step();
            HUDSavegameSelect* s = sandboxtest::LogicOf<HUDSavegameSelect>(sb, screen);
            ASSERT_NE(s, nullptr);
            // Both slots are checked because they take their icon by different ways: a used slot
            // through the level table, an empty one from a fixed texture that does not depend on
            // the case.
            EXPECT_EQ(s->Content().aItems[0].hTexture, c.icon);
            EXPECT_EQ(s->Content().aItems[1].hTexture, 0xD93Bu) << "an empty slot's icon";
        });
    }
}

TEST(HUDSavegameSelect, MovingPastEitherEndDoesNothing) {
    test::RunInChildProcess([] {
        FrontSlotsRig r;
        r.Open();
        // The selection begins at 0, so this move is refused. The count uses the text common to
        // the left and right arrow messages, so neither may have been sent.
        r.Input(7, -1.0f);
        EXPECT_EQ(r.Screen()->GetSelected(), 0u);
        EXPECT_EQ(r.Count("ArrowPressed"), 0u);
        r.Input(7, 1.0f);
        r.Input(7, 1.0f);
        EXPECT_EQ(r.Screen()->GetSelected(), 2u);
        EXPECT_EQ(r.Count("send kMsg_HUDRightArrowPressed"), 2u);
        // Slot 2 is the last of three. The arrow count staying at 2 shows that a refused move also
        // sends the bar nothing.
        r.Input(7, 1.0f);
        EXPECT_EQ(r.Screen()->GetSelected(), 2u);
        EXPECT_EQ(r.Count("send kMsg_HUDRightArrowPressed"), 2u);
        // Moving onto an empty slot fades all three bits out; the details come back in.
        r.Run(20);
        // The 20 frames before this are two thirds of a second, enough for the fade-out bits to be
        // cleared again.
        EXPECT_EQ(r.Screen()->GetFadeFlags() & HUDSavegameSelect::kFadeOutBits, 0);
    });
}

// A choice has two halves: the slot is marked and the bar asked to close at once, while the action
// itself waits for the bar's report.
TEST(HUDSavegameSelect, ChoosingASlotClosesThenActsWhenTheBarHasClosed) {
    struct Case {
        const char* name;
        uint32_t slot;
        const char* action;
        // How many times the slot's data must be applied: once for a used slot, not at all for an
        // empty one, which has nothing to load.
        size_t applied;
    };
    const Case cases[] = {
        {"used: applied, the main menu opens", 0, "send kMsg_Activate -> 0xA6779A7E", 1},
        {"empty: a new game", 1, "send kMsg_FrontStartNewGame -> 0x664A81D3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            FrontSlotsRig r;
            r.Open();
            // The selection begins at 0, so the number of moves equals the slot number.
            for (uint32_t i = 0; i < c.slot; ++i) r.Input(7, 1.0f);
            r.Input(9);
            // Marked used at once, before anything else happens.
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[c.slot].uiEmpty, 0);
            EXPECT_EQ(SaveGameManager::smuiCurrentSaveSlot, c.slot);
            EXPECT_EQ(r.Count("slot " + std::to_string(c.slot) + " chosen"), 1u);
            EXPECT_EQ(r.Count("send kMsg_SaveGameApplySlot"), c.applied);
            EXPECT_EQ(r.Count("send kMsg_HUDGlobalsRequestClose -> 0xACCC1642"), 1u);
            // Checked before the bar reports that it has closed; without this line a screen that
            // acted too early would still pass the final count.
            EXPECT_EQ(r.Count(c.action), 0u);
            r.sb.Send(r.screen, GameMessages::kMsg_HUDGlobalsClosed);
            // Half a second of frames gives the closing time to finish before the action is
            // counted.
            r.Run(15);
            EXPECT_EQ(r.Count(c.action), 1u);
            // Its enter deactivates the object.
            EXPECT_EQ(r.Screen()->GetNextState(), HUDSavegameSelect::kState_Inactive);
        });
    }
}

// Walks one deletion from question to answer. Slot 1 is tried first because it is empty; then the
// selection returns to slot 0, the used one.
TEST(HUDSavegameSelect, DeleteAsksOnUsedSlotsOnlyAndSavesWhenItMay) {
    struct Case {
        const char* name;
        bool autoSave;
        uint32_t answer;  // the save manager's answer message, 0 none
        // The state right after yes. Without auto-save there is nothing to wait for and the list
        // is active again; with it the screen stays in Saving until the save manager answers.
        uint32_t stateAfterYes;
    };
    const Case cases[] = {
        {"without auto-save: emptied in memory only", false, 0, HUDSavegameSelect::kState_Active},
        {"saved, answered with auto-save off", true, GameMessages::kMsg_SaveGameDoneWithoutAutoSave,
         HUDSavegameSelect::kState_Saving},
        {"saved", true, GameMessages::kMsg_SaveGameSaved, HUDSavegameSelect::kState_Saving},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            FrontSlotsRig r;
            r.Open();
            // Set once the screen is open and before the deletion. The cheat flag is cleared too,
            // so that auto-save alone decides whether a save is requested.
            SaveGameManagerLink::smbAutoSave = c.autoSave;
            SaveGameManagerLink::smbSaveDisabledByCheat = false;
            // On an empty slot: nothing.
            r.Input(7, 1.0f);
            r.Input(20);
            // No window and an unchanged state together show that the input was dropped, not
            // merely left unanswered.
            EXPECT_EQ(r.Screen()->GetDeleteWindow(), HUDWindowManager::kNoWindow);
            EXPECT_EQ(r.Screen()->GetCurrentState(), HUDSavegameSelect::kState_Active);
            r.Input(7, -1.0f);
            r.Input(20);
            EXPECT_NE(r.Screen()->GetDeleteWindow(), HUDWindowManager::kNoWindow);
            EXPECT_EQ(r.Screen()->GetCurrentState(), HUDSavegameSelect::kState_Confirming);
            // A result for another window is ignored.
            BaseWindowComponentResult other{r.Screen()->GetDeleteWindow() + 1, kWindowResult_YesNo, 1};
            r.sb.Send(r.screen, GameMessages::kMsg_WindowResult, FrontMenuBytes(other));
            r.Run(1);
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[0].uiEmpty, 0);
            r.Answer(1);
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[0].uiEmpty, 1);
            EXPECT_EQ(r.Count("slot 0 deleted"), 1u);
            // Expected once in every case: the new-game message goes out whether or not the
            // deletion is written to disk.
            EXPECT_EQ(r.Count("send kMsg_SaveGameNewGame"), 1u);
            EXPECT_EQ(r.Count("send kMsg_SaveGameSaveRequest"), c.autoSave ? 1u : 0u);
            EXPECT_EQ(r.Screen()->GetCurrentState(), c.stateAfterYes);
            if (c.answer != 0) {
                // Either answer ends Saving, but they differ in what they leave behind.
                // kMsg_SaveGameSaved keeps auto-save on, while kMsg_SaveGameDoneWithoutAutoSave
                // turns it off; it was on when both cases began.
                r.sb.Send(r.screen, c.answer);
                r.Run(1);
                EXPECT_EQ(r.Screen()->GetCurrentState(), HUDSavegameSelect::kState_Active);
                EXPECT_EQ(SaveGameManagerLink::smbAutoSave, c.answer == GameMessages::kMsg_SaveGameSaved);
            }
        });
    }
}

// The main menu with echoes under the names it talks to.
struct MainMenuRig {
    testsupport::TestTempDir dir{"mainmenu"};
    LogicSandbox sb{dir.Path()};
    Obj screen, bar, levels, control, characters;
    MainMenuRig() {
        bar = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xACCC1642"});
        levels = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xFDBAB560"});
        control = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x664A81D3"});
        characters = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xA6EE2586"});
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xEF18909A"});
        screen = sb.Spawn("HUDGameScreen", {}, {.package = 3, .name = "0xA6779A7E"});
        EXPECT_TRUE(sb.Start());
        // Rewards, the completed flag and the tutorial bits begin cleared, so no reward is owned
        // and no notice shows unless a test asks for it. A test has to set its own values after
        // building the rig, or they are wiped here.
        for (auto& reward : ChallengeManager::smRewardDesc) reward.ucFlags = 0;
        GameManager::smbGameCompleted = 0;
        GameManager::smTutorialItems = 0;
    }
    HUDGameScreen* Screen() { return sandboxtest::LogicOf<HUDGameScreen>(sb, screen); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    // The activation's payload is the entry to open on, as a uint32_t; the default 1 is CONTINUE.
    void Open(std::vector<uint8_t> cursor = FrontMenuBytes(uint32_t(1))) {
        sb.Send(screen, GameMessages::kMsg_Activate, cursor);
        Run(1);
        sb.Send(screen, GameMessages::kMsg_HUDGlobalsOpened);
        Run(1);
    }
    // Input 7 moves the cursor by the sign of value, 9 selects the entry and 10 goes back.
    void Input(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        sb.Send(screen, GameMessages::kMsg_InputEvent, FrontMenuBytes(e));
        Run(1);
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
        return n;
    }
};

TEST(HUDGameScreen, CursorStaysInsideTheEightEntries) {
    test::RunInChildProcess([] {
        MainMenuRig r;
        r.Open(FrontMenuBytes(uint32_t(40)));
        EXPECT_EQ(r.Screen()->GetCursor(), 1u) << "a cursor past the entries opens on CONTINUE";
        EXPECT_EQ(r.Count("menu open 1"), 1u);
        ASSERT_EQ(r.Screen()->GetCurrentState(), HUDGameScreen::kState_Active);
        // From entry 1 the first move reaches 0 and the second is refused, so there is one left
        // arrow message for two inputs.
        r.Input(7, -1.0f);
        r.Input(7, -1.0f);
        EXPECT_EQ(r.Screen()->GetCursor(), 0u);
        EXPECT_EQ(r.Count("send kMsg_HUDLeftArrowPressed"), 1u);
        // Nine moves from 0 are two more than the entries allow: seven reach entry 7 and send an
        // arrow, the last two change nothing.
        for (int i = 0; i < 9; ++i) r.Input(7, 1.0f);
        EXPECT_EQ(r.Screen()->GetCursor(), 7u);
        EXPECT_EQ(r.Count("send kMsg_HUDRightArrowPressed"), 7u);
    });
}

TEST(HUDGameScreen, ExtraModeNeedsReward65) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t state;
    };
    const Case cases[] = {{"not owned: nothing", 0, HUDGameScreen::kState_Active},
                          {"owned: the menu closes", 1, HUDGameScreen::kState_Closing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            MainMenuRig r;
            // Written after the rig is built, since its constructor clears all reward flags.
            ChallengeManager::smRewardDesc[65].ucFlags = c.flags;
            r.Open(FrontMenuBytes(uint32_t(6)));
            r.Input(9);
            // Entry 6 is logged as selected in both cases; what the reward decides is whether the
            // menu then asks the bar to close.
            EXPECT_EQ(r.Count("menu select 6"), 1u);
            EXPECT_EQ(r.Screen()->GetCurrentState(), c.state);
            EXPECT_EQ(r.Count("send kMsg_HUDGlobalsRequestClose"), c.flags != 0 ? 1u : 0u);
        });
    }
}

TEST(HUDGameScreen, ContinueStartsTheCheckpointLevelsPackage) {
    struct Case {
        int32_t act;
        uint32_t package;
    };
    // Levels 1 to 3 map to packages 90 to 92 and level 7 to 20. Numbers without a package, such as
    // 4 and 0, give 0xFFFF.
    const Case cases[] = {{1, 90}, {2, 91}, {3, 92}, {7, 20}, {4, 0xFFFF}, {0, 0xFFFF}};
    for (const Case& c : cases) EXPECT_EQ(HUDGameScreen::PackageOfLevel(uint32_t(c.act)), c.package) << c.act;
    test::RunInChildProcess([] {
        MainMenuRig r;
        // The three checkpoint values differ so that they cannot be mistaken for each other. The
        // level to start comes from the act, here 2, which maps to package 91.
        GameManager::smiContinueFromCheckpointAct = 2;
        GameManager::smiContinueFromCheckpointSection = 4;
        GameManager::smiContinueFromCheckpointIndex = 9;
        r.Open();
        r.Input(9);
        EXPECT_EQ(r.Count("menu select 1"), 1u);
        // The request is filled when the entry is chosen, before the bar has closed; the start
        // itself comes later.
        EXPECT_EQ(r.Screen()->GetStartRequest().uiLevel, 2u);
        r.sb.Send(r.screen, GameMessages::kMsg_HUDGlobalsClosed);
        // Ten frames are 0.33 s, short of the timer; ten more make 0.67 s and pass it. Together
        // they pin the start to the wait after the bar's report.
        r.Run(10);
        EXPECT_EQ(r.Count("start level"), 0u) << "after the 0.5 s timer";
        r.Run(10);
        EXPECT_EQ(r.Count("start level 2 package 91"), 1u);
        EXPECT_EQ(r.Count("kMsg_FrontStartGame -> 0x664A81D3"), 1u);
        EXPECT_EQ(GameManager::smuiCurrentLevel, 2u);
    });
}

TEST(HUDGameScreen, StartMenuResetCommitsTheNextOpeningAndGoesInactive) {
    test::RunInChildProcess([] {
        MainMenuRig r;
        // Activated without a payload, so no cursor is asked for.
        r.sb.Send(r.screen, GameMessages::kMsg_Activate);
        r.Run(1);
        // The reset arrives while the menu still waits for the bar, and the report follows with no
        // frame in between. The order matters: the reset has to be known when the opening is
        // handled.
        r.sb.Send(r.screen, GameMessages::kMsg_StartMenuReset);
        r.sb.Send(r.screen, GameMessages::kMsg_HUDGlobalsOpened);
        r.Run(1);
        EXPECT_EQ(r.Screen()->GetCursor(), 0u);
        EXPECT_EQ(r.Count("send kMsg_HUDGlobalsShowHighlightOnly -> 0xACCC1642"), 1u);
        EXPECT_EQ(r.Screen()->GetNextState(), HUDGameScreen::kState_Inactive);
    });
}

TEST(HUDGameScreen, EndOfGameNoticeShowsOncePerSave) {
    test::RunInChildProcess([] {
        MainMenuRig r;
        // Set after the rig is built, since its constructor clears the flag.
        GameManager::smbGameCompleted = 1;
        r.Open();
        EXPECT_EQ(r.Count("end-of-game notice"), 1u);
        // Showing the notice sets this bit in the tutorial items. The bit is what remembers the
        // notice, so the second opening must add no further line although the completed flag is
        // still 1.
        EXPECT_NE(GameManager::smTutorialItems & HUDGameScreen::kEndGameTutorialBit, 0u);
        r.Input(10);
        r.Open();
        EXPECT_EQ(r.Count("end-of-game notice"), 1u);
    });
}

// The level selection over a table of four levels (indices 0 to 3), the main menu an echo.
struct FrontLevelsRig {
    testsupport::TestTempDir dir{"levels"};
    LogicSandbox sb{dir.Path()};
    Obj screen, caller;
    // Row i gets level id i + 1, index i, section 10 + i and start 2 * i. Row 2, for example, has
    // id 3, index 2, section 12 and start 4. Id and index differ by one, so mixing them up shows.
    explicit FrontLevelsRig(uint32_t rows = 4) {
        tools::ParamBlockBuilder table(16);
        const std::vector<size_t> e = table.List(12, rows, 52);
        for (uint32_t i = 0; i < rows; ++i) {
            table.U32(e[i] + 12, i + 1);
            table.U32(e[i] + 20, i);
            table.U32(e[i] + 40, 10 + i);
            table.U32(e[i] + 44, 2 * i);
        }
        sandbox::SpawnOptions options;
        options.package = 3;
        options.name = "0xFDBAB560";
        std::vector<tools::NamedParamBlock> blocks = {{"LevelTable", frontlevels::kLevelTableCRC, table.Bytes()}};
        options.resources = [blocks](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, blocks, 7300); };
        // The stub stands for the screen that opened this one. Its handle is the activation's
        // payload, and the result messages go back to it.
        caller = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "MenuStub"});
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xA4E1B4B1"});
        screen = sb.Spawn("HUDLevelSelect", {}, options);
        EXPECT_TRUE(sb.Start());
    }
    HUDLevelSelect* Screen() { return sandboxtest::LogicOf<HUDLevelSelect>(sb, screen); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    void Open() {
        sb.Send(screen, GameMessages::kMsg_Activate, FrontMenuBytes(sb.Handle(caller)));
        // Half a second of frames lets the intro finish, so the tests find the screen idle and
        // taking input.
        Run(15);
    }
    void Input(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        sb.Send(screen, GameMessages::kMsg_InputEvent, FrontMenuBytes(e));
        Run(1);
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
        return n;
    }
};

TEST(HUDLevelSelect, PlayableLevelsFollowTheCompletedMask) {
    struct Case {
        const char* name;
        // The completed mask for difficulty 0; bit n stands for the level with index n.
        uint32_t mask0;
        bool playable[4];
    };
    // Level 0 is playable in each case; beyond it, a completed level opens itself and the next.
    // Mask 0x4 has just bit 2, so indices 2 and 3 open while index 1 stays locked: the rule looks
    // at the neighbouring bit and does not assume that earlier levels were completed.
    const Case cases[] = {
        {"nothing completed: the first only", 0x0, {true, false, false, false}},
        {"level 1 completed: 1 and 2", 0x2, {true, true, true, false}},
        {"level 2 completed: 2 and 3", 0x4, {true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            // The rig leaves the completed masks alone, so they can be set before it is built and
            // are in place for the opening.
            GameManager::smCompletedLevels[0] = c.mask0;
            FrontLevelsRig r;
            r.Open();
            ASSERT_EQ(r.Screen()->GetItemCount(), 4u);
            for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(r.Screen()->IsPlayable(i), c.playable[i]) << i;
        });
    }
}

TEST(HUDLevelSelect, MedalsShowTheHighestCompletedDifficulty) {
    struct Case {
        const char* name;
        uint32_t masks[3];
        uint32_t difficulty;
        const char* line;
    };
    // The masks are indexed by difficulty, with bit 0 for level 0. The medals are the highest
    // completed difficulty plus one, so 2 gives three and 0 gives one. The value 3 lies past the
    // last difficulty and means not completed, which gives none.
    const Case cases[] = {
        {"difficulty 2: three", {1, 1, 1}, 2, "level 0 playable medals 3"},
        {"difficulty 0: one", {1, 0, 0}, 0, "level 0 playable medals 1"},
        {"never: none", {0, 0, 0}, 3, "level 0 playable medals 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            for (uint32_t d = 0; d < 3; ++d) GameManager::smCompletedLevels[d] = c.masks[d];
            FrontLevelsRig r;
            r.Open();
            EXPECT_EQ(r.Screen()->GetCompletedDifficulty(), c.difficulty);
            EXPECT_EQ(r.Count(c.line), 1u);
            EXPECT_EQ(r.Count("levels open 0"), 1u);
        });
    }
}

TEST(HUDLevelSelect, CollectiblesComeFromTheSessionRecordAtMostTen) {
    struct Case {
        const char* name;
        int32_t session;
        size_t collectibles;
        uint32_t shown;
    };
    // The selected level has index 0, so a record for session 7 does not count and its three
    // collectibles are not shown. Fourteen entries in the right record are cut to ten.
    const Case cases[] = {{"no record", 7, 3, 0}, {"three", 0, 3, 3}, {"fourteen clamped", 0, 14, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GameSessionInfo info;
            info.iSession = c.session;
            info.hiddenCollectibles.assign(c.collectibles, 1u);
            GameManager::smSessions = {info};
            FrontLevelsRig r;
            r.Open();
            EXPECT_EQ(r.Screen()->GetCollectibleCount(), c.shown);
        });
    }
}

TEST(HUDLevelSelect, SelectStartsPlayableLevelsAndBackReturns) {
    test::RunInChildProcess([] {
        // With nothing completed, index 0 is the one playable level, so index 1 serves as the
        // locked one.
        GameManager::smCompletedLevels[0] = 0;
        FrontLevelsRig r;
        r.Open();
        ASSERT_EQ(r.Screen()->GetCurrentState(), HUDLevelSelect::kState_Idle);
        r.Input(7, 1.0f);
        EXPECT_EQ(r.Screen()->GetSelected(), 1u);
        r.Input(9);
        EXPECT_EQ(r.Screen()->GetCurrentState(), HUDLevelSelect::kState_Idle) << "locked: refused";
        r.Input(7, -1.0f);
        // The second move to the left is past the start of the list and leaves the selection at 0.
        r.Input(7, -1.0f);
        EXPECT_EQ(r.Screen()->GetSelected(), 0u);
        r.Input(9);
        EXPECT_EQ(r.Screen()->GetNextState(), HUDLevelSelect::kState_Outro);
        // The test plays the selector's part: the start message goes to the caller when the outro
        // is reported done, not when the level is chosen.
        r.sb.Send(r.screen, GameMessages::kMsg_HUDGenericSelectorOutroDone);
        r.Run(1);
        EXPECT_EQ(r.Count("send kMsg_StartLevel -> MenuStub"), 1u);
    });
    test::RunInChildProcess([] {
        // A table with one level is enough here, since going back does not depend on the
        // selection.
        FrontLevelsRig r(1);
        r.Open();
        r.Input(10);
        r.sb.Send(r.screen, GameMessages::kMsg_HUDGenericSelectorOutroDone);
        r.Run(1);
        EXPECT_EQ(r.Count("send kMsg_SubScreenClosed -> MenuStub"), 1u);
    });
}

TEST(HUDLevelSelect, ADifficultyChangeIsSavedWhenAutoSaveIsOn) {
    struct Case {
        const char* name;
        bool autoSave;
        size_t requests;
    };
    const Case cases[] = {{"auto-save off: kept in memory", false, 0}, {"auto-save on: saved", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            FrontLevelsRig r;
            const Obj saver = r.sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "SaveStub"});
            r.Open();
            // The link and the auto-save flags are statics that the save path reads, so they are
            // set before the difficulty window is opened.
            SaveGameManagerLink::smhSaveManager = r.sb.Handle(saver);
            SaveGameManagerLink::smbAutoSave = c.autoSave;
            SaveGameManagerLink::smbSaveDisabledByCheat = false;
            r.Input(20);
            const uint32_t window = r.Screen()->GetDifficultyWindow();
            ASSERT_NE(window, HUDWindowManager::kNoWindow);
            EXPECT_EQ(r.Count("send kMsg_HUDGenericSelectorHide -> 0xA4E1B4B1"), 1u);
            // Same kind and choice as the real result below, with a different id, so the id alone
            // decides that it is ignored and the window stays open.
            BaseWindowComponentResult other{window + 1, kWindowResult_Options, 0};
            r.sb.Send(r.screen, GameMessages::kMsg_WindowResult, FrontMenuBytes(other));
            r.Run(1);
            EXPECT_EQ(r.Screen()->GetDifficultyWindow(), window) << "another window's result is ignored";
            BaseWindowComponentResult result{window, kWindowResult_Options, 0};
            r.sb.Send(r.screen, GameMessages::kMsg_WindowResult, FrontMenuBytes(result));
            r.Run(2);
            EXPECT_EQ(r.Count("send kMsg_SaveGameSaveRequest"), c.requests);
            // With auto-save on the screen waits in Saving for the manager's answer, and this
            // answer also switches auto-save off. Without it no request is sent and no answer is
            // needed, so both cases end idle.
            if (c.autoSave) {
                EXPECT_EQ(r.Screen()->GetCurrentState(), HUDLevelSelect::kState_Saving);
                r.sb.Send(r.screen, GameMessages::kMsg_SaveGameDoneWithoutAutoSave);
                r.Run(1);
                EXPECT_FALSE(SaveGameManagerLink::smbAutoSave);
            }
            EXPECT_EQ(r.Screen()->GetCurrentState(), HUDLevelSelect::kState_Idle);
        });
    }
}

TEST(HUDDebugLevelSelection, RefusesSectionsFrom147) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("debuglevels");
        LogicSandbox sb(dir.Path());
        const Obj o = sb.Spawn("HUDDebugLevelSelection", {}, {.package = 3, .name = "DebugLevels"});
        ASSERT_TRUE(sb.Start());
        HUDDebugLevelSelection* s = sandboxtest::LogicOf<HUDDebugLevelSelection>(sb, o);
        ASSERT_NE(s, nullptr);
        FrontDebugGroup group;
        group.uiLevelId = 1;
        // The first two numbers of an entry are its package and section. The sections 147 and 146
        // stand on both sides of the limit, and the third entry has a valid section but no
        // package, so each refusal has a single cause.
        group.entries = {{90, 147, 2, 0, 0}, {90, 146, 2, 0, 0}, {0xFFFFFFFFu, 1, 1, 0, 0}};
        s->SetGroupsForTest({group});
        EXPECT_FALSE(s->LoadLevel());
        // Two steps forward lead from entry 0 to entry 2, the one without a package; a third wraps
        // to 0.
        s->StepEntry(true);
        s->StepEntry(true);
        EXPECT_FALSE(s->LoadLevel()) << "no package";
        s->StepEntry(true);
        EXPECT_EQ(s->GetEntry(), 0u) << "wraps";
        // Stepping back wraps as well: from 0 to 2, then to 1. That entry has section 146, the
        // last one accepted, so the load succeeds.
        s->StepEntry(false);
        s->StepEntry(false);
        EXPECT_EQ(s->GetEntry(), 1u);
        EXPECT_TRUE(s->LoadLevel());
    });
}

}  // namespace
