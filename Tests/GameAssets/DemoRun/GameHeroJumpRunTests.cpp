// The game ROM's jump yard (area HeroJump, input hero-jump.txt) on the hero class: the run and
// the jump over the trench JumpGap (2.5 m wide, 6 m ahead) on the scripted curve 6 - 14.4 t,
// 1.25 m up and landing beyond at the take-off height; the walk on, the jump and the double jump
// at its top (9.6 - 23.04 t, a further 2.0 m) onto DropStep (3.0 m high); the walk off its far
// side and the 3.0 m drop to the yard's floor with its landing kind; and the camera keeping the
// hero in view all along. The rise's bound is the physics step's: the curve is integrated per
// step, so the height can exceed the curve's top by v0 x dt / 2 (plus 0.02).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

namespace {

constexpr float kJumpFrame = 1.0f / 30.0f;
// The yard, from the area's start (z 0): the trench from 6.0 to 8.5, DropStep from 18 to 21.
constexpr float kJumpGapStart = 6.0f, kJumpGapEnd = 8.5f, kJumpStepHeight = 3.0f;

struct JumpCurveSample {
    int frame = -1;
    float t = 0.0f, vy = 0.0f;
};

// The jump's own lines of the hero channel beside the run's hero frames and state changes.
struct JumpRunLog {
    std::vector<JumpCurveSample> curve;
    std::map<int, unsigned> landKinds;  // frame -> landing kind
    std::map<int, float> jumpFrom;      // frame -> height
};

JumpRunLog ReadJumpLines(const demorun::HeroRun& run) {
    JumpRunLog log;
    for (const demorun::HeroLogLine& l : run.lines) {
        int frame = -1;
        if (std::sscanf(l.text.c_str(), "[hero] F%d VK3150", &frame) != 1) continue;
        const std::string rest = l.text.substr(l.text.find("VK3150 ") + 7);
        JumpCurveSample c;
        unsigned kind = 0, anim = 0;
        float y = 0.0f;
        if (std::sscanf(rest.c_str(), "jump t %f vy %f", &c.t, &c.vy) == 2) {
            c.frame = frame;
            log.curve.push_back(c);
        } else if (std::sscanf(rest.c_str(), "land kind %u anim %u", &kind, &anim) == 2) {
            log.landKinds[frame] = kind;
        } else if (std::sscanf(rest.c_str(), "jump from %f", &y) == 1) {
            log.jumpFrom[frame] = y;
        }
    }
    return log;
}

// The highest hero between two frames (inclusive).
float JumpTop(const demorun::HeroRun& run, int a, int b) {
    float top = -1e9f;
    for (int f = a; f <= b; ++f) {
        if (const demorun::HeroFrameLine* h = run.Hero(f)) top = std::max(top, h->pos[1]);
    }
    return top;
}

TEST(GameHeroJumpRun, GapDoubleJumpAndDropOnTheHeroClass) {
    testsupport::TestTempDir dir("game-hero-jump");
    const demorun::HeroRun run = demorun::RunHeroScript({"hero-jump.txt", 600, "hero,heroframe,cameraview"}, dir.Path());
    ASSERT_TRUE(run.ok);
    const JumpRunLog log = ReadJumpLines(run);
    ASSERT_FALSE(run.states.empty()) << "the jump yard plays the hero class\n" << run.log;
    const float startZ = run.frames.empty() ? 0.0f : run.frames.front().pos[2];

    // The gap: 5 -> 8, (8 -> 9 ->) -> 16, 16 -> 5.
    const demorun::HeroStateChange* takeOff = run.NextState(0, 8, 5);
    ASSERT_NE(takeOff, nullptr) << run.log;
    const demorun::HeroStateChange* landed = run.NextState(takeOff->frame, 16);
    ASSERT_NE(landed, nullptr);
    for (const demorun::HeroStateChange& t : run.states) {
        if (t.frame > takeOff->frame && t.frame < landed->frame) {
            EXPECT_TRUE(t.from == 8 && t.to == 9) << "only JumpOut between the take-off and the landing, F" << t.frame;
        }
    }
    EXPECT_TRUE(landed->from == 8 || landed->from == 9);
    const demorun::HeroStateChange* onward = run.NextState(landed->frame, 5, 16);
    ASSERT_NE(onward, nullptr);
    // The curve: vy = 6 - 14.400001 t at every logged sample of the first jump (three at least).
    int samples = 0;
    for (const JumpCurveSample& c : log.curve) {
        if (c.frame < takeOff->frame || c.frame >= landed->frame) continue;
        EXPECT_NEAR(c.vy, 6.0f - 14.400001f * c.t, 0.01f) << "F" << c.frame;
        ++samples;
    }
    EXPECT_GE(samples, 3);
    // 1.25 m up, over the trench, down at the take-off height.
    const demorun::HeroFrameLine* before = run.Hero(takeOff->frame - 1);
    const demorun::HeroFrameLine* down = run.Hero(landed->frame);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(down, nullptr);
    const float rise = JumpTop(run, takeOff->frame, landed->frame) - before->pos[1];
    EXPECT_NEAR(rise, 1.25f, 6.0f * kJumpFrame / 2.0f + 0.02f);
    EXPECT_LT(before->pos[2] - startZ, kJumpGapStart) << "the take-off before the trench";
    EXPECT_GT(down->pos[2] - startZ, kJumpGapEnd) << "the landing beyond it";
    EXPECT_GE(down->pos[2] - before->pos[2], 2.5f);
    const demorun::HeroFrameLine* settled = run.Hero(onward->frame);  // the landing's end, on the floor
    ASSERT_NE(settled, nullptr);
    EXPECT_NEAR(settled->pos[1], before->pos[1], 0.05f);

    // The double jump at the second jump's top: a further 2.0 m, onto DropStep.
    const demorun::HeroStateChange* second = run.NextState(onward->frame, 8, 5);
    ASSERT_NE(second, nullptr);
    const demorun::HeroStateChange* dj = run.NextState(second->frame, 11);
    ASSERT_NE(dj, nullptr) << run.log;
    ASSERT_EQ(log.jumpFrom.count(dj->frame), 1u);
    const float djFrom = log.jumpFrom.at(dj->frame);
    const demorun::HeroStateChange* djEnd = nullptr;
    for (const demorun::HeroStateChange& t : run.states) {
        if (t.frame > dj->frame && t.from == 11) {
            djEnd = &t;
            break;
        }
    }
    ASSERT_NE(djEnd, nullptr);
    EXPECT_NEAR(JumpTop(run, dj->frame, djEnd->frame) - djFrom, 2.0f, 9.6f * kJumpFrame / 2.0f + 0.02f);
    for (const JumpCurveSample& c : log.curve) {
        if (c.frame >= dj->frame && c.frame < djEnd->frame) EXPECT_NEAR(c.vy, 9.6f - 23.04f * c.t, 0.01f) << "F" << c.frame;
    }
    const demorun::HeroStateChange* onStep = run.NextState(dj->frame, 16);
    ASSERT_NE(onStep, nullptr);
    const demorun::HeroFrameLine* stepped = run.Hero(onStep->frame + 1);
    ASSERT_NE(stepped, nullptr);
    EXPECT_NEAR(stepped->pos[1], kJumpStepHeight, 0.1f) << "on DropStep";

    // Walking off its far side: -> 13, -> 16 with landing kind 2, 3 or 4, 3.0 m lower.
    const demorun::HeroStateChange* off = run.NextState(onStep->frame, 13, 5);
    ASSERT_NE(off, nullptr) << run.log;
    const demorun::HeroStateChange* floor = run.NextState(off->frame, 16, 13);
    ASSERT_NE(floor, nullptr);
    ASSERT_EQ(log.landKinds.count(floor->frame), 1u);
    const unsigned kind = log.landKinds.at(floor->frame);
    EXPECT_TRUE(kind == 2 || kind == 3 || kind == 4) << "landing kind " << kind;
    const demorun::HeroFrameLine* edge = run.Hero(off->frame - 1);
    const demorun::HeroFrameLine* bottom = run.Hero(floor->frame + 1);
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_NEAR(edge->pos[1] - bottom->pos[1], 3.0f, 0.1f);
    // Idle at the end, still in the yard.
    EXPECT_NE(run.NextState(floor->frame, 4), nullptr);

    // Seen: every 15th frame of the jumps and the drop.
    int checked = 0;
    for (int f = takeOff->frame; f <= floor->frame + 15; ++f) {
        if (f % 15 != 0) continue;
        const demorun::CameraViewLine* view = run.View(f);
        ASSERT_NE(view, nullptr) << "F" << f;
        EXPECT_TRUE(demorun::HeroInView(*view)) << "F" << f;
        ++checked;
    }
    EXPECT_GE(checked, 6);
}

// The fall-out yard (area FallOut, input fall-out.txt): the run into FallPit's shaft, the fall
// below the level's kill height (told at the level's start), one "fell out" line and the hero put
// back at the area's start in that frame, standing there on the floor to the end.
TEST(GameHeroJumpRun, FallingOutOfTheLevelPutsTheHeroBackAtTheStart) {
    testsupport::TestTempDir dir("game-fall-out");
    const demorun::HeroRun run = demorun::RunHeroScript({"fall-out.txt", 400, "hero,heroframe,level"}, dir.Path());
    ASSERT_TRUE(run.ok);
    float kill = 0.0f;
    const int killLine = run.Find("[level] kill height ");
    ASSERT_GE(killLine, 0) << run.log;
    ASSERT_EQ(std::sscanf(run.lines[size_t(killLine)].text.c_str(), "[level] kill height %f", &kill), 1);
    EXPECT_FLOAT_EQ(kill, -12.0f) << "the river bed (-2) less 10 m";
    const int fell = run.Find("fell out at ");
    ASSERT_GE(fell, 0) << run.log;
    EXPECT_LT(run.Find("fell out at ", size_t(fell) + 1), 0) << "once";
    int frame = 0;
    float at[3] = {}, to[3] = {};
    ASSERT_EQ(std::sscanf(run.lines[size_t(fell)].text.c_str(), "[hero] F%d fell out at %f %f %f, respawn at %f %f %f", &frame,
                          &at[0], &at[1], &at[2], &to[0], &to[1], &to[2]),
              7)
        << run.lines[size_t(fell)].text;
    EXPECT_LT(at[1], kill);
    EXPECT_FLOAT_EQ(to[0], 404.0f);
    EXPECT_FLOAT_EQ(to[1], 0.0f);
    EXPECT_FLOAT_EQ(to[2], 0.0f);
    // Never logged below the kill height; from the frame after the fall out on the floor at the
    // start, and the respawn path runs.
    int after = 0;
    for (const demorun::HeroFrameLine& h : run.frames) {
        EXPECT_GE(h.pos[1], kill) << "F" << h.frame;
        if (h.frame <= frame) continue;
        ++after;
        EXPECT_NEAR(h.pos[1], 0.0f, 0.05f) << "F" << h.frame;
        EXPECT_NEAR(h.pos[2], 0.0f, 0.5f) << "F" << h.frame;
    }
    EXPECT_GE(after, 100);
    EXPECT_GT(run.Find("VK3150 respawn at 404.00 0.00 0.00", size_t(fell)), fell);
}

}  // namespace
