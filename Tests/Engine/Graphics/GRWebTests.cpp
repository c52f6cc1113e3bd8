// Webs: slots, level of detail by camera distance, the collapse of straight runs, strings and
// their point counts, long sample runs, the tube rings and their joints.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRWebMgrBC.h"
#include "Engine/Graphics/3ds/GRRenderWeb.h"

namespace {

// Camera positions the webs measure their distance to. Tests fill this list before calling Update,
// and SetUp empties it, so no test sees the cameras of another.
std::vector<BUVector3> gWebCams;

// Copies at most two positions and returns how many were written. With an empty list it returns 0
// and leaves out untouched, which is how the "no camera" case is made.
unsigned WebTestCams(BUVector3 out[2]) {
    unsigned n = 0;
    for (; n < gWebCams.size() && n < 2; ++n) out[n] = gWebCams[n];
    return n;
}

class WebTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook is a static member shared by all webs, so TearDown has to put the default back.
        // Otherwise webs of later tests would go on reading gWebCams.
        GRWebBC::spfnCameraPositions = &WebTestCams;
        gWebCams.clear();
    }
    void TearDown() override { GRWebBC::spfnCameraPositions = &GRWebBC::DefaultCameraPositions; }
    GRWebMgrBC mgr;
};

// A camera at p looking along -z.
void WebPlaceCamera(GRCamera& c, const BUVector3& p) {
    c.mCameraMatrix.SetIdentity();
    c.mCameraMatrix.SetRow(3, p);
}

struct WebRings {
    std::vector<WebVertex> v;
    std::vector<uint16_t> i;
    uint16_t vc = 0, ic = 0;
};

// Runs GenerateVertices on buffers of known size. On input vc and ic carry the capacities, and
// afterwards they hold the counts actually used, which is what the tests compare. The index
// capacity is computed from mucCurrentLOD and miSampleCount, so both must be set on the web before
// the call. vcap must fit in 16 bits because it is narrowed to uint16_t.
WebRings WebGenerate(GRWebBC& web, const GRCamera& cam, uint32_t vcap = 5000) {
    WebRings r;
    const uint32_t k = GRWebBC::suiWebLOD[web.mucCurrentLOD];
    const uint32_t icap = GRRenderWeb::IndexCapacity(uint32_t(web.miSampleCount), k);
    r.v.resize(vcap);
    r.i.resize(icap);
    r.vc = uint16_t(vcap);
    r.ic = uint16_t(icap);
    web.GenerateVertices(&cam, r.vc, r.v.data(), r.ic, r.i.data());
    return r;
}


TEST_F(WebTest, SlotsAndFreeList) {
    const BUVector3 pts[2] = {BUVector3(0, 0, 0), BUVector3(1, 0, 0)};
    // Slots are handed out in ascending order, so the returned number equals the loop counter. The
    // manager is full after 512 webs and the next request returns -1.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(mgr.AddWeb(2, pts, 0.1f, kInvalidResourceHandle), i);
    EXPECT_EQ(mgr.AddWeb(2, pts, 0.1f, kInvalidResourceHandle), -1);
    mgr.RemoveWeb(7);
    EXPECT_EQ(mgr.GetWeb(7), nullptr);
    // Slot 7 is the only free one in a full manager, so the new web must land there.
    EXPECT_EQ(mgr.AddWeb(2, pts, 0.1f, kInvalidResourceHandle), 7);
    // Numbers outside the table are ignored: the live count stays at 512 after both calls.
    mgr.RemoveWeb(-1);
    mgr.RemoveWeb(600);
    EXPECT_EQ(mgr.GetLiveCount(), 512u);
    GRWebMgrBC other;
    // A web needs at least two points and a point array. Either one lacking gives -1 even though
    // this manager is empty.
    EXPECT_EQ(other.AddWeb(1, pts, 0.1f, 0), -1);
    EXPECT_EQ(other.AddWeb(2, nullptr, 0.1f, 0), -1);
}

TEST_F(WebTest, LevelOfDetailFollowsTheNearestCamera) {
    struct Case {
        const char* name;
        float distance;
        uint8_t lod;
        int interp;
        uint8_t level;
    };
    // The squared distance picks the number of inserted points and a level, and the LOD set on the
    // web caps that level. At 40 units the squared distance is 1600, giving 5 points and level 1,
    // but LOD 0 lowers the level to 0 while the 5 points stay. At 2 units the level is 2 or 4, as
    // the cap allows, with 20 points in both cases.
    const Case cases[] = {
        {"no camera", -1, 4, 2, 0},
        {"d2 above 4000", 64, 4, 2, 0},
        {"d2 1600", 40, 4, 5, 1},
        {"d2 1600, LOD 0", 40, 0, 5, 0},
        {"d2 exactly 1000 stays level 2", std::sqrt(1000.0f), 4, 10, 2},
        {"d2 50", std::sqrt(50.0f), 4, 15, 3},
        {"2 units away, LOD 2", 2, 2, 20, 2},
        {"2 units away, LOD 4", 2, 4, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gWebCams.clear();
        // A negative distance leaves the camera list empty. Otherwise the camera sits straight
        // above the first point, which makes the distance to the nearest web point exactly
        // c.distance.
        if (c.distance >= 0) gWebCams.push_back(BUVector3(0, c.distance, 0));
        const BUVector3 pts[3] = {BUVector3(0, 0, 0), BUVector3(1, 0, 0), BUVector3(2, 0, 0)};
        const int w = mgr.AddWeb(3, pts, 0.1f, 0);
        GRWeb* web = mgr.GetWeb(w);
        web->SetLOD(GRWebLOD_e(c.lod));
        mgr.Update(0.0f);
        EXPECT_EQ(web->miInterp, c.interp);
        EXPECT_EQ(web->mucCurrentLOD, c.level);
        // Three points form two segments, and miInterp samples are inserted in each. With 20
        // inserted the capacity is 3 + 20 * 2 = 43.
        EXPECT_EQ(web->miSampleCapacity, 3 + c.interp * 2);
        mgr.RemoveWeb(w);
    }
}

TEST_F(WebTest, StraightRunsCollapse) {
    gWebCams = {BUVector3(0, 1, 0)};
    const BUVector3 straight[2] = {BUVector3(0, 0, 0), BUVector3(3, 0, 0)};
    GRWeb* web = mgr.GetWeb(mgr.AddWeb(2, straight, 0.1f, 0));
    mgr.Update(0.0f);
    ASSERT_EQ(web->miInterp, 20);
    // Two points and 20 inserted ones would be 22 samples. On a straight line only the first, the
    // one after it and the last remain. The 20 inserted points cut the 3 units into 21 steps, so
    // the second sample lies at 3 / 21, about 0.143.
    ASSERT_EQ(web->miSampleCount, 3);
    EXPECT_FLOAT_EQ(web->mpSamples[0].x, 0.0f);
    EXPECT_NEAR(web->mpSamples[1].x, 3.0f / 21.0f, 1e-5f);
    EXPECT_FLOAT_EQ(web->mpSamples[2].x, 3.0f);
    // A bent web keeps its points.
    const BUVector3 bent[3] = {BUVector3(0, 0, 0), BUVector3(1, 0, 0), BUVector3(1, 1, 0)};
    GRWeb* b = mgr.GetWeb(mgr.AddWeb(3, bent, 0.1f, 0));
    mgr.Update(0.0f);
    EXPECT_GT(b->miSampleCount, 20);
    EXPECT_LE(b->miSampleCount, b->miSampleCapacity);
    EXPECT_TRUE(GRWebBC::CanSkipPosition(&bent[0], &bent[1], &straight[0], &bent[1]));
    // Here the first two points coincide. A segment of no length has no direction to compare, so
    // the position must not be skipped.
    EXPECT_FALSE(GRWebBC::CanSkipPosition(&bent[0], &bent[0], &straight[0], &bent[1]));
}

TEST_F(WebTest, StringsSpreadAndCountTheirPoints) {
    gWebCams = {BUVector3(0, 1, 0)};
    const BUVector3 pts[2] = {BUVector3(0, 0, 0), BUVector3(3, 0, 0)};
    GRWeb* web = mgr.GetWeb(mgr.AddWeb(2, pts, 0.1f, 0));
    web->SetLOD(kWebLOD_4);
    web->SetNbWebStrings(4);
    // Start angles divide the full turn evenly: four strings lie a quarter turn apart, at 0,
    // 1.5708, 3.1416 and 4.7124.
    for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(web->mpStrings[i].mfStartAngle, float(i) * 1.5707964f, 1e-6f);
    mgr.Update(0.0f);
    GRWebStringData& s = web->mpStrings[0];
    EXPECT_FLOAT_EQ(s.mfCurrentDensity, 20.0f);
    // The count is length times density: 3 units at 20 points per unit give 60 points, 3 / 60 =
    // 0.05 apart.
    EXPECT_EQ(s.miBaseCount, 60);
    EXPECT_EQ(s.miSampleCount, 60);
    EXPECT_NEAR((s.mpBase[1] - s.mpBase[0]).x, 0.05f, 1e-4f);
    // Far away the density drops to its floor.
    gWebCams = {BUVector3(0, 100, 0)};
    // Marks the web for recalculation after the camera has moved. The reference s still names the
    // same string, so the checks below read its new values: density 1 over 3 units gives 3 points.
    web->NeedUpdate();
    mgr.Update(0.0f);
    EXPECT_FLOAT_EQ(s.mfCurrentDensity, 1.0f);
    EXPECT_EQ(s.miBaseCount, 3);
}

TEST_F(WebTest, LongSampleRunsKeepStringsInsideTheirTables) {
    // 400 zigzag points with 20 inserted per segment: far more samples than 5,120.
    gWebCams = {BUVector3(0, 1, 0)};
    std::vector<BUVector3> pts;
    // The y value alternates between 0 and 0.1, so the web bends at each inner point and cannot
    // collapse as a whole. The 399 segments with 20 inserted samples allow up to 400 + 7980 = 8380
    // samples.
    for (int i = 0; i < 400; ++i) pts.push_back(BUVector3(float(i) * 0.1f, float(i % 2) * 0.1f, 0));
    GRWeb* web = mgr.GetWeb(mgr.AddWeb(int(pts.size()), pts.data(), 0.01f, 0));
    web->SetLOD(kWebLOD_4);
    web->SetNbWebStrings(2);
    mgr.Update(0.0f);
    ASSERT_GT(web->miSampleCount, 5120);
    EXPECT_GE(web->mpStrings[1].miBaseCount, 2);
    // A base count beyond 5,120 leaves the web without positions.
    std::vector<BUVector3> many(5121, BUVector3(0, 0, 0));
    // 5121 is one more than the limit. The Update that follows has no check of its own; it must
    // simply get through a web whose mpBase is null.
    web->RefreshBasePositions(5121, many.data());
    EXPECT_EQ(web->mpBase, nullptr);
    mgr.Update(0.0f);
}

TEST_F(WebTest, RingsAdaptToTheDistanceAndJoin) {
    GRCamera cam;
    WebPlaceCamera(cam, BUVector3(0, 0, 0));
    GRWeb web;
    // Two samples at level 2 next to the camera: two rings of 8, 8 pairs and the closing pair.
    web.AllocPositions(2);
    web.mucCurrentLOD = kWebLOD_2;
    web.mfWidth = 0.1f;
    web.mpSamples[0] = BUVector3(0.1f, 0, 0);
    web.mpSamples[1] = BUVector3(0.2f, 0, 0);
    web.miSampleCount = 2;
    WebRings r = WebGenerate(web, cam);
    EXPECT_EQ(r.vc, 16u);
    // Two rings of 8 give 16 vertices. The 8 index pairs joining them take 16 entries, and one
    // more pair repeats the first vertex of each ring, 0 and 8, to close the tube.
    EXPECT_EQ(r.ic, 18u);
    EXPECT_EQ(r.i[16], 0u);
    EXPECT_EQ(r.i[17], 8u);
    // One sample: nothing to draw.
    web.miSampleCount = 1;
    EXPECT_EQ(WebGenerate(web, cam).ic, 0u);
    // Three units away at level 4: 32, 31, ... 27, then 27 on.
    GRWeb far;
    far.AllocPositions(10);
    far.mucCurrentLOD = kWebLOD_4;
    far.mfWidth = 0.05f;
    // The ten samples share one place, so the distance is 3 throughout and the ring size changes
    // only from sample to sample. It drops by one vertex per ring until it reaches 27, for a total
    // of 150 + 135 = 285 vertices.
    for (int i = 0; i < 10; ++i) far.mpSamples[i] = BUVector3(0, 3, 0);
    far.miSampleCount = 10;
    r = WebGenerate(far, cam);
    const uint16_t expected = 32 + 31 + 30 + 29 + 28 + 27 * 5;
    EXPECT_EQ(r.vc, expected);
    // 300 samples next to the camera stop at the vertex capacity.
    GRWeb longWeb;
    longWeb.AllocPositions(300);
    longWeb.mucCurrentLOD = kWebLOD_4;
    for (int i = 0; i < 300; ++i) longWeb.mpSamples[i] = BUVector3(float(i) * 0.001f, 0, 0);
    longWeb.miSampleCount = 300;
    r = WebGenerate(longWeb, cam, GRRenderWeb::kMaxVertices);
    EXPECT_LE(r.vc, GRRenderWeb::kMaxVertices);
    // The integer division leaves out a ring that would fit only in part, so output stops after a
    // whole ring of 32.
    EXPECT_EQ(r.vc, 32u * (GRRenderWeb::kMaxVertices / 32));
    // No index may refer to a vertex beyond the ones written, even when the capacity cut the web
    // short.
    for (uint16_t k = 0; k < r.ic; ++k) ASSERT_LT(r.i[k], r.vc);
}

TEST_F(WebTest, IndexCapacityIsComputedWideAndCapped) {
    struct Case {
        uint32_t samples, ring, expected;
    };
    // The expected values follow samples * (2 * ring + 4), capped at 65535. For 2 samples and a
    // ring of 8 that is 2 * 20 = 40. For 2048 and 32 it is 139264, which in 16 bits would wrap to
    // 8192, a buffer far too small, so the product has to be formed in 32 bits before the cap.
    const Case cases[] = {{1, 3, 10}, {2, 8, 40}, {1638, 16, 58968}, {1820, 16, 65520}, {2048, 32, 65535}, {100000, 32, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        EXPECT_EQ(GRRenderWeb::IndexCapacity(c.samples, c.ring), c.expected);
    }
}

}  // namespace
