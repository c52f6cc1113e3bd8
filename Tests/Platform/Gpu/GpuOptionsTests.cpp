// The game's PNG output options, and the PNG directory they name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Applet/Applet.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"

namespace {

// Runs tables of command lines through ParseOptions, then checks what ApplyOptions and the PNG
// functions do with the values. Parsing only fills an Options object; applying it makes the PNG
// directory, chooses the clock and decides whether the right eye is drawn. Those effects are
// process-wide, so tests that apply a PNG directory finish by applying options without one. The
// file tests work in a scratch directory of their own.
TEST(GpuOptions, PngDirectoryAndInterval) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        bool ok;
        const char* dir;
        uint32_t every;
    };
    // The interval has to be a whole decimal number from 1 up that fits 32 bits: 4294967296 is
    // 2^32, the first that does not. Text before or after the digits is refused, and without the
    // option the interval is 1.
    const Case cases[] = {
        {"neither", {}, true, "", 1},
        {"directory", {"--png", "out"}, true, "out", 1},
        {"directory and interval", {"--png", "out", "--png-every", "30"}, true, "out", 30},
        {"interval 1", {"--png-every", "1"}, true, "", 1},
        {"interval 0", {"--png-every", "0"}, false, "", 1},
        {"interval not a number", {"--png-every", "x3"}, false, "", 1},
        {"interval with junk", {"--png-every", "3x"}, false, "", 1},
        {"interval past 32 bits", {"--png-every", "4294967296"}, false, "", 1},
        {"missing directory", {"--png"}, false, "", 1},
        {"missing interval", {"--png-every"}, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first entry stands for the program name, and the options follow it, as in main. The
        // casts only fit the parameter type.
        std::vector<char*> argv{const_cast<char*>("game")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        platform::Options o;
        std::string error;
        EXPECT_EQ(platform::ParseOptions(int(argv.size()), argv.data(), &o, &error), c.ok) << error;
        // What a refused command line leaves in the options is not part of the check.
        if (!c.ok) continue;
        EXPECT_EQ(o.pngDir, c.dir);
        EXPECT_EQ(o.pngEvery, c.every);
    }
    EXPECT_NE(std::string(platform::OptionsUsage()).find("--png-every N"), std::string::npos);
}

TEST(GpuOptions, GpuThreads) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        bool ok;
        uint32_t threads;
    };
    // 0 means that the option was not given, so it cannot be asked for explicitly; the accepted
    // values are 1 to 64.
    const Case cases[] = {
        {"not given", {}, true, 0},
        {"one", {"--gpu-threads", "1"}, true, 1},
        {"eight", {"--gpu-threads", "8"}, true, 8},
        {"most", {"--gpu-threads", "64"}, true, 64},
        {"zero", {"--gpu-threads", "0"}, false, 0},
        {"too many", {"--gpu-threads", "65"}, false, 0},
        {"not a number", {"--gpu-threads", "four"}, false, 0},
        {"negative", {"--gpu-threads", "-2"}, false, 0},
        {"missing", {"--gpu-threads"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char*> argv{const_cast<char*>("game")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        platform::Options o;
        std::string error;
        EXPECT_EQ(platform::ParseOptions(int(argv.size()), argv.data(), &o, &error), c.ok) << error;
        if (c.ok) EXPECT_EQ(o.gpuThreads, c.threads);
    }
    // Programs that do not take the option refuse it.
    std::vector<char*> argv{const_cast<char*>("tool"), const_cast<char*>("--gpu-threads"), const_cast<char*>("2")};
    platform::Options o;
    std::string error;
    // The same option with a valid value fails here because the last argument limits the accepted
    // options to kOpt_Rom.
    EXPECT_FALSE(platform::ParseOptions(int(argv.size()), argv.data(), &o, &error, platform::kOpt_Rom));
    EXPECT_NE(std::string(platform::OptionsUsage()).find("--gpu-threads N"), std::string::npos);
}

// A scratch directory under /tmp, removed with everything in it.
class PngDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vk_pngdir.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        // A regular file inside the scratch directory, used as a name that is taken and as a
        // parent that cannot hold a directory.
        FILE* f = std::fopen((mRoot + "/file").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void TearDown() override { std::system(("rm -rf '" + mRoot + "'").c_str()); }
    // False for a missing path as well as for a regular file.
    bool IsDirectory(const std::string& path) const {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string mRoot;
};

// A missing directory is made, with its parents; one that cannot be is refused with the reason.
TEST_F(PngDirTest, MissingDirectoriesAreCreatedAndImpossibleOnesRefused) {
    struct Case {
        const char* name;
        std::string dir;  // under the scratch directory ("" : the empty name)
        bool ok;
        const char* error;
    };
    // The names are appended to the scratch directory, so "" is that directory itself. The empty
    // name therefore needs the marker <empty>, which is swapped for an empty string below.
    const Case cases[] = {
        {"missing", "/out", true, ""},
        {"missing with missing parents", "/a/b/c", true, ""},
        {"existing", "", true, ""},
        {"trailing slash", "/slash/", true, ""},
        {"doubled slash", "/d//e", true, ""},
        {"a regular file", "/file", false, "is not a directory"},
        {"under a regular file", "/file/sub", false, "cannot create the PNG directory"},
        {"empty name", "<empty>", false, "empty PNG directory name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = c.dir == "<empty>" ? std::string() : mRoot + c.dir;
        std::string error;
        EXPECT_EQ(platform::GpuPreparePngDirectory(dir, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_TRUE(IsDirectory(dir));
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // A directory the process may not write to (not testable as root, who may write anywhere).
    if (geteuid() != 0) {
        // Mode 0555 can be listed and entered but not written to.
        ASSERT_EQ(::mkdir((mRoot + "/locked").c_str(), 0555), 0);
        std::string error;
        EXPECT_FALSE(platform::GpuPreparePngDirectory(mRoot + "/locked", &error));
        EXPECT_NE(error.find("cannot write to the PNG directory"), std::string::npos) << error;
        // Making the subdirectory needs write permission on its parent, so this is refused as
        // well.
        EXPECT_FALSE(platform::GpuPreparePngDirectory(mRoot + "/locked/sub", &error));
    }
    // A directory whose permission bits let root write but where no file can be made.
    if (IsDirectory("/proc")) {
        std::string error;
        EXPECT_FALSE(platform::GpuPreparePngDirectory("/proc", &error));
        EXPECT_NE(error.find("cannot write to the PNG directory /proc"), std::string::npos) << error;
    }
}

// A picture that cannot be written fails with its reason, and the run's output failure is
// kept for the exit status.
TEST_F(PngDirTest, PicturesThatCannotBeWrittenFailWithTheirReason) {
    // Four black pixels of three bytes, for pictures of 2 by 2.
    const uint8_t rgb[3 * 4] = {};
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    ASSERT_EQ(::mkdir((mRoot + "/dir.png").c_str(), 0755), 0);
    const Case cases[] = {
        {"missing directory", mRoot + "/none/a.png", "No such file or directory"},
        {"a directory under the name", mRoot + "/dir.png", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reason is read straight after the failed write, before another write can replace it.
        EXPECT_FALSE(platform::GpuWritePng(c.path.c_str(), rgb, 2, 2));
        EXPECT_NE(std::string(platform::GpuPngLastError()).find(c.reason), std::string::npos)
            << platform::GpuPngLastError();
    }
    EXPECT_TRUE(platform::GpuWritePng((mRoot + "/good.png").c_str(), rgb, 2, 2));
    // Starts from a clear flag, so that the failure seen below comes from the two reports and not
    // from the writes above.
    platform::GpuResetPngOutputFailure();
    EXPECT_FALSE(platform::GpuPngOutputFailed());
    platform::GpuReportPngOutputFailure(mRoot + "/none/a.png");
    // A second report leaves the failure set.
    platform::GpuReportPngOutputFailure(mRoot + "/none/b.png");
    EXPECT_TRUE(platform::GpuPngOutputFailed());
    // The flag outlives the test, and a later one would start with it set.
    platform::GpuResetPngOutputFailure();
    platform::AppletReset();  // the failure ordered a close
}

// Applying --png makes the directory before the run, or fails the start with the reason.
TEST_F(PngDirTest, ApplyingOptionsPreparesThePngDirectory) {
    platform::Options o;
    std::string error;
    o.pngDir = mRoot + "/run/pictures";
    EXPECT_TRUE(platform::ApplyOptions(o, &error)) << error;
    EXPECT_TRUE(IsDirectory(o.pngDir));
    // The parent is a regular file, so the directory cannot be made and the whole call fails.
    o.pngDir = mRoot + "/file/pictures";
    EXPECT_FALSE(platform::ApplyOptions(o, &error));
    EXPECT_NE(error.find("cannot create the PNG directory " + mRoot + "/file/pictures"), std::string::npos) << error;
    // GetOptions still returns the options applied before.
    EXPECT_NE(platform::GetOptions().pngDir, o.pngDir) << "refused options are not remembered";
    // A PNG run switches to the vertical-sync clock: leave the host clock for the next tests.
    o.pngDir.clear();
    EXPECT_TRUE(platform::ApplyOptions(o, &error)) << error;
    EXPECT_TRUE(platform::UsingHostClock());
}

// The right eye is drawn for PNG files of it (a window showing it needs a desktop here).
TEST_F(PngDirTest, ApplyingOptionsSaysWhetherTheRightEyeIsWanted) {
    struct Case {
        const char* name;
        bool png;
        uint32_t displays;
        bool wanted;
    };
    // Bit 1 of the mask is the right eye: 7 and 6 contain it, 5 is the left eye and the lower
    // screen. In the last row the bit is set, but without a directory no file is written, so the
    // eye is not wanted. That row has to stay last, because applying it also puts the host clock
    // back for the check at the end.
    const Case cases[] = {{"PNG of both eyes", true, 7, true},
                          {"PNG of the left eye", true, 5, false},
                          {"PNG of the right eye", true, 6, true},
                          {"no pictures", false, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Options o;
        o.pngDir = c.png ? mRoot + "/eyes" : "";
        o.pngDisplays = c.displays;
        std::string error;
        ASSERT_TRUE(platform::ApplyOptions(o, &error)) << error;
        EXPECT_EQ(platform::GpuIsRightEyeWanted(), c.wanted);
    }
    // The last case left this off; it is turned on again for the tests that follow.
    platform::GpuSetRightEyeWanted(true);
    EXPECT_TRUE(platform::UsingHostClock());
}

}  // namespace
