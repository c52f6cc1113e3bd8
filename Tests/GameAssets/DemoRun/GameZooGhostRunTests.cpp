// The game ROM's ghost double (area ZooGhost, input zoo-ghost.txt): the copy of ZooGhostDouble
// stays out of the fight until the hero steps into GhostStart's zone, which posts its spawn point
// kMsg_DecoyStart,
// which hands it on; it then starts ("ghost start") into combat idle (7) in the same frame, takes
// one of the two enemies as its target and goes into its combo (87) on its pattern's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace zooghostrun {

TEST(GameZooGhostRun, GhostDoubleSleepsUntilItsStartMessageThenFights) {
    testsupport::TestTempDir dir("game-zoo-ghost");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-ghost.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 300), "--log", "enemy,trigger"},
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    int woken = -1, started = -1, idle = -1, combo = -1;
    bool foe = false;
    for (const demorun::FrameLine& l : lines) {
        if (woken < 0 && l.channel == "trigger" && l.text.find("trigger GhostStart enter") != std::string::npos) woken = l.frame;
        if (l.channel != "enemy" || l.text.rfind("ZooGhostDouble#", 0) != 0) continue;
        if (started < 0 && l.text.find(" ghost start") != std::string::npos) started = l.frame;
        // Nothing of the fight before its start.
        if (started < 0) EXPECT_EQ(l.text.find(" -> 7"), std::string::npos) << l.frame << " " << l.text;
        if (started >= 0 && idle < 0 && l.text.find(" -> 7") != std::string::npos) idle = l.frame;
        foe = foe || (started >= 0 && l.text.find(" retarget -> ZooGhostFoe") != std::string::npos);
        if (started >= 0 && combo < 0 && l.text.find(" -> 87") != std::string::npos) combo = l.frame;
    }
    ASSERT_GE(woken, 0) << log;
    EXPECT_EQ(started, woken) << log;
    EXPECT_EQ(idle, woken) << log;
    EXPECT_TRUE(foe) << log;
    EXPECT_GT(combo, started) << log;
}

}  // namespace zooghostrun
