// The sanitizer build's quarantine of freed blocks: a freed block stays poisoned and is not
// handed out again until the FIFO passes it on, its bounds hold, an exhausted heap drains it,
// and a use after free is reported. Elsewhere freed blocks go straight back to their heap.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Memory/MMQuarantine.h"
#include "Support/LocalMemoryMgr.h"

#if defined(VK_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(MMQuarantine, FreedBlocksWaitPoisonedThenReturn) {
    LocalMemoryMgr m(8u << 20, 0);
    m->GetQuarantine().SetEnabled(true);
    void* first = m->Alloc(256, 16, 0);
    ASSERT_NE(first, nullptr);
    m->Free(first);
    void* second = m->Alloc(256, 16, 0);
    ASSERT_NE(second, nullptr);
#if defined(VK_ASAN)
    EXPECT_TRUE(m->GetQuarantine().IsEnabled());
    EXPECT_NE(second, first) << "a quarantined block is not handed out again";
    EXPECT_TRUE(__asan_address_is_poisoned(first));
    EXPECT_EQ(m->GetQuarantine().GetCount(), 1u);
    m->GetQuarantine().Drain();
    EXPECT_EQ(m->GetQuarantine().GetCount(), 0u);
#else
    EXPECT_FALSE(m->GetQuarantine().IsEnabled());
    EXPECT_EQ(second, first) << "without the sanitizer a freed block is reused at once";
#endif
    m->Free(second);
    m->GetQuarantine().Drain();
}

#if defined(VK_ASAN)
TEST(MMQuarantine, BoundedByBlocksAndBytes) {
    LocalMemoryMgr m(32u << 20, 0);
    m->GetQuarantine().SetEnabled(true);
    struct Case {
        const char* name;
        uint32_t blocks;
        uint32_t bytes;
        uint32_t waiting;  // blocks left in the quarantine after freeing them all
    };
    const Case cases[] = {
        {"many small blocks", MMQuarantine::kMaxBlocks + 10, 512, MMQuarantine::kMaxBlocks},
        {"few large blocks", 20, 1u << 20, uint32_t(MMQuarantine::kMaxBytes >> 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> blocks;
        for (uint32_t i = 0; i < c.blocks; ++i) {
            void* p = m->Alloc(c.bytes, 16, 0);
            ASSERT_NE(p, nullptr);
            blocks.push_back(p);
        }
        for (void* p : blocks) m->Free(p);
        EXPECT_EQ(m->GetQuarantine().GetCount(), c.waiting);
        EXPECT_TRUE(__asan_address_is_poisoned(blocks.back()));
        m->GetQuarantine().Drain();
    }
}

TEST(MMQuarantine, ExhaustedHeapDrainsTheQuarantine) {
    LocalMemoryMgr m(4u << 20, 0);
    m->GetQuarantine().SetEnabled(true);
    // Heap 0 holds about 3 MB: a 2 MB block freed into the quarantine must not stop a second.
    void* a = m->Alloc(2u << 20, 16, 0);
    ASSERT_NE(a, nullptr);
    m->Free(a);
    EXPECT_EQ(m->GetQuarantine().GetCount(), 1u);
    void* b = m->Alloc(2u << 20, 16, 0);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(m->GetQuarantine().GetCount(), 0u);
    m->Free(b);
    m->GetQuarantine().Drain();
}

TEST(MMQuarantineDeathTest, UseAfterFreeIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LocalMemoryMgr m(8u << 20, 0);
            m->GetQuarantine().SetEnabled(true);
            volatile char* p = static_cast<char*>(m->Alloc(64, 16, 0));
            m->Free(const_cast<char*>(p));
            void* again = m->Alloc(64, 16, 0);  // the heap would have handed out the same block
            (void)again;
            p[3] = 1;
        },
        "use-after-poison");
}
#endif

}  // namespace
