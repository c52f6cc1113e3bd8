// The game's own run on the demo data, headless with PNG output: the pictures of both eyes and
// the lower screen match the golden images, and a second run writes the same files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"

namespace {

// Runs vk3380 on the demo ROM for 73 frames, writing every 30th frame to dir; true when it
// exits with status 0.
bool DemoRunPngs(const std::string& dir) {
    const std::string game = std::string(VK_TEST_BIN_DIR) + "/vk3380";
    const pid_t child = fork();
    if (child == 0) {
        if (FILE* quiet = std::freopen("/dev/null", "w", stdout)) (void)quiet;
        execl(game.c_str(), "vk3380", "--rom", VK_TEST_DEMO_DIR, "--frames", "70", "--png", dir.c_str(),
              "--png-every", "30", static_cast<char*>(nullptr));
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

class DemoRunTest : public ::testing::Test {
protected:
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
};

// Frame 30: the 3D scene alone (the lower screen still black); frame 60: the HUD package drawn
// over it on both screens.
TEST_F(DemoRunTest, PicturesMatchTheGoldenImagesAndRepeat) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the pictures are compared in the normal build (two 73-frame runs on the software GPU "
                    "take minutes under the sanitizers, which run the game in their smoke runs)";
#endif
    ASSERT_TRUE(DemoRunPngs(mFirst));
    ASSERT_TRUE(DemoRunPngs(mSecond));
    const char* frames[] = {"frame000030", "frame000060"};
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
            EXPECT_EQ(DemoRunFileBytes(mFirst + "/" + name), DemoRunFileBytes(mSecond + "/" + name))
                << "two runs wrote different pictures";
        }
    }
}

}  // namespace
