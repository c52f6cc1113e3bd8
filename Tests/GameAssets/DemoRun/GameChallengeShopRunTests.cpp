// The challenge hub's upgrade shop and memos from the front end (the front-end ROM), on a save
// where the challenge run left 100 essence and paid its golden collectibles: EXTRA MODE on the
// main menu opens the hub on the shop's middle tab (the golden upgrades); the first is bought,
// the second (its prerequisite now owned) is too dear and refused; the essence tab lists its
// header and three upgrades, the first bought for 50, the second (100) refused with 50 left;
// Back closes the shop, the hub saves and the main menu comes back. UPGRADES opens the
// memos, whose picture and text show on the lower screen, and two quick moves cross-fade.
// CHALLENGES opens the newspapers: the first turns from side to side by itself and at once on A.
// A later start that continues the game still owns what was bought and has what is left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/FrontEndRunChecks.h"

namespace {

// Pixels of a lower-screen region whose right neighbour differs sharply: the strokes of text
// (a smeared or empty region has none); -1 when the picture cannot be read.
int ShopSharpEdges(const std::string& dir, int frame, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    std::vector<uint8_t> p;
    uint32_t w = 0, h = 0;
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-lower.png", frame);
    if (!testsupport::ReadPngRgb(dir + name, p, w, h)) return -1;
    int n = 0;
    for (uint32_t y = y0; y < y1 && y < h; ++y) {
        for (uint32_t x = x0; x + 1 < x1 && x + 1 < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            if (std::abs(int(p[i]) - int(p[i + 3])) + std::abs(int(p[i + 1]) - int(p[i + 4])) +
                    std::abs(int(p[i + 2]) - int(p[i + 5])) > 90)
                ++n;
        }
    }
    return n;
}

TEST(GameChallengeShopRun, AGoldenAndAnEssenceUpgradeAreBoughtTheNextRefusedTheMemosCrossFadeAndTheNewspaperTurns) {
    testsupport::TestTempDir dir("game-challenge-shop");
    const std::string save = dir.Path() + "/save";
    ASSERT_TRUE(frontrun::ChallengeSave(save));
    ASSERT_NE(frontrun::ChallengeRunLog().find("payout essence 350 golden 3"), std::string::npos);
    const std::string dump = dir.Path() + "/dump.txt";
    const std::string command = std::string(VK_TEST_BIN_DIR) + "/savetool --dump " + save + "/VK3380_Save.wsv > " + dump;
    // The essence picked up before B's save is what the shop can spend (the payout's comes after).
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_NE(demorun::FileText(dump).find("player: essence 100, golden 3,"), std::string::npos) << demorun::FileText(dump);

    const std::string rom = VK_TEST_FRONT_END_DIR;
    ASSERT_TRUE(demorun::RunGame(rom,
                                 {"--frame-clock", "--save", save, "--input", rom + "/Input/challenge-shop.txt", "--frames",
                                  "2730", "--log", "challenge,gamesave", "--png", dir.Path() + "/png", "--png-every", "10"},
                                 dir.Path() + "/shop.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/shop.txt");
    // The middle tab first; the golden upgrade 62 bought for one of the three golden
    // collectibles; 72 (needing 62, five dear) refused; the essence tab's header and three rows,
    // 69 bought for 50 of the 100 essence, 70 (needing 69, 100 dear) refused; the hub saves as the
    // shop closes.
    frontrun::ExpectInOrder(log, {"map open screen 1", "shop open tab 1", "shop tab 1 rows 3", "owned 62",
                        "shop buy 62 price 1 category 0 essence 100 golden 2", "shop refused 72 money", "shop tab 0 rows 4",
                        "owned 69", "shop buy 69 price 50 category 1 essence 50 golden 2", "shop refused 70 money",
                        "shop close 255", "map save", "[gamesave] saved slot 0", "map open screen 3", "memo 0 unlocked",
                        "memo 2 locked", "memo 0 unlocked", "map open screen 2", "newspaper 0 side B",
                        "newspaper 0 side A", "newspaper 0 side B", "newspaper 0 side A"});
    // Two quick moves right: the second comes while the first fades out, so memo 1 is never shown.
    EXPECT_EQ(log.find("memo 1 "), std::string::npos) << log;
    EXPECT_EQ(log.find("shop buy 72"), std::string::npos) << "the refused upgrade was bought";
    EXPECT_EQ(log.find("shop buy 70"), std::string::npos) << "the refused upgrade was bought";

    // The purchases saved: 62 and 69 owned, one golden collectible and 50 essence spent.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string saved = demorun::FileText(dump);
    EXPECT_NE(saved.find("61 62 63"), std::string::npos) << "62 owned (72 not): " << saved;
    EXPECT_NE(saved.find("68 69 73"), std::string::npos) << "69 owned (70 not): " << saved;
    EXPECT_NE(saved.find("player: essence 50, golden 2,"), std::string::npos) << saved;

    // A third start continues the saved game: the bought upgrade is owned as the save loads, and
    // the file still holds it and the spent collectible.
    const std::string again = std::string(VK_TEST_GAME_DIR) + "/Input/continue.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR, {"--frame-clock", "--save", save, "--input", again, "--frames", "310", "--log",
                                       "challenge,gamesave"},
                                 dir.Path() + "/continue.txt"));
    const std::string continued = demorun::FileText(dir.Path() + "/continue.txt");
    frontrun::ExpectInOrder(continued, {"[gamesave] loaded slot 0", "owned 62", "owned 69"});
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string kept = demorun::FileText(dump);
    EXPECT_NE(kept.find("61 62 63"), std::string::npos) << kept;
    EXPECT_NE(kept.find("68 69 73"), std::string::npos) << kept;
    EXPECT_NE(kept.find("player: essence 50, golden 2,"), std::string::npos) << kept;

    if (!demorun::kChecksPictures) return;
    const std::string png = dir.Path() + "/png";
    // The rows' names are written on them (not smeared bars), and the headers are whole: the
    // golden header's last letter lies past the level rows' name width.
    const int golden = (demorun::FrameOf(log, "shop tab 1 rows 3") + 30) / 10 * 10;
    EXPECT_GT(ShopSharpEdges(png, golden, 17, 117, 94, 112), 150) << "the first row's name";
    EXPECT_GT(ShopSharpEdges(png, golden, 17, 117, 115, 133), 150) << "the second row's name";
    EXPECT_GT(ShopSharpEdges(png, golden, 118, 190, 72, 90), 8) << "the golden header's end";
    EXPECT_GT(ShopSharpEdges(png, golden, 220, 312, 158, 178), 30) << "the counters, clear of the button help";
    const int essence = (demorun::FrameOf(log, "shop tab 0 rows 4") + 20) / 10 * 10;
    EXPECT_GT(ShopSharpEdges(png, essence, 17, 117, 94, 112), 150) << "the essence tab's first name";
    EXPECT_GT(ShopSharpEdges(png, essence, 118, 190, 72, 90), 8) << "the essence header's end";
    // Each purchase (the golden upgrade, then the essence one in the same row of its tab): the
    // buyable row pulses between its colour and white, two pictures 0.33 s apart differing in it
    // before it is bought; the buy animation shows the buyable level's icon over the bought one
    // (white where the owned icon is green) in a picture of the 0.6 s it plays, the owned icon
    // once it is over; then nothing in that row can be bought and it stops pulsing.
    const auto iconCentre = [&](int frame, uint8_t rgb[3]) {
        std::vector<uint8_t> p;
        uint32_t w = 0, h = 0;
        char name[64];
        std::snprintf(name, sizeof name, "/frame%06d-lower.png", frame);
        if (!testsupport::ReadPngRgb(png + name, p, w, h) || w < 186 || h < 103) return false;
        for (uint32_t k = 0; k < 3; ++k) rgb[k] = p[(size_t(102) * w + 185) * 3 + k];
        return true;
    };
    for (const char* purchase : {"shop buy 62", "shop buy 69"}) {
        SCOPED_TRACE(purchase);
        const int bought = demorun::FrameOf(log, purchase);
        const int before = (bought - 50) / 10 * 10;
        EXPECT_GT(frontrun::LowerRegionChange(png, before, before + 10, 12, 200, 92, 112), 500) << "the buyable row's pulse";
        bool flashed = false;
        for (int f = (bought + 10) / 10 * 10; f <= bought + 20; f += 10) {
            uint8_t c[3] = {};
            flashed = flashed || (iconCentre(f, c) && c[0] > 150 && c[2] > 150 && std::abs(int(c[0]) - int(c[1])) < 40);
        }
        EXPECT_TRUE(flashed) << "the buy animation over the level icon";
        uint8_t owned[3] = {};
        ASSERT_TRUE(iconCentre((bought + 40) / 10 * 10, owned));
        EXPECT_GT(int(owned[1]), int(owned[0]) + 60) << "the owned icon after the animation";
        const int after = (bought + 40) / 10 * 10;
        EXPECT_EQ(frontrun::LowerRegionChange(png, after, after + 10, 12, 200, 92, 112), 0) << "an owned row pulsing";
    }
    // The refusals' windows over the shop.
    for (const char* refusal : {"shop refused 72", "shop refused 70"}) {
        const int refused = (demorun::FrameOf(log, refusal) + 20) / 10 * 10;
        EXPECT_GT(frontrun::LowerRegionChange(png, refused - 30, refused, 40, 280, 60, 180), 10000) << refusal;
    }
    // The memo's picture on the lower screen, hidden again for the locked memo.
    const int memo = (demorun::FrameOf(log, "memo 0 unlocked") + 30) / 10 * 10;
    EXPECT_GT(frontrun::LowerRegionChange(png, memo - 40, memo, 10, 100, 62, 142), 1000) << "the memo's picture shown";
    const int locked = (demorun::FrameOf(log, "memo 2 locked") + 19) / 10 * 10;
    EXPECT_GT(frontrun::LowerRegionChange(png, memo, locked, 10, 100, 62, 142), 1000) << "the locked memo's picture hidden";
    // The newspaper's two sides: its page changes between pictures after the first turn and
    // after the second.
    const int sideA = (demorun::FrameOf(log, "newspaper 0 side A") + 20) / 10 * 10;
    const int sideB = (demorun::FrameOf(log, "newspaper 0 side B", 1) + 20) / 10 * 10;
    EXPECT_GT(frontrun::LowerRegionChange(png, sideA, sideB, 14, 150, 66, 140), 3000) << "the newspaper's page turned";
}

}  // namespace
