// The game ROM's swing demo (area HeroSwing, input hero-swing.txt): the hero runs to SwingRiver,
// jumps, takes the far post's node and swings across on a rope that keeps its length, lets go
// past the far bank and lands beyond the river; the swing camera of slot 7 is registered by the
// swing states, rolls to the swing side and lets go after the release, and keeps the hero in view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

TEST(GameHeroSwingRun, SwingsAcrossTheRiverAndLandsBeyond) {
    testsupport::TestTempDir dir("game-hero-swing");
    const demorun::HeroRun run =
        demorun::RunHeroScript({"hero-swing.txt", 300, "hero,heroframe,camera,cameraview"}, dir.Path());
    ASSERT_TRUE(run.ok);
    const std::vector<demorun::HeroLogLine>& lines = run.lines;
    ASSERT_GE(run.Find("VK3150 state"), 0) << "the swing yard plays the hero class";
    // The states in order: the jump, the swing in, the swing, the swing out, then the landing
    // through Fall or DoubleJump.
    const int jump = run.Find("-> 8");
    ASSERT_GE(jump, 0) << run.log;
    const int in = run.Find("-> 45", size_t(jump));
    ASSERT_GT(in, jump);
    const int swing = run.Find("45 -> 46", size_t(in));
    ASSERT_GT(swing, in);
    const int out = run.Find("46 -> 47", size_t(swing));
    ASSERT_GT(out, swing);
    const int land = run.Find("-> 16", size_t(out));
    ASSERT_GT(land, out);
    const int viaFall = run.Find("-> 13", size_t(out)), viaDouble = run.Find("-> 11", size_t(out));
    EXPECT_TRUE((viaFall > out && viaFall < land) || (viaDouble > out && viaDouble < land)) << "through Fall or DoubleJump";
    // One anchor, a post's node, with a rope of at least 3.5 m.
    int anchors = 0;
    for (const demorun::HeroLogLine& l : lines) {
        const size_t at = l.text.find(" anchor ");
        if (l.text.find("[hero]") == std::string::npos || at == std::string::npos) continue;
        ++anchors;
        EXPECT_TRUE(l.text.find("anchor SwingFarNode ") != std::string::npos ||
                    l.text.find("anchor SwingNearNode ") != std::string::npos)
            << l.text;
        const size_t rope = l.text.find(" rope ");
        ASSERT_NE(rope, std::string::npos) << l.text;
        EXPECT_GE(std::atof(l.text.c_str() + rope + 6), 3.5) << l.text;
    }
    EXPECT_EQ(anchors, 1);
    // During the swing the rope keeps its length: within 0.3 m on 90 % of the steps.
    const int swingFrame = lines[size_t(swing)].frame, outFrame = lines[size_t(out)].frame;
    int steps = 0, kept = 0;
    for (const demorun::HeroLogLine& l : lines) {
        if (l.frame < swingFrame || l.frame >= outFrame) continue;
        float rope = 0.0f, dist = 0.0f;
        const size_t at = l.text.find("swing rope ");
        if (at == std::string::npos || std::sscanf(l.text.c_str() + at, "swing rope %f dist %f", &rope, &dist) != 2) continue;
        ++steps;
        kept += std::fabs(dist - rope) <= 0.3f ? 1 : 0;
    }
    ASSERT_GT(steps, 20);
    EXPECT_GE(kept * 10, steps * 9) << kept << " of " << steps;
    // Take-off, landing: 9 m or more apart, beyond the river (12 to 21 ahead of the start at z 0),
    // never below the river's bed (2 m deep).
    const int jumpFrame = lines[size_t(jump)].frame, landFrame = lines[size_t(land)].frame;
    const demorun::HeroFrameLine* from = nullptr;
    const demorun::HeroFrameLine* to = nullptr;
    float lowest = 1e9f;
    for (const demorun::HeroFrameLine& f : run.frames) {
        if (f.frame == jumpFrame && from == nullptr) from = &f;
        if (f.frame == landFrame) to = &f;
        if (f.frame >= jumpFrame && f.frame <= landFrame + 30) lowest = std::fmin(lowest, f.pos[1]);
    }
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    EXPECT_GE(std::hypot(to->pos[0] - from->pos[0], to->pos[2] - from->pos[2]), 9.0f);
    EXPECT_GT(to->pos[2], 21.0f) << "beyond the river";
    EXPECT_GT(lowest, -2.05f) << "never below the river's bed";
    // The swing camera: registered at 7/0 by the swing states, on to the swing side during the
    // swing and off after the release.
    const int reg = run.Find("@7/0", size_t(jump));
    ASSERT_GT(reg, 0);
    EXPECT_NE(lines[size_t(reg)].text.find(" register "), std::string::npos) << lines[size_t(reg)].text;
    const int on = run.Find(" swing on", size_t(jump));
    ASSERT_GT(on, 0);
    EXPECT_LT(lines[size_t(on)].frame, outFrame);
    const int off = run.Find(" swing off", size_t(on));
    ASSERT_GT(off, on);
    EXPECT_GE(lines[size_t(off)].frame, lines[size_t(out)].frame - 1);
    // Seen: on every 15th frame of the swing the camera has the hero 2 to 10 m away inside half its
    // field of view.
    int checked = 0;
    for (const demorun::CameraViewLine& v : run.views) {
        if (int(v.frame) < lines[size_t(in)].frame || int(v.frame) >= outFrame || v.frame % 15 != 0) continue;
        const demorun::HeroSight sight = demorun::HeroSightOf(v);
        EXPECT_TRUE(demorun::HeroInView(v)) << "F" << v.frame << ": " << sight.distance << " m, " << sight.angle << " rad";
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
