// The game ROM's guidance demo (area Guidance, input guidance.txt): GoalPad slides the goal banner
// in, away after 5 s and back 6 s later, and switches the beacon's waypoint on; HurtPad's hard hit
// takes 80 health and the low-health reminder shows its prompt for 4 s of game time; HintPad
// shows the tutorial hint once in the modal text window, which pauses the game until A closes it;
// NotePad shows the beacon's note for 2 s; CostumePad dresses the hero, and the mannequin ahead (a
// figure of the hero's model), in the blue costume. The pictures show the banner, the prompt's
// text, the hint's panel and the two figures' colour.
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

// Pixels of a colour class on a screen ("lower", "upper-left") of the picture taken at or after
// `frame` (-1 when it is missing), in the columns from `left` to `right` (fractions of the width).
template <class Pred>
int Pixels(const std::string& dir, const char* screen, int frame, Pred is, float left = 0.0f, float right = 1.0f) {
    const int taken = (frame + kGuidancePngEvery - 1) / kGuidancePngEvery * kGuidancePngEvery;
    char name[80];
    std::snprintf(name, sizeof name, "/frame%06d-%s.png", taken, screen);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    const size_t x0 = size_t(left * float(w)), x1 = size_t(right * float(w));
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const size_t x = (i / 3) % w;
        if (x >= x0 && x < x1) n += is(rgb[i], rgb[i + 1], rgb[i + 2]) ? 1 : 0;
    }
    return n;
}

// The hint window's blue panel.
bool Panel(int r, int g, int b) { return b > 120 && b > r + 60 && b > g + 30; }
// The goal banner's dark red card.
bool Banner(int r, int g, int b) { return r >= 110 && r <= 170 && g < 50 && b < 50; }
// The prompt's light text colour (230, 220, 220).
bool PromptText(int r, int g, int b) { return r >= 222 && r <= 238 && g >= 212 && g <= 228 && b >= 212 && b <= 228; }
// The lit figures: the hero's own red look and the blue costume.
bool FigureRed(int r, int g, int b) { return r > 45 && r > g + 30 && r > b + 30; }
bool FigureBlue(int r, int g, int b) { return b > 45 && b > r + 30 && b > g + 30 && r < 100; }  // not the pale sky

}  // namespace

TEST(GameGuidanceRun, GoalBannerHardHitHintNoteAndCostume) {
    testsupport::TestTempDir dir("game-guidance");
    const std::string err = dir.Path() + "/log.txt";
    const std::string png = dir.Path() + "/png";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/guidance.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 660), "--log",
                                                        "gamehud,trigger,health,reminder,costume"},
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
    // The goal banner: in for 5 s, away for 6 s, in again; the beacon's waypoint on.
    const int goalPad = FirstFrame(log, "trigger GoalPad enter");
    ASSERT_GE(goalPad, 0) << log;
    const int active = FirstFrame(log, "goal Active"), timedOut = FirstFrame(log, "goal TimedOut");
    EXPECT_NEAR(active, goalPad, 2) << log;
    EXPECT_NEAR(timedOut - active, 150, 2) << log;
    EXPECT_NEAR(demorun::FrameOf(log, "goal Active", 1) - timedOut, 180, 2) << log;
    EXPECT_GE(FirstFrame(log, "waypoint Beacon on"), goalPad) << log;
    // The beacon's note for 2 s.
    const int note = FirstFrame(log, "debugtext BeaconNote show");
    ASSERT_GE(note, 0) << log;
    EXPECT_NEAR(FirstFrame(log, "debugtext BeaconNote hide") - note, 60, 2) << log;
    // The blue costume, level 4 before any checkpoint, and the hero and the mannequin dressed in
    // it.
    const int blue = FirstFrame(log, "universe 0 costume 2 level 4");
    ASSERT_GE(blue, 0) << log;
    // Both are dressed at the yard's start (the default costume, the hero's own look) and again
    // in the new costume.
    int applies = 0;
    FirstFrame(log, "apply Mannequin slot 0", &applies);
    const int dressed = demorun::FrameOf(log, "apply Mannequin slot 0", applies - 1);
    EXPECT_NEAR(dressed, blue, 2) << log;
    FirstFrame(log, "apply Hero slot 0", &applies);
    EXPECT_NEAR(demorun::FrameOf(log, "apply Hero slot 0", applies - 1), blue, 2) << log;
    if (!demorun::kChecksPictures) return;  // the sanitizer builds write no pictures
    const int up = Pixels(png, "lower", shown + 30, Panel), gone = Pixels(png, "lower", closed + 30, Panel);
    std::printf("panel pixels: %d while the hint is up, %d after\n", up, gone);
    ASSERT_GE(up, 0);
    ASSERT_GE(gone, 0);
    EXPECT_GE(up - gone, 20000) << "the window's panel covers most of the lower screen";
    const int bannerIn = Pixels(png, "upper-left", active + 30, Banner);
    const int bannerOut = Pixels(png, "upper-left", timedOut + 30, Banner);
    std::printf("banner pixels: %d in, %d away\n", bannerIn, bannerOut);
    EXPECT_GE(bannerIn - bannerOut, 150);
    const int promptIn = Pixels(png, "upper-left", prompt + 15, PromptText);
    const int promptOut = Pixels(png, "upper-left", promptGone + 15, PromptText);
    std::printf("prompt text pixels: %d shown, %d hidden\n", promptIn, promptOut);
    EXPECT_GE(promptIn - promptOut, 60);
    // The middle half of the screen, where the hero and the mannequin stand (clear of the goal
    // banner at the left edge): red turns blue.
    const int before = dressed - 2 * kGuidancePngEvery, after = dressed + 30;
    const int redBefore = Pixels(png, "upper-left", before, FigureRed, 0.25f, 0.75f);
    const int redAfter = Pixels(png, "upper-left", after, FigureRed, 0.25f, 0.75f);
    const int blueBefore = Pixels(png, "upper-left", before, FigureBlue, 0.25f, 0.75f);
    const int blueAfter = Pixels(png, "upper-left", after, FigureBlue, 0.25f, 0.75f);
    std::printf("hero and mannequin: red %d -> %d, blue %d -> %d\n", redBefore, redAfter, blueBefore, blueAfter);
    EXPECT_GE(blueAfter - blueBefore, 100);
    EXPECT_GE(redBefore - redAfter, 100);
}
