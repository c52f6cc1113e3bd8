// The noise generator's start-up tables: a shuffled permutation of 0..255 and 256 random
// gradients in [-1, 1).
#pragma once

#include <cstdint>

class BUPerlinNoise {
public:
    // Builds both tables from BURand(). Run once by the engine manager's Init (main thread);
    // when memory runs out the tables stay null (logged).
    static void Init();
    // Frees both tables and sets them to null. Run by the engine manager's Terminate.
    static void Terminate();

    static uint32_t* suiPermutations;  // 256 entries, null outside Init..Terminate
    static float* sfGradients;         // 256 entries, null outside Init..Terminate
};
