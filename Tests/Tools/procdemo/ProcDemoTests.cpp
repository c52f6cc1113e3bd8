// procdemo's scenes against golden pictures: the demo walker bent by each procedural controller
// (head tracking, chain aiming, two-bone IK, banking, a trailing tail, user-placed bones) at
// frame 40.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"

namespace {
std::string Quote(const std::string& s) { return "'" + s + "'"; }
}  // namespace

TEST(ProcDemo, ScenesMatchTheirGoldens) {
    for (const char* scene : {"track", "aim", "autoadd", "ik", "bank", "inertia", "user", "transition"}) {
        SCOPED_TRACE(scene);
        const std::string dir = std::filesystem::temp_directory_path() /
                                ("procdemo-test-" + std::to_string(::getpid()) + "-" + scene);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string cmd = std::string(VK_TEST_BIN_DIR) + "/procdemo --scene " + scene + " --frames 41 --png " +
                                Quote(dir) + " --png-every 40 > " + Quote(dir + "/out.txt") + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // At most 0.2% of the components may differ by more than 8.
        const std::string png = dir + "/frame000040-upper-left.png";
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(testsupport::ReadPngRgb(png, rgb, w, h)) << png;
        const std::string name = std::string("procdemo-") + scene + "-000040.png";
        const std::string golden = testsupport::GoldenPath(__FILE__, "Tests/Tools/procdemo/ProcDemoTests.cpp", name.c_str());
        const uint32_t off = testsupport::CompareWithGolden(golden, rgb, w, h, 8);
        EXPECT_LE(off, uint32_t(rgb.size() * 0.002)) << golden;
        std::filesystem::remove_all(dir);
    }
}
