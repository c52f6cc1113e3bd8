// Handle tables: lowest free entry, stale handles, serial wrap, full table.
#include <gtest/gtest.h>

#include "BaseUtils/Containers/BUHandle.h"
#include "BaseUtils/Containers/BUFreeBitmap.h"
#include "Support/HandleTableModel.h"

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
    // A handle holds the entry index in its upper 16 bits and the entry's serial in the lower 16.
    // Serials start at 1, so even entry 0 gives a nonzero handle and 0 can stand for no object.
    EXPECT_EQ(ha, (0u << 16) | 1u);
    EXPECT_EQ(hb, (1u << 16) | 1u);
    EXPECT_TRUE(table.Remove(ha));
    uint32_t hc = table.Add(&c);
    // Entry 0 is free again and lower than entry 2, so it is taken first. Its serial has moved on
    // to 2, which tells this handle from the removed one.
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
    // This add must come before the lookups: it puts b into entry 0 with serial 2. The old handle,
    // entry 0 with serial 1, then names an occupied entry, and only the serial can reject it.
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
    // Both entries are free at each add, so entry 0 is taken every time and its serial climbs by
    // one per pass, reaching 65535 when i is 65534.
    for (int i = 0; i < 65535; ++i) {
        h = table.Add(&a);
        ASSERT_EQ(h & 0xFFFFu, uint32_t(i + 1));
        table.Remove(h);
    }
    // The next serial would not fit in 16 bits. It goes to 1 and skips 0, because entry 0 with
    // serial 0 would be the null handle.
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

TEST(BUHandle, ScriptedSequenceGivesTheHandleNumbersOfTheLowestFreeRule) {
    // Fixed numbers of a short script: entries 0-3 taken, 1 and 2 released, then refilled.
    static BUHandle<Thing, 6> table;
    Thing t[8];
    struct Step {
        const char* name;
        int add;          // object index to add, or -1
        uint32_t remove;  // handle to remove when add is -1
        uint32_t expected;
    };
    // For a removal, expected holds the returned bool as 0 or 1. After entries 2 and 1 are
    // released, object 4 gets entry 1 with serial 2, so the stale step fails and leaves it there.
    // Object 5 then gets entry 2, objects 6 and 7 get the untouched entries 4 and 5, and the last
    // add finds all six taken.
    const Step steps[] = {
        {"add 0", 0, 0, 0x00000001u},   {"add 1", 1, 0, 0x00010001u},       {"add 2", 2, 0, 0x00020001u},
        {"add 3", 3, 0, 0x00030001u},   {"remove 2", -1, 0x00020001u, 1},   {"remove 1", -1, 0x00010001u, 1},
        {"add 4", 4, 0, 0x00010002u},   {"stale", -1, 0x00010001u, 0},      {"add 5", 5, 0, 0x00020002u},
        {"add 6", 6, 0, 0x00040001u},   {"add 7", 7, 0, 0x00050001u},       {"full", 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.add >= 0) EXPECT_EQ(table.Add(&t[s.add]), s.expected);
        else EXPECT_EQ(uint32_t(table.Remove(s.remove)), s.expected);
    }
}

TEST(BUHandle, LongScriptsMatchTheLinearScan) {
    // Sizes below, at and across the bitmap's word boundaries, up to the largest table.
    static BUHandle<Thing, 1> t1;
    static BUHandle<Thing, 64> t64;
    static BUHandle<Thing, 65> t65;
    static BUHandle<Thing, 300> t300;
    static BUHandle<Thing, 4097> t4097;
    static BUHandle<Thing, 24576> t24576;
    static BUHandle<Thing, 65536> t65536;
    static Thing things[4];
    // Being static, this lambda can be named inside run without a capture. It hands out only four
    // objects, so one pointer can sit in many entries at once and only the handle tells them
    // apart.
    static auto object = [](uint32_t i) { return &things[i % 4]; };
    // The table parameter is auto because each size is a type of its own. The entries argument
    // must repeat that size by hand.
    auto run = [](auto& table, uint32_t entries, uint32_t steps, uint32_t seed) {
        SCOPED_TRACE(testing::Message() << entries << " entries");
        test::RunHandleScript(table, entries, steps, seed, object);
    };
    run(t1, 1, 200, 1);
    run(t64, 64, 3000, 2);
    run(t65, 65, 3000, 3);
    run(t300, 300, 6000, 4);
    run(t4097, 4097, 40000, 5);
    run(t24576, 24576, 12000, 6);
    run(t65536, 65536, 12000, 7);
    // Each entry must be free once the script ends, including those past the first bitmap word.
    EXPECT_EQ(t65536.GetFreeCount(), 65536u);
}

TEST(BUFreeBitmap, LowestFreeAcrossLevels) {
    static BUFreeBitmap<65536> bits;
    EXPECT_EQ(bits.FindLowestFree(), 0u);
    for (unsigned i = 0; i < 65536; ++i) bits.SetUsed(i);
    EXPECT_EQ(bits.FindLowestFree(), 65536u) << "none free gives the size";
    struct Case {
        const char* name;
        unsigned freed;
    };
    // The bits are freed from the highest index down and not set again, so each one becomes the
    // new lowest: 65535, then 4096 (64 * 64), 63 and 0. In another order the expected values would
    // not hold.
    const Case cases[] = {{"last", 65535}, {"first of a level-1 word", 4096}, {"word edge", 63}, {"first", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bits.SetFree(c.freed);
        EXPECT_EQ(bits.FindLowestFree(), c.freed);
        EXPECT_TRUE(bits.IsFree(c.freed));
    }
    bits.SetUsed(0);
    EXPECT_EQ(bits.FindLowestFree(), 63u);
    // 70 bits fill one 64-bit word and six bits of a second. The rest of that second word must not
    // be reported as free once index 69 is used.
    BUFreeBitmap<70> small;
    for (unsigned i = 0; i < 69; ++i) small.SetUsed(i);
    EXPECT_EQ(small.FindLowestFree(), 69u);
    small.SetUsed(69);
    EXPECT_EQ(small.FindLowestFree(), 70u) << "bits past the size are never free";
}
