// The game's own front end (the front-end ROM): the logos, the legal page and the auto-save
// warning with its turning save icon while the front end loads behind them, the title, START,
// the new game's transition and the arena; the run ends at its frame count. Without input the
// title waits. With slot 0 in use the title opens the front menu, whose CONTINUE starts act 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/FrontEndRunChecks.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

constexpr int kEvery = 3;  // 0.1 s on the frame clock: one frame of the save icon

struct Picture {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
};

Picture Read(const std::string& dir, int frame, const char* screen) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-%s.png", frame, screen);
    Picture p;
    if (!testsupport::ReadPngRgb(dir + name, p.rgb, p.w, p.h)) p.rgb.clear();
    return p;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) (the whole picture by default) whose colours differ.
int Differing(const Picture& a, const Picture& b, uint32_t x0 = 0, uint32_t y0 = 0, uint32_t x1 = ~0u, uint32_t y1 = ~0u) {
    if (a.rgb.empty() || a.w != b.w || a.h != b.h || a.rgb.size() != b.rgb.size()) return -1;
    int n = 0;
    for (uint32_t y = y0; y < std::min(y1, a.h); ++y) {
        for (uint32_t x = x0; x < std::min(x1, a.w); ++x) {
            const size_t i = (size_t(y) * a.w + x) * 3;
            if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++n;
        }
    }
    return n;
}

// Pixels whose colour is not the top-left corner's (the background): a text's.
int Marked(const Picture& p) {
    int n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        if (p.rgb[i] != p.rgb[0] || p.rgb[i + 1] != p.rgb[1] || p.rgb[i + 2] != p.rgb[2]) ++n;
    }
    return n;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) whose colour is not its top-left pixel's: a text's.
int MarkedIn(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (p.rgb.empty() || x1 > p.w || y1 > p.h || x0 >= x1 || y0 >= y1) return -1;
    const size_t corner = (size_t(y0) * p.w + x0) * 3;
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t i = (size_t(y) * p.w + x) * 3;
            if (p.rgb[i] != p.rgb[corner] || p.rgb[i + 1] != p.rgb[corner + 1] || p.rgb[i + 2] != p.rgb[corner + 2]) ++n;
        }
    }
    return n;
}

// The first picture frame (a multiple of kEvery) at or after a log frame.
int PictureAt(int frame) { return (frame + kEvery - 1) / kEvery * kEvery; }

TEST(GameFrontEndRun, LegalPagesTitleAndANewGame) {
    const std::string rom = VK_TEST_FRONT_END_DIR;
    const std::string script = rom + "/Input/frontend-new.txt";
    const int prefix = demorun::ScriptOffset(script);
    ASSERT_GT(prefix, 0);
    testsupport::TestTempDir dir("game-front-end");
    const std::string png = dir.Path() + "/png";
    ASSERT_TRUE(demorun::RunGame(rom,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/s", "--input", script,
                                                        "--frames", std::to_string(prefix + 120), "--log",
                                                        "frontend,game,level,gamecutscene,trigger"},
                                                       png, kEvery),
                                 dir.Path() + "/err.txt"))
        << "the run ends at its frame count with status 0";
    const std::string log = demorun::FileText(dir.Path() + "/err.txt");
    EXPECT_EQ(log.find("flagged in use"), std::string::npos) << log;

    // The lines in order.
    const char* const order[] = {"legal start",          "[game] busy 11 on", "legal page 4",
                                 "legal page 5",         "legal page 6",      "[game] busy 11 off",
                                 "legal ready",          "[level] activated 2 ", "trigger FrontIntroTrigger time",
                                 "front screen active menu 0",
                                 "title shown",          "title start",       "title passed 0",
                                 "transition cutscene",  "new game",          "[level] activated 10 "};
    frontrun::ExpectInOrder(log, order);
    if (::testing::Test::HasFatalFailure()) return;
    // HOME stays forbidden while the pages hold busy kind 11.
    const size_t busy = log.find("[game] busy 11 on");
    EXPECT_EQ(log.rfind("[game] home ", busy), log.rfind("[game] home forbidden", busy)) << log;
    // Each page at least 5.0 s; the music 1.0 s after the menu opens.
    const int page4 = demorun::FrameOf(log, "legal page 4"), page5 = demorun::FrameOf(log, "legal page 5");
    const int page6 = demorun::FrameOf(log, "legal page 6");
    EXPECT_GE(page5 - page4, 150);
    EXPECT_GE(page6 - page5, 150);
    // The hand-over waits for package 999 (the package script's, loaded before the pages).
    const int loaded = demorun::FrameOf(log, "legal: package 999 loaded");
    EXPECT_GE(loaded, 0) << log;
    EXPECT_LE(loaded, page6);
    const int menu = demorun::FrameOf(log, "front screen active menu 0");
    EXPECT_NEAR(demorun::FrameOf(log, "music on") - menu, 30, 1);
    // START comes during the intro, which stops first: the transition follows 1.0 s later.
    EXPECT_NEAR(demorun::FrameOf(log, "transition cutscene") - demorun::FrameOf(log, "title passed 0"), 30, 3);
    if (!demorun::kChecksPictures) return;

    // Two pages of text on the lower screen.
    const Picture legal = Read(png, PictureAt(page4 + 30), "lower");
    const Picture warning = Read(png, PictureAt(page5 + 30), "lower");
    EXPECT_GE(Differing(legal, warning), 2000);
    // The save icon turns: pictures 0.1 s apart differ where it is (the middle of the lower
    // screen, below the warning's text).
    int turned = 0;
    for (int f = PictureAt(page5 + 30); f + kEvery < page6; f += kEvery) {
        const int d = Differing(Read(png, f, "lower"), Read(png, f + kEvery, "lower"), 130, 140, 190, 200);
        ASSERT_GE(d, 0) << "frame " << f;
        if (d > 0) ++turned;
        if (f > page5 + 60) break;
    }
    EXPECT_GE(turned, 9) << "a new icon frame every 0.1 s";
    // The title's upper screen ("VK3380") is not the loading window behind the pages.
    const Picture pagesUpper = Read(png, PictureAt(page5 + 30), "upper-left");
    EXPECT_EQ(Marked(pagesUpper), 0) << "the loading window alone: nothing of the title shows through";
    int title = 0, text = 0;
    for (int f = PictureAt(demorun::FrameOf(log, "title shown")); f < demorun::FrameOf(log, "title start"); f += kEvery) {
        const Picture upper = Read(png, f, "upper-left");
        title = std::max(title, Differing(pagesUpper, upper));
        text = std::max(text, Marked(upper));
    }
    EXPECT_GE(title, 20000);
    EXPECT_GE(text, 300) << "the title's text";
    // The arena after the transition: a picture of many colours on the upper screen.
    const Picture arena = Read(png, (prefix + 120) / kEvery * kEvery - kEvery, "upper-left");
    ASSERT_FALSE(arena.rgb.empty());
    std::vector<bool> seen(1 << 12, false);
    int colours = 0;
    for (size_t i = 0; i + 2 < arena.rgb.size(); i += 3) {
        const int key = (arena.rgb[i] >> 4) << 8 | (arena.rgb[i + 1] >> 4) << 4 | (arena.rgb[i + 2] >> 4);
        if (!seen[key]) seen[key] = true, ++colours;
    }
    EXPECT_GE(colours, 40);
}

TEST(GameFrontEndRun, WithoutInputTheTitleWaits) {
    testsupport::TestTempDir dir("game-front-end-idle");
    const std::string wav = dir.Path() + "/a.wav";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_FRONT_END_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/s", "--frames", "1200", "--log",
                                  "frontend,level,gameaudio", "--wav", wav},
                                 dir.Path() + "/err.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/err.txt");
    EXPECT_NE(log.find("title shown"), std::string::npos) << log;
    EXPECT_EQ(log.find("title start"), std::string::npos) << log;
    EXPECT_EQ(log.find("[level] activated 10 "), std::string::npos) << log;
    // The front-end music is heard over the title once the intro, which holds the music stopped,
    // has ended: the 660 Hz loop, silence before it.
    const int music = demorun::FrameOf(log, "music play crc:B1122266");
    ASSERT_GT(music, demorun::FrameOf(log, "music on")) << log;
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    std::string why;
    ASSERT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why)) << why;
    ASSERT_EQ(rate, 48000u);
    const auto level = [&](int from, int to, int* crossings) {
        const size_t a = size_t(from) * rate / 30, b = std::min(pcm.size(), size_t(to) * rate / 30);
        double sum = 0.0;
        *crossings = 0;
        for (size_t i = a; i < b; ++i) {
            sum += double(pcm[i]) * pcm[i];
            if (i > a && (pcm[i - 1] < 0) != (pcm[i] < 0)) ++*crossings;
        }
        return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
    };
    int crossings = 0;
    EXPECT_LT(level(music - 60, music, &crossings), 50.0) << "the title before the music is silent";
    EXPECT_GT(level(music + 15, music + 45, &crossings), 1000.0);
    EXPECT_NEAR(crossings / 2, 660, 15) << "one second of the loop";
}

// With slot 0 in use the title opens the save slots: A on slot 0 continues it into the main
// menu, whose CONTINUE starts the checkpoint's act; an empty slot (right before the first A)
// starts a new game through the transition.
TEST(GameFrontEndRun, TheSaveSlotsContinueASavedGameOrStartANewOne) {
    struct Case {
        const char* name;
        bool newGame;
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {"slot 0, then CONTINUE: act 1 starts", false,
         {"title passed 1", "slots open 0", "slot 0 used", "slot 1 empty 0%", "slot 0 chosen", "menu open 1",
          "menu select 1", "start level 1 package 90", "start game 90", "[level] activated 10 "}},
        {"the empty slot 1: the transition, then the new game", true,
         {"title passed 1", "slots open 0", "slot 1 chosen", "transition cutscene", "new game", "[level] activated 10 "}},
    };
    const std::string rom = VK_TEST_FRONT_END_DIR;
    std::string script = demorun::FileText(rom + "/Input/frontend-continue.txt");
    const int prefix = demorun::ScriptOffset(rom + "/Input/frontend-continue.txt");
    ASSERT_GT(prefix, 0);
    const size_t firstA = script.find(" a\n");
    ASSERT_NE(firstA, std::string::npos);
    const size_t lineStart = script.rfind('\n', firstA) + 1;
    const int firstAFrame = std::atoi(script.c_str() + lineStart);
    testsupport::TestTempDir dir("game-front-end-menu");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = dir.Path() + "/case" + std::to_string(n++);
        const std::string save = run + "/s";
        std::filesystem::create_directories(save);
        SaveGameData data;
        data.aSlots[0].uiEmpty = 0;
        data.aSlots[0].mData.mGame.uiContinueAct = 1;
        data.aSlots[0].mData.mGame.uiContinueSection = 3;
        data.aSlots[0].mData.mGame.uiContinueIndex = 1;
        const std::vector<uint8_t> file = MakeSaveFile(data);
        std::ofstream(save + "/VK3380_Save.wsv", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        std::string input = script;
        if (c.newGame)
            input.insert(lineStart, std::to_string(firstAFrame - 20) + " right\n" + std::to_string(firstAFrame - 19) + " none\n");
        std::ofstream(run + "/in.txt") << input;
        ASSERT_TRUE(demorun::RunGame(rom,
                                     {"--frame-clock", "--save", save, "--input", run + "/in.txt", "--frames",
                                      std::to_string(prefix + (c.newGame ? 150 : 0)), "--log", "frontend,game,level"},
                                     run + "/err.txt"));
        const std::string log = demorun::FileText(run + "/err.txt");
        frontrun::ExpectInOrder(log, c.order);
        EXPECT_EQ(log.find("transition cutscene") != std::string::npos, c.newGame) << log;
    }
}

// The save slots, the main menu and the level selection: slot 0 continued into the main menu,
// LEVELS, then the arena started from the level list.
TEST(GameFrontEndRun, TheLevelListStartsTheArena) {
    const std::string rom = VK_TEST_FRONT_END_DIR;
    const std::string input = rom + "/Input/frontend-slots.txt";
    const int prefix = demorun::ScriptOffset(input);
    ASSERT_GT(prefix, 0);
    testsupport::TestTempDir dir("game-front-end-levels");
    const std::string save = dir.Path() + "/s", png = dir.Path() + "/p";
    std::filesystem::create_directories(save);
    SaveGameData data;
    data.aSlots[0].uiEmpty = 0;
    data.aSlots[0].mData.mGame.uiContinueAct = 1;
    // Sessions 3 to 16 completed (none of the level list's three): a completion that needs none
    // of the ROM's tables, so the list shows what savetool --dump prints for the slot.
    data.aSlots[0].mData.mGame.auiCompletedLevels[0] = 0x1FFF8u;
    SaveCompletionTables dumpTables;
    dumpTables.uiChallengeCount = savelayout::kChallenges;
    const uint32_t percent = data.aSlots[0].CalculateSavegameCompletion(dumpTables);
    ASSERT_GT(percent, 0u);
    const std::string usedLine = "slot 0 used " + std::to_string(percent) + "%";
    const std::vector<uint8_t> file = MakeSaveFile(data);
    std::ofstream(save + "/VK3380_Save.wsv", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::vector<std::string> args = {"--frame-clock", "--save", save, "--input", input, "--frames", std::to_string(prefix + 150),
                                     "--log", "frontend,level"};
    if (demorun::kChecksPictures) args.insert(args.end(), {"--png", png, "--png-every", std::to_string(kEvery)});
    ASSERT_TRUE(demorun::RunGame(rom, args, dir.Path() + "/err.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/err.txt");
    frontrun::ExpectInOrder(log, std::vector<const char*>{"title passed 1", "slots open 0", usedLine.c_str(), "slot 1 empty 0%",
                                                "slot 0 chosen", "menu open 1", "menu select 0", "levels open 0",
                                                "level 0 playable medals 0", "start level 1 package 90", "start game 90",
                                                "[level] activated 10 "});
    if (!demorun::kChecksPictures) return;
    // The slot list's details against the title's lower screen; the level list's picture of the
    // arena on the upper screen against the main menu's.
    const Picture title = Read(png, PictureAt(demorun::FrameOf(log, "title start") - 3), "lower");
    const Picture slots = Read(png, PictureAt(demorun::FrameOf(log, "slot 0 chosen") - 3), "lower");
    EXPECT_GE(Differing(title, slots), 2000);
    // The used slot's date and time, the two rows above its play time in the details' left panel.
    EXPECT_GE(MarkedIn(slots, 19, 69, 180, 89), 40) << "the slot's date and time are shown";
    const Picture menu = Read(png, PictureAt(demorun::FrameOf(log, "menu select 0") - 3), "upper-left");
    const Picture levels = Read(png, PictureAt(demorun::FrameOf(log, "levels open 0") + 30), "upper-left");
    EXPECT_GE(Differing(menu, levels), 2000);
}

// Option 1 on slot 0 and yes: the slot is emptied and saved; the other slots stay as they were.
TEST(GameFrontEndRun, DeletingASlotSavesItEmptyAndKeepsTheOthers) {
    const std::string rom = VK_TEST_FRONT_END_DIR;
    const std::string input = rom + "/Input/frontend-delete.txt";
    const int prefix = demorun::ScriptOffset(input);
    ASSERT_GT(prefix, 0);
    testsupport::TestTempDir dir("game-front-end-delete");
    const std::string save = dir.Path() + "/s";
    std::filesystem::create_directories(save);
    SaveGameData data;
    data.aSlots[0].uiEmpty = 0;
    data.aSlots[0].mData.mGame.uiContinueAct = 1;
    data.aSlots[2].uiEmpty = 0;
    data.aSlots[2].mData.mGame.uiContinueAct = 2;
    data.aSlots[2].mPlayTime.uiMinutes = 42;
    const std::vector<uint8_t> file = MakeSaveFile(data);
    std::ofstream(save + "/VK3380_Save.wsv", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_TRUE(demorun::RunGame(rom, {"--frame-clock", "--save", save, "--input", input, "--frames", std::to_string(prefix),
                                       "--log", "frontend,gamesave"},
                                 dir.Path() + "/err.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/err.txt");
    frontrun::ExpectInOrder(log, std::vector<const char*>{"slots open 0", "slot 0 used", "slot 2 used", "slot 0 deleted",
                                                "saved slot 0 (9364 bytes)", "slot 0 empty 0%"});
    const std::string bytes = demorun::FileText(save + "/VK3380_Save.wsv");
    SaveGameData after;
    ASSERT_EQ(ParseSaveFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), after), kSaveParse_Ok);
    EXPECT_NE(after.aSlots[0].uiEmpty, 0);
    EXPECT_TRUE(after.aSlots[1] == data.aSlots[1]);
    EXPECT_TRUE(after.aSlots[2] == data.aSlots[2]);
}

}  // namespace
