// The game ROM's club bearer (area ZooBasher, input zoo-basher.txt): the Basher jumps to the
// hero (87), prepares and leaps (88 -> 89), hangs in the air twice over its red marker, dives
// with every offset at most 15 m/s, swings its club (91) with the club's hit collisions on and
// then off, and the hero's health falls. Seen: the Basher's red while it hovers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kPngEvery = 3;

// The enemy lines of the Basher (any copy number) holding `part`.
std::vector<const demorun::FrameLine*> BasherLines(const std::vector<demorun::FrameLine>& lines, const std::string& part) {
    std::vector<const demorun::FrameLine*> out;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "ZooBasherA#", "enemy")) {
        if (l->text.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

}  // namespace

TEST(GameZooRun, ClubBearerJumpsLeapsHoversDivesAndSwings) {
    testsupport::TestTempDir dir("game-zoo-basher");
    const std::string err = dir.Path() + "/log.txt", png = dir.Path() + "/p";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-basher.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 900), "--log", "enemy,weapon,hero"},
                                                       png, kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<const demorun::FrameLine*> jump = BasherLines(lines, " -> 87");
    const std::vector<const demorun::FrameLine*> leap = BasherLines(lines, "88 -> 89");
    const std::vector<const demorun::FrameLine*> hover = BasherLines(lines, " leap hover ");
    const std::vector<const demorun::FrameLine*> dive = BasherLines(lines, " dive offset ");
    const std::vector<const demorun::FrameLine*> swing = BasherLines(lines, " -> 91");
    ASSERT_FALSE(jump.empty()) << log;
    ASSERT_FALSE(leap.empty()) << log;
    ASSERT_FALSE(dive.empty()) << log;
    ASSERT_FALSE(swing.empty()) << log;
    EXPECT_LT(jump[0]->frame, leap[0]->frame);
    // Two hovers in the first leap, before its dive.
    int hovers = 0;
    for (const demorun::FrameLine* l : hover) hovers += l->frame > leap[0]->frame && l->frame <= dive[0]->frame ? 1 : 0;
    EXPECT_EQ(hovers, 2) << log;
    for (const demorun::FrameLine* l : dive) {
        float speed = -1.0f;
        ASSERT_EQ(std::sscanf(l->text.c_str() + l->text.find(" dive offset "), " dive offset %f", &speed), 1) << l->text;
        EXPECT_GE(speed, 0.0f) << l->text;
        EXPECT_LE(speed, 15.0f) << l->text;
    }
    // The swing: the club's hit collisions on, then off; the hero's health falls.
    int on = -1, off = -1, hurt = -1;
    for (const demorun::FrameLine& l : lines) {
        if (l.channel == "weapon" && l.text.rfind("ZooClub#", 0) == 0 && l.frame >= swing[0]->frame) {
            if (on < 0 && l.text.find(" hitcols on") != std::string::npos) on = l.frame;
            if (on >= 0 && off < 0 && l.text.find(" hitcols off") != std::string::npos) off = l.frame;
        }
        unsigned health = 0, full = 0;
        if (hurt < 0 && l.channel == "hero" && std::sscanf(l.text.c_str(), "health %u/%u", &health, &full) == 2 && health < full) hurt = l.frame;
    }
    EXPECT_GE(on, 0) << log;
    EXPECT_GT(off, on) << log;
    EXPECT_GE(hurt, 0) << log;

    if (!demorun::kChecksPictures) return;
    const auto red = [](int r, int g, int b) { return r >= g + 60 && r >= b + 60; };
    EXPECT_GE(demorun::CountPixels(png, hover.empty() ? leap[0]->frame : hover[0]->frame, kPngEvery, red), 30);
}
