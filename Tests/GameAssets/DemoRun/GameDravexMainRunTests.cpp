// The game ROM's main boss fight (area DravexMain, input dravex-main.txt): the pad starts stage 0,
// the controller spawns the boss (inactive and unseen before) and the health bar shows 300; the
// hero's punches take it below 70 %, its next decision regenerates it to 270 while the hero backs
// off, and it enters phase 1, which the controller hears (web powers on); below half it turns to
// its weak possession; the pad Stage3 starts stage 3, which re-announces the boss in phase 3 and
// takes the web powers (energy drained). Goo spots come from table A, farther than 5 m from the
// hero. One run for every check.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace dravexmainrun {

constexpr int kFrames = 1600;
constexpr int kPictureEvery = 5;
constexpr int kMaxHealth = 300;

struct Hit {
    int frame, hp;
};

struct Spot {
    int frame;
    char table;
    float dist;
};

struct MainRun {
    std::string log, pictures;
    std::vector<Hit> hits;
    std::vector<Spot> spots;
};

const MainRun& TheRun() {
    static MainRun* run = [] {
        auto* r = new MainRun;
        static testsupport::TestTempDir dir("game-dravex-main");
        const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/dravex-main.txt";
        const int offset = demorun::ScriptOffset(script);
        r->pictures = dir.Path() + "/png";
        const std::string err = dir.Path() + "/log.txt";
        const bool ok = demorun::RunGame(
            VK_TEST_GAME_DIR,
            demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                   std::to_string(offset + kFrames), "--log", "boss,enemy,gamehud"},
                                  r->pictures, kPictureEvery),
            err);
        EXPECT_TRUE(ok);
        r->log = demorun::FileText(err);
        std::istringstream in(r->log);
        std::string line;
        while (std::getline(in, line)) {
            int f = 0, hp = 0, max = 0;
            if (std::sscanf(line.c_str(), "[boss] F%d %*s hit type %*d kind %*d dmg %*d hp %d/%d", &f, &hp, &max) == 3) {
                r->hits.push_back({f, hp});
            }
            int i = 0;
            char table = 0;
            float dist = 0.0f;
            if (std::sscanf(line.c_str(), "[boss] F%d DravexCtrl spot %d table %c dist %f", &f, &i, &table, &dist) == 4) {
                r->spots.push_back({f, table, dist});
            }
        }
        return r;
    }();
    return *run;
}

TEST(GameDravexMainRun, StageZeroSpawnsTheBossWithItsBar) {
    const MainRun& r = TheRun();
    const int stage = demorun::FrameOf(r.log, "DravexCtrl stage 0");
    ASSERT_GE(stage, 0) << r.log.substr(0, 4000);
    // The pad starts the stage once, though the hero crosses it again.
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl stage 0", 1), -1);
    const int bar = demorun::FrameOf(r.log, "bossbar 300/300 shown");
    ASSERT_GE(bar, stage);
    EXPECT_LE(bar, stage + 3);
    EXPECT_GE(demorun::FrameOf(r.log, "DravexCtrl web powers on"), stage);
    ASSERT_FALSE(r.hits.empty());
    EXPECT_GT(r.hits.front().frame, bar);
}

TEST(GameDravexMainRun, BelowSeventyPercentItRegeneratesIntoPhaseOne) {
    const MainRun& r = TheRun();
    int below = -1;
    for (const Hit& h : r.hits) {
        // 0.7 of 300 is the mark: 210 itself does not switch.
        if (h.hp * 10 < 7 * kMaxHealth) {
            below = h.frame;
            break;
        }
    }
    ASSERT_GE(below, 0) << r.log.substr(0, 4000);
    const int regen = demorun::FrameOf(r.log, " regen hp 270");
    ASSERT_GT(regen, below) << r.log.substr(0, 4000);
    const int stage1 = demorun::FrameOf(r.log, "DravexCtrl stage 1");
    EXPECT_GT(stage1, below);
    EXPECT_LE(stage1, regen);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl stage 1", 1), -1);
    // The bar shows the regeneration's 270 in its frame (a blow may have shown 270 on the way down).
    int bar = -1;
    for (int n = 0; bar < regen; ++n) {
        bar = demorun::FrameOf(r.log, "bossbar 270/300", n);
        if (bar < 0) break;
    }
    EXPECT_EQ(bar, regen);
}

TEST(GameDravexMainRun, BelowHalfInPhaseOneItTurnsToItsWeakPossession) {
    const MainRun& r = TheRun();
    const int regen = demorun::FrameOf(r.log, " regen hp 270");
    ASSERT_GE(regen, 0);
    int below = -1;
    for (const Hit& h : r.hits) {
        // Half of 300 is the mark: 150 itself does not switch.
        if (h.frame > regen && h.hp * 2 < kMaxHealth) {
            below = h.frame;
            break;
        }
    }
    ASSERT_GE(below, 0) << r.log.substr(0, 4000);
    const int weak = demorun::FrameOf(r.log, " state 6 -> 49");
    EXPECT_GT(weak, below);
    EXPECT_LT(weak, demorun::FrameOf(r.log, "DravexCtrl stage 3"));
}

TEST(GameDravexMainRun, TheStageThreePadReannouncesTheBossWithoutWebPowers) {
    const MainRun& r = TheRun();
    const int stage = demorun::FrameOf(r.log, "DravexCtrl stage 3");
    ASSERT_GE(stage, 0) << r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl stage 3", 1), -1);
    // The boss hears its phase in the stage's frame and leaves what it was doing (its weak
    // possession has timed out by then) for the stage's start in the next.
    EXPECT_EQ(demorun::FrameOf(r.log, " phase 3"), stage);
    int start = -1;
    for (const demorun::FrameLine& l : demorun::FrameLines(r.log)) {
        if (l.frame >= stage && l.channel == "enemy" && l.text.size() > 5 && l.text.compare(l.text.size() - 5, 5, " -> 4") == 0) {
            start = l.frame;
            break;
        }
    }
    EXPECT_EQ(start, stage + 1);
    // From stage 3 the web powers are off and the hero's energy is drained.
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl web powers off"), stage);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl energy drained"), stage);
}

TEST(GameDravexMainRun, GooSpotsAreFarFromTheHeroAndFromTheStagesTable) {
    const MainRun& r = TheRun();
    const int stage3 = demorun::FrameOf(r.log, "DravexCtrl stage 3");
    ASSERT_FALSE(r.spots.empty()) << r.log.substr(0, 4000);
    for (const Spot& s : r.spots) {
        SCOPED_TRACE("F" + std::to_string(s.frame));
        EXPECT_GT(s.dist, 5.0f);
        EXPECT_EQ(s.table, stage3 < 0 || s.frame < stage3 ? 'A' : 'B');
    }
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl spot -1"), -1);
}

TEST(GameDravexMainRun, SeenOnlyOnceSpawned) {
    if (!demorun::kChecksPictures) return;
    const MainRun& r = TheRun();
    const int stage = demorun::FrameOf(r.log, "DravexCtrl stage 0");
    ASSERT_GE(stage, 0);
    // The last picture before the pad and one a second after it: the boss appears ahead.
    const int before = (stage / kPictureEvery) * kPictureEvery - kPictureEvery;
    EXPECT_GE(demorun::PictureChange(r.pictures, before, before + 30, 0, 399, 0, 239), 200);
}

}  // namespace dravexmainrun
