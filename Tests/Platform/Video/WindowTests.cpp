// The desktop window under a private Xvfb server: the screens it shows (read back from the X
// server, not from the program) against the display buffers, and the game run with --window.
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

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuLibrary.h"
#include "Platform/Gpu/GpuMemory.h"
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
        const bool match = std::strcmp(title, name) == 0;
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

// Waits up to 20 s for the window called "vk3380" and reads its pixels.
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

// The game with --window: the window shows the frame the game last wrote as PNG (or the one
// before, when the game was stopped between writing and presenting).
TEST_F(WindowTest, TheGameRunsInAWindow) {
    char dir[] = "/tmp/vkwindow.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string game = std::string(VK_TEST_BIN_DIR) + "/vk3380";
    const std::string rom = std::string(VK_TEST_DEMO_DIR);
    const pid_t child = fork();
    if (child == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1), dup2(devnull, 2);
        execl(game.c_str(), "vk3380", "--rom", rom.c_str(), "--window", "--scale", "2", "--png", dir,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Until a few frames are out.
    auto frameCount = [&] {
        int n = 0;
        if (DIR* d = opendir(dir)) {
            while (dirent* e = readdir(d)) n += std::strstr(e->d_name, "-lower.png") != nullptr;
            closedir(d);
        }
        return n;
    };
    for (int tries = 0; tries < 600 && frameCount() < 10; ++tries) WaitMs(100);
    kill(child, SIGSTOP);
    WaitMs(200);
    Shot shot;
    const bool grabbed = GrabWindow(&shot);
    const int frames = frameCount();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_GE(frames, 10) << "the game wrote too few frames";
    ASSERT_TRUE(grabbed) << "no window called vk3380";
    const VideoLayout l = VideoLayoutFor(2);
    EXPECT_EQ(shot.width, int(l.width));
    EXPECT_EQ(shot.height, int(l.height));
    EXPECT_TRUE(BarsAreBlack(shot, l));
    bool matched = false;
    std::string why;
    for (int back = 1; back <= 2 && !matched; ++back) {
        char name[64];
        std::snprintf(name, sizeof(name), "/frame%06d-", frames - back);
        std::vector<uint8_t> upper, lower;
        uint32_t uw = 0, uh = 0, lw = 0, lh = 0;
        if (!testsupport::ReadPngRgb(dir + std::string(name) + "upper-left.png", upper, uw, uh) ||
            !testsupport::ReadPngRgb(dir + std::string(name) + "lower.png", lower, lw, lh)) {
            continue;
        }
        matched = ShowsScreen(shot, 0, 0, 2, upper, int(uw), int(uh), &why) &&
                  ShowsScreen(shot, int(l.lowerX), int(l.lowerY), 2, lower, int(lw), int(lh), &why);
    }
    EXPECT_TRUE(matched) << "the window shows neither of the last two frames: " << why;
    std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
#endif
