// The challenge hub's upgrade shop and memos from the front end (the front-end ROM), on a save
// where the challenge run paid its golden collectibles: EXTRA MODE on the main menu opens the
// hub on the shop's middle tab (the golden upgrades); the first is bought, the second (its
// prerequisite now owned) is too dear and refused; the essence tab lists its header and three
// upgrades; Back closes the shop, the hub saves and the main menu comes back. UPGRADES opens the
// memos, whose picture and text show on the lower screen, and two quick moves cross-fade.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

// Pixels of a lower-screen region that differ between two pictures; -1 when one cannot be read.
int ShopRegionChange(const std::string& dir, int a, int b, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    std::vector<uint8_t> pa, pb;
    uint32_t w = 0, h = 0, w2 = 0, h2 = 0;
    char na[64], nb[64];
    std::snprintf(na, sizeof na, "/frame%06d-lower.png", a);
    std::snprintf(nb, sizeof nb, "/frame%06d-lower.png", b);
    if (!testsupport::ReadPngRgb(dir + na, pa, w, h) || !testsupport::ReadPngRgb(dir + nb, pb, w2, h2) || w != w2 || h != h2)
        return -1;
    int n = 0;
    for (uint32_t y = y0; y < y1 && y < h; ++y) {
        for (uint32_t x = x0; x < x1 && x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            if (std::abs(int(pa[i]) - int(pb[i])) + std::abs(int(pa[i + 1]) - int(pb[i + 1])) +
                    std::abs(int(pa[i + 2]) - int(pb[i + 2])) > 12)
                ++n;
        }
    }
    return n;
}

// Each line found after the one before.
void ShopExpectInOrder(const std::string& log, const std::vector<std::string>& order) {
    size_t at = 0;
    for (const std::string& line : order) {
        SCOPED_TRACE(line);
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << log;
        at = found;
    }
}

TEST(GameChallengeShopRun, AGoldenUpgradeIsBoughtTheNextRefusedAndTheMemosCrossFade) {
    testsupport::TestTempDir dir("game-challenge-shop");
    const std::string save = dir.Path() + "/save";
    const std::string gameInput = std::string(VK_TEST_GAME_DIR) + "/Input/challenge-run.txt";
    const int offset = demorun::ScriptOffset(gameInput);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", save, "--input", gameInput, "--frames",
                                  std::to_string(offset + 600), "--log", "challenge"},
                                 dir.Path() + "/run.txt"));
    ASSERT_NE(demorun::FileText(dir.Path() + "/run.txt").find("payout essence 350 golden 3"), std::string::npos);

    const std::string rom = VK_TEST_FRONT_END_DIR;
    ASSERT_TRUE(demorun::RunGame(rom,
                                 {"--frame-clock", "--save", save, "--input", rom + "/Input/challenge-shop.txt", "--frames",
                                  "2400", "--log", "challenge,gamesave", "--png", dir.Path() + "/png", "--png-every", "10"},
                                 dir.Path() + "/shop.txt"));
    const std::string log = demorun::FileText(dir.Path() + "/shop.txt");
    // The middle tab first; the golden upgrade 62 bought for one of the three golden
    // collectibles; 72 (needing 62, five dear) refused; the essence tab's header and three rows;
    // the hub saves as the shop closes.
    ShopExpectInOrder(log, {"map open screen 1", "shop open tab 1", "shop tab 1 rows 3", "owned 62",
                        "shop buy 62 price 1 category 0 essence 0 golden 2", "shop refused 72 money", "shop tab 0 rows 4",
                        "shop close 255", "map save", "[gamesave] saved slot 0", "map open screen 3", "memo 0 unlocked",
                        "memo 2 locked", "memo 0 unlocked"});
    // Two quick moves right: the second comes while the first fades out, so memo 1 is never shown.
    EXPECT_EQ(log.find("memo 1 "), std::string::npos) << log;
    EXPECT_EQ(log.find("shop buy 72"), std::string::npos) << "the refused upgrade was bought";

    // The purchase saved: 62 owned, one golden collectible spent.
    const std::string dump = dir.Path() + "/dump.txt";
    const std::string command = std::string(VK_TEST_BIN_DIR) + "/savetool --dump " + save + "/VK3380_Save.wsv > " + dump;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string saved = demorun::FileText(dump);
    EXPECT_NE(saved.find("61 62 63"), std::string::npos) << "62 owned (72 not): " << saved;
    EXPECT_NE(saved.find("player: essence 0, golden 2,"), std::string::npos) << saved;

    if (!demorun::kChecksPictures) return;
    const std::string png = dir.Path() + "/png";
    // The buyable row pulses between its colour and white: two pictures 0.33 s apart differ in
    // the first upgrade's row before it is bought.
    const int bought = demorun::FrameOf(log, "shop buy 62");
    const int before = (bought - 60) / 10 * 10;
    EXPECT_GT(ShopRegionChange(png, before, before + 10, 12, 200, 92, 112), 500) << "the buyable row's pulse";
    // Once bought, nothing in that row can be bought: it stops pulsing.
    const int after = (bought + 40) / 10 * 10;
    EXPECT_EQ(ShopRegionChange(png, after, after + 10, 12, 200, 92, 112), 0) << "an owned row pulsing";
    // The refusal's window over the shop.
    const int refused = (demorun::FrameOf(log, "shop refused 72") + 20) / 10 * 10;
    EXPECT_GT(ShopRegionChange(png, refused - 30, refused, 40, 280, 60, 180), 10000) << "the refusal's window";
    // The memo's picture on the lower screen, hidden again for the locked memo.
    const int memo = (demorun::FrameOf(log, "memo 0 unlocked") + 30) / 10 * 10;
    EXPECT_GT(ShopRegionChange(png, memo - 40, memo, 10, 100, 62, 142), 1000) << "the memo's picture shown";
    const int locked = (demorun::FrameOf(log, "memo 2 locked") + 19) / 10 * 10;
    EXPECT_GT(ShopRegionChange(png, memo, locked, 10, 100, 62, 142), 1000) << "the locked memo's picture hidden";
}

}  // namespace
