// The game ROM's zombies (area ZooZombies, input zoo-zombies.txt): three zombies spawned against
// the cart gnaw at it (each "dot on ZooCart"), the cart's hit points falling in 0.3 s steps;
// while nothing else happens they choose their target again every 5 s; once the hero stands next
// to the cart, nearer than it, they turn on him ("retarget -> Hero", "dot off"). Seen: the
// zombies' green.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace zoozombiesrun {

constexpr int kPngEvery = 3;

TEST(GameZooZombiesRun, ZombiesGnawTheCartThenTurnOnTheHero) {
    testsupport::TestTempDir dir("game-zoo-zombies");
    const std::string err = dir.Path() + "/log.txt", png = dir.Path() + "/p";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-zombies.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 600), "--log", "enemy,cart"},
                                                       png, kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    std::map<std::string, int> dotOn, toHero, dotOff;
    std::map<std::string, std::vector<int>> retargets;
    std::vector<int> cartHits;
    for (const demorun::FrameLine& l : lines) {
        if (l.channel == "cart" && l.text.find(" hit dmg ") != std::string::npos) cartHits.push_back(l.frame);
        if (l.channel != "enemy" || l.text.rfind("ZooZombie", 0) != 0) continue;
        const std::string who = l.text.substr(0, l.text.find(' '));
        if (l.text.find(" dot on ZooCart") != std::string::npos && dotOn.count(who) == 0) dotOn[who] = l.frame;
        if (l.text.find(" retarget -> ") != std::string::npos) retargets[who].push_back(l.frame);
        if (l.text.find(" retarget -> Hero") != std::string::npos && toHero.count(who) == 0) toHero[who] = l.frame;
        if (l.text.find(" dot off") != std::string::npos && dotOff.count(who) == 0) dotOff[who] = l.frame;
    }
    ASSERT_EQ(dotOn.size(), 3u) << log;
    // Three bites each 0.3 s (9 frames) apart, one frame either way.
    ASSERT_GE(cartHits.size(), 9u) << log;
    for (size_t i = 3; i < 9; ++i) {
        if (cartHits[i] != cartHits[i - 1]) EXPECT_NEAR(cartHits[i] - cartHits[i - 1], 9, 1) << i;
    }
    ASSERT_FALSE(toHero.empty()) << log;
    for (const auto& [who, f] : toHero) {
        ASSERT_EQ(dotOff.count(who), 1u) << who;
        EXPECT_GE(dotOff.at(who), f) << who;
        EXPECT_LE(dotOff.at(who), f + 5) << who;
        // Before turning, the choices came 5 s (150 frames) apart once combat had begun.
        const std::vector<int>& r = retargets.at(who);
        int timed = 0;
        for (size_t i = 1; i < r.size() && r[i] < f; ++i) {
            if (r[i] - r[i - 1] > 2) {
                EXPECT_NEAR(r[i] - r[i - 1], 150, 1) << who << " F" << r[i];
                ++timed;
            }
        }
        EXPECT_GE(timed, 1) << who;
    }
    // The cart still stood when they turned: it was the hero who came nearer.
    for (const demorun::FrameLine& l : lines) {
        if (l.channel == "cart" && l.text.find(" -> 5") != std::string::npos) EXPECT_GT(l.frame, toHero.begin()->second) << l.text;
    }

    if (!demorun::kChecksPictures) return;
    const auto green = [](int r, int g, int b) { return g >= r + 20 && g >= b + 40; };
    EXPECT_GE(demorun::CountPixels(png, dotOn.begin()->second + 30, kPngEvery, green), 30);
}

}  // namespace zoozombiesrun
