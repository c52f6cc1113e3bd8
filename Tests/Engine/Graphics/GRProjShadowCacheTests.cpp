// Projected shadow caches and caster records: record construction and pool growth, the
// light-space matrices against a direct computation, cache rebuild triggers, the triangle
// test, the level-2 and level-1 triangle sets against a brute-force filter, the walk over a
// deep tree of octrees, and the rendered texture pool's sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BaseUtils/Containers/BUDynBoundingVolumeTree.h"
#include "Engine/Graphics/GR3dObjShadowCasterInfos.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GRProjShadowCache.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/Graphics/GRShadowsMgrHolder.h"
#include "Engine/Resources/RZLE.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/ShadowFixtures.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"

namespace {

using Tri = std::array<float, 9>;

// Parse wants the payload without the 12-byte chunk header that WriteOctree puts in front.
bool PcParse(GROctree& t, const tools::PakOctree& o) {
    tools::PakWriter w;
    tools::WriteOctree(w, o);
    const std::vector<uint8_t>& d = w.Data();
    const std::vector<uint8_t> p(d.begin() + 12, d.end());
    return t.Parse(p.data(), uint32_t(p.size()));
}

// The caster record of a sphere seen along dir.
void PcSetup(GR3dObjShadowCasterInfos& infos, const BUSphere& s, BUVector3 dir, float depth) {
    // The direction comes by value because it is normalized here. The eye distance of radius + 0.3
    // is repeated in PcDirectFrame; the two must change together, or the expected matrices no
    // longer belong to the record.
    dir.Normalize();
    const BUVector3 eye = s.center - dir * (s.radius + 0.3f);
    GR3dObjShadowsMgrBC::ComputeViewAndProjMatrices(s, eye, BUVector3(0, 1, 0), depth, &infos);
}

// Points are row vectors: the translation sits in row 3, and col picks the output coordinate, 3
// being w.
float PcDot4(const BUMatrix& m, const BUVector3& p, int col) {
    return p.x * m.m[0][col] + p.y * m.m[1][col] + p.z * m.m[2][col] + m.m[3][col];
}

// Positive means outside, the sense in which the caster and receiver planes are tested below.
float PcPlaneDist(const BUPlane& pl, const BUVector3& p) { return pl.normal.Dot(p) + pl.d; }

// The test's own light frame: z along dir, y the up axis made perpendicular, x = y x z.
struct PcFrame {
    BUVector3 x, y, z, eye;
};
// Builds the expected axes with plain vector arithmetic and without the matrix code under test, so
// an error there cannot cancel itself out.
PcFrame PcDirectFrame(const BUSphere& s, BUVector3 dir) {
    dir.Normalize();
    PcFrame f;
    f.z = dir;
    f.eye = s.center - dir * (s.radius + 0.3f);
    BUVector3 up(0, 1, 0);
    f.y = up - dir * up.Dot(dir);
    // For a unit direction this is the squared sine of its angle to the up axis. The case with
    // direction (0, -1, 0.001) gives about 1e-6 and takes the fallback; x is then its smallest
    // component, so y becomes the x axis.
    if (f.y.LengthSq() < 1e-4f) {
        // Up along the direction: the unit axis on which the direction is smallest, made
        // perpendicular (ties go to the later axis).
        const float a[3] = {std::fabs(dir.x), std::fabs(dir.y), std::fabs(dir.z)};
        const int k = a[2] <= a[1] && a[2] <= a[0] ? 2 : a[1] <= a[0] ? 1 : 0;
        const BUVector3 axis(k == 0 ? 1.f : 0.f, k == 1 ? 1.f : 0.f, k == 2 ? 1.f : 0.f);
        f.y = axis - dir * axis.Dot(dir);
    }
    f.y.Normalize();
    f.x = f.y ^ f.z;
    return f;
}

// Checks what a new record holds before any setup, then fills the pool past its first block. The
// pool is static and shared by all records, so the count in use is compared with its own earlier
// value and not with zero.
TEST(GRShadowCasterInfos, ConstructionAndPoolGrowth) {
    GR3dObjShadowCasterInfos* r = GR3dObjShadowCasterInfos::Create();
    ASSERT_NE(r, nullptr);
    const float normals[6][3] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r->maCasterPlanes[i].normal, BUVector3(normals[i][0], normals[i][1], normals[i][2]));
        EXPECT_EQ(r->maCasterPlanes[i].d, 0.0f);
        EXPECT_EQ(r->maReceiverPlanes[i].d, 0.0f);
    }
    EXPECT_EQ(r->mafIntensity[0], 0.5f);
    EXPECT_EQ(r->mafIntensity[1], 0.5f);
    // All ones stands for no frame yet. With 0 here a new record could pass for one already set up
    // in frame 0.
    EXPECT_EQ(r->muiLastSetupFrame, 0xFFFFFFFFu);
    EXPECT_EQ(r->muiTexLODFrame, 0xFFFFFFFFu);
    EXPECT_EQ(r->mucTexLOD, 0);
    EXPECT_EQ(r->mfBlend, 0.0f);
    EXPECT_EQ(r->mpRenderedTexture, nullptr);
    EXPECT_EQ(r->mProjection.m[0][0], 0.0f);
    // The first block holds 256 records; the 257th takes a growth block of 16.
    const unsigned inUse = GR3dObjShadowCasterInfos::sPool.GetObjectsInUse();
    std::vector<GR3dObjShadowCasterInfos*> more;
    while (GR3dObjShadowCasterInfos::sPool.GetObjectsInUse() < 256) more.push_back(GR3dObjShadowCasterInfos::Create());
    // Expects a pool that has not grown beyond its first block before this test.
    EXPECT_EQ(GR3dObjShadowCasterInfos::sPool.GetTotalSlots(), 256u);
    more.push_back(GR3dObjShadowCasterInfos::Create());
    EXPECT_EQ(GR3dObjShadowCasterInfos::sPool.GetTotalSlots(), 256u + 16u);
    EXPECT_EQ(GR3dObjShadowCasterInfos::sPool.GetChunkCount(), 2u);
    // Deleting a record gives its slot back to the pool, which the count in use confirms below.
    for (GR3dObjShadowCasterInfos* p : more) delete p;
    delete r;
    EXPECT_EQ(GR3dObjShadowCasterInfos::sPool.GetObjectsInUse(), inUse - 1);
    EXPECT_TRUE(GR3dObjShadowCasterInfos::sPool.Validate());
}

// Each matrix is checked by what it does to points, not element by element, against dot products
// with the axes of PcDirectFrame. The plane sets are checked both ways: a point is inside all six
// exactly when it lies in the box computed by hand.
TEST(GRShadowMatrices, MatchADirectComputation) {
    struct Case {
        const char* name;
        BUSphere s;
        BUVector3 dir;
        float depth;
    };
    const Case cases[] = {
        {"straight down", BUSphere(BUVector3(1, 2, 3), 2.0f), BUVector3(0, -1, 0.001f), 5.0f},
        {"slanted", BUSphere(BUVector3(-4, 1, 0.5f), 0.75f), BUVector3(1, -2, 0.5f), 3.0f},
        {"low sun", BUSphere(BUVector3(0, 0, 0), 1.5f), BUVector3(-3, -0.5f, 1), 10.0f},
    };
    // The first point is the sphere's centre, which lies inside both boxes in each case. The
    // others are moved away in mixed directions, so that both answers of the plane tests get a
    // chance.
    const BUVector3 offsets[] = {BUVector3(0, 0, 0), BUVector3(0.3f, -1.1f, 0.2f), BUVector3(-2, 0.5f, 1.7f),
                                 BUVector3(4.5f, -6, -1.25f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR3dObjShadowCasterInfos infos;
        PcSetup(infos, c.s, c.dir, c.depth);
        const PcFrame f = PcDirectFrame(c.s, c.dir);
        const float r = c.s.radius;
        // The texture matrix and the receiver planes measure from a point one radius further back
        // than the eye. For the slanted case, radius 0.75 and depth 3, the receiver box is 5.25
        // deep from here.
        const BUVector3 eye2 = f.eye - f.z * r;
        for (const BUVector3& off : offsets) {
            const BUVector3 p = c.s.center + off;
            const BUVector3 q = p - f.eye, q2 = p - eye2;
            // View x projection.
            EXPECT_NEAR(PcDot4(infos.mViewProj, p, 0), q.Dot(f.x) / r, 1e-4f);
            EXPECT_NEAR(PcDot4(infos.mViewProj, p, 1), q.Dot(f.y) / r, 1e-4f);
            EXPECT_NEAR(PcDot4(infos.mViewProj, p, 2), q.Dot(f.z) / (c.depth + r), 1e-4f);
            // w stays 1 because the projection is orthographic; no division by distance takes
            // place.
            EXPECT_NEAR(PcDot4(infos.mViewProj, p, 3), 1.0f, 1e-6f);
            // Texture matrix: u, v across the doubled box, depth over depth + 3r.
            EXPECT_NEAR(PcDot4(infos.mTextureMatrix, p, 0), 0.5f * q2.Dot(f.x) / r + 0.5f, 1e-4f);
            // v is negated because it grows downwards in the texture: a point one radius up the
            // light's y axis lands at v = 0.
            EXPECT_NEAR(PcDot4(infos.mTextureMatrix, p, 1), -0.5f * q2.Dot(f.y) / r + 0.5f, 1e-4f);
            EXPECT_NEAR(PcDot4(infos.mTextureMatrix, p, 2), q2.Dot(f.z) / (c.depth + 3 * r), 1e-4f);
            // Receiver planes: the box 2r across, 0 to depth + 3r deep from eye2 (outside > 0).
            const float ax = std::fabs(q2.Dot(f.x)), ay = std::fabs(q2.Dot(f.y)), az = q2.Dot(f.z);
            const bool inside = ax < 2 * r && ay < 2 * r && az > 0 && az < c.depth + 3 * r;
            bool outside = false;
            // Outside one plane is enough to be outside the box, so the results are joined with
            // or.
            for (const BUPlane& pl : infos.maReceiverPlanes) outside |= PcPlaneDist(pl, p) > 0.0f;
            EXPECT_EQ(!outside, inside);
            // Caster planes: r across, -r to depth + r deep from the eye.
            const bool inCaster = std::fabs(q.Dot(f.x)) < r && std::fabs(q.Dot(f.y)) < r && q.Dot(f.z) > -r &&
                                  q.Dot(f.z) < c.depth + r;
            bool outCaster = false;
            for (const BUPlane& pl : infos.maCasterPlanes) outCaster |= PcPlaneDist(pl, p) > 0.0f;
            EXPECT_EQ(!outCaster, inCaster);
        }
        // The sphere's centre lies in the middle of the texture.
        EXPECT_NEAR(PcDot4(infos.mTextureMatrix, c.s.center, 0), 0.5f, 1e-5f);
        EXPECT_NEAR(PcDot4(infos.mTextureMatrix, c.s.center, 1), 0.5f, 1e-5f);
    }
}

TEST(GRShadowMatrices, UpAlongTheDirectionUsesTheSmallestAxis) {
    GR3dObjShadowCasterInfos infos;
    const BUSphere s(BUVector3(0, 0, 0), 1.0f);
    // Straight down with up (0, 1, 0): y is rebuilt from the axis where |D| is smallest (z wins
    // the tie with x), so y = (0, 0, 1).
    GR3dObjShadowsMgrBC::ComputeViewAndProjMatrices(s, BUVector3(0, 1.3f, 0), BUVector3(0, 1, 0), 2.0f, &infos);
    // Column 1 of the view matrix holds the y axis, one component per row, because points are
    // multiplied as row vectors.
    EXPECT_NEAR(infos.mView.m[0][1], 0.0f, 1e-6f);
    EXPECT_NEAR(infos.mView.m[1][1], 0.0f, 1e-6f);
    EXPECT_NEAR(infos.mView.m[2][1], 1.0f, 1e-6f);
}

// The tests built on this drive VerifyCache alone and generate no triangles. The octrees are never
// filled: only their addresses matter, as the key by which a cache is found again.
class GRProjShadowCacheTest : public ::testing::Test {
protected:
    GRProjShadowsMgr mMgr;
    // The slots of one caster, one octree each. They must start out null; VerifyCache fills them
    // and TearDown frees them.
    GRProjShadowCache* mCaches[5] = {};
    // One octree more than there are slots, so that a test can run out of them.
    GROctree mOctrees[6] = {GROctree(0), GROctree(1), GROctree(2), GROctree(3), GROctree(4), GROctree(5)};
    void TearDown() override {
        GR3dObjShadowCasterInfos* none = nullptr;
        GRFreeObjectShadowRecords(mCaches, none);
    }
    GRProjShadowCache* Verify(const BUSphere& s, unsigned octree, uint32_t frame) {
        // Has to come before VerifyCache, which decides by the frame whether a slot is taken and
        // whether a cache was already validated.
        mMgr.SetCacheFrame(frame);
        GRProjShadowCache* c = mMgr.VerifyCache(mCaches, s, &mOctrees[octree], 2.0f);
        // What generation would do: both levels marked built.
        if (c) c->usFlags |= GRProjShadowCache::kFlag_L1Valid | GRProjShadowCache::kFlag_L2Valid;
        return c;
    }
};

// A level is kept as long as the caster's sphere still fits into the sphere the level was built
// for. Level 1 has a margin of 1 percent, level 2 is built for twice the radius.
TEST_F(GRProjShadowCacheTest, RebuildTriggers) {
    const BUSphere s(BUVector3(0, 0, 0), 1.0f);
    GRProjShadowCache* c = Verify(s, 0, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pOctree, &mOctrees[0]);
    EXPECT_EQ(c->mL2Sphere.radius, 2.0f);
    EXPECT_NEAR(c->mL1Sphere.radius, 1.01f, 1e-6f);
    struct Case {
        const char* name;
        BUVector3 centre;
        float radius;
        // Losing level 2 means losing level 1 as well, so no row keeps level 1 alone.
        bool l1Kept, l2Kept;
    };
    // Each row starts from a cache built at the origin with radius 1 (L1 1.01, L2 2).
    const Case cases[] = {
        {"still", BUVector3(0, 0, 0), 1.0f, true, true},
        {"inside the 1% margin", BUVector3(0.009f, 0, 0), 1.0f, true, true},
        {"past the 1% margin", BUVector3(0.011f, 0, 0), 1.0f, false, true},
        {"inside the L2 sphere", BUVector3(0.9f, 0, 0), 1.0f, false, true},
        {"past the L2 sphere", BUVector3(1.01f, 0, 0), 1.0f, false, false},
        {"grown past L1", BUVector3(0, 0, 0), 1.02f, false, true},
        {"grown past L2", BUVector3(0, 0, 0), 2.5f, false, false},
    };
    uint32_t frame = 2;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each call gets a frame number of its own, since a second call in the same frame returns
        // the cache unchanged. The pointer stays c because the octree keeps its slot.
        ASSERT_EQ(Verify(s, 0, frame++), c);  // rebuild at the origin
        Verify(s, 0, frame++);
        const uint16_t flags = Verify(BUSphere(k.centre, k.radius), 0, frame++) ? 0 : 0xFFFF;
        ASSERT_EQ(flags, 0);
        // Verify marked both built again: read what it decided from the spheres it kept.
        const bool l1Kept = c->mL1Sphere.radius == 1.01f && c->mL1Sphere.center == BUVector3(0, 0, 0);
        const bool l2Kept = c->mL2Sphere.radius == 2.0f && c->mL2Sphere.center == BUVector3(0, 0, 0);
        EXPECT_EQ(l1Kept, k.l1Kept);
        EXPECT_EQ(l2Kept, k.l2Kept);
        // Back to the origin for the next row (an L2 rebuild there if it moved).
        Verify(BUSphere(BUVector3(50, 0, 0), 1.0f), 0, frame++);
    }
}

// The cache is made in frame 1 with age 0 and ages by one per validation. It reaches 1000 in frame
// 1001, starts again at 0 in frame 1002 and stands at 2001 - 1002 = 999 at the end.
TEST_F(GRProjShadowCacheTest, AgeRebuildsLevel2OnceEvery1000Validations) {
    const BUSphere s(BUVector3(0, 0, 0), 1.0f);
    GRProjShadowCache* c = Verify(s, 0, 1);
    const uint32_t l2Before = mMgr.GetCacheStats().uiValidations;
    (void)l2Before;
    unsigned l1Rebuilds = 0;
    for (uint32_t f = 2; f <= 2001; ++f) {
        Verify(s, 0, f);
        // Age 0 is the sign of a rebuild. The first build, in frame 1, lies before the loop and is
        // not counted.
        if (c->usAge == 0) ++l1Rebuilds;
        if (f == 1001) {
            EXPECT_EQ(c->usAge, 1000u);
        }
    }
    // Ages 1..1000 stay, the 1001st validation rebuilds both levels, and again 1001 later.
    EXPECT_EQ(l1Rebuilds, 1u);
    EXPECT_EQ(c->usAge, 999u);
}

TEST_F(GRProjShadowCacheTest, SlotsPerFrame) {
    const BUSphere s(BUVector3(0, 0, 0), 1.0f);
    // The octrees take the slots in order, octree 0 the first and octree 4 the last, which the
    // checks on mCaches[2] and mCaches[4] build on.
    for (unsigned o = 0; o < 5; ++o) ASSERT_NE(Verify(s, o, 7), nullptr);
    // A sixth octree in the same frame finds every slot used.
    EXPECT_EQ(Verify(s, 5, 7), nullptr);
    // The same octree again this frame: the same cache, as it was.
    GRProjShadowCache* again = Verify(BUSphere(BUVector3(9, 9, 9), 1.0f), 2, 7);
    ASSERT_EQ(again, mCaches[2]);
    EXPECT_EQ(again->mL2Sphere.center, BUVector3(0, 0, 0));
    // Next frame the sixth octree takes the last slot, whose levels start over.
    GRProjShadowCache* sixth = Verify(s, 5, 8);
    EXPECT_EQ(sixth, mCaches[4]);
    EXPECT_EQ(sixth->pOctree, &mOctrees[5]);
}

// The outcode holds one bit per side of the box that the vertex lies beyond, and 0 is inside. The
// fields not set here are zeroed.
GRProjShadowCacheL2Vtx PcVtx(float x, float y, float z, float u, float v, uint32_t outcode = 0) {
    GRProjShadowCacheL2Vtx r{};
    r.uiOutcode = outcode;
    r.afPos[0] = x, r.afPos[1] = y, r.afPos[2] = z;
    r.fU = u, r.fV = v;
    return r;
}

// The facing comes from the turn of the (u, v) points alone: (0, 0), (1, 0), (0, -1) gives -1 and
// is a front, the mirrored order gives +1 and is a back. The positions matter only for the normal.
TEST(GRProjShadowTriangle, ValidityCases) {
    const BUVector3 down(0, -1, 0);
    struct Case {
        const char* name;
        GRProjShadowCacheL2Vtx a, b, c;
        bool twoSided, valid, front;
    };
    // A floor triangle whose (u, v) winds negatively (front) and its mirror (back).
    const Case cases[] = {
        {"front floor", PcVtx(0, 0, 0, 0, 0), PcVtx(1, 0, 0, 1, 0), PcVtx(0, 0, 1, 0, -1), false, true, true},
        {"back floor single-sided", PcVtx(0, 0, 0, 0, 0), PcVtx(0, 0, 1, 0, -1), PcVtx(1, 0, 0, 1, 0), false, false,
         false},
        {"back floor two-sided", PcVtx(0, 0, 0, 0, 0), PcVtx(0, 0, 1, 0, -1), PcVtx(1, 0, 0, 1, 0), true, true, false},
        {"edge-on wall", PcVtx(0, 0, 0, 0, 0), PcVtx(1, 0, 0, 1, 0), PcVtx(0, 1, 0.1f, 0, -1), false, false, true},
        {"degenerate", PcVtx(0, 0, 0, 0, 0), PcVtx(1, 0, 0, 1, 0), PcVtx(2, 0, 0, 0, -1), false, false, true},
        {"all left of the box", PcVtx(0, 0, 0, 0, 0, 0x2000000), PcVtx(1, 0, 0, 1, 0, 0x2000000),
         PcVtx(0, 0, 1, 0, -1, 0x2000000 | 0x8000000), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so the function must really write it.
        bool front = !c.front;
        EXPECT_EQ(GRProjShadowsMgrBC::IsTriangleValid(&c.a, &c.b, &c.c, c.twoSided, down, &front), c.valid);
        // A triangle whose corners share an outcode bit is rejected whatever its facing, so the
        // facing is not checked for that row.
        if (std::string(c.name) != "all left of the box") {
            EXPECT_EQ(front, c.front);
        }
    }
}

// ---- Triangle sets against a brute-force filter ----

// Every strip triangle of every prim and LOD-0 instance mesh, in world space, with its
// materials' sidedness, then filtered by the rules of the cache written out plainly.
struct PcSourceTri {
    // Corners in the winding order that the strip gives them, already swapped where the strip
    // turns around.
    BUVector3 p[3];
    bool twoSided, transparent;
};

// Decodes the octree's buffers on its own, sharing only the raw arrays with the cache code. Prims
// store positions relative to their centre and meshes relative to their instance, so each gets its
// own transform before the common strip decoder.
std::vector<PcSourceTri> PcAllTriangles(const GROctree& t) {
    std::vector<PcSourceTri> out;
    auto strip = [&](uint32_t ib, uint32_t io, uint32_t ic, uint32_t fmt, const std::vector<BUVector3>& v, bool two,
                     bool tr) {
        const std::vector<uint8_t>& d = t.GetIdxBuffers()[ib];
        // Format bit 0x10 chooses 16-bit indices; without it an index is one byte.
        const bool wide = fmt & 0x10;
        auto idx = [&](uint32_t k) -> uint32_t { return wide ? RZReadLE16(&d[io + 2 * k]) : d[io + k]; };
        for (uint32_t j = 0; j + 2 < ic; ++j) {
            uint32_t a = idx(j), b = idx(j + 1), c = idx(j + 2);
            // Strips repeat an index to jump or turn, which makes triangles without area. They are
            // skipped, but j still counts them, because the winding of the next triangle depends
            // on its place in the strip.
            if (a == b || b == c || a == c) continue;
            // Neighbouring triangles of a strip wind in opposite ways, so every second one is
            // swapped. The strip 0 1 2 3 gives (0, 2, 1) and then (1, 2, 3).
            if (!(j & 1)) std::swap(b, c);
            out.push_back({{v[a], v[b], v[c]}, two, tr});
        }
    };
    for (const GROctreePrim& p : t.GetPrims()) {
        // Prims with flag 0x10 take no part in the cache, so they may not appear in the expected
        // set either.
        if (p.uiFlags & 0x10) continue;
        std::vector<BUVector3> v;
        const uint8_t* d = t.GetVtxBuffers()[p.uiVtxBuffer].data() + p.uiVtxOffset;
        for (uint32_t i = 0; i < p.uiVtxCount; ++i, d += p.uiVtxStride)
            v.push_back(BUVector3(RZReadLEF32(d) + p.afCentre[0], RZReadLEF32(d + 4) + p.afCentre[1],
                                  RZReadLEF32(d + 8) + p.afCentre[2]));
        strip(p.uiIdxBuffer, p.uiIdxOffset, p.uiIdxCount, p.uiVtxFormat, v, t.GetMaterialFlags(p.uiMaterial) & 1,
              p.uiFlags & 1);
    }
    for (const GROctreeObjInstance& in : t.GetInstances()) {
        // Only LOD 0 receives shadows in this comparison, whatever LOD the instance would be drawn
        // with.
        const GROctreeObjLOD& lod = t.GetObjs()[in.uiObject].aLODs[0];
        for (uint32_t k = 0; k < lod.uiMeshCount; ++k) {
            const GROctreeObjMesh& m = t.GetMeshes()[lod.uiFirstMesh + k];
            uint32_t stride = m.uiVtxStride;
            // With a LOD texture on the instance, the vertices of a mesh with flag 4 are stored 8
            // bytes shorter than the stride says, or 4 with format bit 0x2000. A stride of 20 then
            // becomes 12. The size test keeps the three position floats whole.
            if (in.aiLODTexture[0] >= 0 && (m.uiFlags & 4) && stride >= 12 + ((m.uiVtxFormat & 0x2000) ? 4 : 8))
                stride -= (m.uiVtxFormat & 0x2000) ? 4 : 8;
            std::vector<BUVector3> v;
            const uint8_t* d = t.GetVtxBuffers()[m.uiVtxBuffer].data() + m.uiVtxOffset;
            // Laid out for row vectors, with the translation in elements 12 to 14.
            const float* M = in.afMatrix;
            for (uint32_t i = 0; i < m.uiVtxCount; ++i, d += stride) {
                const float q[3] = {RZReadLEF32(d), RZReadLEF32(d + 4), RZReadLEF32(d + 8)};
                v.push_back(BUVector3(q[0] * M[0] + q[1] * M[4] + q[2] * M[8] + M[12],
                                      q[0] * M[1] + q[1] * M[5] + q[2] * M[9] + M[13],
                                      q[0] * M[2] + q[1] * M[6] + q[2] * M[10] + M[14]));
            }
            strip(m.uiIdxBuffer, m.uiIdxOffset, m.uiIdxCount, m.uiVtxFormat, v, t.GetMaterialFlags(m.uiMaterial) & 1,
                  m.uiFlags & 1);
        }
    }
    return out;
}

// True when all three points fail the same side test of the (u, v, w) unit box under m.
bool PcAllOutside(const BUMatrix& m, const BUVector3* p, bool clip) {
    // All three points must fail the same side. A triangle that passes a corner of the box with
    // its points beyond different sides is kept although it may not touch the box, and the cache
    // is expected to keep it too.
    for (int side = 0; side < 6; ++side) {
        bool all = true;
        for (int k = 0; k < 3; ++k) {
            float c[4];
            for (int i = 0; i < 4; ++i) c[i] = PcDot4(m, p[k], i);
            bool out;
            if (clip) {
                // Clip space runs from -w to w in x and y but from 0 to w in z, so the near side
                // is z alone.
                const float vals[6] = {c[3] - c[0], c[3] + c[0], c[3] - c[1], c[3] + c[1], c[2], c[3] - c[2]};
                // The sign bit is tested, not "less than zero": a point exactly on a side counts
                // as inside, unless the result is a negative zero.
                out = std::signbit(vals[side]);
            } else {
                const float vals[6] = {c[0], 1 - c[0], c[1], 1 - c[1], c[2], 1 - c[2]};
                out = std::signbit(vals[side]);
            }
            all &= out;
        }
        if (all) return true;
    }
    return false;
}

// The level-2 set (as oriented triangles) by the plain rules.
std::vector<Tri> PcBruteForceL2(const std::vector<PcSourceTri>& all, const GR3dObjShadowCasterInfos& infos) {
    const BUMatrix& t = infos.mTextureMatrix;
    // The third column of the texture matrix maps depth, so it points along the light, scaled by
    // the depth range. Normalizing removes the scale.
    BUVector3 light(t.m[0][2], t.m[1][2], t.m[2][2]);
    light.Normalize();
    std::vector<Tri> out;
    for (const PcSourceTri& s : all) {
        if (PcAllOutside(t, s.p, false)) continue;
        float u[3], v[3];
        for (int k = 0; k < 3; ++k) u[k] = PcDot4(t, s.p[k], 0), v[k] = PcDot4(t, s.p[k], 1);
        // The same turn test as in ValidityCases. The small threshold makes triangles seen almost
        // edge-on in (u, v) count as backs.
        const bool front = ((u[1] - u[0]) * (v[2] - v[1]) - (u[2] - u[1]) * (v[1] - v[0])) <= -1e-6f;
        if (!s.twoSided && !front) continue;
        const BUVector3 n = (s.p[0] - s.p[1]) ^ (s.p[0] - s.p[2]);
        // The length is tested first, so a triangle without area never reaches the division. The
        // cosine limit of 0.25 drops faces whose normal is more than about 75 degrees off the
        // light's line.
        if (n.LengthSq() < 1e-6f || std::fabs(n.Dot(light)) / n.Length() < 0.25f) continue;
        auto add = [&](const BUVector3& a, const BUVector3& b, const BUVector3& c) {
            // Stored as (a, c, b).
            out.push_back({a.x, a.y, a.z, c.x, c.y, c.z, b.x, b.y, b.z});
        };
        // Single-sided fronts go in as they are. Two-sided opaque triangles go in once, backs
        // reversed so that they face the light. Two-sided transparent ones go in both ways.
        if (!s.twoSided || s.transparent || front) add(s.p[0], s.p[1], s.p[2]);
        if (s.twoSided && !(front && !s.transparent)) add(s.p[2], s.p[1], s.p[0]);
    }
    return out;
}

// Replaces indices by positions, so the comparison does not depend on how the cache numbers or
// shares its vertices.
std::vector<Tri> PcCacheL2(const GRProjShadowCache& c) {
    std::vector<Tri> out;
    for (uint32_t i = 0; i < c.uiL2TriangleCount; ++i) {
        Tri t;
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) t[3 * k + j] = c.pL2Vertices[c.pL2Triangles[3 * i + k]].afPos[j];
        out.push_back(t);
    }
    return out;
}

// Level 1 has vertex and index arrays of its own; its indices do not refer to the level-2
// vertices.
std::vector<Tri> PcCacheL1(const GRProjShadowCache& c) {
    std::vector<Tri> out;
    for (uint32_t i = 0; i < c.uiL1TriangleCount; ++i) {
        Tri t;
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) t[3 * k + j] = c.pL1Vertices[c.pL1Triangles[3 * i + k]].afPos[j];
        out.push_back(t);
    }
    return out;
}

// The order of the triangles is free, but their number is not: a triangle stored twice fails the
// size check. Corner order within a triangle counts, so a reversed triangle, or one that starts at
// another corner, is a mismatch.
void PcExpectSameSet(std::vector<Tri> a, std::vector<Tri> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 9; ++k) ASSERT_NEAR(a[i][k], b[i][k], 1e-5f) << "triangle " << i;
}

// Runs the real sequence for one caster and one octree: VerifyCache hands out the slot and its
// spheres, GenerateCache fills both levels, and both are compared with the plain filter. The rows
// vary the light's slant, the sidedness and the strip form.
TEST(GRProjShadowCacheSets, MatchABruteForceFilter) {
    struct Case {
        const char* name;
        bool terrain;
        BUSphere s;
        BUVector3 dir;
        float depth;
        bool twoSided = false;     // the courtyard's material made two-sided
        bool repeatedStrip = false;  // the floor drawn by a strip with repeated indices
    };
    const Case cases[] = {
        {"courtyard from above", false, BUSphere(BUVector3(0.5f, 1.2f, 0.3f), 1.0f), BUVector3(0.2f, -1, 0.1f), 4.0f},
        {"two-sided walls, back faces reversed", false, BUSphere(BUVector3(3.5f, 1, 3), 1.2f),
         BUVector3(1, -0.6f, 0.8f), 4.0f, true},
        {"two-sided from below", false, BUSphere(BUVector3(0.5f, -1.2f, 0.3f), 1.0f), BUVector3(0.2f, 1, 0.1f), 4.0f,
         true},
        {"strip with repeated indices", false, BUSphere(BUVector3(0.5f, 1.2f, 0.3f), 3.0f), BUVector3(0.2f, -1, 0.1f),
         4.0f, false, true},
        {"courtyard slanted at a wall", false, BUSphere(BUVector3(3.5f, 1, 3), 1.2f), BUVector3(1, -0.6f, 0.8f),
         4.0f},
        {"courtyard pillar corner", false, BUSphere(BUVector3(-3.5f, 0.8f, -3.5f), 0.8f), BUVector3(-0.5f, -1, -0.4f),
         3.0f},
        {"terrain", true, BUSphere(BUVector3(0.7f, 1.0f, -0.4f), 1.3f), BUVector3(0.3f, -1, 0.2f), 4.0f},
        {"terrain low light", true, BUSphere(BUVector3(-2, 0.8f, 1), 1.0f), BUVector3(1, -0.35f, 0.1f), 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GROctree t(0);
        tools::PakOctree o = c.terrain ? tools::MakeShadowTerrainOctree(24, 12.0f, 0.4f) : tools::MakeCourtyardOctree();
        if (c.repeatedStrip) {
            // Floor: 0 1 2 2 3 3 leaves one triangle (0 2 1) of four.
            std::vector<uint8_t>& ib = o.indexBuffers[0];
            // The offset must be taken before the new indices are appended, since they start where
            // the buffer ends now. Each index is pushed as two bytes, low byte first.
            o.prims[0].w[12] = uint32_t(ib.size());
            o.prims[0].w[13] = 6;
            for (uint16_t k : {0, 1, 2, 2, 3, 3}) {
                ib.push_back(uint8_t(k));
                ib.push_back(0);
            }
        }
        ASSERT_TRUE(PcParse(t, o));
        // Material flags can be set only after parsing, and before the cache is generated.
        // PcAllTriangles reads them from the octree too, so both sides see the change.
        if (c.twoSided) t.SetMaterialFlags(0, GROctree::kDefaultMaterialFlags | 0x1);
        GR3dObjShadowCasterInfos infos;
        PcSetup(infos, c.s, c.dir, c.depth);
        GRProjShadowsMgr mgr;
        GRProjShadowCache* caches[5] = {};
        mgr.SetCacheFrame(3);
        GRProjShadowCache* cache = mgr.VerifyCache(caches, c.s, &t, 2.0f);
        ASSERT_NE(cache, nullptr);
        mgr.GenerateCache(&t, cache, &infos);
        const std::vector<PcSourceTri> all = PcAllTriangles(t);
        const std::vector<Tri> l2 = PcBruteForceL2(all, infos);
        EXPECT_GT(l2.size(), 0u);
        if (c.repeatedStrip) {
            // The floor's single triangle is all that may remain. A wall facing along x has a
            // cosine of 0.2 / 1.02, about 0.2, with this light and falls under the 0.25 limit.
            EXPECT_EQ(l2.size(), 1u);
        }
        PcExpectSameSet(PcCacheL2(*cache), l2);
        for (const Tri& tri : PcCacheL2(*cache)) {
            const BUVector3 a(tri[0], tri[1], tri[2]), b(tri[3], tri[4], tri[5]), d(tri[6], tri[7], tri[8]);
            EXPECT_FALSE(a == b || b == d || a == d) << "degenerate triangle";
        }
        // Level 1: the level-2 triangles that touch the caster's own projection.
        std::vector<Tri> l1;
        for (const Tri& tri : l2) {
            const BUVector3 p[3] = {BUVector3(tri[0], tri[1], tri[2]), BUVector3(tri[3], tri[4], tri[5]),
                                    BUVector3(tri[6], tri[7], tri[8])};
            // Level 1 is filtered from level 2 and not from all triangles. It uses the
            // view-projection matrix, whose box is only one radius to each side.
            if (!PcAllOutside(infos.mViewProj, p, true)) l1.push_back(tri);
        }
        EXPECT_LE(l1.size(), l2.size());
        PcExpectSameSet(PcCacheL1(*cache), l1);
        GR3dObjShadowCasterInfos* none = nullptr;
        // The caches belong to this row's octree, which goes out of scope with the row, so they
        // are freed here.
        GRFreeObjectShadowRecords(caches, none);
    }
}

TEST(GRProjShadowCacheWalk, ADeepTreeLosesNoOctree) {
    // 100 octrees in a row make a tree about 100 levels deep; all are met.
    constexpr unsigned kCount = 100;
    // The tree takes its nodes from this pool, so it has to be set up before the first insertion.
    BUDbvtNodePool::StaticInit();
    // The tree stores plain pointers. Holding each octree by unique_ptr keeps its address fixed
    // while the vector grows.
    std::vector<std::unique_ptr<GROctree>> octrees;
    BUDynBoundingVolumeTree<GROctree> tree;
    const tools::PakOctree yard = tools::MakeCourtyardOctree();
    for (unsigned i = 0; i < kCount; ++i) {
        octrees.push_back(std::make_unique<GROctree>(i));
        ASSERT_TRUE(PcParse(*octrees.back(), yard));
        const float x = float(i);
        ASSERT_NE(tree.Insert(octrees.back().get(), BUAABB(BUVector3(x, -1, -1), BUVector3(x + 1, 1, 1))), nullptr);
    }
    unsigned depth = 0;
    for (const BUDbvtNode<GROctree>* n = tree.GetRoot(); n; n = n->IsLeaf() ? nullptr : n->mpChildren[1]) ++depth;
    // The point of the test: a walk that kept its pending nodes in a fixed array of 64 could drop
    // some at this depth.
    EXPECT_GT(depth, 64u);
    GR3dObjShadowCasterInfos infos;
    // Doubled, the radius of 30 reaches 60 to each side of x = 50, from -10 to 110. That covers
    // the whole row of boxes from 0 to 100, so no octree may be passed over.
    const BUSphere s(BUVector3(50, 1, 0), 30.0f);
    PcSetup(infos, s, BUVector3(0, -1, 0.01f), 4.0f);
    GRProjShadowsMgr mgr;
    GRProjShadowCache* caches[5] = {};
    mgr.SetCacheFrame(1);
    mgr.ProcessCache(caches, s, &tree, &infos, 2.0f);
    // Five octrees get the caster's slots; every other one is met and finds no slot.
    EXPECT_EQ(mgr.GetCacheStats().uiValidations, 5u);
    // Together with the five validations this accounts for all 100 octrees, and an octree lost on
    // the walk would show as a lower number.
    EXPECT_EQ(mgr.GetCacheStats().uiNoSlot, kCount - 5);
    GR3dObjShadowCasterInfos* none = nullptr;
    GRFreeObjectShadowRecords(caches, none);
}

// ---- Rendered texture pool ----

class GRShadowTexturePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Made by the first test that needs it and kept until the process ends, so the pool tests
        // share one device memory.
        static tools::DeviceMemoryScope* spDevice = new tools::DeviceMemoryScope(4u << 20);
        (void)spDevice;
    }
    // One frame: records with the given LODs get textures.
    void Frame(GRProjShadowsMgrImp& mgr, uint32_t frame, const std::vector<unsigned>& lods) {
        mgr.SetTextureFrame(frame);
        unsigned counts[5] = {};
        for (unsigned l : lods) ++counts[l];
        mgr.FreeRenderedShadowsTextures(counts);
        // Records stay from one frame to the next, so a caster can still hold the texture of an
        // earlier frame when it asks again.
        mRecords.resize(lods.size());
        for (size_t i = 0; i < lods.size(); ++i) {
            mRecords[i].mucTexLOD = uint8_t(lods[i]);
            ASSERT_TRUE(mgr.RenderObjsToTexture(&mRecords[i], nullptr, 0, true, 0));
        }
    }
    std::vector<GR3dObjShadowCasterInfos> mRecords;
};

// Each LOD has one pool for even and one for odd frames, and a frame changes only the pools of its
// own parity. Four LOD-2 textures made in frame 2 therefore stay untouched in frame 3 and shrink
// to two in frame 4.
TEST_F(GRShadowTexturePoolTest, SizesFollowPerLODDemandPerParity) {
    GRProjShadowsMgrImp mgr;
    mgr.SetTextureDrawing(false);
    struct Step {
        uint32_t frame;
        std::vector<unsigned> lods;
        uint32_t even[5], odd[5];
        // A running total that never falls when textures are freed. Frame 2 makes five and frames
        // 3 and 5 one each, so it ends at 7 though the pools are smaller by then.
        uint64_t allocations;
    };
    const Step steps[] = {
        {2, {2, 2, 2, 2, 0}, {1, 0, 4, 0, 0}, {0, 0, 0, 0, 0}, 5},
        {3, {4}, {1, 0, 4, 0, 0}, {0, 0, 0, 0, 1}, 6},
        // Two LOD-2 casters two frames after four: two records freed, none made.
        {4, {2, 2}, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 1}, 6},
        {5, {4, 4}, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 2}, 7},
        // The next frame of the same parity reuses its blocks.
        {6, {2, 2}, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 2}, 7},
        {8, {}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 2}, 7},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        Frame(mgr, s.frame, s.lods);
        for (unsigned l = 0; l < 5; ++l) {
            EXPECT_EQ(mgr.GetPoolCount(0, l), s.even[l]) << "LOD " << l;
            EXPECT_EQ(mgr.GetPoolCount(1, l), s.odd[l]) << "LOD " << l;
        }
        EXPECT_EQ(mgr.GetPoolAllocations(), s.allocations);
    }
}

TEST_F(GRShadowTexturePoolTest, BoundHeaderDescribesTheCopiedTexels) {
    // A texture shift gives a smaller drawing, s >> shift a side but at least one block of 8
    // lines; the bound header describes it (the texels the copy lays out).
    struct Case {
        unsigned lod, shift, side;
    } cases[] = {{0, 0, 256}, {0, 2, 64}, {1, 3, 16}, {2, 2, 16}, {3, 2, 8}, {3, 3, 8}, {4, 0, 16}, {4, 1, 8},
                 {4, 7, 8}};
    // The full side is 256 >> LOD. LOD 1 with shift 3 gives 128 >> 3 = 16, while LOD 3 with shift
    // 3 would give 4 and is raised to 8, as is LOD 4 with shift 7, which would give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE("LOD " + std::to_string(c.lod) + " shift " + std::to_string(c.shift));
        GRProjShadowsMgrImp mgr;
        mgr.SetTextureDrawing(false);
        mgr.SetTextureFrame(1);
        const unsigned counts[5] = {1, 1, 1, 1, 1};
        mgr.FreeRenderedShadowsTextures(counts);
        GR3dObjShadowCasterInfos r;
        r.mucTexLOD = uint8_t(c.lod);
        ASSERT_TRUE(mgr.RenderObjsToTexture(&r, nullptr, 0, true, c.shift));
        ASSERT_NE(r.mpRenderedTexture, nullptr);
        EXPECT_EQ(r.mpRenderedTexture->uiWidth, c.side);
        EXPECT_EQ(r.mpRenderedTexture->uiHeight, c.side);
        EXPECT_EQ(r.mpRenderedTexture->uiLevels, 1u);
        EXPECT_EQ(r.mpRenderedTexture->uiFormat, 0u);
        EXPECT_NE(r.muiRenderedTextureAddr, 0u);
    }
}

TEST(GRShadowTexturePool, AFailedBlockSkipsTheCaster) {
    // A memory manager without a device heap: every block allocation fails.
    tools::DeviceMemoryScope scope(1u << 20, false);
    GRProjShadowsMgrImp mgr;
    mgr.SetTextureDrawing(false);
    mgr.SetTextureFrame(1);
    const unsigned counts[5] = {1, 0, 0, 0, 0};
    mgr.FreeRenderedShadowsTextures(counts);
    GR3dObjShadowCasterInfos r;
    // The pointer is only compared with null afterwards, never followed, so any address that is
    // not null will do.
    r.mpRenderedTexture = reinterpret_cast<const CMTextureHeader3DS*>(&r);  // a stale texture of an earlier frame
    EXPECT_FALSE(mgr.RenderObjsToTexture(&r, nullptr, 0, true, 0));
    // A failure must also clear the old pointer. If it stayed, the caster would go on being drawn
    // with a texture that is no longer its own.
    EXPECT_EQ(r.mpRenderedTexture, nullptr);
    // Frame 1 is odd, so this is the pool the request went to; the failed block must not be
    // counted in it.
    EXPECT_EQ(mgr.GetPoolCount(1, 0), 0u);
}

}  // namespace

namespace {

// The holder creates each of its two managers when it is first asked for. Later calls must return
// the same object, as callers would otherwise split their shadow state over several managers.
TEST(GRShadowsMgrHolder, MadeOnceOnFirstUse) {
    GRShadowsMgrHolder h;
    GR3dObjShadowsMgrImp* m = h.Get();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(h.Get(), m);
    GRLightShadowsMgrBC* l = h.GetLightShadows();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(h.GetLightShadows(), l);
}

}  // namespace
