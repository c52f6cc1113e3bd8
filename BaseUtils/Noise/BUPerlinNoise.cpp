// Noise tables filled from the engine's random generator (values are never pinned by tests).
#include "BaseUtils/Noise/BUPerlinNoise.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "BaseUtils/Random/BURandom.h"
#include "Platform/Os/Log.h"

uint32_t* BUPerlinNoise::suiPermutations = nullptr;
float* BUPerlinNoise::sfGradients = nullptr;

namespace {

// A draw in [0, 1] (1 only through float rounding of the largest draws).
float Unit() { return BURandUnit(); }

}  // namespace

void BUPerlinNoise::Init() {
    Terminate();
    suiPermutations = new (std::nothrow) uint32_t[256];
    sfGradients = new (std::nothrow) float[256];
    if (!suiPermutations || !sfGradients) {
        VK_LOG("engine", "noise tables: out of memory");
        Terminate();
        return;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        suiPermutations[i] = i;
        sfGradients[i] = -1.0f + 2.0f * Unit();
    }
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t j = uint32_t(std::floor(Unit() * 255.0f));
        if (j > 255) j = 255;
        uint32_t t = suiPermutations[i];
        suiPermutations[i] = suiPermutations[j];
        suiPermutations[j] = t;
    }
}

void BUPerlinNoise::Terminate() {
    delete[] suiPermutations;
    delete[] sfGradients;
    suiPermutations = nullptr;
    sfGradients = nullptr;
}
