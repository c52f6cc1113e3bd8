// Work buffers: 16-byte rounding, last-in-first-out frees, refused overruns.
#include <gtest/gtest.h>

#include "Engine/Memory/MMWorkBuffer.h"

// Drives a work buffer as a stack. Each block must start at the base plus the top read just before
// it, and the frees then pop the blocks in reverse order until the top is back at 0. The later
// tests fill a 64-byte buffer to its last byte and ask for memory from one that was never
// initialised.
TEST(MMWorkBuffer, RoundingAndLifoFrees) {
    MMWorkBuffer wb;
    ASSERT_TRUE(wb.Init(256));
    struct Case {
        const char* name;
        uint32_t len;
        uint32_t topAfter;
    };
    // Every topAfter adds the length rounded up to 16: 17 takes 32, so 32 becomes 64, and 100
    // takes 112, so 64 becomes 176.
    const Case cases[] = {{"zero", 0, 0}, {"one", 1, 16}, {"sixteen", 16, 32}, {"seventeen", 17, 64}, {"hundred", 100, 176}};
    std::vector<std::pair<void*, uint32_t>> taken;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t before = wb.GetTop();
        void* p = wb.Get(c.len);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, wb.GetBase() + before);
        EXPECT_EQ(wb.GetTop(), c.topAfter);
        taken.push_back({p, c.len});
    }
    wb.Free(0, nullptr);
    EXPECT_EQ(wb.GetTop(), 176u);
    // Freeing a block that is not the top one is refused.
    wb.Free(taken[1].second, taken[1].first);
    EXPECT_EQ(wb.GetTop(), 176u);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) wb.Free(it->second, it->first);
    EXPECT_EQ(wb.GetTop(), 0u);
}

TEST(MMWorkBuffer, OverrunIsRefused) {
    MMWorkBuffer wb;
    ASSERT_TRUE(wb.Init(64));
    void* a = wb.Get(48);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(wb.Get(17), nullptr);  // 32 more would pass the end
    EXPECT_EQ(wb.GetTop(), 48u);
    EXPECT_NE(wb.Get(16), nullptr);  // exactly fills it
    EXPECT_EQ(wb.Get(0), wb.GetBase() + 64);
    EXPECT_EQ(wb.Get(1), nullptr);
    // Rounding this length up in 32 bits wraps to 0, and a request for 0 bytes succeeds even on
    // the full buffer, so the check must not rest on the wrapped value.
    EXPECT_EQ(wb.Get(0xFFFFFFFFu), nullptr);
}

TEST(MMWorkBuffer, WithoutInitEverythingButZeroIsRefused) {
    MMWorkBuffer wb;
    EXPECT_EQ(wb.GetSize(), 0u);
    EXPECT_EQ(wb.Get(1), nullptr);
    EXPECT_EQ(wb.Get(0), nullptr);  // base + 0 of no storage
}
