// The console's sound library as the engine calls it: start-up and the master volume. The
// voices and the mixer behind them come later; until then nothing is heard.
#pragma once

namespace platform {

// Starts the sound library (DSP and sound components); true when it runs. Main thread.
bool SoundInitialize();
// Stops it. Main thread.
void SoundFinalize();
bool SoundIsInitialized();
// Master volume of the sound library, 0 to 1 (clamped). Main thread.
void SoundSetMasterVolume(float volume);
float SoundGetMasterVolume();

}  // namespace platform
