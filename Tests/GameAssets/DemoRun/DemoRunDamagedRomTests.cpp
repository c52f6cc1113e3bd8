// The game on a copy of the demo ROM with a FIFO in place of one of its files: the run never
// waits on the FIFO; it ends within a bound with a clear error (the main package, a level package)
// or with its error line (the package script). A copy of the game ROM without a package it lists,
// or with it empty, ends the run with its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct GameRun {
    bool finished = false;  // false: still running at the bound (then killed)
    int status = -1;        // exit status when it exited
    std::string stderrText;
};

// Runs vk3380 on rom for 10 frames (unless `extra` gives --frames) with the given logging
// channels, the extra arguments and, unless null, the PNG directory or the WAV file; stderr goes
// to a file of dir. A run still going after the bound is killed and reported as not finished.
GameRun RunGameBounded(const std::string& rom, const std::string& dir, const char* log, const char* png = nullptr,
                       const char* wav = nullptr, std::vector<std::string> extra = {}) {
    GameRun run;
    const std::string game = std::string(VK_TEST_BIN_DIR) + "/vk3380";
    const std::string errPath = dir + "/stderr.txt";
    std::vector<std::string> args = {"vk3380", "--rom", rom, "--log", log};
    if (png) args.insert(args.end(), {"--png", png});
    if (wav) args.insert(args.end(), {"--wav", wav});
    if (std::find(extra.begin(), extra.end(), "--frames") == extra.end()) extra.insert(extra.end(), {"--frames", "10"});
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t child = fork();
    if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0) _exit(126);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(game.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) return run;
    // Generous for a 13-frame run under the sanitizers on a busy machine; a hang never ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else if (done == child && WIFEXITED(status)) {
        run.finished = true;
        run.status = WEXITSTATUS(status);
    } else if (done == child) {
        run.finished = true;
        run.status = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    std::ifstream in(errPath, std::ios::binary);
    run.stderrText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

class DemoRunDamagedRomTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vkdamagedrom.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    // A fresh copy of the demo ROM under this test's directory.
    bool CopyDemo(const std::string& rom) const {
        std::error_code ec;
        std::filesystem::remove_all(rom, ec);
        std::filesystem::copy(VK_TEST_DEMO_DIR, rom, std::filesystem::copy_options::recursive, ec);
        return !ec;
    }
    std::string mDir;
};

TEST_F(DemoRunDamagedRomTest, FifoInTheRomEndsTheRunWithItsError) {
    struct Case {
        const char* name;
        const char* file;    // the ROM file replaced by a FIFO (or made one, when absent)
        const char* log;     // channels enabled
        int status;          // expected exit status
        const char* line;    // expected on stderr
        bool wav = false;    // the FIFO is given as the WAV file instead
    };
    const Case cases[] = {
        {"main package", "Data/Main.pak", "engine", 1,
         "vk3380: the main package L:/Main.pak failed to load"},
        {"level package", "Data/DemoLevel.pak", "package", 1, "package 5: cannot open \"L:/DemoLevel.pak\""},
        // Refused; without it the demo's optional package without a file is a listed package
        // that cannot be read, which ends the run at start-up.
        {"package script", "Debug/PackageScript.txt", "fs", 1,
         "ROM: 'ROM:/Debug/PackageScript.txt' is not a regular file"},
        // Files the game writes: refused at once, never waited on.
        {"debug file written at the end", "Debug/facade.bin", "fs", 0,
         "debug file 'facade.bin': cannot open (not a regular file)"},
        {"WAV file", "sound.wav", "fs", 2, "sound.wav': not a regular file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rom = mDir + "/rom";
        ASSERT_TRUE(CopyDemo(rom));
        const std::string fifo = rom + "/" + c.file;
        ASSERT_TRUE(::unlink(fifo.c_str()) == 0 || errno == ENOENT);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const GameRun run = RunGameBounded(rom, mDir, c.log, nullptr, c.wav ? fifo.c_str() : nullptr);
        ASSERT_TRUE(run.finished) << "the game still ran at the bound: it waits on the FIFO";
        EXPECT_EQ(run.status, c.status) << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.line), std::string::npos) << run.stderrText;
    }
}

// A package the game lists that is missing or empty ends the run with its name on stderr and
// exit status 1, never a silent run without it; also a run with no input, which stays on the
// title and never asks for the level itself.
TEST_F(DemoRunDamagedRomTest, MissingOrEmptyGamePackageEndsTheRun) {
    struct Case {
        const char* file;
        bool empty;  // false: removed
        bool input;  // false: no input script
    };
    const Case cases[] = {{"Arena.pak", false, true},
                          {"Arena.pak", true, true},
                          {"GameHUD.pak", false, true},
                          {"Startup.pak", false, true},
                          {"Arena.pak", false, false},
                          {"ArenaNorth.pak", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.empty ? " empty" : " missing") + (c.input ? "" : ", no input"));
        const std::string rom = mDir + "/rom";
        std::error_code ec;
        std::filesystem::remove_all(rom, ec);
        std::filesystem::copy(VK_TEST_GAME_DIR, rom, std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec);
        const std::string path = rom + "/Data/" + c.file;
        if (c.empty) {
            std::ofstream(path, std::ios::trunc).close();
        } else {
            ASSERT_TRUE(std::filesystem::remove(path, ec));
        }
        std::vector<std::string> args = {"--frame-clock", "--save", mDir + "/save", "--frames", "300"};
        if (c.input) args.insert(args.end(), {"--input", rom + "/Input/arena-idle.txt"});
        const GameRun run = RunGameBounded(rom, mDir, "engine", nullptr, nullptr, args);
        ASSERT_TRUE(run.finished) << "the game still ran at the bound";
        EXPECT_EQ(run.status, 1) << run.stderrText;
        EXPECT_NE(run.stderrText.find(std::string("vk3380: package \"L:/") + c.file + "\" cannot be read"),
                  std::string::npos)
            << run.stderrText;
    }
}

// A save directory that is a plain file is refused before the run (exit 2).
TEST_F(DemoRunDamagedRomTest, SaveThatIsNoDirectoryIsRefused) {
    const std::string file = mDir + "/save.bin";
    std::ofstream(file) << "not a directory";
    const GameRun run = RunGameBounded(VK_TEST_DEMO_DIR, mDir, "engine", nullptr, nullptr, {"--save", file});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 2) << run.stderrText;
    EXPECT_NE(run.stderrText.find("vk3380: --save '" + file + "' is not a directory"), std::string::npos)
        << run.stderrText;
}

// Pictures that cannot be written: a PNG directory where no file can be made or an empty name
// is refused before the run (exit 2); a FIFO under a picture's name fails the run (exit 1) with
// the picture named on stderr, and never blocks it.
TEST_F(DemoRunDamagedRomTest, PicturesThatCannotBeWrittenFailTheRun) {
    const std::string fifoDir = mDir + "/pictures";
    ASSERT_EQ(::mkdir(fifoDir.c_str(), 0755), 0);
    // A FIFO under every lower picture's name of the run: the first picture written (the first
    // frame that shows something drawn) meets one.
    for (int frame = 0; frame <= 12; ++frame) {
        char name[64];
        std::snprintf(name, sizeof(name), "/frame%06d-lower.png", frame);
        ASSERT_EQ(::mkfifo((fifoDir + name).c_str(), 0644), 0);
    }
    struct Case {
        const char* name;
        std::string png;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"/proc", "/proc", 2, "vk3380: cannot write to the PNG directory /proc"},
        {"empty name", "", 2, "vk3380: empty value after --png"},
        {"FIFO under a picture's name", fifoDir, 1, "-lower.png: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameRun run = RunGameBounded(VK_TEST_DEMO_DIR, mDir, "engine", c.png.c_str());
        ASSERT_TRUE(run.finished) << "the game still ran at the bound";
        EXPECT_EQ(run.status, c.status) << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.line), std::string::npos) << run.stderrText;
    }
}

}  // namespace
