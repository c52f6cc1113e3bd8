// The game ROM's challenge A to B: started at checkpoint A, its medal panel up while it runs,
// ended at B with the medal its time earns, paid out from the essence table, the gold package
// and its rewards unlocked, saved with the essence picked up on the way, and loaded again by the
// next start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/FrontEndRunChecks.h"

namespace {

// The essence table of the game ROM: statuses 3, 4, 5 and their essences and golden collectibles.
constexpr uint32_t kPayouts[3][3] = {{3, 50, 0}, {4, 100, 1}, {5, 200, 2}};
// The challenge's limits in hundredths (medals 1, 2, 3).
constexpr uint32_t kLimits[3] = {1400, 1100, 1000};

uint32_t MedalOf(uint32_t v) { return v <= kLimits[2] ? 3 : v <= kLimits[1] ? 2 : v <= kLimits[0] ? 1 : 0; }

// Pixels of the medal panel's corner of the upper screen that differ between two frames.
int PanelPixelsChanged(const std::string& dir, int a, int b) {
    std::vector<uint8_t> pa, pb;
    uint32_t w = 0, h = 0, w2 = 0, h2 = 0;
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", a);
    if (!testsupport::ReadPngRgb(dir + name, pa, w, h)) return -1;
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", b);
    if (!testsupport::ReadPngRgb(dir + name, pb, w2, h2) || w != w2 || h != h2 || w != 400) return -1;
    int n = 0;
    for (uint32_t y = 45; y < 135; ++y) {
        for (uint32_t x = 285; x < 400; ++x) {
            const uint8_t* p = &pa[(size_t(y) * w + x) * 3];
            const uint8_t* q = &pb[(size_t(y) * w + x) * 3];
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 48) ++n;
        }
    }
    return n;
}

TEST(GameChallengeRun, TheRunFromAToBEarnsItsMedalPaysOutSavesAndComesBackAfterARestart) {
    testsupport::TestTempDir dir("game-challenge-run");
    const std::string save = dir.Path() + "/save";
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/";
    const int offset = demorun::ScriptOffset(input + "challenge-run.txt");
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", save, "--input", input + "challenge-run.txt", "--frames",
                                  std::to_string(offset + 600), "--log", "challenge,checkpoint,gamesave,gamehud",
                                  "--png", dir.Path() + "/png", "--png-every", "5"},
                                 dir.Path() + "/run.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/run.txt");

    const int reachedA = demorun::FrameOf(log, "start 1 type 0 counted 1 mode 0");
    ASSERT_GT(reachedA, offset) << log;
    const int end = demorun::FrameOf(log, " end 1 value ");
    ASSERT_GT(end, reachedA) << log;
    const size_t at = log.find(" end 1 value ");
    uint32_t value = 0, medal = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, " end 1 value %u medal %u", &value, &medal), 2);
    EXPECT_EQ(medal, MedalOf(value)) << "value " << value;
    EXPECT_EQ(medal, 3u) << "the scripted route earns gold";
    EXPECT_NE(log.find("state 1 2 -> " + std::to_string(medal + 2)), std::string::npos) << log;
    uint32_t essences = 0, golden = 0;
    for (const auto& row : kPayouts) {
        if (row[0] <= medal + 2) {
            essences += row[1];
            golden += row[2];
        }
    }
    const std::string payout = "payout essence " + std::to_string(essences) + " golden " + std::to_string(golden);
    EXPECT_NE(log.find(payout), std::string::npos) << log;
    for (const char* line : {"package 7 -> 2", "reward 20 -> 2", "reward 21 -> 2"}) {
        EXPECT_EQ(demorun::FrameOf(log, line), end) << line;
    }
    EXPECT_GT(log.find("[gamesave] saved slot 0", log.find(payout)), log.find(payout)) << "saved after the payout";
    // The 100 essence halfway from A to B are picked up before B's save takes the player's counts
    // (the payout's essence comes after it).
    frontrun::ExpectInOrder(log, {"start 1 type 0", "[gamehud] essence pickup 100", "reached DemoCheckpointB", payout});

    // The save file holds the challenge's status and best time and the unlocked rewards.
    const std::vector<uint8_t> file = [&] {
        const std::string text = demorun::FileText(save + "/VK3380_Save.wsv");
        return std::vector<uint8_t>(text.begin(), text.end());
    }();
    ASSERT_EQ(file.size(), savelayout::kFileSize);
    SaveGameData parsed;
    SaveParseReport report;
    ASSERT_EQ(ParseSaveGameData(file.data() + 4, file.size() - 4, parsed, &report), kSaveParse_Ok);
    const ChallengeManagerSaveData& c = parsed.aSlots[0].mData.mChallenge;
    EXPECT_EQ(c.auiState[1], medal + 2);
    EXPECT_EQ(c.auiValue[1], value);
    EXPECT_EQ(c.auiRewardState[20], 2u);
    EXPECT_EQ(c.auiRewardState[21], 2u);
    EXPECT_EQ(parsed.aSlots[0].mData.mPlayer.uiVelkarEssenceCount, 100u);
    EXPECT_EQ(parsed.aSlots[0].mData.mPlayer.uiGoldenVelkarCount, golden);

    // The medal panel is up on the upper screen while the run lasts.
    if (demorun::kChecksPictures) {
        const int before = (reachedA - 1) / 5 * 5;
        const int during = (end - 5) / 5 * 5;
        EXPECT_GE(PanelPixelsChanged(dir.Path() + "/png", before, during), 300) << before << " / " << during;
    }

    // The next start continues slot 0: the loaded status comes back silently (no payout).
    const int continueOffset = demorun::ScriptOffset(input + "continue.txt");
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", save, "--input", input + "continue.txt", "--frames",
                                  std::to_string(continueOffset + 60), "--log", "challenge,gamesave"},
                                 dir.Path() + "/again.txt"));
    const std::string again = demorun::FileText(dir.Path() + "/again.txt");
    EXPECT_NE(again.find("loaded slot 0"), std::string::npos) << again;
    EXPECT_NE(again.find("state 1 1 -> " + std::to_string(medal + 2) + " flags 0x10"), std::string::npos) << again;
    EXPECT_EQ(again.find(" payout essence"), std::string::npos) << again;
    EXPECT_EQ(again.find(" start 1 "), std::string::npos) << "no new run";
}

}  // namespace
