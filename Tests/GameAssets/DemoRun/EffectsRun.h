// The effects timeline's run suite: one frame-clock run of the arena's idle input (SELECT in the
// idle start view starts the timeline) per process, as long as its longest test needs, with every
// channel its tests read, a picture every 5 frames and the mix. Each test reads the part of it a
// run of its own length would have made (the frame clock makes the first frames of a longer run
// those of a shorter one): the log up to its last frame, its pictures and its share of the mix;
// its key frame; and the upper screen's left pictures compared by region.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"
#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace demorun {

constexpr int kEffectsPngEvery = 5;
// The shared run's frames past the start-up: the props' window, the timeline's last, ends by then.
constexpr int kEffectsRunFrames = 2205;
// The channels the suite's tests read.
constexpr const char* kEffectsChannels = "fx,timescale";

// The lines of a log holding `what`.
inline size_t CountOf(const std::string& log, const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + what.size())) ++n;
    return n;
}

// The frame of each line holding `what`, in order.
inline std::vector<int> FramesOf(const std::string& log, const std::string& what) {
    std::vector<int> out;
    for (int n = 0;; ++n) {
        const int f = FrameOf(log, what, n);
        if (f < 0) return out;
        out.push_back(f);
    }
}

// The log up to (without) its first line of a frame after `last` ("[channel] F<n> ..."). Lines
// without a frame stay where they are: they belong to the frames logged around them.
inline std::string LogUpTo(const std::string& log, int last) {
    for (size_t line = 0; line < log.size();) {
        const size_t eol = log.find('\n', line);
        const size_t end = eol == std::string::npos ? log.size() : eol;
        const size_t tag = log.find("] F", line);
        if (log[line] == '[' && tag != std::string::npos && tag < end && std::atoi(log.c_str() + tag + 3) > last) {
            return log.substr(0, line);
        }
        line = end + 1;
    }
    return log;
}

// The last frame a run of `frames` frames (the --frames value, start-up included) draws and
// logs: frame numbers start at 0 and the countdown's own frames are not drawn.
constexpr int LastFrameOfRun(int frames) { return frames - 2; }

// A region of a picture as fractions of its width (x) and height (y).
struct EffectsRegion {
    double x0, x1, y0, y1;
};

// The suite's game run, made once per process (none under the sanitizers, whose builds skip the
// suite's tests).
struct EffectsSharedRun {
    std::string dir;
    std::string log;
    int offset = 0;  // the input's start-up frames
    bool ok = false;
};

class DemoRunGameEffectsTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
#if !defined(VK_ASAN) && !defined(VK_TSAN)
        EffectsSharedRun& run = Shared();
        char dir[] = "/tmp/vkeffects.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        run.dir = dir;
        const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/arena-idle.txt";
        const std::string err = run.dir + "/stderr.txt";
        run.offset = ScriptOffset(input);
        const std::vector<std::string> args = {"--frame-clock", "--save", run.dir + "/s", "--input", input, "--frames",
                                               std::to_string(run.offset + kEffectsRunFrames), "--png", run.dir + "/p",
                                               "--png-every", std::to_string(kEffectsPngEvery), "--log", kEffectsChannels,
                                               "--wav", run.dir + "/fx.wav"};
        run.ok = RunGame(VK_TEST_GAME_DIR, args, err);
        run.log = FileText(err);
#endif
    }
    static void TearDownTestSuite() {
        EffectsSharedRun& run = Shared();
        std::error_code ec;
        if (!run.dir.empty()) std::filesystem::remove_all(run.dir, ec);
        run = EffectsSharedRun();
    }

    // Makes the shared run this test's run of the arena's idle input `frames` frames past its
    // start-up: keeps that much of the log and the key frame (0 when the timeline's key line is
    // missing), and pictures after its last frame count as missing. False when the game failed.
    bool RunTimeline(int frames) {
        const EffectsSharedRun& run = Shared();
        EXPECT_LE(frames, kEffectsRunFrames) << "the shared run is shorter";
        mFrames = run.offset + std::min(frames, kEffectsRunFrames);
        mLog = LogUpTo(run.log, LastFrameOfRun(mFrames));
        mKey = std::max(0, FrameOf(mLog, "trigger FxTimeline key"));
        return run.ok;
    }
    // The mix of this test's run: the shared run's WAV without the frames after its end (to
    // within a few samples). False when it cannot be read.
    bool ReadMix(std::string* why) {
        uint32_t rate = 0;
        if (!soundbank::ReadWav(Shared().dir + "/fx.wav", mPcm, rate, why)) return false;
        mRate = rate;
        const double later = double(Shared().offset + kEffectsRunFrames - mFrames) * kSamplesPerGameFrame;
        mPcm.resize(size_t(std::max(0.0, double(mPcm.size()) - std::round(later))));
        return true;
    }
    // The frame `seconds` after the key frame, at the frame clock's rate.
    int At(double seconds) const { return mKey + int(std::lround(seconds * 48000.0 / kSamplesPerGameFrame)); }
    // The upper screen's left picture nearest to `seconds` after the key frame.
    std::vector<uint8_t> Picture(double seconds) { return PictureNear(At(seconds)); }
    // The upper screen's left picture nearest to a frame; empty (and a failure) when this test's
    // run did not draw it.
    std::vector<uint8_t> PictureNear(double frame) {
        const int saved = int(std::lround(frame / kEffectsPngEvery)) * kEffectsPngEvery;
        char name[64];
        std::snprintf(name, sizeof name, "/p/frame%06d-upper-left.png", saved);
        std::vector<uint8_t> rgb;
        EXPECT_TRUE(saved <= LastFrameOfRun(mFrames) && testsupport::ReadPngRgb(Shared().dir + name, rgb, mW, mH)) << name;
        return rgb;
    }
    // The mean absolute difference (0-255) of a region between two moments (seconds or frames);
    // -1 when a picture is missing.
    double Diff(double a, double b, const EffectsRegion& r) { return DiffPictures(Picture(a), Picture(b), r); }
    double DiffFrames(int a, int b, const EffectsRegion& r) { return DiffPictures(PictureNear(a), PictureNear(b), r); }
    double DiffPictures(const std::vector<uint8_t>& p, const std::vector<uint8_t>& q, const EffectsRegion& r) const {
        if (p.size() != q.size() || p.empty()) return -1.0;
        const uint32_t x0 = uint32_t(r.x0 * mW), x1 = uint32_t(r.x1 * mW), y0 = uint32_t(r.y0 * mH), y1 = uint32_t(r.y1 * mH);
        double sum = 0;
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = 3 * x0; x < 3 * x1; ++x) sum += std::abs(int(p[3 * size_t(y) * mW + x]) - int(q[3 * size_t(y) * mW + x]));
        }
        return sum / (double(x1 - x0) * (y1 - y0) * 3);
    }
    // The mean brightness (0-255, over the channels) of a region at `seconds`; 0 when missing.
    double Mean(double seconds, const EffectsRegion& r) {
        const std::vector<uint8_t> p = Picture(seconds);
        if (p.empty()) return 0.0;
        const uint32_t x0 = uint32_t(r.x0 * mW), x1 = uint32_t(r.x1 * mW), y0 = uint32_t(r.y0 * mH), y1 = uint32_t(r.y1 * mH);
        double sum = 0;
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = 3 * x0; x < 3 * x1; ++x) sum += p[3 * size_t(y) * mW + x];
        }
        return x1 > x0 && y1 > y0 ? sum / (double(x1 - x0) * (y1 - y0) * 3) : 0.0;
    }

    std::string mLog;
    int mFrames = 0;  // this test's run's --frames
    int mKey = 0;
    uint32_t mW = 0, mH = 0;
    std::vector<int16_t> mPcm;  // this test's mix (one channel), after ReadMix
    double mRate = 48000.0;

private:
    static EffectsSharedRun& Shared() {
        static EffectsSharedRun run;
        return run;
    }
};

}  // namespace demorun
