// animdemo's shipped script against golden pictures and a golden bone table: the skinned walker
// of the demo ROM's Anim.pak at frames 0 (the first pose), 40 and 80, and the bone matrices,
// sphere and move accumulators of the first 30 frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"

namespace {

// Keeps spaces and other special characters in a path from being split or expanded by the shell.
// The string itself must not contain a single quote, which would end the quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Reads at most max lines; the count is tested before getline, so no further line is consumed. A
// file that cannot be opened gives an empty list, which the callers' row count checks catch.
std::vector<std::string> Lines(const std::string& path, size_t max) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; out.size() < max && std::getline(in, l);) out.push_back(l);
    return out;
}

// Splits at each comma with no quoting rules. Empty fields in the middle are kept, but a trailing
// comma adds none: "a,b," gives two fields.
std::vector<std::string> Split(const std::string& l) {
    std::vector<std::string> out;
    std::stringstream ss(l);
    for (std::string f; std::getline(ss, f, ',');) out.push_back(f);
    return out;
}

}  // namespace

TEST(AnimDemo, WalkerScriptMatchesItsGoldens) {
    // The process id keeps test runs going on side by side apart; the removal below clears
    // leftovers from an earlier process with the same id.
    const std::string dir = std::filesystem::temp_directory_path() / ("animdemo-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string script = testsupport::GoldenPath(__FILE__, "Tests/Tools/animdemo/AnimDemoTests.cpp", "")
                                   .append("../../../../Tools/Demos/animdemo/walker.txt");
    // An interval of 10 includes frames 0, 40 and 80, the ones compared below. Output and errors
    // both go to out.txt.
    const std::string cmd = std::string(VK_TEST_BIN_DIR) + "/animdemo --script " + Quote(script) + " --frames 90 --png " +
                            Quote(dir) + " --png-every 10 --bones " + Quote(dir + "/bones.csv") + " > " +
                            Quote(dir + "/out.txt") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    // The CSV's first 30 frames (12 bones, a sphere and a move row each, after the header).
    const size_t rows = 1 + 30 * 14;
    const std::string goldenCsv = testsupport::GoldenPath(__FILE__, "Tests/Tools/animdemo/AnimDemoTests.cpp", "walker-bones.csv");
    // 1 + 30 * 14 = 421 lines are read; the run's later frames are ignored.
    const std::vector<std::string> got = Lines(dir + "/bones.csv", rows);
    ASSERT_EQ(got.size(), rows);
    // In update mode the fresh rows replace the golden and are then read back. This comes after
    // the row count check, so a short table never overwrites it.
    if (std::getenv("VK_UPDATE_GOLDEN")) {
        std::ofstream out(goldenCsv);
        for (const std::string& l : got) out << l << "\n";
    }
    const std::vector<std::string> want = Lines(goldenCsv, rows);
    ASSERT_EQ(want.size(), rows) << goldenCsv;
    for (size_t i = 0; i < rows; ++i) {
        SCOPED_TRACE(want[i]);
        const std::vector<std::string> a = Split(got[i]), b = Split(want[i]);
        // Must stop the test on a mismatch, since the loop indexes both rows by the length of a.
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) {
            // The first three fields must match as text; the rest are parsed as numbers and may
            // differ by 2e-4.
            if (k < 3) {
                EXPECT_EQ(a[k], b[k]);
            } else {
                EXPECT_NEAR(std::strtod(a[k].c_str(), nullptr), std::strtod(b[k].c_str(), nullptr), 2e-4) << k;
            }
        }
    }

    // Pictures: at most 0.2% of the components may differ by more than 8.
    for (const char* frame : {"000000", "000040", "000080"}) {
        SCOPED_TRACE(frame);
        const std::string name = std::string("walker-") + frame + ".png";
        const std::string png = dir + "/frame" + frame + "-upper-left.png";
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(testsupport::ReadPngRgb(png, rgb, w, h)) << png;
        const std::string golden = testsupport::GoldenPath(__FILE__, "Tests/Tools/animdemo/AnimDemoTests.cpp", name.c_str());
        const uint32_t off = testsupport::CompareWithGolden(golden, rgb, w, h, 8);
        // The limit counts colour components, not pixels: a 100 x 100 picture has 30000, so 60 may
        // be off.
        EXPECT_LE(off, uint32_t(rgb.size() * 0.002)) << golden;
    }
    // A failed ASSERT returns before this point and leaves the folder, with out.txt and the
    // pictures, in place.
    std::filesystem::remove_all(dir);
}
