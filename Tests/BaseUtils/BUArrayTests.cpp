// Growable arrays: growth steps, shrinking, fixed capacity, construction, quicksort.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BaseUtils/Containers/BUArray.h"

TEST(BUArray, SetCountFollowsGrowthRule) {
    struct Case {
        const char* name;
        uint32_t base, step;
        bool mayShrink;
        uint32_t first, second;
        uint32_t capAfterFirst, capAfterSecond, countAfterSecond;
    };
    // Capacity is the base plus the fewest whole steps that hold the count: base 10 and step 4
    // give 14 for 11 elements. A smaller count lowers it only when shrinking is allowed, so going
    // from 13 to 3 keeps 16 or drops to 8.
    const Case cases[] = {
        {"step 8 to 13, then 3", 0, 8, false, 13, 3, 16, 16, 3},
        {"step 8 to 13, then 3, may shrink", 0, 8, true, 13, 3, 16, 8, 3},
        {"base 10 keeps base", 10, 4, true, 2, 11, 10, 14, 11},
        {"exact multiple", 0, 8, false, 16, 17, 16, 24, 17},
        {"zero count shrinks to base", 4, 4, true, 9, 0, 12, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUArray<int> a;
        a.SetGrowth(c.base, c.step, c.mayShrink);
        EXPECT_TRUE(a.SetCount(c.first));
        EXPECT_EQ(a.GetCapacity(), c.capAfterFirst);
        EXPECT_EQ(a.GetCount(), c.first);
        EXPECT_TRUE(a.SetCount(c.second));
        EXPECT_EQ(a.GetCapacity(), c.capAfterSecond);
        EXPECT_EQ(a.GetCount(), c.countAfterSecond);
    }
}

TEST(BUArray, FixedCapacityRefusesLargerCount) {
    BUArray<int> a;
    // A new array has no capacity and no growth step, so even one element is refused.
    EXPECT_FALSE(a.SetCount(1));
    EXPECT_EQ(a.GetCount(), 0u);
    a.SetGrowth(0, 4, false);
    a.SetCount(3);
    // Step 0 freezes the capacity at the 4 reached before: 5 is refused and leaves the count at 3,
    // while 4 still fits.
    a.SetGrowth(0, 0, false);
    EXPECT_FALSE(a.SetCount(5));
    EXPECT_EQ(a.GetCount(), 3u);
    EXPECT_TRUE(a.SetCount(4));
}

TEST(BUArray, GrowthKeepsElementsAndConstructsNewOnes) {
    struct Elem {
        int v = 77;
    };
    BUArray<Elem> a;
    a.SetGrowth(0, 2, false);
    a.SetCount(2);
    a[0].v = 1;
    a[1].v = 2;
    // Steps of 2 take the capacity from 2 to 6, so slot 5 exists beyond the count.
    a.SetCount(5);
    EXPECT_EQ(a[0].v, 1);
    EXPECT_EQ(a[1].v, 2);
    EXPECT_EQ(a[4].v, 77);
    EXPECT_EQ(a[5].v, 77);  // capacity 6: every new element constructed
}

TEST(BUArray, QuickSortDescendingByKey) {
    struct Particle {
        uint32_t item;
        float key;
    };
    // The comparison says which element comes first, so greater sorts downwards.
    auto greater = [](const Particle& x, const Particle& y) { return x.key > y.key; };
    const int sizes[] = {1, 2, 3, 10, 257};
    for (int n : sizes) {
        SCOPED_TRACE(n);
        BUArray<Particle> a;
        a.SetGrowth(0, 16, false);
        a.SetCount(uint32_t(n));
        std::srand(unsigned(n));
        // Only 50 different keys, so size 257 is certain to contain duplicates; hence the check
        // for greater or equal below.
        for (int i = 0; i < n; ++i) a[uint32_t(i)] = {uint32_t(i), float(std::rand() % 50)};
        // Both bounds are inclusive.
        a.QuickSort(greater, 0, n - 1);
        for (int i = 1; i < n; ++i) EXPECT_GE(a[uint32_t(i - 1)].key, a[uint32_t(i)].key);
    }
}

TEST(BUArray, QuickSortOfAnEmptyOrOneElementRangeDoesNothing) {
    struct Case {
        const char* name;
        uint32_t count;
        int lo, hi;
    };
    // The last two ranges reach outside the two elements and must be refused whole, not trimmed to
    // fit.
    const Case cases[] = {
        {"no element: count - 1 is -1", 0, 0, -1},
        {"one element", 1, 0, 0},
        {"range past the count", 2, 0, 5},
        {"negative start", 2, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUArray<int> a;
        a.SetGrowth(0, 4, false);
        ASSERT_TRUE(a.SetCount(c.count));
        // Filled upwards but sorted downwards, so any sorting of the two-element cases would show
        // as a swap.
        for (uint32_t i = 0; i < c.count; ++i) a[i] = int(i);
        a.QuickSort([](int x, int y) { return x > y; }, c.lo, c.hi);
        for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(a[i], int(i));
    }
}
