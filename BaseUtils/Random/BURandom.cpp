// A 64-bit linear congruential state whose output is a permuted 31-bit word (PCG XSH RR), so
// that every bit of a draw, the low ones included, is usable.
#include "BaseUtils/Random/BURandom.h"

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;

thread_local uint64_t suiState = 0x853C49E6748FEA9Bull;

}  // namespace

void BUSRand(uint32_t seed) {
    suiState = 0;
    BURand();
    suiState += seed;
    BURand();
}

int32_t BURand() {
    const uint64_t old = suiState;
    suiState = old * kMultiplier + kIncrement;
    const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = uint32_t(old >> 59u);
    const uint32_t word = (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    return int32_t(word >> 1);
}
