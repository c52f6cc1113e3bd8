// The game ROM's hurt demo (area HeroHurt, input hero-hurt.txt): on HitPad two hits 0.1 s apart
// from two attackers take damage twice and make one hurt; on StunPad the stun's phases and the
// slowed run; on DeathPad the hero dies through the first-person death and Death, respawns at
// checkpoint H with its full health, and the camera shows it again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"

TEST(GameHeroHurtRun, HitStunDeathAndRespawnAtH) {
    testsupport::TestTempDir dir("game-hero-hurt");
    const demorun::HeroRun run =
        demorun::RunHeroScript({"hero-hurt.txt", 1200, "hero,heroframe,checkpoint,cameraview"}, dir.Path());
    ASSERT_TRUE(run.ok);
    const std::vector<demorun::HeroLogLine>& lines = run.lines;
    ASSERT_GE(run.Find("VK3150 state"), 0) << "the hurt way plays the hero class";
    // HitPad: 90, then 80 with the second attacker's hit dropped; one small hurt.
    const int h90 = run.Find("health 90/100"), h80 = run.Find("health 80/100");
    ASSERT_GE(h90, 0) << run.log;
    ASSERT_GT(h80, h90);
    EXPECT_GT(run.Find("hit dropped attacker", size_t(h80)), h80);
    const int enter48 = run.Find("-> 48", size_t(h90));
    ASSERT_GT(enter48, 0);
    int back = run.Find("48 -> 4", size_t(enter48));
    const int running = run.Find("48 -> 5", size_t(enter48));
    if (back < 0 || (running >= 0 && running < back)) back = running;
    ASSERT_GT(back, enter48);
    int entries = 0;
    for (int i = h90; i < back; ++i) entries += lines[size_t(i)].text.find("-> 48") != std::string::npos ? 1 : 0;
    EXPECT_EQ(entries, 1) << "one hurt for the two hits";
    // StunPad: 3.5 s to the fade-out, 4.0 s to the end.
    const int on = run.Find("stun on"), ending = run.Find("stun ending"), off = run.Find("stun off");
    ASSERT_GE(on, 0);
    ASSERT_GT(ending, on);
    ASSERT_GT(off, ending);
    const int f0 = lines[size_t(on)].frame;
    EXPECT_NEAR(lines[size_t(ending)].frame - f0, 105, 2);
    EXPECT_NEAR(lines[size_t(off)].frame - f0, 120, 2);
    // The run in the full phase (after the movement factor's first transition): 4.25 m/s.
    int measured = 0;
    for (const demorun::HeroFrameLine& h : run.frames) {
        if (h.frame < f0 + 30 || h.frame > f0 + 100 || h.state != 5 || !h.hasVel) continue;  // running
        EXPECT_NEAR(h.Speed(), 4.25f, 0.2f) << "F" << h.frame;
        ++measured;
    }
    EXPECT_GT(measured, 30) << "the hero runs through the full phase";
    // DeathPad: the hurt, the first-person death, Death, the respawn at H.
    const int toFP = run.Find("state 48 -> 73"), toDeath = run.Find("state 73 -> 74");
    ASSERT_GT(toFP, off);
    ASSERT_GT(toDeath, toFP);
    const int respawnH = run.Find("[checkpoint] respawn at DemoCheckpointH", size_t(toDeath));
    ASSERT_GT(respawnH, toDeath);
    const int heroRespawn = run.Find("respawn at ", size_t(toDeath));
    ASSERT_GE(heroRespawn, 0);
    const int heroRespawnLine = run.Find("VK3150 respawn at", size_t(toDeath));
    ASSERT_GT(heroRespawnLine, 0);
    float at[3] = {};
    const std::string& rl = lines[size_t(heroRespawnLine)].text;
    ASSERT_EQ(std::sscanf(rl.c_str() + rl.find("respawn at ") + 11, "%f %f %f", &at[0], &at[1], &at[2]), 3) << rl;
    EXPECT_LT(std::hypot(at[0] - 124.0f, at[2] - 25.5f), 0.5f) << rl;
    EXPECT_GT(run.Find("-> 4", size_t(heroRespawnLine)), heroRespawnLine);
    EXPECT_GT(run.Find("health 100/100", size_t(heroRespawnLine)), heroRespawnLine);
    EXPECT_GT(run.Find("flags 0x2 ", size_t(heroRespawnLine)), heroRespawnLine);
    // Seen: within 1 s of the respawn the camera shows the hero, 2 to 10 m away.
    const int respawnFrame = lines[size_t(heroRespawnLine)].frame;
    bool seen = false;
    for (const demorun::CameraViewLine& v : run.views) {
        if (int(v.frame) >= respawnFrame && int(v.frame) <= respawnFrame + 30) seen = seen || demorun::HeroInView(v);
    }
    EXPECT_TRUE(seen) << "the camera shows the hero again within 1 s of the respawn";
}
