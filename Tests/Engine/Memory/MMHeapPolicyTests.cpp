// The free-list search policy shared by the node heaps and the defragmentable heap (first fit
// in lists 0 to 6, smallest fit in 7 to 11, a later equal block replacing an earlier one), and
// the reordering of the chained small heaps by the per-frame update.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/Memory/MMDefragHeap.h"
#include "Engine/Memory/MMHeapDefault.h"
#include "Support/LocalMemoryMgr.h"

namespace {

// Two blocks freed in order (first, then second, so second heads the list), separated by used
// blocks, then a request: which of the two serves it.
struct PolicyCase {
    const char* name;
    uint32_t first, second, request;
    int expected;  // 0: the first freed, 1: the second freed
};

const PolicyCase kPolicyCases[] = {
    {"list 2: first fit takes the list head, not the smaller", 200, 250, 150, 1},
    {"list 6: first fit takes the list head", 3000, 4000, 2500, 1},
    {"list 7: smallest fit", 5000, 8000, 4500, 0},
    {"list 7: smallest fit whatever the order", 8000, 5000, 4500, 1},
    {"list 8: equal sizes, the later in the list wins", 12000, 12000, 9000, 0},
    {"list 11: smallest fit", 300000, 200000, 140000, 1},
    {"list 1: head fits", 100, 120, 70, 1},
    {"list 1: head too small, the next one", 120, 70, 100, 0},
};

struct PolicyArena {
    explicit PolicyArena(uint32_t size) : bytes(size + 64) {}
    uint8_t* Start() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bytes.data()) + 63) & ~uintptr_t(63)); }
    std::vector<uint8_t> bytes;
};

}  // namespace

TEST(MMHeapPolicy, NodeHeapSearchOrder) {
    for (const PolicyCase& c : kPolicyCases) {
        SCOPED_TRACE(c.name);
        PolicyArena a(1 << 20);
        MMHeapDefault h(0);
        ASSERT_TRUE(h.Init(a.Start(), 1 << 20));
        MMNode* x = h.Alloc(c.first, 16, 0);
        MMNode* s1 = h.Alloc(16, 16, 0);
        MMNode* y = h.Alloc(c.second, 16, 0);
        MMNode* s2 = h.Alloc(16, 16, 0);
        ASSERT_TRUE(x && s1 && y && s2);
        uint8_t* xd = x->Data();
        uint8_t* yd = y->Data();
        h.Free(x);
        h.Free(y);
        MMNode* got = h.Alloc(c.request, 16, 0);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Data(), c.expected == 0 ? xd : yd);
        EXPECT_TRUE(h.Validate().bValid);
    }
}

TEST(MMHeapPolicy, DefragHeapSearchOrder) {
    for (const PolicyCase& c : kPolicyCases) {
        SCOPED_TRACE(c.name);
        PolicyArena a(1 << 20);
        MMDefragHeap h(3);
        ASSERT_TRUE(h.Init(a.Start(), 1 << 20));
        MMDefrag x, s1, y, s2, got;
        ASSERT_TRUE(h.Alloc(x, c.first, 16, 0) && h.Alloc(s1, 16, 16, 0) && h.Alloc(y, c.second, 16, 0) &&
                    h.Alloc(s2, 16, 16, 0));
        void* xd = x.GetData();
        void* yd = y.GetData();
        x.Free();
        y.Free();
        ASSERT_NE(h.Alloc(got, c.request, 16, 0), nullptr);
        EXPECT_EQ(got.GetData(), c.expected == 0 ? xd : yd);
        MMDefragWalk w = h.Validate();
        EXPECT_TRUE(w.bValid) << w.szProblem;
    }
}

TEST(MMHeapPolicy, FullerChainedHeapsBubbleForwardOnePositionPerUpdate) {
    LocalMemoryMgr m(8 * 1024 * 1024, 0);
    std::vector<void*> all;
    while (m->GetChainedHeapCount() < 3) all.push_back(m->Alloc(200, 16, 1, 0));
    for (int i = 0; i < 250; ++i) all.push_back(m->Alloc(200, 16, 1, 0));
    ASSERT_EQ(m->GetChainedHeapCount(), 3u);
    const MMHeapSmall* c[3] = {m->GetChainedHeap(0), m->GetChainedHeap(1), m->GetChainedHeap(2)};
    ASSERT_TRUE(c[0] && c[1] && c[2]);
    // Free 150 blocks of the first, 100 of the second and 2 of the third (the current one):
    // used grows from the first to the third.
    const int toFree[3] = {150, 100, 2};
    int freed[3] = {0, 0, 0};
    for (void*& p : all) {
        for (int i = 0; i < 3; ++i) {
            if (p && c[i]->Contains(p) && freed[i] < toFree[i]) {
                m->Free(p);
                p = nullptr;
                ++freed[i];
            }
        }
    }
    ASSERT_LT(c[0]->GetUsed(), c[1]->GetUsed());
    ASSERT_LT(c[1]->GetUsed(), c[2]->GetUsed());
    // One pass exchanges neighbours once per position: {0, 1, 2} becomes {1, 2, 0}.
    m->Update();
    EXPECT_EQ(m->GetChainedHeap(0), c[1]);
    EXPECT_EQ(m->GetChainedHeap(1), c[2]);
    EXPECT_EQ(m->GetChainedHeap(2), c[0]);
    // The next pass: {1, 2, 0} becomes {2, 1, 0}.
    m->Update();
    EXPECT_EQ(m->GetChainedHeap(0), c[2]);
    EXPECT_EQ(m->GetChainedHeap(1), c[1]);
    EXPECT_EQ(m->GetChainedHeap(2), c[0]);
    for (void* p : all) m->Free(p);
}
