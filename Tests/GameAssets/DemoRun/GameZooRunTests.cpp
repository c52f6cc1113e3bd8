// The game ROM's riflemen (area ZooGunner, input zoo-gunner.txt): the two Gunners come in their
// aimed burst first: each fires 1.5 s after it begins to aim, at full accuracy against the
// standing hero, every shot within the spread of that accuracy and 0.25 s after the one before;
// the jump-pack Gunner's air attack rises at least 1 m and lands back where it rose from; each
// tracer is launched by a Gunner at the hero from the muzzle. Seen: the Gunners in their blue,
// the tracers' yellow soon after a shot. Heard: the first five shots, each within 2 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/FootstepOnsets.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"

namespace {

constexpr int kZooPngEvery = 3;
constexpr float kPi = 3.14159265f;

struct Shot {
    int frame;
    std::string weapon;
    float dir[3], aim[3];
};

using demorun::EnemyLines;

float Angle(const float (&a)[3], const float (&b)[3]) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, dot / (la * lb))));
}

}  // namespace

TEST(GameZooRun, RiflemenAimFireBurstsAndRiseOnTheirJumpPacks) {
    testsupport::TestTempDir dir("game-zoo-gunner");
    const std::string err = dir.Path() + "/log.txt", png = dir.Path() + "/p", wav = dir.Path() + "/mix.wav";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-gunner.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 1300), "--log", "enemy,weapon,projectile",
                                                        "--wav", wav},
                                                       png, kZooPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    // The weapons' accuracies as their salvos give them, and every shot.
    std::map<std::string, float> accuracy;
    std::vector<Shot> shots;
    for (const demorun::FrameLine& l : lines) {
        if (l.channel != "weapon") continue;
        char name[64] = {};
        float d = 0.0f, i = 0.0f, a = 0.0f;
        Shot s;
        if (std::sscanf(l.text.c_str(), "%63s shoot dur %f interval %f accuracy %f", name, &d, &i, &a) == 4) {
            accuracy[name] = a;
        } else if (std::sscanf(l.text.c_str(), "%63s shot %*s dir %f %f %f aim %f %f %f", name, &s.dir[0], &s.dir[1], &s.dir[2], &s.aim[0],
                               &s.aim[1], &s.aim[2]) == 7) {
            s.frame = l.frame;
            s.weapon = name;
            shots.push_back(s);
            // Within the spread of the salvo's accuracy about the aim.
            ASSERT_EQ(accuracy.count(name), 1u) << l.text;
            EXPECT_LE(Angle(s.dir, s.aim), (1.0f - accuracy[name]) * kPi / 8.0f * std::sqrt(2.0f) + 0.01f) << l.frame << " " << l.text;
        }
    }
    ASSERT_GE(shots.size(), 8u) << log;
    // The rifleman's aimed burst: the first shot 45 frames (1.5 s) after it entered 102, at 0.90
    // against the standing hero.
    const std::vector<const demorun::FrameLine*> attack = EnemyLines(lines, "ZooGunnerRifle", " -> 102");
    const std::vector<const demorun::FrameLine*> fire = EnemyLines(lines, "ZooGunnerRifle", " fire at Hero");
    ASSERT_FALSE(attack.empty()) << log;
    ASSERT_FALSE(fire.empty()) << log;
    EXPECT_NE(fire[0]->text.find("accuracy 0.90"), std::string::npos) << fire[0]->text;
    int first = -1;
    for (const Shot& s : shots) {
        if (s.frame > attack[0]->frame) {
            first = s.frame;
            break;
        }
    }
    EXPECT_NEAR(first - attack[0]->frame, 45, 1);
    // Shots of one weapon in one salvo 0.25 s (7.5 frames) apart, one frame either way.
    std::map<std::string, int> last;
    int gaps = 0;
    for (const Shot& s : shots) {
        const auto it = last.find(s.weapon);
        if (it != last.end() && s.frame - it->second < 15) {
            EXPECT_NEAR(s.frame - it->second, 7.5, 1.5) << s.weapon << " F" << s.frame;
            ++gaps;
        }
        last[s.weapon] = s.frame;
    }
    EXPECT_GE(gaps, 4);
    // The jump-pack Gunner's air attack: up 1 m or more, down within 0.1 m of where it rose.
    float from = 0.0f, at = 0.0f, landed = 0.0f;
    bool rose = false, down = false;
    for (const demorun::FrameLine* l : EnemyLines(lines, "ZooGunnerJumper", " ")) {
        const char* rest = l->text.c_str() + l->text.find(' ');
        rose = rose || std::sscanf(rest, " hover from %f", &from) == 1;
        if (std::sscanf(rest, " hover at %f", &at) == 1) EXPECT_GE(at - from, 1.0f) << l->text;
        down = down || std::sscanf(rest, " landed at %f", &landed) == 1;
    }
    ASSERT_TRUE(rose && down) << log;
    EXPECT_NEAR(landed, from, 0.1f);
    // Every tracer leaves in a shot's frame, launched by a Gunner at the hero.
    size_t launches = 0;
    for (const demorun::FrameLine& l : lines) {
        if (l.channel != "projectile" || l.text.find(" launch by ") == std::string::npos) continue;
        ++launches;
        char shooter[64] = {}, target[64] = {};
        float at[3] = {};
        ASSERT_EQ(std::sscanf(l.text.c_str(), "%*s launch by %63s target %63s at %f %f %f", shooter, target, &at[0], &at[1], &at[2]), 5) << l.text;
        EXPECT_EQ(std::string(shooter).rfind("ZooGunner", 0), 0u) << l.text;
        EXPECT_STREQ(target, "Hero") << l.text;
        EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const Shot& s) { return s.frame == l.frame; })) << l.text;
    }
    EXPECT_EQ(launches, shots.size());
    // The shots are heard: each of the first five starts a sound within 2 frames.
    demorun::HumFreeMix mix;
    ASSERT_TRUE(mix.Read(wav, shots[0].frame - 60));
    for (size_t k = 0; k < 5; ++k) {
        const size_t onset = mix.RiseNear(shots[k].frame);
        ASSERT_NE(onset, 0u) << "no sound of the shot at F" << shots[k].frame;
        EXPECT_NEAR((double(onset) - shots[k].frame * demorun::kSamplesPerGameFrame) / demorun::kSamplesPerGameFrame, 0.0, 2.0)
            << "the shot at F" << shots[k].frame;
    }

    if (!demorun::kChecksPictures) return;
    // The Gunners in blue at the far end, and a tracer's yellow within 0.2 s of the first shots.
    const auto blue = [](int r, int g, int b) { return b >= r + 40 && b >= g + 20; };
    const auto yellow = [](int r, int g, int b) { return r >= b + 60 && g >= b + 50 && r - g < 70; };
    EXPECT_GE(demorun::CountPixels(png, attack[0]->frame, kZooPngEvery, blue), 40);
    int seen = 0;
    for (size_t k = 0; k < 4 && k < shots.size(); ++k) {
        int most = 0;
        for (int f = shots[k].frame + 1; f <= shots[k].frame + 6; f += kZooPngEvery) most = std::max(most, demorun::CountPixels(png, f, kZooPngEvery, yellow));
        seen += most >= 8 ? 1 : 0;
    }
    EXPECT_GE(seen, 3);
}

// The game ROM's rocket trooper (area ZooRanger, input zoo-ranger.txt): the Ranger leaps to its
// slot 5 to 8 m from the standing hero (order 3), then fires its launcher (order 7), whose rocket
// (the template its rocket pool names) starts its flight and comes down on the hero; the Ranger
// seen in its green.
TEST(GameZooRun, RocketTrooperLeapsToItsSlotAndFiresARocket) {
    testsupport::TestTempDir dir("game-zoo-ranger");
    const std::string err = dir.Path() + "/log.txt", png = dir.Path() + "/p";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-ranger.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 300), "--log",
                                                        "enemy,weapon,rocket,heroframe,projectile,gamehud"},
                                                       png, kZooPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<const demorun::FrameLine*> leap = EnemyLines(lines, "ZooRangerA", " jump to ");
    ASSERT_FALSE(leap.empty()) << log;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(leap[0]->text.c_str() + leap[0]->text.find(" jump to "), " jump to %f %f %f", &x, &y, &z), 3) << leap[0]->text;
    // The slot is taken where the hero stood when the order came (band 2: 5 to 8 m from him).
    const std::vector<const demorun::FrameLine*> ordered = EnemyLines(lines, "ZooRangerA", " -> 92");
    ASSERT_FALSE(ordered.empty()) << log;
    float hx = 0.0f, hy = 0.0f, hz = 0.0f;
    bool found = false;
    for (const demorun::FrameLine& l : lines) {
        if (!found && l.channel == "heroframe" && l.frame == ordered[0]->frame) {
            found = std::sscanf(l.text.c_str(), "%*s %*u pos %f %f %f", &hx, &hy, &hz) == 3;
        }
    }
    ASSERT_TRUE(found) << log;
    const float d = std::sqrt((x - hx) * (x - hx) + (z - hz) * (z - hz));
    EXPECT_GE(d, 4.9f) << leap[0]->text;
    EXPECT_LE(d, 8.1f) << leap[0]->text;
    const std::vector<const demorun::FrameLine*> rocket = EnemyLines(lines, "ZooRangerA", " -> 94");
    ASSERT_FALSE(rocket.empty()) << log;
    EXPECT_GT(rocket[0]->frame, leap[0]->frame);
    int shot = -1, flight = -1;
    for (const demorun::FrameLine& l : lines) {
        if (shot < 0 && l.channel == "weapon" && l.frame >= rocket[0]->frame && l.text.rfind("ZooLauncher#", 0) == 0 &&
            l.text.find(" shot ") != std::string::npos) {
            shot = l.frame;
        }
        if (shot >= 0 && flight < 0 && l.channel == "rocket" && l.text.find(" trigger") != std::string::npos) flight = l.frame;
    }
    ASSERT_GE(shot, 0) << log;
    ASSERT_GE(flight, 0) << log;
    EXPECT_LE(flight - shot, 2);
    // The attack begins with the laser sweep (93): the hero beyond 4 m, it starts at 15 degrees
    // and narrows by 0.075 rad/s; the rocket is launched once it has closed (3.36 s).
    const std::vector<const demorun::FrameLine*> aim = EnemyLines(lines, "ZooRangerA", " -> 93");
    ASSERT_FALSE(aim.empty()) << log;
    const std::vector<const demorun::FrameLine*> fired = EnemyLines(lines, "ZooRangerA", " 93 -> 94");
    ASSERT_FALSE(fired.empty()) << log;
    int launched = -1;
    for (const demorun::FrameLine& l : lines) {
        if (launched < 0 && l.channel == "projectile" && l.frame >= fired[0]->frame &&
            l.text.find(" launch by ZooRangerA ") != std::string::npos) {
            launched = l.frame;
        }
    }
    ASSERT_GE(launched, 0) << log;
    EXPECT_NEAR((launched - aim[0]->frame) / 30.0, 3.36, 0.15);
    std::vector<std::pair<int, float>> sweep;
    for (const demorun::FrameLine* l : EnemyLines(lines, "ZooRangerA", " sweep ")) {
        float v = 0.0f;
        if (l->frame >= aim[0]->frame && l->frame < fired[0]->frame &&
            std::sscanf(l->text.c_str() + l->text.find(" sweep "), " sweep %f", &v) == 1) {
            sweep.push_back({l->frame, std::fabs(v)});
        }
    }
    ASSERT_GE(sweep.size(), 3u) << log;
    EXPECT_NEAR(sweep[0].second, 0.2618f, 0.001f);
    const float rate = (sweep[1].second - sweep.back().second) / float(sweep.back().first - sweep[1].first) * 30.0f;
    EXPECT_NEAR(rate, 0.075f, 0.005f);
    // The marker counts the rocket while it flies at the hero and none once it has ended.
    int marked = -1, cleared = -1;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "missile ", "gamehud")) {
        if (marked < 0 && l->frame >= flight && l->text.rfind("missile 1 ", 0) == 0) marked = l->frame;
        if (marked >= 0 && cleared < 0 && l->text.rfind("missile 0 ", 0) == 0) cleared = l->frame;
    }
    EXPECT_LE(marked - flight, 2) << log;
    EXPECT_GT(cleared, marked) << log;
    // The rocket comes down on the standing hero: it explodes within 0.5 m of where he stands.
    int blast = -1;
    float bx = 0.0f, by = 0.0f, bz = 0.0f;
    for (const demorun::FrameLine& l : lines) {
        const size_t at = l.text.find(" explode at ");
        if (blast < 0 && l.channel == "rocket" && l.frame >= flight && at != std::string::npos &&
            std::sscanf(l.text.c_str() + at, " explode at %f %f %f", &bx, &by, &bz) == 3) {
            blast = l.frame;
        }
    }
    ASSERT_GE(blast, 0) << log;
    bool standing = false;
    for (const demorun::FrameLine& l : lines) {
        if (!standing && l.channel == "heroframe" && l.frame == blast) standing = std::sscanf(l.text.c_str(), "%*s %*u pos %f %f %f", &hx, &hy, &hz) == 3;
    }
    ASSERT_TRUE(standing) << log;
    EXPECT_LE(std::sqrt((bx - hx) * (bx - hx) + (bz - hz) * (bz - hz)), 0.5f) << "blast at " << bx << " " << bz;
    // Its projectile line tells the contact that set it off: the hero within 0.5 m of where he
    // stands, or a wall.
    bool told = false;
    for (const demorun::FrameLine& l : lines) {
        if (told || l.channel != "projectile" || l.frame < flight || l.frame > blast) continue;
        float cx = 0.0f, cy = 0.0f, cz = 0.0f;
        char object[64] = {};
        if (std::sscanf(l.text.c_str(), "%*s hit %63s at %f %f %f", object, &cx, &cy, &cz) == 4) {
            told = true;
            EXPECT_STREQ(object, "Hero") << l.text;
            EXPECT_LE(std::sqrt((cx - hx) * (cx - hx) + (cz - hz) * (cz - hz)), 0.5f) << l.text;
        } else {
            told = l.text.find(" wall at ") != std::string::npos;
        }
    }
    EXPECT_TRUE(told) << log;

    if (!demorun::kChecksPictures) return;
    const auto green = [](int r, int g, int b) { return g >= r + 30 && g >= b + 30; };
    EXPECT_GE(demorun::CountPixels(png, rocket[0]->frame, kZooPngEvery, green), 30);
}

// The game ROM's stun trooper (area ZooStunner, input zoo-stunner.txt): the Stunner rolls to its
// slot (order 3), charges and discharges its stun (order 7) and shoots (order 8), and the hero's
// health falls under its shots; the Stunner seen in its yellow.
TEST(GameZooRun, StunTrooperRollsStunsAndShoots) {
    testsupport::TestTempDir dir("game-zoo-stunner");
    const std::string err = dir.Path() + "/log.txt", png = dir.Path() + "/p";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/zoo-stunner.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                                        std::to_string(demorun::ScriptOffset(script) + 300), "--log",
                                                        "enemy,weapon,hero,heroframe"},
                                                       png, kZooPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);
    const std::vector<const demorun::FrameLine*> roll = EnemyLines(lines, "ZooStunnerA", " roll to ");
    const std::vector<const demorun::FrameLine*> charge = EnemyLines(lines, "ZooStunnerA", " stun charge");
    const std::vector<const demorun::FrameLine*> discharge = EnemyLines(lines, "ZooStunnerA", " stun discharge");
    const std::vector<const demorun::FrameLine*> fire = EnemyLines(lines, "ZooStunnerA", " fire at Hero");
    ASSERT_FALSE(roll.empty()) << log;
    ASSERT_FALSE(charge.empty()) << log;
    ASSERT_FALSE(discharge.empty()) << log;
    ASSERT_FALSE(fire.empty()) << log;
    EXPECT_LT(roll[0]->frame, charge[0]->frame);
    EXPECT_LT(charge[0]->frame, discharge[0]->frame);
    EXPECT_LT(discharge[0]->frame, fire[0]->frame);
    // The attack order charges first (105) and dashes a second later to 2 m short of the hero.
    const std::vector<const demorun::FrameLine*> prepare = EnemyLines(lines, "ZooStunnerA", " -> 105");
    const std::vector<const demorun::FrameLine*> dash = EnemyLines(lines, "ZooStunnerA", " dash to ");
    ASSERT_FALSE(prepare.empty()) << log;
    ASSERT_FALSE(dash.empty()) << log;
    EXPECT_NEAR(dash[0]->frame - prepare[0]->frame, 30, 1);
    float dx = 0.0f, dz = 0.0f, hx = 0.0f, hy = 0.0f, hz = 0.0f;
    ASSERT_EQ(std::sscanf(dash[0]->text.c_str() + dash[0]->text.find(" dash to "), " dash to %f %f", &dx, &dz), 2) << dash[0]->text;
    bool placed = false;
    for (const demorun::FrameLine& l : lines) {
        if (!placed && l.channel == "heroframe" && l.frame == dash[0]->frame) placed = std::sscanf(l.text.c_str(), "%*s %*u pos %f %f %f", &hx, &hy, &hz) == 3;
    }
    ASSERT_TRUE(placed) << log;
    EXPECT_NEAR(std::sqrt((dx - hx) * (dx - hx) + (dz - hz) * (dz - hz)), 2.0f, 0.1f) << dash[0]->text;
    // The stun follows the dash, and the hero loses health in it.
    EXPECT_LT(dash[0]->frame, charge[0]->frame);
    bool stunned = false;
    for (const demorun::FrameLine& l : lines) {
        unsigned health = 0, full = 0;
        stunned = stunned || (l.channel == "hero" && l.frame >= charge[0]->frame && l.frame <= discharge[0]->frame + 2 &&
                              std::sscanf(l.text.c_str(), "health %u/%u", &health, &full) == 2 && health < full);
    }
    EXPECT_TRUE(stunned) << log;
    // The hero's health falls under the shots.
    int hurt = -1;
    for (const demorun::FrameLine& l : lines) {
        unsigned health = 0, full = 0;
        if (hurt < 0 && l.channel == "hero" && l.frame > fire[0]->frame && std::sscanf(l.text.c_str(), "health %u/%u", &health, &full) == 2 &&
            health < full) {
            hurt = l.frame;
        }
    }
    ASSERT_GE(hurt, 0) << log;
    EXPECT_LE(hurt - fire[0]->frame, 30);

    if (!demorun::kChecksPictures) return;
    // Its yellow as the yard's light shades it: red and green well above blue.
    const auto yellow = [](int r, int g, int b) { return r >= b + 30 && g >= b + 20 && r - g < 40; };
    EXPECT_GE(demorun::CountPixels(png, charge[0]->frame, kZooPngEvery, yellow), 30);
}
