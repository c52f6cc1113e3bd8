// The game ROM's path-finding enemy demo (area EnemyPaths, input enemy-paths.txt): PathSpawn's
// copy stands inside a U-shaped wall open away from the start, the crate PathCrate (mass 2) west
// of it locks the triangles round it (shared); the hero steps onto PathPad,
// whose trigger sends the copy to PathGoal. The copy requests one path, gets it (result 0, out
// through the U's open back, so much longer than the straight line), walks it without entering
// the wall and ends within half a metre of the goal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

namespace {

// The area's start (x 475, z 0); the copy 13.5 m ahead inside the U, the goal 5 m ahead.
constexpr float kPathsStartX = 475.0f;
constexpr float kPathsCopyZ = 13.5f, kPathsGoalZ = 5.0f;
// The U's walls (x0, z0, x1, z1 from the start).
constexpr float kPathsWalls[3][4] = {{-3.3f, 11.7f, -3.0f, 16.0f}, {3.0f, 11.7f, 3.3f, 16.0f}, {-3.3f, 11.7f, 3.3f, 12.0f}};

}  // namespace

TEST(GameEnemyPathsRun, TheEnemyFindsItsWayOutOfTheUToTheGoal) {
    testsupport::TestTempDir dir("game-enemy-paths");
    const demorun::HeroRun run = demorun::RunHeroScript({"enemy-paths.txt", 480, "path,enemy,enemyframe"}, dir.Path());
    ASSERT_TRUE(run.ok) << run.log;
    std::string copy;
    for (const demorun::HeroLogLine& l : run.lines) {
        const size_t at = l.text.find(" PathSpawn copied DemoEnemy -> ");
        if (l.text.rfind("[enemy]", 0) == 0 && at != std::string::npos) copy = l.text.substr(at + 31);
    }
    ASSERT_FALSE(copy.empty()) << run.log;
    // One request of the copy from inside the U to the goal, answered with a path at least 1.5 times the
    // straight distance.
    int requests = 0, done = -1, crateLocks = 0;
    float length = 0.0f;
    for (const demorun::HeroLogLine& l : run.lines) {
        if (l.text.rfind("[path]", 0) != 0) continue;
        unsigned lockTris = 0, lockType = 0;
        const size_t lock = l.text.find(" lock PathCrate ");
        if (lock != std::string::npos && requests == 0 &&
            std::sscanf(l.text.c_str() + lock + 16, "tris %u type %u", &lockTris, &lockType) == 2 && lockTris > 0 && lockType == 2) {
            ++crateLocks;
        }
        char from[96];
        std::snprintf(from, sizeof from, " from %.2f 0.00 %.2f to %.2f 0.00 %.2f ", double(kPathsStartX), double(kPathsCopyZ),
                      double(kPathsStartX), double(kPathsGoalZ));
        if (l.text.find(" request " + copy + from) != std::string::npos) ++requests;
        unsigned result = 99, tris = 0, nodes = 0;
        const size_t at = l.text.find(" done " + copy + " ");
        if (at != std::string::npos && requests == 1 && done < 0 &&
            std::sscanf(l.text.c_str() + at + 7 + copy.size(), "result %u tris %u nodes %u len %f", &result, &tris, &nodes, &length) == 4) {
            done = int(result);
        }
    }
    EXPECT_EQ(requests, 1) << run.log;
    EXPECT_GE(crateLocks, 1) << "the crate's shared lock comes before the request\n" << run.log;
    EXPECT_EQ(done, 0) << run.log;
    EXPECT_GE(length, 1.5f * (kPathsCopyZ - kPathsGoalZ));
    EXPECT_GE(run.Find(" " + copy + " state 32 -> 87"), 0) << run.log;
    // The walk: never inside a wall; beside the U (z 9 to 16, outside it) always east of it.
    int walked = 0;
    for (const demorun::HeroLogLine& l : run.lines) {
        char name[64] = {};
        unsigned state = 0;
        float p[3] = {};
        if (std::sscanf(l.text.c_str(), "[enemyframe] F%*d %63s %u pos %f %f %f", name, &state, &p[0], &p[1], &p[2]) != 5) continue;
        if (copy != name) continue;
        const float x = p[0] - kPathsStartX, z = p[2];
        SCOPED_TRACE(l.text);
        for (const auto& w : kPathsWalls) EXPECT_FALSE(x > w[0] && x < w[2] && z > w[1] && z < w[3]) << "inside a wall";
        const bool insideU = std::fabs(x) < 3.0f && z > 12.0f && z < 16.0f;
        if (state == 87 && z > 9.0f && z < 16.0f && !insideU) EXPECT_GT(x, 0.0f);
        walked += state == 87 ? 1 : 0;
    }
    EXPECT_GT(walked, 0);
    // The end: back to PatrolIdle within half a metre of the goal.
    const int end = run.Find(" " + copy + " walked to ");
    ASSERT_GE(end, 0) << run.log;
    float ex = 0.0f, ez = 0.0f;
    const std::string& text = run.lines[size_t(end)].text;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find(" walked to ") + 11, "%f %f", &ex, &ez), 2) << text;
    EXPECT_LT(std::hypot(ex - kPathsStartX, ez - kPathsGoalZ), 0.5f) << text;
    EXPECT_GE(run.Find(" " + copy + " state 87 -> 33", size_t(end)), 0) << run.log;
}
