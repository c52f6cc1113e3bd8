// The level's trigger classes in the logic sandbox: per class a table of blocks and scenario
// scripts against the `trigger` lines they write, with their sandbox frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/Tools/GameSandbox/SandboxTraceRun.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxScript.h"

namespace leveltriggertest {

using tools::TriggerActions;

struct TriggerCase {
    const char* name;
    const char* className;
    const char* objectName;  // a name the log knows
    std::vector<uint8_t> block;
    std::string script;
    uint32_t frames;
    // The `trigger` lines in order, each "<sandbox frame> <text>" (a frame of -1: not checked).
    std::vector<std::pair<int, std::string>> lines;
    bool spawned = true;  // the hero spawned and playing
};

TriggerActions ToBell(uint32_t action) { return {{BUCRCGenerate("Bell"), action, {}}}; }

// The trigger lines of a trace: (sandbox frame, text after the line's own frame).
std::vector<std::pair<int, std::string>> TriggerLines(const std::vector<std::string>& trace) {
    std::vector<std::pair<int, std::string>> out;
    for (const std::string& line : trace) {
        const size_t tag = line.find(" [trigger] F");
        if (tag == std::string::npos) continue;
        const size_t text = line.find(' ', tag + 12);
        out.emplace_back(std::stoi(line.substr(1)), line.substr(text + 1));
    }
    return out;
}

void RunCase(const TriggerCase& c) {
    SCOPED_TRACE(c.name);
    test::RunInChildProcess([&c] {
        testsupport::TestTempDir dir("leveltrigger");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj trigger = sb.Spawn(c.className, c.block, {.name = c.objectName});
        sb.SpawnHelper("Bell");
        sb.SpawnHelper("Hero");
        std::vector<sandbox::ScriptLine> lines;
        std::string error;
        ASSERT_TRUE(sandbox::ParseScript("0 controlled Hero\n" + c.script, &lines, &error)) << error;
        GameManager::smuiSpawnStatus = c.spawned ? GameManager::kSpawn_Spawned : GameManager::kSpawn_None;
        sandbox::ScriptRunner runner(sb, trigger);
        runner.RunFrame(lines, 0);
        for (uint32_t f = 1; f <= c.frames; ++f) {
            sb.BeginFrame();
            runner.RunFrame(lines, f);
            ASSERT_TRUE(sb.Step(1.0f / 30.0f));
        }
        const auto got = TriggerLines(sb.Trace());
        ASSERT_EQ(got.size(), c.lines.size()) << sb.TraceText();
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].second.rfind(c.lines[i].second, 0), 0u) << got[i].second;
            if (c.lines[i].first >= 0) EXPECT_EQ(got[i].first, c.lines[i].first) << got[i].second;
        }
    });
}

tools::ZoneTriggerBlock Zone(bool once, bool exitList) {
    tools::ZoneTriggerBlock z;
    z.once = once;
    z.enter = ToBell(kAction_Activate);
    if (exitList) z.exit = ToBell(kAction_Deactivate);
    return z;
}

// In and out of the zone at frames 3, 6, 9 and 12.
const char* const kCrossings = "0 answer APIZone.IsObjInZone 0\n3 answer APIZone.IsObjInZone 1\n6 answer APIZone.IsObjInZone 0\n"
                               "9 answer APIZone.IsObjInZone 1\n12 answer APIZone.IsObjInZone 0\n";

TEST(LevelTriggerSandbox, ZoneTrigger) {
    tools::ZoneTriggerBlock nothing = Zone(false, true);
    nothing.useHero = false;
    const TriggerCase cases[] = {
        {"every crossing", "ZoneTrigger", "PadA", Zone(false, true).Bytes(), kCrossings, 14,
         {{3, "trigger PadA enter"}, {6, "trigger PadA exit"}, {9, "trigger PadA enter"}, {12, "trigger PadA exit"}}},
        {"once with an exit list: the entry, then the first exit", "ZoneTrigger", "PadA", Zone(true, true).Bytes(), kCrossings, 14,
         {{3, "trigger PadA enter"}, {6, "trigger PadA exit"}}},
        {"once without an exit list: the entry only", "ZoneTrigger", "PadA", Zone(true, false).Bytes(), kCrossings, 14,
         {{3, "trigger PadA enter"}}},
        {"an entry while a respawn is pending is reported after it", "ZoneTrigger", "PadA", Zone(false, true).Bytes(),
         "0 answer APIZone.IsObjInZone 0\n2 flag busy 13 add\n3 answer APIZone.IsObjInZone 1\n8 flag busy 13 remove\n", 12,
         {{-1, "trigger PadA enter"}}},
        {"disabled, then enabled with the hero inside", "ZoneTrigger", "PadA", Zone(false, true).Bytes(),
         "0 answer APIZone.IsObjInZone 1\n2 action kAction_ZoneTriggerDisable\n5 action kAction_ZoneTriggerEnable\n", 8,
         {{1, "trigger PadA enter"}, {-1, "trigger PadA enter"}}},
        {"neither target nor hero: removed", "ZoneTrigger", "PadA", nothing.Bytes(), kCrossings, 14,
         {{-1, "trigger PadA removed: nothing to watch"}}},
    };
    for (const TriggerCase& c : cases) RunCase(c);
}

}  // namespace leveltriggertest
