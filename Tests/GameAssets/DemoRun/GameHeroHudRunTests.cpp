// The game ROM's hero HUD demo (area HeroHud, input hero-hud.txt): three light hits, a full heal,
// two gifts of main-ability energy and a counted combo. Seen on the upper screen: the health
// bar's fill at 0.9, 0.8 and 0.7 of its width 1.2 s after each hit, its trail showing 0.27 s after
// a hit and gone 1.2 s after it, full after the heal; the gauge's second half at 0.5 and then 1.0
// of its width 1.2 s after each gift; the combo counter's number only while the combo counts, gone
// 2 s after the last hit with the counter's timeout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr int kHudPngEvery = 3;

struct HudLine {
    int frame = -1;
    std::string text;
};

int HudFind(const std::vector<HudLine>& lines, const std::string& part, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text.find(part) != std::string::npos) return int(i);
    }
    return -1;
}

// A rectangle of the upper screen, in pixels.
struct HudRect {
    int x, y, w, h;
};

// The upper screen's left-eye picture saved nearest after `frame` (empty when it cannot be read).
struct HudPicture {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
};
HudPicture HudPng(const std::string& dir, int frame) {
    const int saved = (frame + kHudPngEvery - 1) / kHudPngEvery * kHudPngEvery;
    char name[64];
    std::snprintf(name, sizeof name, "/hud/frame%06d-upper-left.png", saved);
    HudPicture p;
    if (!testsupport::ReadPngRgb(dir + name, p.rgb, p.w, p.h)) p.rgb.clear();
    return p;
}

// The pixels of a rectangle of that picture that pass a test; -1 when it cannot be read.
template <class Fn>
int HudCount(const std::string& dir, int frame, const HudRect& r, const Fn& passes) {
    const HudPicture p = HudPng(dir, frame);
    if (p.rgb.empty()) return -1;
    int n = 0;
    for (int y = r.y; y < r.y + r.h && y < int(p.h); ++y) {
        for (int x = r.x; x < r.x + r.w && x < int(p.w); ++x) n += passes(&p.rgb[(size_t(y) * p.w + size_t(x)) * 3]) ? 1 : 0;
    }
    return n;
}

// A test for a colour, each channel within `tolerance`.
auto Near(int red, int green, int blue, int tolerance = 8) {
    return [=](const uint8_t* p) {
        return std::abs(p[0] - red) <= tolerance && std::abs(p[1] - green) <= tolerance && std::abs(p[2] - blue) <= tolerance;
    };
}

constexpr HudRect kHealth = {8, 8, 192, 10};
constexpr HudRect kGaugeSecond = {56, 22, 48, 6};
constexpr HudRect kGaugeFirst = {8, 22, 48, 6};
constexpr HudRect kCounter = {300, 40, 92, 32};

// The fill's share of the bar's width, the trail's pixels, a gauge half's filled share (its blue,
// pulsing to white once the special attack is available, over the dark panel), the counter's
// panel (dark, pulsing to half its alpha over the pale sky) and its number's light pixels.
double HealthFill(const std::string& dir, int frame) {
    return HudCount(dir, frame, kHealth, Near(40, 220, 40)) / double(kHealth.w * kHealth.h);
}
int Trail(const std::string& dir, int frame) { return HudCount(dir, frame, kHealth, Near(220, 40, 40)); }
double Gauge(const std::string& dir, int frame, const HudRect& half) {
    return HudCount(dir, frame, half, [](const uint8_t* p) { return p[2] >= 200; }) / double(half.w * half.h);
}
int CounterPanel(const std::string& dir, int frame) {
    return HudCount(dir, frame, kCounter, [](const uint8_t* p) { return p[0] <= 140 && p[1] <= 140 && p[2] <= 140; });
}
int CounterText(const std::string& dir, int frame) { return HudCount(dir, frame, kCounter, Near(255, 255, 255, 70)); }

}  // namespace

TEST(GameHeroHudRun, HealthTrailGaugeAndComboCounter) {
    testsupport::TestTempDir dir("game-hero-hud");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-hud.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 600), "--log", "gamehud,trigger"},
                                                       dir.Path() + "/hud", kHudPngEvery),
                                 err));
    std::vector<HudLine> lines;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find("] F");
            lines.push_back({at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3), line});
        }
    }
    const std::string& d = dir.Path();
    // The three hits: 90, 80 and 70 left, each before the health starts growing back.
    const char* const hitters[3] = {"HudHitterA hit", "HudHitterB hit", "HudHitterC hit"};
    const char* const healths[3] = {"health 90/100", "health 80/100", "health 70/100"};
    const double fills[3] = {0.9, 0.8, 0.7};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(hitters[i]);
        const int hit = HudFind(lines, hitters[i]);
        ASSERT_GE(hit, 0) << demorun::FileText(err);
        const int health = HudFind(lines, healths[i], size_t(hit));
        ASSERT_GT(health, hit);
        const int f = lines[size_t(hit)].frame;
        EXPECT_LE(lines[size_t(health)].frame - f, 1);
        if (!demorun::kChecksPictures) continue;
        EXPECT_GT(Trail(d, f + 8), 50) << "the trail holds the old health 0.27 s after the hit";
        EXPECT_NEAR(HealthFill(d, f + 36), fills[i], 0.03);
        EXPECT_EQ(Trail(d, f + 36), 0) << "the trail has caught up 1.2 s after the hit";
    }
    // HealPad: full again.
    const int heal = HudFind(lines, "HealPadTrigger enter");
    ASSERT_GE(heal, 0);
    const int full = HudFind(lines, "health 100/100", size_t(heal));
    ASSERT_GT(full, heal);
    EXPECT_LE(lines[size_t(full)].frame - lines[size_t(heal)].frame, 1);
    if (demorun::kChecksPictures) EXPECT_NEAR(HealthFill(d, lines[size_t(heal)].frame + 15), 1.0, 0.03);
    // The gauge: the main bar full from the start (the first half), each EnergyPad a quarter of
    // the two bars, into the overflow bar (the second half).
    const char* const pads[2] = {"EnergyPadATrigger enter", "EnergyPadBTrigger enter"};
    const double seconds[2] = {0.5, 1.0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(pads[i]);
        const int pad = HudFind(lines, pads[i]);
        ASSERT_GE(pad, 0);
        if (!demorun::kChecksPictures) continue;
        const int f = lines[size_t(pad)].frame;
        EXPECT_NEAR(Gauge(d, f + 36, kGaugeFirst), 1.0, 0.05);
        EXPECT_NEAR(Gauge(d, f + 36, kGaugeSecond), seconds[i], 0.05);
    }
    // The combo counter: blank before ComboPad, the number while the hits count (up to 5 at
    // least), blank again with the timeout 2 s after the last count.
    const int enter = HudFind(lines, "ComboPad enter");
    const int five = HudFind(lines, "combo 5");
    const int timeout = HudFind(lines, "combo timeout");
    ASSERT_GE(enter, 0);
    ASSERT_GT(five, enter);
    ASSERT_GT(timeout, five);
    int last = five;
    for (int i = HudFind(lines, "] F", size_t(five) + 1); i >= 0 && i < timeout; i = HudFind(lines, "] F", size_t(i) + 1)) {
        if (lines[size_t(i)].text.find("gamehud") != std::string::npos && lines[size_t(i)].text.find(" combo ") != std::string::npos) last = i;
    }
    EXPECT_NEAR(lines[size_t(timeout)].frame - lines[size_t(last)].frame, 60, 3) << lines[size_t(last)].text;
    if (demorun::kChecksPictures) {
        const int blank = lines[size_t(enter)].frame - 6, counting = lines[size_t(five)].frame + 3;
        const int shown = lines[size_t(timeout)].frame - 6, gone = lines[size_t(timeout)].frame + 6;
        EXPECT_EQ(CounterPanel(d, blank), 0);
        EXPECT_GT(CounterPanel(d, counting), kCounter.w * kCounter.h / 2);
        EXPECT_GT(CounterText(d, counting), 10) << "the number";
        EXPECT_GT(CounterText(d, shown), 10);
        EXPECT_EQ(CounterPanel(d, gone), 0);
    }
}
