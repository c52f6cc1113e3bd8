// The game ROM's Duskfell (area ZooDuskfell, input zoo-duskfell.txt): her boss bar appears with
// the fight; each volley fans eleven darts whose aim points lie one metre apart along her right
// axis; worn down by the hero's punches she turns berserk once, the bar's next record at half
// health or more, and the bar hides when the fight ends. Her grabbing sister (area ZooGrabber,
// input zoo-grabber.txt) fires her laser, holds the hero in 72 for one second and goes back to
// combat idle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

struct ZooRun {
    testsupport::TestTempDir dir;
    std::string log;
    std::vector<demorun::FrameLine> lines;
    ZooRun(const char* name, const char* input, const char* channels) : dir(name) {
        const std::string err = dir.Path() + "/log.txt";
        const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/" + input + ".txt";
        EXPECT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                     {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                      std::to_string(demorun::ScriptOffset(script) + 1800), "--log", channels},
                                     err));
        log = demorun::FileText(err);
        lines = demorun::FrameLines(log);
    }
};

// "bossbar <h>/<max> shown|hidden" records of the game HUD.
struct BarRecord {
    int frame;
    unsigned health, maximum;
    bool shown;
};

std::vector<BarRecord> BarRecords(const std::vector<demorun::FrameLine>& lines) {
    std::vector<BarRecord> out;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "bossbar ", "gamehud")) {
        BarRecord r{l->frame, 0, 0, false};
        char state[16] = {};
        if (std::sscanf(l->text.c_str(), "bossbar %u/%u %15s", &r.health, &r.maximum, state) != 3) continue;
        r.shown = std::string(state) == "shown";
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(GameZooDuskfellRun, BossBarVolleysAndOneBerserk) {
    ZooRun run("game-zoo-duskfell", "zoo-duskfell", "enemy,gamehud");
    const std::string& log = run.log;
    // The bar is shown once she fights.
    const int combat = demorun::EnemyLines(run.lines, "ZooDuskfellA", " state 32 -> 7").empty()
                           ? -1
                           : demorun::EnemyLines(run.lines, "ZooDuskfellA", " state 32 -> 7")[0]->frame;
    ASSERT_GE(combat, 0) << log;
    const std::vector<BarRecord> bar = BarRecords(run.lines);
    bool shownInCombat = false;
    for (const BarRecord& r : bar) shownInCombat = shownInCombat || (r.shown && r.frame >= combat && r.maximum > 1);
    EXPECT_TRUE(shownInCombat) << log;
    // Every volley: shots 0 to 10 in one frame, aim points 1.0 m apart.
    const std::vector<const demorun::FrameLine*> shots = demorun::EnemyLines(run.lines, "ZooDuskfellA", " volley ");
    ASSERT_FALSE(shots.empty()) << log;
    ASSERT_EQ(shots.size() % 11, 0u) << log;
    for (size_t v = 0; v < shots.size(); v += 11) {
        float prev[3] = {};
        for (unsigned i = 0; i < 11; ++i) {
            const demorun::FrameLine* l = shots[v + i];
            EXPECT_EQ(l->frame, shots[v]->frame) << l->text;
            unsigned index = 99;
            float p[3] = {};
            ASSERT_EQ(std::sscanf(l->text.c_str() + l->text.find(" volley "), " volley %u aim %f %f %f", &index, &p[0], &p[1], &p[2]), 4)
                << l->text;
            EXPECT_EQ(index, i) << l->text;
            if (i > 0) {
                const float d = std::sqrt((p[0] - prev[0]) * (p[0] - prev[0]) + (p[1] - prev[1]) * (p[1] - prev[1]) +
                                          (p[2] - prev[2]) * (p[2] - prev[2]));
                EXPECT_NEAR(d, 1.0f, 0.01f) << l->text;
            }
            for (int k = 0; k < 3; ++k) prev[k] = p[k];
        }
    }
    // One berserk line; the bar's next record holds half her health or more.
    const std::vector<const demorun::FrameLine*> berserk = demorun::EnemyLines(run.lines, "ZooDuskfellA", " berserk");
    ASSERT_EQ(berserk.size(), 1u) << log;
    bool jumped = false, hiddenAfter = false;
    for (const BarRecord& r : bar) {
        if (r.frame < berserk[0]->frame) continue;
        if (!jumped && r.shown && r.maximum > 0) {
            EXPECT_GE(2 * r.health, r.maximum) << "bar at F" << r.frame;
            jumped = true;
        }
        hiddenAfter = hiddenAfter || !r.shown;
    }
    EXPECT_TRUE(jumped) << log;
    EXPECT_TRUE(hiddenAfter) << "the bar hides when the fight ends\n" << log;
}

TEST(GameZooDuskfellRun, TheLaserHoldsTheHeroOneSecond) {
    ZooRun run("game-zoo-grabber", "zoo-grabber", "enemy,hero");
    const std::string& log = run.log;
    const std::vector<const demorun::FrameLine*> intro = demorun::EnemyLines(run.lines, "ZooGrabberA", " laser grab 0");
    const std::vector<const demorun::FrameLine*> held = demorun::EnemyLines(run.lines, "ZooGrabberA", " laser grab 1");
    ASSERT_FALSE(intro.empty()) << log;
    ASSERT_FALSE(held.empty()) << log;
    EXPECT_GT(held[0]->frame, intro[0]->frame);
    std::vector<int> in72;
    for (const demorun::FrameLine* l : demorun::LinesStarting(run.lines, "VK3150 state ", "hero")) {
        if (l->text.size() >= 6 && l->text.compare(l->text.size() - 6, 6, " -> 72") == 0) in72.push_back(l->frame);
    }
    ASSERT_FALSE(in72.empty()) << log;
    EXPECT_EQ(in72[0], held[0]->frame) << log;
    int out = -1;
    for (const demorun::FrameLine* l : demorun::LinesStarting(run.lines, "VK3150 state 72 -> ", "hero")) {
        if (l->frame > in72[0]) {
            out = l->frame;
            break;
        }
    }
    ASSERT_GT(out, 0) << log;
    EXPECT_NEAR(double(out - in72[0]), 30.0, 1.0) << log;  // 1.0 s at 30 frames a second
    // Back to combat idle from the laser grab.
    bool idle = false;
    for (const demorun::FrameLine* l : demorun::EnemyLines(run.lines, "ZooGrabberA", " state 6 -> 7")) idle = idle || l->frame >= out - 1;
    EXPECT_TRUE(idle) << log;
}
