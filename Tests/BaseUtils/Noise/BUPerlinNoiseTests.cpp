// The noise generator's start-up tables.
#include <gtest/gtest.h>

#include <vector>

#include "BaseUtils/Noise/BUPerlinNoise.h"

namespace {

// Runs Init and Terminate three times and checks the tables in between. The pointers are static,
// so they must be null before the first Init and again after each Terminate.
TEST(BUPerlinNoise, InitBuildsAPermutationAndTerminateFreesIt) {
    EXPECT_EQ(BUPerlinNoise::suiPermutations, nullptr);
    for (int round = 0; round < 3; ++round) {
        BUPerlinNoise::Init();
        ASSERT_NE(BUPerlinNoise::suiPermutations, nullptr);
        ASSERT_NE(BUPerlinNoise::sfGradients, nullptr);
        std::vector<int> seen(256, 0);
        for (int i = 0; i < 256; ++i) {
            ASSERT_LT(BUPerlinNoise::suiPermutations[i], 256u);
            ++seen[BUPerlinNoise::suiPermutations[i]];
            EXPECT_GE(BUPerlinNoise::sfGradients[i], -1.0f);
            EXPECT_LE(BUPerlinNoise::sfGradients[i], 1.0f);
        }
        // 256 entries, each below 256 and each value counted once, make a permutation with no
        // gaps.
        for (int v = 0; v < 256; ++v) EXPECT_EQ(seen[v], 1) << v;
        BUPerlinNoise::Terminate();
        EXPECT_EQ(BUPerlinNoise::suiPermutations, nullptr);
        EXPECT_EQ(BUPerlinNoise::sfGradients, nullptr);
    }
}

}  // namespace
