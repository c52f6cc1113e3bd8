// The game's own run on the demo data, headless with PNG output: the pictures of both eyes and
// the lower screen match the golden images, and a second run writes the same files; the eyes
// part by a parallax that grows with depth and follows the 3D slider.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"

namespace {

// Runs vk3380 on the demo ROM (or a copy of it at rom) for 123 frames, writing every 10th frame
// to dir, with the 3D slider at `slider`; true when it exits with status 0.
bool DemoRunPngs(const std::string& dir, const char* slider = "1", const std::string& rom = VK_TEST_DEMO_DIR) {
    const std::string game = std::string(VK_TEST_BIN_DIR) + "/vk3380";
    const pid_t child = fork();
    if (child == 0) {
        if (FILE* quiet = std::freopen("/dev/null", "w", stdout)) (void)quiet;
        execl(game.c_str(), "vk3380", "--rom", rom.c_str(), "--frames", "123", "--png", dir.c_str(),
              "--png-every", "10", "--3d-slider", slider, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<char> DemoRunFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The run on the demo ROM itself with the slider up, made once per process for the tests that
// read it (none under the sanitizers, whose builds skip them).
struct DemoSharedRun {
    std::string dir;
    bool ok = false;
};

class DemoRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#if !defined(VK_ASAN) && !defined(VK_TSAN)
        char dir[] = "/tmp/vkdemorun.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        Shared().dir = dir;
        Shared().ok = DemoRunPngs(Shared().dir);
#endif
    }
    static void TearDownTestSuite() {
        if (!Shared().dir.empty() && std::system(("rm -rf '" + Shared().dir + "'").c_str()) != 0) {
            std::fprintf(stderr, "cleanup failed\n");
        }
        Shared() = DemoSharedRun();
    }
    // The shared run: whether it exited with status 0, and its picture directory.
    static bool SharedRunOk() { return Shared().ok; }
    static const std::string& SharedDir() { return Shared().dir; }

    void SetUp() override {
        char a[] = "/tmp/vkdemorun.XXXXXX", b[] = "/tmp/vkdemorun.XXXXXX";
        ASSERT_NE(mkdtemp(a), nullptr);
        ASSERT_NE(mkdtemp(b), nullptr);
        mFirst = a, mSecond = b;
    }
    void TearDown() override {
        if (std::system(("rm -rf '" + mFirst + "' '" + mSecond + "'").c_str()) != 0) std::fprintf(stderr, "cleanup failed\n");
    }
    std::string mFirst, mSecond;

private:
    static DemoSharedRun& Shared() {
        static DemoSharedRun run;
        return run;
    }
};

// Frame 30: the 3D scene alone (the lower screen in the facade probe's clear colour), the walker
// idling with its shadow on the ground to its right; frame 60: the HUD package drawn over it on
// both screens, with the facade probe's run-time line and the marker over the walker's head, the
// crate the probe threw at frame 50 in the air; frame 100: the crate landed, the top crate of the
// left stack faded out; frame 120: the walker walking, the marker following its head.
// At the end of the run the probe's summary is on the debug drive, padded to whole words.
TEST_F(DemoRunTest, PicturesMatchTheGoldenImagesAndRepeat) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the pictures are compared in the normal build (two 123-frame runs on the software GPU "
                    "take minutes under the sanitizers, which run the game in their smoke runs)";
#endif
    // The first run plays a copy of the ROM of its own: the summary it writes there is not
    // overwritten by game runs beside this test.
    const std::string rom = mFirst + "/rom";
    ASSERT_EQ(std::system(("cp -r '" + std::string(VK_TEST_DEMO_DIR) + "' '" + rom + "'").c_str()), 0);
    ASSERT_TRUE(DemoRunPngs(mFirst, "1", rom));
    ASSERT_TRUE(SharedRunOk());
    const char* frames[] = {"frame000030", "frame000060", "frame000100", "frame000120"};
    const char* displays[] = {"upper-left", "upper-right", "lower"};
    for (const char* f : frames) {
        for (const char* d : displays) {
            const std::string name = std::string(f) + "-" + d + ".png";
            SCOPED_TRACE(name);
            std::vector<uint8_t> rgb;
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(testsupport::ReadPngRgb(mFirst + "/" + name, rgb, w, h));
            EXPECT_EQ(w, std::string(d) == "lower" ? 320u : 400u);
            EXPECT_EQ(h, 240u);
            // A few components may move by a little with another compiler's float rounding.
            const uint32_t off = testsupport::CompareWithGolden(
                testsupport::GoldenPath(__FILE__, "Tests/GameAssets/DemoRun/DemoRunGoldenTests.cpp", name.c_str()), rgb,
                w, h, 8);
            EXPECT_LE(off, w * h * 3 / 200) << off << " components differ from the golden";
            EXPECT_EQ(DemoRunFileBytes(mFirst + "/" + name), DemoRunFileBytes(SharedDir() + "/" + name))
                << "two runs wrote different pictures";
        }
    }
    const std::vector<char> summary = DemoRunFileBytes(rom + "/Debug/facade.bin");
    const std::string text(summary.begin(), summary.end());
    EXPECT_EQ(summary.size() % 4, 0u) << text;
    EXPECT_EQ(text.rfind("facade probe: ", 0), 0u) << text;
    const size_t marker = text.find("marker on ");
    ASSERT_NE(marker, std::string::npos) << text;
    EXPECT_GT(std::atoi(text.c_str() + marker + 10), 60) << "the marker followed the head from frame 46 on";
}

// Horizontal shifts (right eye minus left eye, in pixels, to a tenth or better) of the textured
// blocks of the upper screen whose top row lies in [y0, y1): each 12 x 6 block of the left eye
// is found in the right eye by the least squared difference over whole shifts from 4 to 36,
// refined between pixels by a parabola through the three differences around the best. Blocks
// the eyes show at the same place (the HUD, drawn once for both eyes), blocks with too little
// texture and blocks without a clear match are left out.
std::vector<float> DemoRunBlockShifts(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right, uint32_t w,
                                      uint32_t y0, uint32_t y1) {
    constexpr int kBW = 12, kBH = 6, kMin = 4, kMax = 36;
    auto at = [&](const std::vector<uint8_t>& p, int x, int y) {
        const uint8_t* q = &p[(size_t(y) * w + x) * 3];
        return int(q[0]) + q[1] + q[2];
    };
    std::vector<float> shifts;
    for (int by = int(y0); by < int(y1) && by + kBH <= 240; by += kBH) {
        for (int bx = 0; bx + kBW + kMax < int(w); bx += kBW / 2) {
            int same = 0, texture = 0;
            for (int y = by; y < by + kBH; ++y) {
                for (int x = bx; x < bx + kBW; ++x) {
                    same += std::abs(at(left, x, y) - at(right, x, y));
                    texture += std::abs(at(left, x + 1, y) - at(left, x, y));
                }
            }
            if (same == 0 || texture < 200) continue;
            double e[kMax + 1] = {};
            int best = kMin;
            for (int s = kMin; s <= kMax; ++s) {
                for (int y = by; y < by + kBH; ++y) {
                    for (int x = bx; x < bx + kBW; ++x) {
                        const double d = at(left, x, y) - at(right, x + s, y);
                        e[s] += d * d;
                    }
                }
                if (e[s] < e[best]) best = s;
            }
            if (best == kMin || best == kMax) continue;
            const double a = e[best - 1], b = e[best], c = e[best + 1], curve = a - 2 * b + c;
            if (curve <= 0.0 || b > 0.05 * std::min(a, c) + 50.0 * kBW * kBH) continue;
            shifts.push_back(float(best + 0.5 * (a - c) / curve));
        }
    }
    return shifts;
}

float DemoRunMedian(std::vector<float> v) {
    if (v.empty()) return -1.0f;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool DemoRunEyes(const std::string& dir, std::vector<uint8_t>& left, std::vector<uint8_t>& right, uint32_t& w) {
    uint32_t h = 0, rw = 0, rh = 0;
    return testsupport::ReadPngRgb(dir + "/frame000060-upper-left.png", left, w, h) &&
           testsupport::ReadPngRgb(dir + "/frame000060-upper-right.png", right, rw, rh) && w == rw && h == rh &&
           w == 400 && h == 240;
}

// The game asks for stereo: at frame 60 the right eye sees the scene shifted right of the left
// eye (behind the screen), by nearly the largest parallax (5 % of 400 pixels at infinity, with
// the screen plane at 0.1) for what is far and by less for the floor near the camera, at the
// bottom of the screen. Half up, the 3D slider halves the shift; down, the eyes are the same.
TEST_F(DemoRunTest, StereoEyesPartByAParallaxThatGrowsWithDepth) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the pictures are measured in the normal build";
#endif
    ASSERT_TRUE(SharedRunOk());
    std::vector<uint8_t> left, right;
    uint32_t w = 0;
    ASSERT_TRUE(DemoRunEyes(SharedDir(), left, right, w));
    ASSERT_NE(left, right) << "both eyes are the same picture";
    // Near: the floor in the bottom rows; far: the rows just above and below the horizon.
    const std::vector<float> near = DemoRunBlockShifts(left, right, w, 186, 240);
    const std::vector<float> far = DemoRunBlockShifts(left, right, w, 84, 132);
    ASSERT_GE(near.size(), 10u) << "too few textured blocks near the camera to measure the shift by";
    ASSERT_GE(far.size(), 10u) << "too few textured blocks far from the camera to measure the shift by";
    const float nearShift = DemoRunMedian(near), farShift = DemoRunMedian(far);
    EXPECT_GT(nearShift, 17.0f);
    EXPECT_LE(farShift, 20.2f) << "past the largest parallax";
    EXPECT_GT(farShift - nearShift, 0.25f) << "near " << nearShift << " px, far " << farShift << " px";

    ASSERT_TRUE(DemoRunPngs(mSecond, "0.5"));
    std::vector<uint8_t> halfLeft, halfRight;
    ASSERT_TRUE(DemoRunEyes(mSecond, halfLeft, halfRight, w));
    const std::vector<float> halfFar = DemoRunBlockShifts(halfLeft, halfRight, w, 84, 132);
    ASSERT_GE(halfFar.size(), 10u);
    EXPECT_NEAR(DemoRunMedian(halfFar), farShift / 2.0f, 0.3f) << "the slider half up halves the parallax";
}

TEST_F(DemoRunTest, SliderDownGivesIdenticalEyes) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the pictures are compared in the normal build";
#endif
    ASSERT_TRUE(DemoRunPngs(mFirst, "0"));
    for (const char* f : {"frame000030", "frame000060"}) {
        SCOPED_TRACE(f);
        std::vector<uint8_t> left, right;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(testsupport::ReadPngRgb(mFirst + "/" + f + "-upper-left.png", left, w, h));
        ASSERT_TRUE(testsupport::ReadPngRgb(mFirst + "/" + f + "-upper-right.png", right, w, h));
        EXPECT_TRUE(left == right) << "the eyes differ with the slider down";
    }
}

}  // namespace
