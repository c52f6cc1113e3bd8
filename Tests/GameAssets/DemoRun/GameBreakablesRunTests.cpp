// The game ROM's breakables (area Breakables, input breakables.txt): BlastPad1's cast takes
// Crate1 from 30 to 20 hit points in its own frame, begins its second stage and throws four
// chunks; BlastPad2's cast explodes it and its wreck follows within 2 frames; the chunks' 1.2 kHz
// clicks are heard, each beside a logged impact; every chunk is gone by 7 s after its start
// (faded out by its 6 s life, or removed unseen when it rested after 3 s); Leftover is killed
// in the first frame. Seen: yellow splinters come with the crack, the magenta crate goes with
// the explosion (its wreck is grey).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr int kBreakPngEvery = 3;
constexpr int kBreakFramesASecond = 30;

// Pixels of the upper screen's last picture at or before `frame` that `match` accepts; -1 when
// the picture is missing.
template <class Match>
int BreakPixelsAt(const std::string& dir, int frame, Match match) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame / kBreakPngEvery * kBreakPngEvery);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!testsupport::ReadPngRgb(dir + name, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < size_t(w) * h * 3; i += 3) n += match(rgb[i], rgb[i + 1], rgb[i + 2]) ? 1 : 0;
    return n;
}

bool SplinterYellow(uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b < 120; }
bool CrateMagenta(uint8_t r, uint8_t g, uint8_t b) { return r > 180 && b > 180 && g < 80; }

}  // namespace

TEST(GameBreakablesRun, TheCrateCracksThrowsClatteringChunksAndExplodesIntoItsWreck) {
    testsupport::TestTempDir dir("game-breakables");
    const std::string err = dir.Path() + "/log.txt";
    const std::string wav = dir.Path() + "/break.wav";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/breakables.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 600),
                                                        "--log", "breakables,hits,aoe,logic", "--wav", wav},
                                                       dir.Path() + "/break", kBreakPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<demorun::FrameLine> lines = demorun::FrameLines(log);

    // The first cast: the hit, the stage and four chunks in its frame, and the "hits" line.
    const int cast1 = demorun::FrameOf(log, "cast slot");
    const int hit1 = demorun::FrameOf(log, "Crate1 hit dmg 30 hp 30 -> 20 code 1");
    ASSERT_GE(cast1, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_EQ(hit1, cast1);
    EXPECT_EQ(demorun::FrameOf(log, "Crate1 stage 1 hp 20"), cast1);
    EXPECT_EQ(demorun::FrameOf(log, "Crate1 hit type 2 dmg 30"), cast1);
    std::map<std::string, int> started;
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "chunk ", "breakables")) {
        char id[32], what[16];
        if (std::sscanf(l->text.c_str(), "chunk %31s %15s", id, what) == 2 && std::string(what) == "start") started[id] = l->frame;
    }
    ASSERT_EQ(started.size(), 4u);
    for (const auto& [id, frame] : started) EXPECT_EQ(frame, cast1) << id;

    // The second cast explodes it; the wreck follows.
    const int explode = demorun::FrameOf(log, "Crate1 explode");
    const int residual = demorun::FrameOf(log, "Crate1 residual CrateWreck");
    ASSERT_GT(explode, cast1);
    EXPECT_GE(demorun::FrameOf(log, "Crate1 hit dmg 20 hp 20 -> 0 code 1"), cast1);
    ASSERT_GE(residual, explode);
    EXPECT_LE(residual - explode, 2);

    // Every chunk goes by 7 s: faded out over its last second, or removed without a fade once it
    // is unseen after its 3 s of settling (where it flew depends on the level's random draws).
    std::vector<int> impacts;
    for (const auto& [id, start] : started) {
        const int fade = demorun::FrameOf(log, "chunk " + id + " fade");
        const int gone = demorun::FrameOf(log, "chunk " + id + " gone");
        ASSERT_GE(gone, 0) << id;
        EXPECT_LE(gone - start, 7 * kBreakFramesASecond + 2) << id;
        if (fade >= 0) {
            EXPECT_NEAR(gone - fade, kBreakFramesASecond, 2) << id;
        } else {
            EXPECT_GE(gone - start, 3 * kBreakFramesASecond - 3) << id << " removed unseen";
        }
    }
    for (const demorun::FrameLine* l : demorun::LinesStarting(lines, "chunk ", "breakables")) {
        if (l->text.find(" impact vol ") != std::string::npos) impacts.push_back(l->frame);
    }
    ASSERT_FALSE(impacts.empty());

    // Leftover goes in the first frame.
    const int leftover = demorun::FrameOf(log, "kill Leftover");
    EXPECT_GE(leftover, 0) << "the interactive object's kill";
    EXPECT_LT(leftover, cast1);

    // Heard: the clicks' onsets (the 1.2 kHz window rising from below a quarter of its level to
    // above it) in the 2 s after the crack, each within 2 frames of a logged impact.
    {
        std::vector<int16_t> pcm;
        uint32_t rate = 0;
        std::string why;
        ASSERT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why)) << why;
        auto click = [&](int frame) {
            const size_t from = size_t(demorun::GameFrameSeconds(frame) * rate),
                         to = size_t(demorun::GameFrameSeconds(frame + 1) * rate);
            if (to > pcm.size() || to <= from) return 0.0;
            return soundbank::ToneAmplitude(pcm.data() + from, to - from, 1, 1200.0, double(rate));
        };
        double loud = 0.0;
        for (int f = cast1; f < cast1 + 2 * kBreakFramesASecond; ++f) loud = std::fmax(loud, click(f));
        ASSERT_GT(loud, 500.0);
        std::vector<int> onsets;
        for (int f = cast1; f < cast1 + 2 * kBreakFramesASecond; ++f) {
            if (click(f) > 0.25 * loud && click(f - 1) < 0.25 * loud) onsets.push_back(f);
        }
        EXPECT_GE(onsets.size(), 3u);
        for (int onset : onsets) {
            bool near = false;
            for (int impact : impacts) near = near || std::abs(onset - impact) <= 2;
            EXPECT_TRUE(near) << "onset at F" << onset;
        }
    }

    if (!demorun::kChecksPictures) return;
    // Seen: the splinters half a second after the crack; the magenta crate before the explosion
    // and its wreck half a second after.
    const int yellowBefore = BreakPixelsAt(dir.Path() + "/break", cast1 - 1, SplinterYellow);
    const int yellowAfter = BreakPixelsAt(dir.Path() + "/break", cast1 + kBreakFramesASecond / 2, SplinterYellow);
    ASSERT_GE(yellowBefore, 0);
    EXPECT_GE(yellowAfter - yellowBefore, 100) << yellowBefore << " -> " << yellowAfter;
    const int magentaBefore = BreakPixelsAt(dir.Path() + "/break", explode - 1, CrateMagenta);
    const int magentaAfter = BreakPixelsAt(dir.Path() + "/break", explode + kBreakFramesASecond / 2, CrateMagenta);
    EXPECT_GE(magentaBefore, 300);
    EXPECT_LE(magentaAfter, 0.3 * magentaBefore) << magentaBefore << " -> " << magentaAfter;
}
