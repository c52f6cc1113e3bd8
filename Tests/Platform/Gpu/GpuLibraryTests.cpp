// Command lists, vertical syncs and displays of the GPU library, with VRAM from a bump
// allocator of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuLibrary.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuVSync.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Support/GoldenImage.h"

namespace {

using namespace platform;

// The next free address in VRAM A and in VRAM B, from which Allocate serves the library. The
// fixture clears VRAM, points both at the start of their banks and only then initialises the
// library, so each test starts from zeroed memory. The tests then drive the library through its
// bound objects: a list or display buffer has to be bound before storage, requests or swaps can
// use it. List counters, sync mode, clock and PNG output are process-wide, so tests that change
// them put them back or the fixture does.
uintptr_t sNext[2];

// Main memory is refused with null, and any area other than VRAM B is served from VRAM A. The
// alignment argument is not looked at, since each block starts on a multiple of 16 from the start
// of its bank.
void* Allocate(uint32_t area, uint32_t, uint32_t, uint32_t size) {
    if (area == kGpuArea_Main) return nullptr;
    uintptr_t& next = sNext[area == kGpuArea_VramB ? 1 : 0];
    void* p = reinterpret_cast<void*>(next);
    // Rounds up to the next multiple of 16: 20 bytes take 32, and 32 stay 32.
    next += (size + 15) & ~15u;
    return p;
}

// Nothing is given back one by one; SetUp rewinds both addresses for the next test.
void Deallocate(uint32_t, uint32_t, uint32_t, void*) {}

class GpuLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        GpuClearVram();
        sNext[0] = reinterpret_cast<uintptr_t>(GpuGetVramStartAddr(kGpuArea_VramA));
        sNext[1] = reinterpret_cast<uintptr_t>(GpuGetVramStartAddr(kGpuArea_VramB));
        ASSERT_TRUE(GpuInitialize(Allocate, Deallocate));
        GpuResetListStats();
    }
    void TearDown() override {
        GpuFinalize();
        // Undoes the manual and thread modes that some of the tests choose.
        GpuSetVSyncMode(GpuVSyncMode::kAuto);
    }
    // An address in the same bytes that Allocate hands out, so the tests that write through it
    // make no display buffers.
    uint8_t* Vram(uint32_t offset) { return GpuGetVramStartAddr(kGpuArea_VramA) + offset; }
};

TEST_F(GpuLibraryTest, ListsRunTheirRequestsInOrderOnce) {
    uint32_t list = 0;
    GpuGenCmdlists(1, &list);
    GpuBindCmdlist(list);
    ASSERT_TRUE(GpuCmdlistStorage(64, 4));
    const uint32_t words[4] = {1, 0x000F0111, 2, 0x000F0110};
    ASSERT_TRUE(GpuCmdlistWrite(words, 4));
    ASSERT_TRUE(GpuFlush3DCommand());
    ASSERT_TRUE(GpuAddMemoryFillCommand(Vram(0), 16, 0x01010101u, 32, nullptr, 0, 0, 0));
    // Copies what the fill before it has just written. Run the other way round, it would copy the
    // zeros left by GpuClearVram and byte 15 would be 0.
    ASSERT_TRUE(GpuAddBlockImageCopyCommand(Vram(0), 0, 0, Vram(32), 0, 0, 16));
    GpuRunCmdlist();
    EXPECT_EQ(Vram(32)[15], 1) << "the copy ran after the fill";
    // Requests added later run at the next run; earlier ones do not run again.
    ASSERT_TRUE(GpuAddMemoryFillCommand(Vram(0), 16, 0x02020202u, 32, Vram(64), 4, 0x03030303u, 32));
    // A marker at the copy's destination: if the first run's copy ran again, it would replace the
    // 9.
    Vram(32)[0] = 9;
    GpuRunCmdlist();
    EXPECT_EQ(Vram(32)[0], 9);
    EXPECT_EQ(Vram(0)[0], 2);
    EXPECT_EQ(Vram(64)[3], 3);
    GpuListStats s = GpuGetListStats();
    EXPECT_EQ(s.runs, 2u);
    EXPECT_EQ(s.spans3D, 1u);
    EXPECT_EQ(s.words3D, 4u);
    EXPECT_EQ(s.fills, 2u);
    EXPECT_EQ(s.copies, 1u);
    EXPECT_EQ(s.refused, 0u);
    GpuCmdlistInfo info{};
    ASSERT_TRUE(GpuGetCmdlistInfo(list, &info));
    EXPECT_EQ(info.usedBytes, 16u);
    // Requests stay in the list after they have run: span, fill, copy and fill. Only
    // GpuClearCmdlist empties it, which also gives the 16 used bytes back.
    EXPECT_EQ(info.requestCount, 4u);
    EXPECT_EQ(info.runCount, 2u);
    GpuClearCmdlist();
    ASSERT_TRUE(GpuGetCmdlistInfo(list, &info));
    EXPECT_EQ(info.requestCount, 0u);
    EXPECT_EQ(info.usedBytes, 0u);
}

TEST_F(GpuLibraryTest, ListsRefuseWhatDoesNotFitOrLiesOutside) {
    uint32_t list = 0;
    GpuGenCmdlists(1, &list);
    GpuBindCmdlist(list);
    ASSERT_TRUE(GpuCmdlistStorage(16, 2));
    const uint32_t words[5] = {};
    EXPECT_FALSE(GpuCmdlistWrite(words, 5)) << "20 bytes into 16";
    // Fits because the refused write above stored nothing; it fills the buffer to its last byte.
    EXPECT_TRUE(GpuCmdlistWrite(words, 4));
    int local = 0;
    EXPECT_FALSE(GpuAddMemoryFillCommand(&local, 4, 0, 32, nullptr, 0, 0, 0)) << "host memory the GPU cannot see";
    EXPECT_FALSE(GpuAddBlockImageCopyCommand(Vram(0), 0, 0, &local, 0, 0, 4));
    EXPECT_TRUE(GpuAddMemoryFillCommand(Vram(0), 4, 0, 32, nullptr, 0, 0, 0));
    EXPECT_TRUE(GpuFlush3DCommand());
    EXPECT_FALSE(GpuAddMemoryFillCommand(Vram(0), 4, 0, 32, nullptr, 0, 0, 0)) << "queue of 2 full";
    // The two fills and copies with host memory and the one that met a full queue. The write that
    // was too long is not counted here.
    EXPECT_EQ(GpuGetListStats().refused, 3u);
    GpuBindCmdlist(0);
    EXPECT_FALSE(GpuAddMemoryFillCommand(Vram(0), 4, 0, 32, nullptr, 0, 0, 0)) << "no list bound";
    GpuDeleteCmdlists(1, &list);
    GpuBindCmdlist(list);
    // The 0 bound before stays bound.
    EXPECT_EQ(GpuGetBoundCmdlist(), 0u) << "a deleted name cannot be bound";
}

// A plain counter is enough, as manual syncs call CountTick before GpuTickVSync or GpuVSyncStall
// returns.
uint32_t sTicks = 0;
void CountTick(uint32_t) { ++sTicks; }

TEST_F(GpuLibraryTest, ManualVSyncsComeFromTicksAndStalls) {
    GpuSetVSyncMode(GpuVSyncMode::kManual);
    sTicks = 0;
    // The stall count is not reset between tests, so only the difference is checked.
    const uint64_t stalls = GpuGetVSyncStallCount();
    GpuSetVSyncCallback(kGpuDisplay_UpperLeft, CountTick);
    EXPECT_EQ(GpuGetVSyncMode(), GpuVSyncMode::kManual);
    GpuTickVSync(3);
    EXPECT_EQ(sTicks, 3u);
    // A stall in manual mode produces one sync itself, so code that waits for a sync can go on
    // without a tick from outside.
    GpuVSyncStall();
    EXPECT_EQ(sTicks, 4u);
    EXPECT_EQ(GpuGetVSyncStallCount() - stalls, 1u);
    GpuSetVSyncCallback(kGpuDisplay_UpperLeft, nullptr);
    GpuTickVSync(2);
    EXPECT_EQ(sTicks, 4u) << "no callback, no calls";
}

// A headless PNG run's clock (and any run's with --frame-clock) moves one display period per
// sync and makes the syncs manual; a run without pictures (or with a window) keeps the host
// clock.
TEST_F(GpuLibraryTest, PngRunsTakeTheirTimeFromTheVSyncs) {
    struct Case {
        const char* png;
        bool frameClock;
        bool vsyncClock;
    };
    char pictures[] = "/tmp/vk_vsync_clock.XXXXXX";
    ASSERT_NE(mkdtemp(pictures), nullptr);
    // Each case starts from the clock the one before it left. The rows without pictures or
    // --frame-clock follow rows that switched to the sync clock, so they show that applying plain
    // options puts the host clock back.
    const Case cases[] = {{pictures, false, true}, {"", false, false}, {"", true, true}, {"", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.png) + (c.frameClock ? " --frame-clock" : ""));
        Options o;
        o.pngDir = c.png;
        o.frameClock = c.frameClock;
        std::string error;
        ASSERT_TRUE(ApplyOptions(o, &error)) << error;
        EXPECT_EQ(GetClock() == GpuVSyncClock(), c.vsyncClock);
        if (!c.vsyncClock) continue;
        GpuSetVSyncCallback(kGpuDisplay_UpperLeft, CountTick);
        EXPECT_EQ(GpuGetVSyncMode(), GpuVSyncMode::kManual);
        const int64_t t0 = GetTicks();
        // The clock moves only with syncs, so the sleep must not change the ticks.
        SleepMicroseconds(200);
        EXPECT_EQ(GetTicks(), t0) << "still between syncs";
        GpuTickVSync(2);
        EXPECT_NEAR(TicksToSeconds(GetTicks() - t0), 2.0 / kGpuVSyncHz, 1e-6);
        // The stall adds one more period to the two ticked above, which makes three since t0.
        GpuVSyncStall();
        EXPECT_NEAR(TicksToSeconds(GetTicks() - t0), 3.0 / kGpuVSyncHz, 1e-6);
        GpuSetVSyncCallback(kGpuDisplay_UpperLeft, nullptr);
    }
    EXPECT_TRUE(UsingHostClock()) << "the run without pictures put the host clock back";
    ::rmdir(pictures);
}

// Atomic because the callback runs on the sync thread while the test polls the value.
std::atomic<uint32_t> sThreadTicks{0};
void CountThreadTick(uint32_t) { sThreadTicks.fetch_add(1, std::memory_order_acq_rel); }

// The host thread keeps producing syncs until the callback is removed (which joins it).
TEST_F(GpuLibraryTest, ThreadVSyncsArriveUntilTheCallbackIsRemoved) {
    GpuSetVSyncMode(GpuVSyncMode::kThread);
    GpuSetVSyncCallback(kGpuDisplay_UpperLeft, CountThreadTick);
    EXPECT_EQ(GpuGetVSyncMode(), GpuVSyncMode::kThread);
    // Leaves as soon as two syncs have come, and gives up after 5000 sleeps of 1 ms, so a thread
    // that never ticks fails the test instead of hanging it.
    for (int i = 0; i < 5000 && sThreadTicks.load(std::memory_order_acquire) < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(sThreadTicks.load(std::memory_order_acquire), 2u);
    GpuTickVSync(5);  // nothing in thread mode
    GpuSetVSyncCallback(kGpuDisplay_UpperLeft, nullptr);
    // Read after the removal, when no callback can still be running; the 40 ms that follow would
    // let a thread left alive add to it.
    const uint32_t after = sThreadTicks.load(std::memory_order_acquire);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(sThreadTicks.load(std::memory_order_acquire), after) << "stopped with the callback";
}


TEST_F(GpuLibraryTest, SwapsLatchTheBoundBuffersAndPngsTurnThemToLandscape) {
    uint32_t names[3] = {};
    GpuGenDisplaybuffers(3, names);
    const uint32_t ids[3] = {kGpuDisplay_UpperLeft, kGpuDisplay_UpperRight, kGpuDisplay_Lower};
    const uint32_t heights[3] = {400, 400, 320};
    for (int d = 0; d < 3; ++d) {
        // Binding and storage act on the active display, so it is chosen before each buffer is
        // bound.
        ASSERT_TRUE(GpuActiveDisplay(ids[d]));
        GpuBindDisplaybuffer(names[d]);
        // The buffers are 240 wide and 400 or 320 high: the screens lie on their side in memory,
        // and writing a PNG turns them.
        ASSERT_TRUE(GpuDisplaybufferStorage(kGpuFormat_RGB8, 240, heights[d], kGpuArea_VramA));
    }
    EXPECT_EQ(GpuGetShownDisplaybuffer(0), 0u) << "nothing shown before the first swap";
    GpuSwapBuffers(kGpuDisplay_Both);
    // Takes an index, 0 for upper left, 1 for upper right and 2 for lower, and not the display
    // constants in ids.
    for (uint32_t d = 0; d < 3; ++d) EXPECT_EQ(GpuGetShownDisplaybuffer(d), names[d]);

    // Lower screen: buffer column u, row v is screen pixel (v, 239 - u). Mark screen (0, 0),
    // red, and screen (319, 239), green (bytes B, G, R).
    GpuDisplaybufferInfo info{};
    ASSERT_TRUE(GpuGetDisplaybufferInfo(names[2], &info));
    // Screen (0, 0) is row 0, column 239, at byte 717, and screen (319, 239) is row 319, column 0,
    // at byte 229680. Both are written after the swap and still reach the PNG, which is made from
    // the buffer's bytes at that moment.
    uint8_t* topLeft = info.address + (0 * 240 + 239) * 3;
    uint8_t* bottomRight = info.address + (319 * 240 + 0) * 3;
    topLeft[2] = 0xFF;
    bottomRight[1] = 0xFF;
    char dir[] = "/tmp/gpupng.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/lower.png";
    ASSERT_TRUE(GpuWriteShownDisplayPng(2, path));
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(testsupport::ReadPngRgb(path, rgb, w, h));
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);
    EXPECT_EQ(rgb[0], 0xFF);
    EXPECT_EQ(rgb[1], 0);
    // The PNG is landscape and in R, G, B order, so its last pixel starts at (239 * 320 + 319) * 3
    // = 230397, and the green that was byte 1 in memory is byte 1 here too.
    const size_t last = (size_t(239) * 320 + 319) * 3;
    EXPECT_EQ(rgb[last], 0);
    EXPECT_EQ(rgb[last + 1], 0xFF);

    // Automatic output every second swap.
    GpuSetPngOutput(dir, 2);
    GpuSwapBuffers(kGpuDisplay_Lower);  // swap 1: not written
    GpuSwapBuffers(kGpuDisplay_Both);   // swap 2: written
    GpuSetPngOutput("", 1);
    // The interval picks whole swaps, and a swap of all displays writes one file for each chosen
    // display.
    const std::string written = std::string(dir) + "/frame000002-upper-right.png";
    EXPECT_TRUE(testsupport::ReadPngRgb(written, rgb, w, h));
    EXPECT_EQ(w, 400u);
    FILE* none = std::fopen((std::string(dir) + "/frame000001-lower.png").c_str(), "rb");
    EXPECT_EQ(none, nullptr);
    if (none) std::fclose(none);

    // Only the chosen displays: the left eye and the lower screen.
    GpuSetPngOutput(dir, 1, 1u | 4u);
    GpuSwapBuffers(kGpuDisplay_Both);  // swap 3
    GpuSetPngOutput("", 1);
    for (const char* name : {"upper-left", "upper-right", "lower"}) {
        SCOPED_TRACE(name);
        FILE* f = std::fopen((std::string(dir) + "/frame000003-" + name + ".png").c_str(), "rb");
        EXPECT_EQ(f != nullptr, std::strcmp(name, "upper-right") != 0);
        if (f) std::fclose(f);
    }
    EXPECT_EQ(std::system((std::string("rm -rf ") + dir).c_str()), 0);
}

TEST_F(GpuLibraryTest, DisplayModeAndStereoSettingAreKept) {
    // The mode right after initialisation.
    EXPECT_EQ(GpuGetDisplayMode(), uint32_t(kGpuDisplayMode_Mono));
    GpuSetDisplayMode(kGpuDisplayMode_Stereo);
    EXPECT_EQ(GpuGetDisplayMode(), uint32_t(kGpuDisplayMode_Stereo));
    GpuSetStereoVisionAllowed(false);
    EXPECT_FALSE(GpuIsStereoVisionAllowed());
    GpuSetStereoVisionAllowed(true);
    EXPECT_TRUE(GpuIsStereoVisionAllowed());
    // The second call leaves the first initialisation in force, and TearDown ends it.
    EXPECT_FALSE(GpuInitialize(Allocate, Deallocate)) << "already initialised";
}

}  // namespace
