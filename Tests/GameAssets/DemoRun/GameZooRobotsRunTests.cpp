// The game ROM's Androids (area ZooAndroid, input zoo-android.txt): the one of class 36 strikes
// its combo in three blows, the one of class 1 in one; the class-1 one lobs its grenade at the
// first whole speed from 2 m/s on that reaches the hero, and the burst takes the hero's health.
// The Cleaner (area ZooCleaner, input zoo-cleaner.txt) grabs the standing hero: its hold closes
// with the hero in 72, the mashed A raises the progress to the release value, the Cleaner lets
// go (62), the hero is back in 4 and the masses the hold zeroed are restored. The Blocker (area
// ZooBlocker, input zoo-blocker.txt) blocks the hero's first two punches of three and answers
// the third with its quick bash (126), each time. The LaserBot (area ZooLaserBot, input
// zoo-laserbot.txt) re-aims its beam every 11th update onto the hero and dashes back between
// beams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {


// The blows of each combo (each entry to 99) of an enemy, in order.
std::vector<std::vector<unsigned>> Combos(const std::vector<demorun::FrameLine>& lines, const std::string& who) {
    std::vector<std::vector<unsigned>> combos;
    for (const demorun::FrameLine* l : demorun::EnemyLines(lines, who, " ")) {
        if (l->text.find(" -> 99") != std::string::npos) combos.emplace_back();
        unsigned blow = 0;
        const size_t at = l->text.find(" blow ");
        if (at != std::string::npos && std::sscanf(l->text.c_str() + at, " blow %u", &blow) == 1) {
            if (combos.empty()) combos.emplace_back();
            combos.back().push_back(blow);
        }
    }
    return combos;
}

}  // namespace

TEST(GameZooRobotsRun, AndroidsStrikeTheirClassBlowsAndLobAGrenade) {
    testsupport::TestTempDir dir("game-zoo-android");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-android.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 450), "--log", "enemy,projectile,hero"},
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    // Blows by class: three for 36, one for 1, each combo counting from the first.
    struct Case {
        const char* who;
        unsigned blows;
    };
    for (const Case& c : {Case{"ZooAndroid36", 3}, Case{"ZooAndroid1", 1}}) {
        const std::vector<std::vector<unsigned>> combos = Combos(lines, c.who);
        ASSERT_FALSE(combos.empty()) << c.who << "\n" << log;
        for (size_t i = 0; i + 1 < combos.size(); ++i) {
            ASSERT_EQ(combos[i].size(), c.blows) << c.who << " combo " << i;
            for (unsigned b = 0; b < c.blows; ++b) EXPECT_EQ(combos[i][b], b + 1) << c.who << " combo " << i;
        }
    }
    // The grenade: a whole speed of 2..20 m/s, the logged velocity that long; the hero hurt by
    // its burst soon after.
    const std::vector<const demorun::FrameLine*> throws = demorun::EnemyLines(lines, "ZooAndroid1", " grenade v ");
    ASSERT_FALSE(throws.empty()) << log;
    float v[3] = {}, speed = 0.0f;
    ASSERT_EQ(std::sscanf(throws[0]->text.c_str() + throws[0]->text.find(" grenade v "), " grenade v %f %f %f speed %f", &v[0], &v[1],
                          &v[2], &speed),
              4)
        << throws[0]->text;
    EXPECT_GE(speed, 2.0f);
    EXPECT_LE(speed, 20.0f);
    EXPECT_EQ(speed, std::round(speed));
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), speed, 0.05f) << throws[0]->text;
    EXPECT_GT(v[1], 0.0f) << "lobbed upward: " << throws[0]->text;
    int hurt = -1;
    for (const demorun::FrameLine& l : lines) {
        unsigned health = 0, full = 0;
        if (hurt < 0 && l.channel == "hero" && l.frame >= throws[0]->frame &&
            std::sscanf(l.text.c_str(), "health %u/%u", &health, &full) == 2 && health < full) {
            hurt = l.frame;
        }
    }
    ASSERT_GE(hurt, 0) << log;
    EXPECT_LE(hurt - throws[0]->frame, 60);
}

TEST(GameZooRobotsRun, CleanerGrabsTheHeroUntilHeMashesFree) {
    testsupport::TestTempDir dir("game-zoo-cleaner");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-cleaner.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 700), "--log", "enemy,hero"},
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<const demorun::FrameLine*> held = demorun::EnemyLines(lines, "ZooCleanerA", " grab 1 ");
    const std::vector<const demorun::FrameLine*> thrown = demorun::EnemyLines(lines, "ZooCleanerA", " grab 2 ");
    ASSERT_FALSE(held.empty()) << log;
    ASSERT_FALSE(thrown.empty()) << log;
    EXPECT_LT(held[0]->frame, thrown[0]->frame);
    // The hero under external control before the hold closes, freed after the release.
    const std::vector<int> controlled = demorun::FramesStarting(lines, "VK3150 state 4 -> 72", "hero");
    const std::vector<int> freed = demorun::FramesStarting(lines, "VK3150 state 72 -> 4", "hero");
    ASSERT_FALSE(controlled.empty()) << log;
    ASSERT_FALSE(freed.empty()) << log;
    EXPECT_LE(controlled[0], held[0]->frame);
    EXPECT_GT(freed[0], thrown[0]->frame);
    // The progress while held: it reaches the release value (100) on the frame before the throw.
    float last = -1.0f;
    int released = -1;
    for (const demorun::FrameLine* l : demorun::EnemyLines(lines, "ZooCleanerA", " mash ")) {
        if (l->frame < held[0]->frame || l->frame > thrown[0]->frame) continue;
        ASSERT_EQ(std::sscanf(l->text.c_str() + l->text.find(" mash "), " mash %f", &last), 1) << l->text;
        if (last >= 100.0f && released < 0) released = l->frame;
    }
    ASSERT_GE(released, 0) << log;
    EXPECT_LE(thrown[0]->frame - released, 1);
    // The Cleaner lets go (62); the masses saved when the hold closed come back.
    const std::vector<const demorun::FrameLine*> letGo = demorun::EnemyLines(lines, "ZooCleanerA", " -> 62");
    ASSERT_FALSE(letGo.empty()) << log;
    EXPECT_GT(letGo[0]->frame, thrown[0]->frame);
    const std::vector<const demorun::FrameLine*> saved = demorun::EnemyLines(lines, "ZooCleanerA", " mass 0 (saved ");
    const std::vector<const demorun::FrameLine*> restored = demorun::EnemyLines(lines, "ZooCleanerA", " mass restored ");
    ASSERT_FALSE(saved.empty()) << log;
    ASSERT_FALSE(restored.empty()) << log;
    float a = 0.0f, b = 0.0f, ra = 0.0f, rb = 0.0f;
    ASSERT_EQ(std::sscanf(saved[0]->text.c_str() + saved[0]->text.find(" (saved "), " (saved %f and %f)", &a, &b), 2);
    ASSERT_EQ(std::sscanf(restored[0]->text.c_str() + restored[0]->text.find(" restored "), " restored %f and %f", &ra, &rb), 2);
    EXPECT_GT(restored[0]->frame, thrown[0]->frame);
    EXPECT_EQ(a, ra);
    EXPECT_EQ(b, rb);
}

TEST(GameZooRobotsRun, BlockerBlocksTwiceAndBashesOnTheThirdPunch) {
    testsupport::TestTempDir dir("game-zoo-blocker");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-blocker.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 360), "--log", "enemy,hero"},
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    // Per series of punches: the blocked hits (outcome 3) before each bash.
    const std::vector<const demorun::FrameLine*> bashes = demorun::EnemyLines(lines, "ZooBlockerA", " -> 126");
    ASSERT_GE(bashes.size(), 2u) << log;
    int from = 0;
    for (const demorun::FrameLine* bash : bashes) {
        int blocked = 0, blockEntries = 0, lastBlocked = -1;
        for (const demorun::FrameLine* l : demorun::EnemyLines(lines, "ZooBlockerA", " ")) {
            if (l->frame <= from || l->frame > bash->frame) continue;
            if (l->text.find(" took ") != std::string::npos && l->text.find(" outcome 3") != std::string::npos) {
                ++blocked;
                lastBlocked = l->frame;
            }
            if (l->text.find(" 23 -> 45") != std::string::npos || l->text.find(" 16 -> 45") != std::string::npos) ++blockEntries;
        }
        EXPECT_EQ(blocked, 3) << "F" << bash->frame;
        EXPECT_GE(blockEntries, 2) << "F" << bash->frame;
        EXPECT_LE(bash->frame - lastBlocked, 1) << "F" << bash->frame;
        from = bash->frame;
    }
    // The bash lands on the hero.
    EXPECT_FALSE(demorun::EnemyLines(lines, "ZooBlockerA", " hit Hero ").empty()) << log;
}

TEST(GameZooRobotsRun, LaserBotReaimsItsBeamOntoTheHeroEveryEleventhUpdate) {
    testsupport::TestTempDir dir("game-zoo-laserbot");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-laserbot.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 250), "--log", "enemy,heroframe"},
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    // The hero's place by frame.
    std::vector<std::pair<int, std::pair<float, float>>> hero;
    for (const demorun::FrameLine& l : lines) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (l.channel == "heroframe" && std::sscanf(l.text.c_str(), "%*s %*u pos %f %f %f", &x, &y, &z) == 3) hero.push_back({l.frame, {x, z}});
    }
    const std::vector<const demorun::FrameLine*> ends = demorun::EnemyLines(lines, "ZooLaserBotA", " beam end ");
    ASSERT_GE(ends.size(), 4u) << log;
    int gaps = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        if (i > 0 && ends[i]->frame - ends[i - 1]->frame < 30) {
            EXPECT_EQ(ends[i]->frame - ends[i - 1]->frame, 11) << ends[i]->text;
            ++gaps;
        }
        float x = 0.0f, y = 0.0f, z = 0.0f;
        ASSERT_EQ(std::sscanf(ends[i]->text.c_str() + ends[i]->text.find(" beam end "), " beam end %f %f %f", &x, &y, &z), 3);
        const auto at = std::find_if(hero.begin(), hero.end(), [&](const auto& h) { return h.first == ends[i]->frame; });
        ASSERT_NE(at, hero.end()) << ends[i]->text;
        EXPECT_LE(std::hypot(x - at->second.first, z - at->second.second), 0.5f) << ends[i]->text;
    }
    EXPECT_GE(gaps, 3);
    // Between beams it dashes back (its order 3).
    const std::vector<const demorun::FrameLine*> dash = demorun::EnemyLines(lines, "ZooLaserBotA", " dash to ");
    ASSERT_FALSE(dash.empty()) << log;
    EXPECT_GT(dash[0]->frame, ends[0]->frame);
}
