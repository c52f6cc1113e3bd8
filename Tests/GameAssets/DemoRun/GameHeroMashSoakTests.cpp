// The hero's button-mashing soak, short: seeded mashing in two hero areas of the game ROM, the
// run's hero log checked (no position that is not finite, no state held over 10 s while the input
// changes, no unlogged jump above 5 m in a frame; the kill height when the log gives it; never
// out past the area's fence). Longer soaks are herosoak's to run by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DemoRunProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/ToolSupport/HeroSoak.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace {

TEST(GameHeroMashSoak, MashingNeverStrandsFreezesOrTeleportsTheHero) {
    struct Case {
        const char* area;
        const char* base;  // the game input script whose start-up the mashing follows
        uint32_t seed;
    };
    // Areas fenced on their own (not on the shared ground round the courtyard). In HeroGrab the
    // mashing zips toward a web node of HeroLedge, over the fence between them.
    const Case cases[] = {{"HeroHurt", "hero-hurt.txt", 7}, {"HeroLedge", "hero-ledge.txt", 11}, {"HeroGrab", "hero-grab.txt", 3}};
    // A directory of its own (other runs of the suite may run at the same time).
    const testsupport::TestTempDir temp("heromashsoak");
    ASSERT_FALSE(temp.Path().empty());
    const std::string& dir = temp.Path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        const std::string here = dir + "/" + c.area;
        ASSERT_TRUE(std::filesystem::create_directories(here + "/save"));
        tools::MashOptions options;
        options.area = c.area;
        options.seed = c.seed;
        options.frames = 1000;
        std::string error;
        const std::string script = tools::WriteMashScript(
            demorun::FileText(std::string(VK_TEST_GAME_DIR) + "/Input/" + c.base), options, &error);
        ASSERT_FALSE(script.empty()) << error;
        const std::string input = here + "/mash.txt";
        std::ofstream(input) << script;
        const int frames = demorun::ScriptOffset(input) + 20 + int(options.frames);
        const std::string log = here + "/log.txt";
        ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                     {"--frame-clock", "--save", here + "/save", "--input", input, "--frames",
                                      std::to_string(frames), "--log", "hero,heroframe"},
                                     log))
            << demorun::FileText(log).substr(0, 2000);
        const arena::Area* area = arena::FindArea(c.area);
        ASSERT_NE(area, nullptr);
        tools::SoakLimits limits;
        limits.hasFence = true;
        limits.fenceMinX = area->minX, limits.fenceMaxX = area->maxX;
        limits.fenceMinZ = area->minZ, limits.fenceMaxZ = area->maxZ;
        const tools::SoakReport report = tools::CheckHeroLog(demorun::FileText(log), limits);
        EXPECT_GT(report.heroFrames, options.frames / 2) << "the hero ran through the mashing (not in the pause menu)";
        EXPECT_GT(report.states, 20u) << "the mashing moved the hero through his states";
        for (const std::string& finding : report.findings) ADD_FAILURE() << finding;
    }
}

// The fence check: one finding each time the hero gets out past the rim and its margin.
TEST(GameHeroMashSoak, EveryWayOutPastTheFenceIsFoundOnce) {
    const char* frames[] = {"10.00 0.00 5.00", "10.40 0.00 5.00", "11.00 0.00 5.00", "11.20 3.00 5.00",
                            "9.00 0.00 5.00",  "6.00 0.00 3.00",  "5.00 0.00 -0.60", "5.00 0.00 -0.40"};
    std::string log;
    long f = 100;
    for (const char* p : frames) {
        log += "[heroframe] F" + std::to_string(f++) + " Hero 13 pos " + p + " vel 0.00 0.00 0.00\n";
    }
    tools::SoakLimits limits;
    limits.hasFence = true;
    limits.fenceMinX = 0.0f, limits.fenceMaxX = 10.0f, limits.fenceMinZ = 0.0f, limits.fenceMaxZ = 10.0f;
    const tools::SoakReport report = tools::CheckHeroLog(log, limits);
    EXPECT_EQ(report.outsideFenceFrames, 3u);
    ASSERT_EQ(report.findings.size(), 2u);
    EXPECT_EQ(report.findings[0].rfind("F102: out past the area's fence at 11.00 0.00 5.00", 0), 0u) << report.findings[0];
    EXPECT_EQ(report.findings[1].rfind("F106: out past", 0), 0u) << report.findings[1];
}

// Every line of a mashing script comes after the one before it, the closing line too (a pause
// opened on the last frames closes after the mashing's end).
TEST(GameHeroMashSoak, ScriptLinesRunForwardToTheEnd) {
    const std::string base = demorun::FileText(std::string(VK_TEST_GAME_DIR) + "/Input/hero-walk.txt");
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        tools::MashOptions options;
        options.area = "HeroWalk";
        options.seed = seed;
        options.frames = 400;
        std::string error;
        std::istringstream in(tools::WriteMashScript(base, options, &error));
        ASSERT_TRUE(error.empty()) << error;
        long last = -1;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] < '0' || line[0] > '9') continue;
            const long frame = std::strtol(line.c_str(), nullptr, 10);
            ASSERT_GT(frame, last) << line;
            last = frame;
        }
        EXPECT_GE(last, 400);
    }
}

}  // namespace
