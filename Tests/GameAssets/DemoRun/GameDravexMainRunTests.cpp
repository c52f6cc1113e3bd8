// The game ROM's main boss fight (area DravexMain, input dravex-main.txt): the pad starts stage 0,
// the controller spawns the boss (inactive and unseen before) and the health bar shows 300; the
// hero's punches take it below 70 %, its next decision regenerates it to 270 while the hero backs
// off, and it enters phase 1, which the controller hears (web powers on); below half it turns to
// its weak possession and the hero's finishing input (X) throws it, which ends the first part
// (phase 2: the boss gone, its bar hidden); the pad Stage3 starts stage 3, which re-announces the
// boss in phase 3 and takes the web powers (energy drained); below 60 % it stomps to its spot and
// stands still (stage 4: the hero strafes round it, the third stand-still start released at once,
// the fight's stand-still end); stage 5 runs its camera cue for 4 s; the pad Stage6 brings the
// boss back berserk for 30 s; the pad Stage7 starts the final stage, which ends once. Goo spots
// come from table A, then B, farther than 5 m from the hero. One run for every check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace dravexmainrun {

constexpr int kFrames = 4300;
constexpr int kPictureEvery = 10;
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
        EXPECT_TRUE(demorun::RunScript(dir.Path(), "dravex-main.txt", kFrames, "boss,enemy,gamehud,hero", kPictureEvery, r->log, r->pictures));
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
    // The boss hears its phase in the stage's frame and, spawned again, starts in the next.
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

TEST(GameDravexMainRun, TheFinishingInputThrowsTheWeakBossAndEndsTheFirstPart) {
    const MainRun& r = TheRun();
    const int weak = demorun::FrameOf(r.log, " state 6 -> 49");
    const int input = demorun::FrameOf(r.log, " finish input");
    ASSERT_GT(input, weak) << r.log.substr(0, 4000);
    // Thrown (34) the frame after the input; its end is phase 2, heard by the controller.
    EXPECT_EQ(demorun::FrameOf(r.log, " state 49 -> 34"), input + 1);
    const int phase2 = demorun::FrameOf(r.log, " phase 2");
    ASSERT_GT(phase2, input);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl stage 2"), phase2);
    // The bar is hidden then (the frame's last bar line).
    std::string last;
    for (const demorun::FrameLine& l : demorun::FrameLines(r.log)) {
        if (l.frame == phase2 && l.text.rfind("bossbar ", 0) == 0) last = l.text;
    }
    EXPECT_NE(last.find(" hidden"), std::string::npos) << last;
    EXPECT_LT(phase2, demorun::FrameOf(r.log, "DravexCtrl stage 3"));
}

TEST(GameDravexMainRun, BelowSixtyPercentInStageThreeItStompsToItsSpotAndStandsStill) {
    const MainRun& r = TheRun();
    const int stage3 = demorun::FrameOf(r.log, "DravexCtrl stage 3");
    ASSERT_GE(stage3, 0) << r.log.substr(0, 4000);
    int below = -1;
    for (const Hit& h : r.hits) {
        // 0.6 of 300 is the mark: 180 itself does not switch.
        if (h.frame > stage3 && h.hp * 10 < 6 * kMaxHealth) {
            below = h.frame;
            break;
        }
    }
    ASSERT_GE(below, 0);
    const int stomp = demorun::FrameOf(r.log, " -> 36");
    EXPECT_GT(stomp, below);
    // Set 85 puts it on the stage's spot.
    const size_t at = r.log.find(" stomp landed at ");
    ASSERT_NE(at, std::string::npos);
    float x = 0.0f, z = 0.0f, sx = 0.0f, sz = 0.0f;
    ASSERT_EQ(std::sscanf(r.log.c_str() + at, " stomp landed at %f %f spot %f %f", &x, &z, &sx, &sz), 4);
    EXPECT_LE(std::hypot(x - sx, z - sz), 0.1f);
    // Then the stand-still phase: stage 4, the hero's strafe, the web powers kept off.
    const int stage4 = demorun::FrameOf(r.log, "DravexCtrl stage 4");
    EXPECT_GT(stage4, stomp);
    EXPECT_EQ(demorun::FrameOf(r.log, "module VKSplineStrafeModule start"), stage4);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl standstill 0"), stage4);
    for (const demorun::FrameLine& l : demorun::FrameLines(r.log)) {
        if (l.frame >= stage3) EXPECT_NE(l.text, "DravexCtrl web powers on") << "F" << l.frame;
    }
}

TEST(GameDravexMainRun, TheThirdStandStillStartIsReleasedAtOnceAndEndsTheFight) {
    const MainRun& r = TheRun();
    const int first = demorun::FrameOf(r.log, "DravexCtrl standstill 0");
    const int second = demorun::FrameOf(r.log, "DravexCtrl standstill 1");
    const int third = demorun::FrameOf(r.log, "DravexCtrl standstill 2");
    ASSERT_GE(first, 0) << r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
    // The first two starts order the claw (ClawAttack, 38); the third is released in its frame.
    EXPECT_GT(demorun::FrameOf(r.log, " -> 38"), first);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl fight over standstill"), third);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl fight over standstill", 1), -1);
    EXPECT_EQ(demorun::FrameOf(r.log, "module VKSplineStrafeModule kMsg_SplineStrafeEnd"), third);
    // Its end list starts stage 5, which re-announces the boss and waits 4 s for its timer.
    const int stage5 = demorun::FrameOf(r.log, "DravexCtrl stage 5");
    EXPECT_EQ(stage5, third);
    EXPECT_EQ(demorun::FrameOf(r.log, " phase 5"), stage5);
    EXPECT_NEAR(demorun::FrameOf(r.log, "DravexCtrl timer 0 fired"), stage5 + 120, 2);
}

TEST(GameDravexMainRun, StageSixIsBerserkForThirtySecondsAndEndsAtADecision) {
    const MainRun& r = TheRun();
    const int phase6 = demorun::FrameOf(r.log, " phase 6");
    ASSERT_GE(phase6, 0) << r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl stage 6"), phase6);
    const int over = demorun::FrameOf(r.log, "DravexCtrl berserk over");
    ASSERT_GE(over, phase6 + 900 - 1);
    // The switch is the decision step's own: no decision is logged between the timer and it.
    for (const demorun::FrameLine& l : demorun::FrameLines(r.log)) {
        if (l.frame >= phase6 + 900 - 1 && l.frame <= over && l.channel == "boss") {
            EXPECT_EQ(l.text.find(" decision "), std::string::npos) << "F" << l.frame << " " << l.text;
        }
    }
    EXPECT_LE(over, phase6 + 900 + 45);
}

TEST(GameDravexMainRun, TheFinalStageEndsOnceAtAStillnessCheckOrItsLimit) {
    const MainRun& r = TheRun();
    const int stage7 = demorun::FrameOf(r.log, "DravexCtrl stage 7");
    ASSERT_GE(stage7, 0) << r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
    EXPECT_GE(demorun::FrameOf(r.log, "module VKCrawlToDeathModule start"), stage7);
    const int over = demorun::FrameOf(r.log, "DravexCtrl fight over final");
    ASSERT_GT(over, stage7);
    EXPECT_EQ(demorun::FrameOf(r.log, "DravexCtrl fight over final", 1), -1);
    // Either timer: the stillness check every 3 s or the 20 s limit.
    std::vector<int> checks;
    for (const demorun::FrameLine& l : demorun::FrameLines(r.log)) {
        if (l.frame > stage7 && (l.text == "DravexCtrl timer 0 fired" || l.text == "DravexCtrl timer 1 fired")) checks.push_back(l.frame);
    }
    ASSERT_FALSE(checks.empty());
    EXPECT_NE(std::find(checks.begin(), checks.end(), over), checks.end());
    EXPECT_LE(over, stage7 + 600 + 2);
}

TEST(GameDravexMainRun, TheBarIsGoneFromStageFourOn) {
    const MainRun& r = TheRun();
    const int stage4 = demorun::FrameOf(r.log, "DravexCtrl stage 4");
    ASSERT_GE(stage4, 0);
    for (const demorun::FrameLine& l : demorun::FrameLines(r.log)) {
        if (l.frame >= stage4 && l.text.rfind("bossbar ", 0) == 0) {
            EXPECT_NE(l.text.find(" hidden"), std::string::npos) << "F" << l.frame << " " << l.text;
        }
    }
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

TEST(GameDravexMainRun, SeenGoneOnceThrown) {
    if (!demorun::kChecksPictures) return;
    const MainRun& r = TheRun();
    const int input = demorun::FrameOf(r.log, " finish input");
    const int phase2 = demorun::FrameOf(r.log, " phase 2");
    ASSERT_GE(input, 0);
    ASSERT_GT(phase2, input);
    // The last picture with the boss, held weak before the throw, and one a second into stage 2.
    const int with = (input / kPictureEvery) * kPictureEvery;
    const int without = (phase2 / kPictureEvery) * kPictureEvery + 30;
    EXPECT_GE(demorun::PictureChange(r.pictures, with, without, 0, 399, 0, 239), 200);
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
