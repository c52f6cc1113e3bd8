// The game ROM's save demo: a new game auto-saves at checkpoints A and B and saves again on the
// SAVE button, three saves of the 9,364-byte file, each with the saving icon's flip-book up for
// at least a second; the next start continues from the file and the hero respawns at B.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

// Frames of the save run after its start-up.
constexpr int kSaveSteps = 300;
constexpr int kSaveRunEvery = 3;

size_t SaveRunCountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Pixels of the saving icon's ring (its dim and its bright gold) in the upper screen's bottom
// right corner; -1 when the picture cannot be read.
int SavingIconPixels(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/png/frame%06d-upper-left.png", frame);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h) || w != 400 || h != 240) return -1;
    int n = 0;
    for (uint32_t y = 192; y < 226; ++y) {
        for (uint32_t x = 344; x < 384; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const bool bright = p[0] > 230 && p[1] > 200 && p[2] < 120;
            const bool dim = p[0] > 100 && p[0] < 140 && p[1] > 70 && p[1] < 110 && p[2] < 40;
            if (bright || dim) ++n;
        }
    }
    return n;
}

TEST(GameSaveRun, CheckpointsAndTheButtonSaveThreeTimesAndTheNextStartContinuesAtB) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "pictures are measured in the normal build";
#endif
    testsupport::TestTempDir dir("game-save-run");
    const std::string save = dir.Path() + "/save";
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/save.txt";
    const int kSaveFrames = demorun::ScriptOffset(input) + kSaveSteps;
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", save, "--input", input,
                                  "--frames", std::to_string(kSaveFrames), "--png", dir.Path() + "/png", "--png-every",
                                  std::to_string(kSaveRunEvery), "--log", "gamesave,checkpoint"},
                                 dir.Path() + "/save.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/save.txt");
    EXPECT_EQ(SaveRunCountOf(log, "[gamesave] saved slot 0 (9364 bytes)"), 3u) << log;
    EXPECT_EQ(SaveRunCountOf(log, "reached DemoCheckpointA permanent 1"), 1u);
    EXPECT_EQ(SaveRunCountOf(log, "reached DemoCheckpointB permanent 2"), 1u);
    EXPECT_EQ(demorun::FileText(save + "/VK3380_Save.wsv").size(), 9364u);

    // The icon shows three times, each time for at least a second (30 frames), its flip-book
    // turning: the pictures of one showing are not all alike.
    std::vector<int> runs;
    int run = 0;
    for (int f = 10 * kSaveRunEvery; f < kSaveFrames; f += kSaveRunEvery) {
        const int pixels = SavingIconPixels(dir.Path(), f);
        ASSERT_GE(pixels, 0) << "frame " << f;
        if (pixels > 200) {  // (a golden walker's arm passing the corner makes about 100)
            run += kSaveRunEvery;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) runs.push_back(run);
    // The load asked on START shows it too: the three saves are the last three showings.
    ASSERT_GE(runs.size(), 3u);
    for (size_t i = runs.size() - 3; i < runs.size(); ++i) EXPECT_GE(runs[i], 30) << "showing " << i;

    // The next start: CONTINUE, the hero respawns at B.
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", save, "--input",
                                  std::string(VK_TEST_GAME_DIR) + "/Input/continue.txt", "--frames",
                                  std::to_string(demorun::ScriptOffset(std::string(VK_TEST_GAME_DIR) + "/Input/continue.txt") + 100), "--log",
                                  "gamesave,checkpoint,cameraview"},
                                 dir.Path() + "/continue.txt"));
    const std::string next = demorun::FileText(dir.Path() + "/continue.txt");
    EXPECT_EQ(SaveRunCountOf(next, "[gamesave] loaded slot 0"), 1u) << next;
    EXPECT_EQ(SaveRunCountOf(next, "[checkpoint] respawn at DemoCheckpointB"), 1u);
    const size_t last = next.rfind("[cameraview]");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(next.find("hero -2.750 0.000 0.000", last), std::string::npos) << "the hero stands at B";
}

}  // namespace
