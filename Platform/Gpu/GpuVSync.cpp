// Vertical syncs: a host thread paced by the host's monotonic clock, or manual ticks. The
// thread never uses the platform clock, so a test clock is not moved by it.
#include "Platform/Gpu/GpuVSync.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <thread>

#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

// Counts vertical syncs and passes each one to the installed callback, from a paced thread or from
// explicit ticks and stalls. Installing a callback settles the mode and, in thread mode, starts
// the thread. Both sources go through Fire, and the clock derives its time from the same count.
// The display and the modes are plain variables, so the thread is joined before they change.
GpuVSyncMode sMode = GpuVSyncMode::kAuto;
GpuVSyncMode sActiveMode = GpuVSyncMode::kAuto;
std::atomic<GpuVSyncCallback> sCallback{nullptr};
uint32_t sDisplay = 0;
std::atomic<uint64_t> sCount{0};
std::atomic<uint64_t> sStalls{0};
std::atomic<bool> sStop{false};
std::thread sVSyncThread;

// The count goes up first, so a callback that reads the count or the clock already sees this sync.
void Fire() {
    sCount.fetch_add(1, std::memory_order_acq_rel);
    if (GpuVSyncCallback cb = sCallback.load(std::memory_order_acquire)) cb(sDisplay);
}

void ThreadMain() {
    pthread_setname_np(pthread_self(), "GpuVSync");
    const int64_t periodNs = int64_t(1e9 / kGpuVSyncHz);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!sStop.load(std::memory_order_acquire)) {
        // Deadlines are absolute and advance by 16714022 ns, so callback time adds no drift; after
        // a long callback, overdue syncs fire back to back.
        next.tv_nsec += periodNs;
        while (next.tv_nsec >= 1000000000) next.tv_nsec -= 1000000000, ++next.tv_sec;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
        // A stop may arrive during the sleep, so it is checked again before firing.
        if (!sStop.load(std::memory_order_acquire)) Fire();
    }
}

class VSyncClock : public Clock {
public:
    int64_t Ticks() override {
        // Computed from the whole count, so rounding never accumulates: 5983 syncs make 100
        // seconds.
        return int64_t(double(sCount.load(std::memory_order_acquire)) * double(kTicksPerSecond) / kGpuVSyncHz);
    }
    void SleepMicroseconds(int64_t us) override { HostSleepMicroseconds(us); }
    bool FollowsFrames() const override { return true; }
};

VSyncClock sVSyncClock;

void StopVSyncThread() {
    if (!sVSyncThread.joinable()) return;
    sStop.store(true, std::memory_order_release);
    sVSyncThread.join();
    // Cleared so that the next thread does not exit at once.
    sStop.store(false, std::memory_order_release);
}

// A process that ends without finalising the library still joins the thread.
struct VSyncThreadStopper {
    // Destroying a joinable std::thread terminates the process; this object is declared after the
    // thread, so it is destroyed first.
    ~VSyncThreadStopper() { StopVSyncThread(); }
} sVSyncThreadStopper;

}  // namespace

void GpuSetVSyncMode(GpuVSyncMode mode) { sMode = mode; }

GpuVSyncMode GpuGetVSyncMode() { return sCallback.load(std::memory_order_acquire) ? sActiveMode : sMode; }

void GpuSetVSyncCallback(uint32_t display, GpuVSyncCallback callback) {
    StopVSyncThread();
    sDisplay = display;
    sCallback.store(callback, std::memory_order_release);
    if (!callback) return;
    sActiveMode = sMode;
    if (sActiveMode == GpuVSyncMode::kAuto) sActiveMode = UsingHostClock() ? GpuVSyncMode::kThread : GpuVSyncMode::kManual;
    VK_LOG("gpu", "vertical syncs of display %x: %s", display,
           sActiveMode == GpuVSyncMode::kThread ? "platform thread at 59.83 Hz" : "manual");
    if (sActiveMode == GpuVSyncMode::kThread) sVSyncThread = std::thread(ThreadMain);
}

void GpuTickVSync(uint32_t n) {
    // An unresolved kAuto, before any callback is installed, also returns here.
    if (GpuGetVSyncMode() != GpuVSyncMode::kManual) return;
    for (uint32_t i = 0; i < n; ++i) Fire();
}

void GpuVSyncStall() {
    if (GpuGetVSyncMode() != GpuVSyncMode::kManual) return;
    sStalls.fetch_add(1, std::memory_order_acq_rel);
    Fire();
}

Clock* GpuVSyncClock() { return &sVSyncClock; }

uint64_t GpuGetVSyncCount() { return sCount.load(std::memory_order_acquire); }

uint64_t GpuGetVSyncStallCount() { return sStalls.load(std::memory_order_acquire); }

}  // namespace platform
