// The game ROM's turret yard (area Turrets, input turrets.txt): TurretPad switches GateStand on;
// its PadCannon attacks 2 s and waits 1 s in turn, firing pooled aimed bullets at the hero while
// he stands in its 45-degree cone (each hits him for 5) and spraying off-target bullets that hit
// SprayWall between them; beyond 7 m east he is out of the cone and StandOffPad switches the
// stand off. SweepStand turns at both ends of its rail, SpinStand turns a quarter a second and
// the other way after ReversePad. Seen: the aimed bullets' yellow trails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace turretsrun {

constexpr int kPngEvery = 3;
using demorun::FrameLine;

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The trail's yellow (255, 220, 0) as the yard's light shades it: red and green well above blue.
int CountYellow(const std::string& dir, int frame) {
    return demorun::CountPixels(dir, frame, kPngEvery, [](int r, int g, int b) { return r >= b + 60 && g >= b + 50 && r - g < 70; });
}

}  // namespace turretsrun

TEST(GameTurretsRun, CannonStandsAndBullets) {
    testsupport::TestTempDir dir("game-turrets");
    const std::string err = dir.Path() + "/log.txt";
    const std::string png = dir.Path() + "/png";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/turrets.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 900), "--log",
                                                        "turret,projectile,bullets,health,fx,trigger,heroframe"},
                                                       png, turretsrun::kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    auto one = [&](const std::string& text) {
        const std::vector<int> f = demorun::FramesOf(lines, text);
        EXPECT_EQ(f.size(), 1u) << text << "\n" << log;
        return f.empty() ? -1000 : f[0];
    };
    const int pad = one("trigger TurretPad enter");
    EXPECT_NEAR(one("GateStand state Off -> Active"), pad, 2);
    EXPECT_TRUE(turretsrun::Contains(log, " pool 5\n") && turretsrun::Contains(log, " pool 20\n")) << log;

    // Where the hero stands, east of the start (heroframe: "... pos x y z ...").
    const float startX = -1125.0f;
    int outOfCone = 1 << 30;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "VK3150")) {
        const size_t at = l->text.find(" pos ");
        if (at != std::string::npos && std::atof(l->text.c_str() + at + 5) - startX > 7.0f) {
            outOfCone = l->frame;
            break;
        }
    }
    const int off = one("GateStand state Active -> Off");
    EXPECT_GT(off, outOfCone);
    const int walkEast = offset + 265;  // the script's second leg

    const std::vector<int> attacks = demorun::FramesOf(lines, "PadCannon attack");
    const std::vector<int> waits = demorun::FramesOf(lines, "PadCannon wait");
    const std::vector<int> aimed = demorun::FramesOf(lines, "PadCannon shot on Hero");
    const std::vector<int> sprays = demorun::FramesOf(lines, "PadCannon shot off");
    ASSERT_GE(attacks.size(), 3u) << log;
    ASSERT_GE(waits.size(), 2u) << log;
    EXPECT_NEAR(attacks[0], pad, 2);
    // The attacks the hero stands through in the cone: the first aimed shot 0.3 s in, then one
    // every 0.5 s to the attack's end (four), a wait 2 s after the attack, the next 1 s later.
    for (size_t k = 1; k < attacks.size() && attacks[k] + 60 < walkEast; ++k) {
        std::vector<int> in;
        for (int s : aimed) {
            if (s > attacks[k] && s <= attacks[k] + 62) in.push_back(s);
        }
        ASSERT_EQ(in.size(), 4u) << "attack at " << attacks[k] << "\n" << log;
        EXPECT_NEAR(in[0] - attacks[k], 9, 2);
        for (size_t i = 1; i < in.size(); ++i) EXPECT_NEAR(in[i] - in[i - 1], 15, 1);
        EXPECT_NEAR(waits[k] - attacks[k], 60, 2);
        if (k + 1 < attacks.size()) EXPECT_NEAR(attacks[k + 1] - waits[k], 30, 2);
    }
    // The sprays: every 4 or 5 frames while the aimed shot's timer runs, none in the 4 frames
    // after an aimed shot.
    for (size_t i = 1; i < sprays.size(); ++i) {
        const int gap = sprays[i] - sprays[i - 1];
        bool aimedBetween = false;
        for (int s : aimed) aimedBetween = aimedBetween || (s > sprays[i - 1] && s < sprays[i]);
        if (gap < 20 && !aimedBetween) EXPECT_TRUE(gap == 4 || gap == 5) << sprays[i];
    }
    for (int s : aimed) {
        for (int f : sprays) EXPECT_FALSE(f > s && f < s + 4) << "spray at " << f << " after the aimed shot at " << s;
    }
    // Out of the cone no aimed shot; after the stand is off no shot at all.
    for (int s : aimed) EXPECT_FALSE(s > outOfCone && s < off) << s;
    for (int f : sprays) EXPECT_LE(f, off);

    // The aimed bullets: a hit of 5 on the hero 12 to 24 frames after each launch while he
    // stands, the health taking it; at most five bullets, parked after each hit.
    std::set<std::string> names;
    std::vector<const demorun::FrameLine*> launches = demorun::LinesStarting(lines, "TurretBullet#");
    const std::vector<int> damage = demorun::FramesOf(lines, "damage 5 -> 95");
    int hits = 0;
    for (const demorun::FrameLine* l : launches) {
        const std::string name = l->text.substr(0, l->text.find(' '));
        names.insert(name);
        if (!turretsrun::Contains(l->text, " launch by GateStand") || l->frame <= attacks[0] + 30 || l->frame + 24 >= walkEast) continue;
        int hit = -1;
        for (const demorun::FrameLine& m : lines) {
            if (m.frame >= l->frame && m.channel == "projectile" && m.text.rfind(name + " hit Hero at ", 0) == 0) {
                hit = m.frame;
                break;
            }
        }
        ASSERT_GE(hit, 0) << name << " launched at " << l->frame << "\n" << log;
        EXPECT_GE(hit - l->frame, 12);
        EXPECT_LE(hit - l->frame, 24);
        bool health = false;
        for (const demorun::FrameLine* d : demorun::LinesStarting(lines, "damage 5 -> ")) health = health || std::abs(d->frame - hit) <= 1;
        EXPECT_TRUE(health) << hit;
        ++hits;
    }
    EXPECT_GE(hits, 6);
    EXPECT_LE(names.size(), 5u);
    EXPECT_GE(demorun::LinesStarting(lines, "TurretBullet#0 park").size() + demorun::LinesStarting(lines, "TurretBullet#1 park").size(), 2u);
    // The sprayed bullets mark the wall: one decal request for each wall hit.
    size_t walls = 0;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "SprayBullet#")) walls += turretsrun::Contains(l->text, " wall at ") ? 1 : 0;
    EXPECT_GE(walls, 5u);
    EXPECT_EQ(demorun::LinesStarting(lines, "decal").size(), walls);

    // SweepStand turns at the far end and at the start in turn, 2.5 s of travel and 1 s apart.
    std::vector<const demorun::FrameLine*> turns = demorun::LinesStarting(lines, "SweepStand turn ");
    ASSERT_GE(turns.size(), 3u) << log;
    for (size_t i = 1; i < turns.size(); ++i) {
        EXPECT_NE(turns[i]->text, turns[i - 1]->text);
        EXPECT_NEAR(turns[i]->frame - turns[i - 1]->frame, 105, 2);
    }
    // SpinStand turns a quarter each second, the other way after ReversePad.
    const int reverse = one("trigger ReversePad enter");
    std::vector<const demorun::FrameLine*> headings = demorun::LinesStarting(lines, "SpinStand heading ");
    ASSERT_GE(headings.size(), 10u) << log;
    int before = 0, after = 0;
    for (size_t i = 1; i < headings.size(); ++i) {
        if (headings[i - 1]->frame < reverse && headings[i]->frame > reverse) continue;
        float d = std::atof(headings[i]->text.c_str() + 18) - std::atof(headings[i - 1]->text.c_str() + 18);
        while (d > 180.0f) d -= 360.0f;
        while (d < -180.0f) d += 360.0f;
        EXPECT_NEAR(std::fabs(d), 90.0f, 3.0f) << headings[i]->text;
        (headings[i]->frame < reverse ? before : after) += d > 0.0f ? 1 : -1;
    }
    EXPECT_GE(std::abs(before), 3);
    EXPECT_GE(std::abs(after), 3);
    EXPECT_LT(before * after, 0);

    if (!demorun::kChecksPictures) return;  // the sanitizer builds write no pictures
    // Seen: the aimed bullets' yellow trails while the first attack fires at the hero.
    const int yellowBefore = turretsrun::CountYellow(png, pad - 3);
    int yellowMost = -1;
    for (int f = attacks[0] + 9; f <= attacks[0] + 60; f += turretsrun::kPngEvery) yellowMost = std::max(yellowMost, turretsrun::CountYellow(png, f));
    ASSERT_GE(yellowBefore, 0);
    EXPECT_GE(yellowMost, yellowBefore + 30) << yellowBefore << " " << yellowMost;
}
