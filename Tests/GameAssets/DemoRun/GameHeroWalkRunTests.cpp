// The hero walks and runs (area HeroWalk, hero-walk.txt): 2 s idle, 3 s of the stick part way up
// (raw 92: normalised 0.553, reshaped 0.375, k 0.306, 3.18 m/s), 4 s full up (7.0 m/s), 2 s full
// right (the hero turns to the camera's right), released 2 s, the camera stick right 1 s, then
// up 2 s along the turned view. The figures follow from the hero's tuning (minimum and walk
// speed 1.5, maximum and run speed 7.0) and the stick's shaping. The area is made for the hero
// class: the run plays VK3150 (object Hero). Each touch-down of
// a foot plays DemoStep: each step is heard from its frame on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/FootstepOnsets.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

namespace {

float HeroWalkAngleDeg(float ax, float az, float bx, float bz) {
    const float la = std::hypot(ax, az), lb = std::hypot(bx, bz);
    if (la <= 0.0f || lb <= 0.0f) return 180.0f;
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, (ax * bx + az * bz) / (la * lb)))) * 57.29578f;
}

// Pixels whose colour differs between two PNGs of the run.
int HeroWalkPngDifference(const std::string& dir, int a, int b) {
    std::vector<uint8_t> pa, pb;
    uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
    char na[64], nb[64];
    std::snprintf(na, sizeof na, "/frame%06d-upper-left.png", a);
    std::snprintf(nb, sizeof nb, "/frame%06d-upper-left.png", b);
    if (!testsupport::ReadPngRgb(dir + na, pa, wa, ha) || !testsupport::ReadPngRgb(dir + nb, pb, wb, hb)) return -1;
    if (wa != wb || ha != hb || pa.size() != pb.size()) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < pa.size(); i += 3) n += pa[i] != pb[i] || pa[i + 1] != pb[i + 1] || pa[i + 2] != pb[i + 2];
    return n;
}

struct HeroWalkRun : demorun::HeroRun {
    std::string pngDir, wav;
};

// The walk as a user runs it: --frames P + 560, the hero, heroframe, camera and cameraview
// channels, a PNG every 5 frames; with the fx channel and a WAV for the footsteps.
const HeroWalkRun& RunHeroWalk() {
    static HeroWalkRun run;
    static bool done = false;
    if (done) return run;
    done = true;
    static testsupport::TestTempDir dir("game-hero-walk");
    run.pngDir = dir.Path() + "/walk";
    run.wav = dir.Path() + "/walk.wav";
    static_cast<demorun::HeroRun&>(run) = demorun::RunHeroScript(
        {"hero-walk.txt", 560, "hero,heroframe,camera,cameraview,fx", {"--png", run.pngDir, "--png-every", "5", "--wav", run.wav}},
        dir.Path());
    EXPECT_TRUE(run.ok);
    return run;
}

// The game frame a script step at `step` frames acts on.
int StepFrame(const HeroWalkRun& r, int step) { return r.offset + step - 1; }

float MeanSpeed(const HeroWalkRun& r, int from, int to) {
    float sum = 0.0f;
    int n = 0;
    for (int f = from; f <= to; ++f) {
        const demorun::HeroFrameLine* h = r.Hero(f);
        if (h == nullptr) continue;
        sum += h->Speed();
        ++n;
    }
    return n > 0 ? sum / float(n) : -1.0f;
}

TEST(GameHeroWalkRun, TheHeroClassIsThePlayer) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the hero's walk is a long game run, measured in the normal build";
#endif
    const HeroWalkRun& r = RunHeroWalk();
    EXPECT_NE(r.log.find("VK3150 state 2 -> 4"), std::string::npos) << r.log.substr(0, 3000);
    EXPECT_EQ(r.log.find("DemoHero:"), std::string::npos);
}

TEST(GameHeroWalkRun, RunsToStartsFromStandingAndReachesItsSpeeds) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the hero's walk is a long game run, measured in the normal build";
#endif
    const HeroWalkRun& r = RunHeroWalk();
    ASSERT_GT(r.frames.size(), 500u) << r.log.substr(0, 2000);
    // Idle to Run within 3 frames of the speed passing the minimum (1.5).
    const int run = demorun::FrameOf(r.log, "state 4 -> 5");
    ASSERT_GE(run, StepFrame(r, 60)) << "the hero runs once the stick moves";
    int passed = -1;
    for (const demorun::HeroFrameLine& h : r.frames) {
        if (h.frame >= StepFrame(r, 60) && h.Speed() >= 1.5f) {
            passed = h.frame;
            break;
        }
    }
    ASSERT_GE(passed, 0);
    EXPECT_LE(std::abs(run - passed), 3) << "state 4 -> 5 at F" << run << ", speed 1.5 passed at F" << passed;
    // The stick part way up, its last second; full up, its last second.
    const float slow = MeanSpeed(r, StepFrame(r, 120), StepFrame(r, 149));
    const float fast = MeanSpeed(r, StepFrame(r, 240), StepFrame(r, 269));
    EXPECT_NEAR(slow, 3.18f, 0.15f);
    EXPECT_NEAR(fast, 7.0f, 0.15f);
    // The formula: m = 52 × 1.5 / 141, shaped 0.1 + 0.9 m², k = (shaped - 0.1) / 0.9.
    const float m = 52.0f * 1.5f / 141.0f, k = (0.1f + 0.9f * m * m - 0.1f) * 1.1111112f;
    const float ratio = (1.5f + 5.5f * k) / 7.0f;
    EXPECT_NEAR(ratio, 0.455f, 0.001f);
    EXPECT_NEAR(slow / fast, ratio, 0.03f * ratio);
}

TEST(GameHeroWalkRun, TurnsToTheCameraRightStopsAndFollowsTheTurnedView) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the hero's walk is a long game run, measured in the normal build";
#endif
    const HeroWalkRun& r = RunHeroWalk();
    ASSERT_GT(r.frames.size(), 500u);
    // The right turn: the camera's right when the stick goes right; the facing reaches it
    // within a second.
    const int right = StepFrame(r, 270);
    ASSERT_NE(r.View(right), nullptr);
    const demorun::CameraViewLine& v = *r.View(right);
    const float rx = v.at[2], rz = -v.at[0];  // the view's right on the ground
    int reached = -1;
    for (int f = right; f <= right + 30; ++f) {
        const demorun::HeroFrameLine* h = r.Hero(f);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(h->hasFwd) << "heroframe carries the facing";
        if (HeroWalkAngleDeg(h->fwd[0], h->fwd[1], rx, rz) < 5.0f) {
            reached = f;
            break;
        }
    }
    EXPECT_GE(reached, 0) << "the new heading within 1 s";
    // Released: back to Idle and standing within 0.5 s.
    const int release = StepFrame(r, 330);
    int idle = -1;
    for (int n = 0; n < 4; ++n) {
        const int f = demorun::FrameOf(r.log, "state 5 -> 4", n);
        if (f >= release) {
            idle = f;
            break;
        }
    }
    EXPECT_GE(idle, release);
    EXPECT_LE(idle, release + 15);
    ASSERT_NE(r.Hero(release + 15), nullptr);
    EXPECT_LT(r.Hero(release + 15)->Speed(), 0.05f);
    // The camera stick turned the view; pad up then moves the hero along the new view.
    const int up = StepFrame(r, 420);
    ASSERT_NE(r.View(up), nullptr);
    const demorun::CameraViewLine& turned = *r.View(up);
    EXPECT_GT(HeroWalkAngleDeg(turned.at[0], turned.at[2], v.at[0], v.at[2]), 45.0f) << "the camera stick turned the view";
    ASSERT_NE(r.Hero(up + 45), nullptr);
    const demorun::HeroFrameLine& moving = *r.Hero(up + 45);
    EXPECT_GT(moving.Speed(), 6.0f);
    EXPECT_LT(HeroWalkAngleDeg(moving.vel[0], moving.vel[2], turned.at[0], turned.at[2]), 15.0f);
}

TEST(GameHeroWalkRun, TheIdleAndRunCyclesPlayOnTheHero) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the hero's walk is a long game run, measured in the normal build";
#endif
    const HeroWalkRun& r = RunHeroWalk();
    ASSERT_GT(r.frames.size(), 500u);
    // Two Idle pictures half a second apart with the camera still.
    int idlePairs = 0;
    for (int f = (StepFrame(r, 0) / 5) * 5 - 60; f + 15 <= StepFrame(r, 60); f += 5) {
        const demorun::HeroFrameLine *h = r.Hero(f), *h15 = r.Hero(f + 15);
        if (h == nullptr || h15 == nullptr || h->state != 4 || h15->state != 4) continue;
        if (r.View(f) == nullptr || r.View(f + 15) == nullptr) continue;
        const demorun::CameraViewLine &a = *r.View(f), &b = *r.View(f + 15);
        bool still = true;
        for (int i = 0; i < 3; ++i) still = still && a.pos[i] == b.pos[i] && a.at[i] == b.at[i];
        if (!still) continue;
        ++idlePairs;
        SCOPED_TRACE("idle F" + std::to_string(f));
        EXPECT_GE(HeroWalkPngDifference(r.pngDir, f, f + 15), 200);
    }
    EXPECT_GT(idlePairs, 0) << "the camera holds still while the hero stands";
    // Two Run pictures half a second apart at full speed.
    const int f = (StepFrame(r, 240) / 5) * 5;
    ASSERT_TRUE(r.Hero(f) != nullptr && r.Hero(f)->state == 5);
    EXPECT_GE(HeroWalkPngDifference(r.pngDir, f, f + 15), 200);
}

// Each touch-down footstep line's DemoStep is heard from its frame on (FootstepOnsets.h).
TEST(GameHeroWalkRun, EachFootstepIsHeardAtItsFrame) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the hero's walk is a long game run, measured in the normal build";
#endif
    const HeroWalkRun& r = RunHeroWalk();
    const std::set<int> steps = demorun::FootstepFrames(r.log);
    ASSERT_GE(steps.size(), 30u) << "the walk and the run step";
    EXPECT_GE(*steps.begin(), demorun::FrameOf(r.log, "state 4 -> 5"));
    size_t missed = 0;
    const size_t heard = demorun::CheckFootstepOnsets(r.wav, steps, *steps.begin() - 30, &missed);
    EXPECT_GE(heard, 30u);
    EXPECT_EQ(missed, 0u) << "every step heard";
}

}  // namespace
