// The engine's seedable generator: a seed fixes the sequence, draws stay in [0, 2^31), and the
// unit draws stay in [0, 1), another thread's draws leave a thread's sequence alone, and the
// sound sequence's draws leave the game's alone.
#include <gtest/gtest.h>

#include <thread>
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

// Objects made on a loading thread draw while the main thread emits particles: the main
// thread's sequence must not depend on how the two interleave.
TEST(BURandom, AnotherThreadsDrawsLeaveThisThreadsSequence) {
    BUSRand(5);
    std::vector<int32_t> alone;
    for (int i = 0; i < 1000; ++i) alone.push_back(BURand());
    std::vector<int32_t> other;
    BUSRand(5);
    std::thread loader([&other] {
        for (int i = 0; i < 1000; ++i) other.push_back(BURand());
    });
    std::vector<int32_t> beside;
    for (int i = 0; i < 1000; ++i) beside.push_back(BURand());
    loader.join();
    EXPECT_EQ(beside, alone);
    // A new thread starts from the unseeded state, whatever the main thread seeded.
    std::vector<int32_t> fresh;
    std::thread second([&fresh] {
        for (int i = 0; i < 1000; ++i) fresh.push_back(BURand());
    });
    second.join();
    EXPECT_EQ(fresh, other);
    EXPECT_NE(fresh, alone);
}

// A sound started between two game draws must not move the second one; the sound sequence
// itself restarts with the seed and is not a copy of the game's.
TEST(BURandom, SoundDrawsLeaveTheGameSequence) {
    BUSRand(9);
    std::vector<int32_t> game, sound;
    for (int i = 0; i < 100; ++i) game.push_back(BURand());
    for (int i = 0; i < 100; ++i) sound.push_back(BURandAudio());
    BUSRand(9);
    for (int i = 0; i < 100; ++i) {
        for (int k = 0; k < i % 4; ++k) BURandAudio();
        ASSERT_EQ(BURand(), game[size_t(i)]) << "game draw " << i;
    }
    BUSRand(9);
    for (int i = 0; i < 100; ++i) {
        BURand();
        ASSERT_EQ(BURandAudio(), sound[size_t(i)]) << "sound draw " << i;
    }
    int same = 0;
    for (int i = 0; i < 100; ++i) same += game[size_t(i)] == sound[size_t(i)];
    EXPECT_LT(same, 3);
    BUSRand(10);
    same = 0;
    for (int i = 0; i < 100; ++i) same += BURandAudio() == sound[size_t(i)];
    EXPECT_LT(same, 3);
    for (int i = 0; i < 1000; ++i) {
        const float u = BURandAudioUnit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}
