// The game ROM's effects timeline from 60 s to 72 s (SELECT in the idle start view): the thrower's
// five props within its live limit, each fading 2 s after its throw and gone 1 s later; the
// lantern keeper's copy made, hidden and reused; the floating crates' three gravity steps; the
// rewinder easing its copy of the mist to a standstill and playing it backwards. Each region of
// the upper screen changes while its effect shows; the crates fall back; the mist holds still
// while frozen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Tests/GameAssets/DemoRun/EffectsRun.h"

namespace {

using PropsRegion = demorun::EffectsRegion;

// The frame and the number after `what` of each line holding it, in order.
std::vector<std::pair<int, double>> PropsValues(const std::string& log, const std::string& what) {
    std::vector<std::pair<int, double>> out;
    const std::vector<int> frames = demorun::FramesOf(log, what);
    size_t at = log.find(what);
    for (size_t i = 0; i < frames.size() && at != std::string::npos; ++i, at = log.find(what, at + what.size())) {
        out.push_back({frames[i], std::atof(log.c_str() + at + what.size())});
    }
    return out;
}

using demorun::DemoRunGameEffectsTest;

// The frame of the value logged nearest to `value` (logged to three decimals).
int PropsFrameAt(const std::vector<std::pair<int, double>>& values, double value) {
    int best = -1;
    double gap = 1e9;
    for (const auto& [f, v] : values) {
        if (std::fabs(v - value) < gap) gap = std::fabs(v - value), best = f;
    }
    return gap < 0.01 ? best : -1;
}

TEST_F(DemoRunGameEffectsTest, PropsGravityAndTheRewoundMistRunAtTheirTimesAndShow) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the effects timeline's long runs are measured in the normal build";
#endif
    ASSERT_TRUE(RunTimeline(2205));
    const std::string& log = mLog;
    ASSERT_GT(mKey, 0) << log;

    // 60 s: five throws, never more than three props alive ("above max" with a limit of 2), and
    // none after the fifth; each prop fades 2 s after its throw and is gone 1 s later.
    const std::vector<std::pair<int, double>> spawns = PropsValues(log, "(live ");
    ASSERT_EQ(demorun::CountOf(log, "physspawner ArenaThrower spawn "), 5u) << log;
    EXPECT_GE(spawns.front().first, At(60.0) - 3);
    EXPECT_LE(spawns.front().first, At(60.5));
    double most = 0;
    for (const auto& s : spawns) most = std::max(most, s.second);
    EXPECT_EQ(most, 3.0);
    const std::vector<int> fades = demorun::FramesOf(log, "physobj ArenaPropCrate fade");
    const std::vector<int> deaths = demorun::FramesOf(log, "physobj ArenaPropCrate dead");
    ASSERT_EQ(fades.size(), 5u);
    ASSERT_EQ(deaths.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(fades[i] - spawns[i].first, 60, 2);
        EXPECT_NEAR(deaths[i] - fades[i], 30, 2);
    }
    // 60.5 s the lantern's copy made; 63.5 s the same copy shown again.
    EXPECT_NEAR(demorun::FrameOf(log, "zoneactivator ArenaLanternKeeper copy made"), At(60.5), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "zoneactivator ArenaLanternKeeper copy reused"), At(63.5), 2);
    EXPECT_EQ(demorun::CountOf(log, "zoneactivator ArenaLanternKeeper copy made"), 1u);
    // 64 s: the gravity steps 30 frames apart.
    const int step0 = demorun::FrameOf(log, "gravity ArenaAntiGravity step 0");
    EXPECT_NEAR(step0, At(64.0), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "gravity ArenaAntiGravity step 1") - step0, 30, 1);
    EXPECT_NEAR(demorun::FrameOf(log, "gravity ArenaAntiGravity step 2") - step0, 60, 1);
    EXPECT_EQ(demorun::CountOf(log, "gravity ArenaAntiGravity step "), 3u);
    // 67 s: the rewinder's slow-down from 67.5 s (0.25 half-way, 0 at its end), then from 69.5 s
    // the ramp backwards (-0.25 one second in, -1 at 71.5 s) and the end.
    const auto slow = PropsValues(log, "rewind ArenaRewind slow ");
    const auto accel = PropsValues(log, "rewind ArenaRewind accel ");
    ASSERT_FALSE(slow.empty());
    ASSERT_FALSE(accel.empty());
    EXPECT_NEAR(PropsFrameAt(slow, 0.25), At(68.0), 2);
    EXPECT_NEAR(PropsFrameAt(slow, 0.25) - slow.front().first, 15, 1);
    EXPECT_EQ(slow.back().second, 0.0);
    EXPECT_NEAR(slow.back().first, At(68.5), 2);
    EXPECT_NEAR(PropsFrameAt(accel, -0.25), At(70.5), 2);
    EXPECT_NEAR(PropsFrameAt(accel, -0.25) - accel.front().first, 30, 1);
    EXPECT_EQ(accel.back().second, -1.0);
    EXPECT_NEAR(accel.back().first, At(71.5), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "rewind ArenaRewind end"), At(71.5), 2);
    // Nothing of the travelling effects' window after 59.5 s.
    for (const char* what : {" spline ", " splash "}) {
        const std::vector<int> frames = demorun::FramesOf(log, what);
        ASSERT_FALSE(frames.empty()) << what;
        EXPECT_LT(frames.back(), At(59.5)) << what;
    }
    // The pictures. The thrower's props above the hero's head; the lantern before the east wall,
    // hidden at 63.3 s and back at 64.0 s; the floating crates left of the middle risen to the
    // picture's top at 65.5 s.
    const PropsRegion thrower = {0.41, 0.50, 0.30, 0.42}, lantern = {0.65, 0.75, 0.30, 0.43};
    const PropsRegion crates = {0.24, 0.41, 0.0, 0.06}, mist = {0.64, 0.74, 0.50, 0.64};
    EXPECT_GE(Diff(60.8, 59.9, thrower), 3.0);
    const double shown = Diff(61.0, 60.4, lantern);
    EXPECT_GE(shown, 3.0);
    EXPECT_LT(Diff(63.3, 60.4, lantern), shown / 3.0);
    EXPECT_GE(Diff(64.0, 60.4, lantern), 3.0);
    EXPECT_GE(Diff(65.5, 63.9, crates), 3.0);
    // The floating crates' rise and fall are not compared in the picture while the hero class
    // stands in the start view: the left's lower band, where they leave the floor and come down,
    // is covered by the standing hero (whose red reads as crate wood), and where they land is up
    // to the physics. The gravity steps are checked in the log above.
    // The mist: frozen in the hold (68.5 s to 69.5 s), moving while it runs backwards.
    const double held = Diff(69.3, 68.8, mist), backwards = Diff(71.0, 70.5, mist);
    EXPECT_GT(backwards, 0.0);
    EXPECT_LT(held, backwards / 3.0);
}

}  // namespace
