// The game ROM's heavy (area ZooHeavy, input zoo-heavy.txt): the Crasher comes in its missile
// launch first (order 10), its pool never empty; then its left-right
// strike combo (8) and its stomp (9). The hero's punches never put it into a hurt state (15 to
// 30). Seen: the Crasher in its grey.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kPngEvery = 3;

// The enemy lines of the Crasher (any copy number) holding `part`.
std::vector<const demorun::FrameLine*> CrasherLines(const std::vector<demorun::FrameLine>& lines, const std::string& part) {
    std::vector<const demorun::FrameLine*> out;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "ZooCrasher#", "enemy")) {
        if (l->text.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

}  // namespace

TEST(GameZooHeavyRun, CrasherThrowsMissilesStrikesStompsAndShrugsOffPunches) {
    testsupport::TestTempDir dir("game-zoo-heavy");
    const std::string err = dir.Path() + "/log.txt", png = dir.Path() + "/p";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-heavy.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 1500), "--log",
                                                        "enemy,rocket"},
                                                       png, kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<const demorun::FrameLine*> launch = CrasherLines(lines, " -> 91");
    const std::vector<const demorun::FrameLine*> combo = CrasherLines(lines, " -> 88");
    const std::vector<const demorun::FrameLine*> stomp = CrasherLines(lines, " -> 90");
    ASSERT_FALSE(launch.empty()) << log;
    ASSERT_FALSE(combo.empty()) << log;
    ASSERT_FALSE(stomp.empty()) << log;
    EXPECT_LT(launch[0]->frame, combo[0]->frame);
    EXPECT_LT(combo[0]->frame, stomp[0]->frame);
    EXPECT_TRUE(CrasherLines(lines, " missile none").empty()) << log;
    // Never a hurt state under the punches.
    for (const demorun::FrameLine* l : CrasherLines(lines, " state ")) {
        unsigned from = 0, to = 0;
        if (std::sscanf(l->text.c_str() + l->text.find(" state "), " state %u -> %u", &from, &to) == 2) {
            EXPECT_FALSE(to >= 15 && to <= 30) << l->frame << " " << l->text;
        }
    }

    if (!demorun::kChecksPictures) return;
    const auto grey = [](int r, int g, int b) { return r > 90 && std::abs(r - g) < 16 && std::abs(g - b) < 20 && std::abs(r - b) < 24; };
    EXPECT_GE(demorun::CountPixels(png, launch[0]->frame, kPngEvery, grey), 40);
}
