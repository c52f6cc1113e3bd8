// The engine's one random generator: every draw the engine and the game make where the C
// library's rand() would be used comes from here, over a seedable state, so that a run with a
// given seed is reproducible.
#pragma once

#include <cstdint>

// Largest value BURand returns.
constexpr int32_t kBURandMax = 0x7FFFFFFF;

// Restarts the sequence from a seed (the same seed gives the same sequence). Main thread.
void BUSRand(uint32_t seed);
// The next value of the sequence, uniform in [0, 2^31). Main thread.
int32_t BURand();
// BURand() x 2^-31: a value in [0, 1) (1 only through float rounding of the largest draws).
inline float BURandUnit() { return float(BURand()) * 4.656612873077392578125e-10f; }
