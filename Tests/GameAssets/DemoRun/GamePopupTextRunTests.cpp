// What the game asks, in pictures: the start screen's CONTINUE / NEW GAME choice, the "delete?"
// and "sure?" questions for a file of an older format, and the pause menu's strip with OPTIONS
// and QUIT, each against its golden within a tolerance; no run looks up a string the game ROM
// lacks (the popup manager looks up every popup's texts when it starts).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

void WriteSave(const std::string& dir, const std::string& bytes) {
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir + "/VK3380_Save.wsv").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(GamePopupTextRun, QuestionsChoicesAndThePauseStripShowTheirTexts) {
    if (!demorun::kChecksPictures) GTEST_SKIP() << "pictures are checked in the normal build";
    testsupport::TestTempDir dir("game-popup-text");
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/";
    const std::string good = dir.Path() + "/good";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", good, "--input", input + "save.txt", "--frames", "450"},
                                 dir.Path() + "/good.txt"));
    const std::string goodFile = demorun::FileText(good + "/VK3380_Save.wsv");
    ASSERT_EQ(goodFile.size(), savelayout::kFileSize);
    std::string older = goodFile;
    older[savelayout::kFileWordSize + savelayout::kOffVersion] = 9;

    struct Case {
        const char* name;
        std::string file;  // the save before the run ("" none)
        std::string script;
        int frames;
        std::vector<std::pair<int, const char*>> pictures;  // lower-screen frame, golden name
    };
    // The start-up up to START, so that the first question stays on the screen.
    const std::string startOnly = dir.Path() + "/start-only.txt";
    {
        FILE* f = std::fopen(startOnly.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("20 b\n21 none\n45 b\n46 none\n70 b\n71 none\n90 a\n91 none\n94 start\n95 none\n", f);
        std::fclose(f);
    }
    // The pause strip's pictures come a fixed time after the script's own steps begin.
    const int pause = demorun::ScriptOffset(input + "pause.txt");
    const Case cases[] = {
        {"continue", goodFile, input + "continue.txt", 180, {{150, "popup-continue-choice.png"}}},
        {"older format", older, startOnly, 180, {{150, "popup-delete.png"}}},
        {"delete", older, input + "delete.txt", 270, {{240, "popup-sure.png"}}},
        {"pause", "", input + "pause.txt", pause + 310,
         {{pause + 250, "pause-strip-resume.png"}, {pause + 280, "pause-strip-options.png"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = dir.Path() + "/case" + std::to_string(&c - cases);
        std::filesystem::create_directories(run);
        if (!c.file.empty()) WriteSave(run + "/s", c.file);
        ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                     demorun::WithPictures({"--frame-clock", "--save", run + "/s", "--input",
                                                            c.script, "--frames", std::to_string(c.frames),
                                                            "--log", "gamehud,gamesave"},
                                                           run + "/png", 10),
                                     run + "/log.txt"));
        const std::string log = demorun::FileText(run + "/log.txt");
        EXPECT_EQ(log.find("missing string"), std::string::npos) << log;
        for (const auto& [frame, golden] : c.pictures) {
            char name[64];
            std::snprintf(name, sizeof name, "/png/frame%06d-lower.png", frame);
            std::vector<uint8_t> rgb;
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(testsupport::ReadPngRgb(run + name, rgb, w, h)) << name;
            const uint32_t off = testsupport::CompareWithGolden(
                testsupport::GoldenPath(__FILE__, "Tests/GameAssets/DemoRun/GamePopupTextRunTests.cpp", golden), rgb, w,
                h, 8);
            EXPECT_LE(off, w * h * 3 / 200) << golden << ": " << off << " components differ from the golden";
        }
    }
}

}  // namespace
