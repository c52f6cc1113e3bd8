// Handle tables: lowest free entry, stale handles, serial wrap, full table.
#include <gtest/gtest.h>

#include "BaseUtils/Containers/BUHandle.h"

namespace {
struct Thing {
    int v;
};
}  // namespace

TEST(BUHandle, AddTakesLowestFreeEntry) {
    static BUHandle<Thing, 8> table;
    Thing a{1}, b{2}, c{3};
    uint32_t ha = table.Add(&a);
    uint32_t hb = table.Add(&b);
    EXPECT_EQ(ha, (0u << 16) | 1u);
    EXPECT_EQ(hb, (1u << 16) | 1u);
    EXPECT_TRUE(table.Remove(ha));
    uint32_t hc = table.Add(&c);
    EXPECT_EQ(hc, (0u << 16) | 2u);
    EXPECT_EQ(table.Get(hc), &c);
    EXPECT_EQ(table.Get(hb), &b);
    table.Remove(hb);
    table.Remove(hc);
    EXPECT_EQ(table.GetFreeCount(), 8u);
}

TEST(BUHandle, StaleAndInvalidHandlesResolveToNothing) {
    static BUHandle<Thing, 4> table;
    Thing a{1}, b{2};
    uint32_t h = table.Add(&a);
    EXPECT_TRUE(table.Remove(h));
    struct Case {
        const char* name;
        uint32_t handle;
    };
    uint32_t reused = table.Add(&b);
    const Case cases[] = {
        {"null", 0u},
        {"stale serial", h},
        {"index past the table", (4u << 16) | 1u},
        {"none", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.Get(c.handle), nullptr);
        EXPECT_FALSE(table.Remove(c.handle));
    }
    // Removing twice changes nothing the second time.
    EXPECT_TRUE(table.Remove(reused));
    EXPECT_FALSE(table.Remove(reused));
    EXPECT_EQ(table.GetFreeCount(), 4u);
}

TEST(BUHandle, SerialWrapsToOneAfter65535Reuses) {
    static BUHandle<Thing, 2> table;
    Thing a{1};
    uint32_t h = 0;
    for (int i = 0; i < 65535; ++i) {
        h = table.Add(&a);
        ASSERT_EQ(h & 0xFFFFu, uint32_t(i + 1));
        table.Remove(h);
    }
    h = table.Add(&a);
    EXPECT_EQ(h, (0u << 16) | 1u);
    table.Remove(h);
}

TEST(BUHandle, FullTableGivesZero) {
    static BUHandle<Thing, 2> table;
    Thing a{1}, b{2}, c{3};
    uint32_t ha = table.Add(&a), hb = table.Add(&b);
    EXPECT_EQ(table.Add(&c), 0u);
    table.Remove(ha);
    table.Remove(hb);
}
