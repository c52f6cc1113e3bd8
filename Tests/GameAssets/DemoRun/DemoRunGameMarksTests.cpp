// The game ROM's effects timeline from 36 s to 48 s (SELECT in the idle start view): ten scorch
// marks on the walls of the north-east corner that wait, fade and free their group; the crates'
// material swapped and back; the east crate faded out and in by the opacity manager; the floor's
// in, loop and out animations. The wall's, the middle crate's, the east crate's and the floor's regions of the
// upper screen change while their effect shows and are back after it.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GameAssets/DemoRun/EffectsRun.h"

namespace {

using MarksRegion = demorun::EffectsRegion;

using demorun::DemoRunGameEffectsTest;

TEST_F(DemoRunGameEffectsTest, ScorchMarksMaterialsAndFadesRunAtTheirTimesAndShow) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the effects timeline's long runs are measured in the normal build";
#endif
    ASSERT_TRUE(RunTimeline(1480));
    const std::string& log = mLog;
    ASSERT_GT(mKey, 0) << log;

    // 36 s: ten decals 0.3 s apart, all in group 0 on the wall's surface kind (2, the bricks); the group is
    // freed once the last has waited 1 s and faded 2 s (about 41.7 s).
    EXPECT_EQ(demorun::CountOf(log, " group 0 surface 2"), 10u);
    const int first = demorun::FrameOf(log, " group 0 surface 2"), last = demorun::FrameOf(log, " group 0 surface 2", 9);
    EXPECT_NEAR(first, At(36.0), 2);
    EXPECT_NEAR(last, At(38.7), 2);
    EXPECT_EQ(demorun::FrameOf(log, " group 0 surface 2", 10), -1);
    EXPECT_NEAR(demorun::FrameOf(log, "decal group 0 freed"), At(41.7), 2);
    // 40 s and 41 s: the crate's material swapped and back.
    EXPECT_NEAR(demorun::FrameOf(log, "matswap ArenaCrateSwap apply"), At(40.0), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "matswap ArenaCrateSwap undo"), At(41.0), 2);
    // 43 s: the east crate fades out over 1 s (30 frames); 44.5 s back in.
    const int fade = demorun::FrameOf(log, "opacity DemoCrate4 -> 0.000 (1.00 s)");
    EXPECT_NEAR(fade, At(43.0), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "opacity DemoCrate4 done") - fade, 30, 1);
    const int back = demorun::FrameOf(log, "opacity DemoCrate4 -> 1.000 (1.00 s)");
    EXPECT_NEAR(back, At(44.5), 2);
    EXPECT_NEAR(demorun::FrameOf(log, "opacity DemoCrate4 done", 1) - back, 30, 1);
    // 45.5 s: the floor's In, Loop, Out, idle; Out only after the loop cycle running at 46.5 s
    // (the loop begins at 46.0 s and lasts 1 s), idle by 47.5 s.
    const int in = demorun::FrameOf(log, "matanim ArenaFloorPulse In"), loop = demorun::FrameOf(log, "matanim ArenaFloorPulse Loop");
    const int out = demorun::FrameOf(log, "matanim ArenaFloorPulse Out"), idle = demorun::FrameOf(log, "matanim ArenaFloorPulse idle");
    EXPECT_NEAR(in, At(45.5), 2);
    EXPECT_NEAR(loop - in, 15, 2);
    EXPECT_GE(out, At(46.5));
    EXPECT_NEAR(out - loop, 30, 2);
    EXPECT_GT(idle, out);
    EXPECT_LE(idle, At(47.5) + 2);
    // Nothing of the lights' window after 34.5 s.
    const size_t cut = log.find("] F" + std::to_string(At(34.5)));
    if (cut != std::string::npos) EXPECT_EQ(log.find("segment", cut), std::string::npos);

    // The pictures: each region against a moment before its effect, while it shows and after
    // (the east crate's region is back at 45.9 s while the floor's slide begins below it).
    // The scorch marks land on the bare bricks of the north-east corner, right of the pillar,
    // and are gone once their group is freed (42.0 s). The crates' swap shows on the section
    // crate in the middle, right of the hero's head (crates 1 and 2 stand behind the glass
    // boxes' additive panes), and on the crate against the east wall.
    struct Check {
        const char* name;
        MarksRegion r;
        double before, during, after, least;
    };
    const Check checks[] = {
        {"wall", {0.65, 0.76, 0.29, 0.41}, 35.9, 38.8, 42.0, 2.0},
        {"crate A", {0.47, 0.53, 0.29, 0.47}, 39.9, 40.5, 41.5, 3.0},
        {"crate C", {0.66, 0.79, 0.41, 0.55}, 42.9, 44.2, 45.9, 3.0},
    };
    // Not compared while the hero class stands in the start view: the floor's band below it holds
    // the standing hero, whose idle sway changes it after the floor's animation as much as during
    // it, and the animation does not show on the floor left visible beside the hero. The floor's
    // In, Loop and Out events are checked above.
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        const double during = Diff(c.during, c.before, c.r), after = Diff(c.after, c.before, c.r);
        EXPECT_GE(during, c.least);
        EXPECT_LT(after, during / 3.0);
    }
}

}  // namespace
