// The game ROM's cinema run: the movie's subtitles draw in full (every character a glyph of the
// HUD font, none missing), and the subtitle band of the movie's two lines matches its golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

// The rows of the upper screen the subtitle band covers.
constexpr uint32_t kBandTop = 192, kBandBottom = 232;

// Runs of columns of the band holding text colour (near white), separated by columns without.
uint32_t TextRuns(const std::vector<uint8_t>& rgb, uint32_t w) {
    uint32_t runs = 0;
    bool inRun = false;
    for (uint32_t x = 0; x < w; ++x) {
        bool text = false;
        for (uint32_t y = kBandTop; y < kBandBottom && !text; ++y) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            text = p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
        if (text && !inRun) ++runs;
        inRun = text;
    }
    return runs;
}

}  // namespace

TEST(GameCinemaSubtitleRun, TheMovieSubtitlesDrawInFull) {
    testsupport::TestTempDir dir("game-cinema-subtitle");
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/cinema.txt", err = dir.Path() + "/stderr.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/s", "--input", input,
                                                        "--frames", "560", "--log", "gamehud,text"},
                                                       dir.Path() + "/png", 15),
                                 err));
    const std::string log = demorun::FileText(err);
    EXPECT_EQ(log.find("missing glyph"), std::string::npos) << log;
    const int first = demorun::FrameOf(log, "subtitle movie 0"), second = demorun::FrameOf(log, "subtitle movie 1");
    ASSERT_TRUE(first > 0 && first < 480 && second > 480 && second < 555) << log;
    if (!demorun::kChecksPictures) return;
    // "The courtyard at dusk." and "Press B to skip.": one run per letter but for touching ones.
    for (int frame : {480, 555}) {
        SCOPED_TRACE(frame);
        char name[64];
        std::snprintf(name, sizeof name, "/png/frame%06d-upper-left.png", frame);
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(testsupport::ReadPngRgb(dir.Path() + name, rgb, w, h));
        ASSERT_GE(h, kBandBottom);
        EXPECT_GE(TextRuns(rgb, w), 8u);
        const std::vector<uint8_t> band(rgb.begin() + size_t(kBandTop) * w * 3, rgb.begin() + size_t(kBandBottom) * w * 3);
        std::snprintf(name, sizeof name, "game-cinema-subtitle-%d.png", frame);
        const uint32_t off = testsupport::CompareWithGolden(
            testsupport::GoldenPath(__FILE__, "Tests/GameAssets/DemoRun/GameCinemaSubtitleRunTests.cpp", name), band, w,
            kBandBottom - kBandTop, 8);
        EXPECT_LE(off, w * (kBandBottom - kBandTop) * 3 / 200) << off << " components differ from the golden";
    }
}
