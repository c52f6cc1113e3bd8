// Environment clip records: camera masks, fully inside nodes listed untested, crossing nodes'
// items tested once, occluders per kind, and the packed result storage.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/GRClipEnv.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GROctreeProjection.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace {

// Writes the fixture to bytes and parses them from offset 12. The writer dies on return, so the
// tests hold only if the octree keeps no pointer into its bytes. A failed parse is reported but
// the octree is still returned, because ASSERT_TRUE cannot be used in a function that returns a
// value.
std::unique_ptr<GROctree> Load(const tools::PakOctree& o) {
    tools::PakWriter w;
    tools::WriteOctree(w, o);
    const std::vector<uint8_t>& d = w.Data();
    auto t = std::make_unique<GROctree>(0);
    EXPECT_TRUE(t->Parse(d.data() + 12, uint32_t(d.size() - 12)));
    return t;
}

// A camera box: inside where lo <= p <= hi on every axis (planes face outwards).
GRPrecalcClipCam Camera(BUVector3 lo, BUVector3 hi, uint32_t mask = 1) {
    GRPrecalcClipCam c{};
    // A point is inside a plane when normal.p + d <= 0. With hi.x = 6 this gives x - 6 <= 0; the
    // opposite plane with lo.x = -6 gives -x - 6 <= 0, so x = -5 yields -1 and is inside.
    c.aPlanes[0] = BUPlane(BUVector3(1, 0, 0), -hi.x);
    c.aPlanes[1] = BUPlane(BUVector3(-1, 0, 0), lo.x);
    c.aPlanes[2] = BUPlane(BUVector3(0, 1, 0), -hi.y);
    c.aPlanes[3] = BUPlane(BUVector3(0, -1, 0), lo.y);
    c.aPlanes[4] = BUPlane(BUVector3(0, 0, 1), -hi.z);
    c.aPlanes[5] = BUPlane(BUVector3(0, 0, -1), lo.z);
    c.uiPlaneCount = 6;
    c.uiMatchMask = mask;
    return c;
}

TEST(GRClipEnv, CamerasMasksAndStorage) {
    auto t = Load(tools::MakeCourtyardOctree());
    GRClipEnv env(t.get());
    env.uiRenderCamMask = 1;
    // All three cameras go through one Clip call, and their results are read back by position in
    // this array. The first two share a box and differ in mask alone, so only the mask can explain
    // their different counts.
    const GRPrecalcClipCam cams[3] = {Camera({-100, -100, -100}, {100, 100, 100}, 2),
                                      Camera({-100, -100, -100}, {100, 100, 100}, 1),
                                      Camera({50, 50, 50}, {60, 60, 60}, 1)};
    GRClipOcclusionStats stats[3] = {};
    env.Clip(cams, 3, stats);
    // A starting value other than 0 shows that the getter writes the count even when nothing is
    // visible.
    uint32_t n = 99;
    const GROctreePrim* const* m = env.GetVisibleMeshes(0, &n);
    EXPECT_EQ(n, 0u) << "the camera's mask does not meet the octree's";
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[0], nullptr);
    m = env.GetVisibleMeshes(1, &n);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(m[6], nullptr);
    const GROctreeObjInstance* const* in = env.GetVisibleInstances(1, &n);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(in[0], &t->GetInstances()[0]);
    EXPECT_EQ(in[4], nullptr);
    env.GetVisibleMeshes(2, &n);
    EXPECT_EQ(n, 0u) << "the camera looks away from the courtyard";
    // The 6 meshes and 4 instances of camera 1 plus a null terminator for both lists of the three
    // cameras make 16 entries: 16 x 4 = 64, and 64 + 1024 = 1088.
    EXPECT_EQ(env.GetStorageCapacity(), 1088u) << "(10 + 6) x 4 bytes needed, 1 KiB spare";
    EXPECT_EQ(env.GetResultCapacity(), 8u);
    // Ten is the 6 meshes plus the 4 instances listed for the same camera.
    EXPECT_EQ(stats[1].uiTests, 10u);
}

TEST(GRClipEnv, InsideNodesUntestedCrossingItemsOnce) {
    // The description is changed before Load writes it out, so the parser itself sees the
    // displaced wall. If the wall were tested on its own box it would be dropped, and the west
    // case would count 4 meshes instead of 5.
    tools::PakOctree o = tools::MakeCourtyardOctree();
    // The west wall's own box lies far away, but its node is wholly inside the view.
    o.prims[4].w[0] = 0xC2480000u;  // -50.0f
    auto t = Load(o);
    // One record serves both cases, so the second Clip has to replace the first one's results, not
    // add to them.
    GRClipEnv env(t.get());
    struct Case {
        const char* name;
        GRPrecalcClipCam cam;
        uint32_t meshes, instances;
    };
    const Case cases[] = {
        // x from -6 to 0.5: the west node (x -5 to 0) wholly inside, its items untested; the
        // east node crosses: its wall and pillars are outside.
        {"west half", Camera({-6, -1, -6}, {0.5f, 3, 6}), 5, 2},
        // Only x from 4.5: floor, north, south and east walls; the east pillars.
        {"east strip", Camera({4.5f, -1, -6}, {6, 3, 6}), 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRClipOcclusionStats stats{};
        env.Clip(&c.cam, 1, &stats);
        uint32_t n = 0;
        const GROctreePrim* const* m = env.GetVisibleMeshes(0, &n);
        EXPECT_EQ(n, c.meshes);
        for (uint32_t i = 0; i < n; ++i) {
            // The count alone would still match if one mesh were listed twice and another lost, so
            // each pointer is compared with those before it.
            for (uint32_t j = 0; j < i; ++j) EXPECT_NE(m[i], m[j]) << "listed once";
        }
        env.GetVisibleInstances(0, &n);
        EXPECT_EQ(n, c.instances);
    }
}

TEST(GRClipEnv, OccludersByKind) {
    auto t = Load(tools::MakeCourtyardOctree());
    GRClipEnv env(t.get());
    // One occluder hiding everything with y below 10.
    GRPrecalcOccluder occ{};
    occ.uiPlaneCount = 1;
    // The plane gives y - 10, which is negative for y = 3, and a point behind every plane of an
    // occluder is hidden.
    occ.aPlanes[0] = BUPlane(BUVector3(0, 1, 0), -10);
    struct Case {
        uint16_t flags;
        // With camera flag 1 the occluder hides both kinds even without flags of its own. With 0
        // its own flags choose the kind, and without flags it hides nothing.
        uint32_t cameraFlags;
        uint32_t meshes, instances;
    };
    const Case cases[] = {
        {0, 1, 0, 0},
        {0, 0, 6, 4},
        {CMOcclusionPrim::kFlag_EnvMesh, 0, 0, 4},
        {CMOcclusionPrim::kFlag_EnvInst, 0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        occ.usFlags = c.flags;
        GRPrecalcClipCam cam = Camera({-100, -100, -100}, {100, 100, 100});
        // The camera holds a pointer to the occluder, not a copy, so occ must live and keep its
        // flags until Clip returns.
        cam.pOccluders = &occ;
        cam.ucOccluderCount = 1;
        cam.uiOcclusionFlags = c.cameraFlags;
        GRClipOcclusionStats stats{};
        env.Clip(&cam, 1, &stats);
        uint32_t m = 0, i = 0;
        env.GetVisibleMeshes(0, &m);
        env.GetVisibleInstances(0, &i);
        EXPECT_EQ(m, c.meshes);
        EXPECT_EQ(i, c.instances);
        // For the mesh flag this is 10 - 0 - 4 = 6 hidden items.
        EXPECT_EQ(stats.auiHidden[0], 10 - c.meshes - c.instances);
        // The tests number ten even in the case where the occluder hides neither kind.
        EXPECT_EQ(stats.uiTests, 10u);
    }
}

}  // namespace

namespace {

// Registered with the clipping manager, the octree is clipped with the cameras' records.
TEST(GRClipEnv, ClippingManagerKeepsTheRecords) {
    auto t = Load(tools::MakeCourtyardOctree());
    GRClippingMgrBC mgr;
    EXPECT_TRUE(mgr.RegisterEnvOctree(t.get()));
    EXPECT_FALSE(mgr.RegisterEnvOctree(t.get())) << "already there";
    EXPECT_EQ(mgr.GetEnvMapCount(), 1u);
    uint32_t n = 7;
    // A null octree is no key to a record: the result is null and the count is set to 0.
    EXPECT_EQ(mgr.GetVisibleEnvMeshes(0, nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
    mgr.ClipObjs();  // no camera: empty results
    // The manager is only lent the octree; t still owns it after this call.
    mgr.UnregisterEnvMap(t.get());
    EXPECT_EQ(mgr.GetEnvMapCount(), 0u);
    EXPECT_EQ(mgr.GetVisibleEnvMeshes(0, t.get(), &n), nullptr);
}

}  // namespace

namespace {

// Counts the leaves that a tree query reports. The count of 2 below shows that returning 1 lets
// the walk go on to the next leaf.
struct CountLeaves : BUDynCollideCallback<GROctree> {
    int Process(const BUDbvtNode<GROctree>*) override {
        ++n;
        return 1;
    }
    int n = 0;
};

// The graphics manager's list and tree of octrees.
TEST(GRClipEnv, GraphicsManagerListAndTree) {
    auto a = Load(tools::MakeCourtyardOctree());
    auto b = Load(tools::MakeCourtyardOctree());
    // Runs before any octree is registered with the graphics manager; the animation test below
    // keeps the same order.
    BUDbvtNodePool::StaticInit();
    GRGraphicsMgrBase mgr;
    EXPECT_TRUE(mgr.RegisterOctree(a.get()));
    EXPECT_TRUE(mgr.RegisterOctree(b.get()));
    EXPECT_TRUE(mgr.RegisterOctree(b.get())) << "already there: unchanged";
    // New octrees go to the head of the list, so the order is b, then a.
    EXPECT_EQ(mgr.GetOctreeList(), b.get());
    EXPECT_EQ(b->pNextOctree, a.get());
    CountLeaves count;
    mgr.GetOctreeTree().Collide(BUAABB(BUVector3(-1, 0, -1), BUVector3(1, 1, 1)), count);
    // Both octrees cover the same space and both are found. The repeated registration of b added
    // no second leaf, or this would be 3.
    EXPECT_EQ(count.n, 2);
    mgr.UnregisterOctree(b.get());
    // A second removal must change nothing: a stays in the list and in the tree.
    mgr.UnregisterOctree(b.get());
    EXPECT_EQ(mgr.GetOctreeList(), a.get());
    EXPECT_EQ(b->pTreeLeaf, nullptr);
    // The counter adds up over queries, so it is cleared before the next one.
    count.n = 0;
    mgr.GetOctreeTree().Collide(BUAABB(BUVector3(-1, 0, -1), BUVector3(1, 1, 1)), count);
    EXPECT_EQ(count.n, 1);
    // A decal straight down onto the floor finds the octree through the tree: the floor's two
    // triangles; away from every octree box nothing is found and the outputs stay.
    uint16_t vertexCount = 0;
    GRVertex* vertices = nullptr;
    ASSERT_TRUE(mgr.ProjectInOctrees(BUVector3(0, 5, 0), BUVector3(0, -1, 0), BUVector3(0, 0, 1), 5.0f, vertexCount,
                                     vertices, 64, 0x1000000, false));
    EXPECT_EQ(vertexCount, 6u);
    // The projection allocated the array and the caller owns it, to be freed with delete[].
    delete[] vertices;
    vertexCount = 9;
    vertices = nullptr;
    EXPECT_FALSE(mgr.ProjectInOctrees(BUVector3(50, 5, 0), BUVector3(50, -1, 0), BUVector3(0, 0, 1), 1.0f, vertexCount,
                                      vertices, 64, 0x1000000, false));
    EXPECT_EQ(vertexCount, 9u);
    EXPECT_EQ(vertices, nullptr);
    mgr.UnregisterOctree(a.get());
    EXPECT_EQ(mgr.GetOctreeList(), nullptr);
    EXPECT_FALSE(mgr.ProjectInOctrees(BUVector3(0, 5, 0), BUVector3(0, -1, 0), BUVector3(0, 0, 1), 5.0f, vertexCount,
                                      vertices, 64, 0x1000000, false));
}

TEST(GRClipEnv, ScreenZoomRectFromProjection) {
    struct Case {
        const char* name;
        BURect zoom;
        float sx, sy, nearDistance;
        BURect out;
    };
    // The near plane's half width is nearDistance / sx. For the right half it is 1 / 2 = 0.5, so x
    // = (0.5 x 2 - 1) x 0.5 = 0 and width = 0.5 x 2 x 0.5 = 0.5.
    const Case cases[] = {
        {"whole view", BURect(0, 0, 1, 1), 2.0f, 4.0f, 1.0f, BURect(-0.5f, -0.25f, 1.0f, 0.5f)},
        {"right half", BURect(0.5f, 0, 0.5f, 1), 2.0f, 4.0f, 1.0f, BURect(0.0f, -0.25f, 0.5f, 0.5f)},
        {"centre quarter, near 2", BURect(0.25f, 0.25f, 0.5f, 0.5f), 1.0f, 1.0f, 2.0f, BURect(-1.0f, -1.0f, 2.0f, 2.0f)},
    };
    GRGraphicsMgrBase mgr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMatrix p;
        p.SetIdentity();
        p.m[0][0] = c.sx;
        p.m[1][1] = c.sy;
        BURect out;
        mgr.GetScreenZoomRectFromProj(c.zoom, p, c.nearDistance, out);
        // In place: the zoom is read before it is overwritten.
        BURect same = c.zoom;
        mgr.GetScreenZoomRectFromProj(same, p, c.nearDistance, same);
        for (const BURect& r : {out, same}) {
            EXPECT_FLOAT_EQ(r.x, c.out.x);
            EXPECT_FLOAT_EQ(r.y, c.out.y);
            EXPECT_FLOAT_EQ(r.width, c.out.width);
            EXPECT_FLOAT_EQ(r.height, c.out.height);
        }
    }
}

}  // namespace

#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Support/MaterialAnimFixture.h"
#include "Support/PackageTestEnv.h"

namespace {

// The graphics manager's octree update runs an octree's material animations only while its
// package exists and is not paused (whatever the pause bits).
TEST(GRClipEnv, OctreeAnimationsStopWhileTheirPackageIsPaused) {
    constexpr uint32_t kPkg = 11;
    test::PackageTestEnv env(false);
    PKPackage package;
    package.Preload(kPkg, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    auto t = Load(tools::MakeCourtyardOctree());
    t->uiPackage = kPkg;
    // A looping colour channel of 4 s.
    std::unique_ptr<GRMaterialAnimation> anim(
        test::MatPlayMake({{1, 0, {{0.0f, 0, {0xFF000000u}}, {4.0f, 0, {0xFFFFFFFFu}}}}}));
    ASSERT_NE(anim, nullptr);
    t->MaterialAnimPlay(0, 0, anim.get(), 1, 0);
    // Points at the player held by the octree's material, so the loop can read its time after each
    // update.
    const ANMaterialAnim* a = t->GetMaterialInfo(0)->pAnim.get();
    ASSERT_NE(a, nullptr);
    BUDbvtNodePool::StaticInit();
    GRGraphicsMgrBase mgr;
    ASSERT_TRUE(mgr.RegisterOctree(t.get()));
    struct Case {
        const char* name;
        bool listed;
        uint32_t pauseMask;
        float time;  // the player's time after the update
    };
    // The cases run in order on one player, so times add up: just "running" and "resumed" add 0.5
    // each. The total of 1.0 stays below the 4 s loop and never wraps.
    const Case cases[] = {
        {"no package in its slot", false, 0, 0.0f},
        {"running", true, 0, 0.5f},
        {"paused by bit 0", true, 0x1, 0.5f},
        {"paused by bit 4", true, 0x10, 0.5f},
        {"resumed", true, 0, 1.0f},
        {"paused again", true, 0x3, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.Packages().SetPackageSlot(kPkg, c.listed ? &package : nullptr);
        package.Pause(c.pauseMask);
        mgr.UpdateOctrees(0.5f);
        // 0.5 and 1.0 are exact in binary, so an exact comparison is sound.
        EXPECT_EQ(a->GetTime(), c.time);
    }
    mgr.UnregisterOctree(t.get());
    // The package is a local destroyed before env, so its slot is cleared first to leave no
    // dangling pointer there.
    env.Packages().SetPackageSlot(kPkg, nullptr);
}

}  // namespace
