// The game ROM's free-fall demo (area HeroShaft, input hero-freefall.txt), one run: the pad starts
// the fall in its intro (88) at 0.3 of the node speed, the intro gives way to FreefallIdleMove
// (85), the stick held right for 1 s carries the hero one lane over (3 m) where it stays, the
// boost (86) adds the block's 10 m/s, the hero never leaves the node extents, the flying crates
// move along their spline across the shaft, and the spline's end respawns the hero at
// ShaftBottom, standing (Idle) within 2 s. The camera keeps the falling hero in the middle third
// of the upper screen, and the banded walls scroll through the pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/HeroShaftArea.h"

namespace heroshaftrun {

constexpr int kPngEvery = 15;

struct Step {
    int frame;
    float t, x, y, speed;
};

std::vector<Step> Steps(const std::vector<demorun::FrameLine>& lines) {
    std::vector<Step> out;
    for (const demorun::FrameLine& l : lines) {
        const size_t at = l.text.find("freefall t ");
        if (at == std::string::npos) continue;
        Step s{l.frame, 0, 0, 0, 0};
        if (std::sscanf(l.text.c_str() + at, "freefall t %f off %f %f speed %f", &s.t, &s.x, &s.y, &s.speed) == 4) out.push_back(s);
    }
    return out;
}

int FirstAfter(const std::vector<demorun::FrameLine>& lines, const std::string& what, int from = -1) {
    for (const demorun::FrameLine& l : lines) {
        if (l.frame > from && l.text.find(what) != std::string::npos) return l.frame;
    }
    return -1;
}

TEST(GameHeroShaftRun, TheHeroFallsSteersBoostsAndStandsAgainAtTheBottom) {
    testsupport::TestTempDir dir("game-hero-shaft");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-freefall.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 600), "--log", "hero,heroobj,cameraview"},
                                                       dir.Path() + "/png", kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);

    // The intro, then the free fall proper.
    const int intro = FirstAfter(lines, "-> 88");
    ASSERT_GT(intro, 0) << log.substr(0, 4000);
    const int idle = FirstAfter(lines, "88 -> 85", intro);
    ASSERT_GT(idle, intro);
    EXPECT_NEAR(idle - intro, 60, 3);  // the 2 s speed ramp
    const std::vector<Step> steps = Steps(lines);
    ASSERT_GT(steps.size(), 100u);
    EXPECT_NEAR(steps.front().speed, 0.3f * heroshaft::kNodeSpeeds[0], 0.5f);

    // The stick held right (script frames 110..140): one lane over, and it stays there.
    const int release = offset + 140;
    float lastX = 0.0f;
    for (const Step& s : steps) {
        EXPECT_LE(std::fabs(s.x), heroshaft::kExtent) << s.frame;
        EXPECT_LE(std::fabs(s.y), heroshaft::kExtent) << s.frame;
        if (s.frame >= release + 45) EXPECT_NEAR(s.x, heroshaft::kGridSpacing, 0.3f) << s.frame;
        lastX = s.x;
    }
    EXPECT_NEAR(lastX, heroshaft::kGridSpacing, 0.3f);

    // The boost: 86, the node speed plus the block's 10 at its end.
    const int boost = FirstAfter(lines, "-> 86");
    const int boostEnd = FirstAfter(lines, "86 -> 85", boost);
    ASSERT_GT(boost, 0);
    ASSERT_GT(boostEnd, boost);
    float top = 0.0f;
    for (const Step& s : steps) {
        if (s.frame >= boost && s.frame <= boostEnd) top = std::fmax(top, s.speed);
    }
    EXPECT_NEAR(top, heroshaft::kNodeSpeeds[1] + heroshaft::kBoost, 1.0f);

    // The crates on their spline across the shaft.
    const arena::Area* a = arena::FindArea("HeroShaft");
    ASSERT_NE(a, nullptr);
    int onSpline = 0;
    for (const demorun::FrameLine& l : lines) {
        const size_t at = l.text.find("FlyingCar ");
        float x = 0, y = 0, z = 0;
        if (at == std::string::npos || l.text.find(" at ", at) == std::string::npos) continue;
        if (std::sscanf(l.text.c_str() + l.text.find(" at ", at), " at %f %f %f", &x, &y, &z) != 3) continue;
        const bool across = std::fabs(x - (a->startX + heroshaft::kShaftEast)) <= 3.0f && std::fabs(y - heroshaft::kCarsY) < 0.01f &&
                            std::fabs(z - (a->startZ + heroshaft::kShaftAhead)) <= heroshaft::kShaftHalf + 0.01f;
        onSpline += across;
        EXPECT_TRUE(across) << l.text;
    }
    EXPECT_GE(onSpline, 5);

    // The view: every 15th frame of the fall the hero shows in the middle third of the picture.
    int views = 0;
    size_t pos = 0;
    while ((pos = log.find("[cameraview]", pos)) != std::string::npos) {
        const size_t eol = log.find('\n', pos);
        demorun::CameraViewLine v;
        const bool ok = demorun::ParseCameraViewLine(log.substr(pos, eol - pos), v, true);
        pos = eol;
        // From the intro's end: the run camera standing in for the fall's own needs the intro to
        // catch up with the hero put at the top of the shaft.
        if (!ok || int(v.frame) <= idle || int(v.frame) >= FirstAfter(lines, "freefall end") || v.frame % 15 != 0) continue;
        int x = 0, y = 0;
        ASSERT_TRUE(demorun::ProjectToPicture(v, v.hero, &x, &y)) << v.frame;
        EXPECT_GE(x, 400 / 3) << v.frame;
        EXPECT_LE(x, 2 * 400 / 3) << v.frame;
        EXPECT_GE(y, 0) << v.frame;
        EXPECT_LT(y, 240) << v.frame;
        ++views;
    }
    EXPECT_GE(views, 10);

    // Seen: the banded walls scroll by, so every sampled picture of the fall differs from the
    // one before in at least a fifth of its pixels (the far end of the shaft in the middle and
    // the HUD bars stay as they are).
    if (demorun::kChecksPictures) {
        const int fallEnd = FirstAfter(lines, "freefall end");
        const int first = (intro / kPngEvery + 2) * kPngEvery;
        int pictures = 0;
        for (int f = first; f + kPngEvery < fallEnd; f += kPngEvery) {
            const int changed = demorun::PictureChange(dir.Path() + "/png", f, f + kPngEvery, 0, 399, 0, 239);
            ASSERT_GE(changed, 0) << f;
            EXPECT_GE(changed, 400 * 240 / 5) << f;
            ++pictures;
        }
        EXPECT_GE(pictures, 10);
    }

    // The end: the spline's end, the respawn at ShaftBottom, Idle within 2 s.
    const int end = FirstAfter(lines, "freefall end");
    ASSERT_GT(end, boostEnd);
    EXPECT_GE(steps.back().t, 0.99f);
    const int respawn = FirstAfter(lines, "respawn at ", end - 1);
    ASSERT_GE(respawn, end);
    const int stand = FirstAfter(lines, "-> 4", respawn - 1);
    ASSERT_GT(stand, 0);
    EXPECT_LE(stand - end, 60);
    float rx = 0, ry = 0, rz = 0;
    for (const demorun::FrameLine& l : lines) {
        const size_t at = l.text.find("VK3150 respawn at ");
        if (at != std::string::npos && l.frame >= end) {
            std::sscanf(l.text.c_str() + at, "VK3150 respawn at %f %f %f", &rx, &ry, &rz);
            break;
        }
    }
    EXPECT_NEAR(rx, a->startX, 0.1f);
    EXPECT_NEAR(rz, a->startZ + heroshaft::kBottomZ + 0.5f, 0.1f);
}

}  // namespace heroshaftrun
