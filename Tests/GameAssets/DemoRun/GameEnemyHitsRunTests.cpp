// The game ROM's enemy hits demo (area EnemyHits, input enemy-hits.txt): the hero walks up to the
// copy HitA and runs the three-punch combo. Each of the three moves picks the enemy in front of
// him as its combat target: the move line gives its distance (under 1.5 m; 100.00 is the
// distance the line gives when no target was found).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

// The first punch comes about 130 frames after the script's offset.
constexpr int kFramesToFirstCombo = 160;

}  // namespace

TEST(GameEnemyHitsRun, EachPunchOfTheFirstComboTargetsTheEnemyAhead) {
    testsupport::TestTempDir dir("game-enemy-hits");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/enemy-hits.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(offset + kFramesToFirstCombo), "--log", "combat"},
                                 err));
    const std::string log = demorun::FileText(err);
    std::istringstream in(log);
    std::string line;
    std::vector<float> distances;
    while (std::getline(in, line)) {
        const size_t at = line.find(" move node ");
        if (at == std::string::npos) continue;
        unsigned node = 0, kind = 0;
        char target[64] = {};
        float dist = -1.0f;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " move node %u kind %u target %63s dist %f", &node, &kind, target, &dist), 4)
            << line;
        EXPECT_EQ(node, unsigned(distances.size() + 1)) << line;
        distances.push_back(dist);
    }
    ASSERT_EQ(distances.size(), 3u) << log;
    for (size_t i = 0; i < distances.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_GT(distances[i], 0.0f);
        EXPECT_LT(distances[i], 1.5f) << "no combat target";
    }
}
