// The game ROM's CEO arena (area CEOArena, input ceo-arena.txt): the zone activates the boss and
// its health bar shows 300; after its opening pose it picks moves by the hero's distance band; it
// evades his punches, leaving three afterimage copies, and the fifth evade in a row calls its web
// shot; CEOEvadeOff turns its evades off, and the blows that land then (while it claws and combos
// at close range) take its health down through phases 1 and 2 to its death. One run for every check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace ceoarenarun {

// The script's whole length, its fourteen rounds: the boss's moves are drawn, and where its
// dashes carry it decides how many rounds its death takes.
constexpr int kFrames = 2510;
constexpr int kPictureEvery = 5;
constexpr unsigned kMaxHealth = 300;

struct Hit {
    int frame;
    unsigned type, dmg, hp, max, outcome;
};
struct Decision {
    int frame;
    unsigned index, band;
    float dist;
};

struct ArenaRun {
    std::string log, pictures;
    std::vector<Hit> hits;
    std::vector<Decision> decisions;
    std::vector<int> evades;
    std::vector<std::pair<int, unsigned>> phases;  // frame, phase entered
};

const ArenaRun& TheRun() {
    static ArenaRun* run = [] {
        auto* r = new ArenaRun;
        static testsupport::TestTempDir dir("game-ceo-arena");
        EXPECT_TRUE(demorun::RunScript(dir.Path(), "ceo-arena.txt", kFrames, "boss,gamehud", kPictureEvery, r->log, r->pictures));
        std::istringstream in(r->log);
        std::string line;
        while (std::getline(in, line)) {
            Hit h{};
            Decision d{};
            int evade = 0, used = 0;
            unsigned phase = 0;
            if (std::sscanf(line.c_str(), "[boss] F%d %*s hit type %u dmg %u hp %u/%u outcome %u", &h.frame, &h.type, &h.dmg,
                            &h.hp, &h.max, &h.outcome) == 6) {
                r->hits.push_back(h);
            } else if (std::sscanf(line.c_str(), "[boss] F%d %*s decision %u band %u dist %f", &d.frame, &d.index, &d.band,
                                   &d.dist) == 4) {
                r->decisions.push_back(d);
            } else if (std::sscanf(line.c_str(), "[boss] F%d %*s evade %d", &h.frame, &evade) == 2) {
                r->evades.push_back(h.frame);
            } else if (std::sscanf(line.c_str(), "[boss] F%d %*s phase %u%n", &h.frame, &phase, &used) == 2 &&
                       size_t(used) == line.size()) {
                r->phases.push_back({h.frame, phase});
            }
        }
        return r;
    }();
    return *run;
}

// The band of a distance against the arena's thresholds 4, 10 and 18.
unsigned BandOf(float dist) { return dist < 4.0f ? 0 : dist < 10.0f ? 1 : dist < 18.0f ? 2 : 3; }

TEST(GameCEOArenaRun, TheZoneActivatesTheBossWithItsBarAndItPursuesAfterItsOpening) {
    const ArenaRun& r = TheRun();
    const int on = demorun::FrameOf(r.log, " activated: hp 300/300");
    ASSERT_GE(on, 0) << r.log.substr(0, 4000);
    const int bar = demorun::FrameOf(r.log, "bossbar 300/300 shown");
    ASSERT_GE(bar, on);
    EXPECT_LE(bar, on + 3);
    // Start holds its pose 1.5 s (45 frames) before the first move (an evade may come between).
    ASSERT_FALSE(r.decisions.empty()) << r.log.substr(0, 4000);
    EXPECT_GE(r.decisions.front().frame, on + 45);
}

TEST(GameCEOArenaRun, EveryDecisionTakesTheBandOfItsDistance) {
    const ArenaRun& r = TheRun();
    ASSERT_GE(r.decisions.size(), 5u);
    bool seen[4] = {false, false, false, false};
    for (const Decision& d : r.decisions) {
        SCOPED_TRACE("decision at F" + std::to_string(d.frame) + " dist " + std::to_string(d.dist));
        // The distance is logged to 0.01 m: a value at a threshold after rounding proves nothing.
        const float nearest[3] = {4.0f, 10.0f, 18.0f};
        bool atEdge = false;
        for (float t : nearest) atEdge = atEdge || (d.dist > t - 0.006f && d.dist < t + 0.006f);
        if (!atEdge) EXPECT_EQ(d.band, BandOf(d.dist));
        if (d.band < 4) seen[d.band] = true;
    }
    // In their small room the boss is at hand or a dash away: bands 0 and 1 both decide.
    EXPECT_TRUE(seen[0]);
    EXPECT_TRUE(seen[1]);
}

TEST(GameCEOArenaRun, WhileEvadesAreOnEveryBlowIsEvadedAndTheFifthCallsTheWebShot) {
    const ArenaRun& r = TheRun();
    const int off = demorun::FrameOf(r.log, " evade off");
    ASSERT_GE(off, 0) << r.log.substr(0, 4000);
    int evaded = 0;
    for (const Hit& h : r.hits) {
        if (h.frame >= off) break;
        SCOPED_TRACE("hit at F" + std::to_string(h.frame));
        // Evaded, or not taken at all while the evade runs out.
        EXPECT_NE(h.outcome, 1u);
        EXPECT_EQ(h.hp, kMaxHealth);
        if (h.outcome == 4) ++evaded;
    }
    EXPECT_GE(evaded, 5);
    ASSERT_GE(r.evades.size(), 5u);
    EXPECT_EQ(size_t(evaded), r.evades.size() - size_t(std::count_if(r.evades.begin(), r.evades.end(), [&](int f) { return f >= off; })));
    // The fifth evade in a row enters the web shot (19).
    const int webShot = demorun::FrameOf(r.log, " attack WebShot def ");
    ASSERT_GE(webShot, r.evades[4]) << r.log.substr(0, 4000);
    EXPECT_LE(webShot, r.evades[4] + 2);
}

TEST(GameCEOArenaRun, TakenBlowsLowerItsHealthThroughItsPhasesToItsDeath) {
    const ArenaRun& r = TheRun();
    const int off = demorun::FrameOf(r.log, " evade off");
    ASSERT_GE(off, 0);
    unsigned hp = kMaxHealth;
    int taken = 0, crossing1 = -1, crossing2 = -1, death = -1;
    for (const Hit& h : r.hits) {
        if (h.frame < off) continue;
        SCOPED_TRACE("hit at F" + std::to_string(h.frame));
        // No blow is evaded once the evades are off.
        EXPECT_NE(h.outcome, 4u);
        if (h.outcome != 1) continue;
        EXPECT_EQ(h.max, kMaxHealth);
        EXPECT_EQ(h.hp, h.dmg >= hp ? 0u : hp - h.dmg);
        // The bar follows the blow.
        EXPECT_GE(demorun::FrameOf(r.log, "F" + std::to_string(h.frame) + " bossbar " + std::to_string(h.hp) + "/300"), 0);
        // 0.6 x 300 = 180 and 0.3 x 300 = 90: the blow that reaches one (the value itself
        // included) enters its phase.
        if (hp > 180 && h.hp <= 180) crossing1 = h.frame;
        if (hp > 90 && h.hp <= 90) crossing2 = h.frame;
        if (hp > 0 && h.hp == 0) death = h.frame;
        hp = h.hp;
        ++taken;
    }
    EXPECT_GE(taken, 20);
    ASSERT_GE(crossing1, 0) << r.log.substr(0, 4000);
    ASSERT_GT(crossing2, crossing1);
    // Each phase once, at its blow.
    ASSERT_EQ(r.phases.size(), 2u);
    EXPECT_EQ(r.phases[0].first, crossing1);
    EXPECT_EQ(r.phases[0].second, 1u);
    EXPECT_EQ(r.phases[1].first, crossing2);
    EXPECT_EQ(r.phases[1].second, 2u);
    // The last blow kills it: Dead and the bar hidden; blows after it are not taken.
    ASSERT_GE(death, 0) << "it never dies";
    const int dead = demorun::FrameOf(r.log, "crc:E6F00DCA dead");  // the boss CEO by its name's CRC
    ASSERT_GE(dead, death);
    EXPECT_LE(dead, death + 2);
    const int hidden = demorun::FrameOf(r.log, "bossbar 0/300 hidden");
    ASSERT_GE(hidden, death);
    EXPECT_LE(hidden, death + 2);
    for (const Hit& h : r.hits) {
        if (h.frame > death) EXPECT_NE(h.outcome, 1u) << "a blow taken after the death at F" << h.frame;
    }
}

TEST(GameCEOArenaRun, SeenAfterimagesShowWithinAFractionOfASecondOfAnEvade) {
    if (!demorun::kChecksPictures) return;
    const ArenaRun& r = TheRun();
    ASSERT_FALSE(r.evades.empty());
    // The last picture before the first evade and the first one at least 5 frames (within 0.3 s)
    // after it: the boss faded, three pale copies with their arms thrown out.
    const int e = r.evades.front();
    const int before = ((e - 1) / kPictureEvery) * kPictureEvery;
    const int after = before + 2 * kPictureEvery;
    ASSERT_LE(after, e + 9);
    EXPECT_GE(demorun::PictureChange(r.pictures, before, after, 0, 399, 0, 239), 300);
}

}  // namespace ceoarenarun
