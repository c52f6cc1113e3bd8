// The box against one environment triangle.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Physic/Collision/PSEnvColTests.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "ShapeTestHelpers.h"

namespace {

// A large floor triangle in y = 0 facing up.
PSEnvColTriangle BigFloor(uint32_t flags = 0) {
    return test::MakeEnvTriangle(BUVector3(-50, 0, 50), BUVector3(50, 0, 50), BUVector3(0, 0, -50), flags);
}

BUMatrix RotX(float angle, const BUVector3& pos) {
    BUMatrix m;
    m.SetIdentity();
    const float c = std::cos(angle), s = std::sin(angle);
    m.m[1][1] = c;
    m.m[1][2] = s;
    m.m[2][1] = -s;
    m.m[2][2] = c;
    m.m[3][0] = pos.x;
    m.m[3][1] = pos.y;
    m.m[3][2] = pos.z;
    return m;
}

uint32_t RunBox(const PSEnvColTriangle& t, const BUMatrix& world, PSColTestContactInfo* out,
                const BUVector3& half = BUVector3(0.5f, 0.5f, 0.5f), float margin = 0.05f) {
    TestBoxStaticColWithEnvData in;
    PSMakeBoxEnvTestData(in, half, world, &t, margin);
    return TestBoxStaticColWithEnv(in, out);
}

bool NearV(const BUVector3& a, const BUVector3& b, float eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

// The face sub-test on the positive side of a box axis: the triangle's lowest vertex along the
// axis meets the face at +ext, and an interior vertex is projected onto that face.
TEST(PSEnvColBox, FaceSubTestPositiveSideUsesTheVertexMeetingThePositiveFace) {
    // A triangle under the box, pointing one vertex up into the box's bottom face; the box is
    // turned upside down (axis y pointing down) so the triangle lies on the positive side of y.
    BUMatrix world = RotX(3.14159265f, BUVector3(0.0f, 0.55f, 0.0f));
    PSEnvColTriangle t =
        test::MakeEnvTriangle(BUVector3(0.0f, 0.1f, 0.0f), BUVector3(-3.0f, -2.0f, 1.0f), BUVector3(3.0f, -2.0f, 1.0f));
    TestBoxStaticColWithEnvData in;
    PSMakeBoxEnvTestData(in, BUVector3(0.5f, 0.5f, 0.5f), world, &t, 0.05f);
    TestBoxStaticColWithEnvWorkData w;
    w.fBestSeparation = -10.0f;
    w.uiBestContactCount = 1;
    in.mInvWorld.TransformVector(w.vLocalNormal, t.vNormal);
    for (uint32_t v = 0; v < 3; ++v) in.mInvWorld.TransformPoint(w.avLocalVertices[v], t.av[v]);
    PSColTestContactInfo out[8];
    // In box space vertex 0 sits at y = +0.45 (lo of the triangle along y is vertex 0 only when
    // the axis points down): the positive-side rule.
    ASSERT_GT(w.avLocalVertices[1].y + w.avLocalVertices[0].y, -100.0f);
    const uint32_t r = TestBoxStaticColWithEnvBoxFaces(in, w, out);
    ASSERT_EQ(r & kPSEnvTest_Found, kPSEnvTest_Found);
    ASSERT_EQ(w.uiBestContactCount, 1u);
    // The contact is the vertex that meets the face (vertex 0 at y = 0.1), its depth against
    // the face at world height 0.05 is -0.05, the normal the box's face normal (world +y).
    EXPECT_TRUE(NearV(out[0].vPoint, t.av[0], 1e-5f));
    EXPECT_NEAR(out[0].fDistance, -0.05f, 1e-5f);
    EXPECT_TRUE(NearV(out[0].vNormal, BUVector3(0, 1, 0), 1e-5f));

    // The same vertex flagged interior: the depth is measured along the face normal and the
    // projection onto the +ext face lands inside it.
    PSEnvColTriangle ti = t;
    ti.uiFlags |= 1u << (PSEnvColTriangle::kInteriorVertexShift + 0);
    in.pTriangle = &ti;
    w.fBestSeparation = -10.0f;
    const uint32_t ri = TestBoxStaticColWithEnvBoxFaces(in, w, out);
    ASSERT_EQ(ri & kPSEnvTest_Found, kPSEnvTest_Found);
    ASSERT_EQ(w.uiBestContactCount, 1u);
    EXPECT_NEAR(out[0].fDistance, -0.05f / std::fabs(t.vNormal.y), 1e-4f);
    EXPECT_TRUE(NearV(out[0].vNormal, t.vNormal, 1e-5f));
}

// The edge-edge contact parameter: where the chosen box edge meets the triangle's plane, taken
// onto the triangle edge.
TEST(PSEnvColBox, EdgeEdgeContactLiesWhereTheBoxEdgeMeetsThePlane) {
    // A box turned 45 degrees about x hangs its lower edge (along x) 0.02 below a triangle whose
    // edge 0 runs along z from z = -2 to z = 2 at x = 0.3; the box reaches across that edge.
    const float s = 0.70710678f;
    const float depth = 0.02f;
    BUMatrix world = RotX(0.785398163f, BUVector3(0.0f, 0.5f / s * 1.0f - depth, 0.0f));
    world.m[3][1] = 0.5f * (s + s) - depth;
    (void)s;
    PSEnvColTriangle t =
        test::MakeEnvTriangle(BUVector3(0.3f, 0.0f, 2.0f), BUVector3(0.3f, 0.0f, -2.0f), BUVector3(-5.0f, -3.0f, 0.0f));
    ASSERT_GT(t.vNormal.y, 0.5f);
    TestBoxStaticColWithEnvData in;
    PSMakeBoxEnvTestData(in, BUVector3(0.5f, 0.5f, 0.5f), world, &t, 0.05f);
    TestBoxStaticColWithEnvWorkData w;
    w.fBestSeparation = -10.0f;
    w.uiBestContactCount = 1;
    w.fCentreHeight = t.vNormal.Dot(world.GetPosition()) + t.fD;
    for (uint32_t i = 0; i < 3; ++i)
        w.afProjExtents[i] = BUVector3(world.m[i][0], world.m[i][1], world.m[i][2]).Dot(t.vNormal) * 0.5f;
    in.mInvWorld.TransformVector(w.vLocalNormal, t.vNormal);
    for (uint32_t v = 0; v < 3; ++v) in.mInvWorld.TransformPoint(w.avLocalVertices[v], t.av[v]);
    PSColTestContactInfo out[8];
    // Edge 0 is parallel to box axis... no: the box's lowest edge runs along x, crossing the
    // triangle edge (along z) at x = 0.3, z = 0.
    const uint32_t r = TestBoxStaticColWithEnvEdgeEdge(in, w, 0, out);
    ASSERT_EQ(r & kPSEnvTest_Found, kPSEnvTest_Found);
    ASSERT_EQ(w.uiBestContactCount, 1u);
    EXPECT_TRUE(NearV(out[0].vPoint, BUVector3(0.3f, 0.0f, 0.0f), 1e-4f)) << out[0].vPoint.x << " " << out[0].vPoint.z;
    EXPECT_TRUE(NearV(out[0].vNormal, BUVector3(0.0f, 1.0f, 0.0f), 1e-4f))
        << out[0].vNormal.x << " " << out[0].vNormal.y << " " << out[0].vNormal.z;
}

TEST(PSEnvColBox, RestingFlatOnALargeTriangleGivesFourCorners) {
    struct Row {
        const char* name;
        float tilt;
    } rows[] = {{"flat", 0.0f}, {"tilted within the flatness threshold", 0.05f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColTestContactInfo out[8];
        const uint32_t n = RunBox(BigFloor(), RotX(r.tilt, BUVector3(0.0f, 0.49f, 0.0f)), out);
        ASSERT_EQ(n, 4u);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(NearV(out[i].vNormal, BUVector3(0, 1, 0), 1e-6f));
            EXPECT_NEAR(std::fabs(out[i].vPoint.x), 0.5f, 1e-4f);
            EXPECT_NEAR(out[i].vPoint.y, 0.0f, 1e-5f);
            EXPECT_LT(out[i].fDistance, 0.05f);
        }
        if (r.tilt == 0.0f)
            for (uint32_t i = 0; i < n; ++i) EXPECT_NEAR(out[i].fDistance, -0.01f, 1e-5f);
    }
}

TEST(PSEnvColBox, PlaneGapAtTheMarginIsTestedAndBeyondIsNot) {
    PSColTestContactInfo out[8];
    EXPECT_EQ(RunBox(BigFloor(), RotX(0.0f, BUVector3(0, 0.5f + 0.04f, 0)), out, BUVector3(0.5f, 0.5f, 0.5f), 0.05f),
              4u);
    EXPECT_EQ(RunBox(BigFloor(), RotX(0.0f, BUVector3(0, 0.5f + 0.06f, 0)), out, BUVector3(0.5f, 0.5f, 0.5f), 0.05f),
              0u);
}

TEST(PSEnvColBox, SmallTriangleGivesItsVertices) {
    PSEnvColTriangle t = test::MakeEnvTriangle(BUVector3(-0.1f, 0, 0.1f), BUVector3(0.1f, 0, 0.1f), BUVector3(0, 0, -0.1f));
    PSColTestContactInfo out[8];
    const uint32_t n = RunBox(t, RotX(0.0f, BUVector3(0, 0.49f, 0)), out);
    ASSERT_EQ(n, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(NearV(out[i].vPoint, t.av[i], 1e-6f));
        EXPECT_NEAR(out[i].fDistance, -0.01f, 1e-5f);
        EXPECT_TRUE(NearV(out[i].vNormal, BUVector3(0, 1, 0), 1e-6f));
    }
}

TEST(PSEnvColBox, CentreBehindOneSidedGivesNothingTwoSidedReversed) {
    PSColTestContactInfo out[8];
    const BUMatrix below = RotX(0.0f, BUVector3(0, -0.3f, 0));
    EXPECT_EQ(RunBox(BigFloor(), below, out), 0u);
    const uint32_t n = RunBox(BigFloor(PSEnvColTriangle::kTwoSided), below, out);
    ASSERT_EQ(n, 4u);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(NearV(out[i].vNormal, BUVector3(0, -1, 0), 1e-6f));
        EXPECT_NEAR(out[i].fDistance, -0.2f, 1e-5f);
    }
}

TEST(PSEnvColBox, TriangleBeyondTwoBoxFacesGivesNothing) {
    // A tilted triangle near the box's (+x, +z) vertical edge, within the margin of both faces
    // but outside the box on both axes.
    PSEnvColTriangle t =
        test::MakeEnvTriangle(BUVector3(0.52f, -1.0f, 0.52f), BUVector3(0.53f, 1.0f, 0.53f), BUVector3(1.5f, 0.0f, 0.52f));
    PSColTestContactInfo out[8];
    EXPECT_EQ(RunBox(t, RotX(0.0f, BUVector3(0, 0, 0)), out), 0u);
}

TEST(PSEnvColBox, InteriorEdgeGivesFaceNormalContactsAndBeyondItsPlaneNothing) {
    // Triangle whose edge 0 (from (0,0,2) to (0,0,-2), along x = 0) is interior; it lies on
    // x < 0. A box overlapping the edge rests 0.01 deep.
    const uint32_t interior0 = 1u << (PSEnvColTriangle::kInteriorEdgeShift + 0);
    PSEnvColTriangle t = test::MakeEnvTriangle(BUVector3(0, 0, 2), BUVector3(0, 0, -2), BUVector3(-4, 0, 0), interior0);
    ASSERT_GT(t.vNormal.y, 0.99f);
    PSColTestContactInfo out[8];
    // Straddling the edge, tilted about z so that its lowest corner lies beyond the edge: the
    // least penetrating feature is the edge, measured along the face normal.
    BUMatrix world;
    world.SetIdentity();
    const float a = -0.1f, c = std::cos(a), s = std::sin(a);
    world.m[0][0] = c;
    world.m[0][1] = s;
    world.m[1][0] = -s;
    world.m[1][1] = c;
    world.m[3][0] = 0.0f;
    world.m[3][1] = 0.5f * (c - s) - 0.02f;
    const uint32_t n = RunBox(t, world, out);
    ASSERT_GE(n, 1u);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(NearV(out[i].vNormal, BUVector3(0, 1, 0), 1e-5f))
            << n << " " << out[i].vNormal.x << " " << out[i].vNormal.y << " " << out[i].vNormal.z << " p "
            << out[i].vPoint.x << " " << out[i].fDistance;
        EXPECT_NEAR(out[i].vPoint.x, 0.0f, 1e-4f) << "on the interior edge";
    }
    // The same box moved wholly beyond the edge's plane.
    world.m[3][0] = 2.0f;
    EXPECT_EQ(RunBox(t, world, out), 0u);
}

}  // namespace
