// The memory manager: heap choice, the small-heap chain, per-thread heap stacks, random
// sequences checked by the heap walk, and concurrent use with the per-frame update.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "BaseUtils/3ds/BUThreadDataMgrImp.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Support/LocalMemoryMgr.h"

namespace {

constexpr uint32_t kMB = 1024 * 1024;

// The message starts as an empty string so that streaming it stays valid even if Validate leaves
// it alone.
void ExpectValid(MMMemoryMgr& m) {
    const char* problem = "";
    EXPECT_TRUE(m.Validate(&problem)) << problem;
}

// Runs fn on a new thread whose per-thread record is `rec`.
template <class Fn>
void OnThreadWithRecord(MTThreadData& rec, Fn fn) {
    // SetTlsValue acts on the calling thread, so the record has to be installed inside the new
    // thread and before fn, which reaches it through the static heap-stack calls. It is cleared
    // again before the thread ends.
    std::thread t([&] {
        BUThreadDataMgrImp::SetTlsValue(&rec);
        fn();
        BUThreadDataMgrImp::SetTlsValue(nullptr);
    });
    // The lambda holds rec and fn by reference; joining here keeps both alive for the whole run
    // and lets the caller read the record afterwards without a race.
    t.join();
}

}  // namespace

TEST(MMMemoryMgr, HeapChoiceByIdentifierAndSize) {
    LocalMemoryMgr m(4 * kMB, 1 * kMB);
    struct Case {
        const char* name;
        uint32_t len;
        int heap;
        // 0 is the default heap, 1 the 1 MB small heap and 2 the device heap; 5 appears in later
        // tests for a block in a chained small heap.
        int expectedHeap;  // LocalMemoryMgr::HeapOf, -1: null
    };
    const Case cases[] = {
        {"auto 256 to the small heap", 256, 0, 1},
        {"auto 257 to the default heap", 257, 0, 0},
        {"auto 1 to the small heap", 1, 0, 1},
        {"small heap named", 4000, 1, 1},
        {"device", 100, 2, 2},
        {"record without memory", 16, 3, -1},
        {"no heap", 16, 4, -1},
        {"out of range", 16, 9, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a refused request can be shown to leave the used count of
        // all three heaps as it was.
        uint32_t usedBefore[3] = {m->GetHeapStats(0).uiUsed, m->GetHeapStats(1).uiUsed, m->GetHeapStats(2).uiUsed};
        void* p = m->Alloc(c.len, 16, c.heap, 0);
        EXPECT_EQ(m.HeapOf(p), c.expectedHeap);
        if (c.expectedHeap < 0) {
            // Nothing touched.
            for (int h = 0; h < 3; ++h) EXPECT_EQ(m->GetHeapStats(h).uiUsed, usedBefore[h]);
        }
        // For the refused cases p is null here, so Free has to accept null.
        m->Free(p);
    }
    m->Free(nullptr);
    ExpectValid(*m);
}

TEST(MMMemoryMgr, DeviceHeapAbsentGivesNull) {
    LocalMemoryMgr m(2 * kMB, 0);
    EXPECT_EQ(m->Alloc(64, 16, 2, 0), nullptr);
    EXPECT_EQ(m->GetHeap(2), nullptr);
}

TEST(MMMemoryMgr, ExhaustionReturnsNull) {
    LocalMemoryMgr m(2 * kMB, 0);
    // The 1 MB small heap comes out of the same 2 MB, so a request for the full 2 MB cannot fit,
    // while the half megabyte below still does.
    EXPECT_EQ(m->Alloc(2 * kMB, 16, 0, 0), nullptr);
    EXPECT_EQ(m->GetHeap(0)->GetUsedAtLastFailure(), m->GetHeap(0)->GetUsed());
    void* big = m->Alloc(kMB / 2, 16, 0, 0);
    EXPECT_NE(big, nullptr);
    m->Free(big);
    ExpectValid(*m);
}

TEST(MMMemoryMgr, SmallHeapLifeCycle) {
    LocalMemoryMgr m(4 * kMB, 0);
    // Baseline before any chained heap exists. Chained heaps take their memory from the default
    // heap, so a return to this number later proves the block was given back.
    uint32_t defaultUsed = m->GetHeapStats(0).uiUsed;
    std::vector<void*> inSmall;
    void* chained = nullptr;
    // 1 MB holds at most 4096 blocks of 256 bytes, so the bound of 10000 only stops a run in which
    // no chained heap ever appears.
    for (int i = 0; i < 10000 && !chained; ++i) {
        void* p = m->Alloc(256, 16, 0, 0);
        ASSERT_NE(p, nullptr);
        if (m.HeapOf(p) == 1) inSmall.push_back(p);
        else chained = p;
    }
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(m.HeapOf(chained), 5);
    EXPECT_EQ(m->GetChainedHeapCount(), 1u);
    EXPECT_TRUE(m->IsChainedHeapCurrent());
    ExpectValid(*m);
    // The chained heap is empty again but current: Update keeps it.
    m->Free(chained);
    m->Update();
    EXPECT_EQ(m->GetChainedHeapCount(), 1u);
    // Once 4 KB more of the 1 MB heap is free, it becomes current again and the empty chained
    // heap is destroyed, giving its block back to the default heap.
    for (int i = 0; i < 20; ++i) {
        // Twenty blocks of 256 bytes give back at least 5120 bytes, which passes the 4 KB mark.
        m->Free(inSmall.back());
        inSmall.pop_back();
    }
    m->Update();
    EXPECT_EQ(m->GetChainedHeapCount(), 0u);
    EXPECT_FALSE(m->IsChainedHeapCurrent());
    EXPECT_EQ(m->GetHeapStats(0).uiUsed, defaultUsed);
    ExpectValid(*m);
    for (void* p : inSmall) m->Free(p);
    // 256 is what an empty heap reports as used, so every small block has been returned.
    EXPECT_EQ(m->GetHeapStats(1).uiUsed, 256u);
}

TEST(MMMemoryMgr, FullerChainedHeapsMoveToTheFront) {
    LocalMemoryMgr m(8 * kMB, 0);
    std::vector<void*> all;
    // Fill the 1 MB heap and three chained heaps.
    while (m->GetChainedHeapCount() < 3) all.push_back(m->Alloc(200, 16, 1, 0));
    // Free most of the first chained heap's blocks: the second is fuller and moves ahead.
    int freed = 0;
    // The vector is in allocation order, so the first 100 matches come from the oldest chained
    // heap.
    for (size_t i = 0; i < all.size() && freed < 100; ++i) {
        if (m.HeapOf(all[i]) == 5) {
            m->Free(all[i]);
            // The cleanup loop frees every entry again; a null entry keeps it from freeing this
            // block twice.
            all[i] = nullptr;
            ++freed;
        }
    }
    m->Update();
    EXPECT_EQ(m->GetChainedHeapCount(), 3u);
    ExpectValid(*m);
    // Once all blocks are gone the chained heaps are empty, and Update may destroy each one that
    // is not current.
    for (void* p : all) m->Free(p);
    m->Update();
    m->Update();
    EXPECT_LE(m->GetChainedHeapCount(), 1u);  // only the current one may stay
    ExpectValid(*m);
}

TEST(MMMemoryMgr, FailedSmallHeapCreationFallsBackThenGivesNull) {
    // The default heap is too small for a 64 KB chained heap.
    LocalMemoryMgr m(kMB + 48 * 1024, 0);
    // Collects blocks while the small heap serves them. The block that ends the loop is not stored
    // by it, so it is pushed separately after the checks.
    std::vector<void*> held;
    void* p;
    while ((p = m->Alloc(256, 16, 0, 0)) && m.HeapOf(p) == 1) held.push_back(p);
    // The loop ends on null as well as on a block from another heap; this tells the two apart
    // before HeapOf is checked.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m.HeapOf(p), 0);  // no chained heap: the default heap serves it
    held.push_back(p);
    EXPECT_EQ(m->GetChainedHeapCount(), 0u);
    while ((p = m->Alloc(256, 16, 0, 0))) held.push_back(p);
    EXPECT_EQ(m->GetChainedHeapCount(), 0u);
    ExpectValid(*m);
    for (void* q : held) m->Free(q);
    ExpectValid(*m);
}

TEST(MMMemoryMgr, HeapStackPerThread) {
    LocalMemoryMgr m(4 * kMB, kMB);
    MTThreadData a, b;
    OnThreadWithRecord(a, [&] {
        // Empty stack: entry 0 (automatic).
        EXPECT_EQ(MMMemoryMgr::GetCurrentHeap(), 0);
        // Heap -1 means the calling thread's current heap. 300 bytes is above the 256 limit, so
        // the automatic choice gives the default heap.
        void* p = m->Alloc(300, 16, -1, 0);
        EXPECT_EQ(m.HeapOf(p), 0);
        m->Free(p);
        MMMemoryMgr::PushHeap(2);
        p = m->Alloc(300, 16, -1, 0);
        EXPECT_EQ(m.HeapOf(p), 2);
        m->Free(p);
        // One entry is already on the stack, so twelve more would make 13; the count stops at 8.
        for (int i = 0; i < 12; ++i) MMMemoryMgr::PushHeap(1);
        EXPECT_EQ(a.muiHeapStackCount, 8u);
        // Eight pops empty the stack and the other four must leave the unsigned count at 0 instead
        // of wrapping it.
        for (int i = 0; i < 12; ++i) MMMemoryMgr::PopHeap();
        EXPECT_EQ(a.muiHeapStackCount, 0u);
        // Entry 0 now holds heap 2.
        EXPECT_EQ(MMMemoryMgr::GetCurrentHeap(), 2);
    });
    OnThreadWithRecord(b, [&] {
        m->InitMemThreadData();
        EXPECT_EQ(b.muiHeapStackCount, 1u);
        void* p = m->Alloc(100, 16, -1, 0);
        EXPECT_EQ(m.HeapOf(p), 1);
        m->Free(p);
    });
    // a's record was not touched by b.
    EXPECT_EQ(a.maHeapStack[0], 2);
}

TEST(MMMemoryMgr, RandomSequencesKeepInvariants) {
    struct Case {
        const char* name;
        uint32_t minLen, maxLen, align;
        int heap;
    };
    const Case cases[] = {
        {"tiny, align 4, small heaps", 1, 64, 4, 0},
        {"small, align 16, auto", 1, 256, 16, 0},
        {"medium, align 32", 257, 4096, 32, 0},
        {"large, align 128", 4097, 70000, 128, 0},
        {"mixed, align 8, small heap named", 1, 3000, 8, 1},
        {"device, align 4096", 16, 20000, 4096, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalMemoryMgr m(6 * kMB, 2 * kMB);
        struct Block {
            uint8_t* p;
            uint32_t len;
            uint8_t tag;
        };
        std::vector<Block> live;
        // The fixed seed restarts the same number sequence for each case, so a failing step can be
        // repeated.
        std::srand(1234);
        for (int step = 0; step < 1500; ++step) {
            // 0 to 4 allocates, 5 to 7 frees and 8 or 9 resizes; with no live block the step
            // always allocates.
            int op = std::rand() % 10;
            if (op < 5 || live.empty()) {
                // The + 1 makes maxLen reachable: for 257 to 4096 the remainder runs from 0 to
                // 3839.
                uint32_t len = c.minLen + uint32_t(std::rand()) % (c.maxLen - c.minLen + 1);
                auto* p = static_cast<uint8_t*>(m->Alloc(len, c.align, c.heap, 0));
                // A full heap is an accepted outcome here. The continue also skips the periodic
                // Update and walk at the end of the step.
                if (!p) continue;
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
                uint8_t tag = uint8_t(step);
                std::memset(p, tag, len);
                live.push_back({p, len, tag});
            } else if (op < 8) {
                size_t i = size_t(std::rand()) % live.size();
                // A copy, because the slot is overwritten by the last element when the block is
                // removed.
                Block b = live[i];
                // Any write by the heap or a neighbouring block into this one since it was filled
                // shows up as a wrong byte.
                for (uint32_t k = 0; k < b.len; ++k) ASSERT_EQ(b.p[k], b.tag);
                m->Free(b.p);
                live[i] = live.back();
                live.pop_back();
            } else {
                size_t i = size_t(std::rand()) % live.size();
                Block& b = live[i];
                uint32_t newLen = c.minLen + uint32_t(std::rand()) % (c.maxLen - c.minLen + 1);
                // The pointer stays the same on success. On refusal the recorded length is kept,
                // so the old contents are still checked in full later.
                if (m->Realloc(b.p, newLen)) {
                    // Only the common part must survive: growing 100 to 160 checks 100 bytes, then
                    // all 160 are filled again for the next check.
                    uint32_t keep = newLen < b.len ? newLen : b.len;
                    for (uint32_t k = 0; k < keep; ++k) ASSERT_EQ(b.p[k], b.tag);
                    std::memset(b.p, b.tag, newLen);
                    b.len = newLen;
                }
            }
            if (step % 100 == 0) {
                m->Update();
                ExpectValid(*m);
            }
        }
        for (const Block& b : live) m->Free(b.p);
        m->Update();
        m->Update();
        ExpectValid(*m);
        EXPECT_EQ(m->GetHeapStats(2).uiUsed, 256u);
    }
}

TEST(MMMemoryMgr, ConcurrentThreadsWithPerFrameUpdate) {
    LocalMemoryMgr m(24 * kMB, 4 * kMB);
    // Starts at the number of worker threads; each lowers it once at its end, and the main thread
    // keeps calling Update until it reaches 0.
    std::atomic<int> running{8};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::pair<uint8_t*, uint32_t>> held;
            // A separate seed per thread gives each its own sequence without sharing generator
            // state.
            uint32_t seed = uint32_t(t) * 7919u + 1;
            auto next = [&] {
                seed = seed * 1103515245u + 12345u;
                // The low bits of such a generator repeat after short periods, so they are dropped
                // before the remainders are taken.
                return seed >> 8;
            };
            for (int i = 0; i < 6000; ++i) {
                // At 1200 held blocks a thread can only free, which bounds the memory in use.
                if (held.size() < 1200 && next() % 3 != 0) {
                    int heap = int(next() % 3);
                    // About a quarter of the automatic requests are 300 to 3299 bytes and go to
                    // the default heap; the rest are 8 to 256, within the small-heap limit.
                    uint32_t len = heap == 0 && next() % 4 == 0 ? 300 + next() % 3000 : 8 + next() % 249;
                    auto* p = static_cast<uint8_t*>(m->Alloc(len, 16, heap, 0));
                    if (!p) continue;
                    // First and last byte carry the thread number, so a block overlapping one
                    // handed to another thread is noticed when it is freed.
                    p[0] = uint8_t(t);
                    p[len - 1] = uint8_t(t);
                    held.push_back({p, len});
                } else if (!held.empty()) {
                    size_t k = next() % held.size();
                    auto [p, len] = held[k];
                    EXPECT_EQ(p[0], uint8_t(t));
                    EXPECT_EQ(p[len - 1], uint8_t(t));
                    m->Free(p);
                    held[k] = held.back();
                    held.pop_back();
                }
            }
            // Everything is freed before the counter drops, so no worker still holds a block when
            // the main loop ends.
            for (auto& [p, len] : held) m->Free(p);
            running.fetch_sub(1);
        });
    }
    bool sawChain = false;
    while (running.load() > 0) {
        m->Update();
        sawChain = sawChain || m->GetChainedHeapCount() > 0;
        std::this_thread::yield();
    }
    for (auto& t : threads) t.join();
    m->Update();
    m->Update();
    ExpectValid(*m);
    EXPECT_EQ(m->GetHeapStats(1).uiUsed, 256u);
    EXPECT_EQ(m->GetHeapStats(2).uiUsed, 256u);
    EXPECT_LE(m->GetChainedHeapCount(), 1u);
    (void)sawChain;
}

#if defined(VK_ASAN)
// In the asan build free space and node headers are poisoned: stray accesses are caught.
TEST(MMMemoryMgrDeathTest, PoisonCatchesOverflowHeaderAndUseAfterFree) {
    // The threadsafe style runs the test program afresh for the child process instead of only
    // forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int kind;
    };
    const Case cases[] = {{"one byte past the end", 0}, {"node header", 1}, {"use after free", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block runs in the child, which builds its own manager and must die with the
        // sanitizer's name in its error output. Access through a volatile pointer keeps the
        // compiler from dropping the unused reads.
        EXPECT_DEATH(
            {
                LocalMemoryMgr m(2 * kMB, 0);
                auto* p = static_cast<volatile uint8_t*>(m->Alloc(40, 16, 0, 0));
                if (c.kind == 0) p[40] = 1;
                if (c.kind == 1) (void)p[-4];
                if (c.kind == 2) {
                    // The cast is needed because a pointer to volatile does not convert to a plain
                    // void pointer.
                    m->Free(const_cast<uint8_t*>(p));
                    (void)p[0];
                }
            },
            "AddressSanitizer");
    }
}
#endif
