// Node heaps on their own: layout, split and merge numbers, slack, alignment, exhaustion.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/Memory/MMHeapDefault.h"

namespace {

struct HeapArena {
    explicit HeapArena(uint32_t size) : bytes(size + 16) {}
    uint8_t* Start() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bytes.data()) + 15) & ~uintptr_t(15)); }
    std::vector<uint8_t> bytes;
};

void* Alloc(MMHeapDefault& h, uint32_t len, uint32_t align = 16, uint32_t offset = 0) {
    MMNode* n = h.Alloc(len, align, offset);
    return n ? n->Data() : nullptr;
}

void Free(MMHeapDefault& h, void* p) { h.Free(MMNode::FromData(p)); }

void ExpectValid(const MMHeapDefault& h) {
    MMHeapWalk w = h.Validate();
    EXPECT_TRUE(w.bValid) << w.szProblem;
}

}  // namespace

TEST(MMHeap, NewHeapReportsUsedAndPeak256) {
    HeapArena a(4096);
    MMHeapDefault h(0);
    ASSERT_TRUE(h.Init(a.Start(), 4096));
    EXPECT_EQ(h.GetUsed(), 256u);
    EXPECT_EQ(h.GetPeak(), 256u);
    MMHeapWalk w = h.Validate();
    ASSERT_TRUE(w.bValid) << w.szProblem;
    EXPECT_EQ(w.uiFreeBlocks, 1u);
    EXPECT_EQ(w.uiFreeBytes, 4096u - 256u);
    EXPECT_FALSE(h.Init(a.Start(), 4096));  // once only
}

TEST(MMHeap, SizeClasses) {
    struct Case {
        uint32_t size, list;
    };
    const Case freeCases[] = {{0, 0}, {64, 0}, {65, 1}, {128, 1}, {129, 2}, {32768, 9}, {32769, 10}, {65536, 10}, {65537, 11}, {1u << 30, 11}};
    for (const Case& c : freeCases) EXPECT_EQ(MMHeapDefault::FreeListFor(c.size), c.list) << c.size;
    const Case firstCases[] = {{1, 0}, {63, 0}, {64, 1}, {127, 1}, {128, 2}, {4096, 7}, {1u << 20, 11}};
    for (const Case& c : firstCases) EXPECT_EQ(MMHeapDefault::FirstListFor(c.size), c.list) << c.size;
}

TEST(MMHeap, SplitThenMergeRestoresTheHeap) {
    HeapArena a(65536);
    MMHeapDefault h(0);
    ASSERT_TRUE(h.Init(a.Start(), 65536));
    void* x = Alloc(h, 100);
    EXPECT_EQ(h.GetUsed(), 256u + 112u + 16u);  // rounded length and the split-off free header
    void* y = Alloc(h, 200);
    void* z = Alloc(h, 300);
    ExpectValid(h);
    Free(h, x);
    Free(h, z);  // merges with the free tail
    ExpectValid(h);
    uint32_t before = h.GetUsed();
    // y lies between two free blocks: one free block remains and used falls by 208 + 32.
    Free(h, y);
    EXPECT_EQ(before - h.GetUsed(), 208u + 32u);
    MMHeapWalk w = h.Validate();
    ASSERT_TRUE(w.bValid) << w.szProblem;
    EXPECT_EQ(w.uiFreeBlocks, 1u);
    EXPECT_EQ(h.GetUsed(), 256u);
}

TEST(MMHeap, SlackBelow32BytesMakesNoFreeNode) {
    struct Case {
        const char* name;
        uint32_t room;  // bytes left between the rounded end of data and the end guard
        uint32_t freeBlocksAfter;
    };
    const Case cases[] = {{"room 20", 20, 0}, {"room 28", 28, 0}, {"room 32", 32, 1}, {"room 48", 48, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeapArena a(4096);
        MMHeapDefault h(0);
        ASSERT_TRUE(h.Init(a.Start(), 4096));
        const uint32_t freeSize = 4096 - 256;
        void* p = Alloc(h, freeSize - c.room, 4);
        ASSERT_NE(p, nullptr);
        MMHeapWalk w = h.Validate();
        ASSERT_TRUE(w.bValid) << w.szProblem;
        EXPECT_EQ(w.uiFreeBlocks, c.freeBlocksAfter);
        // Freed, the slack comes back: one free block of the whole size.
        Free(h, p);
        w = h.Validate();
        ASSERT_TRUE(w.bValid) << w.szProblem;
        EXPECT_EQ(w.uiFreeBytes, freeSize);
        EXPECT_EQ(h.GetUsed(), 256u);
    }
}

TEST(MMHeap, AlignmentAndOffsetTable) {
    const uint32_t aligns[] = {4, 8, 16, 32, 64, 256, 4096};
    const uint32_t offsets[] = {0, 4, 12, 16, 64, 200};
    for (uint32_t align : aligns) {
        for (uint32_t offset : offsets) {
            SCOPED_TRACE(testing::Message() << "align " << align << " offset " << offset);
            HeapArena a(1 << 16);
            MMHeapDefault h(0);
            ASSERT_TRUE(h.Init(a.Start(), 1 << 16));
            std::vector<void*> held;
            for (int i = 0; i < 6; ++i) {
                void* p = Alloc(h, uint32_t(24 + i * 40), align, offset);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + offset) % align, 0u);
                held.push_back(p);
                ExpectValid(h);
            }
            for (size_t i = 0; i < held.size(); i += 2) Free(h, held[i]);
            ExpectValid(h);
            for (size_t i = 1; i < held.size(); i += 2) Free(h, held[i]);
            ExpectValid(h);
            EXPECT_EQ(h.GetUsed(), 256u);
        }
    }
}

TEST(MMHeap, ExhaustionReturnsNullAndRecordsUsed) {
    HeapArena a(8192);
    MMHeapDefault h(0);
    ASSERT_TRUE(h.Init(a.Start(), 8192));
    void* p = Alloc(h, 6000);
    ASSERT_NE(p, nullptr);
    uint32_t used = h.GetUsed();
    EXPECT_EQ(Alloc(h, 4000), nullptr);
    EXPECT_EQ(h.GetUsedAtLastFailure(), used);
    EXPECT_EQ(h.GetUsed(), used);
    ExpectValid(h);
    Free(h, p);
}

TEST(MMHeap, SecondFreeOfABlockIsRefused) {
    HeapArena a(8192);
    MMHeapDefault h(0);
    ASSERT_TRUE(h.Init(a.Start(), 8192));
    void* p = Alloc(h, 64);
    void* q = Alloc(h, 64);
    Free(h, p);
    uint32_t used = h.GetUsed();
    Free(h, p);
    EXPECT_EQ(h.GetUsed(), used);
    ExpectValid(h);
    Free(h, q);
    // q merged with p's free node: freeing it again is refused too.
    used = h.GetUsed();
    Free(h, q);
    EXPECT_EQ(h.GetUsed(), used);
    ExpectValid(h);
}

TEST(MMHeap, ResizeInPlace) {
    HeapArena a(8192);
    MMHeapDefault h(0);
    ASSERT_TRUE(h.Init(a.Start(), 8192));
    void* p = Alloc(h, 100);
    void* wall = Alloc(h, 100);  // p's successor is used after a shrink/regrow
    ASSERT_NE(wall, nullptr);
    // Shrink: the freed 60 bytes hold a free node of 44.
    EXPECT_TRUE(h.Resize(MMNode::FromData(p), 40));
    ExpectValid(h);
    EXPECT_EQ(h.Validate().uiFreeBlocks, 2u);
    // Grow back into that free node; the 4 bytes left become slack.
    EXPECT_TRUE(h.Resize(MMNode::FromData(p), 96));
    ExpectValid(h);
    EXPECT_EQ(h.Validate().uiFreeBlocks, 1u);
    // Beyond the space before the next used block: refused, block unchanged.
    EXPECT_FALSE(h.Resize(MMNode::FromData(p), 200));
    EXPECT_EQ(MMNode::FromData(p)->Size(), 96u);
    ExpectValid(h);
    // The last block grows into the free tail.
    EXPECT_TRUE(h.Resize(MMNode::FromData(wall), 3000));
    ExpectValid(h);
    Free(h, p);
    Free(h, wall);
    ExpectValid(h);
    EXPECT_EQ(h.GetUsed(), 256u);
}
