// Linear buffers: page growth, first-page sizing across frames, spares, reset, flush.
#include <gtest/gtest.h>

#include <cstdint>

#include "Engine/Memory/MMBuffer.h"

TEST(MMBuffer, BlocksAre16AlignedAndResetRestartsAtFirstPage) {
    MMBuffer b(0x1000, 0x4000, kMemHeap_Auto);
    uint8_t* first = b.GetFirstPageData();
    auto* p = static_cast<uint8_t*>(b.Get(10));
    auto* q = static_cast<uint8_t*>(b.Get(1));
    EXPECT_EQ(p, first);
    EXPECT_EQ(q, first + 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(b.FlushCache(), 32u);
    b.Reset();
    EXPECT_EQ(b.Get(5), b.GetFirstPageData());
}

TEST(MMBuffer, LargeRequestGetsAPageOfItsLength) {
    MMBuffer b(0x1000, 0x4000, kMemHeap_Auto);
    b.Get(100);
    void* big = b.Get(0x3000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(b.GetPageCount(), 2u);
    // The whole page is in use: the next request starts another page.
    b.Get(16);
    EXPECT_EQ(b.GetPageCount(), 3u);
    EXPECT_EQ(b.FlushCache(), 0x1000u + 0x3000u + 16u);
}

TEST(MMBuffer, FirstPageFollowsTheLastCycle) {
    struct Case {
        const char* name;
        uint32_t used;      // bytes taken in one cycle from a 4096-byte first page
        uint32_t expected;  // first page size after Reset
    };
    const Case cases[] = {
        {"three quarters keeps it", 3072, 4096},
        {"all of it keeps it", 4096, 4096},
        {"1000 bytes shrink to 1136", 1000, 1136},
        {"more grows to 9/8", 6000, 6752},
        {"capped at the maximum", 20000, 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MMBuffer b(0x1000, 0x4000, kMemHeap_Auto);
        uint32_t left = c.used;
        while (left > 0) {
            uint32_t n = left > 1024 ? 1024 : left;
            ASSERT_NE(b.Get(n), nullptr);
            left -= n;
        }
        b.Reset();
        EXPECT_EQ(b.GetFirstPageSize(), c.expected);
    }
}

TEST(MMBuffer, SettlesOnOneFirstPageAfterAFewFrames) {
    MMBuffer b(0x1000, 0x10000, kMemHeap_Auto);
    uint32_t sizes[6];
    for (int frame = 0; frame < 6; ++frame) {
        for (int i = 0; i < 40; ++i) ASSERT_NE(b.Get(250), nullptr);  // 40 * 256 = 10240 bytes
        sizes[frame] = b.GetFirstPageSize();
        b.Reset();
    }
    // The frame fits the first page from the second frame on; nothing more is allocated.
    EXPECT_EQ(b.GetFirstPageSize(), 11520u);  // 10240 * 9 / 8
    EXPECT_EQ(b.GetPageCount(), 1u);
    EXPECT_EQ(b.GetSparePageCount(), 0u);
    EXPECT_EQ(sizes[2], sizes[5]);
}

TEST(MMBuffer, SparePagesAreKeptOnlyWhileNeeded) {
    MMBuffer b(0x1000, 0x1000, kMemHeap_Auto);
    // A cycle of 5 pages: the first page is capped at 0x1000, later pages become spares
    // until they cover the demand plus a quarter page.
    for (int i = 0; i < 20; ++i) b.Get(1000);
    b.Reset();
    uint32_t spares = b.GetSparePageCount();
    EXPECT_GE(spares, 4u);
    // The same cycle again reuses them: no more pages.
    for (int i = 0; i < 20; ++i) b.Get(1000);
    EXPECT_EQ(b.GetSparePageCount(), 0u);
    b.Reset();
    EXPECT_EQ(b.GetSparePageCount(), spares);
    // A small cycle shrinks the first page to 128 bytes and keeps one spare to cover the
    // demand plus a quarter page; the others are freed.
    b.Get(100);
    b.Reset();
    EXPECT_EQ(b.GetFirstPageSize(), 128u);
    EXPECT_EQ(b.GetSparePageCount(), 1u);
}
