// Clipping manager, clip object lists and occluders: results against a brute-force
// reference, occluder selection thresholds, list growth and handle bookkeeping.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Tools/Lib/CullScene/CullScene.h"

namespace {

// A clippable object with nothing beyond the base, enough to take a place in a list.
struct Obj : GRClippableObj {};

TEST(GRClipping, ResultsMatchBruteForceOverRandomScenes) {
    struct Case {
        uint32_t seed, spheres, boxes, occluders;
    };
    // The scenes include one without spheres, one without occluders and one with a single
    // occluder, so the empty loops are run as well.
    const Case cases[] = {{1, 500, 500, 8}, {7, 1000, 200, 32}, {42, 50, 900, 1}, {99, 0, 300, 16}, {1234, 700, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        CullScene scene(c.seed, c.spheres, c.boxes, c.occluders);
        for (int frame = 0; frame < 12; ++frame) {
            SCOPED_TRACE(frame);
            scene.Place(frame & 1, 0.01f * float(frame));  // two cameras drift, one stays
            scene.Frame();
            for (uint32_t k = 0; k < CullScene::kCams; ++k) {
                const CullScene::Counts n = scene.Compare(k);
                EXPECT_EQ(n.wrong, 0u) << "camera " << k;
                // An occlusion miss only moves an object from hidden to visible, so the sum must
                // still agree. With 10 visible and 5 hidden in the reference, one miss gives 11 +
                // 4 = 15. A different sum means that the view test itself lost or added an object.
                EXPECT_EQ(n.visible + n.hidden, n.refVisible + n.refHidden) << "camera " << k;
            }
        }
    }
}

// Objects without a hint get a full occlusion test one clip in eight, so an object hidden
// only by occluders selected for fewer than eight clips may still count as visible; one
// hidden by an occluder kept for eight clips or more never does.
TEST(GRClipping, OccludersKeptForEightClipsHideEverythingTheyHide) {
    const uint32_t seeds[] = {5, 17, 2024};
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        CullScene scene(seed, 2000, 1000, 32);
        // Sixteen clips are two full rounds of the one-in-eight test. Place is not called here,
        // unlike in the test above, so the frames differ only in what the manager has learned.
        for (int frame = 0; frame < 16; ++frame) {
            scene.Frame();
            for (uint32_t k = 0; k < CullScene::kCams; ++k) {
                const CullScene::Counts n = scene.Compare(k);
                EXPECT_EQ(n.wrong, 0u);
                EXPECT_EQ(n.missedOld, 0u) << "camera " << k;
                // Each object hidden in the reference is either found hidden or counted as missed,
                // so none drops out of the comparison.
                EXPECT_EQ(n.hidden + n.missed, n.refHidden);
            }
        }
    }
}

TEST(GRClipping, ObjectOutsideTheCameraMaskGetsNoBitsAndResultsEndWithTerminator) {
    CullScene scene(3, 0, 0, 0);
    Obj o;
    // Mask 4 shares a bit with 0xFF, but 1 & 4 and 2 & 4 are both 0, so just camera 2 may see the
    // object.
    o.SetRenderCamMask(4);  // camera 0 has mask 1, camera 1 mask 2, camera 2 mask 0xFF
    ASSERT_TRUE(scene.mgr->RegisterObj(kClipList_3dObjs, &o));
    // The sphere is written through the clip entry, so the object has to be registered first.
    o.GetClipEntry()->mSphere = BUSphere(BUVector3(0, 0, 0), 1.0f);
    scene.Frame();
    // The visibility bits go by the camera's current index, not by its handle, and compaction can
    // change that index.
    const uint32_t idx0 = scene.mgr->GetClipCam(scene.handles[0])->muiIndex;
    const uint32_t idx2 = scene.mgr->GetClipCam(scene.handles[2])->muiIndex;
    // A camera owns two bits, at its index and 16 above it. For index 0 the mask is 0x10001, and
    // neither bit may be set.
    EXPECT_EQ(o.GetClipEntry()->uiVisibility & (1u << idx0 | 1u << (16 + idx0)), 0u);
    EXPECT_NE(o.GetClipEntry()->uiVisibility & (1u << idx2), 0u);
    uint32_t n = 99;
    const GRObjClipResult* r = scene.mgr->GetVisible3dObjs(scene.handles[0], &n);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(n, 0u);
    // An empty result is still an array: its first entry is the terminator, with a null object and
    // distance -1.
    EXPECT_EQ(r[0].pObj, nullptr);
    EXPECT_EQ(r[0].fDistance, -1.0f);
    r = scene.mgr->GetVisible3dObjs(scene.handles[2], &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(r[0].pObj, &o);
    // The distance runs to the sphere's surface and is scaled by the field of view. A camera 10
    // away with 90 degrees would give (10 - 1) x tan(45 degrees) = 9.
    EXPECT_FLOAT_EQ(r[0].fDistance, (scene.cams[2].mvPosition.Length() - 1.0f) * std::tan(scene.cams[2].mfFov * 0.5f));
    // Only main cameras (0 and 1) feed the distances; camera 1 has mask 2 and camera 0 mask 1.
    EXPECT_EQ(o.GetClipEntry()->afDistances[0], FLT_MAX);
    EXPECT_EQ(o.GetClipEntry()->afDistances[1], FLT_MAX);
    // The scene outlives the object, so the object leaves the list before its storage goes.
    scene.mgr->UnregisterObj(kClipList_3dObjs, &o);
}

TEST(GRClipping, ListGrowsBy64ThenAnEighthAndShrinksWithCompaction) {
    auto mgr = std::make_unique<GRClippingMgrBC>();
    GRClipObjList& list = mgr->GetList(kClipList_Foliage);
    std::vector<std::unique_ptr<Obj>> objs;
    struct Step {
        uint32_t count, capacity;
    };
    // Growth is 64 or an eighth of the capacity, whichever is larger. Up to 512 that is 64; then
    // 576 + 72 = 648 and 648 + 81 = 729. The counts sit on both sides of each limit.
    const Step steps[] = {{1, 64}, {64, 64}, {65, 128}, {129, 192}, {513, 576}, {577, 648}, {649, 729}};
    for (const Step& s : steps) {
        while (objs.size() < s.count) {
            objs.push_back(std::make_unique<Obj>());
            ASSERT_TRUE(list.Register(objs.back().get()));
        }
        EXPECT_EQ(list.GetCapacity(), s.capacity) << s.count;
    }
    // Remove from the front until count + 64 <= capacity / 2: the list compacts.
    size_t removed = 0;
    while (list.GetCapacity() == 729) list.Unregister(objs[removed++].get());
    EXPECT_EQ(list.GetCapacity(), list.GetCount() + 64);
    // Equal values mean that no free slots are left between the entries.
    EXPECT_EQ(list.GetHighWater(), list.GetCount());
    for (size_t i = removed; i < objs.size(); ++i) {
        // Compaction keeps the order: survivor i moves down by the number removed. The object's
        // slot and the entry's back pointer must change together, or a later Unregister would hit
        // the wrong entry.
        ASSERT_EQ(objs[i]->GetClipSlot(), i - removed);
        ASSERT_EQ(list.GetEntry(uint32_t(i - removed))->pObj, objs[i].get());
    }
    // The objects are destroyed before the manager, so the list must be emptied first.
    for (size_t i = removed; i < objs.size(); ++i) list.Unregister(objs[i].get());
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(GRClipping, HintBytesWidenWithCamerasAndKeepEntries) {
    auto mgr = std::make_unique<GRClippingMgrBC>();
    Obj a, b;
    mgr->RegisterObj(kClipList_3dObjs, &a);
    mgr->RegisterObj(kClipList_3dObjs, &b);
    // Distinct values in the second entry show whether widening the hints carries the entries over
    // intact.
    b.GetClipEntry()->mSphere = BUSphere(BUVector3(1, 2, 3), 4.0f);
    uint32_t h[5];
    for (uint32_t& x : h) x = mgr->AllocClipCam();
    GRClipObjList& list = mgr->GetList(kClipList_3dObjs);
    // Five cameras need more than four hint bytes for each object, and the width becomes 8.
    EXPECT_EQ(list.GetHintWidth(), 8u);
    EXPECT_EQ(b.GetClipEntry()->mSphere.radius, 4.0f);
    // With five cameras, byte 6 belongs to none of them and must hold 255 after widening.
    EXPECT_EQ(list.GetHints(b.GetClipSlot())[6], 255);
    for (uint32_t x : h) mgr->FreeClipCam(x);
    mgr->UnregisterObj(kClipList_3dObjs, &a);
    mgr->UnregisterObj(kClipList_3dObjs, &b);
}

TEST(GRClipping, ClipCameraHandlesFailSafelyBeyond64AndCompactionMovesIndices) {
    auto mgr = std::make_unique<GRClippingMgrBC>();
    uint32_t h[64];
    for (uint32_t& x : h) {
        x = mgr->AllocClipCam();
        // 0 is the failure value, so no valid handle may equal it.
        ASSERT_NE(x, 0u);
    }
    EXPECT_EQ(mgr->AllocClipCam(), 0u) << "the 65th clip camera is refused";
    // Frees 61 cameras and then the first, which leaves h[1] and h[2] with a hole at index 0.
    for (uint32_t i = 3; i < 64; ++i) mgr->FreeClipCam(h[i]);
    mgr->FreeClipCam(h[0]);
    mgr->FreeClipCam(h[0]);  // stale: nothing
    // Had the second free of h[0] counted, this would be 1.
    EXPECT_EQ(mgr->GetClipCamCount(), 2u);
    // Freed indices are closed up during the clip, so code must read muiIndex again after it.
    mgr->ClipObjs();
    EXPECT_EQ(mgr->GetClipCam(h[2])->muiIndex, 0u) << "the camera at index 2 moves down to 0";
    // The hole is filled from the end instead of by shifting, so the camera at index 1 stays where
    // it is.
    EXPECT_EQ(mgr->GetClipCam(h[1])->muiIndex, 1u);
    // Index 0 is in use again, by h[2], but the old handle must not reach that camera.
    EXPECT_EQ(mgr->GetClipCam(h[0]), nullptr);
}

TEST(GRClipping, SimpleSpheresByHandle) {
    auto mgr = std::make_unique<GRClippingMgrBC>();
    std::vector<ClippableSphereHandle> handles;
    for (uint32_t i = 0; i < GRClippingMgrBC::kMaxSpheres; ++i) {
        handles.push_back(mgr->RegisterSimpleSphere(BUVector3(float(i), 0, 0), 1.0f));
        ASSERT_NE(handles.back(), 0u);
    }
    // Taken with all handles in use, to compare after the refused registration and after the
    // removal.
    const uint32_t listed = mgr->GetList(kClipList_Spheres).GetCount();
    EXPECT_EQ(mgr->RegisterSimpleSphere(BUVector3(0, 0, 0), 1.0f), 0u);
    EXPECT_EQ(mgr->GetList(kClipList_Spheres).GetCount(), listed) << "no sphere registered without a handle";
    GRSimpleClippableSphere* s = mgr->GetSimpleSphere(handles[5]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetClipEntry()->mSphere.center.x, 5.0f);
    EXPECT_EQ(s->GetClipEntry()->afDistances[1], FLT_MAX);
    mgr->UnregisterSimpleSphere(handles[5]);
    // The handle is stale by now. The count below falls by one in total, so the repeat removed
    // nothing.
    mgr->UnregisterSimpleSphere(handles[5]);
    EXPECT_EQ(mgr->GetSimpleSphere(handles[5]), nullptr);
    EXPECT_EQ(mgr->GetList(kClipList_Spheres).GetCount(), listed - 1);
    const ClippableSphereHandle again = mgr->RegisterSimpleSphere(BUVector3(0, 0, 0), 1.0f);
    // The upper 16 bits name the slot and the lower 16 its generation. The freed slot is used
    // again, and the new generation keeps the old handle from matching.
    EXPECT_EQ(again >> 16, handles[5] >> 16);
    EXPECT_EQ(again & 0xFFFF, 2u) << "the slot's generation grew";
}

TEST(GRClipping, EnvMapsAreBoundedAndNotDuplicated) {
    auto mgr = std::make_unique<GRClippingMgrBC>();
    // Only the addresses serve as keys; the integers are never given a value.
    int octrees[33];
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(mgr->RegisterEnvMap(&octrees[i]));
    EXPECT_FALSE(mgr->RegisterEnvMap(&octrees[32]));
    mgr->UnregisterEnvMap(&octrees[3]);
    // A place is free at this point, so the refusal can only come from the duplicate. The next
    // call then takes that place.
    EXPECT_FALSE(mgr->RegisterEnvMap(&octrees[4]));
    EXPECT_TRUE(mgr->RegisterEnvMap(&octrees[32]));
    EXPECT_EQ(mgr->GetEnvMapCount(), 32u);
}

// ---- occluders ----

CMOcclusionPrim QuadAt(float z, float half, uint16_t flags) {
    // The normal points along -z, back to a camera at the origin, so the quad is seen face on.
    CMOcclusionPrim p = CullScene::Quad(BUVector3(0, 0, z), BUVector3(0, 0, -1), half);
    p.usFlags = flags;
    return p;
}

// A clip camera at the origin looking along +z, fov 90 degrees, aspect 1.
void LookAlongZ(GRClipCam& cam, uint32_t flags) {
    GRCameraBC c;
    BUMatrix m;
    m.SetIdentity();
    c.SetViewMatrix(m, true);
    // The angle is pi / 2 and tan(45 degrees) = 1, so at depth z the view reaches from -z to z on
    // both axes. The coverage numbers in the tests below rest on this.
    c.SetPerspectiveProjection(1.5707964f, 1.0f, 1.0f, 100.0f);
    GRCameraMgr::FillClipCam(c, cam);
    cam.muiOcclusionFlags = flags;
}

TEST(GROccluders, ClipVerticesAgainstTheNearPlane) {
    GROccluder o;
    o.mPrim = CullScene::Quad(BUVector3(0, 0, 2), BUVector3(1, 0, -1), 2.0f);
    GRClipCam cam;
    LookAlongZ(cam, 1);
    BUVector3 pts[8];
    // The quad is tilted about y: its corner nearest the camera lies in front of z = 1.
    o.mPrim = CullScene::Quad(BUVector3(0, 0, 1.5f), BUVector3(0.6f, 0.6f, -1), 1.0f);
    // Cutting off one corner removes one vertex and adds two on the near plane: 4 - 1 + 2 = 5. The
    // point buffer therefore needs more room than the quad's four vertices.
    EXPECT_EQ(o.ClipVertices(pts, cam.maPlanes[1]), 5u) << "one corner cut off gives five points";
    // Five points give five edge planes: six in all, none lost.
    GRPrecalcOccluder pre;
    ASSERT_TRUE(cam.PrecalcOccluder(pre, &o.mPrim, pts, 5));
    EXPECT_EQ(pre.uiPlaneCount, 6u);
    o.mPrim = QuadAt(0.5f, 2.0f, 1);
    EXPECT_EQ(o.ClipVertices(pts, cam.maPlanes[1]), 0u) << "wholly behind the near plane";
    o.mPrim = QuadAt(5.0f, 2.0f, 1);
    // The quad lies wholly beyond z = 1, so its four vertices all stay.
    EXPECT_EQ(o.ClipVertices(pts, cam.maPlanes[1]), 4u);
}

TEST(GROccluders, CoverageThresholdTrianglesAndEdgeOn) {
    GRClipCam cam;
    LookAlongZ(cam, 1);
    // At z = 10 the screen spans +-10: a quad of half size h covers (h / 10)^2.
    struct Case {
        float half;
        uint16_t count;
        float coverage;
    };
    // A half size of 20 would give 4 and is limited to 1. With three vertices the expected value
    // is 0.7 of the quad's: 0.25 x 0.7 = 0.175.
    const Case cases[] = {{1.0f, 4, 0.01f}, {10.0f, 4, 1.0f}, {20.0f, 4, 1.0f}, {5.0f, 4, 0.25f}, {5.0f, 3, 0.175f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        CMOcclusionPrim p = QuadAt(10.0f, c.half, 1);
        p.usVertexCount = c.count;
        EXPECT_NEAR(cam.ComputeScreenCoverage(p.avVertices, c.count), c.coverage, 1e-5f);
    }
    GRPrecalcOccluder out;
    CMOcclusionPrim edge = CullScene::Quad(BUVector3(0, 0, 10), BUVector3(1, 0, 0), 3.0f);
    EXPECT_FALSE(cam.PrecalcOccluder(out, &edge, edge.avVertices, 4)) << "a plane through the eye is edge-on";
    CMOcclusionPrim face = QuadAt(10.0f, 3.0f, 1);
    ASSERT_TRUE(cam.PrecalcOccluder(out, &face, face.avVertices, 4));
    // Four edge planes through the eye and the quad's own plane.
    EXPECT_EQ(out.uiPlaneCount, 5u);
    // A point behind the quad's middle is behind all planes; one beside it is not.
    auto behind = [&](const BUVector3& p) {
        for (uint32_t i = 0; i < out.uiPlaneCount; ++i)
            if (out.aPlanes[i].normal.Dot(p) + out.aPlanes[i].d > 0.0f) return false;
        return true;
    };
    // Half size 3 at z = 10 casts a shadow of half size 6 at z = 20. The middle is inside it and x
    // = 10 is outside, while the point at z = 5 lies in front of the quad.
    EXPECT_TRUE(behind(BUVector3(0, 0, 20)));
    EXPECT_FALSE(behind(BUVector3(0, 0, 5)));
    EXPECT_FALSE(behind(BUVector3(10, 0, 20)));
}

TEST(GROccluders, SelectionByCoverageFlagsAndMask) {
    struct Case {
        float half;
        uint16_t flags;
        uint32_t camFlags;
        uint32_t mask;
        int selected;
    };
    // Coverage (h / 10)^2: 1.4142 gives exactly 0.02 (kept), 1.3 below it.
    const Case cases[] = {{1.4143f, 1, 1, 1, 1}, {1.3f, 1, 1, 1, 0}, {5.0f, 1, 0, 1, 0}, {5.0f, 2, 1, 1, 0},
                          {5.0f, 2, 0, 1, 1},    {5.0f, 8, 0, 1, 1}, {5.0f, 1, 1, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.half << " flags " << c.flags << " camera " << c.camFlags);
        GROccluderList list;
        // After the primitive come the owner's id, the camera mask and the index within the owner;
        // removal goes by id and index.
        list.AddOccluder(QuadAt(10.0f, c.half, c.flags), 1, 1, 0);
        GRClipCam cam;
        LookAlongZ(cam, c.camFlags);
        cam.muiRenderCamMask = c.mask;
        cam.SelectOccluders(list);
        EXPECT_EQ(cam.miSelectedCount, c.selected);
    }
}

TEST(GROccluders, EfficiencyKeepsOnlyOccludersAboveThreshold) {
    GROccluderList list;
    // The quads recede, so coverage falls from 0.25 through about 0.21 to 0.17, all well above the
    // 0.02 limit.
    for (uint32_t i = 0; i < 3; ++i) list.AddOccluder(QuadAt(10.0f + float(i), 5.0f, 1), 1, 1, i);
    GRClipCam cam;
    LookAlongZ(cam, 1);
    cam.SelectOccluders(list);
    ASSERT_EQ(cam.miSelectedCount, 3);
    // 1,000 tests: threshold 31. Ages are 1: objects x 8.
    cam.muiObjTests = 1000;
    cam.mpSelected[0].uiObjsHidden = 4;  // 32: kept
    cam.mpSelected[1].uiObjsHidden = 3;  // 24: dropped
    // Environment items count once, not eight times, so 31 just meets the threshold: an equal
    // score is kept.
    cam.mpSelected[2].uiEnvHidden = 31;  // 31: kept
    cam.muiCursor = 0;
    cam.SelectOccluders(list);
    // The table maps old positions to new ones, with 255 for a dropped occluder. The third moves
    // up to position 1.
    EXPECT_EQ(cam.maRemap[0], 0);
    EXPECT_EQ(cam.maRemap[1], 255);
    EXPECT_EQ(cam.maRemap[2], 1);
    ASSERT_EQ(cam.miSelectedCount, 3) << "the dropped one comes back as a new candidate";
    // A kept occluder grows older by one with each selection, while the one that comes back starts
    // again at 1.
    EXPECT_EQ(cam.mpSelected[0].uiAge, 2u);
    EXPECT_EQ(cam.mpSelected[2].uiAge, 1u);
}

TEST(GROccluders, ListRemoveAndDefrag) {
    GROccluderList list;
    const CMOcclusionPrim p = QuadAt(10.0f, 1.0f, 1);
    for (uint32_t i = 0; i < 4; ++i) list.AddOccluder(p, 7, 1, i);
    list.AddOccluder(p, 8, 1, 0);
    EXPECT_EQ(list.RemoveOccluder(7, 3), 1u);
    EXPECT_EQ(list.RemoveOccluder(7, 3), 0u);
    // An index of all ones matches each index of the owner. Owner 8 keeps its occluder.
    EXPECT_EQ(list.RemoveOccluder(7, 0xFFFFFFFFu), 3u);
    EXPECT_EQ(list.GetCount(), 1u);
    GROccluderList b;
    for (uint32_t i = 0; i < 4; ++i) b.AddOccluder(p, 1, 1, i);
    b.RemoveOccluder(1, 0);
    b.RemoveOccluder(1, 1);
    b.Defrag();
    // Holes are filled from the end: the last entry, 3, goes to slot 0, then 2 to slot 1. The
    // order is not kept, so slot numbers must not be held across Defrag.
    EXPECT_EQ(b.GetSlot(0).uiIndex, 3u);
    EXPECT_EQ(b.GetSlot(1).uiIndex, 2u);
    EXPECT_EQ(b.GetHighWater(), 2u);
    // All ones is the failure value. 2 + 40 = 42 occluders pass the capacity of 40, and 40 + 10 =
    // 50.
    for (uint32_t i = 0; i < 40; ++i) EXPECT_NE(b.AddOccluder(p, 2, 1, i), 0xFFFFFFFFu);
    EXPECT_EQ(b.GetCapacity(), 50u) << "32, then 8 more, then a quarter";
}

TEST(GROccluders, ReadFromBytes) {
    uint8_t bytes[68] = {};
    // Twelve floats hold the four vertices, three the normal and one the distance, 64 bytes in
    // all. The vertex count follows at byte 64 and the flags at byte 66.
    const float v[16] = {0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5, 0, 0, 1, -5};
    std::memcpy(bytes, v, sizeof(v));
    bytes[64] = 4;
    bytes[66] = 0x13;
    CMOcclusionPrim p;
    ASSERT_TRUE(CMReadOcclusionPrim(bytes, 68, p));
    EXPECT_EQ(p.avVertices[2].y, 1.0f);
    EXPECT_EQ(p.fDistance, -5.0f);
    // Bit 0x10 is cleared on reading: 0x13 becomes 0x03.
    EXPECT_EQ(p.usFlags, 0x3) << "the registration flag never comes from data";
    EXPECT_FALSE(CMReadOcclusionPrim(bytes, 67, p));
    bytes[64] = 5;
    EXPECT_FALSE(CMReadOcclusionPrim(bytes, 68, p));
    // The count is valid again, so the next refusal can come only from the distance, the float at
    // byte 60.
    bytes[64] = 3;
    const uint32_t nan = 0x7FC00000u;
    std::memcpy(bytes + 60, &nan, 4);
    EXPECT_FALSE(CMReadOcclusionPrim(bytes, 68, p));
}

TEST(GROccluders, EnvironmentPartRegistersEachPrimitiveOnce) {
    auto mgr = std::make_unique<GRClippingMgrBC>();
    uint8_t part[3 * 68] = {};
    for (int i = 0; i < 3; ++i) {
        // The distances -5, -6 and -7 tell the three primitives apart.
        const float v[16] = {0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5, 0, 0, 1, float(-5 - i)};
        std::memcpy(part + 68 * i, v, sizeof(v));
        part[68 * i + 64] = 4;
        part[68 * i + 66] = 1;
    }
    struct Case {
        uint32_t size;
        int32_t added;
        uint32_t count;
    };
    // The steps share one manager. The first 68 bytes add one primitive, and the full part then
    // adds just the two others. 100 is no multiple of 68 and gives -1, while an empty part adds 0.
    const Case cases[] = {{68, 1, 1}, {3 * 68, 2, 3}, {3 * 68, 0, 3}, {100, -1, 3}, {0, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(mgr->RegisterOccluderPart(9, part, c.size, 1), c.added);
        EXPECT_EQ(mgr->GetOccluders().GetCount(), c.count);
    }
    EXPECT_EQ(mgr->GetOccluders().GetSlot(2).mPrim.fDistance, -7.0f);
    part[64] = 9;  // an invalid vertex count refuses the whole part
    EXPECT_EQ(mgr->RegisterOccluderPart(10, part, 3 * 68, 1), -1);
    // All three primitives of part 9 are still there, so the refused part did not disturb them.
    EXPECT_EQ(mgr->UnregisterOccluder(9, 0xFFFFFFFFu), 3u);
}

}  // namespace

namespace {

TEST(GRClipping, SphereIsValidOnceAMainCameraClippedIt) {
    CullScene scene(8, 0, 0, 0);
    const ClippableSphereHandle h = scene.mgr->RegisterSimpleSphere(BUVector3(0, 0, 0), 2.0f);
    GRSimpleClippableSphere* s = scene.mgr->GetSimpleSphere(h);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetClipEntry()->afDistances[1], FLT_MAX);
    s->SetRenderCamMask(4);  // only the third camera, which is not a main camera
    scene.Frame();
    EXPECT_EQ(s->GetClipEntry()->afDistances[1], FLT_MAX) << "no main camera shares a mask bit";
    s->SetRenderCamMask(2);
    scene.Frame();
    // Mask 2 reaches camera 1 alone among the main cameras, so the expected value uses its
    // position and angle.
    const float expected = (scene.cams[1].mvPosition.Length() - 2.0f) * std::tan(scene.cams[1].mfFov * 0.5f);
    EXPECT_FLOAT_EQ(s->GetClipEntry()->afDistances[1], expected);
    EXPECT_FLOAT_EQ(s->GetClipEntry()->afDistances[0], expected) << "and it saw the sphere";
    scene.mgr->UnregisterSimpleSphere(h);
}

}  // namespace
