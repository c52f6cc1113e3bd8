// The game ROM's lights and glows on the effects timeline (SELECT in the idle start view), from
// 24 s to 35 s: the sun switched off at once and faded in again by its zone, the lamp's
// alternating segments (seen on the walker in the lamp's region), the beacon's cycle every 15
// frames, crate A's glow for 2 s, its glow animation's three plays, the torch fading out after 34 s, and no
// light line of this window after 34.5 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Tests/GameAssets/DemoRun/EffectsRun.h"

namespace {

// The word after "<what>" on each line holding it, in order.
std::vector<std::string> WordsAfter(const std::string& log, const std::string& what) {
    std::vector<std::string> out;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + what.size())) {
        const size_t from = at + what.size();
        out.push_back(log.substr(from, log.find_first_of(" \n", from) - from));
    }
    return out;
}

using demorun::DemoRunGameEffectsTest;

// The span (highest minus lowest) of the lamp region's brightness over a time window.
double LampSpan(DemoRunGameEffectsTest& run, double from, double to) {
    double lo = 1e9, hi = -1e9;
    for (double t = from; t <= to + 1e-9; t += 1.0 / 6.0) {
        const double m = run.Mean(t, {0.05, 0.30, 0.10, 0.45});
        lo = std::min(lo, m), hi = std::max(hi, m);
    }
    return hi - lo;
}

TEST_F(DemoRunGameEffectsTest, TheTimelinesLightsSwitchFlickerCycleAndGlow) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the effects timeline's long runs are measured in the normal build";
#endif
    ASSERT_TRUE(RunTimeline(1130));
    const std::string& log = mLog;
    ASSERT_GT(mKey, 0) << log;

    // 24 s: the sun off at once; the sunlit floor right of the hero in the lower part of the
    // upper screen drops to at most 85 % of its brightness at 23.5 s.
    const int off = demorun::FrameOf(log, "light ArenaSun fade out 1.000 -> 0.000 (0.00 s)");
    EXPECT_NEAR(off, At(24.0), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "light ArenaSun off"), off, 2);
    const demorun::EffectsRegion sunlit = {0.55, 0.90, 0.70, 0.95};
    const double sunny = Mean(23.5, sunlit), dark = Mean(24.5, sunlit);
    EXPECT_LE(dark, 0.85 * sunny);
    // 26 s: the zone fires again and the sun fades in over 1 s (the first fade-in is the level's
    // start, the hero standing in the zone): between the two at 26.5 s, back within 3 % at
    // 27.5 s (before the lamp and the beacon switch on).
    const std::vector<int> in = demorun::FramesOf(log, "light ArenaSun fade in 0.000 -> 1.000 (1.00 s)");
    const std::vector<int> on = demorun::FramesOf(log, "light ArenaSun on");
    ASSERT_EQ(in.size(), 2u) << log;
    ASSERT_EQ(on.size(), 2u);
    EXPECT_LT(in[0], mKey);
    EXPECT_NEAR(in[1], At(26.0), 5);
    EXPECT_NEAR(on[1] - in[1], 30, 1);
    const double fading = Mean(26.5, sunlit);
    EXPECT_GT(fading, dark);
    EXPECT_LT(fading, sunny);
    EXPECT_NEAR(Mean(27.5, sunlit), sunny, 0.03 * sunny);

    // 28 s to 34 s: the lamp's segments alternate, low first (it starts at its full intensity).
    const std::vector<int> segments = demorun::FramesOf(log, "light ArenaLamp segment ");
    const std::vector<std::string> kinds = WordsAfter(log, "light ArenaLamp segment ");
    ASSERT_GE(segments.size(), 10u);
    EXPECT_NEAR(segments.front(), At(28.0), 2);
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], i % 2 == 0 ? "low" : "high") << i;
    // The lamp lights the walker in its region: the region's brightness spans far more over
    // 28-34 s than over 22-24 s (when it holds still). The segments' lengths are drawn from the
    // game's random sequence, which every other draw shifts, so the pictures sampled may catch a
    // segment's edge or not: well over twice, not a fixed multiple near the measured three.
    const double before = LampSpan(*this, 22.0, 24.0), during = LampSpan(*this, 28.0, 34.0);
    EXPECT_GE(during, 5.0);
    EXPECT_GE(during, 2.5 * before);
    // The beacon: Wait, then LightIn, LightPendingOn, LightOut, LightPendingOff every 15 frames.
    const std::vector<std::string> states = WordsAfter(log, "light ArenaBeacon state ");
    const std::vector<int> stateFrames = demorun::FramesOf(log, "light ArenaBeacon state ");
    ASSERT_GE(states.size(), 12u);
    EXPECT_EQ(states[0], "Wait");
    const char* const cycle[] = {"LightIn", "LightPendingOn", "LightOut", "LightPendingOff"};
    for (size_t i = 1; i < states.size(); ++i) EXPECT_EQ(states[i], cycle[(i - 1) % 4]) << i;
    for (size_t i = 2; i < stateFrames.size(); ++i) EXPECT_NEAR(stateFrames[i] - stateFrames[i - 1], 15, 1) << i;

    // 30 s: crate A glows 60 frames. Its region is redder (mean red minus mean blue up by at
    // least 10) at 30.5 s than at 29.5 s; most of that is the beacon's light (off at 29.5 s,
    // full at 30.5 s) on the pane and the floor there, as crate A stands behind the pane.
    const int glow = demorun::FrameOf(log, "glow DemoCrate1 start");
    EXPECT_NEAR(glow, At(30.0), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "glow DemoCrate1 stop") - glow, 60, 1);
    const auto redOverBlue = [this](double seconds) {
        const std::vector<uint8_t> rgb = Picture(seconds);
        if (rgb.empty()) return 0.0;
        double sum = 0.0;
        size_t n = 0;
        for (uint32_t y = uint32_t(0.35 * mH); y < uint32_t(0.60 * mH); ++y) {
            for (uint32_t x = uint32_t(0.40 * mW); x < uint32_t(0.60 * mW); ++x, ++n) {
                sum += double(rgb[3 * (size_t(y) * mW + x)]) - double(rgb[3 * (size_t(y) * mW + x) + 2]);
            }
        }
        return n != 0 ? sum / double(n) : 0.0;
    };
    EXPECT_GE(redOverBlue(30.5), redOverBlue(29.5) + 10.0);
    // 31 s: the glow animation plays exactly three times; the torch fades in.
    EXPECT_EQ(demorun::CountOf(log, "animation ArenaCrateGlow play "), 3u);
    EXPECT_NEAR(demorun::FrameOf(log, "light ArenaTorchLight fade in"), At(31.0), 2);
    // 32 s to 35 s: sparks on one crate copy, removed again.
    EXPECT_NEAR(demorun::FrameOf(log, "emitters ArenaCrateSparks on (1 hosts)"), At(32.0), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "emitters ArenaCrateSparks off (1 hosts)"), At(35.0), 2);
    // 34 s: the lamp, the beacon and the torch off; the torch fades out from a lit value.
    const int torchOut = demorun::FrameOf(log, "light ArenaTorchLight fade out ");
    EXPECT_GE(torchOut, At(34.0) - 2);
    EXPECT_EQ(log.find("light ArenaTorchLight fade out 0.000"), std::string::npos);
    EXPECT_GT(demorun::FrameOf(log, "light ArenaTorchLight off"), torchOut);
    // Nothing of this window runs on after 34.5 s.
    for (const std::string& what : {std::string("light ArenaLamp segment "), std::string("light ArenaBeacon state ")}) {
        const std::vector<int> frames = demorun::FramesOf(log, what);
        ASSERT_FALSE(frames.empty());
        EXPECT_LT(frames.back(), At(34.5)) << what;
    }
}

}  // namespace
