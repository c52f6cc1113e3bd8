// Sphere sweeps against triangles, lines, segments and spheres, and rays with a radius.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Physic/Collision/PSSphereSweep.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "ShapeTestHelpers.h"

namespace {

// The corner order makes the triangle face +y. Its edge z = -10 and the corner (10, 0, -10) are
// what the vertex test below relies on.
PSEnvColTriangle SweepFloor() {
    return test::MakeEnvTriangle(BUVector3(-10, 0, -10), BUVector3(0, 0, 20), BUVector3(10, 0, -10));
}

void SphereAt(PSColSphere& s, const BUVector3& c, float r) {
    s.SetRadius(r);
    test::Place(s, test::At(c));
}

}  // namespace

TEST(PSSphereSweep, AgainstATriangle) {
    const PSEnvColTriangle tri = SweepFloor();
    const float r = 0.5f;
    struct Row {
        const char* name;
        BUVector3 centre, motion;
        // Result 0 means no hit, 1 a touch during the motion, and 2 an overlap already present at
        // the start, which comes with t = 0 and a depth.
        uint32_t result;
        float t;
        BUVector3 normal;
        float depth;
    };
    // In the first row the gap between surface and floor is r and the motion is 4r, so t = 0.25.
    // In the last row the gap is 0.5 but the motion covers just 0.2.
    const Row rows[] = {
        {"2r above, moving down 4r", {0, 2 * r, 0}, {0, -4 * r, 0}, 1, 0.25f, {0, 1, 0}, 0},
        {"parallel above the radius", {0, 2 * r, 0}, {5, 0, 0}, 0, 0, {0, 0, 0}, 0},
        {"resting, penetrating 0.1", {0, r - 0.1f, 0}, {0, -1, 0}, 2, 0.0f, {0, 1, 0}, 0.1f},
        {"moving away", {0, 2 * r, 0}, {0, 4 * r, 0}, 0, 0, {0, 0, 0}, 0},
        {"too short to reach", {0, 2 * r, 0}, {0, -0.2f, 0}, 0, 0, {0, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PSColSphere s;
        SphereAt(s, row.centre, r);
        PSCheckColIn in;
        in.vMotion = row.motion;
        // The touch point is asked for explicitly, and rows with result 1 check that it was
        // reported.
        in.ucWantPoint = 1;
        PSCheckColOut out;
        ASSERT_EQ(s.CheckEnvCol(&tri, in, out), row.result);
        if (!row.result) continue;
        EXPECT_NEAR(out.fT, row.t, 1e-5f);
        EXPECT_TRUE(test::Near(out.vNormal, row.normal, 1e-5f));
        if (row.result == 2) EXPECT_NEAR(out.fDepth, row.depth, 1e-5f);
        if (row.result == 1) {
            EXPECT_EQ(out.uiPointReported, 1u);
            // The point is taken from the start centre, not from the centre at the touch. For the
            // first row it is (0, 0.5, 0), and adding motion x t = (0, -0.5, 0) brings it onto the
            // floor.
            EXPECT_TRUE(test::Near(out.vPoint, row.centre - row.normal * r, 1e-5f)) << "start centre - n r";
        }
    }
}

TEST(PSSphereSweep, VertexGrazeThroughTheEndSphere) {
    // Passing the corner (10, 0, -10) along -x just outside the edge z = -10: the sweep meets
    // the corner's end sphere at x = 10.4.
    const PSEnvColTriangle tri = SweepFloor();
    PSColSphere s;
    // The sphere passes 0.3 outside the edge with radius 0.5, so it meets the corner when it is
    // sqrt(0.25 - 0.09) = 0.4 away in x. From 12 to 10.4 is 1.6 of 4, so t = 0.4, and the normal
    // is (0.4, 0, -0.3) / 0.5.
    SphereAt(s, BUVector3(12.0f, 0.0f, -10.3f), 0.5f);
    PSCheckColIn in;
    in.vMotion = BUVector3(-4, 0, 0);
    PSCheckColOut out;
    ASSERT_EQ(s.CheckEnvCol(&tri, in, out), 1u);
    EXPECT_NEAR(out.fT, 0.4f, 1e-4f);
    EXPECT_TRUE(test::Near(out.vNormal, BUVector3(0.8f, 0.0f, -0.6f), 1e-4f)) << "from the vertex to the centre";
}

TEST(PSSphereSweep, LineAndSphereTests) {
    PSSphereVectorColIn in;
    // The start is given relative to the line. It is 1 away with a radius of 0.5, and a motion
    // parallel to the line cannot change that distance.
    in.vStart = BUVector3(0, 1, 0);
    in.vMotion = BUVector3(1, 0, 0);
    in.fRadius = 0.5f;
    in.vDirection = BUVector3(1, 0, 0);
    float t = -1;
    EXPECT_EQ(PSShape::CheckSphereVectorCol(in, t), kPSSweep_Never) << "moving along the line";
    // The motion is still parallel, but 0.2 is less than the radius, so the starting overlap
    // decides the result and t becomes 0.
    in.vStart = BUVector3(0, 0.2f, 0);
    EXPECT_EQ(PSShape::CheckSphereVectorCol(in, t), kPSSweep_StartInside);
    EXPECT_EQ(t, 0.0f);
    in.vStart = BUVector3(0, 2, 0);
    in.vMotion = BUVector3(0, -3, 0);
    EXPECT_EQ(PSShape::CheckSphereVectorCol(in, t), kPSSweep_Touch);
    // The distance has to shrink from 2 to 0.5, which is 1.5 of the 3 units moved.
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    PSSphereSphereColIn ss;
    ss.vStart = BUVector3(0.1f, 0, 0);
    ss.vMotion = BUVector3(5, 0, 0);
    ss.fRadius = 1.0f;
    EXPECT_EQ(PSShape::CheckSphereSphereCol(ss, t), kPSSweep_StartInside);
    EXPECT_EQ(t, 0.0f);
    // Contact comes at distance 1, after two lengths of the motion (1, 0, 0). That lies past the
    // default range, hence Beyond. Raising fRange to 3 turns the same geometry into a touch at t =
    // 2.
    ss.vStart = BUVector3(-3, 0, 0);
    ss.vMotion = BUVector3(1, 0, 0);
    EXPECT_EQ(PSShape::CheckSphereSphereCol(ss, t), kPSSweep_Beyond);
    ss.fRange = 3.0f;
    EXPECT_EQ(PSShape::CheckSphereSphereCol(ss, t), kPSSweep_Touch);
    EXPECT_NEAR(t, 2.0f, 1e-6f);
}

TEST(PSSphereSweep, FatRayAgainstTriangles) {
    PSEnvColTriangle tri = SweepFloor();
    PSRayIntersectIn in;
    in.vOrigin = BUVector3(0, 2, 0);
    in.vDelta = BUVector3(0, -4, 0);
    in.fRadius = 0.5f;
    in.uiEnvMask = 0xFFFFFFFFu;
    PSRayIntersectOut out;
    // The fraction goes in as the best hit so far and comes out updated. It must be set back to 1
    // before an unrelated query, otherwise the earlier hit would still compete.
    float t = 1.0f;
    PSEnvColMaterial* material = nullptr;
    BUVector3 ref;
    ASSERT_EQ(PSRequestUtils::CheckRayIntersectionWithRadius(tri, in, out, t, material, ref), 1);
    EXPECT_NEAR(t, 1.5f / 4.0f, 1e-5f) << "earlier than the thin ray's 0.5";
    EXPECT_TRUE(test::Near(out.vNormal, BUVector3(0, 1, 0), 1e-6f));
    // With 0x200 the point lies on the surface.
    in.uiFlags = PSRayIntersectIn::kFlag_SurfacePoint;
    t = 1.0f;
    ASSERT_EQ(PSRequestUtils::CheckRayIntersectionWithRadius(tri, in, out, t, material, ref), 1);
    EXPECT_NEAR(out.vPoint.y, 0.0f, 1e-5f);
    // Tie-break: a second triangle at nearly the same fraction, facing the ray less squarely,
    // does not replace the first.
    PSEnvColMaterial mat;
    mat.mAttrib.uiCollisionMask = 0xFFFFFFFFu;
    tri.pMaterial = &mat;
    // A slope through the ray's path touched 0.00005 later.
    const float th = 0.2f, c = std::cos(th), sn = std::sin(th);
    // Dropping the plane by 0.5 / cos(th) along y makes the sphere touch it when its centre is at
    // y = 0.4998. That is a fraction of (2 - 0.4998) / 4 = 0.37505, against 0.375 for the floor.
    const BUVector3 p0(0, 0.4998f - 0.5f / c, 0), u(1, 0, 0), w(0, -sn, c);
    PSEnvColTriangle tilted = test::MakeEnvTriangle(p0 - u * 10 - w * 10, p0 + w * 20, p0 + u * 10 - w * 10);
    tilted.pMaterial = &mat;
    in.uiFlags = 0;
    t = 1.0f;
    material = nullptr;
    ASSERT_EQ(PSRequestUtils::CheckRayIntersectionWithRadius(tilted, in, out, t, material, ref), 1);
    EXPECT_NEAR(t, 0.37505f, 2e-5f);
    // Here t, out, material and ref are carried over from the tilted hit on purpose, so the floor
    // competes with it and takes its place.
    EXPECT_EQ(PSRequestUtils::CheckRayIntersectionWithRadius(tri, in, out, t, material, ref), 1)
        << "the floor faces the ray more squarely";
    t = 1.0f;
    material = nullptr;
    ASSERT_EQ(PSRequestUtils::CheckRayIntersectionWithRadius(tri, in, out, t, material, ref), 1);
    const float first = t;
    // The same pair in the opposite order: with the floor as the current best, the tilted triangle
    // is refused and t stays untouched. The outcome does not depend on which is tested first.
    EXPECT_EQ(PSRequestUtils::CheckRayIntersectionWithRadius(tilted, in, out, t, material, ref), 0);
    EXPECT_EQ(t, first);
    // A one-sided triangle seen from behind: no hit.
    in.vOrigin = BUVector3(0, -2, 0);
    in.vDelta = BUVector3(0, 4, 0);
    t = 1.0f;
    material = nullptr;
    EXPECT_EQ(PSRequestUtils::CheckRayIntersectionWithRadius(tri, in, out, t, material, ref), 0);
}
