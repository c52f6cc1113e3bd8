// Host clock (CLOCK_MONOTONIC scaled to console ticks) and the manual test clock.
#include "Platform/Os/Clock.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <time.h>

namespace platform {
namespace {

class HostClock : public Clock {
public:
    int64_t Ticks() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // 268111856 ticks per second: split to stay exact and avoid overflow.
        return int64_t(ts.tv_sec) * kTicksPerSecond + (int64_t(ts.tv_nsec) * kTicksPerSecond) / 1000000000;
    }
    void SleepMicroseconds(int64_t us) override { HostSleepMicroseconds(us); }
};

HostClock sHostClock;

// Longest host sleep a manual clock's sleep takes: enough to give the processor up, short
// because the engine's main thread sleeps between its passes three times a frame (at 200 us,
// with the kernel's slack, a sandbox's frames spent most of their host time asleep).
constexpr int64_t kManualSleepHostUs = 50;
std::atomic<Clock*> sClock{&sHostClock};

}  // namespace

void HostSleepMicroseconds(int64_t us) {
    if (us <= 0) {
        sched_yield();
        return;
    }
    timespec ts{time_t(us / 1000000), long((us % 1000000) * 1000)};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

int64_t ManualClock::Ticks() { return __atomic_load_n(&mTicks, __ATOMIC_ACQUIRE); }

void ManualClock::SleepMicroseconds(int64_t us) {
    __atomic_add_fetch(&mSleepCalls, 1, __ATOMIC_ACQ_REL);
    if (us > 0) {
        __atomic_add_fetch(&mSleptUs, us, __ATOMIC_ACQ_REL);
        __atomic_add_fetch(&mTicks, us * kTicksPerSecond / 1000000, __ATOMIC_ACQ_REL);
    }
    // The processor is given up for a moment so that a thread polling through sleeps does not
    // spin a core; the clock's time moved by the sleep alone, whatever the host took.
    HostSleepMicroseconds(std::min<int64_t>(us, kManualSleepHostUs));
}

void ManualClock::AdvanceTicks(int64_t ticks) { __atomic_add_fetch(&mTicks, ticks, __ATOMIC_ACQ_REL); }

void ManualClock::AdvanceSeconds(double seconds) { AdvanceTicks(SecondsToTicks(seconds)); }

int64_t ManualClock::SleptMicroseconds() const { return __atomic_load_n(&mSleptUs, __ATOMIC_ACQUIRE); }

int ManualClock::SleepCalls() const { return __atomic_load_n(&mSleepCalls, __ATOMIC_ACQUIRE); }

void SetClock(Clock* clock) { sClock.store(clock ? clock : &sHostClock, std::memory_order_release); }

Clock* GetClock() { return sClock.load(std::memory_order_acquire); }

bool UsingHostClock() { return sClock.load(std::memory_order_acquire) == &sHostClock; }

bool ClockFollowsFrames() { return sClock.load(std::memory_order_acquire)->FollowsFrames(); }

int64_t GetTicks() { return sClock.load(std::memory_order_acquire)->Ticks(); }

void SleepMilliseconds(int64_t ms) { SleepMicroseconds(ms * 1000); }

void SleepMicroseconds(int64_t us) { sClock.load(std::memory_order_acquire)->SleepMicroseconds(us); }

}  // namespace platform
