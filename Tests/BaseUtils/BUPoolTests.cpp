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

namespace {

// The slot-choice rule spelled out over addresses: a new object takes the top of the free stack
// of the first live chunk (in creation order) that has one, else the next fresh slot of the
// newest chunk, else the first slot of a new chunk; a delete pushes on its chunk's stack and
// releases a later chunk left empty while the others still have spare slots.
class PoolModel {
public:
    PoolModel(size_t slotSize, unsigned first, unsigned growth)
        : mSlotSize(slotSize), mFirstCount(first), mGrowth(growth) {}

    // Checks the pool's answer to New against the rule, learning chunk addresses as they come.
    void New(uint8_t* got) {
        for (ModelChunk& c : mChunks) {
            if (c.live && !c.free.empty()) {
                ASSERT_EQ(got, c.free.back()) << "recycled slot";
                c.free.pop_back();
                ++c.inUse;
                ++mInUse;
                return;
            }
        }
        if (mFresh == 0) {
            const unsigned count = mChunks.empty() ? mFirstCount : mGrowth;
            ASSERT_NE(got, nullptr);
            for (const ModelChunk& c : mChunks) {
                ASSERT_FALSE(c.live && got >= c.slots && got < c.slots + c.count * mSlotSize) << "new chunk overlaps";
            }
            mChunks.push_back({got, count, 0, {}, true});
            mFresh = count;
            mNextFresh = got;
            mTotal += count;
        }
        ASSERT_EQ(got, mNextFresh) << "fresh slot";
        mNextFresh += mSlotSize;
        --mFresh;
        ++mChunks.back().inUse;
        ++mInUse;
    }

    void Delete(uint8_t* p) {
        for (size_t i = 0; i < mChunks.size(); ++i) {
            ModelChunk& c = mChunks[i];
            if (!c.live || p < c.slots || p >= c.slots + c.count * mSlotSize) continue;
            c.free.push_back(p);
            --c.inUse;
            --mInUse;
            if (c.inUse == 0 && i != 0 && mTotal - c.count > mInUse) {
                c.live = false;
                mTotal -= c.count;
                if (&c == &LastLive(i)) mFresh = 0;
            }
            return;
        }
        FAIL() << "deleted slot in no chunk";
    }

    unsigned Total() const { return mTotal; }

private:
    struct ModelChunk {
        uint8_t* slots;
        unsigned count;
        unsigned inUse;
        std::vector<uint8_t*> free;
        bool live;
    };

    // The last live chunk, given that chunk i was live until now.
    ModelChunk& LastLive(size_t i) {
        for (size_t k = mChunks.size(); k-- > i + 1;) {
            if (mChunks[k].live) return mChunks[k];
        }
        return mChunks[i];
    }

    size_t mSlotSize;
    unsigned mFirstCount;
    unsigned mGrowth;
    std::vector<ModelChunk> mChunks;
    unsigned mFresh = 0;
    uint8_t* mNextFresh = nullptr;
    unsigned mInUse = 0;
    unsigned mTotal = 0;
};

}  // namespace

TEST(BUPool, ScriptedSequenceTakesTheSlotsTheRuleNames) {
    struct Case {
        const char* name;
        unsigned first, growth, steps, seed, maxLive;
    };
    const Case cases[] = {
        {"small chunks", 2, 2, 4000, 1, 40},
        {"node pool shape", 64, 16, 30000, 2, 2000},
        {"one big chunk", 512, 0, 20000, 3, 512},
        {"churn near a chunk boundary", 8, 8, 20000, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pool16 pool;
        ASSERT_TRUE(pool.StaticInit(c.first, c.growth));
        // The model learns the first chunk (made by StaticInit) from the first New.
        PoolModel model(Pool16::kSlotSize, c.first, c.growth);
        std::vector<uint8_t*> live;
        uint32_t x = c.seed;
        for (unsigned step = 0; step < c.steps; ++step) {
            x = x * 1664525u + 1013904223u;
            const bool grow = (step / 997) % 2 == 0;
            const unsigned r = (x >> 8) % 100;
            if (live.empty() || (live.size() < c.maxLive && (grow ? r < 65 : r < 35))) {
                uint8_t* p = static_cast<uint8_t*>(pool.New());
                if (!p) {
                    ASSERT_EQ(c.growth, 0u);
                    continue;
                }
                model.New(p);
                if (testing::Test::HasFatalFailure()) return;
                live.push_back(p);
            } else {
                const size_t k = (x >> 16) % live.size();
                uint8_t* p = live[k];
                live[k] = live.back();
                live.pop_back();
                pool.Delete(p);
                model.Delete(p);
            }
            if (step % 512 == 0) {
                ASSERT_TRUE(pool.Validate()) << "step " << step;
            }
        }
        EXPECT_EQ(pool.GetTotalSlots(), model.Total());
        EXPECT_TRUE(pool.Validate());
        for (uint8_t* p : live) pool.Delete(p);
    }
}
