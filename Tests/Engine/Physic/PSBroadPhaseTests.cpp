// Sweep and prune and the overlapping pair cache.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"

namespace {

// Compares the pairs reported by the broad phase with hand-placed boxes and with brute force over
// all boxes. Boxes enter through CreateHandle and move either at once with UpdateAabb or by
// StageAabb followed by FlushStagedAabbs; the outcome is read from the pair cache. Pairs are
// compared as sets of handle ids with the smaller id first, so the slot order does not matter
// except where a test looks at slots on purpose. The random tests use fixed seeds, which makes a
// failure repeatable.
BUVector3 V(float x, float y, float z) { return BUVector3(x, y, z); }

TEST(PSBroadPhase, HandlesRunOutAndAFreedOneIsReused) {
    auto bp = std::make_unique<PSBroadPhaseMgr>();
    std::vector<PSBroadPhaseHandle*> hs;
    for (int i = 0; i < 4000; ++i) {
        // Spread far apart so no pairs form.
        const float x = float(i % 20) * 10.0f, z = float(i / 20) * 10.0f;
        // Boxes one unit wide stand on a grid of 20 columns, 10 apart: box 25 is at x = 50, z =
        // 10. The 4000 boxes use up the handles, so the next request must return null rather than
        // a handle.
        PSBroadPhaseHandle* h = bp->CreateHandle(V(x, 0, z), V(x + 1, 1, z + 1), nullptr);
        ASSERT_NE(h, nullptr) << i;
        hs.push_back(h);
    }
    EXPECT_EQ(bp->CreateHandle(V(0, 0, 0), V(1, 1, 1), nullptr), nullptr);
    // The id is read before the handle is destroyed, since the handle must not be used afterwards.
    // The replacement box sits at y = 50, clear of the others at y 0 to 1, and must get the freed
    // id.
    const uint32_t id = hs[1234]->uiId;
    bp->DestroyHandle(hs[1234]);
    PSBroadPhaseHandle* again = bp->CreateHandle(V(0, 50, 0), V(1, 51, 1), nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->uiId, id);
}

TEST(PSBroadPhase, TouchingBoxesOverlap) {
    PSBroadPhaseMgr bp;
    PSBroadPhaseHandle* a = bp.CreateHandle(V(0, 0, 0), V(1, 1, 1), nullptr);
    // The boxes share just the plane x = 1, which counts as overlap. Moving the low side to 1.01
    // must remove the pair within the UpdateAabb call, with no flush needed.
    PSBroadPhaseHandle* b = bp.CreateHandle(V(1, 0, 0), V(2, 1, 1), nullptr);
    EXPECT_NE(bp.GetPairCache().FindPair(a, b), nullptr);
    bp.UpdateAabb(b, V(1.01f, 0, 0), V(2, 1, 1));
    EXPECT_EQ(bp.GetPairCache().FindPair(a, b), nullptr);
    EXPECT_EQ(bp.GetPairCache().GetCount(), 0u);
}

TEST(PSBroadPhase, PairCacheGrowsAndRemovalKeepsEveryPairFindable) {
    PSOverlappingPairCache cache;
    // The cache refers to handles by address, so the vector gets its full size up front and does
    // not grow later. Ids start at 1 and are distinct; handle 0 has the smallest, which is why the
    // partner is read from pHandle1 below.
    std::vector<PSBroadPhaseHandle> hs(300);
    for (uint32_t i = 0; i < hs.size(); ++i) hs[i].uiId = i + 1;
    // Pairs (0, i) for i = 1..257.
    for (uint32_t i = 1; i <= 257; ++i) ASSERT_NE(cache.AddPair(&hs[0], &hs[i]), nullptr);
    EXPECT_EQ(cache.GetCapacity(), 384u);
    // Looked up with the handles swapped compared with AddPair, so the order of the arguments must
    // not matter. Going through all 257 also shows that growing lost no pair.
    for (uint32_t i = 1; i <= 257; ++i) EXPECT_NE(cache.FindPair(&hs[i], &hs[0]), nullptr) << i;
    // Removing the pair in slot 3 moves the last pair there.
    PSBroadPhaseHandle* last1 = cache.GetPair(cache.GetCount() - 1).pHandle1;
    // Both partners are noted before the removal, because slot 3 holds a different pair
    // afterwards. Removing the same pair again must then return false.
    PSBroadPhaseHandle* slot3 = cache.GetPair(3).pHandle1;
    ASSERT_TRUE(cache.RemovePair(&hs[0], slot3));
    EXPECT_EQ(cache.GetPair(3).pHandle1, last1);
    EXPECT_FALSE(cache.RemovePair(&hs[0], slot3));
    // Some pairs without handle 0, then all of handle 0's removed.
    cache.AddPair(&hs[5], &hs[6]);
    cache.AddPair(&hs[7], &hs[8]);
    // At this point 256 pairs contain handle 0 and two do not. As a removal moves the last pair
    // into the gap, the moved pair has to be examined as well, or one containing handle 0 could
    // stay behind.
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
        // The y range is a quarter of the others, -10 to 10, which packs the boxes closer so that
        // more of them overlap.
        lo[i] = V(pos(rng), pos(rng) * 0.25f, pos(rng));
        hi[i] = lo[i] + V(size(rng), size(rng), size(rng));
        hs[i] = bp->CreateHandle(lo[i], hi[i], nullptr);
        ASSERT_NE(hs[i], nullptr);
    }
    // Works out the overlapping pairs by testing each box against the later ones and compares them
    // with the cache. The expected pairs go in as (i, j) without sorting, which relies on ids
    // rising in the order of creation. It covers all n boxes, so it can be called only while none
    // has been destroyed.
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
        // The set swallows repeats, so a pair stored twice makes it smaller than the count.
        EXPECT_EQ(got.size(), c.GetCount()) << "no duplicate pair";
        EXPECT_EQ(expect, got);
    };
    check("created");
    for (int frame = 0; frame < 5; ++frame) {
        for (uint32_t i = 0; i < n; ++i) {
            // One offset is added to both corners, so a box moves but keeps its size.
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
    // The check above is not reused: it would read destroyed handles, and the parked boxes all lie
    // on the same point and would count as overlapping one another. Only live boxes are compared
    // here, with their ids sorted explicitly.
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

using PairSet = std::set<std::pair<uint32_t, uint32_t>>;

PairSet Pairs(PSBroadPhaseMgr& bp) {
    PairSet got;
    PSOverlappingPairCache& c = bp.GetPairCache();
    for (uint32_t k = 0; k < c.GetCount(); ++k) got.insert({c.GetPair(k).pHandle0->uiId, c.GetPair(k).pHandle1->uiId});
    EXPECT_EQ(got.size(), c.GetCount()) << "no duplicate pair";
    return got;
}

// Checks that edge positions do not decrease along each axis; equal neighbours are allowed. Per
// axis it reads two edges per handle plus two more, so two handles cover indexes 0 to 5.
bool EdgesSorted(const PSBroadPhaseMgr& bp) {
    for (uint32_t a = 0; a < 3; ++a) {
        const PSBroadPhaseMgr::Edge* e = bp.GetEdges(a);
        for (uint32_t i = 1; i <= 2 * bp.GetHandleCount() + 1; ++i)
            if (e[i].uiPos < e[i - 1].uiPos) return false;
    }
    return true;
}

// Boxes staged and flushed together give the pairs of moving them one at a time, also when
// some staged boxes are destroyed, moved at once or staged twice before the flush.
TEST(PSBroadPhase, StagedMovesMatchBoxByBoxMoves) {
    // Both managers receive the same creations and destructions in the same order, so their ids
    // agree and one expected set serves for both. The second one moves its boxes only by
    // UpdateAabb.
    auto staged = std::make_unique<PSBroadPhaseMgr>();
    auto single = std::make_unique<PSBroadPhaseMgr>();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-30.0f, 30.0f), size(0.2f, 3.0f), step(-1.5f, 1.5f);
    const uint32_t n = 800;
    std::vector<BUVector3> lo(n), hi(n);
    std::vector<PSBroadPhaseHandle*> hs(n), hb(n);
    std::vector<bool> live(n, true);
    for (uint32_t i = 0; i < n; ++i) {
        lo[i] = V(pos(rng), pos(rng) * 0.25f, pos(rng));
        hi[i] = lo[i] + V(size(rng), size(rng), size(rng));
        hs[i] = staged->CreateHandle(lo[i], hi[i], nullptr);
        hb[i] = single->CreateHandle(lo[i], hi[i], nullptr);
        ASSERT_NE(hs[i], nullptr);
    }
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        for (uint32_t i = 0; i < n; ++i) {
            if (!live[i]) continue;
            // Half of the boxes move, in runs, some of them in step with their neighbours.
            if ((i / 7 + uint32_t(frame)) % 2) continue;
            // Boxes move in runs of seven: 0 to 6 in even frames, 7 to 13 in odd ones. Those with
            // an index divisible by 3 share one fixed offset and so move in step; the others get
            // random ones.
            const BUVector3 d = i % 3 ? V(step(rng), step(rng) * 0.25f, step(rng)) : V(0.8f, -0.3f, 0.1f);
            // A position 50 units off is staged first and must leave no trace, whether the right
            // box is then staged over it or applied by UpdateAabb. Box 0 takes the second way,
            // being a multiple of both 11 and 13.
            if (i % 11 == 0) staged->StageAabb(hs[i], lo[i] + V(50, 50, 50), hi[i] + V(50, 50, 50));
            lo[i] += d;
            hi[i] += d;
            if (i % 13 == 0)
                staged->UpdateAabb(hs[i], lo[i], hi[i]);
            else
                staged->StageAabb(hs[i], lo[i], hi[i]);
            single->UpdateAabb(hb[i], lo[i], hi[i]);
        }
        // A few staged boxes go before the flush.
        for (uint32_t i = uint32_t(frame) * 17 % 7; i < n; i += 97) {
            if (!live[i]) continue;
            staged->DestroyHandle(hs[i]);
            single->DestroyHandle(hb[i]);
            live[i] = false;
        }
        EXPECT_GT(staged->GetStagedCount(), 0u);
        staged->FlushStagedAabbs();
        EXPECT_EQ(staged->GetStagedCount(), 0u);
        EXPECT_TRUE(EdgesSorted(*staged));
        // Brute force over the quantised boxes, which is what the edges hold.
        std::vector<uint32_t> q(6 * n);
        // Six numbers per box: the low corner, then the high corner, chosen by Quantize's last
        // argument. Box 2 thus has its low corner in q[12] to q[14] and its high one in q[15] to
        // q[17]. Destroyed boxes are converted too, but the pair loop skips them.
        for (uint32_t i = 0; i < n; ++i) {
            staged->Quantize(&q[6 * i], lo[i], 0);
            staged->Quantize(&q[6 * i + 3], hi[i], 1);
        }
        PairSet expect;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j) {
                if (!live[i] || !live[j]) continue;
                bool overlap = true;
                for (uint32_t a = 0; a < 3; ++a)
                    overlap = overlap && q[6 * i + a] < q[6 * j + 3 + a] && q[6 * j + a] < q[6 * i + 3 + a];
                if (overlap) expect.insert({std::min(hs[i]->uiId, hs[j]->uiId), std::max(hs[i]->uiId, hs[j]->uiId)});
            }
        EXPECT_EQ(Pairs(*staged), expect);
        EXPECT_EQ(Pairs(*single), expect);
        // Two empty sets would match as well, so this makes sure that something was compared.
        EXPECT_FALSE(expect.empty());
    }
}

// Boxes moving in step keep their edge order: their pair is never undone and made again (which
// would release its manifolds), so it stays in its slot of the cache.
TEST(PSBroadPhase, BoxesMovedTogetherKeepTheirPair) {
    const struct {
        const char* name;
        BUVector3 d;
    } cases[] = {{"far along x", V(5, 0, 0)}, {"down y", V(0, -40, 0)}, {"diagonal", V(-3, 2, 7)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PSBroadPhaseMgr bp;
        // The first two boxes overlap by 0.1 in x, the other two form a second pair 100 units
        // away. If the first pair were removed and made again, the second would move into slot 0
        // and the new one would go to the end, so the slots reveal it even when the final set of
        // pairs is right.
        PSBroadPhaseHandle* a = bp.CreateHandle(V(0, 0, 0), V(1, 1, 1), nullptr);
        PSBroadPhaseHandle* b = bp.CreateHandle(V(0.9f, 0, 0), V(1.9f, 1, 1), nullptr);
        PSBroadPhaseHandle* p = bp.CreateHandle(V(100, 0, 0), V(101, 1, 1), nullptr);
        PSBroadPhaseHandle* q = bp.CreateHandle(V(100.5f, 0.5f, 0), V(101.5f, 1.5f, 1), nullptr);
        PSOverlappingPairCache& cache = bp.GetPairCache();
        ASSERT_EQ(cache.GetCount(), 2u);
        ASSERT_EQ(cache.GetPair(0).pHandle0, a);
        bp.StageAabb(a, V(0, 0, 0) + c.d, V(1, 1, 1) + c.d);
        bp.StageAabb(b, V(0.9f, 0, 0) + c.d, V(1.9f, 1, 1) + c.d);
        bp.FlushStagedAabbs();
        ASSERT_EQ(cache.GetCount(), 2u);
        EXPECT_EQ(cache.GetPair(0).pHandle0, a);
        EXPECT_EQ(cache.GetPair(0).pHandle1, b);
        EXPECT_EQ(cache.GetPair(1).pHandle0, p);
        EXPECT_EQ(cache.GetPair(1).pHandle1, q);
        EXPECT_TRUE(EdgesSorted(bp));
    }
}

// A staged box is only the latest word: staging again replaces it, UpdateAabb and DestroyHandle
// drop it, and a flush with nothing staged changes nothing.
TEST(PSBroadPhase, StagedBoxesGiveWayToLaterWords) {
    PSBroadPhaseMgr bp;
    PSBroadPhaseHandle* a = bp.CreateHandle(V(0, 0, 0), V(1, 1, 1), nullptr);
    PSBroadPhaseHandle* b = bp.CreateHandle(V(5, 0, 0), V(6, 1, 1), nullptr);
    PSBroadPhaseHandle* c = bp.CreateHandle(V(10, 0, 0), V(11, 1, 1), nullptr);
    bp.FlushStagedAabbs();
    EXPECT_EQ(bp.GetPairCache().GetCount(), 0u);
    bp.StageAabb(b, V(0.5f, 0, 0), V(1.5f, 1, 1));
    EXPECT_EQ(bp.GetPairCache().GetCount(), 0u) << "nothing moves before the flush";
    // This replaces the box staged before and puts b at x 9.5 to 10.5. The position staged for a
    // next, 10.2 to 11.2, would overlap it, but UpdateAabb drops that and puts a at -5. With c
    // destroyed and the null handle ignored, two handles and no pair are left after the flush.
    bp.StageAabb(b, V(9.5f, 0, 0), V(10.5f, 1, 1));
    bp.StageAabb(a, V(10.2f, 0, 0), V(11.2f, 1, 1));
    bp.UpdateAabb(a, V(-5, 0, 0), V(-4, 1, 1));
    bp.StageAabb(c, V(0, 0, 0), V(1, 1, 1));
    bp.DestroyHandle(c);
    bp.StageAabb(nullptr, V(0, 0, 0), V(1, 1, 1));
    bp.FlushStagedAabbs();
    EXPECT_EQ(bp.GetHandleCount(), 2u);
    EXPECT_EQ(bp.GetPairCache().GetCount(), 0u);
    EXPECT_TRUE(EdgesSorted(bp));
    // Now a spans 9 to 10 and meets b at 9.5, so staging still works after moves were dropped.
    bp.StageAabb(a, V(9, 0, 0), V(10, 1, 1));
    bp.FlushStagedAabbs();
    EXPECT_NE(bp.GetPairCache().FindPair(a, b), nullptr);
}

}  // namespace
