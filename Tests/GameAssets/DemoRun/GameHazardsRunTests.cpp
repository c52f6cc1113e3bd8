// The game ROM's hazards (area Hazards, input hazards.txt), one run: SteamVent takes the hero
// when two of his three points are inside, warns 1 s, scalds 2 s with ticks of damage 5 every
// 0.5 s, rests 1 s and warns again; the hot floor burns him as he crosses; the hero pulls
// BarrierLever (X), whose Off position switches Barrier off: its 1 s fade runs, then it is gone,
// and the hero passes its plane only afterwards. Seen: the barrier's cyan before the lever,
// gone 1 s after the field is off.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr int kHazardPngEvery = 3;
constexpr int kHazardFramesASecond = 30;
constexpr float kBarrierZ = 30.0f;  // metres ahead of the area's start, which lies at z 0

// Pixels of the upper screen's last picture at or before `frame` that are the barrier's cyan;
// -1 when the picture is missing.
int CyanPixelsAt(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame / kHazardPngEvery * kHazardPngEvery);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < size_t(w) * h * 3; i += 3) n += (rgb[i] < 90 && rgb[i + 1] > 160 && rgb[i + 2] > 160) ? 1 : 0;
    return n;
}

}  // namespace

TEST(GameHazardsRun, TheVentWarnsAndScaldsTheFloorBurnsTheBarrierGoesOff) {
    testsupport::TestTempDir dir("game-hazards");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hazards.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 640),
                                                        "--log", "hazard,dot,health,dmgsurf,heroframe,doors,ctx"},
                                                       dir.Path() + "/haz", kHazardPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);

    // The vent's first cycle: in, warned 1 s, scalded 2 s, resting 1 s, warned again.
    const int in = demorun::FrameOf(log, "SteamVent Hero phase 3 -> 0");
    const int scald = demorun::FrameOf(log, "SteamVent Hero phase 0 -> 1");
    const int rest = demorun::FrameOf(log, "SteamVent Hero phase 1 -> 2");
    const int again = demorun::FrameOf(log, "SteamVent Hero phase 2 -> 0");
    ASSERT_GE(in, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_NEAR(scald - in, kHazardFramesASecond, 2);
    EXPECT_NEAR(rest - scald, 2 * kHazardFramesASecond, 2);
    EXPECT_NEAR(again - rest, kHazardFramesASecond, 2);
    EXPECT_EQ(demorun::FrameOf(log, "SteamVent dot Hero every 0.5 for 2"), scald);
    // Its ticks: 15 frames apart, 4 or 5 in the damage phase, each taking 5 health.
    std::vector<int> ticks;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "tick Hero dmg 5", "dot")) {
        if (l->frame > scald && l->frame <= rest + 1) ticks.push_back(l->frame);
    }
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_LE(ticks.size(), 5u);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], 15, 1);
    EXPECT_GE(demorun::FramesOf(lines, "damage 5 -> 95").size(), 1u);

    // The hot floor: contacts after the vent, and its ticks.
    const int floor = demorun::FrameOf(log, "contact Hero");
    ASSERT_GT(floor, again);
    int floorTicks = 0;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "tick Hero dmg 5", "dot")) floorTicks += l->frame > floor ? 1 : 0;
    EXPECT_GE(floorTicks, 1);

    // The lever: offered to the hero (contextual type 2), pulled, its Off position switches the
    // barrier off; the field fades for 1 s, and only then does the hero pass its plane.
    const int offered = demorun::FrameOf(log, "prompt type 2");
    const int pulled = demorun::FrameOf(log, "BarrierLever off hero");
    const int lever = demorun::FrameOf(log, "Barrier state 3 -> 4");
    const int off = demorun::FrameOf(log, "Barrier state 4 -> 0");
    ASSERT_GT(offered, floor);
    ASSERT_GT(pulled, offered);
    EXPECT_NEAR(lever, pulled, 1);
    EXPECT_NEAR(off - lever, kHazardFramesASecond, 2);
    EXPECT_GT(demorun::FirstFrameHeroPast(lines, kBarrierZ), off);

    if (!demorun::kChecksPictures) return;
    const int before = CyanPixelsAt(dir.Path() + "/haz", lever - 1);
    const int after = CyanPixelsAt(dir.Path() + "/haz", off + kHazardFramesASecond);
    EXPECT_GE(before, 300);
    EXPECT_LE(after, before / 4);
}
