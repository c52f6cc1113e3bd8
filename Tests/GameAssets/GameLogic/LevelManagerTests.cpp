// The level manager on the logic sandbox's fake packages: dependencies first, two activation
// passes, packages unloaded this frame, failed loads, the world pause while waiting and the
// bounded record table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIPackage.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// Returns copies in trace order, and an empty list when nothing matches. The tests use its size to
// check that something was logged exactly so many times.
std::vector<std::string> LevelLines(const LogicSandbox& sb, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        if (l.find("[level]") != std::string::npos && l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// The frame of the first trace line holding `part`, or -1.
int FrameOf(const LogicSandbox& sb, const std::string& part) {
    // A line that holds the text but does not begin with F and a number is passed over and the
    // search goes on. A line beginning "F12" gives 12. Unlike LevelLines this is not limited to
    // level lines, so it also finds message sends.
    for (const std::string& l : sb.Trace()) {
        int frame = 0;
        if (l.find(part) != std::string::npos && std::sscanf(l.c_str(), "F%d", &frame) == 1) return frame;
    }
    return -1;
}

// Package 20 has the shortest latency, 1 against 2 and 4, so it would come first if it did not
// wait for its dependencies.
TEST(LevelManager, DependenciesActivateFirstAndThePackageTwoPassesAfter) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("levelmanager");
        LogicSandbox sb(dir.Path());
        sb.Spawn("LevelManager");
        sb.World().Package(20).dependencies = {21, 22};
        sb.World().Package(20).uiLatency = 1;
        sb.World().Package(21).uiLatency = 2;
        sb.World().Package(22).uiLatency = 4;
        ASSERT_TRUE(sb.Start());
        // The level records are static, so they are reset after Start and before the first
        // request.
        LevelManager::ResetForTest();
        EXPECT_TRUE(LevelManager::ActiveLevel(20, nullptr));
        // One load call: the package service loads the dependencies itself.
        EXPECT_EQ(sb.Calls("APIPackage.Load").size(), 1u);
        // Twenty frames leave ample room for the longest latency of 4 and the activation passes.
        for (int i = 0; i < 20; ++i) sb.Step();
        const int a21 = FrameOf(sb, "[level] activated 21 (pass 2)");
        const int a22 = FrameOf(sb, "[level] activated 22 (pass 2)");
        const int a20 = FrameOf(sb, "[level] activated 20 (pass 2)");
        ASSERT_GE(a21, 0);
        ASSERT_GE(a22, 0);
        ASSERT_GE(a20, 0);
        // Ends up as the frame of the latest activation call for either dependency, whichever pass
        // it belongs to.
        uint32_t lastDependencyActivate = 0;
        for (const sandbox::Call& c : sb.Calls("APIPackage.Activate")) {
            if (c.values[0].i == 21 || c.values[0].i == 22) lastDependencyActivate = std::max(lastDependencyActivate, c.frame);
        }
        // If the last dependency call came in frame 7, the second pass of package 20 may come in
        // frame 9 at the earliest.
        EXPECT_GE(uint32_t(a20), lastDependencyActivate + 2);
        EXPECT_GT(a20, a22);
        EXPECT_TRUE(LevelManager::IsWorldActivated(20));
        // Passing false looks a record up without adding one. The result can be dereferenced
        // because ActiveLevel has already made the record.
        EXPECT_EQ(LevelManager::FindLevel(20, false)->uiState, uint32_t(LevelManager::kState_Activated));
        // Already activated by the facade: nothing more to do.
        EXPECT_FALSE(LevelManager::ActiveLevel(20, nullptr));
    });
}

TEST(LevelManager, APackageUnloadedThisFrameReadsNotLoaded) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("levelmanager");
        LogicSandbox sb(dir.Path());
        sb.Spawn("LevelManager");
        ASSERT_TRUE(sb.Start());
        LevelManager::ResetForTest();
        ASSERT_TRUE(LevelManager::LoadLevel(30, nullptr));
        sb.Step();
        sb.Step();
        ASSERT_TRUE(LevelManager::IsWorldLoaded(30));
        EXPECT_EQ(LevelManager::FindLevel(30, false)->uiState, uint32_t(LevelManager::kState_Loaded));
        // The frame is opened by hand and no Step follows, so the unload and the checks below fall
        // in the same frame. A Step would let the facade catch up and hide the difference being
        // tested.
        sb.BeginFrame();
        LevelManager::KillLevel(30);
        // The facade still says loaded until the next frame.
        EXPECT_TRUE(gpAPIPackage->IsLoaded(30));
        EXPECT_FALSE(LevelManager::IsWorldLoaded(30));
        EXPECT_EQ(LevelLines(sb, "unloaded 30").size(), 1u);
    });
}

TEST(LevelManager, AFailedLoadCountsAsLoadedAndActivated) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("levelmanager");
        LogicSandbox sb(dir.Path());
        sb.Spawn("LevelManager");
        ASSERT_TRUE(sb.Start());
        LevelManager::ResetForTest();
        // Just package 40 is reported as failed. No load is requested first, so the manager's
        // replies below rest on this answer.
        sb.Answer("APIPackage.HasLoadFailed", [](const sandbox::Call& c) -> std::optional<Value> {
            return Value::Int(c.values[0].i == 40);
        });
        EXPECT_TRUE(LevelManager::IsWorldLoaded(40));
        EXPECT_TRUE(LevelManager::IsWorldActivated(40));
        // False means there is nothing to start. Together with the two checks above, code that
        // waits for this package goes on instead of waiting for ever.
        EXPECT_FALSE(LevelManager::ActiveLevel(40, nullptr));
        EXPECT_FALSE(LevelManager::LoadLevel(40, nullptr));
        EXPECT_TRUE(sb.Calls("APIPackage.Load").empty());
    });
}

TEST(LevelManager, TimerWaitPausesTheWorldOnceThenResumes) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("levelmanager");
        LogicSandbox sb(dir.Path());
        sb.Spawn("LevelManager");
        // The load has to outlast the 2 s wait time below, or the package would be ready before
        // the pause is due.
        sb.World().Package(50).uiLatency = 90;  // 3 s at 30 frames a second
        ASSERT_TRUE(sb.Start());
        LevelManager::ResetForTest();
        LevelActivationData data;
        data.fWaitTime = 2.0f;
        ASSERT_TRUE(LevelManager::ActiveLevel(50, &data));
        // 120 frames are 4 s, enough for the wait to run out at 2 s, the load to end at about 3 s
        // and the world to resume.
        for (int i = 0; i < 120; ++i) sb.Step(1.0f / 30.0f);
        const std::vector<std::string> paused = LevelLines(sb, "world paused");
        const std::vector<std::string> resumed = LevelLines(sb, "world resumed");
        ASSERT_EQ(paused.size(), 1u);
        ASSERT_EQ(resumed.size(), 1u);
        const int pausedAt = FrameOf(sb, "world paused");
        // The text leaves out the pass number, so this finds the first activation line of package
        // 50.
        const int activatedAt = FrameOf(sb, "[level] activated 50");
        // 2 s at 30 frames a second is 60 frames. The range from 59 to 62 allows for the frame in
        // which the wait starts and for rounding in the summed steps.
        EXPECT_GE(pausedAt, 59);
        EXPECT_LE(pausedAt, 62);
        EXPECT_GT(FrameOf(sb, "world resumed"), activatedAt);
        EXPECT_FALSE(LevelManager::smbPauseWorld);
    });
}

TEST(LevelManager, FiveListenersAreToldAndASixthIsRefused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("levelmanager");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj manager = sb.Spawn("LevelManager");
        std::vector<sandbox::Obj> listeners;
        for (int i = 0; i < 6; ++i) {
            // The names differ by index because the trace lines are later searched by receiver
            // name.
            listeners.push_back(sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Listener" + std::to_string(i)}));
        }
        ASSERT_TRUE(sb.Start());
        LevelManager::ResetForTest();
        for (int i = 0; i < 6; ++i) {
            const uint32_t h = sb.Handle(listeners[i]);
            std::vector<uint8_t> bytes(4);
            std::memcpy(bytes.data(), &h, 4);
            // The message carries the listener's handle as four bytes. The send returns the
            // manager's reply: 1 for the first five, 0 for the sixth.
            EXPECT_EQ(sb.Send(manager, kMsg_RegisterLevelListener, bytes), i < 5 ? 1 : 0) << i;
        }
        ASSERT_TRUE(LevelManager::LoadLevel(60, nullptr));
        for (int i = 0; i < 3; ++i) sb.Step();
        for (int i = 0; i < 6; ++i) {
            const std::string told = "send kMsg_LevelLoaded -> Listener" + std::to_string(i);
            // Compares two truths: a line must exist for listeners 0 to 4 and must be absent for
            // listener 5.
            EXPECT_EQ(FrameOf(sb, told) >= 0, i < 5) << i;
        }
    });
}

// No LevelManager is spawned, since the record table is static and FindLevel works without an
// instance.
TEST(LevelManager, The300thDistinctPackageIsRefusedWithOneLine) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("levelmanager");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        LevelManager::ResetForTest();
        // Adds packages 1000 to 1298, which is 299 records. Passing true adds a record when none
        // is found.
        for (uint32_t p = 0; p < 299; ++p) ASSERT_NE(LevelManager::FindLevel(1000 + p, true), nullptr) << p;
        EXPECT_EQ(LevelManager::smuiCurrentLevelCount, 299u);
        EXPECT_EQ(LevelManager::FindLevel(5000, true), nullptr);
        EXPECT_EQ(LevelManager::FindLevel(5001, true), nullptr);
        EXPECT_EQ(LevelManager::smuiCurrentLevelCount, 299u);
        // The entry after the last record must keep the no-package value, so the refused requests
        // wrote nothing there.
        EXPECT_EQ(LevelManager::smpAllLevels[299].uiPackage, 0xFFFFFFFFu);
        EXPECT_EQ(LevelLines(sb, "Not enough level count").size(), 2u);  // one per refused request
        // 1298 is the last package added, so the search still reaches the end of a full table.
        EXPECT_NE(LevelManager::FindLevel(1298, false), nullptr);
        EXPECT_EQ(LevelManager::FindLevel(5000, false), nullptr);
    });
}

}  // namespace
