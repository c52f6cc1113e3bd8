// The game ROM's props (area Props, input props.txt): Lift starts within 2 frames of the hero
// entering LiftPad; its logged distance follows ½·a·t² up, cruises and slows down (a = v = 2 from
// 4 m in 3 s with 1 s ramps: 1, 3 and 4 m at 1, 2 and 3 s); it arrives in the first update past
// 3 s and starts back 1 s later. The hum's 220 Hz comes in within 3 frames of the lift's start.
// SpikeBlock hits at most once a frame, and its first hit takes 10 from the hero's health.
// GlowPanel's target is 1 - (q - 1)/36 with the hero standing 4 m from GlowRef (0.58) and almost
// the end at 1 m. Drawbridge starts lowering within 2 frames of the hero entering BridgeZone,
// takes 2 s and goes straight on to its tremble. Seen: the panel holds clearly more bright
// yellow at 1 m than at 4 m, and the lowered deck changes the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace {

constexpr int kPropsPngEvery = 3;

struct MoveLine {
    int frame;
    float t, d;
};

// The lift's distance law: 4 m in 3 s with 1 s ramps (a = 2, v = 2).
float LiftDistance(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t < 1.0f) return t * t;
    if (t < 2.0f) return 1.0f + 2.0f * (t - 1.0f);
    if (t < 3.0f) return 4.0f - (3.0f - t) * (3.0f - t);
    return 4.0f;
}

// Bright yellow pixels (red and green above 200, blue below 120) of the upper screen's picture
// of a frame, every fourth pixel; -1 when the picture is missing.
int YellowPixels(const std::string& dir, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < size_t(w) * h * 3; i += 12) n += rgb[i] > 200 && rgb[i + 1] > 200 && rgb[i + 2] < 120;
    return n;
}

// The last picture saved at or before a frame.
int PictureFrame(int frame) { return frame / kPropsPngEvery * kPropsPngEvery; }

}  // namespace

TEST(GamePropsRun, LiftRampsAndWaitsItsHumComesInAndThePanelGlowsAsTheHeroNears) {
    testsupport::TestTempDir dir("game-props");
    const std::string err = dir.Path() + "/log.txt";
    const std::string wav = dir.Path() + "/props.wav";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/props.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 740),
                                                        "--log", "props,hero,heroframe,trigger", "--wav", wav},
                                                       dir.Path() + "/props", kPropsPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const arena::Area* area = arena::FindArea("Props");
    ASSERT_NE(area, nullptr);

    // The lift: its start beside the pad's entry, the first leg's law, the arrival and the way
    // back a second later.
    const int pad = demorun::FrameOf(log, "trigger LiftPad enter");
    const int start = demorun::FrameOf(log, "Lift move start dir 0");
    ASSERT_GE(pad, 0) << log;
    ASSERT_GE(start, 0);
    EXPECT_LE(std::abs(start - pad), 2);
    std::vector<MoveLine> leg;
    for (const demorun::FrameLine& l : demorun::FrameLines(log)) {
        MoveLine m{l.frame, 0.0f, 0.0f};
        if (std::sscanf(l.text.c_str(), "Lift move t %f d %f", &m.t, &m.d) == 2 && l.frame >= start) {
            if (!leg.empty() && m.t < leg.back().t) break;
            leg.push_back(m);
        }
    }
    ASSERT_GE(leg.size(), 80u);
    for (const MoveLine& m : leg) EXPECT_NEAR(m.d, LiftDistance(m.t), 0.02f) << "F" << m.frame << " t " << m.t;
    for (float whole : {1.0f, 2.0f, 3.0f}) {
        const MoveLine* nearest = &leg.front();
        for (const MoveLine& m : leg) nearest = std::fabs(m.t - whole) < std::fabs(nearest->t - whole) ? &m : nearest;
        EXPECT_NEAR(nearest->d, LiftDistance(whole), 0.09f) << "at " << whole << " s";
    }
    const int arrive = demorun::FrameOf(log, "Lift arrive dir 0");
    const int back = demorun::FrameOf(log, "Lift move start dir 1");
    ASSERT_GE(arrive, 0);
    ASSERT_GE(back, 0);
    EXPECT_NEAR(arrive - start, 90, 2) << "3 s";
    EXPECT_GT(leg.back().t, 3.0f);
    EXPECT_NEAR(back - arrive, 30, 2) << "1 s at the top";

    // Heard: the 220 Hz hum comes in within 3 frames of the lift's start (quiet in the second
    // before the pad, the frame's window at least 10 times louder after).
    {
        std::vector<int16_t> pcm;
        uint32_t rate = 0;
        std::string why;
        ASSERT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why)) << why;
        auto hum = [&](int frame) {
            const size_t from = size_t(demorun::GameFrameSeconds(frame) * rate),
                         to = size_t(demorun::GameFrameSeconds(frame + 1) * rate);
            if (to > pcm.size() || to <= from) return 0.0;
            return soundbank::ToneAmplitude(pcm.data() + from, to - from, 1, 220.0, double(rate));
        };
        double quiet = 0.0;
        for (int f = pad - 30; f < pad - 2; ++f) quiet = std::fmax(quiet, hum(f));
        int onset = -1;
        for (int f = pad - 2; f < pad + 30 && onset < 0; ++f) {
            if (hum(f) > 10.0 * quiet && hum(f) > 1000.0) onset = f;
        }
        ASSERT_GE(onset, 0) << "quiet " << quiet;
        EXPECT_LE(std::abs(onset - start), 3);
    }

    // The spiked block: at most one hit a frame, the first one taken (health down by 10 in its
    // frame; later ones in the hero's cool-down are dropped).
    {
        std::vector<int> hits;
        int before = -1, after = -1;
        for (const demorun::FrameLine& l : demorun::FrameLines(log)) {
            int dmg = 0, cur = 0, max = 0;
            if (std::sscanf(l.text.c_str(), "SpikeBlock contact hit %d", &dmg) == 1) {
                EXPECT_EQ(dmg, 10);
                if (!hits.empty()) EXPECT_GT(l.frame, hits.back()) << "one hit a frame";
                hits.push_back(l.frame);
            } else if (std::sscanf(l.text.c_str(), "health %d/%d", &cur, &max) == 2) {
                if (hits.empty()) before = cur;
                else if (after < 0 && l.frame <= hits.front() + 1) after = cur;
            }
        }
        ASSERT_FALSE(hits.empty()) << "the hero touched SpikeBlock";
        EXPECT_EQ(before - after, 10) << "health " << before << " -> " << after;
    }

    // The panel: the target while the hero stands 4 m from GlowRef, then at 1 m.
    std::vector<demorun::HeroFrameLine> hero;
    {
        std::istringstream in(log);
        std::string line;
        demorun::HeroFrameLine h;
        while (std::getline(in, line)) {
            if (demorun::ParseHeroFrameLine(line, h)) hero.push_back(h);
        }
    }
    ASSERT_FALSE(hero.empty());
    const float refZ = area->startZ + 34.0f, refX = area->startX;
    auto distanceAt = [&](int frame) {
        for (const demorun::HeroFrameLine& h : hero) {
            if (h.frame == frame) return std::hypot(h.pos[0] - refX, h.pos[2] - refZ);
        }
        return -1.0f;
    };
    // The stands: the last frame of the hero standing at 4 m, and 0.7 s into his stand at 1 m
    // (the animation's time has caught up with its target).
    int at4 = -1, at1 = -1;
    for (const demorun::HeroFrameLine& h : hero) {
        const float d = std::hypot(h.pos[0] - refX, h.pos[2] - refZ);
        if (h.Speed() < 0.01f && std::fabs(d - 4.0f) < 0.1f) at4 = h.frame;
        if (h.Speed() < 0.01f && d <= 1.0f && at1 < 0) at1 = h.frame + 21;
    }
    ASSERT_GE(at4, 0) << "the hero stood 4 m from GlowRef";
    ASSERT_GT(at1, at4) << "then 1 m or nearer";
    auto targetAt = [&](int frame) {
        float target = -1.0f;
        for (const demorun::FrameLine& l : demorun::FrameLines(log)) {
            float t = 0.0f;
            if (l.frame <= frame && std::sscanf(l.text.c_str(), "GlowPanel matanim target %f", &t) == 1) target = t;
        }
        return target;
    };
    EXPECT_NEAR(targetAt(at4), 0.583f, 0.03f) << "at " << distanceAt(at4) << " m";
    EXPECT_FLOAT_EQ(targetAt(at1), 0.99999f);

    // The drawbridge: lowered as the hero enters BridgeZone (15 m ahead), in 2 s, and its end
    // goes straight on to the tremble.
    int inZone = -1;
    for (const demorun::HeroFrameLine& h : hero) {
        if (h.pos[2] >= area->startZ + 15.0f) {
            inZone = h.frame;
            break;
        }
    }
    const int lower = demorun::FrameOf(log, "Drawbridge anim 0 start");
    const int lowered = demorun::FrameOf(log, "Drawbridge anim 0 end");
    const int shake = demorun::FrameOf(log, "Drawbridge anim 1 start");
    ASSERT_GE(inZone, 0);
    ASSERT_GE(lower, 0);
    ASSERT_GE(lowered, 0);
    EXPECT_LE(std::abs(lower - inZone), 2);
    EXPECT_NEAR(lowered - lower, 60, 2) << "2 s";
    EXPECT_GE(shake, lowered);
    EXPECT_LE(shake - lowered, 2);

    if (!demorun::kChecksPictures) return;
    // Seen: the upright deck before the lowering and the deck lying flat 0.5 s after it ended.
    {
        std::vector<uint8_t> before, after;
        uint32_t w = 0, h = 0;
        char name[64];
        std::snprintf(name, sizeof name, "/props/frame%06d-upper-left.png", PictureFrame(lower - 1));
        ASSERT_TRUE(testsupport::ReadPngRgb(dir.Path() + name, before, w, h));
        std::snprintf(name, sizeof name, "/props/frame%06d-upper-left.png", PictureFrame(lowered + 15));
        ASSERT_TRUE(testsupport::ReadPngRgb(dir.Path() + name, after, w, h));
        EXPECT_GE(testsupport::MeanDifference(before, after, 4), 10.0);
    }
    // Seen: at 1 m the upper screen holds at least 500 more bright yellow pixels than at 4 m.
    const int yellow4 = YellowPixels(dir.Path() + "/props", PictureFrame(at4));
    const int yellow1 = YellowPixels(dir.Path() + "/props", PictureFrame(at1));
    ASSERT_GE(yellow4, 0);
    ASSERT_GE(yellow1, 0);
    EXPECT_GE(yellow1 - yellow4, 500) << yellow4 << " at 4 m, " << yellow1 << " at 1 m";
}
