// The game ROM's ghost double (area ZooGhost, input zoo-ghost.txt): ZooGhostDouble stays dormant (no
// state of its own) until the GhostStart trigger posts it kMsg_DecoyStart, then starts ("ghost
// start") into combat idle (7) in the same frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace zooghostrun {

TEST(GameZooGhostRun, GhostDoubleSleepsUntilItsStartMessage) {
    testsupport::TestTempDir dir("game-zoo-ghost");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-ghost.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 300), "--log", "enemy,trigger"},
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    int woken = -1, started = -1, firstState = -1;
    for (const demorun::FrameLine& l : lines) {
        if (woken < 0 && l.channel == "trigger" && l.text.find("trigger GhostStart time") != std::string::npos) woken = l.frame;
        if (l.channel != "enemy" || l.text.rfind("ZooGhostDouble ", 0) != 0) continue;
        if (started < 0 && l.text == "ZooGhostDouble ghost start") started = l.frame;
        if (firstState < 0 && l.text.find(" state ") != std::string::npos) {
            firstState = l.frame;
            EXPECT_NE(l.text.find(" -> 7"), std::string::npos) << l.text;
        }
    }
    ASSERT_GE(woken, 0) << log;
    EXPECT_EQ(started, woken) << log;
    EXPECT_EQ(firstState, woken) << log;

}

}  // namespace zooghostrun
