// The game ROM's grab fight (area DravexGrab, input dravex-grab.txt): the hero walks past the
// boss into its zone, which starts the fight; the boss charges, steers no more within 7.5 m,
// seizes him (the hero in external control at once), rams him into the wall with him held at
// its carry bone, facing it, and screams; close by it strikes with its fists (each blow its
// attack id and at most one hit), grabs him on its clip's connect event and smashes him, and
// throws its blades. One run for every check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace dravexgrabrun {

constexpr int kFrames = 1800;
constexpr int kPictureEvery = 15;

struct Pos {
    float x = 0, y = 0, z = 0, fx = 0, fz = 0;
};

struct GrabRun {
    std::string log, pictures, boss;
    std::vector<demorun::FrameLine> lines;
    std::map<int, Pos> hero, bossFrame;      // heroframe / the boss's enemyframe by frame
    std::map<int, int> heroState;            // the hero's state by frame
    std::map<int, std::vector<Pos>> carry;   // the boss's carry positions by frame
};

const GrabRun& TheRun() {
    static GrabRun* run = [] {
        auto* r = new GrabRun;
        static testsupport::TestTempDir dir("game-dravex-grab");
        EXPECT_TRUE(demorun::RunScript(dir.Path(), "dravex-grab.txt", kFrames, "boss,enemy,enemyframe,hero,heroframe,timescale", kPictureEvery, r->log, r->pictures));
        r->lines = demorun::FrameLines(r->log);
        std::istringstream in(r->log);
        std::string line;
        while (std::getline(in, line)) {
            int f = 0, d = 0, c = 0, p = 0, s = 0;
            char name[64] = {};
            if (r->boss.empty() && std::sscanf(line.c_str(), "[boss] F%d %63s decision %d ctx %d phase %d -> %d", &f, name, &d, &c, &p, &s) == 6) {
                r->boss = name;
            }
        }
        std::istringstream again(r->log);
        while (std::getline(again, line)) {
            int f = 0, s = 0;
            char name[64] = {};
            Pos q;
            if (std::sscanf(line.c_str(), "[heroframe] F%d %63s %d pos %f %f %f vel %*f %*f %*f flags %*s ground %*f fwd %f %f", &f, name,
                            &s, &q.x, &q.y, &q.z, &q.fx, &q.fz) == 8) {
                r->hero[f] = q;
                r->heroState[f] = s;
            } else if (std::sscanf(line.c_str(), "[enemyframe] F%d %63s %d pos %f %f %f fwd %f %f", &f, name, &s, &q.x, &q.y, &q.z, &q.fx,
                                   &q.fz) == 8 &&
                       name == r->boss) {
                r->bossFrame[f] = q;
            } else if (std::sscanf(line.c_str(), "[boss] F%d %63s carry %f %f %f", &f, name, &q.x, &q.y, &q.z) == 5 && name == r->boss) {
                r->carry[f].push_back(q);
            }
        }
        return r;
    }();
    return *run;
}

// The boss's lines after its name, with their frames.
std::vector<std::pair<int, std::string>> BossLines(const GrabRun& r, const std::string& start) {
    std::vector<std::pair<int, std::string>> out;
    for (const demorun::FrameLine& l : r.lines) {
        if (l.channel != "boss" && l.channel != "enemy") continue;
        if (l.text.compare(0, r.boss.size() + 1, r.boss + " ") != 0) continue;
        const std::string rest = l.text.substr(r.boss.size() + 1);
        if (rest.compare(0, start.size(), start) == 0) out.push_back({l.frame, rest});
    }
    return out;
}

TEST(GameDravexGrabRun, TheChargeSteersNoMoreWithinItsDistanceAndSeizesTheHero) {
    const GrabRun& r = TheRun();
    ASSERT_FALSE(r.boss.empty()) << r.log.substr(0, 3000);
    const auto charges = BossLines(r, "state ");
    int entered = 0;
    for (const auto& [f, text] : charges) entered += text.find("-> 9") != std::string::npos ? 1 : 0;
    ASSERT_GE(entered, 1);
    const auto steer = BossLines(r, "charge steer off dist ");
    ASSERT_FALSE(steer.empty());
    for (const auto& [f, text] : steer) {
        SCOPED_TRACE("F" + std::to_string(f));
        EXPECT_LT(std::atof(text.c_str() + 22), 7.5);
    }
    // Each charge ends in a seize facing the hero or in its stop (set 30).
    const auto grabs = BossLines(r, "charge grab dist ");
    ASSERT_FALSE(grabs.empty());
    for (const auto& [f, text] : grabs) {
        SCOPED_TRACE("F" + std::to_string(f));
        float d = 0, facing = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "charge grab dist %f facing %f", &d, &facing), 2);
        EXPECT_LT(d, 2.9f);
        EXPECT_GT(facing, 0.5f);
        // Fight kind 2: the charge's seize rams (27, 31), then screams.
        const int intro = demorun::FrameOf(r.log, r.boss + " state 9 -> 27");
        const int ram = demorun::FrameOf(r.log, r.boss + " state 27 -> 31");
        const int scream = demorun::FrameOf(r.log, r.boss + " state 31 -> 22");
        EXPECT_EQ(intro, f + 1);
        EXPECT_GT(ram, intro);
        EXPECT_GT(scream, ram);
    }
}

TEST(GameDravexGrabRun, ControlOnAndOffMoveTheHeroInAndOutOfExternalControl) {
    const GrabRun& r = TheRun();
    const auto on = BossLines(r, "control Hero on");
    const auto off = BossLines(r, "control Hero off");
    ASSERT_GE(on.size(), 2u) << "the charge's seize and a grab's";
    ASSERT_EQ(on.size(), off.size());
    const int lastHeroFrame = r.heroState.empty() ? 0 : r.heroState.rbegin()->first;
    for (size_t i = 0; i < on.size(); ++i) {
        SCOPED_TRACE("grab " + std::to_string(i) + " F" + std::to_string(on[i].first));
        bool in = false, out = false;
        for (int f = on[i].first; f <= on[i].first + 2; ++f) in = in || (r.heroState.count(f) && r.heroState.at(f) == 72);
        for (int f = off[i].first + 1; f <= off[i].first + 2; ++f) out = out || (r.heroState.count(f) && r.heroState.at(f) != 72);
        EXPECT_TRUE(in);
        // A grab still held when the run ends is released by the objects' shutdown, with no
        // hero frame after it.
        if (off[i].first >= lastHeroFrame) continue;
        EXPECT_TRUE(out);
    }
}

TEST(GameDravexGrabRun, TheHeldHeroStaysAtTheCarryBoneFacingTheBoss) {
    const GrabRun& r = TheRun();
    int checked = 0;
    for (const auto& [f, positions] : r.carry) {
        // The hero logs his position at the start of his update: the boss's carry of this frame
        // or of the frame before.
        const auto hero = r.hero.find(f + 1);
        if (hero == r.hero.end() || r.heroState.at(f + 1) != 72) continue;
        SCOPED_TRACE("F" + std::to_string(f + 1));
        float best = 1e9f;
        for (int g : {f, f + 1}) {
            const auto c = r.carry.find(g);
            if (c == r.carry.end()) continue;
            for (const Pos& p : c->second) {
                best = std::fmin(best, std::hypot(std::hypot(p.x - hero->second.x, p.y - hero->second.y), p.z - hero->second.z));
            }
        }
        EXPECT_LE(best, 0.05f);
        const auto boss = r.bossFrame.find(f + 1);
        if (boss != r.bossFrame.end()) EXPECT_LE(hero->second.fx * boss->second.fx + hero->second.fz * boss->second.fz, -0.95f);
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

TEST(GameDravexGrabRun, TheCloseGrabConnectsAndSmashesThenScreams) {
    const GrabRun& r = TheRun();
    const auto connects = BossLines(r, "grab connect Hero");
    ASSERT_FALSE(connects.empty());
    for (const auto& [f, text] : connects) {
        SCOPED_TRACE("F" + std::to_string(f));
        const auto smash = BossLines(r, "state 27 -> 30");
        bool followed = false;
        for (const auto& [g, t] : smash) followed = followed || (g > f && g < f + 60);
        EXPECT_TRUE(followed);
    }
    // A miss plays set 65 and decides again; GrabSmash and GrabRam end in Screaming.
    for (const auto& [f, text] : BossLines(r, "state 30 -> ")) EXPECT_NE(text.find("-> 22"), std::string::npos) << f;
    for (const auto& [f, text] : BossLines(r, "state 31 -> ")) EXPECT_NE(text.find("-> 22"), std::string::npos) << f;
}

TEST(GameDravexGrabRun, FistsLogTheirAttacksAndHitAtMostOncePerBlow) {
    const GrabRun& r = TheRun();
    const std::map<std::string, std::vector<int>> wanted = {{"-> 13", {0, 1}}, {"-> 11", {3}}, {"-> 12", {2}}};
    int blows = 0;
    for (const auto& [f, text] : BossLines(r, "state ")) {
        for (const auto& [suffix, ids] : wanted) {
            if (text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
            SCOPED_TRACE("F" + std::to_string(f) + " " + text);
            const auto attacks = BossLines(r, "attack ");
            std::vector<int> seen;
            for (const auto& [g, t] : attacks) {
                if (g >= f && g < f + 30 && t.find("beyond") == std::string::npos) seen.push_back(std::atoi(t.c_str() + 7));
            }
            ASSERT_GE(seen.size(), ids.size());
            for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(seen[i], ids[i]);
            ++blows;
        }
    }
    EXPECT_GE(blows, 3);
    // The hero's health falls by 10 a blow (the last of his health by what is left), never twice
    // in one frame.
    int last = -1, drops = 0;
    for (const demorun::FrameLine& l : r.lines) {
        int hp = 0, max = 0;
        if (l.channel != "hero" || std::sscanf(l.text.c_str(), "health %d/%d", &hp, &max) != 2) continue;
        if (last >= 0 && hp < last) {
            EXPECT_EQ(last - hp, std::min(last, 10)) << "F" << l.frame;
            ++drops;
        }
        last = hp;
    }
    EXPECT_GE(drops, 3);
}

TEST(GameDravexGrabRun, TheBladesOfFuryThrowEight) {
    const GrabRun& r = TheRun();
    const auto blades = BossLines(r, "blades ");
    ASSERT_FALSE(blades.empty());
    for (const auto& [f, text] : blades) EXPECT_EQ(text, "blades 8") << f;
}

TEST(GameDravexGrabRun, SeenTheHeroCarried) {
    if (!demorun::kChecksPictures) return;
    const GrabRun& r = TheRun();
    const int seize = demorun::FrameOf(r.log, r.boss + " control Hero on");
    ASSERT_GE(seize, 0);
    const int before = (seize / kPictureEvery - 1) * kPictureEvery;
    EXPECT_GE(demorun::PictureChange(r.pictures, before, before + 30, 0, 399, 0, 239), 2000);
}

}  // namespace dravexgrabrun
