// The tick counter and sleeps. Ticks are reported in the console's unit; both can be replaced
// by a test clock so that no test waits in real time.
#pragma once

#include <cstdint>

namespace platform {

// Ticks per second of the console's tick counter.
constexpr int64_t kTicksPerSecond = 268111856;

// A source of time. The default one reads the host's monotonic clock and really sleeps.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic ticks (kTicksPerSecond per second). Any thread.
    virtual int64_t Ticks() = 0;
    // Blocks the calling thread for at least the given number of microseconds (0 yields).
    virtual void SleepMicroseconds(int64_t us) = 0;
    // True for a clock that moves only with the frames (the headless picture run): work the
    // frames depend on that runs on other threads is awaited rather than polled, so that what a
    // frame sees never follows the host's speed.
    virtual bool FollowsFrames() const { return false; }
};

// A clock that only moves when told to; a sleep advances it by the slept time (and gives the
// host processor up for at most a fraction of a millisecond, so pollers do not spin).
// Every thread shares the one counter.
class ManualClock : public Clock {
public:
    int64_t Ticks() override;
    void SleepMicroseconds(int64_t us) override;
    // Moves the clock forward.
    void AdvanceTicks(int64_t ticks);
    void AdvanceSeconds(double seconds);
    // Total microseconds slept through this clock, and the number of sleep calls.
    int64_t SleptMicroseconds() const;
    int SleepCalls() const;

private:
    int64_t mTicks = 0;
    int64_t mSleptUs = 0;
    int mSleepCalls = 0;
};

// Installs a clock (null restores the host clock). Main thread, before other threads use it.
void SetClock(Clock* clock);
// The installed clock. Any thread.
Clock* GetClock();
// True while the host clock is installed (no test clock). Any thread.
bool UsingHostClock();
// True while the installed clock follows the frames (Clock::FollowsFrames). Any thread.
bool ClockFollowsFrames();

// Current monotonic ticks. Any thread.
int64_t GetTicks();
// Sleeps. Any thread. A sleep of 0 yields the processor once.
void SleepMilliseconds(int64_t ms);
void SleepMicroseconds(int64_t us);
// Sleeps in host time whatever clock is installed (the host clock's own sleep; clocks that keep
// host sleeps use it). Any thread. 0 yields the processor once.
void HostSleepMicroseconds(int64_t us);

// Conversions between ticks and seconds.
constexpr double TicksToSeconds(int64_t ticks) { return double(ticks) / double(kTicksPerSecond); }
constexpr int64_t SecondsToTicks(double s) { return int64_t(s * double(kTicksPerSecond)); }

}  // namespace platform
