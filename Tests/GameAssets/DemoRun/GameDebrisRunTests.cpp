// The game ROM's debris and loot (area Debris, input debris.txt): the rocks rain once every 3
// frames from RainPad to RainStopPad, RockA and RockB in turn, each inside the rain's box and none
// after the stop; the barrels are lifted within 2 frames of LiftPad in a batch of 4, released 4, 8
// and 10 at 1, 2 and 3 s after the lift and given gravity back within 2 frames of DropPad; the
// three gems register at the level's start, their halos come on with HaloPad, and the two on the
// hero's way are picked up strictly within reach (the third never). Seen: the orange barrels rise
// and come back down, the gems glow gold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DebrisArea.h"

namespace {

constexpr int kDebrisPngEvery = 3;
constexpr int kDebrisFrames = 900;
constexpr float kFrameRate = 29.915f;  // game frames a second on the frame clock

using DebrisLine = demorun::FrameLine;

// The frames of the lines equal to `text`, or starting with it when `prefix`.
std::vector<int> Frames(const std::vector<DebrisLine>& lines, const std::string& text, bool prefix = false) {
    std::vector<int> out;
    for (const DebrisLine& l : lines) {
        if (prefix ? l.text.rfind(text, 0) == 0 : l.text == text) out.push_back(l.frame);
    }
    return out;
}

// The upper screen's picture of the nearest frame taken at or after `frame`.
std::string DebrisPng(const std::string& dir, int frame) {
    const int taken = (frame + kDebrisPngEvery - 1) / kDebrisPngEvery * kDebrisPngEvery;
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", taken);
    return dir + name;
}

struct DebrisPixels {
    int gold = -1;         // a yellow hue: the halos' glow
    int barrels = 0;       // the barrels' orange, dark in the yard's light (the hero's red has no green)
    double barrelRow = 0;  // the mean row of the orange pixels
};

DebrisPixels Count(const std::string& png) {
    DebrisPixels p;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(png, rgb, w, h) || w == 0) return p;
    p.gold = 0;
    double rows = 0.0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        p.gold += g >= 90 && b + 40 <= g && r >= g && r <= g + 80;
        if (r >= g + 25 && g >= b + 15 && r >= 60) {
            ++p.barrels;
            rows += double(i / 3 / w);
        }
    }
    p.barrelRow = p.barrels > 0 ? rows / p.barrels : 0.0;
    return p;
}

}  // namespace

TEST(GameDebrisRun, RainLiftAndDropAndLootPickedUp) {
    testsupport::TestTempDir dir("game-debris");
    const std::string err = dir.Path() + "/log.txt", png = dir.Path() + "/png";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/debris.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + kDebrisFrames),
                                                        "--log", "debris,pickable,trigger"},
                                                       png, kDebrisPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<DebrisLine> lines = demorun::FrameLines(log);
    auto one = [&](const std::string& text) {
        const std::vector<int> f = Frames(lines, text);
        EXPECT_EQ(f.size(), 1u) << text << "\n" << log;
        return f.empty() ? -1000 : f[0];
    };
    const arena::Area& area = arena::RequireArea("Debris");

    // The rain: one rock every 3 frames between the pads, the templates in turn, inside the box.
    const int rainOn = one("trigger RainPad enter"), rainOff = one("trigger RainStopPad enter");
    std::vector<int> rain;
    for (const DebrisLine& l : lines) {
        char name[32];
        float x = 0, y = 0, z = 0;
        if (std::sscanf(l.text.c_str(), "rain %31s at %f %f %f", name, &x, &y, &z) != 4) continue;
        SCOPED_TRACE(l.text);
        EXPECT_STREQ(name, rain.size() % 2 == 0 ? "RockA" : "RockB");
        EXPECT_LE(std::fabs(x - area.startX - debris::kRainCentre[0]), debris::kRainHalf[0] + 0.01f);
        EXPECT_LE(std::fabs(y - debris::kRainCentre[1]), debris::kRainHalf[1] + 0.01f);
        EXPECT_LE(std::fabs(z - area.startZ - debris::kRainCentre[2]), debris::kRainHalf[2] + 0.01f);
        if (!rain.empty()) EXPECT_EQ(l.frame - rain.back(), 3);
        rain.push_back(l.frame);
    }
    ASSERT_GE(rain.size(), 20u) << log;
    EXPECT_GT(rain.front(), rainOn);
    EXPECT_LE(rain.front(), rainOn + 4);
    EXPECT_LE(rain.back(), rainOff + 1);
    EXPECT_GE(rain.back(), rainOff - 3);

    // The barrels: the lift, three timed releases, the restore.
    const int liftPad = one("trigger LiftPad enter"), dropPad = one("trigger DropPad enter");
    const int lift = one("lift 10 batch 4");
    EXPECT_GE(lift, liftPad);
    EXPECT_LE(lift, liftPad + 2);
    const char* releases[] = {"release 4 of 10", "release 8 of 10", "release 10 of 10"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(releases[i]);
        EXPECT_NEAR(one(releases[i]) - lift, float(i + 1) * kFrameRate, 2.0f);
    }
    const int restore = one("gravity restore 10");
    EXPECT_GE(restore, dropPad);
    EXPECT_LE(restore, dropPad + 2);

    // The gems: registered at the start, halos on with the pad, the two on the way picked up.
    const std::vector<int> registered = Frames(lines, "register Gem", true);
    ASSERT_EQ(registered.size(), 3u) << log;
    // The level's other pickables (another area's hidden collectibles) count too.
    unsigned total = 0;
    for (const DebrisLine& l : lines) {
        if (std::sscanf(l.text.c_str(), "register GemC kind 0 count %u", &total) == 1) break;
    }
    ASSERT_GE(total, 3u) << log;
    EXPECT_LT(registered.back(), rainOn);
    const int haloPad = one("trigger HaloPad enter"), halos = one("halos on " + std::to_string(total));
    EXPECT_GE(halos, haloPad);
    EXPECT_LE(halos, haloPad + 2);
    // The manager's count falls by one with each pick (other areas' pickables count too).
    std::vector<std::string> picked;
    unsigned firstCount = 0;
    for (const DebrisLine& l : lines) {
        char name[32];
        float d2 = 0;
        unsigned count = 0;
        if (std::sscanf(l.text.c_str(), "picked %31s d2 %f count %u", name, &d2, &count) != 3) continue;
        EXPECT_LT(d2, 2.25f) << l.text;
        picked.push_back(name);
        if (picked.size() == 1) firstCount = count;
        EXPECT_EQ(count, firstCount + 1u - unsigned(picked.size())) << l.text;
        EXPECT_EQ(Frames(lines, std::string("loot ") + name + " taken").size(), 1u) << name;
    }
    EXPECT_EQ(picked, (std::vector<std::string>{"GemA", "GemB"})) << log;
    EXPECT_TRUE(Frames(lines, "loot GemC taken").empty());

    if (!demorun::kChecksPictures) return;
    // The barrels up 1.5 s after the lift, and back down 2 s after the drop.
    const DebrisPixels start = Count(DebrisPng(png, liftPad - 3));
    const DebrisPixels up = Count(DebrisPng(png, lift + int(1.5f * kFrameRate)));
    const DebrisPixels down = Count(DebrisPng(png, restore + int(2.0f * kFrameRate)));
    ASSERT_GT(start.barrels, 100);
    ASSERT_GT(up.barrels, 100);
    ASSERT_GT(down.barrels, 100);
    EXPECT_LE(up.barrelRow, start.barrelRow - 8.0) << "start " << start.barrelRow;
    EXPECT_LE(start.barrelRow - down.barrelRow, 5.0) << "start " << start.barrelRow << " down " << down.barrelRow;
    // The gems' golden halos.
    const DebrisPixels dark = Count(DebrisPng(png, halos - 3));
    ASSERT_GE(dark.gold, 0);
    int mostGold = 0;
    for (int f = halos; f <= halos + 15; f += kDebrisPngEvery) mostGold = std::max(mostGold, Count(DebrisPng(png, f)).gold);
    EXPECT_GE(mostGold, dark.gold + 30) << "before " << dark.gold;
}
