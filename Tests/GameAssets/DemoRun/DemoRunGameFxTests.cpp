// The game ROM's effects timeline (SELECT in the idle start view): the logged cycle of the
// fountain's emitter, the spark field's spawns, the looping cues and the glass pane's fades at
// their frames; the 3,200 Hz loop in the mix and gone after the reset; each effect's region of
// the upper screen changing while it shows and back after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/GameAssets/DemoRun/EffectsRun.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

using FxRegion = demorun::EffectsRegion;

using demorun::DemoRunGameEffectsTest;

// Pixels changed by more than 60 (summed over the channels) outside the given regions.
size_t FxChangedOutside(DemoRunGameEffectsTest& run, double a, double b, const std::vector<FxRegion>& skip) {
    const std::vector<uint8_t> p = run.Picture(a);
    const std::vector<uint8_t> q = run.Picture(b);
    if (p.size() != q.size() || p.empty()) return 0;
    const uint32_t w = run.mW, h = run.mH;
    size_t n = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            bool skipped = false;
            for (const FxRegion& r : skip) skipped = skipped || (x >= r.x0 * w && x < r.x1 * w && y >= r.y0 * h && y < r.y1 * h);
            if (skipped) continue;
            const size_t i = 3 * (size_t(y) * w + x);
            n += std::abs(int(p[i]) - int(q[i])) + std::abs(int(p[i + 1]) - int(q[i + 1])) + std::abs(int(p[i + 2]) - int(q[i + 2])) > 60;
        }
    }
    return n;
}

// The amplitude (0-1) of a tone in the run's mix from `from` to `to` seconds after the key frame.
double FxTone(const DemoRunGameEffectsTest& run, double hz, double from, double to) {
    const double t0 = demorun::GameFrameSeconds(run.mKey);
    const size_t a = size_t(std::max(0.0, t0 + from) * run.mRate), b = std::min(size_t((t0 + to) * run.mRate), run.mPcm.size());
    return b > a ? soundbank::ToneAmplitude(run.mPcm.data() + a, b - a, 1, hz, run.mRate) / 32768.0 : 0.0;
}

TEST_F(DemoRunGameEffectsTest, TheTimelinesEffectsRunTheirCyclesAndAreSeenAndHeard) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the effects timeline's long runs are measured in the normal build";
#endif
    ASSERT_TRUE(RunTimeline(780));
    const std::string& log = mLog;
    ASSERT_GT(mKey, 0) << log;
    // Times count from the key frame, at the frame clock's rate (a little under 30 frames a second).

    // 12 s: slow motion to 0.5 and back; the spark field's first spawn and twelve counted ones.
    EXPECT_NEAR(demorun::FrameOf(log, "trigger ArenaFxStart time"), At(12.0), 2);
    const size_t slow = log.find("[timescale] 0.500");
    EXPECT_NE(slow, std::string::npos);
    EXPECT_NE(log.find("[timescale] 1.000 (req 1 out)", slow), std::string::npos);
    EXPECT_EQ(demorun::CountOf(log, "spawner ArenaSparkField spawn "), 13u);
    EXPECT_EQ(demorun::CountOf(log, "spawner ArenaSparkField off"), 1u);
    // 13 s: eleven looping cues, ten played and one held.
    EXPECT_EQ(demorun::CountOf(log, "fxmanager kAction_PlayLoopingSoundCue -> played"), 10u);
    EXPECT_EQ(demorun::CountOf(log, "fxmanager kAction_PlayLoopingSoundCue -> held 10"), 1u);
    // The fountain: three emissions 45 frames apart, dying 30 frames after the third, off 15 later.
    const int e0 = demorun::FrameOf(log, "emitter ArenaFountain emit"), e1 = demorun::FrameOf(log, "emitter ArenaFountain emit", 1);
    const int e2 = demorun::FrameOf(log, "emitter ArenaFountain emit", 2), die = demorun::FrameOf(log, "emitter ArenaFountain die");
    const int off = demorun::FrameOf(log, "emitter ArenaFountain off");
    EXPECT_NEAR(e0, At(13.0), 2);
    EXPECT_NEAR(e1 - e0, 45, 2);
    EXPECT_NEAR(e2 - e1, 45, 2);
    EXPECT_NEAR(die - e2, 30, 2);
    EXPECT_NEAR(off - die, 15, 2);
    EXPECT_EQ(demorun::FrameOf(log, "emitter ArenaFountain emit", 3), -1);
    // 18 s: the pane fades in, shows 2 s, fades out over 1 s.
    const int in = demorun::FrameOf(log, "fx3d GlassPaneFX FadeIn"), full = demorun::FrameOf(log, "fx3d GlassPaneFX FullVisibility");
    const int out = demorun::FrameOf(log, "fx3d GlassPaneFX FadeOut"), dead = demorun::FrameOf(log, "fx3d GlassPaneFX Dead");
    EXPECT_NEAR(in, At(18.0), 2);
    EXPECT_NEAR(full - in, 30, 2);
    EXPECT_NEAR(out - full, 60, 2);
    EXPECT_NEAR(dead - out, 30, 2);
    // 23 s: the reset stops the ten cues.
    EXPECT_NEAR(demorun::FrameOf(log, "fxmanager kMsg_GameReset -> stopped 10"), At(23.0), 2);

    // The loop: heard from 13.5 s to 22.8 s, at least 20 dB lower from 23.5 s on.
    std::string why;
    ASSERT_TRUE(ReadMix(&why)) << why;
    const double loud = FxTone(*this, 3200, 13.5, 22.8);
    EXPECT_GT(loud, 0.01);
    for (double t = 13.5; t + 0.5 <= 22.8; t += 0.5) EXPECT_GT(FxTone(*this, 3200, t, t + 0.5), 0.5 * loud) << "at " << t << " s";
    EXPECT_LT(FxTone(*this, 3200, 23.5, 25.5), 0.1 * loud);
    EXPECT_LT(FxTone(*this, 3200, 11.0, 12.9), 0.1 * loud);

    // The pictures (the hero's camera 4.5 m behind the hero, the whole hero standing left of the
    // middle, breathing in its idle): the fountain's spray on the floor right of him, the pane
    // just right of him and the crate against the east wall change while they show and are back
    // after. The fountain and the crate are compared with a moment before the spark field
    // starts, whose sparks may fly over them.
    struct Check {
        const char* name;
        FxRegion r;
        double before, during, after;
    };
    const FxRegion fountain = {0.55, 0.61, 0.57, 0.67}, crate = {0.66, 0.79, 0.41, 0.57};
    const Check checks[] = {
        {"fountain", fountain, 11.9, 14.0, 17.9},
        {"pane", {0.50, 0.58, 0.47, 0.62}, 17.9, 20.5, 22.4},
        {"east crate", crate, 11.9, 14.0, 23.5},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        const double during = Diff(c.during, c.before, c.r), after = Diff(c.after, c.before, c.r);
        EXPECT_GE(during, 3.0);
        EXPECT_LT(after, during / 3.0);
    }
    // The spark field's bursts: somewhere outside the crate's and the fountain's regions, the
    // crate at the west wall (it darkens with the east crate: they share the crate's geometry),
    // the hero (his breathing moves his outline all the time) and the glow above his head (it
    // flickers by the seeded random draws, which the level's other objects share), sparks change
    // the picture between 12.0 s and 16.0 s; none are left at 17.0 s.
    const FxRegion hero = {0.36, 0.50, 0.40, 0.82};
    const FxRegion glow = {0.43, 0.50, 0.28, 0.35};
    const std::vector<FxRegion> skip = {crate, fountain, {0.12, 0.26, 0.43, 0.58}, hero, glow};
    size_t most = 0;
    for (double t = 12.0; t <= 16.0; t += 1.0 / 6.0) most = std::max(most, FxChangedOutside(*this, t, 11.9, skip));
    EXPECT_GE(most, 40u);
    EXPECT_LT(FxChangedOutside(*this, 17.0, 11.9, skip), 10u);
}

// The effects that travel, 48 s to 60 s after SELECT: the comet runs the 12 m spline at 6 m/s,
// stops, comes back after 0.5 s and is gone on the third loop timer; the arc crawls over the
// hero's arms and back; the dust splashes on the lens at 56, 57 and 58 s. Each region changes
// while its effect shows and is back after (the arc's is not compared: it runs over the idling
// hero, whose sway changes the picture there as much; its runs over the bones are checked in
// the log).
TEST_F(DemoRunGameEffectsTest, TheTravellingEffectsRunTheirCoursesAndAreSeen) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the effects timeline's long runs are measured in the normal build";
#endif
    ASSERT_TRUE(RunTimeline(1840));
    const std::string& log = mLog;
    ASSERT_GT(mKey, 0) << log;

    // The comet: 12 m at 6 m/s (60 frames) each way, 0.5 s stops between, off on the third expiry.
    const int start = demorun::FrameOf(log, "spline ArenaComet start");
    EXPECT_NEAR(start, At(48.0), 2);
    const int end0 = demorun::FrameOf(log, "spline ArenaComet end"), end1 = demorun::FrameOf(log, "spline ArenaComet end", 1);
    const int end2 = demorun::FrameOf(log, "spline ArenaComet end", 2);
    const int loop1 = demorun::FrameOf(log, "spline ArenaComet loop 1"), loop2 = demorun::FrameOf(log, "spline ArenaComet loop 2");
    EXPECT_NEAR(end0 - start, 60, 2);
    EXPECT_NEAR(loop1 - end0, 15, 2);
    EXPECT_NEAR(end1 - loop1, 60, 2);
    EXPECT_NEAR(loop2 - end1, 15, 2);
    EXPECT_NEAR(end2 - loop2, 60, 2);
    EXPECT_NEAR(demorun::FrameOf(log, "spline ArenaComet off"), At(55.5), 2);
    EXPECT_EQ(demorun::CountOf(log, "spline ArenaComet end"), 3u);
    EXPECT_EQ(demorun::CountOf(log, "spline ArenaComet loop "), 2u);
    EXPECT_EQ(demorun::CountOf(log, "spline ArenaComet off"), 1u);

    // The arc: run 1 over the bones in the list's order, a pause of 0.3 s, run 2 back, off.
    const int run1 = demorun::FrameOf(log, "bones ArenaArc run 1 start"), run2 = demorun::FrameOf(log, "bones ArenaArc run 2 start");
    const int pause = demorun::FrameOf(log, "bones ArenaArc pause"), arcOff = demorun::FrameOf(log, "bones ArenaArc off");
    EXPECT_NEAR(run1, At(49.0), 2);
    EXPECT_EQ(demorun::CountOf(log, "bones ArenaArc pause"), 1u);
    EXPECT_TRUE(run1 < pause && pause < run2 && run2 < arcOff) << log;
    EXPECT_NEAR(run2 - pause, 9, 2);
    const std::string bones[] = {"run 1 bone 1", "run 1 bone 2", "run 1 bone 3", "run 2 bone 2", "run 2 bone 1", "run 2 bone 0"};
    int last = run1;
    for (const std::string& b : bones) {
        const int f = demorun::FrameOf(log, "bones ArenaArc " + b);
        EXPECT_GE(f, last) << b;
        last = f;
    }
    EXPECT_GE(arcOff, last);

    // The splash: at 56 s, then every second until it is stopped at 59 s.
    EXPECT_EQ(demorun::CountOf(log, "splash ArenaSplash "), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(demorun::FrameOf(log, "splash ArenaSplash ", i), At(56.0 + i), 2) << i;
    // Nothing of the decals' and opacity window after 47.5 s.
    const size_t late = log.find("[fx] F" + std::to_string(At(47.5)));
    if (late != std::string::npos) {
        EXPECT_EQ(log.find(" decal ", late), std::string::npos);
        EXPECT_EQ(log.find(" opacity ", late), std::string::npos);
    }

    struct Check {
        const char* name;
        FxRegion r;
        int before, during, after;
    };
    const Check checks[] = {
        {"spline", {0.15, 0.85, 0.40, 0.60}, At(47.9), At(49.0), At(55.8)},
        {"splash", {0.0, 1.0, 0.0, 1.0}, At(55.8), At(56.5), At(59.8)},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        const double during = DiffFrames(c.during, c.before, c.r), after = DiffFrames(c.after, c.before, c.r);
        EXPECT_GE(during, 3.0);
        EXPECT_LT(after, during / 3.0);
    }
}

}  // namespace
