// The game ROM's heavy (area ZooHeavy, input zoo-heavy.txt): the Crasher comes in its missile
// launch first (order 10), its pool never empty, the missile flying at the hero under the
// missile marker; then its left-right
// strike combo (8) and its stomp (9). The hero's punches never put it into a hurt state (15 to
// 30).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace zooheavyrun {

// The enemy lines of the Crasher (any copy number) holding `part`.
std::vector<const demorun::FrameLine*> CrasherLines(const std::vector<demorun::FrameLine>& lines, const std::string& part) {
    std::vector<const demorun::FrameLine*> out;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "ZooCrasher#", "enemy")) {
        if (l->text.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

TEST(GameZooHeavyRun, CrasherGoesThroughMissileStrikeComboAndStomp) {
    testsupport::TestTempDir dir("game-zoo-heavy");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-heavy.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 500), "--log", "enemy,projectile,gamehud"},
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<const demorun::FrameLine*> launch = CrasherLines(lines, " -> 91");
    const std::vector<const demorun::FrameLine*> combo = CrasherLines(lines, " -> 88");
    const std::vector<const demorun::FrameLine*> stomp = CrasherLines(lines, " -> 90");
    ASSERT_FALSE(launch.empty()) << log;
    ASSERT_FALSE(combo.empty()) << log;
    ASSERT_FALSE(stomp.empty()) << log;
    EXPECT_LT(launch[0]->frame, combo[0]->frame);
    EXPECT_LT(combo[0]->frame, stomp[0]->frame);
    // The right strike follows the left one of itself.
    const std::vector<const demorun::FrameLine*> right = CrasherLines(lines, " state 88 -> 89");
    ASSERT_FALSE(right.empty()) << log;
    EXPECT_LT(right[0]->frame, stomp[0]->frame);
    EXPECT_TRUE(CrasherLines(lines, " missile none").empty()) << log;
    // Its missile leaves in the launch at the hero, and the marker counts it.
    int launched = -1, marked = -1;
    for (const demorun::FrameLine& l : lines) {
        if (launched < 0 && l.channel == "projectile" && l.frame >= launch[0]->frame && l.text.find(" launch by ") != std::string::npos &&
            l.text.find(" target Hero ") != std::string::npos) {
            launched = l.frame;
        }
        if (launched >= 0 && marked < 0 && l.channel == "gamehud" && l.text.rfind("missile ", 0) == 0 && l.text.rfind("missile 0", 0) != 0) marked = l.frame;
    }
    ASSERT_GE(launched, 0) << log;
    EXPECT_LE(marked - launched, 2) << log;
    // Never a hurt state under the punches.
    for (const demorun::FrameLine* l : CrasherLines(lines, " state ")) {
        unsigned from = 0, to = 0;
        if (std::sscanf(l->text.c_str() + l->text.find(" state "), " state %u -> %u", &from, &to) == 2) {
            EXPECT_FALSE(to >= 15 && to <= 30) << l->frame << " " << l->text;
        }
    }
}

}  // namespace zooheavyrun
