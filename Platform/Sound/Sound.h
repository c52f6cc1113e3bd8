// The console's sound library as the engine calls it: start-up, the master volume and the
// software mixer that plays the voices (Platform/Sound/SoundMixer.h), with its outputs: a WAV
// file (--wav) and the desktop's audio device (--window).
#pragma once

#include <cstdint>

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

// The DSP's frame synchronisation for the sound thread: waits for the next rendered frame
// (false once the library stops), and latches the voices' parameters.
bool SoundWaitForDspSync();
void SoundSendParameterToDsp();

}  // namespace platform
