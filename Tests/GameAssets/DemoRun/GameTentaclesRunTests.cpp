// The game ROM's tentacles (area Tentacles, input tentacles.txt): SpikePad raises SpikeGuard
// from its swirl (Anticipation, then Thrust a second later, then BlockPath a second after that),
// the hero pushing into it is stopped and hit at most every 0.5 s (the hits that come while he
// reels from the last are dropped by his cool-down), SpikeTimer's end sends it
// down (Retract, then Hidden a second later); SlamPad makes Slammer rise and slam three times,
// each impact an area hit on the hero, then sink with its closing puff; HeaderPad starts the
// manager's header spikes, one at once and one 6 s later on another spot, ticking ten times a
// second. Seen: the purple swirl, the green spike standing and gone again, the first header spike
// standing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kPngEvery = 3;

// Pixels of the upper screen's picture of the frame taken at or after `frame` of a colour class
// (shading keeps a surface's hue, not its value); -1 when the picture is missing.
enum class Hue { Purple, Green };
int CountHue(const std::string& dir, int frame, Hue hue) {
    return demorun::CountPixels(dir, frame, kPngEvery, [hue](int r, int g, int b) {
        return hue == Hue::Purple ? (r >= g + 20 && b >= g + 40) : (g >= r + 10 && g >= b + 10);
    });
}

}  // namespace

TEST(GameTentaclesRun, SpikeSlammerAndHeaderSpikes) {
    testsupport::TestTempDir dir("game-tentacles");
    const std::string err = dir.Path() + "/log.txt";
    const std::string png = dir.Path() + "/png";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/tentacles.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 1300),
                                                        "--log", "tentacle,trigger,aoe,health,hero"},
                                                       png, kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    auto one = [&](const std::string& text) {
        const std::vector<int> f = demorun::FramesOf(lines, text);
        EXPECT_EQ(f.size(), 1u) << text << "\n" << log;
        return f.empty() ? -1000 : f[0];
    };
    // The spike.
    const int pad = one("trigger SpikePad enter");
    const int antic = one("SpikeGuard state Hidden -> Anticipation");
    EXPECT_NEAR(antic, pad, 2);
    EXPECT_NEAR(one("SpikeGuard vortex 0"), antic, 2);
    const int thrust = one("SpikeGuard state Anticipation -> Thrust");
    EXPECT_NEAR(thrust - antic, 30, 2);
    const int block = one("SpikeGuard state Thrust -> BlockPath");
    EXPECT_NEAR(block - thrust, 30, 2);
    // The hero pushes on against the spike: it stops him and hits him again every 0.5 s at the
    // earliest. Each hit either lands (damage 5 in its frame) or, arriving while he still reels
    // from the last one, is dropped by his own cool-down: his light hurt (0.5 s) and the short
    // cool-down after it (0.25 s) keep out hits flagged for that cool-down. At least two land.
    const std::vector<int> contacts = demorun::FramesOf(lines, "SpikeGuard contact hit Hero dmg 5");
    EXPECT_GE(contacts.size(), 2u) << log;
    for (size_t i = 1; i < contacts.size(); ++i) EXPECT_GE(contacts[i] - contacts[i - 1], 15);
    const std::vector<int> damage5 = demorun::FramesStarting(lines, "damage 5", "health");
    const std::vector<int> dropped = demorun::FramesStarting(lines, "VK3150 hit dropped cool-down", "hero");
    EXPECT_GE(damage5.size(), 2u) << log;
    for (int f : damage5) EXPECT_NE(std::find(contacts.begin(), contacts.end(), f), contacts.end()) << "damage at F" << f;
    int lastLanded = -1000;
    for (int c : contacts) {
        const bool landed = std::find(damage5.begin(), damage5.end(), c) != damage5.end();
        const bool cooled = std::find(dropped.begin(), dropped.end(), c) != dropped.end();
        EXPECT_NE(landed, cooled) << "contact hit at F" << c << "\n" << log;
        if (landed) lastLanded = c;
        if (cooled) EXPECT_LE(c - lastLanded, 24) << "dropped long after the last hit that landed, F" << c;
    }
    const int timerEnd = one("trigger SpikeTimer end");
    const int retract = one("SpikeGuard state BlockPath -> Retract");
    EXPECT_NEAR(retract, timerEnd, 2);
    const int hidden = one("SpikeGuard state Retract -> Hidden");
    EXPECT_NEAR(hidden - retract, 30, 2);
    // The slammer. The hero reaches its pad only once the spike has gone: it blocked his way.
    const int slamPad = one("trigger SlamPad enter");
    EXPECT_GT(slamPad, hidden);
    const int slamAntic = one("Slammer state Hidden -> Anticipation");
    EXPECT_NEAR(slamAntic, slamPad, 2);
    const int slam = one("Slammer state Anticipation -> Slam");
    EXPECT_NEAR(slam - slamAntic, 30, 2);
    const std::vector<int> impacts = demorun::FramesOf(lines, "Slammer impact SlamImpact");
    ASSERT_EQ(impacts.size(), 3u) << log;
    EXPECT_NEAR(impacts[1] - impacts[0], 24, 2);
    EXPECT_NEAR(impacts[2] - impacts[1], 24, 2);
    const int slamHidden = one("Slammer state Slam -> Hidden");
    EXPECT_GT(slamHidden, impacts[2]);
    EXPECT_GE(one("Slammer puff 2"), slamHidden);
    // The header spikes.
    const int headerPad = one("trigger HeaderPad enter");
    const std::vector<int> spawns = demorun::FramesStarting(lines, "TentacleMgr header spawn", "tentacle");
    ASSERT_GE(spawns.size(), 2u) << log;
    EXPECT_NEAR(spawns[0], headerPad, 1);
    EXPECT_NEAR(spawns[1] - spawns[0], 180, 2);
    for (const demorun::FrameLine& l : lines) {
        if (l.text.rfind("TentacleMgr header tick ", 0) == 0) EXPECT_NEAR(std::atoi(l.text.c_str() + 24), 10, 1) << l.text;
    }
    if (!demorun::kChecksPictures) return;  // the sanitizer builds write no pictures
    // Seen: the swirl's purple (150, 60, 200) and the spike's green (40, 90, 40), shaded.
    const int purpleBefore = CountHue(png, pad - 3, Hue::Purple);
    const int purpleAfter = CountHue(png, antic + 12, Hue::Purple);
    const int greenBefore = CountHue(png, pad - 3, Hue::Green);
    const int greenUp = CountHue(png, block + 15, Hue::Green);
    std::printf("purple %d -> %d; green %d, up %d\n", purpleBefore, purpleAfter, greenBefore, greenUp);
    EXPECT_GE(purpleAfter - purpleBefore, 50);
    EXPECT_GE(greenUp - greenBefore, 300);
    // The spike gone again (the hero still stands where it stopped him, the slammer not risen).
    const int greenGone = CountHue(png, hidden + 30, Hue::Green);
    std::printf("green gone %d\n", greenGone);
    EXPECT_LE(greenGone - greenBefore, 50);
    // The first header spike standing (risen from its depth) ahead of the hero.
    const int greenHeaderBefore = CountHue(png, headerPad - 3, Hue::Green);
    const int greenHeaderUp = CountHue(png, spawns[0] + 120, Hue::Green);
    std::printf("header green %d -> %d\n", greenHeaderBefore, greenHeaderUp);
    EXPECT_GE(greenHeaderUp - greenHeaderBefore, 300);
}
