// A 64-bit linear congruential state whose output is a permuted 31-bit word (PCG XSH RR), so
// that every bit of a draw, the low ones included, is usable. The sound sequence is the same
// generator on another increment (another of PCG's independent streams).
#include "BaseUtils/Random/BURandom.h"

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;
constexpr uint64_t kAudioIncrement = 0xDA3E39CB94B95BDBull;  // odd

thread_local uint64_t suiState = 0x853C49E6748FEA9Bull;
thread_local uint64_t suiAudioState = 0x853C49E6748FEA9Bull;

int32_t Next(uint64_t& state, uint64_t increment) {
    const uint64_t old = state;
    state = old * kMultiplier + increment;
    const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = uint32_t(old >> 59u);
    const uint32_t word = (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    return int32_t(word >> 1);
}

void Seed(uint64_t& state, uint64_t increment, uint32_t seed) {
    state = 0;
    Next(state, increment);
    state += seed;
    Next(state, increment);
}

}  // namespace

void BUSRand(uint32_t seed) {
    Seed(suiState, kIncrement, seed);
    Seed(suiAudioState, kAudioIncrement, seed);
}

int32_t BURand() { return Next(suiState, kIncrement); }

int32_t BURandAudio() { return Next(suiAudioState, kAudioIncrement); }
