// The game ROM's save demo: a new game auto-saves at checkpoints A and B and saves again on the
// SAVE button, three saves of the 9,364-byte file, each with the saving icon's flip-book up for
// at least a second; the next start continues from the file and the hero respawns at B.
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
    const std::string file = demorun::FileText(save + "/VK3380_Save.wsv");
    ASSERT_EQ(file.size(), 9364u);
    // The slot's play time: counted from the level's start, not while a save or the transition
    // screen keeps the game busy: the level ran 188 frames (6.3 s) before the SAVE button, of
    // which the transition's end and the two auto-saves took about 90.
    SaveGameData saved;
    ASSERT_EQ(ParseSaveFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), saved), kSaveParse_Ok);
    const LevelRatingStatistics& played = saved.aSlots[0].mPlayTime;
    EXPECT_EQ(played.uiHours, 0u);
    EXPECT_EQ(played.uiMinutes, 0u);
    EXPECT_GT(played.fSeconds, 3.0f);
    EXPECT_LT(played.fSeconds, 4.0f);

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

// Pixels of a lower-screen picture brighter than the modal window's blue (a popup's text);
// -1 when the picture cannot be read.
int LowerTextPixels(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-lower.png", frame);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] > 200 && rgb[i + 1] > 200 && rgb[i + 2] > 200;
    return n;
}

// Save faults through the engine's save service on a real directory: each says what went wrong
// in a popup with its text, play goes on where it can, and no file the player did not agree to
// lose is written over.
TEST(GameSaveRun, SaveFaultsShowTheirPopupAndPlayGoesOnWithTheFileKept) {
    testsupport::TestTempDir dir("game-save-faults");
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/";
    // A good save to start from.
    const std::string good = dir.Path() + "/good";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", good, "--input", input + "save.txt", "--frames", "450",
                                  "--log", "gamesave"},
                                 dir.Path() + "/good.txt"));
    const std::string goodFile = demorun::FileText(good + "/VK3380_Save.wsv");
    ASSERT_EQ(goodFile.size(), savelayout::kFileSize) << demorun::FileText(dir.Path() + "/good.txt");

    std::string badSlot = goodFile;
    badSlot[savelayout::kFileWordSize + savelayout::kOffSlots + savelayout::kSlotData + savelayout::kGContinueAct] =
        char(250);
    std::string newer = goodFile;
    newer[savelayout::kFileWordSize + savelayout::kOffVersion] = 11;
    struct Case {
        const char* name;
        const char* fault;      // --save-fault, or "" none
        std::string file;       // the save before the run ("" none)
        const char* script;
        int frames;
        const char* cause;      // the log line that gives the reason
        const char* popup;      // the popup line that must follow it
        int goesOnFrom;         // the pictures from here and 90 frames later differ (0: not checked)
        int textFrame;          // a picture showing the popup's text (0: not checked)
    };
    const Case cases[] = {
        {"full", "full", "", "save.txt", 540, "save failed: result 2, device state 6", "popup 10 (kind 0)", 450, 450},
        {"rename fails", "rename-fails", goodFile, "resave.txt", 540, "save failed", "popup 7 (kind 0)", 450, 360},
        {"unusable at the start", "unusable", "", "continue.txt", 270, "load failed", "popup 1 (kind 3)", 0, 180},
        {"damaged slot", "", badSlot, "continue.txt", 360, "slot 0 refused: act 250", "popup 6 (kind 2)", 0, 0},
        {"newer version", "", newer, "continue.txt", 360, "refused 9360 bytes (version 11)", "popup 16 (kind 0)", 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = dir.Path() + "/case" + std::to_string(n++);
        const std::string save = run + "/s";
        std::filesystem::create_directories(save);
        if (!c.file.empty()) {
            FILE* f = std::fopen((save + "/VK3380_Save.wsv").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.file.data(), 1, c.file.size(), f);
            std::fclose(f);
        }
        std::vector<std::string> args = {"--frame-clock", "--save", save, "--input", input + c.script,
                                         "--frames", std::to_string(c.frames), "--log", "gamesave,gamehud"};
        if (c.fault[0] != 0) args.insert(args.end(), {"--save-fault", c.fault});
        const bool pictures = c.goesOnFrom != 0 || c.textFrame != 0;
        ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR, pictures ? demorun::WithPictures(args, run + "/png", 90) : args,
                                     run + "/log.txt"));
        const std::string log = demorun::FileText(run + "/log.txt");
        const size_t cause = log.find(c.cause);
        ASSERT_NE(cause, std::string::npos) << log;
        EXPECT_NE(log.find(c.popup, cause), std::string::npos) << log;
        if (std::string(c.fault) != "unusable")
            EXPECT_EQ(log.find("popup 1 (kind 3)"), std::string::npos) << "only an unusable medium blocks the game";
        EXPECT_EQ(log.find("missing string"), std::string::npos) << log;
        EXPECT_EQ(demorun::FileText(save + "/VK3380_Save.wsv"), c.file) << "the file's bytes are kept";
        if (!demorun::kChecksPictures) continue;
        if (c.textFrame != 0) EXPECT_GT(LowerTextPixels(run + "/png", c.textFrame), 300) << "the popup's text shows";
        if (c.goesOnFrom != 0) {
            char a[64], b[64];
            std::snprintf(a, sizeof a, "/png/frame%06d-upper-left.png", c.goesOnFrom);
            std::snprintf(b, sizeof b, "/png/frame%06d-upper-left.png", c.goesOnFrom + 90);
            const std::string first = demorun::FileText(run + a), second = demorun::FileText(run + b);
            ASSERT_FALSE(first.empty());
            EXPECT_NE(first, second) << "play goes on";
        }
    }
}

}  // namespace
