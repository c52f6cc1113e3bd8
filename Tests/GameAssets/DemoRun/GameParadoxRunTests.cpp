// The game ROM's paradox yard (area Paradox, input paradox.txt), one run: JumpTip shows on its
// pad and holds pause flag 0, the hero frozen, until the L press 1 s after it (the press 0.2 s
// after it ignored); PortalArch opens, its hero-near test answers within 0.5 s of the hero
// coming within 3 m and the hum starts within 4 frames of it; the lever's prompt and its use;
// the flux pad's 8 s sphere, closing 2 s before its end and removed after its 2 s animation;
// the arch closed at ClosePad. Seen: the tip's text on the upper screen while shown and gone
// after, the disc's blue 1 s after the opening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/HeroRun.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/ParadoxArea.h"

namespace {

constexpr int kParadoxPngEvery = 3;
// The portal's hum (the lift hum of the sound bank).
constexpr double kHumHz = 220.0;

// The first picture frame at or after `frame`.
int ParadoxPictureAt(int frame) { return (frame + kParadoxPngEvery - 1) / kParadoxPngEvery * kParadoxPngEvery; }

// Pixels of a region of the upper screen passing a test; -1 when the picture is missing.
template <class Test>
int ParadoxCountPixels(const std::string& dir, int frame, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, Test test) {
    std::vector<uint8_t> p;
    uint32_t w = 0, h = 0;
    if (!demorun::ReadUpperPicture(dir, frame, p, w, h) || x1 > w || y1 > h) return -1;
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            n += test(int(p[i]), int(p[i + 1]), int(p[i + 2])) ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

TEST(GameParadoxRun, TipStopsTheGamePortalOpensAndHumsSphereClosesRoundTheHero) {
    testsupport::TestTempDir dir("game-paradox");
    const std::string err = dir.Path() + "/log.txt";
    const std::string wav = dir.Path() + "/paradox.wav";
    const std::string pictures = dir.Path() + "/paradox";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/paradox.txt";
    const int offset = demorun::ScriptOffset(script);
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(offset + 900), "--log",
                                                        "paradox,prompt,ctx,flux,heroframe,game", "--wav", wav},
                                                       pictures, kParadoxPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const arena::Area* area = arena::FindArea("Paradox");
    ASSERT_NE(area, nullptr);

    // The tip: shown on its pad, the game paused and the hero frozen until the second press.
    const int shown = demorun::FrameOf(log, "JumpTip state 0 -> 1");
    const int done = demorun::FrameOf(log, "JumpTip done type 0");
    ASSERT_GE(shown, 0) << log;
    ASSERT_GT(done, shown) << log;
    EXPECT_EQ(demorun::FrameOf(log, "JumpTip state 1 -> 0"), done);
    // The game channel's lines carry no frame: pause flag 0 is taken with the showing and given
    // back with the answer.
    const size_t on = log.find("pause 0 on"), off = log.find("pause 0 off");
    ASSERT_NE(on, std::string::npos);
    ASSERT_NE(off, std::string::npos);
    EXPECT_LT(log.find("JumpTip state 0 -> 1"), on);
    EXPECT_LT(on, off);
    EXPECT_LT(off, log.find("JumpTip state 1 -> 0"));
    // The script's presses: L 6 frames and 30 frames after the tip (0.2 s and 1 s).
    EXPECT_LE(std::abs(done - (shown + 30)), 1) << "answered by the second press, the first ignored";
    float frozen[3] = {0, 0, 0};
    bool have = false;
    float moved = 0.0f;
    std::istringstream in(log);
    std::string line;
    demorun::HeroFrameLine h;
    int near = -1, within = -1;
    const float arch[3] = {area->startX, 0.0f, area->startZ + paradox::kArchAhead};
    const int opened = demorun::FrameOf(log, "PortalArch open 0");
    ASSERT_GE(opened, 0) << log;
    while (std::getline(in, line)) {
        if (!demorun::ParseHeroFrameLine(line, h)) continue;
        if (h.frame > shown && h.frame < done) {
            if (!have) {
                for (int k = 0; k < 3; ++k) frozen[k] = h.pos[k];
                have = true;
            }
            for (int k = 0; k < 3; ++k) moved = std::fmax(moved, std::fabs(h.pos[k] - frozen[k]));
        }
        const float dx = h.pos[0] - arch[0], dz = h.pos[2] - arch[2];
        if (within < 0 && h.frame > opened && dx * dx + dz * dz <= paradox::kNearRadius * paradox::kNearRadius) within = h.frame;
    }
    EXPECT_LT(moved, 0.01f) << "the hero is frozen while the tip is shown";

    // The portal: near within 0.5 s of the hero coming within 3 m; its hum comes in with it.
    near = demorun::FrameOf(log, "PortalArch near on");
    ASSERT_GE(within, 0);
    ASSERT_GE(near, 0) << log;
    EXPECT_GE(near, within - 1);
    EXPECT_LE(near - within, 16);
    {
        std::vector<int16_t> pcm;
        uint32_t rate = 0;
        std::string why;
        ASSERT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why)) << why;
        auto hum = [&](int frame) {
            const size_t from = size_t(demorun::GameFrameSeconds(frame) * rate), to = size_t(demorun::GameFrameSeconds(frame + 1) * rate);
            if (to > pcm.size() || to <= from) return 0.0;
            return soundbank::ToneAmplitude(pcm.data() + from, to - from, 1, kHumHz, double(rate));
        };
        double quiet = 0.0;
        for (int f = near - 40; f < near - 3; ++f) quiet = std::fmax(quiet, hum(f));
        int onset = -1;
        for (int f = near - 3; f < near + 30 && onset < 0; ++f) {
            if (hum(f) > 3.0 * quiet && hum(f) > 100.0) onset = f;
        }
        ASSERT_GE(onset, 0) << "quiet " << quiet;
        // The hum is the bank's streamed lift hum, whose stream comes in 4 frames after its start.
        EXPECT_LE(std::abs(onset - near), 4);
    }

    // The lever: its prompt with the portal, used by X.
    const int prompt = demorun::FrameOf(log, "ctx] F");
    EXPECT_GE(demorun::FrameOf(log, "prompt type 4"), opened);
    EXPECT_GT(demorun::FrameOf(log, "LeverButton state 1 -> 0"), demorun::FrameOf(log, "LeverButton state 0 -> 1"));
    (void)prompt;

    // The sphere: its 8 s with the manager's attack, closing at 6 s, removed after its 2 s close.
    const int active = demorun::FrameOf(log, "sphere active time 8.000");
    const int attack = demorun::FrameOf(log, "attack flux 100 time 8.000 s");
    const int closing = demorun::FrameOf(log, "sphere closing");
    const int end = demorun::FrameOf(log, "sphere end");
    ASSERT_GE(active, 0) << log;
    EXPECT_EQ(active, attack);
    EXPECT_LE(std::abs(closing - (active + 180)), 2);
    EXPECT_LE(std::abs(end - (closing + 60)), 2);
    EXPECT_GT(demorun::FrameOf(log, "PortalArch close 0"), opened);

    if (!demorun::kChecksPictures) return;
    // Seen: the tip's white text in its band across the upper screen while shown, gone after.
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    const int textShown = ParadoxCountPixels(pictures, ParadoxPictureAt(shown + 3), 80, 320, 48, 78, white);
    const int textGone = ParadoxCountPixels(pictures, ParadoxPictureAt(done + 6), 80, 320, 48, 78, white);
    EXPECT_GE(textShown, 80) << "the tip's text";
    EXPECT_LE(textGone, 10);
    // The disc's strong blue 1 s after the opening against just before it.
    auto blue = [](int r, int g, int b) { return b > 160 && b - r > 80 && b - g > 60; };
    const int before = ParadoxCountPixels(pictures, ParadoxPictureAt(opened) - kParadoxPngEvery, 0, 400, 0, 240, blue);
    const int after = ParadoxCountPixels(pictures, ParadoxPictureAt(opened + 30), 0, 400, 0, 240, blue);
    ASSERT_GE(before, 0);
    EXPECT_GE(after - before, 300) << before << " -> " << after;
    // The violet sphere round the hero while it is active.
    auto violet = [](int r, int g, int b) { return r > g + 15 && b > g + 30; };
    EXPECT_GE(ParadoxCountPixels(pictures, ParadoxPictureAt(active + 30), 0, 400, 0, 240, violet), 5000);
}
