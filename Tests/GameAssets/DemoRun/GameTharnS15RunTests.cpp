// The game ROM's tendril boss electrocution stage (area TharnS15, input tharn-s15.txt): the zone
// activates the boss with its health bar and starts its first phase, whose floor attack strikes
// under the hero; its strikes on the two pads send it to ElectrocutedWait and 1.6 s later into
// Electrocuted, the only state in which the hero's blows take its health; 10 s later it comes
// out, pursues and grabs the hero with its tendrils, seizes and throws him under its grab camera;
// his web shots drop its tendrils one by one, and the last drop makes it angry, teleport (seen
// vanishing) and go on to phase 1. One run for every check.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace tharns15run {

constexpr int kFrames = 1500;
constexpr int kPictureEvery = 30;
// The boss TharnS15Boss as the log names it (its name's CRC).
const std::string kBoss = "crc:80FCE039 ";
// Its states as the enemy channel numbers them.
constexpr int kGrab = 9, kTeleport = 14, kElectrocutedWait = 16, kElectrocuted = 17, kElectrocutedOut = 18, kSlowWalk = 26,
              kFloorAttack = 29, kWebShottedAngry = 30;

struct Transition {
    int frame, from, to;
};
struct Hit {
    int frame, type, dmg, hp, max;
};
struct TendrilHit {
    int frame, tendril, left;  // left -1: down
};
struct FloorStrike {
    int frame;
    std::string target;
    int hits;
};

struct S15Run {
    std::string log, pictures;
    std::vector<Transition> states;
    std::vector<Hit> hits;
    std::vector<FloorStrike> strikes;
    std::vector<TendrilHit> tendrils;
    std::vector<demorun::FrameLine> lines;
};

const S15Run& TheRun() {
    static S15Run* run = [] {
        auto* r = new S15Run;
        static testsupport::TestTempDir dir("game-tharn-s15");
        const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/tharn-s15.txt";
        const int offset = demorun::ScriptOffset(script);
        const std::string err = dir.Path() + "/log.txt";
        r->pictures = dir.Path() + "/png";
        const bool ok = demorun::RunGame(
            VK_TEST_GAME_DIR,
            demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                   std::to_string(offset + kFrames), "--log", "boss,enemy,hero,gamehud,camera"},
                                  r->pictures, kPictureEvery),
            err);
        EXPECT_TRUE(ok);
        r->log = demorun::FileText(err);
        r->lines = demorun::FrameLines(r->log);
        for (const demorun::FrameLine& l : r->lines) {
            if (l.text.rfind(kBoss, 0) != 0) continue;
            const std::string text = l.text.substr(kBoss.size());
            Transition t{l.frame, 0, 0};
            Hit h{l.frame, 0, 0, 0, 0};
            char target[16] = {};
            int hits = 0, tendril = 0, left = 0;
            float x = 0.0f, z = 0.0f;
            if (l.channel == "enemy" && std::sscanf(text.c_str(), "state %d -> %d", &t.from, &t.to) == 2) {
                r->states.push_back(t);
            } else if (l.channel == "boss" &&
                       std::sscanf(text.c_str(), "hit type %d dmg %d hp %d/%d", &h.type, &h.dmg, &h.hp, &h.max) == 4) {
                r->hits.push_back(h);
            } else if (l.channel == "boss" &&
                       std::sscanf(text.c_str(), "floor attack at %f %f target %15s hits %d", &x, &z, target, &hits) == 4) {
                r->strikes.push_back({l.frame, target, hits});
            } else if (l.channel == "boss" && std::sscanf(text.c_str(), "tendril %d hit left %d", &tendril, &left) == 2) {
                r->tendrils.push_back({l.frame, tendril, left});
            } else if (l.channel == "boss" && std::sscanf(text.c_str(), "tendril %d hit down", &tendril) == 1) {
                r->tendrils.push_back({l.frame, tendril, -1});
            }
        }
        return r;
    }();
    return *run;
}

// The frame of the first transition from `from` to `to` at or after `after`; -1 when none.
int TransitionFrame(const S15Run& r, int from, int to, int after = 0) {
    for (const Transition& t : r.states) {
        if (t.from == from && t.to == to && t.frame >= after) return t.frame;
    }
    return -1;
}

// The boss's state at a frame (after that frame's transitions); -1 before the first.
int StateAt(const S15Run& r, int frame) {
    int state = -1;
    for (const Transition& t : r.states) {
        if (t.frame > frame) break;
        state = t.to;
    }
    return state;
}

TEST(GameTharnS15Run, TheZoneActivatesItWithItsBarAndItsFloorAttack) {
    const S15Run& r = TheRun();
    const int bar = demorun::FrameOf(r.log, "bossbar 300/300 shown");
    ASSERT_GE(bar, 0) << r.log.substr(0, 4000);
    // The first phase starts in SlowWalk; the hero stands beyond 30 m, so the floor attack follows.
    const int walk = TransitionFrame(r, 65535, kSlowWalk);
    ASSERT_GE(walk, bar);
    EXPECT_LE(walk - bar, 2);
    const int floor = TransitionFrame(r, kSlowWalk, kFloorAttack, walk);
    ASSERT_GE(floor, walk);
    EXPECT_LE(floor - walk, 2);
}

TEST(GameTharnS15Run, TheStrikesOnBothPadsElectrocuteIt) {
    const S15Run& r = TheRun();
    // The strikes: the first on pad 0 (hits 1), the ones between pads on no target, the last on
    // pad 1 (hits 2), 2 s apart after the first.
    ASSERT_GE(r.strikes.size(), 2u) << r.log.substr(0, 6000);
    EXPECT_EQ(r.strikes.front().target, "0");
    EXPECT_EQ(r.strikes.front().hits, 1);
    const FloorStrike& last = r.strikes.back();
    EXPECT_EQ(last.target, "1");
    EXPECT_EQ(last.hits, 2);
    for (size_t i = 1; i + 1 < r.strikes.size(); ++i) {
        SCOPED_TRACE("strike at F" + std::to_string(r.strikes[i].frame));
        EXPECT_EQ(r.strikes[i].target, "none");
        EXPECT_EQ(r.strikes[i].hits, 1);
    }
    for (size_t i = 1; i < r.strikes.size(); ++i) EXPECT_EQ(r.strikes[i].frame - r.strikes[i - 1].frame, 60);
    // The second target's strike: ElectrocutedWait at once, Electrocuted 1.6 s (48 frames) later.
    const int wait = TransitionFrame(r, kFloorAttack, kElectrocutedWait, last.frame);
    ASSERT_GE(wait, last.frame);
    EXPECT_LE(wait - last.frame, 1);
    const int electrocuted = TransitionFrame(r, kElectrocutedWait, kElectrocuted, wait);
    ASSERT_GT(electrocuted, wait);
    EXPECT_NEAR(electrocuted - wait, 48, 1);
    // Only the two pads' strikes count: no other strike leads to the wait.
    EXPECT_EQ(TransitionFrame(r, kFloorAttack, kElectrocutedWait), wait);
}

TEST(GameTharnS15Run, OnlyBlowsWhileElectrocutedTakeItsHealth) {
    const S15Run& r = TheRun();
    ASSERT_FALSE(r.hits.empty()) << r.log.substr(0, 6000);
    int taken = 0, refused = 0, hp = 300;
    for (const Hit& h : r.hits) {
        SCOPED_TRACE("hit at F" + std::to_string(h.frame));
        EXPECT_EQ(h.max, 300);
        const bool electrocuted = StateAt(r, h.frame) == kElectrocuted;
        if (electrocuted) {
            EXPECT_GT(h.dmg, 0);
            EXPECT_EQ(h.hp, hp - h.dmg);
            ++taken;
        } else {
            EXPECT_EQ(h.dmg, 0);
            EXPECT_EQ(h.hp, hp);
            ++refused;
        }
        hp = h.hp;
        // The health bar follows every blow that took health, on the same frame.
        if (h.dmg > 0) {
            EXPECT_EQ(demorun::FrameOf(r.log, "bossbar " + std::to_string(h.hp) + "/300 shown"), h.frame);
        }
    }
    EXPECT_GE(taken, 3);
    // The script punches on after the electrocution: those blows are taken without damage.
    EXPECT_GE(refused, 1);
}

TEST(GameTharnS15Run, TenSecondsLaterItComesOutAndReachesForTheHero) {
    const S15Run& r = TheRun();
    const int electrocuted = TransitionFrame(r, kElectrocutedWait, kElectrocuted);
    ASSERT_GE(electrocuted, 0) << r.log.substr(0, 6000);
    const int out = TransitionFrame(r, kElectrocuted, kElectrocutedOut, electrocuted);
    ASSERT_GT(out, electrocuted);
    // 10 s of the boss's own time: 300 frames, and the few frames its hit reactions hold it.
    EXPECT_GE(out - electrocuted, 300);
    EXPECT_LE(out - electrocuted, 312);
    // Out of it the phase stays 0 (it is never lowered below), the boss pursues (SlowWalk) and,
    // with the hero at hand, reaches for him.
    EXPECT_GE(demorun::FrameOf(r.log, kBoss + "phase 0 attrs 9", 2), out - 1);
    const int pursue = TransitionFrame(r, kElectrocutedOut, kSlowWalk, out);
    ASSERT_GT(pursue, out);
    const int grab = TransitionFrame(r, kSlowWalk, kGrab, pursue);
    ASSERT_GE(grab, pursue);
    EXPECT_LE(grab - pursue, 2);
}

TEST(GameTharnS15Run, ItsTendrilsSeizeTheHeroAndThrowHim) {
    const S15Run& r = TheRun();
    const int grab = TransitionFrame(r, kSlowWalk, kGrab);
    ASSERT_GE(grab, 0) << r.log.substr(0, 6000);
    // The seize comes in the grab window (0.9 s into the 2 s reach), the throw's release half-way
    // through the throw that follows the reach.
    const int seize = demorun::FrameOf(r.log, kBoss + "grab seize");
    ASSERT_GT(seize, grab);
    EXPECT_GE(seize - grab, 27);
    EXPECT_LE(seize - grab, 60);
    int thrown = demorun::FrameOf(r.log, kBoss + "grab throw fwd");
    const int back = demorun::FrameOf(r.log, kBoss + "grab throw back");
    if (thrown < 0 || (back >= 0 && back < thrown)) thrown = back;
    ASSERT_GT(thrown, seize);
    EXPECT_LE(thrown - grab, 60 + 36 + 2);
    EXPECT_EQ(demorun::FrameOf(r.log, kBoss + "grab miss"), -1);
    // The grab camera (priority 23) shows the throw from its start until the release.
    EXPECT_EQ(demorun::FrameOf(r.log, "register crc:1413714A @23/1"), thrown);
    const int released = demorun::FrameOf(r.log, "unregister crc:1413714A @23/1");
    ASSERT_GT(released, thrown);
    EXPECT_LE(released - thrown, 36);
    // The throw's hit (20) lowers the hero's health.
    const int hurt = demorun::FrameOf(r.log, "health 80/100");
    ASSERT_GT(hurt, thrown);
    EXPECT_LE(hurt - thrown, 30);
}

TEST(GameTharnS15Run, WebShotsDropItsTendrilsAndTheLastDropTeleportsItIntoPhaseOne) {
    const S15Run& r = TheRun();
    // Three web hits a tendril: left 2, left 1, down, in that order for each of the four.
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE("tendril " + std::to_string(t));
        std::vector<int> seen;
        for (const TendrilHit& h : r.tendrils) {
            if (h.tendril == t) seen.push_back(h.left);
        }
        EXPECT_EQ(seen, (std::vector<int>{2, 1, -1}));
    }
    ASSERT_EQ(r.tendrils.size(), 12u) << r.log.substr(0, 6000);
    // Before the last drop no state changes to the angry one; at the last drop it does at once.
    int down = -1;
    for (const TendrilHit& h : r.tendrils) down = h.left < 0 ? h.frame : down;
    const int last = r.tendrils.back().frame;
    EXPECT_EQ(down, last);
    int angry = -1;
    for (const Transition& t : r.states) {
        if (t.to == kWebShottedAngry && angry < 0) angry = t.frame;
    }
    ASSERT_GE(angry, last);
    EXPECT_LE(angry - last, 1);
    // Its angry row (1.5 s) ends in the teleport, with the next phase (1: teleport only).
    const int teleport = TransitionFrame(r, kWebShottedAngry, kTeleport, angry);
    ASSERT_GT(teleport, angry);
    EXPECT_NEAR(teleport - angry, 45, 2);
    EXPECT_GE(demorun::FrameOf(r.log, kBoss + "phase 1 attrs 2"), teleport - 1);
    // It vanishes (its row, 1 s) and jumps 2 s later onto the nav mesh of its area.
    const int jump = demorun::FrameOf(r.log, kBoss + "teleport to ");
    ASSERT_GT(jump, teleport);
    EXPECT_NEAR(jump - teleport, 30 + 60, 3);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const size_t at = r.log.find(kBoss + "teleport to ");
    ASSERT_EQ(std::sscanf(r.log.c_str() + at + kBoss.size(), "teleport to %f %f %f", &x, &y, &z), 3);
    EXPECT_GE(x, 2780.0f);
    EXPECT_LE(x, 2840.0f);
    EXPECT_GE(z, -5.0f);
    EXPECT_LE(z, 55.0f);
}

// The boss's dull green body and dark tendrils, as lit on the upper screen (the floor is grey,
// the hero's health bar a bright green).
bool BodyGreen(int r, int g, int b) { return g > r + 3 && g > b + 10 && g < 100; }

TEST(GameTharnS15Run, SeenTheBossVanishesInItsTeleport) {
    if (!demorun::kChecksPictures) GTEST_SKIP() << "this build does not draw the run's pictures";
    const S15Run& r = TheRun();
    int angry = -1;
    for (const Transition& t : r.states) {
        if (t.to == kWebShottedAngry && angry < 0) angry = t.frame;
    }
    ASSERT_GE(angry, 0) << r.log.substr(0, 6000);
    const int teleport = TransitionFrame(r, kWebShottedAngry, kTeleport, angry);
    const int jump = demorun::FrameOf(r.log, kBoss + "teleport to ");
    ASSERT_GT(teleport, angry);
    ASSERT_GT(jump, teleport);
    // Angry in front of the hero it fills part of his view; once its vanishing row (1 s) is over
    // and until the jump, none of it is seen.
    EXPECT_GT(demorun::CountPixels(r.pictures, angry, kPictureEvery, BodyGreen), 100);
    const int gone = teleport + 40;
    ASSERT_LT((gone + kPictureEvery - 1) / kPictureEvery * kPictureEvery, jump);
    const int left = demorun::CountPixels(r.pictures, gone, kPictureEvery, BodyGreen);
    EXPECT_GE(left, 0);
    EXPECT_LT(left, 10);
}

}  // namespace tharns15run
