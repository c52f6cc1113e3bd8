// The game ROM's music run: the level's music follows the hero's zones, the bell zone's spoken
// line ducks the music, its hush snapshot takes the ambiance away and gives it back, and the
// lantern chimes stay under the music, as the logged events and the mix say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

bool RunGame(const std::vector<std::string>& args, const std::string& errPath) {
    return demorun::RunGame(VK_TEST_GAME_DIR, args, errPath);
}

std::string FileText(const std::string& path) { return demorun::FileText(path); }


class DemoRunGameMusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vkgamemusic.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    // A tone's amplitude (of full scale 1) over [from, to) seconds.
    double Tone(double hz, double from, double to) const {
        const size_t a = size_t(std::max(0.0, from) * mRate), b = std::min(size_t(to * mRate), mPcm.size());
        return b > a ? soundbank::ToneAmplitude(mPcm.data() + a, b - a, 1, hz, mRate) / 32768.0 : 0.0;
    }
    // The ambiance noise's power over [from, to): tones between 3 and 6 kHz, away from every tone
    // of the mix, in 0.1 s pieces.
    double Noise(double from, double to) const {
        double sum = 0;
        int n = 0;
        for (double t = from; t + 0.1 <= to + 1e-9; t += 0.1) {
            for (double hz : {3210.0, 3730.0, 4290.0, 4810.0, 5370.0, 5890.0}) {
                const double a = Tone(hz, t, t + 0.1);
                sum += a * a;
                ++n;
            }
        }
        return n ? sum / n : 0.0;
    }
    static double Seconds(int frame) { return demorun::GameFrameSeconds(frame); }

    std::string mDir;
    std::vector<int16_t> mPcm;
    double mRate = 48000.0;
};

TEST_F(DemoRunGameMusicTest, MusicFollowsTheZonesAndTheBellZoneSpeaksAndHushes) {
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/music.txt";
    const int offset = demorun::ScriptOffset(input);
    const std::string wav = mDir + "/music.wav", err = mDir + "/stderr.txt";
    ASSERT_TRUE(RunGame({"--frame-clock", "--save", mDir + "/s", "--input", input, "--frames",
                         std::to_string(offset + 1200), "--wav", wav, "--log", "gameaudio,vo,trigger,fx,subtitle,gamehud"},
                        err));
    const std::string log = FileText(err);
    const int startA = demorun::FrameOf(log, "music play DemoMusicA @1");
    const int archB = demorun::FrameOf(log, "music play DemoMusicB @3");
    const int afterA = demorun::FrameOf(log, "music play DemoMusicA @1", 1);
    const int enter = demorun::FrameOf(log, "trigger DemoBellZone enter");
    // (The hero's grunts speak the same demo line: the bell zone's is the first from its entry.)
    int voStart = -1;
    for (int n = 0; enter >= 0 && voStart < enter; ++n) {
        voStart = demorun::FrameOf(log, "start DemoLineHello", n);
        if (voStart < 0) break;
    }
    const int applied = demorun::FrameOf(log, "snapshot DemoHushAmbiance applied (1 slot)");
    const int exit = demorun::FrameOf(log, "trigger DemoBellZone exit");
    const int removed = demorun::FrameOf(log, "snapshot DemoHushAmbiance removed");
    ASSERT_TRUE(startA >= 0 && archB > startA && afterA > archB && enter > afterA && voStart >= enter &&
                applied >= enter && exit > voStart && removed >= exit)
        << log;
    EXPECT_EQ(demorun::FrameOf(log, "ambiance play DemoAmbiance @2", 1), -1) << "the ambiance starts once";
    // The line's subtitle is announced as it starts (no frame-stamped line past two frames after
    // the start comes before it), and its two sub-strings show at 0 and 1 s of the line.
    const size_t startAt = log.find("F" + std::to_string(voStart) + " start DemoLineHello");
    const size_t announced = log.find("[subtitle] cue ", startAt);
    ASSERT_NE(announced, std::string::npos) << log;
    EXPECT_NE(log.find("parts 2 continue 0", announced), std::string::npos);
    for (size_t at = log.find(" F", startAt); at < announced; at = log.find(" F", at + 2)) {
        const int frame = std::atoi(log.c_str() + at + 2);
        if (frame > 0) EXPECT_LE(frame, voStart + 2) << log.substr(at, 60);
    }
    int shown[2] = {-1, -1};
    for (int part = 0; part < 2; ++part) {
        for (int n = 0, f = 0; f >= 0 && shown[part] < 0; ++n) {
            f = demorun::FrameOf(log, "subtitle game " + std::to_string(part), n);
            if (f >= voStart) shown[part] = f;
        }
    }
    ASSERT_GE(shown[0], voStart) << log;
    EXPECT_LE(Seconds(shown[0]) - Seconds(voStart), 0.25);
    EXPECT_NEAR(Seconds(shown[1]) - Seconds(voStart), 1.0, 0.25);
    EXPECT_EQ(log.find("FxTimeline"), std::string::npos) << "no effects timeline without SELECT";

    uint32_t rate = 0;
    std::string why;
    ASSERT_TRUE(soundbank::ReadWav(wav, mPcm, rate, &why)) << why;
    mRate = rate;
    // The music: 440 Hz before the arch, 660 Hz at least 10 dB over it inside, 440 Hz after.
    const double before = Seconds(archB) - 0.6, inside = Seconds(archB) + 0.3, after = Seconds(afterA) + 0.3;
    EXPECT_GT(Tone(440, before, before + 0.3), 3.16 * Tone(660, before, before + 0.3));
    for (double t = inside; t + 0.1 < Seconds(afterA) - 0.1; t += 0.1) {
        EXPECT_GT(Tone(660, t, t + 0.1), 3.16 * Tone(440, t, t + 0.1)) << "at " << t << " s";
    }
    EXPECT_GT(Tone(440, after, after + 0.5), 3.16 * Tone(660, after, after + 0.5));
    // The spoken line: 1,500 Hz for 2.0 +- 0.1 s from its start, the music ducked under it.
    const double lineAt = Seconds(voStart);
    const double loud = Tone(1500, lineAt + 0.5, lineAt + 1.5);
    ASSERT_GT(loud, 0.05);
    double on = -1, off = -1;
    for (double t = lineAt - 0.3; t < lineAt + 3.0; t += 0.01) {
        const bool heard = Tone(1500, t, t + 0.01) > loud * 0.5;
        if (heard && on < 0) on = t;
        if (heard) off = t + 0.01;
    }
    EXPECT_NEAR(off - on, 2.0, 0.1);
    EXPECT_LE(Tone(440, lineAt + 0.5, lineAt + 1.5), 0.6 * Tone(440, lineAt - 1.0, lineAt));
    // The ambiance: 20 dB down within 0.6 s of the snapshot, back to half within 1.2 s of its
    // removal (powers over whole seconds of its one-second loop).
    const double ambiance = Noise(Seconds(applied) - 1.0, Seconds(applied));
    ASSERT_GT(ambiance, 0.0);
    EXPECT_LT(Noise(Seconds(applied) + 0.6, Seconds(applied) + 1.6), ambiance * 0.01);
    EXPECT_GE(Noise(Seconds(removed) + 1.2, Seconds(removed) + 2.2), ambiance * 0.25);

    // The mix at the fountain: over 8 to 12 s the lantern's chime (1,000 Hz) stays at least
    // 6 dB under the music in each channel, in its loudest tenth of a second too; the lantern
    // post far off is out of earshot, says so once and never rings again.
    for (uint32_t channel : {0u, 1u}) {
        SCOPED_TRACE(channel);
        ASSERT_TRUE(soundbank::ReadWav(wav, mPcm, rate, &why, channel)) << why;
        const double music = Tone(440, 8.0, 12.0);
        double chime = 0;
        for (double t = 8.0; t + 0.1 <= 12.0 + 1e-9; t += 0.1) chime = std::max(chime, Tone(1000, t, t + 0.1));
        EXPECT_GT(music, 0.01);
        EXPECT_LE(chime, 0.5 * music) << soundbank::Dbfs(chime * 32768) << " dB against " << soundbank::Dbfs(music * 32768);
    }
    EXPECT_NE(log.find("sound DemoChime silent (DemoLanternPost)"), std::string::npos) << log;
    EXPECT_EQ(demorun::FrameOf(log, "sound DemoChime silent (DemoLanternPost)", 1), -1) << "silent is said once";
    EXPECT_EQ(log.find("sound DemoChime restart (DemoLanternPost)"), std::string::npos);
}

}  // namespace
