// The game ROM's patrol yard (area EnemyPatrol, input enemy-patrol.txt): the spawner at A,
// activated at the level's start, spawns its enemy through the spawn animation (Spawning) into
// its patrol; it reaches the points in an order the weights allow (A -> B; B -> C or A; C -> D;
// D -> A), waits 2 s at B, drops from the platform near D through the path's special node of
// type 3 (JumpDownIn, JumpDown, a fall of 1.5 m) and, once the hero has walked past the wall's
// end, sees him and turns aggressive at once. The pictures show it come into view past the wall.
// Behind the wall, updated a few times a second, it keeps its walking speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kPatrolRunFrames = 1240;  // the enemy sees the hero near 1180, and the picture check looks 30 frames on
constexpr int kPatrolPngEvery = 15;

struct PatrolLine {
    std::string channel;
    int frame;
    std::string text;
};

std::vector<PatrolLine> PatrolLog(const std::string& log) {
    std::vector<PatrolLine> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        char channel[16] = {};
        int frame = 0, used = 0;
        if (std::sscanf(line.c_str(), "[%15[a-z]] F%d %n", channel, &frame, &used) != 2 || used == 0) continue;
        out.push_back({channel, frame, line.substr(size_t(used))});
    }
    return out;
}

// The first line of the channel holding `text` at or after `from`; null when none.
const PatrolLine* FindPatrol(const std::vector<PatrolLine>& lines, const std::string& channel, const std::string& text,
                             int from = 0) {
    for (const PatrolLine& l : lines) {
        if (l.channel == channel && l.frame >= from && l.text.find(text) != std::string::npos) return &l;
    }
    return nullptr;
}

int PngFrame(int frame) { return frame / kPatrolPngEvery * kPatrolPngEvery; }

}  // namespace

TEST(GameEnemyPatrolRun, PatrolsByWeightWaitsDropsAndNoticesTheHero) {
    testsupport::TestTempDir dir("game-enemy-patrol");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/enemy-patrol.txt";
    const int offset = demorun::ScriptOffset(script);
    const std::string pictures = dir.Path() + "/png";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + kPatrolRunFrames), "--log",
                                                        "spawn,enemy,path"},
                                                       pictures, kPatrolPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<PatrolLine> lines = PatrolLog(log);

    const PatrolLine* spawned = FindPatrol(lines, "spawn", "PatrolSpawner spawned DemoEnemy#");
    ASSERT_NE(spawned, nullptr) << log.substr(0, 4000);
    const std::string enemy = spawned->text.substr(spawned->text.find("DemoEnemy#"));
    const PatrolLine* spawning = FindPatrol(lines, "enemy", enemy + " state 65535 -> 28");
    ASSERT_NE(spawning, nullptr);
    const PatrolLine* patrolling = FindPatrol(lines, "enemy", enemy + " state 0 -> 34", spawning->frame);
    ASSERT_NE(patrolling, nullptr) << "no patrol after the spawn";
    // The spawn animation lasts 1 s.
    EXPECT_NEAR(patrolling->frame - spawning->frame, 30, 2);

    // The points in an order the weights allow.
    const std::map<std::string, std::vector<std::string>> allowed = {
        {"PatrolA", {"PatrolB"}}, {"PatrolB", {"PatrolC", "PatrolA"}}, {"PatrolC", {"PatrolD"}}, {"PatrolD", {"PatrolA"}}};
    std::vector<std::pair<int, std::string>> reached;
    for (const PatrolLine& l : lines) {
        const std::string head = "patrol " + enemy + " reached ";
        if (l.channel == "spawn" && l.text.rfind(head, 0) == 0) reached.push_back({l.frame, l.text.substr(head.size())});
    }
    ASSERT_GE(reached.size(), 4u) << log.substr(0, 4000);
    EXPECT_EQ(reached[0].second, "PatrolA");
    bool sawD = false;
    for (size_t i = 0; i + 1 < reached.size(); ++i) {
        SCOPED_TRACE(reached[i].second + " -> " + reached[i + 1].second);
        const auto& next = allowed.at(reached[i].second);
        EXPECT_NE(std::find(next.begin(), next.end(), reached[i + 1].second), next.end());
        sawD = sawD || reached[i].second == "PatrolD";
    }
    ASSERT_TRUE(sawD) << "the patrol never came past D";
    // C to D, 20 m along the platform behind the wall, where the enemy is updated a few times a
    // second: at its walking speed (2.5 m/s, 240 frames) and not slowed by the seldom updates.
    for (size_t i = 0; i + 1 < reached.size(); ++i) {
        if (reached[i].second == "PatrolC") {
            EXPECT_LE(reached[i + 1].first - reached[i].first, 280) << "C at " << reached[i].first;
            break;
        }
    }

    // 2 s at B: from the point reached to the walk on.
    int atB = -1;
    for (const auto& [f, p] : reached) {
        if (p == "PatrolB" && atB < 0) atB = f;
    }
    ASSERT_GE(atB, 0);
    const PatrolLine* leaveB = FindPatrol(lines, "enemy", enemy + " state 35 -> 34", atB);
    ASSERT_NE(leaveB, nullptr);
    // 2 s at B. Far from the camera the enemy is updated only every three or four frames, so the
    // wait ends on the first update after it has run out.
    EXPECT_GE(leaveB->frame - atB, 58);
    EXPECT_LE(leaveB->frame - atB, 60 + 5);

    // The drop: a special node of type 3 on the path from D, JumpDownIn, JumpDown, 1.5 m down.
    int atD = -1;
    for (const auto& [f, p] : reached) {
        if (p == "PatrolD" && atD < 0) atD = f;
    }
    const PatrolLine* special = FindPatrol(lines, "path", "special " + enemy + " node ", atD);
    ASSERT_NE(special, nullptr);
    EXPECT_NE(special->text.find(" type 3"), std::string::npos) << special->text;
    const PatrolLine* jumpIn = FindPatrol(lines, "enemy", "-> 52", special->frame);
    ASSERT_NE(jumpIn, nullptr);
    EXPECT_NE(FindPatrol(lines, "enemy", enemy + " state 52 -> 53", jumpIn->frame), nullptr);
    const PatrolLine* landed = FindPatrol(lines, "enemy", enemy + " landed at ", jumpIn->frame);
    ASSERT_NE(landed, nullptr);
    float at = 0.0f, fall = 0.0f;
    ASSERT_EQ(std::sscanf(landed->text.c_str() + landed->text.find("landed at "), "landed at %f fall %f", &at, &fall), 2);
    EXPECT_NEAR(fall, 1.5f, 0.1f);

    // The hero in sight: aggressive within 1 s.
    const PatrolLine* sees = FindPatrol(lines, "enemy", enemy + " sees Hero 1");
    ASSERT_NE(sees, nullptr) << "the enemy never saw the hero";
    const PatrolLine* aggressive = FindPatrol(lines, "enemy", enemy + " state 32 -> 38", sees->frame);
    ASSERT_NE(aggressive, nullptr);
    EXPECT_LE(aggressive->frame - sees->frame, 30);
    EXPECT_GT(sees->frame, landed->frame);

    if (!demorun::kChecksPictures) return;
    // Seen: above the standing hero's head, where the way past the wall's end opens, nothing
    // changes while the enemy is behind the wall and it comes into view once it has seen him.
    const int before = PngFrame(sees->frame - 150), hidden = PngFrame(sees->frame - 105);
    const int shown = PngFrame(sees->frame + 30);
    EXPECT_LE(demorun::PictureChange(pictures, before, hidden, 150, 200, 50, 98), 5);
    EXPECT_GT(demorun::PictureChange(pictures, before, shown, 150, 200, 50, 98), 30) << "the patrolling enemy is not seen";
}
