// The game ROM's wiring demo (area Wiring, input wiring.txt): the pads count the goal up in
// order (WrongPad out of turn), the walk timer runs out before PadC, the beacons' group edges,
// the countdown clock's warning and expiry firing the open relay and its flash, and the button
// post's prompt and press.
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

struct WiringLine {
    int frame = -1;
    std::string text;
};

// The frame a line's own "F<frame>" gives (-1 none).
int WiringFrameOf(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

// The frames of the lines ending in `tail` (after their frame), in order.
std::vector<int> FramesOf(const std::vector<WiringLine>& lines, const std::string& tail) {
    std::vector<int> out;
    for (const WiringLine& l : lines) {
        const size_t space = l.text.find(' ', l.text.find("] F") + 3);
        if (l.frame >= 0 && space != std::string::npos && l.text.substr(space + 1) == tail) out.push_back(l.frame);
    }
    return out;
}

constexpr int kWiringPngEvery = 3;

// The frame of the game script's first line pressing `controls` alone (-1 none; the ROM's
// scripts count their frames from the run's start, the prefix included).
int ScriptFrameOf(const std::string& script, const std::string& controls) {
    std::istringstream in(demorun::FileText(script));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.substr(space + 1) == controls) {
            return std::atoi(line.c_str());
        }
    }
    return -1;
}

// A screen's picture of the nearest frame taken at or after `frame`.
std::string WiringScreenPng(const std::string& dir, int frame, const char* screen) {
    const int taken = (frame + kWiringPngEvery - 1) / kWiringPngEvery * kWiringPngEvery;
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-%s.png", taken, screen);
    return dir + name;
}
std::string UpperPng(const std::string& dir, int frame) { return WiringScreenPng(dir, frame, "upper-left"); }
std::string WiringLowerPng(const std::string& dir, int frame) { return WiringScreenPng(dir, frame, "lower"); }

struct PictureStats {
    int yellow = -1;      // the clock's text: red and green high, blue low
    int green = -1;       // the objective's gem and count: green well above red and blue
    double mean = -1.0;   // mean brightness
    std::vector<uint8_t> rgb;
};

PictureStats Stats(const std::string& png) {
    uint32_t w = 0, h = 0;
    PictureStats s;
    if (!testsupport::ReadPngRgb(png, s.rgb, w, h) || w == 0 || h == 0) return s;
    const std::vector<uint8_t>& rgb = s.rgb;
    s.yellow = s.green = 0;
    double sum = 0.0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        s.yellow += rgb[i] > 200 && rgb[i + 1] > 170 && rgb[i + 2] < 90 ? 1 : 0;
        s.green += rgb[i + 1] > 150 && rgb[i + 1] > rgb[i] + 60 && rgb[i + 1] > rgb[i + 2] + 40 ? 1 : 0;
        sum += (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3.0;
    }
    s.mean = sum / double(size_t(w) * h);
    return s;
}

}  // namespace

TEST(GameWiringRun, PadsSequenceClockFlashBeaconsAndButton) {
    testsupport::TestTempDir dir("game-wiring");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/wiring.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 700),
                                                        "--log", "trigger,gamehud"},
                                                       dir.Path() + "/png", kWiringPngEvery),
                                 err));
    std::vector<WiringLine> lines;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) lines.push_back({WiringFrameOf(line), line});
    }
    const std::string log = demorun::FileText(err);
    auto one = [&lines, &log](const std::string& tail) {
        const std::vector<int> f = FramesOf(lines, tail);
        EXPECT_EQ(f.size(), 1u) << tail << "\n" << log;
        return f.empty() ? -1000 : f[0];
    };
    // The pads once each, in order, each counting, showing and stepping within 2 frames.
    const int a = one("trigger PadA enter"), wrong = one("trigger WrongPad enter"), b = one("trigger PadB enter"),
              c = one("trigger PadC enter");
    EXPECT_LT(a, wrong);
    EXPECT_LT(wrong, b);
    EXPECT_LT(b, c);
    struct Step {
        int pad;
        const char* counter;
        const char* objective;
        const char* sequence;
    };
    const Step steps[] = {{a, "counter GemCounter 1", "objective GemGoal 1/3", "sequence PadOrder step 1"},
                          {b, "counter GemCounter 2", "objective GemGoal 2/3", "sequence PadOrder step 2"},
                          {c, "counter GemCounter 3", "objective GemGoal 3/3", "sequence PadOrder step 3"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.counter);
        EXPECT_LE(std::abs(one(s.counter) - s.pad), 2);
        EXPECT_LE(std::abs(one(s.objective) - s.pad), 2);
        EXPECT_LE(std::abs(one(s.sequence) - s.pad), 2);
    }
    EXPECT_LE(std::abs(one("sequence PadOrder wrong 3 at 1") - wrong), 2);
    // The third count opens the relay (the button's check of the count opens it once more).
    const std::vector<int> opened = FramesOf(lines, "relay ExitRelay open");
    ASSERT_EQ(opened.size(), 2u) << log;
    EXPECT_LE(std::abs(opened[0] - c), 2);
    // The goal hides 2.0 s after the third count; its element (29, whose state lines carry no
    // frame) shows after PadA.
    EXPECT_NEAR(one("objective GemGoal 3/3 hide") - one("objective GemGoal 3/3"), 60, 3);
    const size_t padA = log.find("trigger PadA enter"), goalShown = log.find("[gamehud] element 29 Visible");
    ASSERT_NE(goalShown, std::string::npos) << log;
    EXPECT_LT(padA, goalShown);
    // The walk timer: started with PadA, its event 2 s later, its end at 4 s, no interrupt.
    const int start = one("trigger WalkTimer start");
    EXPECT_LE(std::abs(start - a), 2);
    EXPECT_NEAR(one("trigger WalkTimer event 0.5") - start, 60, 2);
    EXPECT_NEAR(one("trigger WalkTimer end") - start, 120, 2);
    EXPECT_TRUE(FramesOf(lines, "trigger WalkTimer interrupt").empty());
    // The beacons: one group enter with the first, one group leave with the last.
    const int enterL = one("trigger Beacons enter BeaconL"), enterR = one("trigger Beacons enter BeaconR");
    EXPECT_LT(enterL, enterR);
    EXPECT_EQ(one("trigger Beacons group enter"), enterL);
    one("trigger Beacons leave BeaconL");
    EXPECT_EQ(one("trigger Beacons group leave"), one("trigger Beacons leave BeaconR"));
    // The clock: shown with the third step, the warning 3 s later, expired at 6 s, then the
    // open relay fires and the screen flashes.
    const int show = one("timer show 6.00");
    EXPECT_LE(std::abs(show - one("sequence PadOrder step 3")), 2);
    EXPECT_NEAR(one("timer warning") - show, 90, 2);
    const int expired = one("timer expired");
    EXPECT_NEAR(expired - show, 180, 2);
    EXPECT_LE(std::abs(one("relay ExitRelay fire open") - expired), 2);
    EXPECT_LE(std::abs(one("flash 0.20 0.30 0.50") - expired), 2);
    // The button post: its prompt on entering PressZone, X presses it once and checks the count.
    const int press = one("trigger ButtonPost press"), promptOff = one("trigger ButtonPost prompt off");
    const int x = ScriptFrameOf(script, "x");
    ASSERT_GT(x, 0);
    EXPECT_LE(std::abs(press - x), 2);
    EXPECT_LE(std::abs(one("trigger ButtonPost prompt on") - one("trigger PressZone enter")), 2);
    EXPECT_GE(promptOff, press);
    EXPECT_LE(promptOff - press, 2);
    EXPECT_EQ(one("counter GemCounter check 3"), press);
    EXPECT_EQ(opened[1], press);
    if (!demorun::kChecksPictures) return;
    // Seen: the clock's yellow count while it runs (four digits twice the HUD's size) and none
    // after it expired; the flash's hold far brighter than the picture before the relay fired.
    const std::string png = dir.Path() + "/png";
    const PictureStats before = Stats(UpperPng(png, show - 6)), counting = Stats(UpperPng(png, show + 60)),
                       after = Stats(UpperPng(png, expired + 30)), beforeFire = Stats(UpperPng(png, expired - 3)),
                       hold = Stats(UpperPng(png, expired + 9));
    ASSERT_GE(before.yellow, 0);
    EXPECT_GE(counting.yellow, before.yellow + 150);
    // In the middle of the screen during the intro the pulse never draws the digits below their
    // own size.
    EXPECT_GE(Stats(UpperPng(png, show + 10)).yellow, before.yellow + 150);
    EXPECT_LE(after.yellow, before.yellow + 20);
    EXPECT_GE(hold.mean, beforeFire.mean + 60.0);
    // Seen: the objective counter's green gem and count on the lower screen once it has faded in
    // (1.0 s), and its count changing from 1/3 to 2/3.
    const int one3 = one("objective GemGoal 1/3"), two3 = one("objective GemGoal 2/3");
    const PictureStats lowerBefore = Stats(WiringLowerPng(png, a - 3)), lowerOne = Stats(WiringLowerPng(png, one3 + 36)),
                       lowerTwo = Stats(WiringLowerPng(png, two3 + 36));
    ASSERT_GE(lowerBefore.green, 0);
    EXPECT_GE(lowerOne.green, lowerBefore.green + 100);
    EXPECT_NE(lowerOne.rgb, lowerTwo.rgb) << "the count changed";
}
