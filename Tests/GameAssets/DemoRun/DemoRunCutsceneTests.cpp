// The demo's cutscene DemoIntro in the game's own run: its spoken line sounds in the mix where
// the cutscene clock puts it and its subtitle is announced; on a copy of the ROM whose level
// package ends before one of the cutscene's streamed chunks, the clock waits at the chunk before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

namespace {

constexpr float kCutFps = 30.0f;       // the cutscene clock's steps per second
constexpr uint32_t kQuitFrames = 3;    // the run's quit countdown, mixed too

bool RunCutsceneGame(const std::string& rom, const std::vector<std::string>& args, const std::string& errPath) {
    return demorun::RunGame(rom, args, errPath);
}

std::string CutsceneFileText(const std::string& path) { return demorun::FileText(path); }

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The engine frame of a "... at frame N" line that starts with `head`; -1 when absent.
int FrameOfLine(const std::string& text, const std::string& head) {
    const size_t at = text.find(head);
    if (at == std::string::npos) return -1;
    const size_t f = text.find("at frame ", at);
    const size_t eol = text.find('\n', at);
    if (f == std::string::npos || f > eol) return -1;
    return std::atoi(text.c_str() + f + 9);
}

// The demo ROM's run of kCutsceneFrames frames with the mix and the cutscene's and subtitles'
// lines (the WAV puts it on the frame clock), made once per process for the tests that read it.
constexpr uint32_t kCutsceneFrames = 240;
struct CutsceneSharedRun {
    std::string dir, wav, log;
    bool ok = false;
};

class DemoRunCutsceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CutsceneSharedRun& run = Shared();
        char dir[] = "/tmp/vkdemocutrun.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        run.dir = dir;
        run.wav = run.dir + "/run.wav";
        const std::string err = run.dir + "/stderr.txt";
        run.ok = RunCutsceneGame(VK_TEST_DEMO_DIR,
                                 {"--frames", std::to_string(kCutsceneFrames), "--wav", run.wav, "--log", "cutscene,subtitle"}, err);
        run.log = CutsceneFileText(err);
    }
    static void TearDownTestSuite() {
        CutsceneSharedRun& run = Shared();
        std::error_code ec;
        if (!run.dir.empty()) std::filesystem::remove_all(run.dir, ec);
        run = CutsceneSharedRun();
    }
    static const CutsceneSharedRun& Run() { return Shared(); }

    void SetUp() override {
        char dir[] = "/tmp/vkdemocut.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    std::string mDir;

private:
    static CutsceneSharedRun& Shared() {
        static CutsceneSharedRun run;
        return run;
    }
};

// The line starts in the WAV where the cutscene clock reaches its time (the clock starts at the
// frame before the walker is taken: it plays from one step on), within three frames of mixing
// latency; half-way through it has risen to the chirp's middle frequency; before it there is
// none of its first frequency. Its subtitle (two timed sub-strings) is announced to the
// cutscene's owner, and the walker is handed back before the end and release messages.
TEST_F(DemoRunCutsceneTest, SpokenLineSoundsWhereTheClockSaysAndItsSubtitleIsAnnounced) {
    const std::string& wav = Run().wav;
    ASSERT_TRUE(Run().ok);
    const std::string& log = Run().log;
    const int taken = FrameOfLine(log, "DemoCutsceneLogic: message 116 for object");
    ASSERT_GT(taken, 0) << log;
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    std::string why;
    ASSERT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why)) << why;  // the left channel
    EXPECT_EQ(soundbank::FullScaleSamples(pcm), 0u) << "the mix clips";
    const size_t frames = pcm.size();
    ASSERT_GT(frames, 0u);
    const double perFrame = double(frames) / double(kCutsceneFrames + kQuitFrames);
    const double lineFrame = double(taken - 1) + tools::kDemoIntroLineTime * kCutFps;
    const double expected = lineFrame * perFrame;
    // The first 5 ms window where the chirp's first frequency is loud.
    const size_t window = rate / 200;
    const double hz0 = tools::kDemoIntroLineHz0 + 10.0;
    size_t onset = 0;
    for (size_t at = 0; at + window <= frames; at += window) {
        if (soundbank::ToneAmplitude(pcm.data() + at, window, 1, hz0, rate) > 4000.0) {
            onset = at;
            break;
        }
    }
    ASSERT_GT(onset, 0u) << "the line's chirp is not in the mix";
    EXPECT_GE(double(onset), expected - perFrame) << "onset " << onset / double(rate) << " s, clock says "
                                                  << expected / double(rate) << " s";
    EXPECT_LE(double(onset), expected + 3.0 * perFrame) << "onset " << onset / double(rate) << " s, clock says "
                                                        << expected / double(rate) << " s";
    const double mid = 0.5 * (tools::kDemoIntroLineHz0 + tools::kDemoIntroLineHz1);
    const size_t half = onset + size_t(0.5 * tools::kDemoIntroLineSeconds * rate);
    ASSERT_LT(half + window, frames);
    EXPECT_GT(soundbank::ToneAmplitude(pcm.data() + half - window, 2 * window, 1, mid, rate), 4000.0);
    const size_t before = size_t(std::max(0.0, expected - 10.0 * perFrame));
    EXPECT_LT(soundbank::ToneAmplitude(pcm.data() + before, size_t(expected - 2.0 * perFrame) - before, 1, hz0, rate), 400.0);
    // The line's voice is in the Voice category, which ducks the music (440 Hz): lower while the
    // line sounds (past the duck's attack and the music's one-second fade-in, which began at
    // frame 41) than after the duck's release.
    const auto music = [&](double from, double to) {
        const size_t a = size_t(from * rate), b = size_t(to * rate);
        return b <= frames && a < b ? soundbank::ToneAmplitude(pcm.data() + a, b - a, 1, 440.0, rate) : 0.0;
    };
    const double at = double(onset) / rate;
    const double musicDuring = music(at + 0.4, at + 1.4), musicAfter = music(at + 2.3, at + 3.3);
    std::printf("music at 440 Hz: %.0f during the line, %.0f after it\n", musicDuring, musicAfter);
    EXPECT_GT(musicAfter, 4000.0);
    EXPECT_GT(musicDuring, 1000.0);
    EXPECT_LT(musicDuring, 0.7 * musicAfter);
    EXPECT_NE(log.find("track: cue DB80590A sounds in category 263A773F"), std::string::npos) << log;
    EXPECT_NE(log.find("DemoCutsceneLogic: subtitle shown from frame"), std::string::npos) << log;
    // The line is announced once, with its two timed sub-strings, as a first announcement; the
    // second sub-string takes over half-way through; the movie's own lines are announced too.
    EXPECT_EQ(CountOf(log, "] cue DB80590A string 00000000 parts 2 continue 0"), 1u) << log;
    EXPECT_EQ(CountOf(log, "] cue "), 1u) << log;
    EXPECT_EQ(CountOf(log, "] movie DemoMovie string 00500000 parts 2"), 1u) << log;
    EXPECT_EQ(CountOf(log, "DemoCutsceneLogic: sub-string 1 shown at frame"), 1u) << log;
    const int announced = FrameOfLine(log, "DemoCutsceneLogic: subtitle ");
    EXPECT_GE(announced, int(lineFrame) - 1);
    EXPECT_LE(announced, int(lineFrame) + 3);
    const size_t back = log.find("DemoCutsceneLogic: message 117"), end = log.find("DemoCutsceneLogic: message 22");
    const size_t released = log.find("DemoCutsceneLogic: message 143");
    ASSERT_NE(back, std::string::npos) << log;
    EXPECT_LT(back, end);
    EXPECT_LT(end, released);
    EXPECT_NE(released, std::string::npos);
}

// A level package that ends before the cutscene's chunk of 3-4 s (chunk 4: the audio-only chunk
// is chunk 1), the first the prepare does not wait for: the chunk never arrives, the clock waits
// at the end of the chunk before (3 s), the owner hears 57 once and never 58, and the cutscene
// neither ends nor counts as damaged.
TEST_F(DemoRunCutsceneTest, ChunkMissingFromThePackageHoldsTheClockAtTheChunkBefore) {
    const std::string rom = mDir + "/rom", err = mDir + "/stderr.txt";
    std::error_code ec;
    std::filesystem::copy(VK_TEST_DEMO_DIR, rom, std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    tools::CutsceneLayout layout;
    bool found = false;
    for (const tools::AnimClip& c : tools::DemoAnimClips()) {
        if (c.name != "DemoWalk") continue;
        layout = tools::DemoIntroLayout(c);
        found = true;
    }
    ASSERT_TRUE(found);
    const std::vector<uint8_t> streamed = tools::CutsceneStreamed(layout);
    const std::vector<size_t> chunks = tools::CutsceneChunkPositions(layout);
    size_t missing = 0;
    while (missing < layout.chunks.size() && layout.chunks[missing].start < 3.0f) ++missing;
    ASSERT_LT(missing, chunks.size());
    ASSERT_EQ(layout.chunks[missing - 1].end, layout.chunks[missing].start);
    const std::string pak = rom + "/Data/DemoLevel.pak";
    std::string bytes = CutsceneFileText(pak);
    const auto at = std::search(bytes.begin(), bytes.end(), streamed.begin(), streamed.end(),
                                [](char a, uint8_t b) { return uint8_t(a) == b; });
    ASSERT_NE(at, bytes.end()) << "the cutscene's streamed data is not in the level package";
    const size_t cut = size_t(at - bytes.begin()) + chunks[missing];
    ASSERT_EQ(cut + (streamed.size() - chunks[missing]), bytes.size()) << "the streamed data is not the package's last";
    // The file ends there; the byte counts of the file header and of the streamed data's own
    // chunk (the word at 8 of a 12-byte chunk header: bytes after it) say so, as a package
    // written without those chunks would.
    const size_t start = size_t(at - bytes.begin());
    bytes.resize(cut);
    auto patch = [&bytes](size_t header, size_t end) {
        const uint32_t after = uint32_t(end - header - 12);
        for (int b = 0; b < 4; ++b) bytes[header + 8 + size_t(b)] = char(uint8_t(after >> (8 * b)));
    };
    patch(0, cut);
    patch(start, cut);
    {
        std::ofstream out(pak, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    ASSERT_TRUE(RunCutsceneGame(rom, {"--frames", "150", "--log", "cutscene"}, err));
    const std::string log = CutsceneFileText(err);
    char waits[96], absent[64];
    std::snprintf(waits, sizeof waits, "the clock waits for chunk %zu at %.3f s", missing,
                  double(layout.chunks[missing - 1].end));
    std::snprintf(absent, sizeof absent, "chunk %zu not in the data yet", missing);
    EXPECT_EQ(CountOf(log, waits), 1u) << log;
    EXPECT_EQ(CountOf(log, "DemoCutsceneLogic: message 57 "), 1u) << log;
    EXPECT_EQ(CountOf(log, "DemoCutsceneLogic: message 58 "), 0u) << log;
    EXPECT_NE(log.find(absent), std::string::npos) << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
    // It ends only with the game (the stop of every cutscene at the quit).
    const size_t stopAll = log.find("] stop all ");
    ASSERT_NE(stopAll, std::string::npos) << log;
    EXPECT_GT(log.find("DemoCutsceneLogic: message 22"), stopAll) << log;
}

}  // namespace

namespace {

// The numbers in the first "(x y z)" group after `key` on a line.
bool TripleAfter(const std::string& line, const std::string& key, float out[3]) {
    const size_t at = line.find(key);
    if (at == std::string::npos) return false;
    const size_t open = line.find('(', at);
    return open != std::string::npos &&
           std::sscanf(line.c_str() + open, "(%f %f %f)", &out[0], &out[1], &out[2]) == 3;
}

}  // namespace

// The walker's object follows its root bone while the cutscene plays it (each second's line
// gives both) and is handed back where the root bone ended; each pair within 1 mm.
TEST_F(DemoRunCutsceneTest, WalkerObjectFollowsItsRootBoneAndIsHandedBackThere) {
    ASSERT_TRUE(Run().ok);
    const std::string& text = Run().log;
    size_t during = 0, ended = 0;
    for (size_t at = 0, eol; at < text.size(); at = eol + 1) {
        eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(at, eol - at);
        float a[3], b[3];
        if (TripleAfter(line, "object at", a) && TripleAfter(line, "bone 0 at", b)) {
            ++during;
        } else if (TripleAfter(line, "bone 0 ended at", b) && TripleAfter(line, "object at", a)) {
            ++ended;
        } else {
            continue;
        }
        SCOPED_TRACE(line);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 0.001f);
    }
    EXPECT_GE(during, 5u) << "a line a second of the walker's six-second part";
    EXPECT_EQ(ended, 2u) << "both objects handed back";
}
