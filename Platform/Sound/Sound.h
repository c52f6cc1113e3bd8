// The console's sound library as the engine calls it: start-up, the master volume and the
// software mixer that plays the voices (Platform/Sound/SoundMixer.h), with its outputs: a WAV
// file (--wav) and the desktop's audio device (--window).
#pragma once

#include <cstdint>

#include "Platform/Gpu/GpuVSync.h"
#include "Platform/Os/Clock.h"
#include "Platform/Sound/SoundMixer.h"

namespace platform {

// Starts the sound library: the mixer at the console output mode, its clock and its outputs.
// On a clock that follows the frames (--png or --wav headless) the mixer renders exactly the
// clock's elapsed time, in whole frames, at each SoundUpdate; otherwise a timer renders in real
// time. True when it runs. Main thread.
bool SoundInitialize();
// Renders what is due and stops: the WAV header is completed. Main thread (also at exit).
void SoundFinalize();
bool SoundIsInitialized();
// Master volume of the sound library, 0 to 1 (clamped). Main thread.
void SoundSetMasterVolume(float volume);
float SoundGetMasterVolume();

// The mixer of the running game.
SoundMixer& SoundGetMixer();
// True when the mixer follows the frame clock (renders only in SoundUpdate).
bool SoundFollowsFrameClock();
// Frame step: on the frame clock, renders the whole 160-sample frames of the clock's elapsed
// time. Main thread, once per game frame.
void SoundUpdate();

// The sound time of a run on the frame clock. The clock moves with the pictures shown (two
// vertical syncs a frame), but a game frame that shows none (the first one, the frames of the
// quit countdown) still ran and simulated its time step: it counts one display period, so that
// the mix covers every frame the game ran (N frames write N x 2/59.83 s).
constexpr int64_t kSoundFramePeriodTicks = int64_t(2.0 * double(kTicksPerSecond) / kGpuVSyncHz);
class SoundFrameClock {
public:
    // A game frame's step at the clock's `ticks`: the sound time it ends at.
    int64_t Frame(int64_t ticks);
    // The sound time due at `ticks` without a new frame (at exit).
    int64_t Due(int64_t ticks) const;

private:
    int64_t mi64LastTicks = 0;
    int64_t mi64ExtraTicks = 0;
};

// The DSP's frame synchronisation for the sound thread: waits for the next rendered frame
// (false once the library stops), and latches the voices' parameters.
bool SoundWaitForDspSync();
void SoundSendParameterToDsp();

}  // namespace platform
