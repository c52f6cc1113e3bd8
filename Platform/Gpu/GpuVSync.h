// The vertical-sync source of the emulated displays.
#pragma once

#include <cstdint>

namespace platform {

class Clock;

// Where vertical syncs come from.
enum class GpuVSyncMode : uint8_t {
    kAuto,    // a host thread with the host clock, manual with a test clock (the default)
    kThread,  // a platform thread calls the callback at 59.83 Hz of host time
    kManual,  // only GpuTickVSync and GpuVSyncStall produce syncs: deterministic runs
};

// The display refresh rate of the console's upper screen.
constexpr double kGpuVSyncHz = 59.83;

// Called once per vertical sync of the display it was installed for, on the platform's
// vertical-sync thread (thread mode) or on the thread that ticks (manual mode).
using GpuVSyncCallback = void (*)(uint32_t display);

// Chooses the source. Takes effect at the next GpuSetVSyncCallback. Main thread.
void GpuSetVSyncMode(GpuVSyncMode mode);
// The source in use (kAuto resolved), or the chosen one while no callback is installed.
GpuVSyncMode GpuGetVSyncMode();

// Installs the callback for a display (null removes it and stops the thread). Main thread.
void GpuSetVSyncCallback(uint32_t display, GpuVSyncCallback callback);

// Manual mode: n vertical syncs pass now (the callback runs n times on the calling thread).
// Nothing in thread mode. Main thread.
void GpuTickVSync(uint32_t n);

// Tells the source that the caller is about to block until the next vertical sync. Manual
// mode: the display reaches its next sync at once (one tick, counted as a stall); thread mode:
// nothing (the thread's next sync wakes the caller). Main thread.
void GpuVSyncStall();

// A clock that stands still between vertical syncs and moves exactly one display period
// (1 / kGpuVSyncHz) per sync; its sleeps really sleep. Installed with SetClock it makes the
// syncs manual, so a headless run sees the same times on every run. Any thread.
Clock* GpuVSyncClock();

// Syncs produced so far, and those produced by stalls (manual mode). Any thread.
uint64_t GpuGetVSyncCount();
uint64_t GpuGetVSyncStallCount();

}  // namespace platform
