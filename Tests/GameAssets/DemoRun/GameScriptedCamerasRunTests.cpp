// The scripted views in the game ROM (area Cameras4): the colonnade's key-framed spline camera
// passes its three keys 6 m apart with the view at the keys' offsets, and the bell's camera
// moment takes the view for 3 s with its blend and gives it back; every view is level and moves
// smoothly; the bell picture differs from the one before the moment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

using ScriptedView = demorun::CameraViewLine;

float ScriptedRoll(const ScriptedView& v) {
    const float len = std::hypot(v.at[2], v.at[0]);
    if (len < 1e-3f) return 0.0f;
    return std::fabs(std::asin((v.up[0] * v.at[2] - v.up[2] * v.at[0]) / len)) * 57.29578f;
}

double ScriptedPictureDifference(const std::string& dir, unsigned a, unsigned b) {
    std::vector<uint8_t> pa, pb;
    uint32_t w = 0, h = 0, w2 = 0, h2 = 0;
    char na[64], nb[64];
    std::snprintf(na, sizeof na, "/png/frame%06u-upper-left.png", a);
    std::snprintf(nb, sizeof nb, "/png/frame%06u-upper-left.png", b);
    if (!testsupport::ReadPngRgb(dir + na, pa, w, h) || !testsupport::ReadPngRgb(dir + nb, pb, w2, h2) || pa.size() != pb.size()) return -1.0;
    double sum = 0.0;
    for (size_t i = 0; i < pa.size(); ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
    return sum / double(pa.size());
}

}  // namespace

TEST(GameScriptedCamerasRun, ColonnadeKeysAndTheBellMoment) {
    testsupport::TestTempDir dir("game-scripted-cameras");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/camera-scripted.txt";
    const std::string text = demorun::FileText(script);
    const size_t at = text.find("# offset ");
    ASSERT_NE(at, std::string::npos);
    const int offset = std::atoi(text.c_str() + at + 9);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input",
                                                        script, "--frames", std::to_string(offset + 480), "--log",
                                                        "camera,cameraview,trigger,zone,checkpoint,timescale,"
                                                        "gamecutscene,fx"},
                                                       dir.Path() + "/png", 5),
                                 err));
    const std::string log = demorun::FileText(err);
    EXPECT_NE(log.find("ColonnadeCam keys 3 0"), std::string::npos);
    std::istringstream in(log);
    std::string line;
    std::map<unsigned, ScriptedView> views;
    std::vector<std::pair<unsigned, float>> keys;  // frame, s
    std::map<unsigned, bool> cuts;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind("[checkpoint]", 0), std::string::npos);
        EXPECT_EQ(line.rfind("[timescale]", 0), std::string::npos);
        // (The gate's cutscene is prepared with the level; none plays.)
        if (line.find(" prepared") == std::string::npos) EXPECT_EQ(line.rfind("[gamecutscene]", 0), std::string::npos);
        EXPECT_EQ(line.find("FxTimeline"), std::string::npos);
        unsigned frame = 0;
        int key = 0;
        float s = 0.0f;
        if (std::sscanf(line.c_str(), "[camera] F%u ColonnadeCam key %d s %f", &frame, &key, &s) == 3) {
            EXPECT_EQ(key, int(keys.size()));
            keys.push_back({frame, s});
        }
        if (std::sscanf(line.c_str(), "[camera] F%u", &frame) == 1 && line.find(" cut") != std::string::npos) cuts[frame] = true;
        if (line.rfind("[cameraview]", 0) == 0) {
            ScriptedView v;
            ASSERT_TRUE(demorun::ParseCameraViewLine(line, v, true));
            views[v.frame] = v;
        }
    }
    // The keys: 2, 8 and 14 m along the spline that starts 2 m on from the area's start (48, 24).
    const float keyS[3] = {2.0f, 8.0f, 14.0f};
    const float keyOffset[3][3] = {{0.0f, 3.0f, -5.0f}, {3.0f, 2.0f, -4.0f}, {0.0f, 6.0f, -2.0f}};
    ASSERT_EQ(keys.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(views.count(keys[k].first));
        const ScriptedView& v = views[keys[k].first];
        EXPECT_EQ(v.name, "ColonnadeCam");
        if (k > 0) {
            EXPECT_NEAR(v.hero[2] - views[keys[k - 1].first].hero[2], 6.0f, 0.15f);
            EXPECT_EQ(keys[k].first - keys[k - 1].first, 45u);
        }
        const float s = keys[k].second;
        size_t i = 0;
        while (i < 3 && keyS[i] < s) ++i;
        float expected[3];
        for (int c = 0; c < 3; ++c) {
            if (i == 0 || i == 3) {
                expected[c] = keyOffset[i == 0 ? 0 : 2][c];
            } else {
                const float t = (s - keyS[i - 1]) / (keyS[i] - keyS[i - 1]);
                expected[c] = keyOffset[i - 1][c] + (keyOffset[i][c] - keyOffset[i - 1][c]) * t;
            }
        }
        const float spline[3] = {48.0f, 0.0f, 24.0f + 2.0f + s};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(v.pos[c] - spline[c], expected[c], 0.1f) << c;
    }
    // The moment.
    const int reg = demorun::FrameOf(log, "u0 register BellView @12/1");
    const int into = demorun::FrameOf(log, "-> BellView type 2 time 0.80");
    const int inEnd = demorun::FrameOf(log, "transition end BellView");
    const int unreg = demorun::FrameOf(log, "u0 unregister BellView");
    // The hero stands through the moment: the view goes back to his Idle camera (crc 725D658B).
    const int back = demorun::FrameOf(log, "switch BellView -> HeroSlotCam4 type 2 time 0.50");
    // The level's start resets the manager once; the moment's reset is the first one after it.
    int reset = -1;
    for (int n = 0; reset < reg; ++n) {
        reset = demorun::FrameOf(log, "u0 reset", n);
        if (reset < 0) break;
    }
    ASSERT_GE(reg, 0);
    ASSERT_GE(back, 0);
    EXPECT_EQ(into, reg);
    EXPECT_NEAR(inEnd - into, 24, 2);
    EXPECT_NEAR(unreg - reg, 90, 2);
    int backEnd = -1;
    for (int n = 0; backEnd <= back; ++n) {
        backEnd = demorun::FrameOf(log, "transition end HeroSlotCam4", n);
        if (backEnd < 0) break;
    }
    EXPECT_NEAR(backEnd - back, 15, 2);
    EXPECT_GE(reset, reg);
    EXPECT_EQ(demorun::FrameOf(log, "u0 register BellView", 1), -1) << "the second entry registers nothing";
    // The bell picture differs from the one before the moment.
    const unsigned before = unsigned(reg - 1) / 5 * 5, after = unsigned(inEnd + 4) / 5 * 5;
    if (demorun::kChecksPictures) EXPECT_GE(ScriptedPictureDifference(dir.Path(), before, after), 3.0);
    // Every frame level and smooth (no step above 1 m or 20 degrees but on a cut).
    const ScriptedView* previous = nullptr;
    for (const auto& [frame, v] : views) {
        SCOPED_TRACE(frame);
        EXPECT_LT(ScriptedRoll(v), 0.5f);
        if (previous != nullptr && previous->frame + 1 == frame && !cuts.count(frame)) {
            const float step = std::sqrt((v.pos[0] - previous->pos[0]) * (v.pos[0] - previous->pos[0]) +
                                         (v.pos[1] - previous->pos[1]) * (v.pos[1] - previous->pos[1]) +
                                         (v.pos[2] - previous->pos[2]) * (v.pos[2] - previous->pos[2]));
            const float c = v.at[0] * previous->at[0] + v.at[1] * previous->at[1] + v.at[2] * previous->at[2];
            EXPECT_LE(step, 1.0f);
            EXPECT_LE(std::acos(std::fmin(1.0f, c)) * 57.29578f, 20.0f);
        }
        previous = &v;
    }
}
