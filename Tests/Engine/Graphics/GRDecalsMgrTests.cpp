// Decals: the slot a new decal takes (unseen farthest, else oldest), handles and their
// generations, groups without slots, the derived up vector, the distance fade and batches
// that never take more than they hold.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRDecalsMgr.h"
#include "Engine/Graphics/GROctree.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace {

// Viewers the slot choice sees: each sees x <= its limit.
std::vector<BUVector3> gDecalViewerPos;
std::vector<BUPlane> gDecalViewerPlanes;

unsigned DecalTestViewers(GRDecalViewer out[2]) {
    unsigned n = 0;
    for (size_t i = 0; i < gDecalViewerPos.size() && n < 2; ++i, ++n) {
        out[n].vPosition = gDecalViewerPos[i];
        out[n].pPlanes = &gDecalViewerPlanes[i];
        out[n].uiPlaneCount = 1;
    }
    return n;
}

GRVertex* DecalTriangles(uint16_t n) {
    GRVertex* v = new GRVertex[n];
    for (uint16_t i = 0; i < n; ++i) v[i] = GRVertex{{float(i), 0, 0}, 0xFFFFFFFFu, 0, 0};
    return v;
}

std::unique_ptr<GROctree> DecalCourtyard() {
    tools::PakWriter w;
    tools::WriteOctree(w, tools::MakeCourtyardOctree());
    const std::vector<uint8_t>& d = w.Data();
    auto t = std::make_unique<GROctree>(0);
    EXPECT_TRUE(t->Parse(d.data() + 12, uint32_t(d.size() - 12)));
    return t;
}

class DecalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GRDecalsMgrBC::spfnViewers = &DecalTestViewers;
        gDecalViewerPos.clear();
        gDecalViewerPlanes.clear();
    }
    void TearDown() override { GRDecalsMgrBC::spfnViewers = &GRDecalsMgrBC::DefaultViewers; }
    // Fills every slot of a new group: slot i at x = xs[i] with generation gens[i].
    GRDecalsMgrBC::Group* FullGroup(const std::vector<float>& xs, const std::vector<uint16_t>& gens) {
        const uint32_t id = mgr.CreateGroup(nullptr, uint16_t(xs.size()), 10, 20, false);
        GRDecalsMgrBC::Group* g = mgr.FindGroup(id);
        for (size_t i = 0; i < xs.size(); ++i) {
            ExpectNewSlot(g, int(i));
            g->pDecals[i].Use(BUVector3(xs[i], 0, 0), 0.5f, DecalTriangles(3), 3);
            g->pDecals[i].usGeneration = gens[i];
        }
        return g;
    }
    void ExpectNewSlot(GRDecalsMgrBC::Group* g, int expected) { EXPECT_EQ(mgr.ChooseSlot(g), expected); }
    GRDecalsMgr mgr;
};


TEST_F(DecalsTest, FullGroupReusesTheFarthestUnseenElseTheOldest) {
    struct Case {
        const char* name;
        std::vector<float> viewerLimits;  // each viewer at the origin sees x <= limit
        std::vector<uint16_t> gens;
        int expected;
    };
    const Case cases[] = {
        {"no camera: every decal unseen at the largest distance, slot 0", {}, {5, 3, 4}, 0},
        {"all seen: smallest generation", {100}, {5, 3, 4}, 1},
        {"all seen, tie on generation: the first", {100}, {2, 7, 2}, 0},
        {"only slot 2 unseen", {25}, {5, 3, 4}, 2},
        {"slots 1 and 2 unseen: the farther", {15}, {5, 3, 4}, 2},
        {"seen by one of two cameras counts as seen", {5, 100}, {5, 3, 4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gDecalViewerPos.clear();
        gDecalViewerPlanes.clear();
        for (float limit : c.viewerLimits) {
            gDecalViewerPos.push_back(BUVector3(0, 0, 0));
            gDecalViewerPlanes.push_back(BUPlane(BUVector3(1, 0, 0), -limit));
        }
        GRDecalsMgrBC::Group* g = FullGroup({0.0f, 20.0f, 30.0f}, c.gens);
        EXPECT_EQ(mgr.GetBestSlotForDecal(g), c.expected);
        EXPECT_EQ(mgr.ChooseSlot(g), c.expected);
    }
}

TEST_F(DecalsTest, EmptiedOrTransparentSlotsGoFirstAndStaleHandlesDoNothing) {
    GRDecalsMgrBC::Group* g = FullGroup({0.0f, 1.0f}, {1, 1});
    const uint32_t h1 = 1u | 1u << 16;
    mgr.SetInstanceOpacity(g->uiId, h1, 0.0f);
    EXPECT_EQ(mgr.ChooseSlot(g), 1);
    mgr.SetInstanceOpacity(g->uiId, h1, 1.0f);
    mgr.DestroyInstance(g->uiId, 0u | 1u << 16);
    EXPECT_EQ(g->pDecals[0].usVertexCount, 0u);
    EXPECT_EQ(mgr.ChooseSlot(g), 0);
    // A handle of an older generation, a slot beyond the used ones, an unknown group.
    mgr.DestroyInstance(g->uiId, 1u | 0u << 16);
    mgr.DestroyInstance(g->uiId, 7u | 1u << 16);
    mgr.DestroyInstance(999, h1);
    EXPECT_EQ(g->pDecals[1].usVertexCount, 3u);
    EXPECT_EQ(mgr.FindInstance(g->uiId, h1), &g->pDecals[1]);
}

TEST_F(DecalsTest, CreateInstanceProjectsAndHandsOutGenerations) {
    auto courtyard = DecalCourtyard();
    GROctree* list[1] = {courtyard.get()};
    mgr.SetProjectionOctrees(list, 1);
    const uint32_t group = mgr.CreateGroup(nullptr, 2, 10, 20, false);
    const BUVector3 above(0, 5, 0), floor(0, -1, 0);
    const uint32_t a = mgr.CreateInstance(group, above, floor, 1.0f);
    const uint32_t b = mgr.CreateInstance(group, BUVector3(1, 5, 1), BUVector3(1, -1, 1), 1.0f);
    EXPECT_EQ(a, 0u | 1u << 16);
    EXPECT_EQ(b, 1u | 1u << 16);
    mgr.DestroyInstance(group, a);
    // The third reuses the emptied slot 0 with a new generation; a's handle stays stale.
    const uint32_t c = mgr.CreateInstance(group, above, floor, 1.0f);
    EXPECT_EQ(c, 0u | 2u << 16);
    EXPECT_EQ(mgr.FindInstance(group, a), nullptr);
    struct Case {
        const char* name;
        uint32_t group;
        BUVector3 origin, target;
    };
    const Case refused[] = {
        {"unknown group", 77, above, floor},
        {"origin on the target", group, above, above + BUVector3(0.001f, -0.0005f, 0.0f)},
        {"no geometry there", group, BUVector3(500, 5, 500), BUVector3(500, -1, 500)},
    };
    for (const Case& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(mgr.CreateInstance(r.group, r.origin, r.target, 1.0f), GRDecalsMgrBC::kNoInstance);
    }
    // A group of no slots has none to give (and keeps no projected geometry).
    const uint32_t empty = mgr.CreateGroup(nullptr, 0, 10, 20, false);
    EXPECT_EQ(mgr.CreateInstance(empty, above, floor, 1.0f), GRDecalsMgrBC::kNoInstance);
    EXPECT_EQ(mgr.GetBestSlotForDecal(mgr.FindGroup(empty)), -1);
    mgr.DestroyGroup(group);
    EXPECT_EQ(mgr.FindGroup(group), nullptr);
    EXPECT_NE(mgr.FindGroup(empty), nullptr);
}

TEST_F(DecalsTest, DerivedUpIsTheSmallestAxisMadePerpendicular) {
    struct Case {
        const char* name;
        BUVector3 d, up;
    };
    const Case cases[] = {
        {"straight along z", {0, 0, 5}, {0, 1, 0}},
        {"straight along x", {3, 0, 0}, {0, 0, 1}},
        {"straight down", {0, -6, 0}, {0, 0, 1}},
        {"x and y tie goes to y", {0, 0, 0.5f}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BUVector3 up = GRDecalsMgr::DeriveUp(c.d);
        EXPECT_NEAR(up.x, c.up.x, 1e-6f);
        EXPECT_NEAR(up.y, c.up.y, 1e-6f);
        EXPECT_NEAR(up.z, c.up.z, 1e-6f);
    }
    const BUVector3 slanted = GRDecalsMgr::DeriveUp(BUVector3(1, -2, 3));
    EXPECT_NEAR(slanted.Dot(BUVector3(1, -2, 3)), 0.0f, 1e-5f);
    EXPECT_NEAR(slanted.Length(), 1.0f, 1e-5f);
}

TEST_F(DecalsTest, DistanceFadeAndBatchesNeverOverflow) {
    GRCamera camera;
    camera.mfFov = 1.5707964f;  // tan(fov / 2) = 1
    camera.mvPosition = BUVector3(0, 0, 0);
    GRDecalsMgrBC::Group* g = FullGroup({10.5f, 15.5f, 20.5f, 30.5f}, {1, 1, 1, 1});
    g->fOpacity = 0.5f;
    struct Case {
        const char* name;
        int slot;
        float alpha;
    };
    const Case fades[] = {
        {"at the fade start: full opacity times the group's", 0, 0.5f},
        {"half way", 1, 0.25f},
        {"at the fade end", 2, 0.0f},
        {"beyond the fade end", 3, 0.0f},
    };
    for (const Case& c : fades) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(GRDecalsMgrImp::DecalAlpha(*g, g->pDecals[c.slot], &camera), c.alpha, 1e-5f);
    }
    // Two drawn decals of 3 vertices, one too large for the batch, batches of 4: the large one
    // is skipped, each small one gets its own batch.
    g->pDecals[2].Use(BUVector3(11, 0, 0), 0.5f, DecalTriangles(6), 6);
    std::vector<uint32_t> batches;
    GRVertex batch[4];
    GRDecalsMgrImp::CollectBatches(*g, &camera, batch, 4,
                                   [](const GRVertex* v, uint32_t n, void* ctx) {
                                       auto* out = static_cast<std::vector<uint32_t>*>(ctx);
                                       out->push_back(n);
                                       EXPECT_EQ(v[0].uiColour & 0xFFFFFF00u, 0xFFFFFF00u);
                                   },
                                   &batches);
    EXPECT_EQ(batches, (std::vector<uint32_t>{3, 3}));
    batches.clear();
    GRVertex big[16];
    GRDecalsMgrImp::CollectBatches(*g, &camera, big, 16,
                                   [](const GRVertex*, uint32_t n, void* ctx) {
                                       static_cast<std::vector<uint32_t>*>(ctx)->push_back(n);
                                   },
                                   &batches);
    EXPECT_EQ(batches, (std::vector<uint32_t>{12}));
}

// A mark's texture coordinates are its vertices' places across its square: 0 to 1 inside it,
// beyond that range outside it, where the clamped texture's edge (transparent in mark
// textures) covers the rest of the floor triangle. Only the floor takes a mark (the walls are
// too steep), so a mark over the floor's edge ends there.
TEST_F(DecalsTest, TextureCoordinatesFollowThePlaceAcrossTheSquare) {
    auto courtyard = DecalCourtyard();
    GROctree* octrees[1] = {courtyard.get()};
    mgr.SetProjectionOctrees(octrees, 1);
    const uint32_t id = mgr.CreateGroup(nullptr, 4, 10, 20, false);
    GRDecalsMgrBC::Group* g = mgr.FindGroup(id);
    ASSERT_NE(g, nullptr);
    struct Case {
        const char* name;
        BUVector3 at;
        float size;
    };
    const Case cases[] = {
        {"middle of the floor", {0, 0, 0}, 1.0f},
        {"over the floor's east edge", {4.2f, 0, -1}, 1.2f},
        {"over the north-east corner", {4.6f, 0, 4.6f}, 0.8f},
        {"a square larger than the floor", {1, 0, 1}, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = mgr.CreateInstance(id, c.at + BUVector3(0, 3, 0), c.at - BUVector3(0, 1, 0), c.size);
        ASSERT_NE(h, GRDecalsMgrBC::kNoInstance);
        const GRDecal& d = g->pDecals[h & 0xFFFF];
        ASSERT_EQ(d.usVertexCount, 6u) << "the floor's two triangles alone";
        for (uint16_t i = 0; i < d.usVertexCount; ++i) {
            const GRVertex& v = d.pVertices[i];
            EXPECT_FLOAT_EQ(v.afPos[1], 0.0f);
            // Straight down the derived up is +z: u runs along x, v against z.
            EXPECT_NEAR(v.fU, 0.5f + (v.afPos[0] - c.at.x) / (2.0f * c.size), 1e-5f);
            EXPECT_NEAR(v.fV, 0.5f - (v.afPos[2] - c.at.z) / (2.0f * c.size), 1e-5f);
        }
        mgr.DestroyInstance(id, h);
    }
}

}  // namespace
