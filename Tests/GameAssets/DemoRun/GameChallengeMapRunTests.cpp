// The challenge map from the front end (the front-end ROM): on a save where challenge 1 is won by
// the challenge run, MAP on the main menu opens the hub on the node map, the stick moves the
// selection right and then up onto challenge 1, and A starts its level in challenge mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/FrontEndRunChecks.h"

namespace {

// Bright (text) pixels of the lower screen's details band in a picture; -1 when it cannot be read.
int DetailsTextPixels(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-lower.png", frame);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h) || w != 320 || h != 240) return -1;
    int n = 0;
    for (uint32_t y = 66; y < 168; ++y) {
        for (uint32_t x = 16; x < 304; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            if (p[0] > 180 && p[1] > 180 && p[2] > 180) ++n;
        }
    }
    return n;
}

TEST(GameChallengeMapRun, TheMapOpensMovesByTheStickAndStartsChallengeOneInChallengeMode) {
    testsupport::TestTempDir dir("game-challenge-map");
    const std::string save = dir.Path() + "/save";
    ASSERT_TRUE(frontrun::ChallengeSave(save));

    const std::string rom = VK_TEST_FRONT_END_DIR;
    ASSERT_TRUE(demorun::RunGame(rom,
                                 {"--frame-clock", "--save", save, "--input", rom + "/Input/challenge-map.txt", "--frames",
                                  "1900", "--log", "challenge,frontend,level", "--png", dir.Path() + "/png", "--png-every",
                                  "30"},
                                 dir.Path() + "/map.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/map.txt");
    const int open = demorun::FrameOf(log, "map open screen 0");
    ASSERT_GT(open, 0) << log;
    // The demo map: package 12 first, package 7 to its right, challenge 1 above package 7.
    const int right = demorun::FrameOf(log, "map node 1 select");
    const int up = demorun::FrameOf(log, "map node 2 select");
    EXPECT_GT(right, open) << log;
    EXPECT_GT(up, right) << log;
    const int start = demorun::FrameOf(log, "map start 1 level 90");
    EXPECT_GT(start, up) << log;
    EXPECT_GT(demorun::FrameOf(log, "map close 254"), up) << log;
    const size_t activated = log.find("[level] activated 10 ", log.find("map start 1 level 90"));
    EXPECT_NE(activated, std::string::npos) << log;

    if (!demorun::kChecksPictures) return;
    // Challenge 1's details come up on the lower screen half a second after it is selected.
    const int shownAt = (up + 45) / 30 * 30;
    ASSERT_LT(shownAt, start);
    EXPECT_GT(DetailsTextPixels(dir.Path() + "/png", shownAt), 200) << "the details' texts";
    EXPECT_LT(DetailsTextPixels(dir.Path() + "/png", (open + 40) / 30 * 30), 20) << "no details before a selection";
}

}  // namespace
