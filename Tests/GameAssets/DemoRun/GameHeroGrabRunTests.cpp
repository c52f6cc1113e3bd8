// The game ROM's grab demo (area HeroGrab, input hero-grab.txt): the jump held under the swing
// point turns into the web climb, which rises 3 m and falls; back on the yard the web grab takes
// GrabCrate, the hero pulls it in, kicks it and throws it, and the crate's flight is logged.
// Seen: before the climb the crates on the yard 12 to 25 m ahead stand out from the floor round
// them (the lens's fog thickens with distance and leaves them their own colour).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kGrabPngEvery = 10;

// Pixels of the upper screen's picture of a frame between the yard's far edge and the hero's
// head (rows 75 to 100, x 150 to 250, where the crates ahead stand) that stand out from the
// floor at the left of the same row; -1 when the picture is missing.
int GrabYardContrast(const std::string& dir, int frame) { return demorun::PictureContrast(dir, frame, 150, 250, 75, 100, 60); }

}  // namespace

TEST(GameHeroGrabRun, WebClimbThenGrabKickAndThrowAtTheDummy) {
    testsupport::TestTempDir dir("game-hero-grab");
    const demorun::HeroRun run = demorun::RunHeroScript(
        {"hero-grab.txt", 480, "hero,heroframe", demorun::WithPictures({}, dir.Path() + "/grab", kGrabPngEvery)},
        dir.Path());
    ASSERT_TRUE(run.ok);
    // Every landing keeps the feet on the floor (y 0), none sinks into it.
    const std::vector<int> sunk = demorun::FramesSunkIntoFloor(run.log);
    EXPECT_TRUE(sunk.empty()) << sunk.size() << " frames below the floor, the first F" << (sunk.empty() ? -1 : sunk.front());
    const std::vector<demorun::HeroLogLine>& lines = run.lines;
    // Before the climb, standing still on the yard: the crates ahead show (a few hundred pixels;
    // none when distance fog swallows them and the floor alike).
    if (demorun::kChecksPictures) {
        EXPECT_GE(GrabYardContrast(dir.Path() + "/grab", (run.offset + 130) / kGrabPngEvery * kGrabPngEvery), 150);
    }
    // The climb: WebClimb, then Fall, with a rise of 3.0 ± 0.2 m while climbing.
    const int climb = run.Find("-> 44");
    ASSERT_GE(climb, 0) << run.log;
    const int fall = run.Find("-> 13", size_t(climb));
    ASSERT_GT(fall, climb);
    float climbLow = 1e9f, climbHigh = -1e9f;
    for (const demorun::HeroFrameLine& h : run.frames) {
        if (h.state != 44) continue;
        climbLow = std::fmin(climbLow, h.pos[1]);
        climbHigh = std::fmax(climbHigh, h.pos[1]);
    }
    EXPECT_NEAR(climbHigh - climbLow, 3.0f, 0.2f);
    // The grab, the throw state, the kick in and the kick, in that order, then the throw line.
    const int grab = run.Find("-> 62", size_t(fall));
    ASSERT_GT(grab, fall) << run.log;
    const int thr = run.Find("-> 63", size_t(grab));
    const int kickIn = run.Find("-> 65", size_t(thr < 0 ? grab : thr));
    const int kick = run.Find("-> 66", size_t(kickIn < 0 ? grab : kickIn));
    ASSERT_GT(thr, grab);
    ASSERT_GT(kickIn, thr);
    ASSERT_GT(kick, kickIn);
    EXPECT_GE(run.Find("grab GrabCrate ratio"), 0);
    const int thrown = run.Find("throw GrabCrate speed", size_t(kick));
    ASSERT_GT(thrown, kick) << run.log;
    float speed = 0.0f, v[3] = {};
    char target[64] = {};
    const size_t at = lines[size_t(thrown)].text.find("throw GrabCrate");
    ASSERT_EQ(std::sscanf(lines[size_t(thrown)].text.c_str() + at, "throw GrabCrate speed %f v %f %f %f target %63s", &speed,
                          &v[0], &v[1], &v[2], target),
              5);
    EXPECT_GE(speed, 12.0f);
    EXPECT_LE(speed, 20.0f);
    EXPECT_STREQ(target, "GrabDummy");
    EXPECT_GT(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f);
    // The hero's position at the grab; the dummy's position at the throw.
    float grabPos[3] = {};
    for (size_t i = size_t(grab); i < lines.size(); ++i) {
        demorun::HeroFrameLine h;
        if (!demorun::ParseHeroFrameLine(lines[i].text, h)) continue;
        for (int k = 0; k < 3; ++k) grabPos[k] = h.pos[k];
        break;
    }
    const int dummyLine = run.Find("dummy at", size_t(thrown));
    ASSERT_GT(dummyLine, thrown);
    float dummy[3] = {};
    const size_t dat = lines[size_t(dummyLine)].text.find("dummy at");
    ASSERT_EQ(std::sscanf(lines[size_t(dummyLine)].text.c_str() + dat, "dummy at %f %f %f", &dummy[0], &dummy[1], &dummy[2]), 3);
    float toward[2] = {dummy[0] - grabPos[0], dummy[2] - grabPos[2]};
    const float len = std::sqrt(toward[0] * toward[0] + toward[1] * toward[1]);
    ASSERT_GT(len, 1.0f);
    toward[0] /= len, toward[1] /= len;
    // For 1 s after the throw the crate's flight is logged: it gets 6 m and more from the grab
    // point toward the dummy, rises above the hero's head, never sinks into the floor and ends
    // within 2 m of the dummy.
    int positions = 0;
    float farthest = -1e9f, lowest = 1e9f, highest = -1e9f, last[3] = {};
    for (size_t i = size_t(thrown); i < lines.size(); ++i) {
        const size_t p = lines[i].text.find("thrown GrabCrate at");
        if (p == std::string::npos) continue;
        float c[3] = {};
        if (std::sscanf(lines[i].text.c_str() + p, "thrown GrabCrate at %f %f %f", &c[0], &c[1], &c[2]) != 3) continue;
        ++positions;
        farthest = std::fmax(farthest, (c[0] - grabPos[0]) * toward[0] + (c[2] - grabPos[2]) * toward[1]);
        lowest = std::fmin(lowest, c[1]);
        highest = std::fmax(highest, c[1]);
        for (int k = 0; k < 3; ++k) last[k] = c[k];
    }
    EXPECT_GE(positions, 25);
    EXPECT_GE(farthest, 6.0f);
    EXPECT_GE(lowest, -0.05f) << run.log;
    EXPECT_GE(highest, 1.5f);
    EXPECT_LE(std::hypot(last[0] - dummy[0], last[2] - dummy[2]), 2.0f);
}
