// The gate cutscene in the game ROM (area Gate): the hero walks into the gate's zone and the
// level's cutscene DemoIntro plays behind a fade to black, with its own camera, the music
// stopped, the HUD and the hero's controls taken and its spoken line subtitled; then the game is
// handed back. Held B skips it after its hold time. Frames are counted from each script's
// start-up offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr int kGateFramesAfterPrefix = 1200;

std::string GateScript(const char* name) { return std::string(VK_TEST_GAME_DIR) + "/Input/" + name; }

// The frames the script's prefix takes ("# offset P" on its first line); -1 without.
int GateOffset(const char* name) {
    const std::string text = demorun::FileText(GateScript(name));
    int offset = -1;
    return std::sscanf(text.c_str(), "# offset %d", &offset) == 1 ? offset : -1;
}

// The frame of the first "[<channel>] F<n> ..." line holding `what` at or after `from`; -1 when none.
int GateFrameAfter(const std::string& log, const std::string& what, int from) {
    for (int n = 0;; ++n) {
        const int f = demorun::FrameOf(log, what, n);
        if (f < 0 || f >= from) return f;
    }
}

struct GatePicture {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
};

// The upper screen's picture of the first written frame at or after `frame` (every 5th is),
// or of the last one at or before it.
bool GateLoad(const std::string& dir, int frame, GatePicture& p, bool before = false) {
    const int at = before ? frame / 5 * 5 : (frame + 4) / 5 * 5;
    char name[64];
    std::snprintf(name, sizeof name, "/p/frame%06d-upper-left.png", at);
    return testsupport::ReadPngRgb(dir + name, p.rgb, p.w, p.h) && !p.rgb.empty();
}

double GateBrightness(const GatePicture& p) {
    double sum = 0.0;
    for (uint8_t v : p.rgb) sum += v;
    return sum / double(p.rgb.size());
}

// Mean absolute difference of two pictures over the rows [fromRow, h).
double GateDifference(const GatePicture& a, const GatePicture& b, uint32_t fromRow = 0) {
    if (a.w != b.w || a.h != b.h || fromRow >= a.h) return -1.0;
    double sum = 0.0;
    const size_t begin = size_t(fromRow) * a.w * 3;
    for (size_t i = begin; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / double(a.rgb.size() - begin);
}

class GameGateCutsceneRun : public ::testing::Test {
protected:
    // A tone's amplitude (of full scale 1) over [from, to) seconds.
    double Tone(double hz, double from, double to) const {
        const size_t a = size_t(std::max(0.0, from) * mRate), b = std::min(size_t(std::max(0.0, to) * mRate), mPcm.size());
        return b > a ? soundbank::ToneAmplitude(mPcm.data() + a, b - a, 1, hz, mRate) / 32768.0 : 0.0;
    }
    // The strongest tone of the spoken line's band (1,200 to 2,400 Hz) over [from, to).
    double Line(double from, double to) const {
        double best = 0.0;
        for (double hz = 1200.0; hz <= 2400.0; hz += 10.0) best = std::max(best, Tone(hz, from, to));
        return best;
    }
    static double Seconds(int frame) { return demorun::GameFrameSeconds(frame); }

    std::vector<int16_t> mPcm;
    double mRate = 48000.0;
};

TEST_F(GameGateCutsceneRun, PlaysBehindAFadeWithItsCameraLineAndSilenceAndHandsTheGameBack) {
    testsupport::TestTempDir dir("game-gate-cutscene");
    const int offset = GateOffset("gate.txt");
    ASSERT_GT(offset, 0);
    const std::string err = dir.Path() + "/log.txt", wav = dir.Path() + "/gate.wav";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 demorun::WithPictures({"--frame-clock", "--save", dir.Path() + "/s", "--input",
                                                        GateScript("gate.txt"), "--frames",
                                                        std::to_string(offset + kGateFramesAfterPrefix), "--wav", wav,
                                                        "--log", "gamecutscene,gameaudio,gameinput,gamehud,fx,camera"},
                                                       dir.Path() + "/p", 5),
                                 err));
    const std::string log = demorun::FileText(err);
    EXPECT_EQ(log.find("trigger FxTimeline"), std::string::npos) << "no effect timeline in this run";
    const int in = demorun::FrameOf(log, "DemoIntro transition in");
    const int play = demorun::FrameOf(log, "DemoIntro Ready -> Playing");
    const int end = demorun::FrameOf(log, "DemoIntro end reason 0");
    const int back = demorun::FrameOf(log, "DemoIntro handed back");
    ASSERT_GT(in, offset) << log;
    ASSERT_GT(play, in) << log;
    ASSERT_GT(back, play) << log;
    EXPECT_LE(play - in, 15) << "the fade to black takes 0.3 s";
    EXPECT_NEAR(end - play, 180, 6) << "the cutscene's 6 s";
    EXPECT_EQ(back, end);
    EXPECT_GE(GateFrameAfter(log, "music stop @15", play), play);
    EXPECT_LE(GateFrameAfter(log, "music stop @15", play), play + 1);
    // The move input (the walking pace's pad, -0.670): pushed before, 0 by the frame after
    // Ready -> Playing (input mask 35; the hero's own smooth pause may mask it from the fade
    // in), pushed again after the hand-back once the hero's smooth pause of the fade out ends
    // (at most 0.7 s).
    const int masked = GateFrameAfter(log, "in 36 = 0.000", in);
    const int pushed = GateFrameAfter(log, "in 36 = -0.670", play);
    ASSERT_GE(masked, 0) << log;
    EXPECT_LE(masked, play + 2);
    EXPECT_GE(pushed, back);
    EXPECT_LE(pushed, back + 21);
    EXPECT_LT(demorun::FrameOf(log, "in 36 = -0.670"), in) << "the pad is pushed before the cutscene";
    // The line's subtitle from about 1 s of play, then off; the music back after the end.
    const int subtitle = GateFrameAfter(log, "subtitle game 0", play);
    const int subtitleOff = GateFrameAfter(log, "subtitle off", subtitle);
    ASSERT_GE(subtitle, 0) << log;
    ASSERT_GT(subtitleOff, subtitle) << log;
    EXPECT_NEAR(subtitle - play, 30, 4);
    EXPECT_NEAR(subtitleOff - subtitle, 45, 4) << "its two parts over 1.5 s";
    EXPECT_GE(GateFrameAfter(log, "music play DemoMusicA @1", back), back);
    EXPECT_LE(GateFrameAfter(log, "music play DemoMusicA @1", back), back + 1);
    // The views: the cutscene's camera, then the end-of-cutscene camera, the hero's within 1 s.
    EXPECT_GE(GateFrameAfter(log, "-> DemoSceneCamera type 2 time 0.50", play), play);
    const int heroCam = GateFrameAfter(log, "-> HeroSlotCam4", back);  // the hero's Idle camera
    ASSERT_GE(heroCam, back) << log;
    EXPECT_LE(heroCam - back, 30);
    EXPECT_EQ(GateFrameAfter(log, "EndCutsceneCam released", back), heroCam) << "the view handed back as it is let go";
    // The ambiance zones listen at the camera holder: the garden's ambiance, where the cutscene's
    // camera stands, not before that camera has the view, and none again at the gate.
    const int sceneView = GateFrameAfter(log, "-> DemoSceneCamera", play);
    const int ambiance = GateFrameAfter(log, "ambiance play DemoAmbiance @2", in);
    ASSERT_GE(sceneView, play) << log;
    ASSERT_GE(ambiance, 0) << log;
    EXPECT_GE(ambiance, sceneView);
    EXPECT_GT(GateFrameAfter(log, "ambiance none", back), back);

    // The sound: the music at least 20 dB down from 0.7 s of play to the end, the line for
    // about 1.5 s from 1 s of cutscene time, the music back within 1 s after the end.
    uint32_t rate = 0;
    std::string why;
    ASSERT_TRUE(soundbank::ReadWav(wav, mPcm, rate, &why)) << why;
    mRate = rate;
    const double music = Tone(440, Seconds(in) - 1.5, Seconds(in) - 0.5);
    ASSERT_GT(music, 0.005);
    for (double t = Seconds(play) + 0.7; t + 0.25 <= Seconds(end); t += 0.25) {
        EXPECT_LT(Tone(440, t, t + 0.25), 0.1 * music) << "music at " << t << " s";
    }
    const double loud = Line(Seconds(play) + 1.5, Seconds(play) + 2.0);
    ASSERT_GT(loud, 0.01);
    double on = -1.0, off = -1.0;
    for (double t = Seconds(play) + 0.5; t < Seconds(play) + 3.5; t += 0.05) {
        const bool heard = Line(t, t + 0.05) > 0.3 * loud;
        if (heard && on < 0.0) on = t;
        if (heard) off = t + 0.05;
    }
    EXPECT_NEAR(on - Seconds(play), 1.0, 0.05);
    EXPECT_NEAR(off - on, 1.5, 0.15);
    EXPECT_GT(Tone(440, Seconds(end) + 1.0, Seconds(end) + 1.5), 0.5 * music) << "the music is back";

    if (!demorun::kChecksPictures) return;
    // The pictures (upper screen).
    GatePicture gameplay, black, scene, lastScene, after, settled, withLine, lineOff;
    ASSERT_TRUE(GateLoad(dir.Path(), in - 6, gameplay));
    ASSERT_TRUE(GateLoad(dir.Path(), play, black));
    ASSERT_TRUE(GateLoad(dir.Path(), play + 30, scene));
    ASSERT_TRUE(GateLoad(dir.Path(), subtitle + 1, withLine));
    ASSERT_TRUE(GateLoad(dir.Path(), subtitleOff + 1, lineOff));
    ASSERT_TRUE(GateLoad(dir.Path(), back, lastScene, true));
    // The end-of-cutscene camera holds the cutscene's last view until the hero acts again and
    // lets it go (heroCam); the hero's camera blends in over its 0.5 s from there.
    ASSERT_TRUE(GateLoad(dir.Path(), heroCam + 15, after));
    ASSERT_TRUE(GateLoad(dir.Path(), heroCam + 30, settled));
    EXPECT_LE(GateBrightness(black), 0.25 * GateBrightness(gameplay)) << "the fade to black";
    EXPECT_GE(GateDifference(scene, gameplay), 10.0) << "the view of DemoSceneCamera";
    const uint32_t lowerFifth = gameplay.h * 4 / 5;
    EXPECT_GE(GateDifference(withLine, lineOff, lowerFifth), 10.0) << "the subtitle's window";
    EXPECT_LT(GateDifference(after, gameplay), GateDifference(after, lastScene)) << "the gameplay view is back";
    EXPECT_LT(GateDifference(settled, gameplay), 5.0) << "the hero's view over the open ground, the fade gone";
}

TEST(GameGateCutsceneSkipRun, HeldBShowsThePromptAndSkipsAfterTheHoldTime) {
    testsupport::TestTempDir dir("game-gate-cutscene-skip");
    const int offset = GateOffset("gate-skip.txt");
    ASSERT_GT(offset, 0);
    const std::string err = dir.Path() + "/log.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", dir.Path() + "/s", "--input", GateScript("gate-skip.txt"),
                                  "--frames", std::to_string(offset + kGateFramesAfterPrefix), "--log", "gamecutscene"},
                                 err));
    const std::string log = demorun::FileText(err);
    const int play = demorun::FrameOf(log, "Ready -> Playing");
    const int prompt = demorun::FrameOf(log, "skip prompt");
    const int skip = demorun::FrameOf(log, "DemoIntro skip (");
    ASSERT_GT(play, offset) << log;
    ASSERT_GT(prompt, play) << log;
    EXPECT_NEAR(skip - prompt, 30, 2) << log;
    EXPECT_GE(demorun::FrameOf(log, "end reason 1"), skip) << log;
    EXPECT_EQ(demorun::FrameOf(log, "end reason 0"), -1) << log;
    EXPECT_GE(demorun::FrameOf(log, "handed back"), skip) << log;
}

}  // namespace
