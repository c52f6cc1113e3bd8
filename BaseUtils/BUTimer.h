// A stopwatch over the platform tick counter, used for frame timing and profiling.
#pragma once

#include <cstdint>

#include "BaseUtils/BUTimerBC.h"
#include "Platform/Os/Clock.h"

// Inline timer. One thread uses a given timer; the clock behind it may be a test clock.
class BUTimer : public BUTimerBC {
public:
    enum Flags_e : uint32_t {
        kFlag_Running = 0x1,
        kFlag_Paused = 0x2,
    };

    // Starts (or restarts) the timer at the current tick.
    void Start() {
        int64_t now = platform::GetTicks();
        mi64StartTick = now;
        mi64LapTick = now;
        mi64Accumulated = 0;
        muiFlags |= kFlag_Running;
    }

    // Ticks since the previous lap (or the start), then starts a new lap. A stopped timer
    // answers only what it accumulated. The result may be negative if the clock went back.
    int64_t LapTicks() {
        int64_t now = platform::GetTicks();
        int64_t elapsed = mi64Accumulated;
        if (muiFlags & kFlag_Running) elapsed += now - mi64LapTick;
        mi64LapTick = now;
        mi64Accumulated = 0;
        return elapsed;
    }

    // LapTicks in seconds.
    float LapSeconds() { return TicksToSeconds(LapTicks()); }

    // Ticks of the current lap, without starting a new one.
    int64_t ElapsedTicks() const {
        int64_t elapsed = mi64Accumulated;
        if (muiFlags & kFlag_Running) elapsed += platform::GetTicks() - mi64LapTick;
        return elapsed;
    }

    // ElapsedTicks in seconds.
    float ElapsedSeconds() const { return TicksToSeconds(ElapsedTicks()); }

    // Freezes the timer (HOME menu): remembers the pause tick. Does nothing when paused.
    void Pause() {
        if (muiFlags & kFlag_Paused) return;
        mi64PauseTick = platform::GetTicks();
        muiFlags |= kFlag_Paused;
    }

    // Ends a pause: the start and lap ticks move forward by the paused span, so it never counts
    // as elapsed. Only they move: the accumulated count holds time from before the lap tick, so
    // taking the span from it too would remove the pause twice.
    void Resume() {
        if (!(muiFlags & kFlag_Paused)) return;
        int64_t d = platform::GetTicks() - mi64PauseTick;
        mi64StartTick += d;
        mi64LapTick += d;
        muiFlags &= ~uint32_t(kFlag_Paused);
    }

    bool IsRunning() const { return (muiFlags & kFlag_Running) != 0; }
    bool IsPaused() const { return (muiFlags & kFlag_Paused) != 0; }

    // Converts a tick count to seconds in single precision, as every engine timer does.
    static float TicksToSeconds(int64_t ticks) { return float(ticks) * sfInvFrequency; }

private:
    [[maybe_unused]] int64_t mi64Base = 0;  // kept for the record layout; no operation reads it
    int64_t mi64StartTick = 0;
    uint32_t muiFlags = 0;
    int64_t mi64Accumulated = 0;
    int64_t mi64LapTick = 0;
    int64_t mi64PauseTick = 0;
};
