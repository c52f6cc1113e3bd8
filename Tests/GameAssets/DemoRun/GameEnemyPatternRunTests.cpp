// The game ROM's scripted group attack (area EnemyPattern, input enemy-pattern.txt): the three
// enemy copies enter combat as the hero walks in; the pattern starts in a simple slot once they
// fight, its attack event at 1.5 s gives the first participant the attack at once and the second
// and third a wait of 1.5 s and 3 s before theirs; the pattern ends no earlier than 0.5 s after
// that event.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

TEST(GameEnemyPatternRun, ThreeCopiesAttackAsAStaggeredPattern) {
    testsupport::TestTempDir dir("game-enemy-pattern");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/enemy-pattern.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 600), "--log", "combat,enemy"},
                                 err));
    std::istringstream in(demorun::FileText(err));
    std::string line;
    int start = -1, end = -1, orderFrame = -1, entered = 0;
    std::vector<float> waits;
    std::set<std::string> ordered;
    while (std::getline(in, line)) {
        int f = 0;
        char name[64] = {}, who[64] = {};
        unsigned slot = 0, type = 0;
        float wait = 0.0f;
        if (line.find("[combat]") == std::string::npos) continue;
        if (line.find(" enter ") != std::string::npos && line.find(" row ") != std::string::npos) ++entered;
        if (std::sscanf(line.c_str(), "[combat] F%d pattern %63s start slot %u", &f, name, &slot) == 3 && start < 0) {
            start = f;
            EXPECT_EQ(slot, 1u) << line;
            EXPECT_EQ(entered, 3) << "the pattern waits for the three copies: " << line;
        } else if (std::sscanf(line.c_str(), "[combat] F%d pattern %63s order %63s %u wait %f", &f, name, who, &type, &wait) == 5 &&
                   start >= 0 && end < 0) {
            orderFrame = f;
            waits.push_back(wait);
            ordered.insert(who);
            EXPECT_EQ(type, 7u) << line;
        } else if (std::sscanf(line.c_str(), "[combat] F%d pattern %63s end slot %u", &f, name, &slot) == 3 && start >= 0 && end < 0) {
            end = f;
        }
    }
    ASSERT_GE(start, 0) << demorun::FileText(err);
    ASSERT_EQ(waits.size(), 3u) << demorun::FileText(err);
    EXPECT_FLOAT_EQ(waits[0], 0.0f);
    EXPECT_FLOAT_EQ(waits[1], 1.5f);
    EXPECT_FLOAT_EQ(waits[2], 3.0f);
    EXPECT_EQ(ordered.size(), 3u);
    // The attack event at 1.5 s after the start; the end at least 0.5 s (15 frames) after it.
    EXPECT_GE(orderFrame - start, 44);
    ASSERT_GE(end, 0) << demorun::FileText(err);
    EXPECT_GE(end - orderFrame, 15);
}
