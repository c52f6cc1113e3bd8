// Multi-threaded hashes: set, find, remove, collisions and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "BaseUtils/Containers/BUMTHash.h"

using Hash = BUMTHash<unsigned int, int>;

TEST(BUMTHash, SetFindRemoveWithCollidingKeys) {
    Hash h;
    EXPECT_EQ(h.GetBucketCount(), 109u);
    // 5, 114 and 223 share a bucket.
    EXPECT_TRUE(h.Set(5, 50));
    EXPECT_TRUE(h.Set(114, 1140));
    EXPECT_TRUE(h.Set(223, 2230));
    EXPECT_TRUE(h.Set(114, 1141));  // overwrite: no new entry
    EXPECT_EQ(h.GetCount(), 3u);
    int v = 0;
    EXPECT_TRUE(h.Find(114, &v));
    EXPECT_EQ(v, 1141);
    // 332 is 5 + 3 * 109, so it falls in the same bucket as the stored keys. The search has to
    // compare keys there and still miss.
    EXPECT_FALSE(h.Find(332, &v));
    // Of the three colliding keys, 114 was added second. The finds of 223 and 5 below show that
    // taking it out does not cut off its neighbours.
    EXPECT_TRUE(h.Remove(114, &v));
    EXPECT_EQ(v, 1141);
    EXPECT_FALSE(h.Remove(114, &v));
    EXPECT_TRUE(h.Find(223, &v));
    EXPECT_EQ(v, 2230);
    EXPECT_TRUE(h.Find(5, &v));
    EXPECT_TRUE(h.Validate());
    EXPECT_EQ(h.GetCount(), 2u);
}

TEST(BUMTHash, EntryPoolMakesChunksOf4096) {
    using Entry = BUMTHash<unsigned int, long>::Entry;
    // Each pair of key and value types has its own static pool. No other test here stores long
    // values, so this pool still has no chunk.
    EXPECT_EQ(Entry::sPool.GetTotalSlots(), 0u);
    BUMTHash<unsigned int, long> h;
    h.Set(1, 1);
    EXPECT_EQ(Entry::sPool.GetTotalSlots(), 4096u);
}

TEST(BUMTHash, ConcurrentInsertFindRemove) {
    Hash h;
    constexpr int kThreads = 8, kKeys = 3000;
    // Thread t owns the keys from t * 3000 to t * 3000 + 2999. The ranges do not overlap, so each
    // result is certain even though all threads work on one table.
    auto work = [&](int t) {
        for (int i = 0; i < kKeys; ++i) {
            unsigned key = unsigned(t * kKeys + i);
            ASSERT_TRUE(h.Set(key, int(key)));
        }
        for (int i = 0; i < kKeys; ++i) {
            unsigned key = unsigned(t * kKeys + i);
            int v = -1;
            ASSERT_TRUE(h.Find(key, &v));
            ASSERT_EQ(v, int(key));
            if (i % 2) {
                ASSERT_TRUE(h.Remove(key));
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (auto& t : threads) t.join();
    // Odd values of i were removed, half of each thread's 3000 keys, which leaves 8 * 1500 = 12000
    // entries.
    EXPECT_EQ(h.GetCount(), unsigned(kThreads * kKeys / 2));
    EXPECT_TRUE(h.Validate());
}

TEST(BUMTHash, ConcurrentRemovesOfOneKeyFreeItOnce) {
    Hash h;
    using Entry = Hash::Entry;
    for (int round = 0; round < 300; ++round) {
        // The pool is static and shared by each hash of this type, so the check compares with the
        // count before the round instead of with zero.
        unsigned inUseBefore = Entry::sPool.GetObjectsInUse();
        h.Set(42, round);
        std::atomic<int> removed{0};
        // The threads wait for this flag so that their removes overlap as much as possible. Just
        // one may succeed and give the entry back; a second release would upset the pool's count
        // or its free slots.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                // (Yields while waiting: a spin would hold a core the other threads need to start.)
                while (!go.load()) std::this_thread::yield();
                if (h.Remove(42)) removed.fetch_add(1);
            });
        }
        go.store(true);
        for (auto& t : threads) t.join();
        ASSERT_EQ(removed.load(), 1);
        ASSERT_EQ(Entry::sPool.GetObjectsInUse(), inUseBefore);
        ASSERT_TRUE(Entry::sPool.Validate());
    }
    EXPECT_EQ(h.GetCount(), 0u);
}
