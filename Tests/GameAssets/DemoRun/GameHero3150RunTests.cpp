// The game ROM's 3150 hero demo (area Hero3150, input hero-3150.txt). The shield, stopped since
// the level started, comes on at ShieldOn and takes the three pad hits (left 70, 30, then 0 with
// 20 over): health stays 100 through the first two and reads 86 after the third, the type 6 hit
// knocks the hero back once, and the break slows time to half. At the sense point the sense
// button starts the wave: each crate's halo comes on as the wave reaches it (10 m a second, at
// the latest when it stops growing after 1 s) and the sense ends 3 s after it began. Seen: each
// crate's part of the picture brightens once its halo is on. The pit sends the hero back to the
// teleport zone's place, 30 m on from the start. Heard: the wind of the hero's speed makes the
// run up to the first pad at least twice as loud as the last second of the idle at the sense
// point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/CameraViewLine.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/MakeDemo/Hero3150Area.h"

namespace hero3150run {

constexpr int kPngEvery = 3;
constexpr float kFps = 30.0f;

int FirstAfter(const std::vector<demorun::FrameLine>& lines, const std::string& what, int from = -1) {
    for (const demorun::FrameLine& l : lines) {
        if (l.frame > from && l.text.find(what) != std::string::npos) return l.frame;
    }
    return -1;
}

// The line's position in the log (its index), or -1.
int IndexOf(const std::vector<demorun::FrameLine>& lines, const std::string& what, int from = 0) {
    for (size_t i = size_t(from); i < lines.size(); ++i) {
        if (lines[i].text.find(what) != std::string::npos) return int(i);
    }
    return -1;
}

TEST(GameHero3150Run, TheShieldBlocksAndBreaksTheSenseLightsTheCratesAndThePitSendsTheHeroBack) {
    testsupport::TestTempDir dir("game-hero-3150");
    const std::string err = dir.Path() + "/log.txt";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/hero-3150.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 440), "--log",
                                                        "hero,heroobj,shield,timescale,trigger,cameraview,heroframe",
                                                        "--wav", dir.Path() + "/run.wav"},
                                                       dir.Path() + "/png", kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);

    // The shield: switched on before it absorbs, then 70, 30 and 0 left in that order.
    const int on = IndexOf(lines, "trigger ShieldOn enter");
    const int firstAbsorb = IndexOf(lines, "absorb ");
    ASSERT_GE(on, 0) << log.substr(0, 4000);
    ASSERT_GT(firstAbsorb, on);
    const int left70 = IndexOf(lines, "absorb 30 left 70");
    const int left30 = IndexOf(lines, "absorb 40 left 30", left70 + 1);
    const int left0 = IndexOf(lines, "absorb 50 left 0 overflow 20", left30 + 1);
    ASSERT_GE(left70, 0);
    ASSERT_GT(left30, left70);
    ASSERT_GT(left0, left30);
    // Health: no drop before the third hit, 86 after it.
    for (int i = on; i < left0; ++i) {
        const std::string& t = lines[size_t(i)].text;
        EXPECT_TRUE(t.find("health ") == std::string::npos || t.find("health 100/100") != std::string::npos) << t;
    }
    EXPECT_LT(IndexOf(lines, "health 86/100"), left0 + 4);
    EXPECT_GT(IndexOf(lines, "health 86/100"), left0);
    // One knock-back, after the type 6 hit, and back to Idle or Run.
    int knockbacks = 0;
    for (const demorun::FrameLine& l : lines) knockbacks += l.text.find("-> 89") != std::string::npos;
    EXPECT_EQ(knockbacks, 1);
    EXPECT_GT(IndexOf(lines, "-> 89"), left30);
    const int back = IndexOf(lines, "state 89 -> ");
    ASSERT_GE(back, 0);
    EXPECT_TRUE(lines[size_t(back)].text.find("89 -> 4") != std::string::npos ||
                lines[size_t(back)].text.find("89 -> 5") != std::string::npos)
        << lines[size_t(back)].text;
    EXPECT_EQ(IndexOf(lines, "timed out"), -1) << "the knock-back ends with its animation";
    // The break's time scale (its lines carry no frame) reaches half speed after the third hit.
    const size_t breakAt = log.find("absorb 50 left 0");
    EXPECT_NE(log.find("[timescale] 0.500", breakAt), std::string::npos);
    EXPECT_EQ(log.rfind("[timescale] 0.500", breakAt), std::string::npos);

    // The sense: on at the press, each crate's halo as the wave reaches it, off 3 s after on.
    const int press = FirstAfter(lines, "trigger SenseButton key");
    const int senseOn = FirstAfter(lines, "sense on radius 10.00");
    ASSERT_GE(press, 0);
    ASSERT_GE(senseOn, press);
    EXPECT_LE(senseOn - press, 2);
    const int senseOff = FirstAfter(lines, "sense off", senseOn);
    EXPECT_NEAR(senseOff - senseOn, 3.0f * kFps, 1.0f);
    // The hero's place at the press.
    float hero[3] = {0, 0, 0};
    bool heroKnown = false;
    for (const demorun::FrameLine& l : lines) {
        if (l.frame != senseOn || l.text.rfind("VK3150 ", 0) != 0 || l.text.find(" pos ") == std::string::npos) continue;
        heroKnown = std::sscanf(l.text.c_str() + l.text.find(" pos "), " pos %f %f %f", &hero[0], &hero[1], &hero[2]) == 3;
    }
    ASSERT_TRUE(heroKnown);
    const arena::Area& area = arena::RequireArea("Hero3150");
    EXPECT_NEAR(hero[2] - area.startZ, hero3150area::kSensePointZ, 0.5f) << "the hero stops at the sense point";
    std::vector<demorun::CameraViewLine> views;
    for (const std::string& raw : {log}) {
        size_t pos = 0;
        while ((pos = raw.find("[cameraview] ", pos)) != std::string::npos) {
            const size_t end = raw.find('\n', pos);
            demorun::CameraViewLine v;
            if (demorun::ParseCameraViewLine(raw.substr(pos, end - pos), v, true)) views.push_back(v);
            pos = end;
        }
    }
    for (const hero3150area::SenseCrate& c : hero3150area::kSenseCrates) {
        float crate[3] = {0, 0, 0};
        bool registered = false;
        for (const demorun::FrameLine& l : lines) {
            const size_t at = l.text.find(std::string("register ") + c.name + " at ");
            if (at == std::string::npos) continue;
            registered = std::sscanf(l.text.c_str() + at + 13 + std::string(c.name).size(), "%f %f %f", &crate[0], &crate[1],
                                     &crate[2]) == 3;
        }
        ASSERT_TRUE(registered) << c.name;
        const float d = std::hypot(crate[0] - hero[0], crate[2] - hero[2]);
        EXPECT_NEAR(d, c.distance, 0.5f) << c.name;
        // The wave grows 10 m a second and stops at 10 m after 1 s.
        const float expected = std::fmin(d / 10.0f, 1.0f) * kFps;
        const int haloOn = FirstAfter(lines, std::string("halo ") + c.name + " on", senseOn);
        ASSERT_GE(haloOn, 0) << c.name;
        EXPECT_NEAR(float(haloOn - senseOn), expected, 1.0f) << c.name;
        EXPECT_GT(FirstAfter(lines, std::string("halo ") + c.name + " off", haloOn), haloOn) << c.name;
        // Seen: the crate's place on the picture half a second later differs from the frame
        // before its halo came on.
        if (!demorun::kChecksPictures) continue;
        // (Pictures are written every kPngEvery frames: the last before the halo, the first from
        // 0.5 s after it.)
        const int after = (haloOn + int(0.5f * kFps) + kPngEvery - 1) / kPngEvery * kPngEvery;
        const int beforeFrame = (haloOn - 1) / kPngEvery * kPngEvery;
        const demorun::CameraViewLine* view = nullptr;
        for (const demorun::CameraViewLine& v : views) {
            if (int(v.frame) == after) view = &v;
        }
        ASSERT_NE(view, nullptr) << c.name;
        // The crate (a 1 m box) and the halo round it: 0.75 m each way from its middle.
        const float centre[3] = {crate[0], crate[1] + 0.5f, crate[2]};
        int x = 0, y = 0;
        ASSERT_TRUE(demorun::ProjectToPicture(*view, centre, &x, &y)) << c.name;
        const float depth = (centre[0] - view->pos[0]) * view->at[0] + (centre[1] - view->pos[1]) * view->at[1] +
                            (centre[2] - view->pos[2]) * view->at[2];
        const int half = std::max(3, int(std::lround(0.75f * 120.0f / (std::tan(0.5f * view->fov) * depth))));
        const float before = demorun::MeanGreyAround(dir.Path() + "/png", beforeFrame, x, y, half);
        const float lit = demorun::MeanGreyAround(dir.Path() + "/png", after, x, y, half);
        ASSERT_GE(before, 0.0f) << c.name;
        ASSERT_GE(lit, 0.0f) << c.name;
        EXPECT_GE(std::fabs(lit - before), 12.0f) << c.name << " at " << x << "," << y << " half " << half;
    }

    // Heard: the second of running before the first pad against the idle's last second (it ends
    // as the hero runs again after the sense).
    {
        std::vector<int16_t> pcm;
        uint32_t rate = 0;
        std::string why;
        ASSERT_TRUE(soundbank::ReadWav(dir.Path() + "/run.wav", pcm, rate, &why, 0)) << why;
        const auto rms = [&](int from, int to) {
            const size_t a = size_t(double(from) * demorun::kSamplesPerGameFrame);
            const size_t b = std::min(pcm.size(), size_t(double(to) * demorun::kSamplesPerGameFrame));
            double sum = 0.0;
            for (size_t i = a; i < b; ++i) sum += double(pcm[i]) * double(pcm[i]);
            return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
        };
        const int pad = FirstAfter(lines, "trigger ShieldHitterA enter");
        const int idleEnd = FirstAfter(lines, "state 4 -> 5", senseOff);
        ASSERT_GE(pad, 30);
        ASSERT_GT(idleEnd, senseOff);
        const double running = rms(pad - 30, pad), idle = rms(idleEnd - 30, idleEnd);
        EXPECT_GE(running, 2.0 * idle) << "running " << running << " idle " << idle;
    }

    // The pit: back at the teleport zone's place.
    const int teleport = FirstAfter(lines, "teleport TeleportPit");
    ASSERT_GE(teleport, 0);
    const int respawnLine = IndexOf(lines, "respawn at");
    ASSERT_GE(respawnLine, 0);
    float at[3] = {0, 0, 0};
    const std::string& r = lines[size_t(respawnLine)].text;
    ASSERT_EQ(std::sscanf(r.c_str() + r.find("respawn at ") + 11, "%f %f %f", &at[0], &at[1], &at[2]), 3) << r;
    EXPECT_LE(std::hypot(at[0] - area.startX, at[2] - (area.startZ + hero3150area::kTeleportReturnZ)), 0.5f) << r;
    EXPECT_GE(lines[size_t(respawnLine)].frame, teleport);
}

}  // namespace hero3150run
