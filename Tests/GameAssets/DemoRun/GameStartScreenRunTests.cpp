// The game ROM's start-up without input: the legal page's panels slide in from the left on the
// lower screen, and the start screen's "PRESS START" pulses there with a period of two seconds
// (its alpha from 0 to 1 and back) until the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

constexpr int kStartRunFrames = 330;
constexpr int kStartRunEvery = 3;

std::string LowerPng(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/png/frame%06d-lower.png", frame);
    return dir + name;
}

struct LowerPicture {
    double mean = -1.0;          // of every component
    double rightColumnMean = 0;  // of the last column's components
    double leftColumnMean = 0;
};

LowerPicture ReadLower(const std::string& dir, int frame) {
    LowerPicture p;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(LowerPng(dir, frame), rgb, w, h) || rgb.empty() || w < 2) return p;
    double sum = 0.0, right = 0.0, left = 0.0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t c = 0; c < 3; ++c) {
            left += rgb[(size_t(y) * w) * 3 + c];
            right += rgb[(size_t(y) * w + w - 1) * 3 + c];
        }
    }
    for (uint8_t c : rgb) sum += c;
    p.mean = sum / double(rgb.size());
    p.leftColumnMean = left / double(h * 3);
    p.rightColumnMean = right / double(h * 3);
    return p;
}

TEST(GameStartScreenRun, TheLegalPageSlidesInAndPressStartPulses) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "pictures are measured in the normal build";
#endif
    testsupport::TestTempDir dir("game-start-screen");
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--frames", std::to_string(kStartRunFrames),
                                  "--png", dir.Path() + "/png", "--png-every", std::to_string(kStartRunEvery)},
                                 dir.Path() + "/err.txt"))
        << demorun::FileText(dir.Path() + "/err.txt");
    std::vector<int> frames;
    std::vector<LowerPicture> pictures;
    for (int f = 10 * kStartRunEvery; f < kStartRunFrames; f += kStartRunEvery) {  // no pictures before frame 10
        frames.push_back(f);
        pictures.push_back(ReadLower(dir.Path(), f));
        ASSERT_GE(pictures.back().mean, 0.0) << "frame " << f << " unreadable";
    }

    // The legal page: its panels fill the lower screen (a dark blue-grey behind the text).
    size_t firstLegal = pictures.size(), lastLegal = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].leftColumnMean > 8.0) {
            if (firstLegal == pictures.size()) firstLegal = i;
            lastLegal = i;
        }
    }
    ASSERT_LT(firstLegal, pictures.size()) << "no legal page";
    // Its first picture: the panels still on their way in from the left, the right edge dark.
    EXPECT_LT(pictures[firstLegal].rightColumnMean, 1.0) << "frame " << frames[firstLegal];
    // The slide takes 0.4 s: by 15 frames later the panels reach the right edge.
    ASSERT_LT(firstLegal + 5, pictures.size());
    EXPECT_GT(pictures[firstLegal + 5].rightColumnMean, 8.0) << "frame " << frames[firstLegal + 5];

    // The start screen follows: only the text is lit, its brightness the pulse's alpha. Over
    // 3.7 s it reaches both ends of the pulse, and its darkest pictures come 2 s apart.
    const size_t start = lastLegal + 2;
    const size_t span = 110 / kStartRunEvery;
    ASSERT_LT(start + span, pictures.size());
    double brightest = 0.0;
    for (size_t i = start; i < start + span; ++i) brightest = std::max(brightest, pictures[i].mean);
    EXPECT_GT(brightest, 1.0) << "the text at full alpha";
    std::vector<size_t> darkest;
    for (size_t i = start + 1; i + 1 < start + span; ++i) {
        if (pictures[i].mean < brightest * 0.05 && pictures[i].mean <= pictures[i - 1].mean &&
            pictures[i].mean <= pictures[i + 1].mean) {
            darkest.push_back(i);
        }
    }
    ASSERT_EQ(darkest.size(), 2u) << "two troughs of the pulse";
    EXPECT_NEAR(double(frames[darkest[1]] - frames[darkest[0]]), 60.0, double(kStartRunEvery));
    // Pictures 15 frames apart (a quarter period) differ: the text is never steady.
    for (size_t i = start; i + 5 < start + span; i += 5) {
        EXPECT_GT(std::abs(pictures[i].mean - pictures[i + 5].mean), brightest * 0.02)
            << "frames " << frames[i] << " and " << frames[i + 5];
    }
}

}  // namespace
