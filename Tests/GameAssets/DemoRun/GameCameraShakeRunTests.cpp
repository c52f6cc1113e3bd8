// The game ROM's camera demo: the shake zone's shake moves the lens on the camera holder's bone,
// so the picture itself moves sideways while it runs and is back in place once it stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

struct ShakeGrey {
    std::vector<float> v;
    uint32_t w = 0, h = 0;
};

bool ShakeReadGrey(const std::string& dir, int frame, ShakeGrey& out) {
    char name[64];
    std::snprintf(name, sizeof name, "/png/frame%06d-upper-left.png", frame);
    std::vector<uint8_t> rgb;
    if (!testsupport::ReadPngRgb(dir + name, rgb, out.w, out.h) || rgb.size() != size_t(out.w) * out.h * 3) return false;
    out.v.resize(size_t(out.w) * out.h);
    for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3.0f;
    return true;
}

// The sideways shift (pixels, -8 to 8) that best lays picture b over picture a.
int ShakeBestShift(const ShakeGrey& a, const ShakeGrey& b) {
    constexpr int kMax = 8;
    int best = 0;
    double bestDiff = 1e30;
    for (int s = -kMax; s <= kMax; ++s) {
        double sum = 0.0;
        for (uint32_t y = 0; y < a.h; ++y) {
            for (uint32_t x = kMax; x + kMax < a.w; ++x) sum += std::fabs(a.v[y * a.w + x + s] - b.v[y * a.w + x]);
        }
        if (sum < bestDiff) bestDiff = sum, best = s;
    }
    return best;
}

}  // namespace

TEST(GameCameraShakeRun, TheShakeMovesThePictureSidewaysAndStopsWithIt) {
    testsupport::TestTempDir dir("game-camera-shake");
    const std::string err = dir.Path() + "/log.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures(
                                     {"--frame-clock", "--save", dir.Path() + "/save", "--input",
                                      std::string(VK_TEST_GAME_DIR) + "/Input/camera-blend.txt", "--frames",
                                      std::to_string(demorun::ScriptOffset(std::string(VK_TEST_GAME_DIR) +
                                                                           "/Input/camera-blend.txt") +
                                                     300),
                                      "--log", "camera,cameraview"},
                                     dir.Path() + "/png"),
                                 err));
    std::istringstream in(demorun::FileText(err));
    std::string line;
    int start = -1, stop = -1;
    float peak = 0.0f, after = 0.0f;
    while (std::getline(in, line)) {
        unsigned frame = 0;
        if (std::sscanf(line.c_str(), "[camera] F%u", &frame) == 1) {
            if (line.find("shake 3 mode 0 @5") != std::string::npos) start = int(frame);
            if (line.find("shake stop") != std::string::npos) stop = int(frame);
        }
        const size_t cam = line.find(" cam ");
        if (line.rfind("[cameraview]", 0) == 0 && cam != std::string::npos &&
            std::sscanf(line.c_str(), "[cameraview] F%u", &frame) == 1) {
            const float side = std::strtof(line.c_str() + cam + 5, nullptr);
            if (start >= 0 && stop < 0) peak = std::max(peak, std::fabs(side));
            if (stop >= 0 && int(frame) > stop) after = std::max(after, std::fabs(side));
        }
    }
    ASSERT_GE(start, 0);
    ASSERT_EQ(stop - start, 14);  // 0.5 s
    // The lens reaches about 0.15 m to the side and is back at rest once the shake stopped.
    EXPECT_NEAR(peak, 0.15f, 0.03f);
    EXPECT_EQ(after, 0.0f);
    if (!demorun::kChecksPictures) return;
    // In the pictures: sideways one way and then the other while it runs; after it, still.
    ShakeGrey a, b;
    int most = 0, least = 0;
    for (int f = start; f <= stop + 2; ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(ShakeReadGrey(dir.Path(), f, a));
        ASSERT_TRUE(ShakeReadGrey(dir.Path(), f + 1, b));
        const int s = ShakeBestShift(a, b);
        most = std::max(most, s);
        least = std::min(least, s);
    }
    EXPECT_GE(most, 2);
    EXPECT_LE(least, -2);
    for (int f = stop + 10; f < stop + 14; ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(ShakeReadGrey(dir.Path(), f, a));
        ASSERT_TRUE(ShakeReadGrey(dir.Path(), f + 1, b));
        EXPECT_EQ(ShakeBestShift(a, b), 0);
    }
}
