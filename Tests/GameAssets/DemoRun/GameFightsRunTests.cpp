// The game ROM's fight furniture (area Fights, input fights.txt), one run: GooSpot, out of view
// at first, takes its full radius 0.75 s after it came into view; the hero walking onto it is
// trapped (held under the spot's control), the goo eats 2 health every 0.5 s, mashing A frees
// him past a total of 1500, the trap ends after his break-free animation, the spot is back 3 s
// later and traps him again when he walks back onto it. Seen: the cocoon's green while he is
// trapped, not before, gone after the release.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr int kFightPngEvery = 3;
constexpr int kFightFramesASecond = 30;
// The rows of the upper screen under the hero's health and web bars, whose green is the HUD's.
constexpr uint32_t kFightBelowHud = 32;

// Pixels of the upper screen's last picture at or before `frame` (under the HUD) that are the
// cocoon's saturated green; -1 when the picture is missing.
int GreenPixelsAt(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame / kFightPngEvery * kFightPngEvery);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    for (uint32_t y = kFightBelowHud; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            n += (p[0] < 100 && p[1] > 160 && p[2] < 100) ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

TEST(GameFightsRun, TheGooSpotTrapsTheHeroUntilHeMashesFreeAndAgainWhenHeComesBack) {
    testsupport::TestTempDir dir("game-fights");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/fights.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 1200),
                                                        "--log", "fight,dot,health,hero"},
                                                       dir.Path() + "/fights", kFightPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);

    // Out of view a tenth of the radius; the full one 0.75 s after coming into view, before the trap.
    const int small = demorun::FrameOf(log, "GooSpot radius 0.15");
    const int full = demorun::FrameOf(log, "GooSpot radius 1.5");
    const int trap = demorun::FrameOf(log, "GooSpot state 2 -> 3");
    ASSERT_GE(small, 0) << log.substr(0, 4000);
    ASSERT_GT(full, small);
    EXPECT_GE(full - small, kFightFramesASecond * 3 / 4);
    ASSERT_GT(trap, full);
    // The hero goes under the spot's control (his state 72) at once.
    bool held = false;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "VK3150 state", "hero")) {
        held = held || (l->frame == trap && l->text.find("-> 72") != std::string::npos);
    }
    EXPECT_TRUE(held);

    // The goo's ticks: 15 frames apart while he is held, each taking 2 health.
    const int freed = demorun::FrameOf(log, "freed");
    const int release = demorun::FrameOf(log, "GooSpot state 3 -> 0");
    ASSERT_GT(freed, trap);
    ASSERT_GT(release, freed);
    std::vector<int> ticks;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "tick Hero dmg 2", "dot")) {
        if (l->frame > trap && l->frame <= release) ticks.push_back(l->frame);
    }
    ASSERT_GE(ticks.size(), 4u);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], 15, 1);
    int drops = 0;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "damage 2 -> ", "health")) drops += l->frame > trap && l->frame <= release;
    EXPECT_EQ(drops, int(ticks.size()));

    // The meter rises past 1500 and frees him; the trap ends with his break-free animation.
    float last = -1.0f;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "GooSpot mash total ", "fight")) {
        if (l->frame > freed) break;
        const float total = std::strtof(l->text.c_str() + 19, nullptr);
        EXPECT_GE(total, last);
        last = total;
    }
    EXPECT_GT(last, 1500.0f);
    // Ready again 3 s after the release, and the walk back traps him again.
    const int ready = demorun::FrameOf(log, "GooSpot state 0 -> 2");
    EXPECT_NEAR(ready - release, 3 * kFightFramesASecond, 2);
    EXPECT_GT(demorun::FrameOf(log, "GooSpot state 2 -> 3", 1), ready);

    if (!demorun::kChecksPictures) return;
    const int wrapped = GreenPixelsAt(dir.Path() + "/fights", trap + kFightFramesASecond / 2);
    const int before = GreenPixelsAt(dir.Path() + "/fights", trap - kFightFramesASecond / 5);
    const int after = GreenPixelsAt(dir.Path() + "/fights", release + kFightFramesASecond);
    EXPECT_GE(wrapped, 300);
    EXPECT_LE(before, wrapped / 10);
    EXPECT_LE(after, wrapped / 10);
}
