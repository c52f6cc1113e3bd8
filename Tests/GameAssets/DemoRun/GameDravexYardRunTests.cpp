// The game ROM's boss yard (area DravexYard, input dravex-yard.txt): the hero walks into the boss's
// zone, which activates the boss and shows its health bar; the boss runs in from 25 m, walks up
// and, close by, repels, taunts or idles; the hero's punches hurt it (never below 5 %), the third
// taken hit in Hurt sends it behind its guard, where the next hits are blocked; below 60 % the
// next decision starts phase 1. Its blows hit the hero for their damage. One run for every check.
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

namespace dravexyardrun {

constexpr int kFrames = 1500;
constexpr int kPictureEvery = 5;
constexpr float kContextLimits[3] = {4.0f, 10.0f, 20.0f};
constexpr float kSlack = 0.3f;  // one frame of a 7 m/s run
constexpr int kMaxHealth = 200, kFloor = 10;

struct Decision {
    int frame, decision, context, phase, state;
};
struct Hit {
    int frame, dmg, hp, outcome;
    std::string react;
};

struct YardRun {
    std::string log, pictures;
    std::string boss;                       // the boss's log name
    std::map<int, float> distance;          // the boss's target distance by frame
    std::vector<Decision> decisions;
    std::vector<Hit> hits;
    std::vector<std::pair<int, std::string>> bossLines;  // the boss's lines after its name
};

const YardRun& TheRun() {
    static YardRun* run = [] {
        auto* r = new YardRun;
        static testsupport::TestTempDir dir("game-dravex-yard");
        EXPECT_TRUE(demorun::RunScript(dir.Path(), "dravex-yard.txt", kFrames, "boss,enemy,enemyframe,gamehud", kPictureEvery, r->log, r->pictures));
        std::istringstream in(r->log);
        std::string line;
        while (std::getline(in, line)) {
            int f = 0, used = 0, d = 0, c = 0, p = 0, s = 0;
            char name[64] = {};
            if (std::sscanf(line.c_str(), "[boss] F%d %63s decision %d ctx %d phase %d -> %d", &f, name, &d, &c, &p, &s) == 6) {
                r->boss = name;
                r->decisions.push_back({f, d, c, p, s});
            }
            int dmg = 0, hp = 0, max = 0, o = 0;
            char react[32] = {};
            if (std::sscanf(line.c_str(), "[boss] F%d %63s hit type %*d kind %*d dmg %d hp %d/%d outcome %d react %31s", &f, name,
                            &dmg, &hp, &max, &o, react) == 7) {
                r->hits.push_back({f, dmg, hp, o, react});
            }
            if (std::sscanf(line.c_str(), "[boss] F%d %63s %n", &f, name, &used) == 2 && used > 0 && std::string(name) != "DravexCtrl") {
                r->bossLines.push_back({f, line.substr(size_t(used))});
            }
        }
        std::istringstream frames(r->log);
        while (std::getline(frames, line)) {
            int f = 0, s = 0;
            char name[64] = {};
            float x = 0, y = 0, z = 0, fx = 0, fz = 0, tgt = 0;
            if (std::sscanf(line.c_str(), "[enemyframe] F%d %63s %d pos %f %f %f fwd %f %f tgt %f", &f, name, &s, &x, &y, &z, &fx, &fz,
                            &tgt) == 9 &&
                name == r->boss) {
                r->distance[f] = tgt;
            }
        }
        return r;
    }();
    return *run;
}

int ContextOf(float d) {
    for (int c = 0; c < 3; ++c) {
        if (d <= kContextLimits[c]) return c;
    }
    return 3;
}


TEST(GameDravexYardRun, ActivationShowsTheBarBeforeTheFirstDecision) {
    const YardRun& r = TheRun();
    ASSERT_FALSE(r.decisions.empty()) << r.log.substr(0, 4000);
    const int bar = demorun::FrameOf(r.log, "bossbar 200/200 shown");
    ASSERT_GE(bar, 0);
    EXPECT_LT(bar, r.decisions.front().frame);
    // The activation comes from the zone; the phase report never before it.
    const int phase = demorun::FrameOf(r.log, "DravexCtrl recv kMsg_BossPhaseChanged");
    if (phase >= 0) EXPECT_GT(phase, bar);
}

TEST(GameDravexYardRun, DecisionsFollowTheDistanceAndTheTable) {
    const YardRun& r = TheRun();
    ASSERT_GE(r.decisions.size(), 3u);
    bool ran = false, walked = false, close = false;
    for (const Decision& d : r.decisions) {
        SCOPED_TRACE("F" + std::to_string(d.frame));
        const auto at = r.distance.find(d.frame);
        ASSERT_NE(at, r.distance.end());
        const float dist = at->second;
        // At a limit, the frame line may come after the move.
        EXPECT_TRUE(ContextOf(dist) == d.context || ContextOf(dist - kSlack) == d.context || ContextOf(dist + kSlack) == d.context)
            << "distance " << dist << " ctx " << d.context;
        switch (d.context) {
            case 0:
                EXPECT_TRUE(d.state == 32 || d.state == 25 || d.state == 6) << d.state;
                close = true;
                break;
            case 1:
                EXPECT_EQ(d.state, 7);
                walked = true;
                break;
            default:
                EXPECT_EQ(d.state, 8);
                ran = true;
                break;
        }
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(close);
    (void)walked;  // the run may end inside 4 m
    // The first decision, from 25 m: the run.
    EXPECT_EQ(r.decisions.front().state, 8);
}

TEST(GameDravexYardRun, HitsKeepTheFloorAndTheThirdHurtHitGuards) {
    const YardRun& r = TheRun();
    ASSERT_GE(r.hits.size(), 6u);
    int hp = kMaxHealth;
    bool guarded = false;
    for (size_t i = 0; i < r.hits.size(); ++i) {
        const Hit& h = r.hits[i];
        SCOPED_TRACE("F" + std::to_string(h.frame));
        if (h.outcome == 1 || h.outcome == 2) {
            EXPECT_EQ(h.hp, std::max(hp - h.dmg, kFloor));
        } else {
            EXPECT_EQ(h.hp, hp) << "a blocked hit takes nothing";
        }
        hp = h.hp;
        if (h.react == "block" && !guarded) {
            guarded = true;
            // The next hits land on the guard.
            ASSERT_LT(i + 1, r.hits.size());
            EXPECT_EQ(r.hits[i + 1].outcome, 3);
        }
    }
    EXPECT_TRUE(guarded);
    EXPECT_NE(demorun::FrameOf(r.log, " state 16 -> 18"), -1) << "Hurt to Blocking";
}

TEST(GameDravexYardRun, BelowTheRatioTheNextDecisionStartsPhaseOne) {
    const YardRun& r = TheRun();
    int below = -1;
    for (const Hit& h : r.hits) {
        if (below < 0 && h.hp * 10 < kMaxHealth * 6) below = h.frame;
    }
    ASSERT_GE(below, 0);
    const int phase = demorun::FrameOf(r.log, r.boss + " phase 1");
    ASSERT_GE(phase, below);
    EXPECT_GE(demorun::FrameOf(r.log, "DravexCtrl recv kMsg_BossPhaseChanged 1"), phase);
    // The first repel or regen after the change.
    auto firstFrom = [&](const std::string& what) {
        for (int n = 0;; ++n) {
            const int f = demorun::FrameOf(r.log, what, n);
            if (f < 0 || f >= phase) return f;
        }
    };
    EXPECT_TRUE(firstFrom(" state 6 -> 32") >= phase || firstFrom(" -> 33") >= phase);
}

TEST(GameDravexYardRun, TheBossBlowsHitTheHeroForTheirDamage) {
    const YardRun& r = TheRun();
    ASSERT_FALSE(r.boss.empty());
    // Its attacks (the repel's push among them) deal 10 each.
    EXPECT_GE(demorun::FrameOf(r.log, r.boss + " hit Hero type 2 dmg 10"), 0);
    EXPECT_EQ(demorun::FrameOf(r.log, r.boss + " hit Hero type 2 dmg 0"), -1);
}

TEST(GameDravexYardRun, SeenRunningIn) {
    if (!demorun::kChecksPictures) return;
    const YardRun& r = TheRun();
    ASSERT_FALSE(r.decisions.empty());
    // The run starts at the first decision, the hero standing: two pictures 0.5 s apart.
    const int a = (r.decisions.front().frame / kPictureEvery + 2) * kPictureEvery;
    EXPECT_GE(demorun::PictureChange(r.pictures, a, a + 15, 0, 399, 0, 239), 300);
}

}  // namespace dravexyardrun
