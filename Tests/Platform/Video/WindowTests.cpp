// The desktop window under a private Xvfb server: the screens it shows (read back from the X
// server, not from the program) against the display buffers, and the game run with --window
// alone against the pictures of a --png run.
// Skipped with a message where Xvfb or SDL2 is missing, and in sanitizer builds (the X and SDL
// libraries keep allocations of their own past exit).
#include <gtest/gtest.h>

#if VK_TEST_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuLibrary.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Video/Window.h"
#include "Support/GoldenImage.h"
#include <fcntl.h>

namespace {

using namespace platform;

pid_t sXvfb = 0;
std::string sSkipReason;

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string file = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

void WaitMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// An image read back from the X server: RGB rows, top down.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

Window FindWindowNamed(Display* d, Window w, const char* name) {
    char* title = nullptr;
    if (XFetchName(d, w, &title) && title) {
        // The title is the name, then the frame rate once a second has passed.
        const size_t n = std::strlen(name);
        const bool match = std::strncmp(title, name, n) == 0 && (title[n] == 0 || title[n] == ' ');
        XFree(title);
        if (match) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = FindWindowNamed(d, children[i], name);
        if (children) XFree(children);
    }
    return found;
}

// X errors (a window that went away between the lookup and the read) fail the read instead
// of ending the process.
int sXErrors = 0;
int CountXError(Display*, XErrorEvent*) {
    ++sXErrors;
    return 0;
}

// Waits up to 20 s for the window called "vk3380" (its title may go on with the frame rate) and
// reads its pixels.
bool GrabWindow(Shot* out) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XSetErrorHandler(&CountXError);
    bool ok = false;
    for (int tries = 0; tries < 200 && !ok; ++tries) {
        const Window w = FindWindowNamed(d, DefaultRootWindow(d), "vk3380");
        XWindowAttributes a{};
        if (w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
            if (XImage* img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
                out->width = a.width;
                out->height = a.height;
                out->rgb.resize(size_t(a.width) * a.height * 3);
                for (int y = 0; y < a.height; ++y) {
                    for (int x = 0; x < a.width; ++x) {
                        const unsigned long p = XGetPixel(img, x, y);
                        uint8_t* q = &out->rgb[(size_t(y) * a.width + x) * 3];
                        q[0] = uint8_t(p >> 16), q[1] = uint8_t(p >> 8), q[2] = uint8_t(p);
                    }
                }
                XDestroyImage(img);
                ok = true;
            }
        }
        if (!ok) WaitMs(100);
    }
    XCloseDisplay(d);
    return ok;
}

// Whether the window shows `screen` (w x h RGB) at (ox, oy) with every pixel a scale x scale
// block; the first mismatch goes to *why.
bool ShowsScreen(const Shot& shot, int ox, int oy, int scale, const std::vector<uint8_t>& screen, int w, int h,
                 std::string* why) {
    for (int y = 0; y < h * scale; ++y) {
        for (int x = 0; x < w * scale; ++x) {
            const uint8_t* want = &screen[(size_t(y / scale) * w + x / scale) * 3];
            const uint8_t* got = shot.At(ox + x, oy + y);
            if (std::memcmp(want, got, 3) != 0) {
                *why = "window pixel (" + std::to_string(ox + x) + ", " + std::to_string(oy + y) + ") is " +
                       std::to_string(got[0]) + "," + std::to_string(got[1]) + "," + std::to_string(got[2]) +
                       ", the screen has " + std::to_string(want[0]) + "," + std::to_string(want[1]) + "," +
                       std::to_string(want[2]);
                return false;
            }
        }
    }
    return true;
}

// The black bars beside the lower screen.
bool BarsAreBlack(const Shot& shot, const VideoLayout& l) {
    for (uint32_t y = l.lowerY; y < l.height; ++y) {
        for (uint32_t x = 0; x < l.width; ++x) {
            if (x >= l.lowerX && x < l.width - l.lowerX) continue;
            const uint8_t* p = shot.At(int(x), int(y));
            if (p[0] | p[1] | p[2]) return false;
        }
    }
    return true;
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#if defined(VK_ASAN) || defined(VK_TSAN)
        sSkipReason = "the window is not tested in sanitizer builds";
        return;
#endif
        if (!VideoIsAvailable()) {
            sSkipReason = "this build has no window support (SDL2 missing)";
            return;
        }
        if (!OnPath("Xvfb")) {
            sSkipReason = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        // A display number nobody uses.
        int n = 90 + int(getpid() % 100);
        for (; n < 400; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) != 0) break;
        }
        const std::string display = ":" + std::to_string(n);
        sXvfb = fork();
        if (sXvfb == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 1), dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1600x1600x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        setenv("DISPLAY", display.c_str(), 1);
        for (int tries = 0; tries < 100; ++tries) {
            if (Display* d = XOpenDisplay(nullptr)) {
                XCloseDisplay(d);
                return;
            }
            WaitMs(100);
        }
        sSkipReason = "Xvfb did not start";
    }
    static void TearDownTestSuite() {
        if (sXvfb > 0) {
            kill(sXvfb, SIGTERM);
            waitpid(sXvfb, nullptr, 0);
            sXvfb = 0;
        }
    }
    void SetUp() override {
        if (!sSkipReason.empty()) GTEST_SKIP() << sSkipReason;
    }
};

uintptr_t sWindowVram = 0;
void* WindowTestAllocate(uint32_t area, uint32_t, uint32_t, uint32_t size) {
    if (area == kGpuArea_Main) return nullptr;
    void* p = reinterpret_cast<void*>(sWindowVram);
    sWindowVram += (size + 15) & ~15u;
    return p;
}
void WindowTestDeallocate(uint32_t, uint32_t, uint32_t, void*) {}

TEST(VideoLayoutTest, ScreensSitAsTheConsoleIsHeld) {
    const VideoLayout l = VideoLayoutFor(3);
    EXPECT_EQ(l.width, 1200u);
    EXPECT_EQ(l.height, 1440u);
    EXPECT_EQ(l.lowerX, 120u);
    EXPECT_EQ(l.lowerY, 720u);
}

// Patterns in the display buffers reach the window pixel for pixel, each pixel a 3 x 3 block;
// the second swap's pictures replace the first's.
TEST_F(WindowTest, ShowsTheLeftEyeAboveTheLowerScreenAtTheScale) {
    char error[256] = "";
    ASSERT_TRUE(VideoOpenWindow(3, error, sizeof(error))) << error;
    EXPECT_EQ(VideoWindowScale(), 3u);
    GpuClearVram();
    sWindowVram = reinterpret_cast<uintptr_t>(GpuGetVramStartAddr(kGpuArea_VramA));
    ASSERT_TRUE(GpuInitialize(WindowTestAllocate, WindowTestDeallocate));
    uint32_t names[3] = {};
    GpuGenDisplaybuffers(3, names);
    const uint32_t ids[3] = {kGpuDisplay_UpperLeft, kGpuDisplay_UpperRight, kGpuDisplay_Lower};
    const uint32_t heights[3] = {400, 400, 320};
    for (int round = 0; round < 2; ++round) {
        for (int d = 0; d < 3; ++d) {
            ASSERT_TRUE(GpuActiveDisplay(ids[d]));
            GpuBindDisplaybuffer(names[d]);
            if (round == 0) {
                ASSERT_TRUE(GpuDisplaybufferStorage(kGpuFormat_RGB8, 240, heights[d], kGpuArea_VramA));
            }
            uint8_t* p = GpuGetDisplaybufferAddress();
            for (uint32_t i = 0; i < 240 * heights[d]; ++i) {
                p[i * 3 + 0] = uint8_t(i * 7 + d * 50 + round * 90);
                p[i * 3 + 1] = uint8_t(i / 240 + round);
                p[i * 3 + 2] = uint8_t(i % 240 + d);
            }
        }
        GpuSwapBuffers(kGpuDisplay_Both);
    }
    WaitMs(200);
    Shot shot;
    ASSERT_TRUE(GrabWindow(&shot));
    const VideoLayout l = VideoLayoutFor(3);
    EXPECT_EQ(shot.width, int(l.width));
    EXPECT_EQ(shot.height, int(l.height));
    std::vector<uint8_t> upper, lower;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(GpuReadShownDisplayRgb(0, &upper, &w, &h));
    std::string why;
    EXPECT_TRUE(ShowsScreen(shot, 0, 0, 3, upper, int(w), int(h), &why)) << "upper: " << why;
    ASSERT_TRUE(GpuReadShownDisplayRgb(2, &lower, &w, &h));
    EXPECT_TRUE(ShowsScreen(shot, int(l.lowerX), int(l.lowerY), 3, lower, int(w), int(h), &why)) << "lower: " << why;
    EXPECT_TRUE(BarsAreBlack(shot, l));
    GpuFinalize();
    VideoCloseWindow();
    EXPECT_FALSE(VideoIsWindowOpen());
}

// A game run in a test directory of its own: the child's stderr goes to a file there.
struct GameRun {
    pid_t pid = -1;
    std::string stderrPath;
};

// Starts vk3380 on the demo ROM with the extra arguments (DISPLAY as the test set it); its
// stderr goes to <dir>/<name>.stderr, made empty before the game starts.
GameRun StartGame(const std::string& dir, const char* name, const std::vector<std::string>& extra) {
    GameRun run;
    run.stderrPath = dir + "/" + name + ".stderr";
    if (FILE* f = std::fopen(run.stderrPath.c_str(), "w")) std::fclose(f);
    const std::string game = std::string(VK_TEST_BIN_DIR) + "/vk3380";
    std::vector<std::string> args = {"vk3380", "--rom", VK_TEST_DEMO_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    run.pid = fork();
    if (run.pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        const int err = open(run.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (devnull >= 0) dup2(devnull, 1);
        if (err >= 0) dup2(err, 2);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(game.c_str(), argv.data());
        _exit(127);
    }
    return run;
}

std::string FileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Waits (up to 2 minutes) until the run's stderr holds `line`; false when the game ended or
// never wrote it.
bool WaitForLine(const GameRun& run, const char* line) {
    for (int tries = 0; tries < 1200; ++tries) {
        if (FileText(run.stderrPath).find(line) != std::string::npos) return true;
        int status = 0;
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) return false;
        WaitMs(100);
    }
    return false;
}

void StopGame(GameRun& run) {
    if (run.pid <= 0) return;
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    run.pid = -1;
}

// The newest PNG frame number in dir (-1: none).
int NewestFrame(const std::string& dir) {
    int newest = -1;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            int n = -1;
            if (std::sscanf(e->d_name, "frame%d-lower.png", &n) == 1 && n > newest) newest = n;
        }
        closedir(d);
    }
    return newest;
}

// Components of the window region at (ox, oy) that differ from the screen by more than 4, and
// the number of distinct colours the region shows.
uint32_t RegionDifferences(const Shot& shot, int ox, int oy, int scale, const std::vector<uint8_t>& screen, int w,
                           int h) {
    uint32_t off = 0;
    for (int y = 0; y < h * scale; ++y) {
        for (int x = 0; x < w * scale; ++x) {
            const uint8_t* want = &screen[(size_t(y / scale) * w + x / scale) * 3];
            const uint8_t* got = shot.At(ox + x, oy + y);
            for (int k = 0; k < 3; ++k) off += std::abs(int(want[k]) - int(got[k])) > 4;
        }
    }
    return off;
}

uint32_t DistinctColours(const Shot& shot, int x0, int y0, int w, int h) {
    std::vector<uint32_t> colours;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t* p = shot.At(x, y);
            colours.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    std::sort(colours.begin(), colours.end());
    return uint32_t(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// With VK_WINDOW_SHOTS=DIR in the environment the grabbed windows are kept there as PNG to be
// looked at.
void KeepShot(const Shot& shot, const char* name) {
    if (const char* dir = std::getenv("VK_WINDOW_SHOTS"))
        GpuWritePng((std::string(dir) + "/" + name + ".png").c_str(), shot.rgb.data(), uint32_t(shot.width),
                    uint32_t(shot.height));
}

class GameWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        char dir[] = "/tmp/vkwindow.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override {
        StopGame(mRun);
        if (!mDir.empty() && std::system(("rm -rf '" + mDir + "'").c_str()) != 0) std::fprintf(stderr, "cleanup failed\n");
    }
    std::string mDir;
    GameRun mRun;
};

// The game with --window alone, on the frame clock: at frame 60 (held there by a HOME menu
// that stays open) the window shows, read back from the X server, the pictures a --png run
// writes for the same frame: the drawn scene and the lower screen, not the clear colours; with
// --eye anaglyph the left eye's red and the right eye's green and blue.
TEST_F(GameWindowTest, TheWindowAloneShowsTheFramesAPngRunDraws) {
    {
        std::FILE* f = std::fopen((mDir + "/events.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("60 home 86400000\n", f);
        std::fclose(f);
    }
    const std::string events = mDir + "/events.txt";
    const std::string png = mDir + "/png";
    std::string why;

    // The reference: the same frames written as PNG.
    GameRun pngRun = StartGame(mDir, "png", {"--png", png, "--frame-clock", "--events", events, "--log", "applet"});
    ASSERT_GT(pngRun.pid, 0);
    const bool pngHeld = WaitForLine(pngRun, "HOME menu open");
    StopGame(pngRun);
    ASSERT_TRUE(pngHeld) << "the PNG run never reached its HOME menu: " << FileText(pngRun.stderrPath);
    const int frame = NewestFrame(png);
    ASSERT_GE(frame, 55) << "the HOME menu held the PNG run too early";
    char name[64];
    std::snprintf(name, sizeof(name), "/frame%06d-", frame);
    std::vector<uint8_t> upper, lower;
    uint32_t uw = 0, uh = 0, lw = 0, lh = 0;
    ASSERT_TRUE(testsupport::ReadPngRgb(png + name + "upper-left.png", upper, uw, uh));
    ASSERT_TRUE(testsupport::ReadPngRgb(png + name + "lower.png", lower, lw, lh));

    std::vector<uint8_t> right, anaglyph;
    uint32_t rw = 0, rh = 0;
    ASSERT_TRUE(testsupport::ReadPngRgb(png + name + "upper-right.png", right, rw, rh));
    ASSERT_NE(upper, right) << "the game shows no stereo";
    anaglyph.resize(upper.size());
    VideoComposeAnaglyph(upper.data(), right.data(), size_t(uw) * uh, anaglyph.data());

    // The left eye (the default) and the red-cyan view of both eyes.
    struct Row {
        const char* eye;
        const std::vector<uint8_t>* want;
    };
    const Row rows[] = {{"left", &upper}, {"anaglyph", &anaglyph}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.eye);
        mRun = StartGame(mDir, r.eye, {"--window", "--scale", "2", "--eye", r.eye, "--frame-clock", "--events", events,
                                       "--log", "applet"});
        ASSERT_GT(mRun.pid, 0);
        ASSERT_TRUE(WaitForLine(mRun, "HOME menu open")) << FileText(mRun.stderrPath);
        WaitMs(200);
        Shot shot;
        ASSERT_TRUE(GrabWindow(&shot)) << "no window called vk3380";
        StopGame(mRun);
        KeepShot(shot, (std::string("frame-clock-frame60-") + r.eye).c_str());
        const VideoLayout l = VideoLayoutFor(2);
        ASSERT_EQ(shot.width, int(l.width));
        ASSERT_EQ(shot.height, int(l.height));
        EXPECT_TRUE(BarsAreBlack(shot, l));
        EXPECT_GT(DistinctColours(shot, 0, 0, int(l.width), int(l.lowerY)), 50u) << "the upper screen shows no scene";
        const uint32_t upperOff = RegionDifferences(shot, 0, 0, 2, *r.want, int(uw), int(uh));
        const uint32_t lowerOff = RegionDifferences(shot, int(l.lowerX), int(l.lowerY), 2, lower, int(lw), int(lh));
        // A handful of components may differ by a little: the window shows exactly what was drawn.
        EXPECT_LE(upperOff, uw * uh * 4 * 3 / 1000) << "upper screen: components off by more than 4";
        EXPECT_LE(lowerOff, lw * lh * 4 * 3 / 1000) << "lower screen: components off by more than 4";
    }
}

// The game with --window alone on the real-time clock (what a player runs): once frames have
// run, the window shows a drawn scene, many colours, not the clear colour.
TEST_F(GameWindowTest, TheWindowShowsTheSceneInRealTime) {
    mRun = StartGame(mDir, "window", {"--window", "--scale", "1", "--log", "engine"});
    ASSERT_GT(mRun.pid, 0);
    ASSERT_TRUE(WaitForLine(mRun, "[engine] frame 40:")) << FileText(mRun.stderrPath);
    Shot shot;
    ASSERT_TRUE(GrabWindow(&shot)) << "no window called vk3380";
    StopGame(mRun);
    KeepShot(shot, "real-time");
    const VideoLayout l = VideoLayoutFor(1);
    ASSERT_EQ(shot.width, int(l.width));
    EXPECT_GT(DistinctColours(shot, 0, 0, int(l.width), int(l.lowerY)), 50u) << "the upper screen shows no scene";
}

// The title of the window called "vk3380..." once it has gone on with a frame rate ("" when it
// never did within 20 s).
std::string WaitForRateInTitle() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return "";
    XSetErrorHandler(&CountXError);
    std::string found;
    for (int tries = 0; tries < 200 && found.empty(); ++tries) {
        char* title = nullptr;
        const Window w = FindWindowNamed(d, DefaultRootWindow(d), "vk3380");
        if (w && XFetchName(d, w, &title) && title) {
            if (std::strstr(title, "frames/s")) found = title;
            XFree(title);
        }
        if (found.empty()) WaitMs(100);
    }
    XCloseDisplay(d);
    return found;
}

// A scale too large for the desktop (1600 x 1600 here): the window is made at the largest that
// fits (3), with one line saying so; its title shows the frame rate once a second.
TEST_F(GameWindowTest, ATooLargeScaleFallsBackToTheLargestThatFits) {
    mRun = StartGame(mDir, "scale", {"--window", "--scale", "8", "--log", "engine"});
    ASSERT_GT(mRun.pid, 0);
    ASSERT_TRUE(WaitForLine(mRun, "[engine] frame 10:")) << FileText(mRun.stderrPath);
    Shot shot;
    ASSERT_TRUE(GrabWindow(&shot)) << "no window called vk3380";
    const std::string title = WaitForRateInTitle();
    StopGame(mRun);
    const VideoLayout l = VideoLayoutFor(3);
    EXPECT_EQ(shot.width, int(l.width));
    EXPECT_EQ(shot.height, int(l.height));
    const std::string err = FileText(mRun.stderrPath);
    EXPECT_NE(err.find("vk3380: --scale 8 makes a 3200x3840 window, larger than the desktop's"), std::string::npos)
        << err;
    float rate = 0;
    EXPECT_EQ(std::sscanf(title.c_str(), "vk3380 - %f frames/s", &rate), 1) << "title: " << title;
    EXPECT_GT(rate, 0.0f);
}

// --eye right and anaglyph: the window's upper screen is the right eye, or the left eye's red
// with the right eye's green and blue.
TEST(VideoAnaglyphTest, RedFromTheLeftEyeGreenAndBlueFromTheRight) {
    const uint8_t left[6] = {200, 10, 20, 1, 2, 3};
    const uint8_t right[6] = {30, 140, 150, 4, 5, 6};
    uint8_t out[6] = {};
    VideoComposeAnaglyph(left, right, 2, out);
    const uint8_t want[6] = {200, 140, 150, 1, 5, 6};
    EXPECT_EQ(std::memcmp(out, want, 6), 0);
}

// Without a display to show a window on, --window fails the start with a reason on stderr and
// exit status 1 (SDL would otherwise draw into memory no one sees).
TEST(GameWithoutDisplayTest, WindowFailsTheStartWithStatus1) {
#if defined(VK_ASAN) || defined(VK_TSAN)
    GTEST_SKIP() << "the window is not tested in sanitizer builds";
#endif
    if (!VideoIsAvailable()) GTEST_SKIP() << "this build has no window support (SDL2 missing)";
    char dir[] = "/tmp/vkwindow.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string err = std::string(dir) + "/stderr.txt";
    const std::string game = std::string(VK_TEST_BIN_DIR) + "/vk3380";
    const pid_t child = fork();
    if (child == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (devnull >= 0) dup2(devnull, 1);
        if (e >= 0) dup2(e, 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        execl(game.c_str(), "vk3380", "--rom", VK_TEST_DEMO_DIR, "--window", "--frames", "3",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The game's own message alone: no library's complaint before it.
    const std::string text = FileText(err);
    EXPECT_EQ(text.rfind("vk3380: cannot open a window", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
#endif
