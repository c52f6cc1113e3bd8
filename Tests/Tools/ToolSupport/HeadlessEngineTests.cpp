// The frame demos' shared command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"

namespace {

// One command line and its outcome. Status 0 means help was asked for and 2 means the line was
// refused; in those rows the remaining fields are fillers that the loop never compares.
struct DemoArgsCase {
    const char* name;
    std::vector<std::string> args;
    int status;            // -1: the demo goes on
    uint32_t frames;       // checked when it goes on
    uint32_t pngEvery;
    const char* trace;     // --trace's value ("" when not given)
};

// Numbers, the PNG options, the demo's own option, and the refusals: each with its status.
TEST(DemoCommandLine, ReadsNumbersAndOptionsAndRefusesBadOnes) {
    char pattern[] = "/tmp/vk_demoargs.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    // A plain file, so that the PNG directory cases can name a path that exists but is no
    // directory, and one that cannot be created beneath it.
    FILE* f = std::fopen((root + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // 4294967336 is 2^32 + 40: cut to 32 bits it would become 40, the least allowed, so the range
    // must be checked before narrowing. Likewise -50 must not wrap to a large unsigned number. In
    // the help row --help wins although a bad value stands before it.
    const DemoArgsCase cases[] = {
        {"defaults", {}, -1, 90, 30, ""},
        {"frames at the least", {"--frames", "40"}, -1, 40, 30, ""},
        {"frames at 32 bits", {"--frames", "4294967295"}, -1, 4294967295u, 30, ""},
        {"interval and trace", {"--png-every", "7", "--trace", "t.txt"}, -1, 90, 7, "t.txt"},
        {"help", {"--frames", "x", "--help"}, 0, 0, 0, ""},
        {"frames below the least", {"--frames", "39"}, 2, 0, 0, ""},
        {"frames not a number", {"--frames", "abc"}, 2, 0, 0, ""},
        {"frames with junk", {"--frames", "50x"}, 2, 0, 0, ""},
        {"frames negative", {"--frames", "-50"}, 2, 0, 0, ""},
        {"frames past 32 bits", {"--frames", "4294967336"}, 2, 0, 0, ""},
        {"interval 0", {"--png-every", "0"}, 2, 0, 0, ""},
        {"missing value", {"--frames"}, 2, 0, 0, ""},
        {"unknown option", {"--stereo", "1"}, 2, 0, 0, ""},
        {"PNG directory made", {"--png", root + "/made/deep"}, -1, 90, 30, ""},
        {"PNG directory is a file", {"--png", root + "/file"}, 2, 0, 0, ""},
        {"PNG directory under a file", {"--png", root + "/file/sub"}, 2, 0, 0, ""},
    };
    for (const DemoArgsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"demo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // These pointers go into the strings of args, so args must be complete before this loop
        // and stay unchanged while argv is used.
        for (std::string& a : args) argv.push_back(a.data());
        // The caller's values are the defaults: 90 frames and an interval of 30 must survive when
        // their options are absent.
        uint32_t frames = 90;
        platform::Options options;
        options.pngEvery = 30;
        const char* trace = "";
        // 40 is the least frame count accepted, hence the rows with 40 and 39. The last argument
        // adds the demo's own option, whose value is stored through the pointer.
        const int status = tools::ParseDemoCommandLine("demo", "usage: demo\n", int(argv.size()), argv.data(), 40,
                                                       &frames, &options, {{"--trace", &trace}});
        EXPECT_EQ(status, c.status);
        if (status != -1) continue;
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(options.pngEvery, c.pngEvery);
        EXPECT_STREQ(trace, c.trace);
        // Set only by the row with made/deep, where two missing levels have to be created.
        if (!options.pngDir.empty()) {
            struct stat st;
            EXPECT_TRUE(::stat(options.pngDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        }
    }
    std::system(("rm -rf '" + root + "'").c_str());
}

// An input script naming its start area and asking for a quick start passes both to the game
// through the debug variables, as the game's own start does.
TEST(HeadlessEngine, PassesTheInputScriptsStartAreaAndQuickStart) {
    char pattern[] = "/tmp/vk_headless.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string script = root + "/input.txt";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("# start Cameras2\n# quick-start\n10 a\n11 none\n", f);
    std::fclose(f);
    // Cleared first, so that the values read below come from this start and not from an earlier
    // test in the same process.
    GLAPIDebug::SetDebugVar(kGLDebugVar_StartArea, 0);
    GLAPIDebug::SetDebugVar(kGLDebugVar_QuickStart, 0);
    platform::Options options;
    options.inputFile = script;
    platform::ManualClock clock;
    std::string dir;
    const bool started = tools::StartHeadlessEngine("headless-test", options, &clock, &dir);
    // Both variables are read while the engine is still up, before it is stopped.
    const uint32_t startArea = GLAPIDebug::GetDebugVar(kGLDebugVar_StartArea);
    const uint32_t quickStart = GLAPIDebug::GetDebugVar(kGLDebugVar_QuickStart);
    if (started) tools::StopHeadlessEngine("headless-test", dir);
    std::system(("rm -rf '" + root + "'").c_str());
    // Checked only after the engine is stopped and the folder removed, because a failing ASSERT
    // leaves the test at once and would skip that cleanup.
    ASSERT_TRUE(started);
    // The variable holds a 32-bit number, so the area travels as the CRC of its name.
    EXPECT_EQ(startArea, BUCRCGenerate("Cameras2"));
    EXPECT_EQ(quickStart, 1u);
}

}  // namespace
