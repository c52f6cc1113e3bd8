// The game ROM's placed sounds: walking past the lantern post the chime swells and comes from
// the right, then fades behind; inside the trough's sphere its hum stands far above its level at
// the start and above the garden ambiance beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

size_t Count(const std::string& log, const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + what.size())) ++n;
    return n;
}

class DemoRunGameSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vkgamesounds.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    // A tone's amplitude in one channel (full scale 32768) over [from, to) seconds.
    double Tone(const std::vector<int16_t>& pcm, double hz, double from, double to) const {
        const size_t a = size_t(std::max(0.0, from) * mRate), b = std::min(size_t(to * mRate), pcm.size());
        return b > a ? soundbank::ToneAmplitude(pcm.data() + a, b - a, 1, hz, mRate) : 0.0;
    }
    static double Seconds(int frame) { return demorun::GameFrameSeconds(frame); }

    std::string mDir;
    std::vector<int16_t> mLeft, mRight;
    double mRate = 48000.0;
};

TEST_F(DemoRunGameSoundsTest, TheChimeSwellsFromTheRightAndTheTroughHumsInsideItsSphere) {
    const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/sounds.txt";
    const int offset = demorun::ScriptOffset(input);
    const std::string wav = mDir + "/sounds.wav", err = mDir + "/stderr.txt";
    ASSERT_TRUE(demorun::RunGame(VK_TEST_GAME_DIR,
                                 {"--frame-clock", "--save", mDir + "/s", "--input", input, "--frames",
                                  std::to_string(offset + 900), "--wav", wav, "--log", "gameaudio,fx"},
                                 err));
    const std::string log = demorun::FileText(err);
    EXPECT_EQ(Count(log, "sound DemoChime play (DemoLanternPost)"), 1u) << log;
    EXPECT_EQ(log.find("trigger FxTimeline"), std::string::npos);
    const int chime = demorun::FrameOf(log, "sound DemoChime play (DemoLanternPost)");
    ASSERT_GE(chime, 0);

    uint32_t rate = 0;
    std::string why;
    ASSERT_TRUE(soundbank::ReadWav(wav, mLeft, rate, &why, 0)) << why;
    ASSERT_TRUE(soundbank::ReadWav(wav, mRight, rate, &why, 1)) << why;
    mRate = rate;
    const double end = double(mLeft.size()) / mRate;

    // The chime (1,000 Hz) over whole seconds from its first line: the loudest window at least
    // 12 dB over the first and the last, and heard from the right there.
    struct Window {
        double left, right;
        double Loudest() const { return std::max(left, right); }
    };
    std::vector<Window> windows;
    for (double t = Seconds(chime); t + 1.0 <= end; t += 1.0) {
        windows.push_back({Tone(mLeft, 1000, t, t + 1.0), Tone(mRight, 1000, t, t + 1.0)});
    }
    ASSERT_GE(windows.size(), 10u);
    const auto loudest = std::max_element(windows.begin(), windows.end(),
                                          [](const Window& a, const Window& b) { return a.Loudest() < b.Loudest(); });
    std::string levels;
    for (const Window& w : windows) {
        levels += std::to_string(soundbank::Dbfs(w.left)) + "/" + std::to_string(soundbank::Dbfs(w.right)) + " ";
    }
    EXPECT_GE(loudest->Loudest(), 3.98 * windows.front().Loudest()) << levels;
    EXPECT_GE(loudest->Loudest(), 3.98 * windows.back().Loudest()) << levels;
    EXPECT_GE(loudest->right, 1.5 * loudest->left) << levels;

    // The trough's hum (250 Hz): the last 2 s (inside the sphere) at least 8 times its first 2 s
    // and the ambiance's noise beside it.
    const double humEnd = Tone(mLeft, 250, end - 2.0, end), humStart = Tone(mLeft, 250, Seconds(chime), Seconds(chime) + 2.0);
    EXPECT_GE(humEnd, 8.0 * humStart);
    EXPECT_GE(humEnd, 8.0 * Tone(mLeft, 210, end - 2.0, end));
    EXPECT_GE(humEnd, 8.0 * Tone(mLeft, 290, end - 2.0, end));
}

}  // namespace
