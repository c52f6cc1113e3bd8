// The game ROM's scripted ferry (area Scripted, input ferry.txt): the call starts the ferry's
// first event, the dock's zone is registered and reached while it plays so the bob follows its
// end without a gap, the boarding zone cuts the bob short, the turn's camera comes on and goes
// at its animation's times, the last event follows the turn and nothing follows it; while the
// ferry's camera is on the upper screen shows its own view, and a second after it went the hero
// camera's again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr int kFerryPngEvery = 3;

using FerryLine = demorun::FrameLine;

// The lines "[channel] F<frame> <text>".
std::vector<FerryLine> FerryLines(const std::string& log) { return demorun::FrameLines(log); }

// The upper screen's picture of the nearest frame taken at or after `frame` (before it, with
// `before`).
std::vector<uint8_t> Upper(const std::string& dir, int frame, bool before = false) {
    const int taken = before ? frame / kFerryPngEvery * kFerryPngEvery
                             : (frame + kFerryPngEvery - 1) / kFerryPngEvery * kFerryPngEvery;
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", taken);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) rgb.clear();
    return rgb;
}

}  // namespace

TEST(GameFerryRun, EventsChainZonesCutShortAndTheFerrysCamera) {
    testsupport::TestTempDir dir("game-ferry");
    const std::string err = dir.Path() + "/log.txt";
    const std::string png = dir.Path() + "/png";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/ferry.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 500),
                                                        "--log", "scripted,trigger"},
                                                       png, kFerryPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<FerryLine> lines = FerryLines(log);
    auto one = [&](const std::string& text) {
        const std::vector<int> f = FramesOf(lines, text);
        EXPECT_EQ(f.size(), 1u) << text << "\n" << log;
        return f.empty() ? -1000 : f[0];
    };
    const int call = one("trigger FerryCall enter");
    const int start0 = one("Ferry event 0 start"), end0 = one("Ferry event 0 end");
    EXPECT_EQ(start0, call);
    const int dockRegistered = one("Ferry zone FerryDock registered"), dock = one("Ferry zone FerryDock entered");
    EXPECT_GE(dockRegistered, start0);
    EXPECT_LT(dock, end0) << "the hero reaches the dock while the ferry comes in";
    EXPECT_EQ(one("Ferry event 1 start"), end0) << "chained without a gap";
    const int board = one("Ferry zone FerryBoard entered"), start2 = one("Ferry event 2 start");
    EXPECT_GT(board, end0) << "while the bob loops";
    EXPECT_EQ(start2, board) << "the bob cut short";
    const int on = one("Ferry camera FerryCam @20 on"), off = one("Ferry camera FerryCam @20 off");
    EXPECT_NEAR(on - start2, 6, 2);    // 0.2 s
    EXPECT_NEAR(off - start2, 54, 2);  // 1.8 s
    const int end2 = one("Ferry event 2 end");
    EXPECT_EQ(one("Ferry event 3 start"), end2);
    const int end3 = one("Ferry event 3 end");
    for (const FerryLine& l : lines) {
        if (l.frame > end3) EXPECT_EQ(l.text.find("Ferry event"), std::string::npos) << l.text;
    }
    // Seen: the ferry's own view while its camera is on (after the cut's blend), the hero
    // camera's again a second after it went.
    if (!demorun::kChecksPictures) return;  // the sanitizer builds write no pictures
    const std::vector<uint8_t> before = Upper(png, start2 - 1, true);
    const std::vector<uint8_t> ferryView = Upper(png, (on + off) / 2);
    const std::vector<uint8_t> after = Upper(png, off + 30);
    const double seen = testsupport::MeanDifference(before, ferryView);
    EXPECT_GE(seen, 10.0);
    const double toHero = testsupport::MeanDifference(after, before), toFerry = testsupport::MeanDifference(after, ferryView);
    EXPECT_GE(toHero, 0.0);
    EXPECT_LT(toHero, toFerry);
    std::printf("ferry view differs by %.1f; a second after: %.1f from the hero's view, %.1f from the ferry's\n", seen,
                toHero, toFerry);
}
