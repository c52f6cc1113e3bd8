// The game ROM's dialog (area Dialogs, input dialogs.txt): TalkPad plays RadioTalk, whose three
// lines are queued, ready, wait their delays and start in turn; the radio's lines play the TV
// view (its frame element shows the cyan frame in the upper screen), the hero's reply stops it;
// the lines' lists count LineCounter; each line's tone is heard as it starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tests/GameAssets/DemoRun/PictureContrast.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace dialogsrun {

constexpr int kPngEvery = 3;
using demorun::FrameLine;

// The cyan pixels of the upper screen's picture taken at or after `frame` (-1 when none).
int CyanPixels(const std::string& dir, int frame) {
    return demorun::CountPixels(dir, frame, kPngEvery, [](int r, int g, int b) { return r < 80 && g > 200 && b > 200; });
}

TEST(GameDialogsRun, RadioTalkLinesTVAndVoices) {
    testsupport::TestTempDir dir("game-dialogs");
    const std::string err = dir.Path() + "/log.txt", wav = dir.Path() + "/d.wav";
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/dialogs.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/save", "--input", script,
                                                        "--frames", std::to_string(demorun::ScriptOffset(script) + 500),
                                                        "--log", "dialog,vo,pip,trigger,subtitle", "--wav", wav},
                                                       dir.Path() + "/png", kPngEvery),
                                 err));
    const std::string log = demorun::FileText(err);
    const std::vector<FrameLine> lines = demorun::FrameLines(log);
    auto one = [&](const std::string& text) {
        const std::vector<int> f = demorun::FramesOf(lines, text);
        EXPECT_EQ(f.size(), 1u) << text << "\n" << log;
        return f.empty() ? -1000 : f[0];
    };
    const int pad = one("trigger TalkPad enter");
    EXPECT_LE(one("play RadioTalk slot 0") - pad, 2);
    // The lines in turn: each queued, ready and started; line 0 after its 0.5 s, line 1 after its
    // drawn wait, line 2 at once.
    int ready[3], start[3], end[3];
    for (int i = 0; i < 3; ++i) {
        const std::string line = "RadioTalk line " + std::to_string(i);
        const int queued = one(line + " queued");
        ready[i] = one(line + " ready");
        start[i] = one(line + " start");
        end[i] = one(line + " end");
        EXPECT_LE(queued, ready[i]);
        EXPECT_LE(ready[i], start[i]);
        EXPECT_LT(start[i], end[i]);
        if (i > 0) EXPECT_EQ(queued, end[i - 1]) << line;
    }
    EXPECT_EQ(one("RadioTalk wait 0.50"), ready[0]);
    EXPECT_NEAR(start[0] - ready[0], 15, 1);
    float wait1 = -1.0f;
    for (const FrameLine& l : lines) {
        if (l.frame == ready[1] && l.text.rfind("RadioTalk wait ", 0) == 0) wait1 = std::strtof(l.text.c_str() + 15, nullptr);
    }
    EXPECT_GE(wait1, 0.2f) << log;
    EXPECT_LE(wait1, 0.6f) << log;
    EXPECT_NEAR(start[1] - ready[1], wait1 * 30.0f, 1.5f);
    EXPECT_EQ(start[2], ready[2]);
    // The lists: line 0's start and line 1's end count.
    EXPECT_EQ(one("counter LineCounter 1"), start[0]);
    EXPECT_EQ(one("counter LineCounter 2"), end[1]);
    // The TV: on for line 0, off for line 1, on again for line 2, off once the copy is gone.
    const std::vector<int> on = demorun::FramesOf(lines, "RadioTalk tv on"), off = demorun::FramesOf(lines, "RadioTalk tv off");
    ASSERT_EQ(on.size(), 2u) << log;
    ASSERT_EQ(off.size(), 2u) << log;
    EXPECT_EQ(on[0], start[0]);
    EXPECT_EQ(on[1], start[2]);
    EXPECT_EQ(off[0], start[1]);
    const std::vector<int> play = demorun::FramesOf(lines, "manager play 1"), closed = demorun::FramesOf(lines, "TVView status 2 -> 0");
    ASSERT_EQ(play.size(), 2u) << log;
    EXPECT_LE(play[0] - on[0], 2);
    // The view prepares, pre-plays and plays in the frames after the request (its render texture
    // is free and it has no pre-play wait).
    const std::vector<int> shown = demorun::FramesOf(lines, "TVView state PrePlay -> Play");
    ASSERT_EQ(shown.size(), 2u) << log;
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(shown[i], play[i]);
        EXPECT_LE(shown[i] - play[i], 4);
    }
    ASSERT_FALSE(closed.empty()) << log;
    EXPECT_LE(closed[0] - off[0], 2);
    const int done = one("RadioTalk done");
    EXPECT_EQ(done, end[2]);
    EXPECT_LE(one("slot 0 killed") - done, 2);

    // Heard: 1,000, 1,600 and 700 Hz in that order, each as its line starts (the queued line is
    // held paused through its wait), at least 20 dB over the second before TalkPad.
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    std::string why;
    ASSERT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why)) << why;
    auto tone = [&](double hz, double from, double to) {
        const size_t a = size_t(std::max(0.0, from) * rate), b = std::min(size_t(to * rate), pcm.size());
        return b > a ? soundbank::ToneAmplitude(pcm.data() + a, b - a, 1, hz, rate) : 0.0;
    };
    const double hz[3] = {1000.0, 1600.0, 700.0};
    double onset[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(hz[i]);
        const double at = demorun::GameFrameSeconds(start[i]);
        const double loud = tone(hz[i], at + 0.3, at + 0.6);
        const double quiet = tone(hz[i], demorun::GameFrameSeconds(pad) - 1.0, demorun::GameFrameSeconds(pad));
        EXPECT_GT(soundbank::Dbfs(loud) - soundbank::Dbfs(quiet), 20.0);
        onset[i] = -1.0;
        for (double t = demorun::GameFrameSeconds(ready[i]) - 0.2; t < at + 0.5 && onset[i] < 0; t += 0.005) {
            if (tone(hz[i], t, t + 0.01) > loud * 0.5) onset[i] = t;
        }
        // Within six frames of the start: the mix's frames and the stream's first blocks lag it.
        EXPECT_GE(onset[i], at - 0.02);
        EXPECT_LE(onset[i], demorun::GameFrameSeconds(start[i] + 6));
    }
    EXPECT_LT(onset[0], onset[1]);
    EXPECT_LT(onset[1], onset[2]);

    // Seen: the TV view's cyan frame while the radio speaks, none during the hero's reply.
    if (!demorun::kChecksPictures) return;
    const std::string png = dir.Path() + "/png";
    EXPECT_GE(CyanPixels(png, shown[0] + 2), 200);
    EXPECT_GE(CyanPixels(png, shown[1] + 2), 200);
    EXPECT_LT(CyanPixels(png, start[1] + 3), 20);
    EXPECT_LT(CyanPixels(png, (start[1] + end[1]) / 2), 20);
}

}  // namespace dialogsrun
