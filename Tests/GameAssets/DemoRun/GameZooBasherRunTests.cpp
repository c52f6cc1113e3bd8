// The game ROM's club bearer (area ZooBasher, input zoo-basher.txt): the Basher jumps to the
// hero (87) in a flight its cue's animation times, leaps (89), hangs in the air twice, dives with
// every offset between 0 and 15 m/s, and swings its club (91), whose hit collisions its swing
// switches on and are off once the swing ends; the leap rises 1 m or more. Seen: the Basher's
// red while it hovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kBasherPngEvery = 3;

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
                                                        std::to_string(demorun::ScriptOffset(script) + 450), "--log", "enemy,enemyframe,weapon"},
                                                       png, kBasherPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<const demorun::FrameLine*> jump = BasherLines(lines, " -> 87");
    const std::vector<const demorun::FrameLine*> flight = BasherLines(lines, " jump to ");
    const std::vector<const demorun::FrameLine*> leap = BasherLines(lines, " -> 89");
    const std::vector<const demorun::FrameLine*> hover = BasherLines(lines, " leap hover ");
    const std::vector<const demorun::FrameLine*> dive = BasherLines(lines, " dive offset ");
    const std::vector<const demorun::FrameLine*> swing = BasherLines(lines, " -> 91");
    ASSERT_FALSE(jump.empty()) << log;
    ASSERT_FALSE(leap.empty()) << log;
    ASSERT_FALSE(dive.empty()) << log;
    ASSERT_FALSE(swing.empty()) << log;
    ASSERT_FALSE(flight.empty()) << log;
    EXPECT_LT(jump[0]->frame, leap[0]->frame);
    // The flight takes its animation's time (a flight of none would be over at once).
    float seconds = 0.0f;
    ASSERT_EQ(std::sscanf(flight[0]->text.c_str() + flight[0]->text.find(" in "), " in %f s", &seconds), 1) << flight[0]->text;
    EXPECT_GT(seconds, 0.1f) << flight[0]->text;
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
    // The leap rises: 1 m or more above the ground before its dive.
    float top = 0.0f;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "ZooBasherA#", "enemyframe")) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        unsigned state = 0;
        if (l->frame > leap[0]->frame && l->frame <= dive[0]->frame &&
            std::sscanf(l->text.c_str() + l->text.find(' '), " %u pos %f %f %f", &state, &x, &y, &z) == 4) {
            top = std::max(top, y);
        }
    }
    EXPECT_GE(top, 1.0f) << log;
    // The swing switches the club's hit collisions on.
    bool on = false;
    for (const demorun::FrameLine& l : lines) {
        on = on || (l.channel == "weapon" && l.text.rfind("ZooClub#", 0) == 0 && l.frame >= swing[0]->frame && l.text.find(" hitcols on") != std::string::npos);
    }
    EXPECT_TRUE(on) << log;
    // The swing ends with the club's hit collisions off.
    int off = -1;
    for (const demorun::FrameLine& l : lines) {
        if (off < 0 && l.channel == "weapon" && l.text.rfind("ZooClub#", 0) == 0 && l.frame > swing[0]->frame &&
            l.text.find(" hitcols off") != std::string::npos) {
            off = l.frame;
        }
    }
    EXPECT_GT(off, swing[0]->frame) << log;

    if (!demorun::kChecksPictures) return;
    // Its red as the yard's light shades it.
    const auto red = [](int r, int g, int b) { return r >= g + 40 && r >= b + 40; };
    EXPECT_GE(demorun::CountPixels(png, hover.empty() ? leap[0]->frame : hover[0]->frame, kBasherPngEvery, red), 30);
}
