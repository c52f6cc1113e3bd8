// The front end's menus in the logic sandbox: the save-slot list, the main menu and the level
// selection, each driven by the messages and input events it would get from the menu bar and
// the input helper; the level table's reading and the slot picture rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontLevelTable.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDSavegameSelect.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Obj;

template <class T>
std::vector<uint8_t> MenuBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// A level-table block: the array header at 12, the table right after it.
std::vector<uint8_t> LevelBlock(const std::vector<FrontLevelInfo>& rows, uint32_t stride = 52) {
    std::vector<uint8_t> b(16 + rows.size() * stride, 0);
    auto put = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const uint32_t size = uint32_t(b.size());
    std::memcpy(b.data(), &size, 4);
    const uint16_t rel = 4, count = uint16_t(rows.size());
    std::memcpy(b.data() + 12, &rel, 2);
    std::memcpy(b.data() + 14, &count, 2);
    put(16, stride);
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t e = 16 + i * stride;
        const FrontLevelInfo& r = rows[i];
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
    const std::vector<FrontLevelInfo> rows = {{1, 0x11, 0, 0x21, 10, 1, 0x31}, {2, 0x12, 1, 0x22, 20, 5, 0x32}};
    std::vector<FrontLevelInfo> out;
    const std::vector<uint8_t> good = LevelBlock(rows);
    ASSERT_TRUE(frontlevels::ParseLevelTable(good.data(), good.size(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].uiLevelId, 2u);
    EXPECT_EQ(out[1].uiStartIndex, 5u);
    EXPECT_EQ(out[1].uiNameCRC, 0x32u);
    const std::vector<uint8_t> shortStride = LevelBlock(rows, 48);
    EXPECT_FALSE(frontlevels::ParseLevelTable(shortStride.data(), shortStride.size(), out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(frontlevels::ParseLevelTable(good.data(), good.size() - 1, out));
    EXPECT_FALSE(frontlevels::ParseLevelTable(good.data(), 13, out));
}

TEST(FrontLevelTable, PictureRuleTakesTheLatestStartNotAfterTheCheckpoint) {
    struct Case {
        const char* name;
        std::vector<FrontLevelInfo> table;
        int32_t session;
        uint32_t checkpoint;
        int32_t expected;
    };
    auto row = [](uint32_t index, uint32_t start) { return FrontLevelInfo{1, 0, index, 0, 0, start, 0}; };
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
struct SlotsRig {
    testsupport::TestTempDir dir{"slots"};
    LogicSandbox sb{dir.Path()};
    Obj screen, bar, mainMenu, startScreen, control, saver;
    SlotsRig() {
        bar = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xACCC1642"});
        mainMenu = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xA6779A7E"});
        startScreen = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x1A7E8DDF"});
        control = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x664A81D3"});
        saver = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "SaveStub"});
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xA4E1B4B1"});
        screen = sb.Spawn("HUDSavegameSelect", {}, {.package = 3, .name = "0xEF18909A"});
        EXPECT_TRUE(sb.Start());
        SaveGameManagerLink::smhSaveManager = sb.Handle(saver);
        for (SaveGameSlot& s : SaveGameManager::smSaveGameData.aSlots) s = SaveGameSlot();
        SaveGameManager::smSaveGameData.aSlots[0].uiEmpty = 0;
    }
    HUDSavegameSelect* Screen() { return sandboxtest::LogicOf<HUDSavegameSelect>(sb, screen); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    // Activated, the menu bar opened: Active.
    void Open() {
        sb.Send(screen, GameMessages::kMsg_Activate);
        Run(1);
        sb.Send(screen, GameMessages::kMsg_HUDGlobalsOpened);
        Run(2);
    }
    void Input(uint32_t input, float value = 1.0f) {
        InputEvent e{input, value, 1};
        sb.Send(screen, GameMessages::kMsg_InputEvent, MenuBytes(e));
        Run(1);
    }
    void Answer(uint8_t choice) {
        BaseWindowComponentResult r{Screen()->GetDeleteWindow(), kWindowResult_YesNo, choice};
        sb.Send(screen, GameMessages::kMsg_WindowResult, MenuBytes(r));
        Run(1);
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
        return n;
    }
};

TEST(HUDSavegameSelect, OpensOnTheListAndLogsEachSlot) {
    test::RunInChildProcess([] {
        SlotsRig r;
        r.Open();
        HUDSavegameSelect* s = r.Screen();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetCurrentState(), HUDSavegameSelect::kState_Active);
        EXPECT_EQ(r.Count("send kMsg_HUDGlobalsOpen -> 0xACCC1642"), 1u);
        EXPECT_EQ(r.Count("slots open 0"), 1u);
        EXPECT_EQ(r.Count("slot 0 used 0%"), 1u);
        EXPECT_EQ(r.Count("slot 1 empty 0%"), 1u);
        EXPECT_EQ(s->Content().iCount, 3);
    });
}

TEST(HUDSavegameSelect, MovingPastEitherEndDoesNothing) {
    test::RunInChildProcess([] {
        SlotsRig r;
        r.Open();
        r.Input(7, -1.0f);
        EXPECT_EQ(r.Screen()->GetSelected(), 0u);
        EXPECT_EQ(r.Count("ArrowPressed"), 0u);
        r.Input(7, 1.0f);
        r.Input(7, 1.0f);
        EXPECT_EQ(r.Screen()->GetSelected(), 2u);
        EXPECT_EQ(r.Count("send kMsg_HUDRightArrowPressed"), 2u);
        r.Input(7, 1.0f);
        EXPECT_EQ(r.Screen()->GetSelected(), 2u);
        EXPECT_EQ(r.Count("send kMsg_HUDRightArrowPressed"), 2u);
        // Moving onto an empty slot fades all three bits out; the details come back in.
        r.Run(20);
        EXPECT_EQ(r.Screen()->GetFadeFlags() & HUDSavegameSelect::kFadeOutBits, 0);
    });
}

TEST(HUDSavegameSelect, ChoosingASlotClosesThenActsWhenTheBarHasClosed) {
    struct Case {
        const char* name;
        uint32_t slot;
        const char* action;
        size_t applied;
    };
    const Case cases[] = {
        {"used: applied, the main menu opens", 0, "send kMsg_Activate -> 0xA6779A7E", 1},
        {"empty: a new game", 1, "send kMsg_FrontStartNewGame -> 0x664A81D3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SlotsRig r;
            r.Open();
            for (uint32_t i = 0; i < c.slot; ++i) r.Input(7, 1.0f);
            r.Input(9);
            // Marked used at once, before anything else happens.
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[c.slot].uiEmpty, 0);
            EXPECT_EQ(SaveGameManager::smuiCurrentSaveSlot, c.slot);
            EXPECT_EQ(r.Count("slot " + std::to_string(c.slot) + " chosen"), 1u);
            EXPECT_EQ(r.Count("send kMsg_SaveGameApplySlot"), c.applied);
            EXPECT_EQ(r.Count("send kMsg_HUDGlobalsRequestClose -> 0xACCC1642"), 1u);
            EXPECT_EQ(r.Count(c.action), 0u);
            r.sb.Send(r.screen, GameMessages::kMsg_HUDGlobalsClosed);
            r.Run(15);
            EXPECT_EQ(r.Count(c.action), 1u);
            // Its enter deactivates the object.
            EXPECT_EQ(r.Screen()->GetNextState(), HUDSavegameSelect::kState_Inactive);
        });
    }
}

TEST(HUDSavegameSelect, DeleteAsksOnUsedSlotsOnlyAndSavesWhenItMay) {
    struct Case {
        const char* name;
        bool autoSave;
        uint32_t answer;  // the save manager's answer message, 0 none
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
            SlotsRig r;
            r.Open();
            SaveGameManagerLink::smbAutoSave = c.autoSave;
            SaveGameManagerLink::smbSaveDisabledByCheat = false;
            // On an empty slot: nothing.
            r.Input(7, 1.0f);
            r.Input(20);
            EXPECT_EQ(r.Screen()->GetDeleteWindow(), HUDWindowManager::kNoWindow);
            EXPECT_EQ(r.Screen()->GetCurrentState(), HUDSavegameSelect::kState_Active);
            r.Input(7, -1.0f);
            r.Input(20);
            EXPECT_NE(r.Screen()->GetDeleteWindow(), HUDWindowManager::kNoWindow);
            EXPECT_EQ(r.Screen()->GetCurrentState(), HUDSavegameSelect::kState_Confirming);
            // A result for another window is ignored.
            BaseWindowComponentResult other{r.Screen()->GetDeleteWindow() + 1, kWindowResult_YesNo, 1};
            r.sb.Send(r.screen, GameMessages::kMsg_WindowResult, MenuBytes(other));
            r.Run(1);
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[0].uiEmpty, 0);
            r.Answer(1);
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[0].uiEmpty, 1);
            EXPECT_EQ(r.Count("slot 0 deleted"), 1u);
            EXPECT_EQ(r.Count("send kMsg_SaveGameNewGame"), 1u);
            EXPECT_EQ(r.Count("send kMsg_SaveGameSaveRequest"), c.autoSave ? 1u : 0u);
            EXPECT_EQ(r.Screen()->GetCurrentState(), c.stateAfterYes);
            if (c.answer != 0) {
                r.sb.Send(r.screen, c.answer);
                r.Run(1);
                EXPECT_EQ(r.Screen()->GetCurrentState(), HUDSavegameSelect::kState_Active);
                EXPECT_EQ(SaveGameManagerLink::smbAutoSave, c.answer == GameMessages::kMsg_SaveGameSaved);
            }
        });
    }
}

}  // namespace
