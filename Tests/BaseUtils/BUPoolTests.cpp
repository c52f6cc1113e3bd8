// Object pools: slot order, reuse, chunk growth and release, failure, threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BaseUtils/Containers/BUPool.h"

namespace {

struct Obj16 {
    uint32_t a[5];  // 20 bytes: slot 24 rounded to 16 -> 32
};
using Pool16 = BUPool<Obj16, 16>;

struct Pooled {
    BU_POOLED_CLASS(Pooled, 16)
    int value = 3;
};
BU_POOLED_CLASS_DEFINE(Pooled, 16);

}  // namespace

TEST(BUPool, SlotSizeIsObjectPlusWordRoundedToAlignment) {
    EXPECT_EQ(Pool16::kSlotSize, 32u);
    EXPECT_EQ((BUPool<uint64_t[3], 32>::kSlotSize), 32u);
    EXPECT_EQ((BUPool<uint32_t, 4>::kSlotSize), 8u);
}

TEST(BUPool, FirstAllocationsFollowSlotOrder) {
    Pool16 pool;
    ASSERT_TRUE(pool.StaticInit(4, 4));
    uint8_t* a = static_cast<uint8_t*>(pool.New());
    uint8_t* b = static_cast<uint8_t*>(pool.New());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, ptrdiff_t(Pool16::kSlotSize));
    EXPECT_EQ(pool.GetObjectsInUse(), 2u);
    EXPECT_TRUE(pool.Validate());
    pool.Delete(b);
    pool.Delete(a);
}

TEST(BUPool, LastFreedSlotOfAChunkIsReusedFirst) {
    Pool16 pool;
    ASSERT_TRUE(pool.StaticInit(8, 8));
    void* s[4];
    for (void*& p : s) p = pool.New();
    pool.Delete(s[1]);
    pool.Delete(s[2]);
    EXPECT_EQ(pool.New(), s[2]);
    EXPECT_EQ(pool.New(), s[1]);
    EXPECT_TRUE(pool.Validate());
    for (void* p : s) pool.Delete(p);
}

TEST(BUPool, LaterChunkIsReleasedOnlyWhileSpareSlotsRemain) {
    Pool16 pool;
    ASSERT_TRUE(pool.StaticInit(2, 2));
    void* a = pool.New();
    void* b = pool.New();
    void* c = pool.New();  // second chunk
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.GetTotalSlots(), 4u);
    // Deleting the only object of the later chunk while the first is full keeps the chunk:
    // no spare slot would remain.
    pool.Delete(c);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    c = pool.New();
    pool.Delete(a);  // the first chunk now has a free slot
    pool.Delete(c);  // so the later chunk goes
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetTotalSlots(), 2u);
    EXPECT_TRUE(pool.Validate());
    // The first chunk is kept even when empty.
    pool.Delete(b);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetObjectsInUse(), 0u);
    // A new allocation after the release takes a free slot of the first chunk, not fresh
    // slots of the freed chunk.
    void* d = pool.New();
    EXPECT_EQ(d, b);
    pool.Delete(d);
    EXPECT_TRUE(pool.Validate());
}

TEST(BUPool, GrowthZeroReturnsNullWhenFull) {
    Pool16 pool;
    ASSERT_TRUE(pool.StaticInit(2, 0));
    void* a = pool.New();
    void* b = pool.New();
    EXPECT_EQ(pool.New(), nullptr);
    EXPECT_EQ(pool.GetObjectsInUse(), 2u);
    EXPECT_TRUE(pool.Validate());
    pool.Delete(a);
    pool.Delete(b);
}

TEST(BUPool, EntryPoolMakesItsFirstChunkOnFirstUse) {
    BUPool<uint32_t, 4> pool(4096);
    EXPECT_EQ(pool.GetTotalSlots(), 0u);
    void* p = pool.New();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.GetTotalSlots(), 4096u);
    pool.Delete(p);
}

TEST(BUPool, TooLargeObjectIsRefused) {
    Pool16 pool;
    ASSERT_TRUE(pool.StaticInit(2, 2));
    EXPECT_EQ(pool.New(sizeof(Obj16) + 8), nullptr);
    EXPECT_EQ(pool.GetObjectsInUse(), 0u);
}

TEST(BUPool, PooledClassOperatorsUseTheClassPool) {
    ASSERT_TRUE(Pooled::sPool.StaticInit(4, 4));
    Pooled* p = new Pooled;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, 3);
    EXPECT_EQ(Pooled::sPool.GetObjectsInUse(), 1u);
    delete p;
    EXPECT_EQ(Pooled::sPool.GetObjectsInUse(), 0u);
}

TEST(BUPool, ConcurrentNewDeleteKeepsCounters) {
    Pool16 pool;
    ASSERT_TRUE(pool.StaticInit(16, 16));
    auto work = [&](int seed) {
        std::vector<void*> held;
        for (int i = 0; i < 4000; ++i) {
            if (held.size() < 40 && ((i * 7 + seed) % 3 != 0)) {
                void* p = pool.New();
                ASSERT_NE(p, nullptr);
                static_cast<Obj16*>(p)->a[0] = uint32_t(seed);
                held.push_back(p);
            } else if (!held.empty()) {
                EXPECT_EQ(static_cast<Obj16*>(held.back())->a[0], uint32_t(seed));
                pool.Delete(held.back());
                held.pop_back();
            }
        }
        for (void* p : held) pool.Delete(p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back(work, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(pool.GetObjectsInUse(), 0u);
    EXPECT_TRUE(pool.Validate());
}
