// The streamed level's control in the logic sandbox with the level streaming manager: the
// checkpoint changes (the current section's checkpoint only reached, a ready section streamed
// to, a section not ready or the reload flag reloading the level, the same or an unknown index
// ignored), the checkpoint objects' registration and a section made ready during the outro movie held.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace streamedleveltest {

// Sections 1 (package 21), 2 (package 22) and 3 (package 53, never loaded); checkpoints 10, 20
// and 30 in them, 11 in section 1 too.
std::vector<uint8_t> ControlBlock() {
    tools::ParamBlockBuilder b(28);
    const std::vector<size_t> sections = b.List(16, 3, 20);
    const uint32_t packages[3] = {21, 22, 53};
    for (size_t i = 0; i < 3; ++i) {
        b.U32(sections[i] + 16, uint32_t(i + 1));
        const std::vector<size_t> p = b.List(sections[i] + 12, 1, 28);
        b.U32(p[0] + 12, packages[i]);
        b.U32(p[0] + 20, 1);  // activated with the section
    }
    const uint32_t checkpoints[4][2] = {{10, 1}, {11, 1}, {20, 2}, {30, 3}};
    const std::vector<size_t> cps = b.List(20, 4, 24);
    for (size_t i = 0; i < 4; ++i) {
        b.U32(cps[i] + 12, checkpoints[i][0]);
        b.U32(cps[i] + 16, checkpoints[i][1]);
        b.U32(cps[i] + 20, 0xFFFFFFFFu);
    }
    b.U32(24, 10);
    return b.Bytes();
}

std::vector<uint8_t> Words(const std::vector<uint32_t>& w) {
    std::vector<uint8_t> v(4 * w.size());
    std::memcpy(v.data(), w.data(), v.size());
    return v;
}

std::vector<uint8_t> ChangeCheckpoint(uint32_t index, uint32_t reload) {
    tools::ParamBlockBuilder b(20, kAction_ChangeCheckpoint);
    b.U32(12, index);
    b.U32(16, reload);
    return tools::PakParamBlock::Blob(b.Bytes());
}

size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

TEST(StreamedLevelControlSandbox, ChangeCheckpoint) {
    struct Case {
        const char* name;
        uint32_t index;
        uint32_t reload;
        const char* line;     // the section line ("" none)
        bool streams;         // the streaming manager is told a new current section
    };
    const Case cases[] = {
        {"the current checkpoint", 10, 0, "", false},
        {"an unknown index", 77, 0, "", false},
        {"the current section's", 11, 0, "change checkpoint 11 -> current", false},
        {"a section the streaming manager has not ready", 30, 0, "change checkpoint 30 -> reload", false},
        {"a ready section", 20, 0, "change checkpoint 20 -> section 2", true},
        {"the reload flag, even for the current section", 11, 1, "change checkpoint 11 -> reload", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("streamedlevel");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj manager = sb.Spawn("LevelStreamingManager");
            sb.SpawnHelper("SouthThing", 21);
            sb.SpawnHelper("NorthThing", 22);
            const sandbox::Obj o = sb.Spawn("StreamedLevelControl", ControlBlock(), {.name = "ArenaControl"});
            GameManager::smuiCheckpointIndex = 10;
            ASSERT_TRUE(sb.Start());
            // Section 2's package is in: the streaming manager has it ready.
            LevelManager::FindLevel(22, true)->uiState = LevelManager::kState_Activated;
            for (int i = 0; i < 4; ++i) sb.Step();
            sb.Send(o, kMsg_SectionBecomesCurrent, Words({1}));
            sb.SetTracing(true);
            sb.ClearRecord();
            DoActionData data{};
            data.hSender = 0xFFFFFFFFu;
            const std::vector<uint8_t> record = ChangeCheckpoint(c.index, c.reload);
            data.pAction = record.data();
            std::vector<uint8_t> bytes(sizeof data);
            std::memcpy(bytes.data(), &data, sizeof data);
            sb.Send(o, kMsg_DoAction, bytes);
            const std::string t = sb.TraceText();
            if (c.line[0] != '\0') EXPECT_EQ(Count(sb, c.line), 1u) << t;
            if (c.line[0] == '\0') EXPECT_EQ(Count(sb, "change checkpoint"), 0u) << t;
            EXPECT_EQ(Count(sb, "send kMsg_SetCurrentSection"), c.streams ? 1u : 0u) << t;
            (void)manager;
            // The reload's own teardown is the game state manager's, not this test's.
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        });
    }
}

// A checkpoint object registers once per index; a second live one, one for an unknown index is
// killed, and the control never kills itself for a payload naming it.
TEST(StreamedLevelControlSandbox, CheckpointObjectsRegister) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("streamedlevelcp");
        sandbox::LogicSandbox sb(dir.Path());
        sb.Spawn("LevelStreamingManager");
        const sandbox::Obj first = sb.SpawnHelper("CpFirst");
        const sandbox::Obj second = sb.SpawnHelper("CpSecond");
        const sandbox::Obj stray = sb.SpawnHelper("CpStray");
        const sandbox::Obj o = sb.Spawn("StreamedLevelControl", ControlBlock(), {.name = "ArenaControl"});
        ASSERT_TRUE(sb.Start());
        sb.SetTracing(true);
        sb.Send(o, kMsg_RegisterCheckpoint, Words({10, sb.Handle(first)}));
        sb.Send(o, kMsg_RegisterCheckpoint, Words({10, sb.Handle(second)}));
        sb.Send(o, kMsg_RegisterCheckpoint, Words({77, sb.Handle(stray)}));
        sb.Send(o, kMsg_RegisterCheckpoint, Words({11, sb.Handle(o)}));
        sb.Step();
        const std::string t = sb.TraceText();
        EXPECT_EQ(Count(sb, "checkpoint 10 registered"), 1u) << t;
        EXPECT_EQ(Count(sb, "checkpoint 10 stray killed"), 1u) << t;
        EXPECT_EQ(Count(sb, "checkpoint 77 stray killed"), 1u) << t;
        EXPECT_EQ(Count(sb, "checkpoint 11: the level control refused"), 1u) << t;
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(first), nullptr));
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(o), nullptr));
    });
}

// A section of 8 packages is declared with its first 7 (the record holds no more), with a line.
TEST(StreamedLevelControlSandbox, EightPackagesKeepSeven) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("streamedlevel8");
        sandbox::LogicSandbox sb(dir.Path());
        sb.Spawn("LevelStreamingManager");
        tools::ParamBlockBuilder b(28);
        const std::vector<size_t> sections = b.List(16, 1, 20);
        b.U32(sections[0] + 16, 4);
        const std::vector<size_t> p = b.List(sections[0] + 12, 8, 28);
        for (size_t i = 0; i < 8; ++i) b.U32(p[i] + 12, uint32_t(60 + i));
        b.U32(24, 10);
        sb.SetTracing(true);
        sb.Spawn("StreamedLevelControl", b.Bytes(), {.name = "ArenaControl"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        const std::string t = sb.TraceText();
        EXPECT_EQ(Count(sb, "section 4: 8 packages, the first 7 kept"), 1u) << t;
        EXPECT_EQ(Count(sb, "send kMsg_AddSection"), 1u) << t;
    });
}

// A section made ready while the outro movie plays is held (the game state manager told the
// control waits) until the movie ends; without the movie the section controls hear at once.
TEST(StreamedLevelControlSandbox, SectionReadyHeldDuringTheOutroMovie) {
    struct Case {
        const char* name;
        bool movie;
    };
    const Case cases[] = {{"no movie", false}, {"the outro movie plays", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("streamedlevelmovie");
            sandbox::LogicSandbox sb(dir.Path());
            sb.Spawn("LevelStreamingManager");
            const sandbox::Obj state = sb.SpawnHelper("GameState");
            const sandbox::Obj o = sb.Spawn("StreamedLevelControl", ControlBlock(), {.name = "ArenaControl"});
            tools::ParamBlockBuilder cp(44);
            cp.U32(12, 10);
            sb.Spawn("Checkpoint", cp.Bytes(), {.name = "Cp10"});
            GameManager::smuiCheckpointIndex = 10;
            ASSERT_TRUE(sb.Start());
            GameStateManager::smuiMyId = sb.Handle(state);
            GameStateManagerVK3380::smuiOutroMovie = c.movie ? 7u : 0xFFFFFFFFu;
            sb.SetTracing(true);
            sb.Send(o, kMsg_SectionActivatedNotify, Words({1}));
            sb.Step();
            const std::string t = sb.TraceText();
            EXPECT_EQ(Count(sb, "send kMsg_NextLevelControlReady -> GameState"), c.movie ? 1u : 0u) << t;
            EXPECT_EQ(Count(sb, " kMsg_SectionReady -> "), c.movie ? 0u : 1u) << t;
            if (!c.movie) return;
            GameStateManagerVK3380::smuiOutroMovie = 0xFFFFFFFFu;
            sb.Send(o, kMsg_StartNextLevel);
            sb.Step();
            EXPECT_EQ(Count(sb, " kMsg_SectionReady -> "), 1u) << sb.TraceText();
        });
    }
}

}  // namespace streamedleveltest
