// The game ROM's portal fight (area CEOPortal, input ceo-portal.txt): the zone activates the CEO
// boss with its evades off and names its portal; it walks to the portal, mounts it and shoots
// its laser, whose axis turns at most 90 degrees a second after the hero; the hero's punch in the
// open window drops it (PortalFall) and its phase goes up by one on the way out; in the middle
// distance it fires a rocket from each of its four launchers; farther off, it zips up the pylon
// on a web rope, perches and stomps down at the hero on two ropes; beaten down to its last 5 %, it
// falls from its portal once more, the finishing prompt shows and the hero's touch after his line
// finishes it. One run for every check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace ceoportalrun {

constexpr int kFrames = 2900;
constexpr int kPictureEvery = 30;
// The boss's states as the enemy channel numbers them.
constexpr int kWalk = 6, kWebZip = 22, kPerch = 23, kStomp = 25, kGotoPortal = 29, kPortalMount = 30, kPortalShoot = 31,
              kPortalFall = 33;

struct Laser {
    int frame;
    float x, y, z;
};
struct Rocket {
    int frame, index;
    float x, y, z;
};
struct Transition {
    int frame, from, to;
};
struct Hit {
    int frame;
    unsigned hp;
};
struct Rope {
    int frame, index;
    float x, y, z;
};

struct PortalRun {
    std::string log, pictures;
    std::vector<Laser> lasers;
    std::vector<Rocket> rockets;
    std::vector<Transition> states;
    std::vector<Rope> ropes;
    std::vector<Hit> hits;
};

const PortalRun& TheRun() {
    static PortalRun* run = [] {
        auto* r = new PortalRun;
        static testsupport::TestTempDir dir("game-ceo-portal");
        EXPECT_TRUE(demorun::RunScript(dir.Path(), "ceo-portal.txt", kFrames, "boss,enemy,gamehud", kPictureEvery, r->log, r->pictures));
        std::istringstream in(r->log);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("crc:D231F2C5") == std::string::npos) continue;  // the boss CEOBoss
            Laser l{};
            Rocket k{};
            Transition t{};
            Rope w{};
            Hit h{};
            if (std::sscanf(line.c_str(), "[boss] F%d %*s hit type %*u dmg %*u hp %u/", &h.frame, &h.hp) == 2) r->hits.push_back(h);
            if (std::sscanf(line.c_str(), "[boss] F%d %*s web rope %d to %f %f %f", &w.frame, &w.index, &w.x, &w.y, &w.z) == 5) {
                r->ropes.push_back(w);
            } else if (std::sscanf(line.c_str(), "[boss] F%d %*s laser at %f %f %f", &l.frame, &l.x, &l.y, &l.z) == 4) {
                r->lasers.push_back(l);
            } else if (std::sscanf(line.c_str(), "[boss] F%d %*s rocket %d at %f %f %f", &k.frame, &k.index, &k.x, &k.y, &k.z) == 5) {
                r->rockets.push_back(k);
            } else if (std::sscanf(line.c_str(), "[enemy] F%d %*s state %d -> %d", &t.frame, &t.from, &t.to) == 3) {
                r->states.push_back(t);
            }
        }
        return r;
    }();
    return *run;
}

// The frame of the first transition from `from` to `to` at or after `after`; -1 when none.
int TransitionFrame(const PortalRun& r, int from, int to, int after = 0) {
    for (const Transition& t : r.states) {
        if (t.from == from && t.to == to && t.frame >= after) return t.frame;
    }
    return -1;
}

TEST(GameCEOPortalRun, TheZoneActivatesTheBossWithItsBar) {
    const PortalRun& r = TheRun();
    // The log names the boss CEOBoss by its name's CRC.
    const int on = demorun::FrameOf(r.log, "crc:D231F2C5 activated: hp 300/300");
    ASSERT_GE(on, 0) << r.log.substr(0, 4000);
    EXPECT_EQ(demorun::FrameOf(r.log, "crc:D231F2C5 evade off"), on);
    EXPECT_EQ(demorun::FrameOf(r.log, "crc:D231F2C5 portal named"), on);
    EXPECT_EQ(demorun::FrameOf(r.log, "bossbar 300/300 shown"), on);
}

TEST(GameCEOPortalRun, ItWalksToThePortalMountsItAndShoots) {
    const PortalRun& r = TheRun();
    const int go = TransitionFrame(r, kWalk, kGotoPortal);
    ASSERT_GE(go, 0) << r.log.substr(0, 6000);
    const int mount = TransitionFrame(r, kGotoPortal, kPortalMount, go);
    ASSERT_GT(mount, go);
    const int shoot = TransitionFrame(r, kPortalMount, kPortalShoot, mount);
    ASSERT_GT(shoot, mount);
    // The walk ends on the ring: the boss moved by its walk clip.
    EXPECT_GT(mount - go, 30);
    // The laser follows the hero from the mount's second clip on, every frame of the shot.
    ASSERT_FALSE(r.lasers.empty());
    EXPECT_GT(r.lasers.front().frame, mount);
    int during = 0;
    for (const Laser& l : r.lasers) during += l.frame > shoot && l.frame < shoot + 20 ? 1 : 0;
    EXPECT_GE(during, 18);
}

TEST(GameCEOPortalRun, TheLaserTurnsAtMostNinetyDegreesASecond) {
    const PortalRun& r = TheRun();
    ASSERT_GE(r.lasers.size(), 30u);
    // 90 degrees a second is 3 degrees a frame at 30 frames a second; the log's three decimals
    // add up to half a degree.
    float most = 0.0f;
    int turning = 0;
    for (size_t i = 1; i < r.lasers.size(); ++i) {
        const Laser& a = r.lasers[i - 1];
        const Laser& b = r.lasers[i];
        if (b.frame != a.frame + 1) continue;
        // The logged axes are rounded to three decimals: normalised before the angle.
        const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
        const float dot = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
        const float degrees = std::acos(std::fmin(1.0f, std::fmax(-1.0f, dot))) * 57.29578f;
        most = std::fmax(most, degrees);
        turning += degrees > 1.0f ? 1 : 0;
        EXPECT_LE(degrees, 3.5f) << "frame " << b.frame;
    }
    // It does turn: the hero is not where the beam first points.
    EXPECT_GT(turning, 5);
    EXPECT_GT(most, 2.5f);
}

TEST(GameCEOPortalRun, AHitInTheOpenWindowDropsItAndItsPhaseGoesUp) {
    const PortalRun& r = TheRun();
    const int shoot = TransitionFrame(r, kPortalMount, kPortalShoot);
    ASSERT_GE(shoot, 0) << r.log.substr(0, 6000);
    const int fall = TransitionFrame(r, kPortalShoot, kPortalFall, shoot);
    ASSERT_GT(fall, shoot) << r.log.substr(0, 6000);
    // The window opens once the shot's first clip (0.8 s) ends and closes 3 s after the shot began.
    EXPECT_GE(fall - shoot, 24);
    EXPECT_LE(fall - shoot, 91);
    const int phase = demorun::FrameOf(r.log, "crc:D231F2C5 phase 1");
    ASSERT_GT(phase, fall);
    int leaves = -1;
    for (const Transition& t : r.states) {
        if (t.from == kPortalFall && t.frame >= fall) {
            leaves = t.frame;
            break;
        }
    }
    EXPECT_EQ(phase, leaves);
    // The bar fell with the blows that followed.
    EXPECT_GE(demorun::FrameOf(r.log, "bossbar 290/300 shown"), fall);
}

TEST(GameCEOPortalRun, RocketsLeaveFromTheFourLaunchers) {
    const PortalRun& r = TheRun();
    ASSERT_GE(r.rockets.size(), 4u) << r.log.substr(0, 6000);
    const int volley = r.rockets.front().frame;
    std::vector<Rocket> first;
    for (const Rocket& k : r.rockets) {
        if (k.frame == volley) first.push_back(k);
    }
    ASSERT_EQ(first.size(), 4u);
    const int attack = demorun::FrameOf(r.log, "crc:D231F2C5 attack MultiRocket");
    ASSERT_GE(attack, 0);
    EXPECT_LT(attack, volley);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[size_t(i)].index, i);
        // 1.25 above a launcher bone on the shoulders of a boss 3.4 m tall.
        EXPECT_GT(first[size_t(i)].y, 3.0f);
        EXPECT_LT(first[size_t(i)].y, 4.5f);
        for (int j = 0; j < i; ++j) {
            const float dx = first[size_t(i)].x - first[size_t(j)].x, dz = first[size_t(i)].z - first[size_t(j)].z;
            EXPECT_GT(dx * dx + dz * dz, 0.04f) << "launchers " << i << " and " << j << " in one place";
        }
    }
}

}  // namespace ceoportalrun

namespace ceoportalrun {

TEST(GameCEOPortalRun, FarOffItZipsToThePylonPerchesAndStompsOnTwoRopes) {
    const PortalRun& r = TheRun();
    const int zip = TransitionFrame(r, kWalk, kWebZip);
    ASSERT_GE(zip, 0) << r.log.substr(0, 6000);
    // The zip's rope reaches the zip target, 10 m up the pylon (20 m behind the boss's start).
    int zipRope = -1;
    for (const Rope& w : r.ropes) {
        if (w.frame < zip) continue;
        zipRope = w.frame;
        EXPECT_EQ(w.index, 0);
        EXPECT_NEAR(w.y, 10.0f, 0.01f);
        break;
    }
    ASSERT_GE(zipRope, zip);
    const int perch = TransitionFrame(r, kWebZip, kPerch, zip);
    ASSERT_GT(perch, zipRope);
    // Three seconds on the perch, then the stomp.
    const int stomp = TransitionFrame(r, kPerch, kStomp, perch);
    ASSERT_GT(stomp, perch);
    EXPECT_NEAR(stomp - perch, 90, 2);
    // Both ropes at once, to either side of the hero's ground point, 2 m apart.
    std::vector<Rope> pair;
    for (const Rope& w : r.ropes) {
        if (w.frame > stomp && (pair.empty() || w.frame == pair.front().frame)) pair.push_back(w);
    }
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].index, 0);
    EXPECT_EQ(pair[1].index, 1);
    EXPECT_FLOAT_EQ(pair[0].y, pair[1].y);
    const float dx = pair[0].x - pair[1].x, dz = pair[0].z - pair[1].z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 2.0f, 0.02f);
    // At 150 m/s the flight from the perch ends within a second of the ropes, with one landing;
    // the landing clip then runs out and the stomp ends.
    const int land = demorun::FrameOf(r.log, "crc:D231F2C5 stomp land");
    ASSERT_GT(land, pair[0].frame);
    EXPECT_LE(land, pair[0].frame + 30);
    int lands = 0;
    for (size_t at = r.log.find("crc:D231F2C5 stomp land\n"); at != std::string::npos;
         at = r.log.find("crc:D231F2C5 stomp land\n", at + 1)) {
        ++lands;
    }
    int leaves = -1;
    for (const Transition& t : r.states) {
        if (t.from == kStomp && t.frame > land) {
            leaves = t.frame;
            break;
        }
    }
    ASSERT_GT(leaves, land) << "the stomp never ends";
    EXPECT_LE(leaves, land + 40);
    EXPECT_GE(lands, 1);
    EXPECT_LE(lands, 2);  // a second stomp may begin before the run ends
}

}  // namespace ceoportalrun

namespace ceoportalrun {

// Bright warm pixels: the rockets' pale yellow and their trails, which nothing else in the area
// shows (the sky is blue, the portal violet, the laser and the hero red).
bool RocketPixel(uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 170 && b < 200 && r - b > 60; }

TEST(GameCEOPortalRun, SeenRocketsLeaveBrightTrails) {
    if (!demorun::kChecksPictures) return;
    const PortalRun& r = TheRun();
    // The volleys the hero faces (he turns back to the boss half a metre after his retreat).
    int seen = 0;
    for (size_t i = 0; i < r.rockets.size(); ++i) {
        if (i > 0 && r.rockets[i].frame == r.rockets[i - 1].frame) continue;
        const int volley = r.rockets[i].frame;
        const int before = demorun::CountPixels(r.pictures, volley - kPictureEvery - 1, kPictureEvery, RocketPixel);
        const int after = demorun::CountPixels(r.pictures, volley + 1, kPictureEvery, RocketPixel);
        SCOPED_TRACE("volley at F" + std::to_string(volley) + ": " + std::to_string(before) + " -> " + std::to_string(after));
        ASSERT_GE(before, 0);
        ASSERT_GE(after, 0);
        EXPECT_LT(before, 10);
        if (after >= 60) ++seen;
    }
    EXPECT_GE(seen, 1);
}

}  // namespace ceoportalrun

namespace ceoportalrun {

TEST(GameCEOPortalRun, AtItsLastStrengthTheFallPromptsAndTheTouchAfterTheLineFinishesIt) {
    const PortalRun& r = TheRun();
    // Blows at 5 % (15) or less take nothing more: it never dies of them.
    bool low = false;
    for (const Hit& h : r.hits) {
        EXPECT_GT(h.hp, 0u) << "F" << h.frame;
        low = low || h.hp <= 15;
    }
    ASSERT_TRUE(low) << r.log.substr(0, 6000);
    // The prompt once, as the last fall begins.
    const int prompt = demorun::FrameOf(r.log, "crc:D231F2C5 finish prompt");
    ASSERT_GE(prompt, 0) << r.log.substr(0, 6000);
    EXPECT_LT(demorun::FrameOf(r.log, "crc:D231F2C5 finish prompt", 1), 0);
    int fall = -1;
    for (const Transition& t : r.states) {
        if (t.from == kPortalShoot && t.to == kPortalFall && t.frame <= prompt) fall = t.frame;
    }
    ASSERT_GE(fall, 0);
    EXPECT_LE(prompt - fall, 1);
    // The touch inside the first two seconds after the fall's first clip (0.8 s) is ignored; the
    // one after the hero's line finishes it: the bar hidden at once.
    const int done = demorun::FrameOf(r.log, "crc:D231F2C5 finish done");
    ASSERT_GT(done, prompt);
    EXPECT_GE(done - fall, 24 + 60);
    EXPECT_EQ(demorun::FrameOf(r.log, "/300 hidden"), done);
    // Its last strength, not the 15 % a fall in the last phase leaves: the finish is no fall's end.
    const size_t at = r.log.find("/300 hidden");
    ASSERT_NE(at, std::string::npos);
    const size_t bar = r.log.rfind("bossbar ", at);
    ASSERT_NE(bar, std::string::npos);
    EXPECT_LE(std::atoi(r.log.c_str() + bar + 8), 15);
    EXPECT_LT(demorun::FrameOf(r.log, "crc:D231F2C5 finish done", 1), 0);
}

}  // namespace ceoportalrun
