// The effects timeline's run suites: a frame-clock run of the arena's idle input (SELECT in the
// idle start view starts the timeline), its key frame, and the upper screen's left pictures
// compared by region.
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

namespace demorun {

constexpr int kEffectsPngEvery = 5;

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

// A region of a picture as fractions of its width (x) and height (y).
struct EffectsRegion {
    double x0, x1, y0, y1;
};

class EffectsRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vkeffects.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    // Runs the arena's idle input `frames` frames past its start-up with a picture every 5 frames,
    // logging `channels`; `extra` arguments are added. Keeps the log and the key frame (0 when the
    // timeline's key line is missing). False when the game fails.
    bool RunTimeline(int frames, const std::string& channels, const std::vector<std::string>& extra = {}) {
        const std::string input = std::string(VK_TEST_GAME_DIR) + "/Input/arena-idle.txt";
        const std::string err = mDir + "/stderr.txt";
        std::vector<std::string> args = {"--frame-clock", "--save", mDir + "/s", "--input", input,
                                         "--frames", std::to_string(ScriptOffset(input) + frames), "--png", mDir + "/p",
                                         "--png-every", std::to_string(kEffectsPngEvery), "--log", channels};
        args.insert(args.end(), extra.begin(), extra.end());
        const bool ok = RunGame(VK_TEST_GAME_DIR, args, err);
        mLog = FileText(err);
        mKey = std::max(0, FrameOf(mLog, "trigger FxTimeline key"));
        return ok;
    }
    // The frame `seconds` after the key frame, at the frame clock's rate.
    int At(double seconds) const { return mKey + int(std::lround(seconds * 48000.0 / kSamplesPerGameFrame)); }
    // The upper screen's left picture nearest to `seconds` after the key frame.
    std::vector<uint8_t> Picture(double seconds) { return PictureNear(At(seconds)); }
    // The upper screen's left picture nearest to a frame.
    std::vector<uint8_t> PictureNear(double frame) {
        const int saved = int(std::lround(frame / kEffectsPngEvery)) * kEffectsPngEvery;
        char name[64];
        std::snprintf(name, sizeof name, "/p/frame%06d-upper-left.png", saved);
        std::vector<uint8_t> rgb;
        EXPECT_TRUE(testsupport::ReadPngRgb(mDir + name, rgb, mW, mH)) << name;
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

    std::string mDir;
    std::string mLog;
    int mKey = 0;
    uint32_t mW = 0, mH = 0;
};

}  // namespace demorun
