// The game ROM's walk: when the hero reaches the fountain the transition screen fades both
// screens to black and back, the hero is put back at its start behind it, and the half-covered
// picture matches its golden image; the lower screen shows the button help bar.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Support/TestTempDir.h"

namespace {

// Every game script begins with the start-up prefix (logos, legal page, start screen, the
// level's loading screen): the walk's own frames come after it, from the script's offset.
int PrefixFrames() {
    static const int frames = demorun::ScriptOffset(std::string(VK_TEST_GAME_DIR) + "/Input/walk.txt");
    return frames;
}
int TransitionFrames() { return PrefixFrames() + 100; }

// Runs vk3380 on the game ROM with the walk script, a PNG of every frame and the gamehud
// channel's lines in dir/log.txt; true when it exits with status 0.
bool GameWalkRun(const std::string& dir) {
    const std::string game = std::string(VK_TEST_BIN_DIR) + "/vk3380";
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/walk.txt";
    const std::string save = dir + "/save", png = dir + "/png", log = dir + "/log.txt";
    const std::string frames = std::to_string(TransitionFrames());
    const pid_t child = fork();
    if (child == 0) {
        if (FILE* out = std::freopen(log.c_str(), "w", stdout)) (void)out;
        if (FILE* err = std::freopen(log.c_str(), "a", stderr)) (void)err;
        execl(game.c_str(), "vk3380", "--rom", VK_TEST_GAME_DIR, "--frame-clock", "--save", save.c_str(), "--input",
              input.c_str(), "--frames", frames.c_str(), "--png", png.c_str(), "--png-every", "1", "--log",
              "gamehud", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FramePng(const std::string& dir, int frame, const char* screen = "upper-left") {
    char name[64];
    std::snprintf(name, sizeof name, "/png/frame%06d-%s.png", frame, screen);
    return dir + name;
}

// Mean of the RGB components of a screen's picture of a frame (-1 when unreadable).
double MeanBrightness(const std::string& dir, int frame, const char* screen = "upper-left") {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(FramePng(dir, frame, screen), rgb, w, h) || rgb.empty()) return -1.0;
    double sum = 0.0;
    for (uint8_t c : rgb) sum += c;
    return sum / double(rgb.size());
}

TEST(GameTransitionRun, TheFountainDarkensTheUpperScreenAndClearsItAgain) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "pictures are compared in the normal build";
#endif
    testsupport::TestTempDir dir("game-transition");
    ASSERT_TRUE(GameWalkRun(dir.Path()));
    std::ifstream in(dir.Path() + "/log.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t covered = 0;
    for (size_t at = log.find("covered -> Hero\n"); at != std::string::npos; at = log.find("covered -> Hero\n", at + 1)) {
        ++covered;
    }
    EXPECT_EQ(covered, 1u) << log;

    // The first frame that darkens, the brightness just before it, the darkest and the last.
    std::vector<double> mean;
    for (int f = PrefixFrames() + 10; f < TransitionFrames() - 1; ++f) {
        mean.push_back(MeanBrightness(dir.Path(), f));
        ASSERT_GE(mean.back(), 0.0) << "frame " << f << " unreadable";
    }
    int first = -1;
    for (size_t i = 1; i < mean.size() && first < 0; ++i) {
        if (mean[i] < mean[i - 1] * 0.9) first = int(i);
    }
    ASSERT_GT(first, 0) << "no frame darkens";
    const double before = mean[size_t(first) - 1];
    double darkest = before;
    size_t darkAt = size_t(first);
    for (size_t i = size_t(first); i < mean.size(); ++i) {
        if (mean[i] < darkest) darkest = mean[i], darkAt = i;
    }
    EXPECT_LT(darkest, before * 0.1) << "at frame " << darkAt + PrefixFrames() + 10;
    EXPECT_GE(mean.back(), before * 0.5) << "the screen clears again";
    // Fade-in 0.3 s: the darkest frame comes 9 frames (at 30 a second) after the first.
    EXPECT_EQ(darkAt - size_t(first), 8u);
    // The lower screen goes dark with it (its button help bar too) and clears again.
    const int frameBefore = PrefixFrames() + 10 + first - 1, frameDark = PrefixFrames() + 10 + int(darkAt);
    const double lowerBefore = MeanBrightness(dir.Path(), frameBefore, "lower");
    ASSERT_GT(lowerBefore, 1.0) << "the lower screen's bar before the fade";
    EXPECT_LT(MeanBrightness(dir.Path(), frameDark, "lower"), lowerBefore * 0.1);
    EXPECT_GE(MeanBrightness(dir.Path(), TransitionFrames() - 2, "lower"), lowerBefore * 0.9);

    // Three frames into the fade: the screen half covered, the hero at the fountain's edge (the
    // start-up's length decides on which frame of the run the walk reaches it).
    const int halfCovered = PrefixFrames() + 10 + first + 3;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(testsupport::ReadPngRgb(FramePng(dir.Path(), halfCovered), rgb, w, h));
    const uint32_t off = testsupport::CompareWithGolden(
        testsupport::GoldenPath(__FILE__, "Tests/GameAssets/DemoRun/GameTransitionRunTests.cpp",
                                "game-transition-half-covered-upper-left.png"),
        rgb, w, h, 8);
    EXPECT_LE(off, w * h * 3 / 200) << off << " components differ from the golden";

    // The lower screen just before the fade: the button help bar along its bottom with its light
    // labels (white under the frames' light blue), nothing above it.
    ASSERT_TRUE(testsupport::ReadPngRgb(FramePng(dir.Path(), frameBefore, "lower"), rgb, w, h));
    ASSERT_EQ(w, 320u);
    uint32_t whiteInBar = 0, litAbove = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const bool white = p[0] > 160 && p[1] > 170 && p[2] > 200;
            if (y >= 183 && y < 215 && white) ++whiteInBar;
            if (y >= 40 && y < 170 && (p[0] | p[1] | p[2]) != 0) ++litAbove;
        }
    }
    EXPECT_GT(whiteInBar, 60u) << "the labels";
    EXPECT_EQ(litAbove, 0u) << "nothing above the bar";

    // No gameplay element shows on the lower screen's top rows once the loading screen and its
    // transition have gone (the objective counter, element 29, stays hidden in the arena).
    EXPECT_EQ(log.find("[gamehud] element 29 Visible"), std::string::npos) << log;
    for (int f = PrefixFrames() + 10; f < PrefixFrames() + 20; ++f) {
        ASSERT_TRUE(testsupport::ReadPngRgb(FramePng(dir.Path(), f, "lower"), rgb, w, h)) << "frame " << f;
        int lit = 0;
        for (uint32_t y = 10; y < 30; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                if (p[0] + p[1] + p[2] > 20) ++lit;
            }
        }
        EXPECT_EQ(lit, 0) << "frame " << f;
    }
}

}  // namespace
