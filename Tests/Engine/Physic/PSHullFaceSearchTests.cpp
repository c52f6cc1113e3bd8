// The hull-against-triangle face and edge search, compared with the convex pair test on the same
// placements: same separation, normals that agree, contact counts of the face cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Physic/Collision/CMConvexHullDef.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSEnvColHullFaceTests.h"
#include "ShapeTestHelpers.h"
#include "Tools/Lib/colmapwriter/HullWriter.h"

namespace {

// Loads a hull from points through the same block format and LoadBlock path, and holds one
// reference to the data until it is destroyed. The rows refer to it by pointer, since a copy would
// release the same data twice. The hulls that use it are declared after it, so they go first.
struct SearchHullDef {
    PSConvexHullDefData* data = nullptr;
    explicit SearchHullDef(const std::vector<tools::HullPoint>& pts) {
        const std::vector<uint8_t> bytes = tools::MakeHullFromPoints(pts);
        data = new PSConvexHullDefData;
        const char* why = nullptr;
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function and
        // cannot be used in a constructor. A failed load is therefore reported with its reason,
        // but the test carries on.
        EXPECT_TRUE(data->LoadBlock(bytes.data(), bytes.size(), &why)) << (why ? why : "");
    }
    ~SearchHullDef() { data->Release(); }
    const CMConvexHullDef& Def() const { return data->Def(); }
};

// Negative distances are penetration, so the smallest is the deepest contact. With no contacts it
// returns 1e9, so callers leave before that case.
float MinDistance(const PSColTestContactInfo* c, uint32_t n) {
    float m = 1e9f;
    for (uint32_t i = 0; i < n; ++i) m = std::fmin(m, c[i].fDistance);
    return m;
}

}  // namespace

TEST(PSHullFaceSearch, NormalClosestFaceClimbsToTheBestFace) {
    test::InitShapePools();
    SearchHullDef round(tools::RoundPoints(0.5f));
    const CMConvexHullDef& d = round.Def();
    const BUVector3 dirs[] = {{0, -1, 0}, {0.3f, 0.9f, -0.1f}, {-0.7f, 0.1f, 0.7f}, {0.2f, -0.5f, 0.84f}};
    for (const BUVector3& dir : dirs) {
        // The reference answer comes from scanning every face for the largest dot product with the
        // direction.
        uint32_t best = 0;
        for (uint32_t f = 1; f < d.uiFaceCount; ++f)
            if (d.pFaces[f].vNormal.Dot(dir) > d.pFaces[best].vNormal.Dot(dir)) best = f;
        const uint32_t got = HullGetNormalClosestFace(d, dir);
        // Compares how well the two faces align, not their indices, since several faces may be
        // equally close to a direction.
        EXPECT_NEAR(d.pFaces[got].vNormal.Dot(dir), d.pFaces[best].vNormal.Dot(dir), 1e-5f);
    }
}

// Runs the search and the pair test on one shared input per row. The two may order and choose
// contacts differently, so only hit or miss, the deepest separation and the normals are compared
// between them; the exact count is checked for the search alone.
TEST(PSHullFaceSearch, AgreesWithThePairTest) {
    test::InitShapePools();
    SearchHullDef cube(tools::CubePoints(0.5f));
    SearchHullDef round(tools::RoundPoints(0.5f));
    // This winding gives a normal of +y: (10, 0, 30) x (20, 0, 0) = (0, 600, 0). Reversing two
    // vertices would turn the triangle's back to the hulls above it.
    const PSEnvColTriangle floor =
        test::MakeEnvTriangle(BUVector3(-10, 0, -10), BUVector3(0, 0, 20), BUVector3(10, 0, -10));
    // A small triangle whose vertex 1 points up into the cube's bottom face.
    const PSEnvColTriangle spike =
        test::MakeEnvTriangle(BUVector3(-0.1f, -1.0f, -0.3f), BUVector3(0.0f, 0.0f, 0.0f), BUVector3(0.1f, -1.0f, -0.3f), 0);
    // A small triangle standing on edge: its top edge runs along z under the cube.
    const PSEnvColTriangle blade =
        test::MakeEnvTriangle(BUVector3(0.0f, 0.0f, -0.3f), BUVector3(0.0f, 0.0f, 0.3f), BUVector3(0.3f, -1.0f, 0.0f), 0);
    struct Row {
        const char* name;
        const SearchHullDef* def;
        const PSEnvColTriangle* tri;
        BUMatrix at;
        uint32_t count;  // of the search; 0 and above: compared with the pair test's separation
    };
    // Heights set the depth. A cube of half size 0.5 centred at 0.49 sinks 0.01. Turned 45 degrees
    // about z, its half diagonal is 0.7071, so at 0.7 the lower edge sinks about 0.007 and its two
    // ends give the two contacts. At height 2 the gap is 1.5, far past the margin.
    const Row rows[] = {
        {"cube face resting on the triangle", &cube, &floor, test::At(BUVector3(0, 0.49f, 0)), 4},
        {"cube turned 30 degrees about y", &cube, &floor, test::RotAt(BUVector3(0, 1, 0), 0.5235988f, BUVector3(1, 0.48f, 2)), 4},
        {"round hull resting", &round, &floor, test::At(BUVector3(0, 0.5f * std::sin(0.9f) - 0.01f, 0)), 4},
        {"cube on an edge", &cube, &floor, test::RotAt(BUVector3(0, 0, 1), 0.7853982f, BUVector3(0, 0.7f, 0)), 2},
        {"a triangle vertex under the face", &cube, &spike, test::At(BUVector3(0.05f, 0.48f, -0.1f)), 1},
        {"a triangle edge across the face", &cube, &blade, test::At(BUVector3(0.1f, 0.49f, 0.0f)), 2},
        {"above", &cube, &floor, test::At(BUVector3(0, 2, 0)), 0},
        {"behind a one-sided triangle", &cube, &floor, test::At(BUVector3(0, -2, 0)), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColConvexHull h;
        h.SetHullDefData(r.def->data);
        h.InitVerticesData();
        test::Place(h, r.at);
        PSEnvColTriangle tri = *r.tri;
        TestConvexHullStaticColWithEnvData in;
        // Both matrices are read after the hull has been placed, so that they and pHull describe
        // the same position for the two tests.
        in.mWorld = h.GetTransform();
        in.mInvWorld = h.GetInvTransform();
        in.pDef = &r.def->Def();
        in.pTriangle = &tri;
        in.fMargin = 0.04f;
        in.pHull = &h;
        PSColTestContactInfo search[8], pair[8];
        const uint32_t ns = TestConvexHullStaticColWithEnvSearch(in, search);
        const uint32_t np = TestConvexHullStaticColWithEnv(in, pair);
        ASSERT_EQ(ns, r.count);
        ASSERT_EQ(np > 0, ns > 0);
        // The rows without contacts end here, because pair[0] and the distances below hold nothing
        // to compare.
        if (!ns) continue;
        EXPECT_NEAR(MinDistance(search, ns), MinDistance(pair, np), 3e-3f);
        for (uint32_t i = 0; i < ns; ++i) {
            // A dot product above 0.99 allows about 8 degrees between the normals.
            EXPECT_GT(search[i].vNormal.Dot(pair[0].vNormal), 0.99f) << i;
            EXPECT_LT(search[i].fDistance, 0.04f + 1e-5f) << i;
        }
    }
}

TEST(PSHullFaceSearch, InteriorEdgesTakeTheFaceNormal) {
    test::InitShapePools();
    SearchHullDef cube(tools::CubePoints(0.5f));
    // Edge 0 of the floor triangle runs from (-10, 0, -10) to (0, 0, 20); its outside lies toward
    // -x. The cube straddles it, centred 0.3 outside.
    const BUVector3 out(-0.9486833f, 0.0f, 0.3162278f);
    // The point (-5, 0, 5) is the midpoint of edge 0. The cube reaches 0.5 * (0.9487 + 0.3162) =
    // 0.63 along the outward direction, so with its centre 0.3 outside it still covers about 0.33
    // of the inner side. Its bottom is at 0.48 - 0.5 = -0.02.
    const BUVector3 at = BUVector3(-5.0f, 0.48f, 5.0f) + out * 0.3f;
    struct Row {
        const char* name;
        uint32_t flags;
        float lowestNormalY;
    };
    // The interior row demands an almost vertical normal. The ordinary row only rules out a normal
    // pointing down, since an edge contact there may lean.
    const Row rows[] = {
        {"interior edge: the face normal", 1u << PSEnvColTriangle::kInteriorEdgeShift, 0.999f},
        {"ordinary edge", 0, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColConvexHull h;
        h.SetHullDefData(cube.data);
        h.InitVerticesData();
        test::Place(h, test::At(at));
        PSEnvColTriangle tri =
            test::MakeEnvTriangle(BUVector3(-10, 0, -10), BUVector3(0, 0, 20), BUVector3(10, 0, -10), r.flags);
        TestConvexHullStaticColWithEnvData in;
        in.mWorld = h.GetTransform();
        in.mInvWorld = h.GetInvTransform();
        in.pDef = &cube.Def();
        in.pTriangle = &tri;
        in.fMargin = 0.04f;
        in.pHull = &h;
        PSColTestContactInfo c[8];
        const uint32_t n = TestConvexHullStaticColWithEnvSearch(in, c);
        ASSERT_GE(n, 1u);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_GE(c[i].vNormal.y, r.lowestNormalY) << i;
            // The tolerance accepts distances from -0.05 to 0.01 around the cube's depth of 0.02.
            EXPECT_NEAR(c[i].fDistance, -0.02f, 0.03f) << i;
        }
    }
}

TEST(PSHullFaceSearch, PlaneCutSearchFindsTheAlignedFace) {
    test::InitShapePools();
    SearchHullDef round(tools::RoundPoints(0.5f));
    const CMConvexHullDef& d = round.Def();
    // The plane x = 0.1 cuts the rounded hull; toward -y the cut face is a bottom face.
    HullPlaneEdgeIntersectionOut cut;
    // A plane stores its normal and offset so that n.p + d = 0, hence -0.1 for x = 0.1. The return
    // value 2 counts the crossing points, and both must lie on that plane.
    ASSERT_EQ(TestConvexHullStaticColWithEnvTriEdgeInteriorGetMaxIntersections(
                  d, BUPlane(BUVector3(1, 0, 0), -0.1f), BUVector3(0, -1, 0), cut),
              2u);
    EXPECT_NEAR(cut.vFirst.x, 0.1f, 1e-4f);
    EXPECT_NEAR(cut.vSecond.x, 0.1f, 1e-4f);
    // The third argument picks the face among those cut: its normal must be within 60 degrees of
    // straight down.
    EXPECT_LT(d.pFaces[cut.uiFace].vNormal.y, -0.5f);
    // A plane that misses the hull cuts nothing.
    EXPECT_EQ(TestConvexHullStaticColWithEnvTriEdgeInteriorGetMaxIntersections(
                  d, BUPlane(BUVector3(1, 0, 0), -3.0f), BUVector3(0, -1, 0), cut),
              0u);
}

TEST(PSHullFaceSearch, LongRingsStayWithinTheLists) {
    // A flat disc of 40 vertices whose one face (normal -y) has a ring of 40: longer than the
    // search lists of 32.
    std::vector<BUVector3> verts;
    std::vector<CMConvexHullRing> rings;
    for (int i = 0; i < 40; ++i) {
        const float a = 6.2831853f * float(i) / 40.0f, b = 6.2831853f * float(i + 1) / 40.0f;
        verts.push_back(BUVector3(0.5f * std::cos(a), 0.0f, 0.5f * std::sin(a)));
        const BUVector3 mid((std::cos(a) + std::cos(b)) * 0.5f, 0.0f, (std::sin(a) + std::sin(b)) * 0.5f);
        // The direction to the middle of the chord from corner i to corner i + 1 is the outward
        // normal of that side.
        const BUVector3 nrm = mid / mid.Length();
        CMConvexHullRing r;
        // The offset puts corner i on the side's plane, which leaves the disc's centre at about
        // -0.4985, on the inner side.
        r.plane = BUPlane(nrm, -nrm.Dot(verts.back()));
        r.uiVertex = uint16_t(i);
        // The disc has a single face, so each side names face 0 as its neighbour to keep the index
        // in range.
        r.uiNeighbourFace = 0;
        rings.push_back(r);
    }
    CMConvexHullFace face;
    face.vNormal = BUVector3(0, -1, 0);
    face.fD = 0.0f;
    face.uiRingLength = 40;
    face.uiFirstRing = 0;
    CMConvexHullDef d;
    d.uiVertexCount = 40;
    d.uiFaceCount = 1;
    d.uiRingCount = 40;
    d.vBoxHalfExtents = BUVector3(0.5f, 0.0f, 0.5f);
    // The definition only points into the local vectors. The pointers are taken after the loop,
    // since push_back may move the storage, and the vectors must outlive d.
    d.pVertices = verts.data();
    d.pSupportVertices = verts.data();
    d.pFaces = &face;
    d.pRings = rings.data();
    // The cut search refuses the long ring instead of overrunning its height list.
    HullPlaneEdgeIntersectionOut cut;
    // The plane x = 0.1 does cross this disc of radius 0.5, so the zero comes from the ring's
    // length and not from a miss.
    EXPECT_EQ(TestConvexHullStaticColWithEnvTriEdgeInteriorGetMaxIntersections(
                  d, BUPlane(BUVector3(1, 0, 0), -0.1f), BUVector3(0, -1, 0), cut),
              0u);
    // Lying on a big triangle: the plane contacts keep 4 of at most 32 candidates.
    PSEnvColTriangle tri = test::MakeEnvTriangle(BUVector3(-10, 0, -10), BUVector3(0, 0, 20), BUVector3(10, 0, -10));
    TestConvexHullStaticColWithEnvData in;
    // With no hull object the two matrices are written by hand and must stay exact inverses: 0.01
    // down and 0.01 up.
    in.mWorld = test::At(BUVector3(0, -0.01f, 0));
    in.mInvWorld = test::At(BUVector3(0, 0.01f, 0));
    in.pDef = &d;
    in.pTriangle = &tri;
    in.fMargin = 0.04f;
    in.pHull = nullptr;
    TestHullStaticColWithEnvWorkData w;
    // The work data is in the hull's space. The world floor y = 0 lies at local y = 0.01, so the
    // plane's offset is -0.01 and the vertices below are raised by the same 0.01. A disc vertex at
    // local y = 0 then has height -0.01, which matches fBestSeparation.
    w.plane = BUPlane(BUVector3(0, 1, 0), -0.01f);
    for (int k = 0; k < 3; ++k) w.av[k] = tri.av[k] + BUVector3(0, 0.01f, 0);
    w.fBestSeparation = -0.01f;
    w.uiContactCount = 0;
    w.uiBestFace = 0;
    PSColTestContactInfo c[8];
    const uint32_t n = TestConvexHullStaticColWithEnvComputeTriPlaneContacts(in, w, 1.0f, c);
    EXPECT_EQ(n, 4u);
    for (uint32_t i = 0; i < n; ++i) EXPECT_NEAR(c[i].fDistance, -0.01f, 1e-4f);
}

TEST(PSHullFaceSearch, InteriorVertexUnderTheHull) {
    test::InitShapePools();
    SearchHullDef cube(tools::CubePoints(0.5f));
    // Vertex 1 at the origin points up into the cube's bottom face (0.02 deep); the triangle
    // leans back, its normal (0, 0.3, -1) normalised.
    struct Row {
        const char* name;
        uint32_t flags;
        float distance;
        bool alongTriangleNormal;
    };
    // The unnormalised vector is the cross product of the triangle's edges, (0.1, 1, 0.3) x (0.2,
    // 0, 0) = (0, 0.06, -0.2).
    const BUVector3 n = BUVector3(0.0f, 0.06f, -0.2f) / BUVector3(0.0f, 0.06f, -0.2f).Length();
    // Along the tilted normal the way to the bottom face is longer than straight down: n.y is
    // about 0.287, so a depth of 0.02 becomes 0.02 / 0.287 = 0.07. That path meets the face at z =
    // 0.067, still inside it.
    const Row rows[] = {
        {"interior vertex: along the triangle's normal", 1u << (PSEnvColTriangle::kInteriorVertexShift + 1),
         -0.02f / n.y, true},
        {"ordinary vertex: the reversed face normal", 0, -0.02f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColConvexHull h;
        h.SetHullDefData(cube.data);
        h.InitVerticesData();
        test::Place(h, test::At(BUVector3(0.05f, 0.48f, -0.1f)));
        PSEnvColTriangle tri = test::MakeEnvTriangle(BUVector3(-0.1f, -1.0f, -0.3f), BUVector3(0.0f, 0.0f, 0.0f),
                                                     BUVector3(0.1f, -1.0f, -0.3f), r.flags);
        TestConvexHullStaticColWithEnvData in;
        in.mWorld = h.GetTransform();
        in.mInvWorld = h.GetInvTransform();
        in.pDef = &cube.Def();
        in.pTriangle = &tri;
        in.fMargin = 0.04f;
        in.pHull = &h;
        PSColTestContactInfo c[8];
        ASSERT_EQ(TestConvexHullStaticColWithEnvSearch(in, c), 1u);
        EXPECT_NEAR(c[0].fDistance, r.distance, 1e-3f);
        EXPECT_TRUE(test::Near(c[0].vNormal, r.alongTriangleNormal ? n : BUVector3(0, 1, 0), 1e-4f));
        // Whichever normal is chosen, the contact point stays on the triangle's vertex; only the
        // normal and the distance change.
        EXPECT_TRUE(test::Near(c[0].vPoint, BUVector3(0, 0, 0), 1e-5f));
    }
}
