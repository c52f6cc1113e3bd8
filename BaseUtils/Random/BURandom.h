// The engine's one random generator: every draw the engine and the game make where the C
// library's rand() would be used comes from here, over a seedable state, so that a run with a
// given seed is reproducible. Each thread has its own state (a new thread starts from the
// unseeded one): objects set up on a loading thread draw too, and with one shared state the
// main thread's sequence (particles, update delays) would shift with the loading thread's timing
// (and the state would be written by two threads at once).
//
// Sound variation (which sound a cue plays, start delays, volume and pitch variation, panning,
// 3D timers) draws from a second sequence of its own (BURandAudio), restarted by the same seed:
// a sound started or chosen never moves the draws the game's behaviour depends on.
#pragma once

#include <cstdint>

// Largest value BURand and BURandAudio return.
constexpr int32_t kBURandMax = 0x7FFFFFFF;

// Restarts the calling thread's sequences, the game's and the sound's, from a seed (the same
// seed gives the same sequences; the two differ from each other).
void BUSRand(uint32_t seed);
// The next value of the calling thread's sequence, uniform in [0, 2^31).
int32_t BURand();
// BURand() x 2^-31: a value in [0, 1) (1 only through float rounding of the largest draws).
inline float BURandUnit() { return float(BURand()) * 4.656612873077392578125e-10f; }
// The next value of the calling thread's sound sequence, uniform in [0, 2^31).
int32_t BURandAudio();
// BURandAudio() x 2^-31.
inline float BURandAudioUnit() { return float(BURandAudio()) * 4.656612873077392578125e-10f; }
