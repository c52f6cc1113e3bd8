// Sweep and prune and the overlapping pair cache.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"

namespace {

BUVector3 V(float x, float y, float z) { return BUVector3(x, y, z); }

TEST(PSBroadPhase, HandlesRunOutAndAFreedOneIsReused) {
    auto bp = std::make_unique<PSBroadPhaseMgr>();
    std::vector<PSBroadPhaseHandle*> hs;
    for (int i = 0; i < 4000; ++i) {
        // Spread far apart so no pairs form.
        const float x = float(i % 20) * 10.0f, z = float(i / 20) * 10.0f;
        PSBroadPhaseHandle* h = bp->CreateHandle(V(x, 0, z), V(x + 1, 1, z + 1), nullptr);
        ASSERT_NE(h, nullptr) << i;
        hs.push_back(h);
    }
    EXPECT_EQ(bp->CreateHandle(V(0, 0, 0), V(1, 1, 1), nullptr), nullptr);
    const uint32_t id = hs[1234]->uiId;
    bp->DestroyHandle(hs[1234]);
    PSBroadPhaseHandle* again = bp->CreateHandle(V(0, 50, 0), V(1, 51, 1), nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->uiId, id);
}

TEST(PSBroadPhase, TouchingBoxesOverlap) {
    PSBroadPhaseMgr bp;
    PSBroadPhaseHandle* a = bp.CreateHandle(V(0, 0, 0), V(1, 1, 1), nullptr);
    PSBroadPhaseHandle* b = bp.CreateHandle(V(1, 0, 0), V(2, 1, 1), nullptr);
    EXPECT_NE(bp.GetPairCache().FindPair(a, b), nullptr);
    bp.UpdateAabb(b, V(1.01f, 0, 0), V(2, 1, 1));
    EXPECT_EQ(bp.GetPairCache().FindPair(a, b), nullptr);
    EXPECT_EQ(bp.GetPairCache().GetCount(), 0u);
}

TEST(PSBroadPhase, PairCacheGrowsAndRemovalKeepsEveryPairFindable) {
    PSOverlappingPairCache cache;
    std::vector<PSBroadPhaseHandle> hs(300);
    for (uint32_t i = 0; i < hs.size(); ++i) hs[i].uiId = i + 1;
    // Pairs (0, i) for i = 1..257.
    for (uint32_t i = 1; i <= 257; ++i) ASSERT_NE(cache.AddPair(&hs[0], &hs[i]), nullptr);
    EXPECT_EQ(cache.GetCapacity(), 384u);
    for (uint32_t i = 1; i <= 257; ++i) EXPECT_NE(cache.FindPair(&hs[i], &hs[0]), nullptr) << i;
    // Removing the pair in slot 3 moves the last pair there.
    PSBroadPhaseHandle* last1 = cache.GetPair(cache.GetCount() - 1).pHandle1;
    PSBroadPhaseHandle* slot3 = cache.GetPair(3).pHandle1;
    ASSERT_TRUE(cache.RemovePair(&hs[0], slot3));
    EXPECT_EQ(cache.GetPair(3).pHandle1, last1);
    EXPECT_FALSE(cache.RemovePair(&hs[0], slot3));
    // Some pairs without handle 0, then all of handle 0's removed.
    cache.AddPair(&hs[5], &hs[6]);
    cache.AddPair(&hs[7], &hs[8]);
    cache.RemovePairsContainingHandle(&hs[0]);
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_NE(cache.FindPair(&hs[5], &hs[6]), nullptr);
    EXPECT_NE(cache.FindPair(&hs[8], &hs[7]), nullptr);
}

TEST(PSBroadPhase, MatchesBruteForceOnRandomMovingBoxes) {
    auto bp = std::make_unique<PSBroadPhaseMgr>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-40.0f, 40.0f), size(0.2f, 3.0f), step(-1.0f, 1.0f);
    const uint32_t n = 2000;
    std::vector<BUVector3> lo(n), hi(n);
    std::vector<PSBroadPhaseHandle*> hs(n);
    for (uint32_t i = 0; i < n; ++i) {
        lo[i] = V(pos(rng), pos(rng) * 0.25f, pos(rng));
        hi[i] = lo[i] + V(size(rng), size(rng), size(rng));
        hs[i] = bp->CreateHandle(lo[i], hi[i], nullptr);
        ASSERT_NE(hs[i], nullptr);
    }
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        std::set<std::pair<uint32_t, uint32_t>> expect, got;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j) {
                if (lo[i].x <= hi[j].x && lo[j].x <= hi[i].x && lo[i].y <= hi[j].y && lo[j].y <= hi[i].y &&
                    lo[i].z <= hi[j].z && lo[j].z <= hi[i].z)
                    expect.insert({hs[i]->uiId, hs[j]->uiId});
            }
        PSOverlappingPairCache& c = bp->GetPairCache();
        for (uint32_t k = 0; k < c.GetCount(); ++k)
            got.insert({c.GetPair(k).pHandle0->uiId, c.GetPair(k).pHandle1->uiId});
        EXPECT_EQ(got.size(), c.GetCount()) << "no duplicate pair";
        EXPECT_EQ(expect, got);
    };
    check("created");
    for (int frame = 0; frame < 5; ++frame) {
        for (uint32_t i = 0; i < n; ++i) {
            const BUVector3 d = V(step(rng), step(rng) * 0.25f, step(rng));
            lo[i] += d;
            hi[i] += d;
            bp->UpdateAabb(hs[i], lo[i], hi[i]);
        }
        check("moved");
    }
    for (uint32_t i = 0; i < n; i += 3) {
        bp->DestroyHandle(hs[i]);
        lo[i] = V(9000, 9000, 9000);
        hi[i] = lo[i];
    }
    // Destroyed boxes take part in nothing: park them out of the brute force's way.
    std::vector<uint32_t> live;
    for (uint32_t i = 0; i < n; ++i)
        if (i % 3 != 0) live.push_back(i);
    std::set<std::pair<uint32_t, uint32_t>> expect, got;
    for (size_t a = 0; a < live.size(); ++a)
        for (size_t b = a + 1; b < live.size(); ++b) {
            const uint32_t i = live[a], j = live[b];
            if (lo[i].x <= hi[j].x && lo[j].x <= hi[i].x && lo[i].y <= hi[j].y && lo[j].y <= hi[i].y &&
                lo[i].z <= hi[j].z && lo[j].z <= hi[i].z)
                expect.insert({std::min(hs[i]->uiId, hs[j]->uiId), std::max(hs[i]->uiId, hs[j]->uiId)});
        }
    PSOverlappingPairCache& c = bp->GetPairCache();
    for (uint32_t k = 0; k < c.GetCount(); ++k) got.insert({c.GetPair(k).pHandle0->uiId, c.GetPair(k).pHandle1->uiId});
    EXPECT_EQ(expect, got);
}

}  // namespace
