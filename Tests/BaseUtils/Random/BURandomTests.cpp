// The engine's seedable generator: a seed fixes the sequence, draws stay in [0, 2^31), and the
// unit draws stay in [0, 1).
#include <gtest/gtest.h>

#include <vector>

#include "BaseUtils/Random/BURandom.h"

TEST(BURandom, SameSeedSameSequenceOtherSeedOtherSequence) {
    BUSRand(42);
    std::vector<int32_t> a;
    for (int i = 0; i < 100; ++i) a.push_back(BURand());
    BUSRand(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(BURand(), a[size_t(i)]) << "draw " << i;
    BUSRand(43);
    int same = 0;
    for (int i = 0; i < 100; ++i) same += BURand() == a[size_t(i)];
    EXPECT_LT(same, 3);
}

TEST(BURandom, DrawsCoverTheRangeAndLowBitsVary) {
    BUSRand(7);
    int32_t lo = kBURandMax, hi = 0;
    int odd = 0, mod3[3] = {};
    for (int i = 0; i < 30000; ++i) {
        const int32_t r = BURand();
        ASSERT_GE(r, 0);
        lo = r < lo ? r : lo;
        hi = r > hi ? r : hi;
        odd += r & 1;
        ++mod3[r % 3];
        const float u = BURandUnit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_LT(lo, 1 << 20);
    EXPECT_GT(hi, kBURandMax - (1 << 20));
    EXPECT_NEAR(odd, 15000, 600);
    for (int k : mod3) EXPECT_NEAR(k, 10000, 500);
}
