// The game ROM's hurt demo (area HeroHurt, input hero-hurt.txt): on HitPad two hits 0.1 s apart
// from two attackers take damage twice and make one hurt; on StunPad the stun's phases and the
// slowed run; on DeathPad the hero dies through the first-person death and Death, respawns at
// checkpoint H with its full health, and the camera shows it again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"

namespace {

struct HurtLine {
    int frame = -1;
    std::string text;
};

// The frame a log line names after its channel: "[hero] F<n> ...".
int HurtFrameOf(const std::string& line) {
    const size_t at = line.find("] F");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 3);
}

// The first line at or after index `from` holding `part` (-1 none).
int HurtFind(const std::vector<HurtLine>& lines, const std::string& part, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text.find(part) != std::string::npos) return int(i);
    }
    return -1;
}

}  // namespace

TEST(GameHeroHurtRun, HitStunDeathAndRespawnAtH) {
    testsupport::TestTempDir dir("game-hero-hurt");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-hurt.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/save", "--input", script, "--frames",
                                  std::to_string(demorun::ScriptOffset(script) + 1200), "--log",
                                  "hero,heroframe,checkpoint,cameraview"},
                                 err));
    std::vector<HurtLine> lines;
    std::vector<demorun::CameraViewLine> views;
    {
        std::istringstream in(demorun::FileText(err));
        std::string line;
        while (std::getline(in, line)) {
            demorun::CameraViewLine v;
            if (demorun::ParseCameraViewLine(line, v, true)) views.push_back(v);
            lines.push_back({HurtFrameOf(line), line});
        }
    }
    ASSERT_GE(HurtFind(lines, "DemoHeroVK state"), 0) << "the hurt way plays the hero class";
    // HitPad: 90, then 80 with the second attacker's hit dropped; one small hurt.
    const int h90 = HurtFind(lines, "health 90/100"), h80 = HurtFind(lines, "health 80/100");
    ASSERT_GE(h90, 0) << demorun::FileText(err);
    ASSERT_GT(h80, h90);
    EXPECT_GT(HurtFind(lines, "hit dropped attacker", size_t(h80)), h80);
    const int enter48 = HurtFind(lines, "-> 48", size_t(h90));
    ASSERT_GT(enter48, 0);
    int back = HurtFind(lines, "48 -> 4", size_t(enter48));
    const int run = HurtFind(lines, "48 -> 5", size_t(enter48));
    if (back < 0 || (run >= 0 && run < back)) back = run;
    ASSERT_GT(back, enter48);
    int entries = 0;
    for (int i = h90; i < back; ++i) entries += lines[size_t(i)].text.find("-> 48") != std::string::npos ? 1 : 0;
    EXPECT_EQ(entries, 1) << "one hurt for the two hits";
    // StunPad: 3.5 s to the fade-out, 4.0 s to the end.
    const int on = HurtFind(lines, "stun on"), ending = HurtFind(lines, "stun ending"), off = HurtFind(lines, "stun off");
    ASSERT_GE(on, 0);
    ASSERT_GT(ending, on);
    ASSERT_GT(off, ending);
    const int f0 = lines[size_t(on)].frame;
    EXPECT_NEAR(lines[size_t(ending)].frame - f0, 105, 2);
    EXPECT_NEAR(lines[size_t(off)].frame - f0, 120, 2);
    // The run in the full phase (after the movement factor's first transition): 4.25 m/s.
    int measured = 0;
    for (const HurtLine& l : lines) {
        if (l.frame < f0 + 30 || l.frame > f0 + 100 || l.text.find("[heroframe]") == std::string::npos) continue;
        if (l.text.find(" 5 pos ") == std::string::npos) continue;  // running
        const size_t vel = l.text.find(" vel ");
        float v[3] = {};
        if (vel == std::string::npos || std::sscanf(l.text.c_str() + vel, " vel %f %f %f", &v[0], &v[1], &v[2]) != 3) continue;
        EXPECT_NEAR(std::hypot(v[0], v[2]), 4.25f, 0.2f) << l.text;
        ++measured;
    }
    EXPECT_GT(measured, 30) << "the hero runs through the full phase";
    // DeathPad: the hurt, the first-person death, Death, the respawn at H.
    const int toFP = HurtFind(lines, "state 48 -> 73"), toDeath = HurtFind(lines, "state 73 -> 74");
    ASSERT_GT(toFP, off);
    ASSERT_GT(toDeath, toFP);
    const int respawnH = HurtFind(lines, "[checkpoint] respawn at DemoCheckpointH", size_t(toDeath));
    ASSERT_GT(respawnH, toDeath);
    const int heroRespawn = HurtFind(lines, "respawn at ", size_t(toDeath));
    ASSERT_GE(heroRespawn, 0);
    const int heroRespawnLine = HurtFind(lines, "DemoHeroVK respawn at", size_t(toDeath));
    ASSERT_GT(heroRespawnLine, 0);
    float at[3] = {};
    const std::string& rl = lines[size_t(heroRespawnLine)].text;
    ASSERT_EQ(std::sscanf(rl.c_str() + rl.find("respawn at ") + 11, "%f %f %f", &at[0], &at[1], &at[2]), 3) << rl;
    EXPECT_LT(std::hypot(at[0] - 124.0f, at[2] - 25.5f), 0.5f) << rl;
    EXPECT_GT(HurtFind(lines, "-> 4", size_t(heroRespawnLine)), heroRespawnLine);
    EXPECT_GT(HurtFind(lines, "health 100/100", size_t(heroRespawnLine)), heroRespawnLine);
    EXPECT_GT(HurtFind(lines, "flags 0x2 ", size_t(heroRespawnLine)), heroRespawnLine);
    // Seen: within 1 s of the respawn the camera shows the hero, 2 to 10 m away.
    const int respawnFrame = lines[size_t(heroRespawnLine)].frame;
    bool seen = false;
    for (const demorun::CameraViewLine& v : views) {
        if (int(v.frame) < respawnFrame || int(v.frame) > respawnFrame + 30 || seen) continue;
        const float d[3] = {v.hero[0] - v.pos[0], v.hero[1] - v.pos[1], v.hero[2] - v.pos[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len < 2.0f || len > 10.0f) continue;
        const float c = (d[0] * v.at[0] + d[1] * v.at[1] + d[2] * v.at[2]) / len;
        seen = std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) <= 0.5f * v.fov;
    }
    EXPECT_TRUE(seen) << "the camera shows the hero again within 1 s of the respawn";
}
