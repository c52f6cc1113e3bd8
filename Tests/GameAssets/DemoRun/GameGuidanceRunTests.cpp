// The game ROM's guidance demo (area Guidance, input guidance.txt): HurtPad's hard hit takes 80
// health and the low-health reminder shows its prompt for 4 s of game time; HintPad shows the tutorial hint once in the modal text window, which pauses the game
// until A closes it; the lower screen shows the window's panel while the hint is up and not after.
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

constexpr int kGuidancePngEvery = 3;
constexpr int kGuidanceAPress = 232;  // guidance.txt's A, after the offset

// The frame of the first line holding `text` ("[channel] F<frame> ..."), -1 none; `count` gets
// the number of such lines.
int FirstFrame(const std::string& log, const std::string& text, int* count = nullptr) {
    std::istringstream in(log);
    std::string line;
    int first = -1, n = 0;
    while (std::getline(in, line)) {
        if (line.find(text) == std::string::npos) continue;
        const size_t at = line.find("] F");
        if (at == std::string::npos) continue;
        if (n++ == 0) first = std::atoi(line.c_str() + at + 3);
    }
    if (count != nullptr) *count = n;
    return first;
}

// Pixels of the window's blue panel on the lower screen of the picture taken at or after `frame`
// (-1 when it is missing).
int PanelPixels(const std::string& dir, int frame) {
    const int taken = (frame + kGuidancePngEvery - 1) / kGuidancePngEvery * kGuidancePngEvery;
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-lower.png", taken);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        n += (b > 120 && b > r + 60 && b > g + 30) ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST(GameGuidanceRun, AHardHitAndAHintThatWaitsForA) {
    testsupport::TestTempDir dir("game-guidance");
    const std::string err = dir.Path() + "/log.txt";
    const std::string png = dir.Path() + "/png";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/guidance.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 320), "--log",
                                                        "gamehud,trigger,health,reminder"},
                                                       png, kGuidancePngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    int n = 0;
    const int hit = FirstFrame(log, "trigger HurtPad hit 2 effect 1 damage 80", &n);
    EXPECT_EQ(n, 1) << log;
    EXPECT_EQ(FirstFrame(log, "damage 80 ->"), hit) << log;
    EXPECT_EQ(FirstFrame(log, "reminder 13 count 1"), hit) << log;
    const int prompt = FirstFrame(log, "show 13"), promptGone = FirstFrame(log, "hide 13");
    EXPECT_NEAR(prompt, hit, 3);
    const int shown = FirstFrame(log, "hint show A TIP", &n);
    EXPECT_EQ(n, 1) << "shown once\n" << log;
    EXPECT_GT(shown, hit);
    const int closed = FirstFrame(log, "hint closed A TIP", &n);
    EXPECT_EQ(n, 1) << log;
    EXPECT_NEAR(closed, offset + kGuidanceAPress, 3) << "closed by the A press";
    // The hint's window pauses the game, and the prompt's 4 s with it.
    EXPECT_GT(promptGone, closed);
    EXPECT_NEAR(promptGone - prompt - (closed - shown), 120, 6) << log;
    if (!demorun::kChecksPictures) return;  // the sanitizer builds write no pictures
    const int up = PanelPixels(png, shown + 30), gone = PanelPixels(png, closed + 30);
    std::printf("panel pixels: %d while the hint is up, %d after\n", up, gone);
    ASSERT_GE(up, 0);
    ASSERT_GE(gone, 0);
    EXPECT_GE(up - gone, 20000) << "the window's panel covers most of the lower screen";
}
