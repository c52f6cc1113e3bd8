// The defragmentable heap: direct and two-phase moves told to a listener that checks the bytes,
// frames to wait, frees during a move, fallback heaps, and a fragmented heap closing its holes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Memory/MMDefragHeap.h"
#include "Engine/Memory/MMIndirectNode.h"
#include "Support/LocalMemoryMgr.h"

namespace {

constexpr uint32_t kArena = 4096;

struct DefragArena {
    // The extra 4096 bytes leave room for size bytes after the start has been rounded up.
    explicit DefragArena(uint32_t size) : bytes(size + 4096) {}
    // Rounds up to a multiple of 4096; an address of 0x12345 becomes 0x13000. Offsets in the arena
    // then have the same alignment as addresses, which lets the tests expect fixed offsets for
    // aligned blocks.
    uint8_t* Start() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bytes.data()) + 4095) & ~uintptr_t(4095)); }
    std::vector<uint8_t> bytes;
};

// Records every call and checks that the moved bytes arrived intact.
struct Recorder : MMDefragListener {
    void DataMoved(MMDefragDataMoved& info) override {
        // Logged before setFrames replaces the value, so the log shows the wait the heap passed
        // in, not the one the recorder answers with.
        log.push_back("moved " + std::to_string(info.uiSize) + " wait " + std::to_string(info.uiFramesToWait));
        // The old bytes must still be intact when the listener is called, or this comparison would
        // fail.
        if (std::memcmp(info.pNew, info.pOld, info.uiSize) != 0) ++corrupt;
        // A negative setFrames keeps the wait that was passed in; 0 lets the move go on at once.
        if (setFrames >= 0) info.uiFramesToWait = uint32_t(setFrames);
        lastNew = info.pNew;
    }
    void AllocFailed(MMDefragAllocFailed& info) override {
        log.push_back("failed " + std::to_string(info.uiSize) + " retry " + std::to_string(info.uiRetry) + " heap " +
                      std::to_string(info.iHeap));
    }
    std::vector<std::string> log;
    int corrupt = 0;
    int setFrames = -1;
    void* lastNew = nullptr;
};

// The pattern repeats only after 256 bytes, because 7 is odd, so data shifted by a smaller
// distance is noticed. Seed 9 gives 9, 16, 23 and so on.
void Fill(MMDefrag& d, uint32_t size, uint8_t seed) {
    uint8_t* p = static_cast<uint8_t*>(d.GetData());
    for (uint32_t i = 0; i < size; ++i) p[i] = uint8_t(seed + i * 7);
}

// Uses the formula of Fill, so size and seed must be those the block was filled with.
bool Holds(const MMDefrag& d, uint32_t size, uint8_t seed) {
    const uint8_t* p = static_cast<const uint8_t*>(d.GetData());
    for (uint32_t i = 0; i < size; ++i) {
        if (p[i] != uint8_t(seed + i * 7)) return false;
    }
    return true;
}

void ExpectValid(const MMDefragHeap& h) {
    MMDefragWalk w = h.Validate();
    EXPECT_TRUE(w.bValid) << w.szProblem;
}

// The layout that needs a move through a temporary: the block B (192 bytes, 64-aligned) follows
// a 96-byte hole whose 64-aligned start is below B but too small for it, and the largest hole
// (192 bytes) cannot hold it at its alignment.
struct TwoPhase {
    explicit TwoPhase(MMMemoryMgrBC* mgr, int fallback1, int fallback2) : arena(kArena), heap(3) {
        heap.Init(arena.Start(), kArena, mgr);
        b.SetListener(&rec);
        b.SetFallbacks(fallback1, fallback2);
        // Offsets after these calls: a0 at 0, a1 at 32, b at 128, a3 at 320, a4 at 352, a5 at 400,
        // and the tail from 592 on.
        heap.Alloc(a0, 32, 16, 0);
        heap.Alloc(a1, 96, 16, 0);
        heap.Alloc(b, 192, 64, 0);
        heap.Alloc(a3, 32, 16, 0);
        heap.Alloc(a4, 48, 16, 0);
        heap.Alloc(a5, 192, 16, 0);
        MMDefragWalk w = heap.Validate();
        // Takes the whole tail, so that no large free block is left to hold b or a temporary copy
        // of it.
        heap.Alloc(a6, w.uiLargestFree, 16, 0);
        Fill(b, 192, 0x31);
        // The frees leave holes at 32 to 128, 320 to 352 and 400 to 592. The aligned start in the
        // first is 64, with 64 bytes behind it; in the last it is 448, with 144. Neither is enough
        // for the 192 bytes of b.
        a1.Free();
        a3.Free();
        a5.Free();
    }
    uint8_t* At(uint32_t offset) { return arena.Start() + offset; }
    // Members are destroyed in reverse order: the blocks first, then their listener, then the
    // heap, and its memory last. Keep this order when adding members.
    DefragArena arena;
    MMDefragHeap heap;
    Recorder rec;
    MMDefrag a0, a1, b, a3, a4, a5, a6;
};

}  // namespace

TEST(MMDefragHeap, LayoutAllocFreeAndMerge) {
    DefragArena a(kArena);
    MMDefragHeap h(3);
    EXPECT_FALSE(h.Init(a.Start(), 32));
    ASSERT_TRUE(h.Init(a.Start(), kArena));
    // A heap that is already set up refuses a second Init.
    EXPECT_FALSE(h.Init(a.Start(), kArena));
    EXPECT_EQ(h.GetUsed(), 0u);
    MMDefrag x, y, z;
    struct Case {
        const char* name;
        MMDefrag* d;
        uint32_t len, align, expectedOffset, expectedUsed;
    };
    // 20 rounds up to 32 and 100 to 112, so y ends at 144. The next multiple of 256 is 256, which
    // leaves 112 free bytes between y and z. Used bytes count the rounded lengths but not that
    // gap.
    const Case cases[] = {
        {"first block at the start, rounded to 16", &x, 20, 16, 0, 32},
        {"next block right after", &y, 100, 16, 32, 32 + 112},
        {"aligned block skips a free gap", &z, 16, 256, 256, 32 + 112 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(h.Alloc(*c.d, c.len, c.align, 0), nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(c.d->GetData()) - a.Start(), ptrdiff_t(c.expectedOffset));
        EXPECT_EQ(h.GetUsed(), c.expectedUsed);
        ExpectValid(h);
    }
    EXPECT_EQ(h.Validate().uiFreeBlocks, 2u);  // the alignment gap and the tail
    y.Free();
    EXPECT_EQ(y.GetData(), nullptr);
    ExpectValid(h);
    x.Free();
    z.Free();
    MMDefragWalk w = h.Validate();
    EXPECT_TRUE(w.bValid) << w.szProblem;
    // Freed neighbours merge, so after the last free one block covers the whole arena.
    EXPECT_EQ(w.uiFreeBlocks, 1u);
    EXPECT_EQ(w.uiFreeBytes, kArena);
    EXPECT_EQ(h.GetUsed(), 0u);
    // The peak keeps its highest value, 160, after everything has been freed.
    EXPECT_EQ(h.GetPeak(), 32u + 112u + 16u);
}

TEST(MMDefragHeap, HoleAsLargeAsTheNextBlockMovesItAtOnceWithOneCopy) {
    DefragArena a(kArena);
    MMDefragHeap h(3);
    ASSERT_TRUE(h.Init(a.Start(), kArena));
    MMDefrag x, y, tail;
    Recorder rec;
    y.SetListener(&rec);
    ASSERT_TRUE(h.Alloc(x, 256, 16, 0) && h.Alloc(y, 200, 16, 0) && h.Alloc(tail, 64, 16, 0));
    Fill(y, 200, 9);
    // Leaves a hole of 256 bytes at the start, right before the 208 bytes of y. Source and target
    // do not overlap, so one copy is enough.
    x.Free();
    h.Update();
    // The listener is told the rounded length, 208 for a request of 200. With a wait of 0 the
    // whole move ends within this one update.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"moved 208 wait 0"}));
    EXPECT_EQ(rec.corrupt, 0);
    EXPECT_EQ(y.GetData(), a.Start());
    EXPECT_TRUE(Holds(y, 200, 9));
    EXPECT_EQ(h.GetMoveState(), MMDefragHeap::kMove_Idle);
    EXPECT_EQ(h.GetBytesMoved(), 208u);
    ExpectValid(h);
}

TEST(MMDefragHeap, OneHoleStartsNoMove) {
    DefragArena a(kArena);
    MMDefragHeap h(3);
    ASSERT_TRUE(h.Init(a.Start(), kArena));
    MMDefrag x, y, rest;
    ASSERT_TRUE(h.Alloc(x, 128, 16, 0) && h.Alloc(y, 512, 16, 0));
    // Fills the rest of the arena, so that freeing x makes the only hole.
    ASSERT_NE(h.Alloc(rest, h.Validate().uiLargestFree, 16, 0), nullptr);
    x.Free();
    void* before = y.GetData();
    MMDefragCandidate c;
    MMDefragNode* largest = nullptr;
    // Moving y down would merely shift the same 128 free bytes behind it and merge nothing, so no
    // candidate is offered.
    EXPECT_FALSE(h.FindDefragNode(c, largest));
    h.Update();
    EXPECT_EQ(y.GetData(), before);
    EXPECT_EQ(h.GetMoveState(), MMDefragHeap::kMove_Idle);
    EXPECT_EQ(h.GetBytesMoved(), 0u);
}

TEST(MMDefragHeap, FramesToWaitAsAFrameTable) {
    DefragArena a(kArena);
    MMDefragHeap h(3);
    ASSERT_TRUE(h.Init(a.Start(), kArena));
    MMDefrag x, y, tail;
    Recorder rec;
    y.SetListener(&rec);
    // The recorder's setFrames stays at -1, so this wait of 2 reaches the move unchanged.
    y.SetFramesToWait(2);
    ASSERT_TRUE(h.Alloc(x, 256, 16, 0) && h.Alloc(y, 200, 16, 0) && h.Alloc(tail, 64, 16, 0));
    uint8_t* old = static_cast<uint8_t*>(y.GetData());
    x.Free();
    struct Row {
        uint8_t state;
        bool atOldPlace;
    };
    // Update 1 copies and tells the owner (wait 2); the owner moves once the two frames passed.
    const Row rows[] = {{MMDefragHeap::kMove_WaitFinal, true}, {MMDefragHeap::kMove_WaitFinal, true}, {MMDefragHeap::kMove_Idle, false}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("update " + std::to_string(i + 1));
        h.Update();
        EXPECT_EQ(h.GetMoveState(), rows[i].state);
        // During the wait the owner keeps its old address, although the bytes have already been
        // copied.
        EXPECT_EQ(y.GetData() == old, rows[i].atOldPlace);
        ExpectValid(h);
    }
    // Three updates ran, but the owner was told of the move only once.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"moved 208 wait 2"}));
}

TEST(MMDefragHeap, TwoPhaseMoveThroughAFallbackTemporary) {
    LocalMemoryMgr m(2 * 1024 * 1024, 0);
    TwoPhase t(m.get(), 0, MMDefrag::kNoHeap);
    // In deferred mode a copy runs only when the test calls RunCopyWorker, so the states between
    // the updates can be observed.
    t.heap.SetCopyMode(MMDefragHeap::kCopy_Deferred);
    // Without a wait, the update that finds the first copy finished also posts the second.
    t.rec.setFrames = 0;
    // The baseline for seeing the temporary being taken and later given back.
    const uint32_t heap0Used = m->GetHeapStats(0).uiUsed + m->GetHeapStats(1).uiUsed;
    ASSERT_EQ(t.b.GetData(), t.At(128));
    ExpectValid(t.heap);
    // Update 1: no room in the heap for the temporary: it comes from heap 0 (first fallback).
    t.heap.Update();
    EXPECT_EQ(t.heap.GetMoveState(), MMDefragHeap::kMove_ToTemp);
    EXPECT_GT(m->GetHeapStats(0).uiUsed + m->GetHeapStats(1).uiUsed, heap0Used);
    // The copy has not run yet, so the owner has not been told anything.
    EXPECT_TRUE(t.rec.log.empty());
    EXPECT_TRUE(t.heap.RunCopyWorker());
    // Update 2: first copy finished, the owner sits on the temporary; the final copy is posted.
    t.heap.Update();
    EXPECT_EQ(t.heap.GetMoveState(), MMDefragHeap::kMove_ToFinal);
    // A node belongs to a block inside the heap; the temporary lies in another heap, so there is
    // none for now.
    EXPECT_EQ(t.b.GetNode(), nullptr);
    EXPECT_TRUE(Holds(t.b, 192, 0x31));
    ExpectValid(t.heap);
    EXPECT_TRUE(t.heap.RunCopyWorker());
    // Update 3: final copy finished, the owner is at the lowest 64-aligned address of the
    // merged region and the temporary is back in heap 0 (the same update may start the next
    // move, of another block).
    t.heap.Update();
    EXPECT_NE(t.heap.GetMove().pMoving, t.b.GetNode());
    // The hole before b, b itself and the hole after it merge into 32 to 352. The lowest
    // 64-aligned address there is 64, and 64 + 192 = 256 fits. This target overlaps the old place
    // at 128 to 320, hence the way through a temporary.
    EXPECT_EQ(t.b.GetData(), t.At(64));
    EXPECT_NE(t.b.GetNode(), nullptr);
    EXPECT_TRUE(Holds(t.b, 192, 0x31));
    EXPECT_EQ(m->GetHeapStats(0).uiUsed + m->GetHeapStats(1).uiUsed, heap0Used);
    // One message per copy: first to the temporary, then to the final place.
    EXPECT_EQ(t.rec.log, (std::vector<std::string>{"moved 192 wait 0", "moved 192 wait 0"}));
    EXPECT_EQ(t.rec.corrupt, 0);
    ExpectValid(t.heap);
}

TEST(MMDefragHeap, FailedTemporaryStartsNoMove) {
    LocalMemoryMgr m(2 * 1024 * 1024, 0);
    // No hole can take the temporary and no fallback is set, so the move has to be given up before
    // anything changes.
    TwoPhase t(m.get(), MMDefrag::kNoHeap, MMDefrag::kNoHeap);
    const MMDefragWalk before = t.heap.Validate();
    t.heap.Update();
    EXPECT_EQ(t.heap.GetMoveState(), MMDefragHeap::kMove_Idle);
    EXPECT_EQ(t.heap.GetBytesMoved(), 0u);
    EXPECT_EQ(t.b.GetData(), t.At(128));
    const MMDefragWalk after = t.heap.Validate();
    EXPECT_TRUE(after.bValid) << after.szProblem;
    // A failed attempt must leave the layout alone, with no hole split or lost.
    EXPECT_EQ(after.uiFreeBytes, before.uiFreeBytes);
    EXPECT_EQ(after.uiFreeBlocks, before.uiFreeBlocks);
    EXPECT_TRUE(t.rec.log.empty());
}

TEST(MMDefragHeap, FreeDuringEachStateOfAMove) {
    struct Case {
        const char* name;
        int copiesBeforeFree;  // copies run and updates made before the owner frees its block
        uint8_t stateAtFree;
    };
    const Case cases[] = {
        {"during the copy to the temporary", 0, MMDefragHeap::kMove_ToTemp},
        {"while waiting after the first copy", 1, MMDefragHeap::kMove_WaitTemp},
        {"during the final copy", 2, MMDefragHeap::kMove_ToFinal},
        {"while waiting after the final copy", 3, MMDefragHeap::kMove_WaitFinal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalMemoryMgr m(2 * 1024 * 1024, 0);
        TwoPhase t(m.get(), 0, MMDefrag::kNoHeap);
        t.heap.SetCopyMode(MMDefragHeap::kCopy_Deferred);
        // Frames to wait 1 stops the update after each copy, so every state can be reached.
        t.rec.setFrames = 1;
        const uint32_t heap0Used = m->GetHeapStats(0).uiUsed + m->GetHeapStats(1).uiUsed;
        t.heap.Update();
        // Each pass advances the move by one state: the first ends the copy to the temporary and
        // starts its wait, the second ends that wait and posts the final copy, the third ends that
        // copy and starts the last wait. In the second pass the worker has no copy to run.
        for (int i = 0; i < c.copiesBeforeFree; ++i) {
            t.heap.RunCopyWorker();
            t.heap.Update();
        }
        ASSERT_EQ(t.heap.GetMoveState(), c.stateAtFree);
        t.b.Free();
        // The owner loses its address at once, even when a copy of its block is still pending.
        EXPECT_EQ(t.b.GetData(), nullptr);
        // A pending copy finishes; the next update (or the free itself) cleans up. Later
        // updates may move other blocks, never through the fallback heap.
        for (int i = 0; i < 4; ++i) {
            t.heap.RunCopyWorker();
            t.heap.Update();
            ExpectValid(t.heap);
        }
        // Equal figures show that the temporary went back to its heap exactly once, whatever state
        // the free came in.
        EXPECT_EQ(m->GetHeapStats(0).uiUsed + m->GetHeapStats(1).uiUsed, heap0Used);
        ExpectValid(t.heap);
        const char* problem = "";
        EXPECT_TRUE(m->Validate(&problem)) << problem;
    }
}

TEST(MMDefragHeap, FallbackHeapsWhenFull) {
    struct Case {
        const char* name;
        int first, second;
        int expectedHeap;  // LocalMemoryMgr::HeapOf, -1 null
        std::vector<std::string> log;
    };
    // A fallback is announced before it is tried, with retry 1 and its heap number, so a failing
    // first heap leaves two entries. Retry 0 means nothing is left to try. In the last row the
    // full heap is its own first fallback, and the second one is not offered either.
    const Case cases[] = {
        {"both none: null", 5, 5, -1, {"failed 4096 retry 0 heap 5"}},
        {"first fallback", 0, 5, 0, {"failed 4096 retry 1 heap 0"}},
        {"a first of none ends the offers", 5, 0, -1, {"failed 4096 retry 0 heap 5"}},
        {"first fails (no device heap), second serves", 2, 0, 0,
         {"failed 4096 retry 1 heap 2", "failed 4096 retry 1 heap 0"}},
        {"the defragmentable heap itself is not tried again", 3, 0, -1, {"failed 4096 retry 1 heap 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalMemoryMgr m(2 * 1024 * 1024, 0);
        DefragArena a(kArena);
        MMDefragHeap h(3);
        ASSERT_TRUE(h.Init(a.Start(), kArena, m.get()));
        m->SetDefragHeap(3, &h);
        MMDefrag full, d;
        // Leaves only 16 bytes free, so the 4096-byte request below must fail in this heap.
        ASSERT_NE(full.Alloc(kArena - 16, kMemHeap_Spare, 16, m.get()), nullptr);
        Recorder rec;
        d.SetListener(&rec);
        d.SetFallbacks(c.first, c.second);
        void* p = d.Alloc(4096, kMemHeap_Spare, 16, m.get());
        EXPECT_EQ(m.HeapOf(p), c.expectedHeap);
        // Null in every case: either there is no block at all or it comes from a plain heap, which
        // has no nodes.
        EXPECT_EQ(d.GetNode(), nullptr);
        EXPECT_EQ(h.GetUsedAtLastFailure(), kArena - 16);
        EXPECT_EQ(rec.log, c.log);
        d.Free();
        full.Free();
        ExpectValid(h);
        // The heap is destroyed before the manager, being declared after it, so it must be
        // unregistered first or the manager would keep a dangling pointer.
        m->SetDefragHeap(3, nullptr);
    }
}

TEST(MMDefragHeap, MemoryManagerUpdateRunsRegisteredHeaps) {
    LocalMemoryMgr m(2 * 1024 * 1024, 0);
    DefragArena a(kArena);
    MMDefragHeap h(3);
    ASSERT_TRUE(h.Init(a.Start(), kArena, m.get()));
    m->SetDefragHeap(3, &h);
    EXPECT_EQ(m->GetHeapKind(3), 3);
    EXPECT_EQ(m->GetHeapKind(0), 0);
    MMDefrag x, y;
    ASSERT_NE(x.Alloc(300, kMemHeap_Spare, 16, m.get()), nullptr);
    ASSERT_NE(y.Alloc(100, kMemHeap_Spare, 16, m.get()), nullptr);
    EXPECT_NE(y.GetNode(), nullptr);
    MMDefrag plain;
    ASSERT_NE(plain.Alloc(100, kMemHeap_Auto, 16, m.get()), nullptr);
    EXPECT_EQ(plain.GetNode(), nullptr);
    plain.Free();
    x.Free();
    // The hole of 304 bytes left by x holds the 112 bytes of y, so a single update brings y to the
    // start.
    m->Update();
    EXPECT_EQ(y.GetData(), a.Start());
    const char* problem = "";
    EXPECT_TRUE(m->Validate(&problem)) << problem;
    y.Free();
    m->SetDefragHeap(3, nullptr);
}

TEST(MMDefragHeap, FragmentedHeapClosesItsHoles) {
    LocalMemoryMgr m(2 * 1024 * 1024, 0);
    DefragArena a(65536);
    MMDefragHeap h(3);
    ASSERT_TRUE(h.Init(a.Start(), 65536, m.get()));
    h.SetCopyMode(MMDefragHeap::kCopy_Deferred);
    std::vector<std::unique_ptr<MMDefrag>> blocks;
    std::vector<uint32_t> sizes;
    Recorder rec;
    // A fixed seed gives the same sizes and alignments on each run; the unsigned arithmetic below
    // wraps around by design.
    uint32_t seed = 12345;
    for (int i = 0; i < 120; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Lengths run from 16 to 415 and come from the upper half of the seed, while bit 8 chooses
        // the alignment.
        const uint32_t len = 16 + (seed >> 16) % 400;
        // Each MMDefrag lives in its own allocation, so its address stays the same when the vector
        // grows.
        auto d = std::make_unique<MMDefrag>();
        d->SetListener(&rec);
        d->SetFallbacks(0, MMDefrag::kNoHeap);
        if (!h.Alloc(*d, len, (seed & 0x100) ? 64 : 16, 0)) break;
        // The index is the seed, so the blocks have different patterns and one holding another's
        // bytes is noticed.
        Fill(*d, len, uint8_t(i));
        blocks.push_back(std::move(d));
        sizes.push_back(len);
    }
    // Freeing every second block, starting with the first, leaves a hole in front of each block
    // that stays.
    for (size_t i = 0; i < blocks.size(); i += 2) blocks[i]->Free();
    const uint32_t holesBefore = h.Validate().uiFreeBlocks;
    for (int frame = 0; frame < 2000; ++frame) {
        // Finishes the copy posted by the previous update, so that the next one can carry the move
        // on.
        h.RunCopyWorker();
        h.Update();
        ExpectValid(h);
    }
    for (size_t i = 1; i < blocks.size(); i += 2) EXPECT_TRUE(Holds(*blocks[i], sizes[i], uint8_t(i))) << i;
    EXPECT_EQ(rec.corrupt, 0);
    // The heap need not become fully compact; less than half the earlier number of free blocks is
    // enough.
    EXPECT_LT(h.Validate().uiFreeBlocks, holesBefore / 2);
    EXPECT_GT(h.GetBytesMoved(), 0u);
}

TEST(MMIndirectNode, PoolGivesRecords) {
    // Must come before the first new, since the records are taken from sPool.
    MMIndirectNode::StaticInit();
    MMIndirectNode* n = new MMIndirectNode();
    ASSERT_NE(n, nullptr);
    // The count covers the whole pool, so it is 1 only if no other record is alive at this point.
    EXPECT_EQ(MMIndirectNode::sPool.GetObjectsInUse(), 1u);
    delete n;
    EXPECT_EQ(MMIndirectNode::sPool.GetObjectsInUse(), 0u);
}
