// The gallery from the front end (the front-end ROM), on a save where the challenge run earned
// package 7 and its costume key: EXTRAS on the main menu loads the gallery; COSTUMES opens the
// costume strip, the locked costume 6 is bought with the key and equipped, and Back twice saves
// and returns to the main menu. CONCEPT ART shows pictures in the viewer and pages through the
// unlocked ones; MOVIES plays the courtyard movie full screen; ACTION FIGURES loads a figure,
// whose viewing mode the stick turns and zooms and which turns by itself when left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/FrontEndRunChecks.h"

namespace {

// Bright (text) pixels of the details panel's title and description on the upper screen; -1
// when the picture cannot be read.
int GalleryDetailsText(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h) || w != 400 || h != 240) return -1;
    int n = 0;
    for (uint32_t y = 15; y < 200; ++y) {
        for (uint32_t x = 180; x < 390; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            if (p[0] > 180 && p[1] > 180 && p[2] > 180) ++n;
        }
    }
    return n;
}

TEST(GameGalleryRun, CostumeSixIsBoughtWithTheKeyEquippedAndSaved) {
    testsupport::TestTempDir dir("game-gallery");
    const std::string save = dir.Path() + "/save";
    ASSERT_TRUE(frontrun::ChallengeSave(save));

    const std::string rom = VK_TEST_FRONT_END_DIR;
    ASSERT_TRUE(demorun::RunGame(rom,
                                 {"--frame-clock", "--save", save, "--input", rom + "/Input/gallery-costumes.txt", "--frames",
                                  "1700", "--log", "gallery,frontend,level,gamesave", "--png", dir.Path() + "/png",
                                  "--png-every", "15"},
                                 dir.Path() + "/gallery.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/gallery.txt");
    frontrun::ExpectInOrder(log, {"[level] activated 50", "gallery active", "gallery menu 0", "page costumes open",
                        "costume 6 locked", "costume buy 6 keys 0", "costume equip 6 universe 0",
                        "page costumes closed", "gallery save", "[gamesave] saved slot 0",
                        "front screen active menu 2"});
    EXPECT_NE(log.find("costume 13 hidden"), std::string::npos) << "the hidden costume while locked";
    EXPECT_EQ(log.find("costume 2 "), std::string::npos) << "the earlier game's costumes are filtered";

    if (!demorun::kChecksPictures) return;
    // The bought costume (the strip's second item) blinks as new until it is equipped: two
    // pictures 1.5 s apart differ in its region.
    const int bought = demorun::FrameOf(log, "costume buy 6");
    const int first = (bought + 15) / 15 * 15;
    EXPECT_GT(frontrun::LowerRegionChange(dir.Path() + "/png", first, first + 45, 120, 190, 165, 225), 50) << "the new mark's blink";
    // The details panel shows the selected costume's title and text on the upper screen.
    EXPECT_GT(GalleryDetailsText(dir.Path() + "/png", first + 45), 200) << "the details' title and text";
}

// Pixels of the upper screen that differ between two frames (-1: unreadable).
int GalleryUpperChange(const std::string& dir, int a, int b) {
    return frontrun::RegionChange(dir, "upper-left", a, b, 0, UINT32_MAX, 0, UINT32_MAX, 24);
}

TEST(GameGalleryRun, FiguresTurnConceptArtPagesThroughTheViewerAndAMoviePlaysFullScreen) {
    testsupport::TestTempDir dir("game-gallery-pages");
    const std::string save = dir.Path() + "/save";
    ASSERT_TRUE(frontrun::ChallengeSave(save));
    const std::string rom = VK_TEST_FRONT_END_DIR;
    ASSERT_TRUE(demorun::RunGame(rom,
                                 {"--frame-clock", "--save", save, "--input", rom + "/Input/gallery-pages.txt", "--frames",
                                  "2500", "--log", "gallery,gamemovie,gamesave", "--png", dir.Path() + "/png",
                                  "--png-every", "5"},
                                 dir.Path() + "/pages.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/pages.txt");
 // The figure: ready a moment after the page opens, viewed, turned by the stick, then by itself.
    frontrun::ExpectInOrder(log, {"gallery menu 1", "figure 0 ready", "figure view enter", "figure pose", "figure view exit"});
    const int enter = demorun::FrameOf(log, "figure view enter");
    EXPECT_GE(enter - demorun::FrameOf(log, "gallery menu 1"), 30) << "the figure loads for a second";
    std::vector<float> yaws;
    std::vector<int> poses;
    for (const demorun::FrameLine& l : demorun::FrameLines(log)) {
        float yaw = 0, y = 0, z = 0;
        if (std::sscanf(l.text.c_str(), "figure pose yaw %f y %f z %f", &yaw, &y, &z) == 3) {
            yaws.push_back(yaw);
            poses.push_back(l.frame);
            EXPECT_GE(z, -2.5f - 1e-3f);
            EXPECT_LE(z, 0.5f + 1e-3f) << "depth within its limits";
        }
    }
    ASSERT_GE(yaws.size(), 7u);
    EXPECT_NE(yaws[0], yaws[1]) << "turned by the stick";
    EXPECT_EQ(yaws[2], yaws[3]) << "still while untouched";
    EXPECT_NE(yaws[yaws.size() - 2], yaws.back()) << "turning by itself after 5 s";
    // The wrap from picture 1 skips the two locked pictures and comes round to picture 0.
    frontrun::ExpectInOrder(log, {"gallery menu 2", "page art open", "art 0 show", "art 1 next", "art 0 next", "page art closed",
                        "gallery menu 3", "page movies open", "movie 5 play", "[gamemovie] F", "start 5",
                        "movie 5 ended", "page movies closed", "gallery save", "[gamesave] saved slot 0"});
    for (const char* locked : {"art 2 show", "art 2 next", "art 3 show", "art 3 next"})
        EXPECT_EQ(log.find(locked), std::string::npos) << "a locked picture was shown: " << locked;

    // The viewed bits saved: figure 0, pictures 0 and 1, the movie 5.
    const std::string dump = dir.Path() + "/dump.txt";
    const std::string command = std::string(VK_TEST_BIN_DIR) + "/savetool --dump " + save + "/VK3380_Save.wsv > " + dump;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string saved = demorun::FileText(dump);
    EXPECT_NE(saved.find("figurines 0000000000000001"), std::string::npos) << saved;
    EXPECT_NE(saved.find("movies 0000000000000020 concept art 00000000000000000000000000000003"), std::string::npos)
        << saved;

    if (!demorun::kChecksPictures) return;
    const std::string png = dir.Path() + "/png";
    // The figure turning on the upper screen: pictures 0.5 s apart differ while the stick turns
    // it and again once it turns by itself; in between, left alone, it stands still.
    const int turning = (enter + 30 + 4) / 5 * 5;
    EXPECT_GT(GalleryUpperChange(png, turning, turning + 15), 500) << "turned by the stick";
    const int still = (poses[3] + 4) / 5 * 5;
    EXPECT_EQ(GalleryUpperChange(png, still, still + 15), 0) << "still while untouched";
    const int self = (poses[poses.size() - 2] + 4) / 5 * 5;
    EXPECT_GT(GalleryUpperChange(png, self, self + 15), 500) << "turning by itself";
    // The cross-fade from picture 0 to 1: a picture mid-fade differs from both ends.
    const int next = (demorun::FrameOf(log, "art 1 next") + 4) / 5 * 5;
    EXPECT_GT(GalleryUpperChange(png, next - 5, next + 5), 5000) << "mid-fade against the first picture";
    EXPECT_GT(GalleryUpperChange(png, next + 5, next + 30), 5000) << "mid-fade against the second picture";
    // The movie full screen: its frames change over the whole upper screen.
    const int play = (demorun::FrameOf(log, "movie 5 play") + 4) / 5 * 5;
    EXPECT_GT(GalleryUpperChange(png, play + 30, play + 60), 1000) << "the movie's frames";
}

}  // namespace
