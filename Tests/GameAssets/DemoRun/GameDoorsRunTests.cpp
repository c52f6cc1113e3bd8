// The game ROM's gated yard (area Doors, input doors.txt), one run: GateLever is offered to the
// hero (contextual type 2) as he stands before it; X puts him under its control (placed before
// it) and pulls it, and as its 1 s pull ends it is On, which opens DoorsGate in the same frame; the gate swings open in 1.5 s, and the hero passes its plane
// only once it is open.
// Seen: the gate's region changes between before it opens and after.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DoorsArea.h"

namespace {

constexpr int kDoorsPngEvery = 3;
constexpr int kDoorsFramesASecond = 30;

// The upper screen's left picture at or before `frame`; empty when missing.
std::vector<uint8_t> PictureAt(const std::string& dir, int frame, uint32_t& w, uint32_t& h) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame / kDoorsPngEvery * kDoorsPngEvery);
    std::vector<uint8_t> rgb;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) rgb.clear();
    return rgb;
}

// The mean absolute difference (0-255) of the region the closed gate fills in the hero's view
// from the lever; -1 when a picture is missing.
double GateRegionDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t w, uint32_t h) {
    if (a.empty() || a.size() != b.size()) return -1.0;
    const uint32_t x0 = w * 41 / 100, x1 = w * 69 / 100, y0 = h * 21 / 100, y1 = h * 50 / 100;
    double sum = 0.0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = 3 * x0; x < 3 * x1; ++x) sum += std::abs(int(a[3 * size_t(y) * w + x]) - int(b[3 * size_t(y) * w + x]));
    }
    return sum / (double(x1 - x0) * (y1 - y0) * 3);
}

}  // namespace

TEST(GameDoorsRun, TheLeverOpensTheGate) {
    testsupport::TestTempDir dir("game-doors");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/doors.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 420),
                                                        "--log", "doors,ctx,hero,heroframe"},
                                                       dir.Path() + "/doors", kDoorsPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);

    const int offered = demorun::FrameOf(log, "prompt type 2");
    const int pulled = demorun::FrameOf(log, "GateLever on hero");
    const int opening = demorun::FrameOf(log, "DoorsGate state 1 -> 2");
    const int open = demorun::FrameOf(log, "DoorsGate state 2 -> 3");
    ASSERT_GE(offered, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_GT(pulled, offered);
    // The press puts the hero under the lever's control; its On takes effect as its 1 s pull
    // ends, and the hero is given back after his animation.
    const int held = demorun::FrameOf(log, "state 4 -> 72");
    ASSERT_GT(held, offered);
    EXPECT_NEAR(pulled - held, doorsarea::kLeverPullTime * kDoorsFramesASecond, 2);
    EXPECT_GT(demorun::FrameOf(log, "state 72 -> 4"), pulled);
    EXPECT_NEAR(opening, pulled, 1);
    EXPECT_NEAR(open - opening, doorsarea::kGateOpenTime * kDoorsFramesASecond, 2);
    EXPECT_EQ(demorun::FramesOf(lines, "GateLever off").size(), 0u);

    const float gateZ = arena::RequireArea("Doors").startZ + doorsarea::kGateAhead;
    EXPECT_GT(demorun::FirstFrameHeroPast(lines, gateZ), open);

    if (!demorun::kChecksPictures) return;
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> closed = PictureAt(dir.Path() + "/doors", opening - 1, w, h);
    const std::vector<uint8_t> opened = PictureAt(dir.Path() + "/doors", open + kDoorsPngEvery, w, h);
    EXPECT_GE(GateRegionDiff(closed, opened, w, h), 10.0);
}
