// The game ROM's escort yard (area Escort, input escort.txt), one run: crossing CartPad starts
// Cart, which speeds up at 1 m/s² to 3 m/s and stops at its obstacle node 12 m on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/MakeDemo/EscortArea.h"

namespace {

constexpr int kEscortFramesASecond = 30;

// The distance logged as the cart reaches `node`; -1 when missing.
float NodeDistance(const std::vector<demorun::FrameLine>& lines, uint32_t node) {
    const std::string key = "Cart node " + std::to_string(node) + " d ";
    for (const demorun::FrameLine& l : lines) {
        if (l.text.rfind(key, 0) == 0) return std::strtof(l.text.c_str() + key.size(), nullptr);
    }
    return -1.0f;
}

}  // namespace

TEST(GameEscortRun, TheCartRollsToItsObstacle) {
    testsupport::TestTempDir dir("game-escort");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/escort.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 620), "--log", "cart,pickdrop,ctx,hero,heroframe"},
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);

    const int started = demorun::FrameOf(log, "Cart state 0 -> 1");
    const int stalled = demorun::FrameOf(log, "Cart state 1 -> 2");
    ASSERT_GE(started, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_GT(stalled, started);
    const float track = escortarea::kTrackNodes[escortarea::kObstacleNode] - escortarea::kTrackNodes[0];
    // Logged in the frame the cart reaches the node: at most one frame's travel past it.
    const float step = escortarea::kCartTopSpeed / kEscortFramesASecond;
    EXPECT_GE(NodeDistance(lines, escortarea::kObstacleNode), track - 0.01f);
    EXPECT_LE(NodeDistance(lines, escortarea::kObstacleNode), track + step + 0.01f);
    // ½t² to 4.5 m in 3 s, then 3 m/s: 5.5 s to the obstacle 12 m on.
    EXPECT_NEAR(stalled - started, 5.5 * kEscortFramesASecond, 3);

    // It stands there: the fuse that clears the obstacle is not picked up yet.
    EXPECT_LT(demorun::FrameOf(log, "Cart state 2 -> 1"), 0);
}
