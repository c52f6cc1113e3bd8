// The game ROM's ledge demo (area HeroLedge, input hero-ledge.txt): the zip to the node near the
// beam's start, LedgeRun along the beam's top with the stick held ahead, off its far end; the
// hero's camera frames it on the beam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

namespace {

// The beam (the demo data's): its line x 332, its top 4 m up, from z 8 to 16.
constexpr float kBeamX = 332.0f, kBeamTop = 4.0f, kBeamEnd = 16.0f;

}  // namespace

TEST(GameHeroLedgeRun, ZipOntoTheBeamRunItsLengthAndOff) {
    testsupport::TestTempDir dir("game-hero-ledge");
    const demorun::HeroRun run = demorun::RunHeroScript({"hero-ledge.txt", 300, "hero,heroframe,cameraview"}, dir.Path());
    ASSERT_TRUE(run.ok);
    // Every landing keeps the feet on the floor (y 0), none sinks into it.
    const std::vector<int> sunk = demorun::FramesSunkIntoFloor(run.log);
    EXPECT_TRUE(sunk.empty()) << sunk.size() << " frames below the floor, the first F" << (sunk.empty() ? -1 : sunk.front());
    // The zip, then LedgeRun with its ledge line, then Run or Fall at the far end.
    const int zip = run.Find("-> 40");
    ASSERT_GE(zip, 0) << run.log;
    const int onLedge = run.Find("-> 77", size_t(zip));
    ASSERT_GT(onLedge, zip);
    EXPECT_GE(run.Find("ledge BeamLedge dist ", size_t(zip)), 0);
    const int start = run.FrameAt(onLedge);
    int off = -1;
    for (size_t i = size_t(onLedge) + 1; i < run.lines.size() && off < 0; ++i) {
        const std::string& text = run.lines[i].text;
        if (text.find("state 77 -> 5") != std::string::npos || text.find("state 77 -> 13") != std::string::npos) off = int(i);
    }
    ASSERT_GT(off, onLedge) << "the hero leaves the beam at its end";
    const int end = run.FrameAt(off);
    // On the beam: the height on its top, no drift off its line, the length covered.
    float minZ = 1e9f, maxZ = -1e9f;
    int frames = 0;
    for (const demorun::HeroFrameLine& h : run.frames) {
        if (h.state != 77) continue;
        EXPECT_NEAR(h.pos[1], kBeamTop, 0.05f) << "F" << h.frame;
        EXPECT_LE(std::fabs(h.pos[0] - kBeamX), 0.05f) << "F" << h.frame;
        minZ = std::min(minZ, h.pos[2]);
        maxZ = std::max(maxZ, h.pos[2]);
        ++frames;
    }
    EXPECT_GT(frames, 20);
    EXPECT_GE(maxZ - minZ, 7.5f);
    EXPECT_NEAR(maxZ, kBeamEnd, 0.1f) << "left at the far end";
    // Seen: on every 15th frame of the beam run the camera has the hero 2 to 10 m away inside
    // half its field of view.
    int checked = 0;
    for (const demorun::CameraViewLine& view : run.views) {
        const int f = int(view.frame);
        if (f < start || f > end || (f - start) % 15 != 0) continue;
        const demorun::HeroSight s = demorun::HeroSightOf(view);
        EXPECT_TRUE(demorun::HeroInView(view)) << "F" << f << ": " << s.distance << " m, " << s.angle << " rad";
        ++checked;
    }
    EXPECT_GE(checked, 2);
}
