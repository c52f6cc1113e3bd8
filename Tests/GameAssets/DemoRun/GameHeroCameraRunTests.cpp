// The hero's own camera in the game ROM. The walk: at the start, 1 m in front of the
// courtyard's south wall (which stops no camera), it frames the whole hero, feet to head, from
// its own distance, and it never looks down so steeply that the lower edge of the picture passes
// behind the camera. The camera walk
// (area Cameras2): it follows at its distance, ducks under the beam and recovers, and turns
// with the camera stick and holds; the hero's ground cameras keep their heading while it walks
// on, and the view comes back behind the hero when it stops (the Idle camera takes its facing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

namespace {

using ViewLine = demorun::CameraViewLine;

// "[cameraview] F<n> u0 <name> pos x y z at x y z up x y z fov r poi x y z hero x y z ..."
// (poi - pos) . at: the view's distance to its point of interest along its axis.
float AxisDistance(const ViewLine& v) {
    return (v.poi[0] - v.pos[0]) * v.at[0] + (v.poi[1] - v.pos[1]) * v.at[1] + (v.poi[2] - v.pos[2]) * v.at[2];
}
float Heading(const ViewLine& v) { return v.at[2] / std::hypot(v.at[0], v.at[2]); }
float YawDegrees(const ViewLine& v) { return std::atan2(v.at[0], v.at[2]) * 57.29578f; }
// Distance from a point to a box.
float BoxDistance(const float p[3], const float lo[3], const float hi[3]) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = p[i] < lo[i] ? lo[i] - p[i] : (p[i] > hi[i] ? p[i] - hi[i] : 0.0f);
        sum += d * d;
    }
    return std::sqrt(sum);
}

}  // namespace

TEST(GameHeroCameraRun, AtTheStartTheCameraFramesTheWholeHeroFromItsDistance) {
    testsupport::TestTempDir dir("game-hero-camera-walk");
    demorun::HeroRunPlan plan{"walk.txt", 280, "cameraview"};
    plan.unitAxes = false;
    const demorun::HeroRun run = demorun::RunHeroScript(plan, dir.Path());
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.views.size(), run.viewLines) << "every view line reads";
    constexpr float kStartZ = -4.0f, kDistance = 4.5f, kHeroHeight = 1.8f;
    const float steepest = std::sin(60.5f * 3.14159265f / 180.0f);
    int atTheStart = 0;
    for (const ViewLine& v : run.views) {
        SCOPED_TRACE("F" + std::to_string(v.frame));
        EXPECT_GE(v.at[1], -steepest);  // looks down at most 60 degrees
        if (std::fabs(v.hero[0]) > 0.05f || std::fabs(v.hero[2] - kStartZ) > 0.05f) continue;
        ++atTheStart;
        // Its own distance, not pulled in by the wall behind the hero; his feet and the top of
        // his head inside the vertical field of view.
        EXPECT_NEAR(AxisDistance(v), kDistance, 0.1f);
        const float t = std::tan(0.5f * v.fov);
        for (float h : {0.0f, kHeroHeight}) {
            const float d[3] = {v.hero[0] - v.pos[0], v.hero[1] + h - v.pos[1], v.hero[2] - v.pos[2]};
            const float ahead = d[0] * v.at[0] + d[1] * v.at[1] + d[2] * v.at[2];
            const float above = d[0] * v.up[0] + d[1] * v.up[1] + d[2] * v.up[2];
            ASSERT_GT(ahead, 2.0f);
            EXPECT_LT(std::fabs(above / ahead), t) << "height " << h;
        }
    }
    EXPECT_GT(run.views.size(), 250u);
    EXPECT_GT(atTheStart, 20);
}

TEST(GameHeroCameraRun, FollowsDucksUnderTheBeamRecoversAndTurnsWithTheStick) {
    testsupport::TestTempDir dir("game-hero-camera");
    demorun::HeroRunPlan plan{"camera-walk.txt", 360, "camera,cameraview"};
    plan.unitAxes = false;
    const demorun::HeroRun run = demorun::RunHeroScript(plan, dir.Path());
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.views.size(), run.viewLines) << "every view line reads";
    const std::vector<ViewLine>& views = run.views;
    std::vector<unsigned> cuts;  // frames of logged cuts: a switch without a blend, a collision push
    for (const demorun::HeroLogLine& l : run.lines) {
        unsigned f = 0;
        if (std::sscanf(l.text.c_str(), "[camera] F%u", &f) == 1 &&
            (l.text.find(" pushed ") != std::string::npos || l.text.find(" cut") != std::string::npos)) {
            cuts.push_back(f);
        }
    }
    ASSERT_GT(views.size(), 300u);
    // Area Cameras2 starts at (-11, 0, 12); the beam lies 12.0 to 12.4 m on, 2.6 to 3.4 m up.
    const float startZ = 12.0f;
    const float beamLo[3] = {-14.0f, 2.6f, 24.0f}, beamHi[3] = {-8.0f, 3.4f, 24.4f};
    float nearest = 0.0f;
    int open = 0, passed = -1, back = -1, turnStart = -1;
    for (size_t i = 0; i < views.size(); ++i) {
        const ViewLine& v = views[i];
        SCOPED_TRACE(v.frame);
        const float z = v.hero[2] - startZ, d = AxisDistance(v);
        if (z >= 3.0f && z <= 8.0f) {
            ++open;
            EXPECT_NEAR(d, 4.5f, 0.05f);
            EXPECT_GT(Heading(v), 0.95f);
        }
        if (z > 8.0f && z < 17.5f) nearest = nearest == 0.0f ? d : std::min(nearest, d);
        if (passed < 0 && z >= 17.5f) passed = int(i);
        if (passed >= 0 && back < 0 && std::fabs(d - 4.5f) <= 0.05f) back = int(i);
        EXPECT_GE(BoxDistance(v.pos, beamLo, beamHi), 0.2f);  // never inside the beam grown by 0.2 m
        if (turnStart < 0 && YawDegrees(v) > 1.0f) turnStart = int(i);
        // No step above 1 m or 20 degrees from one picture to the next outside a logged cut.
        if (i > 0 && std::find(cuts.begin(), cuts.end(), v.frame) == cuts.end()) {
            const ViewLine& u = views[i - 1];
            const float step = std::hypot(v.pos[0] - u.pos[0], v.pos[1] - u.pos[1], v.pos[2] - u.pos[2]);
            const float turn = std::acos(std::clamp(v.at[0] * u.at[0] + v.at[1] * u.at[1] + v.at[2] * u.at[2], -1.0f, 1.0f));
            EXPECT_LE(step, 1.0f);
            EXPECT_LE(turn * 57.29578f, 20.0f);
        }
    }
    EXPECT_GT(open, 30);
    EXPECT_LT(nearest, 3.5f);  // pushed in under the beam
    ASSERT_GE(passed, 0);
    ASSERT_GE(back, 0);
    EXPECT_LE(views[size_t(back)].frame - views[size_t(passed)].frame, 90u);  // back within 3 s
    // The stick: 15 frames at 120 degrees a second, then the yaw holds for 1 s while the hero
    // walks on north; the hero stops and the view is behind it again within 3 s.
    ASSERT_GE(turnStart, 0);
    const size_t released = size_t(turnStart) + 14;
    ASSERT_LT(released + 30, views.size());
    EXPECT_NEAR(YawDegrees(views[released]), 60.0f, 6.0f);
    for (size_t i = released; i < released + 30; ++i) EXPECT_NEAR(YawDegrees(views[i]), YawDegrees(views[released]), 1.0f);
    size_t heading = released + 30;
    while (heading < views.size() && Heading(views[heading]) <= 0.95f) ++heading;
    ASSERT_LT(heading, views.size());
    EXPECT_LE(heading - (released + 30), 90u);
}
