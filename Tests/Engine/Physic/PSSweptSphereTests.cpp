// Capsules: placement under scaled frames, pair tests, support, ray and sphere-overlap tests,
// and the sphere's and the capsule's contacts with environment triangles.
#include <gtest/gtest.h>

#include <cmath>

#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/Collision/PSEnvColSphereTests.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "ShapeTestHelpers.h"

namespace {

// A capsule of radius r and half length h placed at m (its axis along m's y row).
void MakeCapsule(PSColSweptSphere& c, float r, float h, const BUMatrix& m) {
    // The size given here is the defined one. The frames passed by the tests that use this helper
    // are unscaled, so it equals the world size there.
    c.SetRadiusAndHalfLength(r, h);
    test::Place(c, m);
}

// A quarter turn about z puts the capsule's axis along the world's x axis.
BUMatrix Lying(const BUVector3& pos) { return test::RotAt(BUVector3(0, 0, 1), 1.5707964f, pos); }

// A big triangle in the plane y = 0 facing up, centred about the origin.
PSEnvColTriangle Floor(uint32_t flags = 0, float size = 10.0f) {
    // Edge 0 is the one between the first two corners, from (-size, 0, -size) to (0, 0, 2 size).
    // The edge cases further down rely on that numbering.
    return test::MakeEnvTriangle(BUVector3(-size, 0, -size), BUVector3(0, 0, 2 * size), BUVector3(size, 0, -size),
                                 flags);
}

// Here c is the middle of the capsule and a the half axis as a vector, so its length is the half
// length: a = (1, 0, 0) describes an axis 2 long. The margin widens the reach beyond r.
uint32_t CapsuleOnTriangle(const PSEnvColTriangle& tri, const BUVector3& c, const BUVector3& a, float r,
                           PSColTestContactInfo* out, float margin = 0.04f) {
    TestSweptSphereStaticColWithEnvData in{c, a, r, &tri, margin};
    return TestSweptSphereStaticColWithEnv(in, out);
}

}  // namespace

TEST(PSColSweptSphere, WorldSizeUnderScaledFrames) {
    struct Row {
        const char* name;
        BUVector3 scale;
        float radius, halfLength;
    };
    // A capsule has a single radius, so unequal x and z scales are merged into sqrt(x z): for 2
    // and 8 that is 4, giving a radius of 2. The y scale goes to the half length alone.
    const Row rows[] = {
        {"(2, 3, 2)", {2, 3, 2}, 2.0f * 0.5f, 3.0f * 1.0f},
        {"(2, 3, 8): the geometric mean of x and z", {2, 3, 8}, 4.0f * 0.5f, 3.0f * 1.0f},
        {"unscaled", {1, 1, 1}, 0.5f, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColSweptSphere c;
        c.SetRadiusAndHalfLength(0.5f, 1.0f);
        BUMatrix m;
        m.SetIdentity();
        // The scale sits on the diagonal of an otherwise unrotated matrix, and row 3 holds the
        // translation.
        m.m[0][0] = r.scale.x;
        m.m[1][1] = r.scale.y;
        m.m[2][2] = r.scale.z;
        m.SetRow(3, BUVector3(1, 2, 3));
        BUFrame f = test::FrameOf(m);
        BUMatrix id;
        id.SetIdentity();
        // The setter stores the defined size, and the world size read below is the result of this
        // call with the scaled frame.
        c.PrecalcData(&f, nullptr, id, true);
        EXPECT_NEAR(c.GetWorldRadius(), r.radius, 1e-5f);
        EXPECT_NEAR(c.GetWorldHalfLength(), r.halfLength, 1e-5f);
        EXPECT_TRUE(test::Near(c.GetWorldHalfAxis(), BUVector3(0, r.halfLength, 0), 1e-5f));
        EXPECT_NEAR(c.GetBoundingRadius(), r.radius + r.halfLength, 1e-5f);
        // The scale has already gone into the radius and the half length. If it also stayed in the
        // transform's rows, it would count twice wherever the axis row is multiplied by the world
        // length.
        EXPECT_NEAR(c.GetTransform().GetRow(1).Length(), 1.0f, 1e-5f) << "the transform is orthonormalised";
    }
}

TEST(PSColSweptSphere, SupportVertex) {
    PSColSweptSphere c;
    MakeCapsule(c, 0.5f, 1.0f, test::At(BUVector3(0, 0, 0)));
    // The support point leaves out the margin of 0.04: the half length 1 plus 0.5 - 0.04 gives
    // 1.46. The next check uses a direction of length 2 to show that its length does not matter.
    EXPECT_TRUE(test::Near(c.GetSupportVertexWithoutMargin(BUVector3(0, 1, 0)), BUVector3(0, 1.46f, 0), 1e-5f));
    EXPECT_TRUE(test::Near(c.GetSupportVertexWithoutMargin(BUVector3(0, -2, 0)), BUVector3(0, -1.46f, 0), 1e-5f));
    EXPECT_TRUE(test::Near(c.GetSupportVertexWithoutMargin(BUVector3(0, 0, 0)), BUVector3(0.46f, 1.0f, 0), 1e-5f))
        << "no direction: (1, 0, 0) and the upper candidate";
}

TEST(PSColSweptSphere, CapsuleCapsule) {
    struct Row {
        const char* name;
        BUMatrix other;
        bool touch;
        float distance;
        BUVector3 normal;
    };
    // Distances are measured between surfaces, so an overlap is negative. The parallel axes are
    // 0.5 apart and the radii add up to 0.6, giving -0.1. In the crossed row the upright axis ends
    // at y = 1, 0.5 below the other. Normals point from the second capsule toward the first.
    const Row rows[] = {
        {"parallel, 0.5 apart", test::At(BUVector3(0.5f, 0, 0)), true, -0.1f, {-1, 0, 0}},
        {"crossed above", Lying(BUVector3(0, 1.5f, 0)), true, 0.5f - 0.6f, {0, -1, 0}},
        {"far apart", test::At(BUVector3(2, 0, 0)), false, 0, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColSweptSphere a, b;
        MakeCapsule(a, 0.3f, 1.0f, test::At(BUVector3(0, 0, 0)));
        MakeCapsule(b, 0.3f, 1.0f, r.other);
        PSQueryManifold m;
        // Set before the test runs. The far pair has a gap of 2 - 0.6 = 1.4, well past 0.1, and
        // must leave the manifold empty.
        m.SetContactBreakingThreshold(0.1f);
        PSCheckColPrimVsPrim info;
        info.pManifold = &m;
        EXPECT_EQ(a.CheckCollisionRB(static_cast<PSShape*>(&b), info), r.touch);
        ASSERT_EQ(m.GetNbContactPoints(), r.touch ? 1u : 0u);
        if (!r.touch) continue;
        EXPECT_NEAR(m.GetContact(0).fDistance, r.distance, 1e-5f);
        EXPECT_TRUE(test::Near(m.GetContact(0).vNormal, r.normal, 1e-5f));
    }
}

TEST(PSColSweptSphere, CapsuleBox) {
    PSColBox box;
    box.SetHalfExtents(BUVector3(1, 1, 1));
    test::Place(box, test::At(BUVector3(0, 0, 0)));
    struct Row {
        const char* name;
        BUMatrix capsule;
        bool touch;
        float distance;
        BUVector3 normal;
    };
    // The standing capsule's axis ends at 2.4 - 1 = 1.4, which is 0.4 above the face, and 0.4 -
    // 0.5 = -0.1. Beside the face it is 0.35 - 0.5 = -0.15. With the axis inside the box the
    // distance is 0 - 0.5, and the normal is (-1, 0.5, 0) divided by sqrt(1.25). The last row
    // leaves a gap of 0.5, above the threshold of 0.1.
    const Row rows[] = {
        {"standing on the top face", test::At(BUVector3(0.2f, 2.4f, 0)), true, -0.1f, {0, 1, 0}},
        {"lying beside a face", test::RotAt(BUVector3(1, 0, 0), 1.5707964f, BUVector3(1.35f, 0, 0)), true, -0.15f,
         {1, 0, 0}},
        // The line meets the box: the distance is 0 at the point where it leaves through a face,
        // here the axis's end (-1, 0.5, 0), and the normal runs from the box's centre to it.
        {"axis through the box", Lying(BUVector3(0, 0.5f, 0)), true, -0.5f, {-0.8944272f, 0.4472136f, 0}},
        {"apart", test::At(BUVector3(0, 3.0f, 0)), false, 0, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColSweptSphere c;
        MakeCapsule(c, 0.5f, 1.0f, r.capsule);
        PSQueryManifold m;
        m.SetContactBreakingThreshold(0.1f);
        PSCheckColPrimVsPrim info;
        info.pManifold = &m;
        EXPECT_EQ(c.CheckCollisionRB(static_cast<PSShape*>(&box), info), r.touch);
        ASSERT_EQ(m.GetNbContactPoints(), r.touch ? 1u : 0u);
        if (!r.touch) continue;
        EXPECT_NEAR(m.GetContact(0).fDistance, r.distance, 1e-4f);
        EXPECT_TRUE(test::Near(m.GetContact(0).vNormal, r.normal, 1e-4f));
    }
    // The box first: the dispatch swaps into the capsule's test.
    PSColSweptSphere c;
    MakeCapsule(c, 0.5f, 1.0f, test::At(BUVector3(0.2f, 2.4f, 0)));
    // No manifold is attached here, since just the return value and the swap flag are of interest.
    PSCheckColPrimVsPrim info;
    EXPECT_TRUE(box.CheckCollisionRB(static_cast<PSShape*>(&c), info));
    // The flag tells the caller that the two shapes changed places, so anything that depends on
    // which one comes first has to be read the other way round.
    EXPECT_EQ(info.cSwapped, 1);
}

TEST(PSColSweptSphere, SphereAgainstCapsuleBothOrders) {
    PSColSweptSphere c;
    MakeCapsule(c, 0.5f, 1.0f, test::At(BUVector3(0, 0, 0)));
    PSColSphere s;
    s.SetRadius(0.5f);
    // At height 0.5 the sphere is beside the straight part of the capsule, so the nearest axis
    // point is (0, 0.5, 0) and the distance is 0.9 - 0.5 - 0.5 = -0.1.
    test::Place(s, test::At(BUVector3(0.9f, 0.5f, 0)));
    PSQueryManifold m;
    PSCheckColPrimVsPrim info;
    info.pManifold = &m;
    EXPECT_TRUE(s.CheckCollisionRB(static_cast<PSShape*>(&c), info));
    ASSERT_EQ(m.GetNbContactPoints(), 1u);
    EXPECT_NEAR(m.GetContact(0).fDistance, -0.1f, 1e-5f);
    PSCheckColPrimVsPrim info2;
    EXPECT_TRUE(c.CheckCollisionRB(static_cast<PSShape*>(&s), info2));
    // With the capsule first the pair is handled by swapping, so the sphere-first order tested
    // above is the one that the pair test is written for.
    EXPECT_EQ(info2.cSwapped, 1);
}

TEST(PSColSweptSphere, RayAndSphereOverlap) {
    PSColSweptSphere c;
    MakeCapsule(c, 0.5f, 1.0f, test::At(BUVector3(0, 0, 0)));
    struct Row {
        const char* name;
        BUVector3 origin, delta;
        float radius;
        bool hit;
        float t;
        BUVector3 normal;
    };
    // From the side the surface is at x = -0.5, so 4.5 of 10 gives 0.45. A ray radius of 0.5 moves
    // that out to -1, giving 0.4. The upper end is at 1.5, so 3.5 of 10 gives 0.35. A start inside
    // gives t = 0 and a normal from the nearest axis point (0, 0.2, 0) to the origin of the ray.
    const Row rows[] = {
        {"side", {-5, 0.5f, 0}, {10, 0, 0}, 0, true, 0.45f, {-1, 0, 0}},
        {"along the axis onto the upper end", {0, 5, 0}, {0, -10, 0}, 0, true, 0.35f, {0, 1, 0}},
        {"fat ray along the side", {-5, 0, 0}, {10, 0, 0}, 0.5f, true, 0.4f, {-1, 0, 0}},
        {"starting inside", {0, 0.2f, 0.1f}, {10, 0, 0}, 0, true, 0.0f, {0, 0, 1}},
        {"miss", {-5, 0, 2}, {10, 0, 0}, 0, false, 1.0f, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectIn in;
        in.vOrigin = r.origin;
        in.vDelta = r.delta;
        in.fRadius = r.radius;
        PSRayIntersectOut out;
        // The fraction starts as the upper limit. On a miss it must keep this value, which the
        // last row checks with its expected 1.
        float t = 1.0f;
        EXPECT_EQ(c.TestColPrimRayIntersection(in, out, t), r.hit);
        EXPECT_NEAR(t, r.t, 1e-5f);
        if (r.hit) EXPECT_TRUE(test::Near(out.vNormal, r.normal, 1e-4f));
    }
    PSSphereCastIn sc;
    sc.vCentre = BUVector3(0.8f, 0.3f, 0);
    sc.fRadius = 0.5f;
    sc.uiFlags = PSSphereCastIn::kFlag_WantContact;
    PSSphereCastOut so;
    EXPECT_TRUE(c.TestColPrimSphereCast(sc, &so));
    // The point lies at the sum of both radii, 0.5 + 0.5 = 1, from the axis toward the sphere's
    // centre. It is therefore not on the capsule's own surface, which is at x = 0.5.
    EXPECT_TRUE(test::Near(so.vPoint, BUVector3(1.0f, 0.3f, 0), 1e-5f));
    // At 1.1 the centre is further from the axis than the two radii together, so there is no
    // overlap.
    sc.vCentre = BUVector3(1.1f, 0.3f, 0);
    EXPECT_FALSE(c.TestColPrimSphereCast(sc, &so));
}

TEST(PSColSweptSphere, InertiaOfTheBoundingBox) {
    PSColSweptSphere c;
    MakeCapsule(c, 0.5f, 1.0f, test::At(BUVector3(0, 0, 0)));
    BUMatrix3 t;
    c.CalculateInertiaTensor(t, 12.0f, BUVector3(0, 0, 0));
    // The inertia is that of a solid box, m / 12 times the sum of two squared side lengths, with
    // no allowance for the round ends. The sides include the margin: 2 x (0.5 + 0.04) across, and
    // 2 x (1 + 0.5 + 0.04) along the axis.
    const float x = 2 * 0.54f, y = 2 * 1.54f, k = 12.0f * 0.08333333f;
    EXPECT_NEAR(t.m[0][0], k * (x * x + y * y), 1e-4f);
    // About the capsule's axis both sides are the short one, hence twice x squared.
    EXPECT_NEAR(t.m[1][1], k * 2 * x * x, 1e-4f);
    EXPECT_NEAR(t.m[2][2], t.m[0][0], 1e-6f);
}

TEST(PSEnvColSphere, SphereOnTriangle) {
    struct Row {
        const char* name;
        uint32_t flags;
        BUVector3 centre;
        uint32_t count;
        float distance;
        BUVector3 normal;
    };
    // Marks edge 0 as shared with a neighbour, so that a contact there takes the triangle's normal
    // rather than one that leans outward.
    const uint32_t interiorEdge0 = 1u << PSEnvColTriangle::kInteriorEdgeShift;
    // Edge 0 runs from (-10, 0, -10) to (0, 0, 20); its outside lies toward -x.
    const BUVector3 overEdge0(-5.0f - 0.2f * 0.9486833f, 0.3f, 5.0f + 0.2f * 0.3162278f);
    // The limit r + margin is exclusive, so 0.54 gives no contact. Over an ordinary edge the true
    // distance counts, sqrt(0.13) - 0.5, with the normal leaning toward the centre. Over an
    // interior edge the normal stays vertical and the distance is 0.3 less the height sqrt(0.25 -
    // 0.04) of the sphere's surface at that offset, about -0.158.
    const Row rows[] = {
        {"over the interior", 0, {0, 0.4f, 0}, 1, -0.1f, {0, 1, 0}},
        {"exactly at r + margin", 0, {0, 0.54f, 0}, 0, 0, {0, 0, 0}},
        {"behind a one-sided triangle", 0, {0, -0.3f, 0}, 0, 0, {0, 0, 0}},
        {"behind a two-sided triangle", PSEnvColTriangle::kTwoSided, {0, -0.3f, 0}, 1, -0.2f, {0, -1, 0}},
        {"over an interior edge", interiorEdge0, overEdge0, 1, 0.3f - std::sqrt(0.25f - 0.04f), {0, 1, 0}},
        {"over an ordinary edge", 0, overEdge0, 1, std::sqrt(0.09f + 0.04f) - 0.5f,
         BUVector3(-0.2f * 0.9486833f, 0.3f, 0.2f * 0.3162278f) / std::sqrt(0.13f)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const PSEnvColTriangle tri = Floor(r.flags);
        TestSphereStaticColWithEnvData in{r.centre, 0.5f, &tri, 0.04f};
        // The test is not told how long this array is, so the caller must provide enough room for
        // the largest number of contacts.
        PSColTestContactInfo out[8];
        ASSERT_EQ(TestSphereStaticColWithEnv(in, out), r.count);
        if (!r.count) continue;
        EXPECT_NEAR(out[0].fDistance, r.distance, 1e-4f);
        EXPECT_TRUE(test::Near(out[0].vNormal, r.normal, 1e-4f));
    }
}

TEST(PSEnvColSphere, CapsuleOnTriangle) {
    const PSEnvColTriangle tri = Floor();
    PSColTestContactInfo out[8];
    // Lying flat over the interior: two contacts at the ends of the axis.
    ASSERT_EQ(CapsuleOnTriangle(tri, BUVector3(0, 0.45f, 0), BUVector3(1, 0, 0), 0.5f, out), 2u);
    // Both ends are 0.45 above the plane, so each distance is 0.45 - 0.5. Two contacts spread
    // along the axis are what keeps a lying capsule from rocking.
    EXPECT_NEAR(out[0].fDistance, -0.05f, 1e-5f);
    EXPECT_NEAR(out[1].fDistance, -0.05f, 1e-5f);
    EXPECT_NEAR(std::fabs(out[0].vPoint.x - out[1].vPoint.x), 2.0f, 1e-4f);
    EXPECT_TRUE(test::Near(out[0].vNormal, BUVector3(0, 1, 0), 1e-6f));
    // Shorter than half the radius: one contact in the middle.
    ASSERT_EQ(CapsuleOnTriangle(tri, BUVector3(0, 0.45f, 0), BUVector3(0.1f, 0, 0), 0.5f, out), 1u);
    // The half axis of 0.1 is below the limit of 0.25, and the two ends would nearly coincide, so
    // they are merged into one contact at the middle.
    EXPECT_NEAR(out[0].vPoint.x, 0.0f, 1e-5f);
    // Upright over the interior: one contact, distance h - k - r.
    ASSERT_EQ(CapsuleOnTriangle(tri, BUVector3(0, 1.45f, 0), BUVector3(0, 1, 0), 0.5f, out), 1u);
    // The lower end of the axis is at 1.45 - 1 = 0.45, and taking off the radius leaves -0.05.
    // Reversing the axis below swaps which end is the lower one, so the test must not assume an
    // order.
    EXPECT_NEAR(out[0].fDistance, 1.45f - 1.0f - 0.5f, 1e-5f);
    EXPECT_TRUE(test::Near(out[0].vPoint, BUVector3(0, 0, 0), 1e-5f));
    // Upside down (axis reversed) gives the same.
    ASSERT_EQ(CapsuleOnTriangle(tri, BUVector3(0, 1.45f, 0), BUVector3(0, -1, 0), 0.5f, out), 1u);
    // Far above: nothing.
    EXPECT_EQ(CapsuleOnTriangle(tri, BUVector3(0, 3.0f, 0), BUVector3(0, 1, 0), 0.5f, out), 0u);
    // Below a one-sided triangle: nothing; below a two-sided one: the reversed normal.
    EXPECT_EQ(CapsuleOnTriangle(tri, BUVector3(0, -0.3f, 0), BUVector3(1, 0, 0), 0.5f, out), 0u);
    // The capsule pose is the same as in the check above, so the two-sided flag alone turns no
    // contact into two.
    const PSEnvColTriangle two = Floor(PSEnvColTriangle::kTwoSided);
    ASSERT_EQ(CapsuleOnTriangle(two, BUVector3(0, -0.3f, 0), BUVector3(1, 0, 0), 0.5f, out), 2u);
    EXPECT_TRUE(test::Near(out[0].vNormal, BUVector3(0, -1, 0), 1e-6f));
}

TEST(PSEnvColSphere, CapsuleAgainstTriangleEdges) {
    // A small triangle: edge 0 from (0,0,0) to (0,0,2) with its outside toward -x.
    const BUVector3 a(0, 0, 0), b(0, 0, 2), c(2, 0, 0);
    struct Row {
        const char* name;
        uint32_t flags;
        BUVector3 centre, axis;
        uint32_t count;
        BUVector3 normal;
    };
    const uint32_t interior0 = 1u << PSEnvColTriangle::kInteriorEdgeShift;
    // In the first row the axis passes 0.6 / sqrt(2) = 0.424 from the edge, nearest at the
    // capsule's centre, so the normal is (-0.3, 0.3, 0) made unit. The upright capsule is just 0.3
    // away, within reach, and fails purely on its horizontal normal. In the last row the axis
    // starts at z = 3, a full unit past the edge's end at 2, which is more than 0.54.
    const Row rows[] = {
        // Crossing edge 0 at a slant: the normal is perpendicular to the axis and the edge.
        {"crossing an ordinary edge", 0, {-0.3f, 0.3f, 1.0f}, {0.5f, 0.5f, 0.0f}, 1, {-0.7071068f, 0.7071068f, 0}},
        // A horizontal normal does not face a one-sided triangle's front: no contact.
        {"upright beside an ordinary edge", 0, {-0.3f, 0.1f, 1.0f}, {0.0f, 0.6f, 0.0f}, 0, {0, 0, 0}},
        {"along an ordinary edge", 0, {-0.2f, 0.3f, 1.0f}, {0, 0, 0.5f}, 2, {0, 0, 0}},
        {"along an interior edge", interior0, {-0.2f, 0.3f, 1.0f}, {0, 0, 0.5f}, 2, {0, 1, 0}},
        {"beyond the edge's end", 0, {-0.3f, 0.2f, 3.5f}, {0, 0, 0.5f}, 0, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const PSEnvColTriangle tri = test::MakeEnvTriangle(a, b, c, r.flags);
        ASSERT_GT(tri.vNormal.y, 0.0f);
        PSColTestContactInfo out[8];
        const uint32_t n = CapsuleOnTriangle(tri, r.centre, r.axis, 0.5f, out);
        ASSERT_EQ(n, r.count);
        // A zero normal in the table means that the direction is not compared for that row. The
        // unit length is still checked for each contact on the next line.
        if (n && r.normal.LengthSq() > 0.0f) EXPECT_TRUE(test::Near(out[0].vNormal, r.normal, 1e-4f));
        for (uint32_t i = 0; i < n; ++i) EXPECT_NEAR(out[i].vNormal.Length(), 1.0f, 1e-4f);
    }
}

TEST(PSEnvColSphere, VectorAgainstCapsule) {
    // Unlike the triangle test, this one takes one end of the axis and the full axis vector: from
    // (-1, 1, 0) over (2, 0, 0) to (1, 1, 0). The line follows as a point and a direction, and the
    // result is the number of crossings.
    float tIn = 0, tOut = 0;
    // A vertical line through a lying capsule.
    ASSERT_EQ(TestVectorAgainstSweptSphere(BUVector3(-1, 1, 0), BUVector3(2, 0, 0), BUVector3(0, 0, 0),
                                           BUVector3(0, 1, 0), 0.5f, tIn, tOut),
              2u);
    // The axis is at height 1 directly above the line's origin, so the line enters at 1 - 0.5 and
    // leaves at 1 + 0.5.
    EXPECT_NEAR(tIn, 0.5f, 1e-5f);
    EXPECT_NEAR(tOut, 1.5f, 1e-5f);
    // Through the end cap.
    ASSERT_EQ(TestVectorAgainstSweptSphere(BUVector3(-1, 1, 0), BUVector3(2, 0, 0), BUVector3(1.3f, 0, 0),
                                           BUVector3(0, 1, 0), 0.5f, tIn, tOut),
              2u);
    // The line passes 0.3 beyond the axis's end at x = 1, so it meets the round cap at 1 -
    // sqrt(0.25 - 0.09) = 0.6. At x = 2, below, it is a whole unit past the end and misses.
    EXPECT_NEAR(tIn, 0.6f, 1e-5f);
    EXPECT_EQ(TestVectorAgainstSweptSphere(BUVector3(-1, 1, 0), BUVector3(2, 0, 0), BUVector3(2, 0, 0),
                                           BUVector3(0, 1, 0), 0.5f, tIn, tOut),
              0u);
}

TEST(PSColSweptSphere, ScaledCapsuleUsesItsWorldSizeEverywhere) {
    // Defined radius 0.25 and half length 0.5 under a frame scaled (2, 3, 2): world radius 0.5,
    // half length 1.5, in the box test, the ray test and the inertia alike.
    PSColSweptSphere c;
    // The defined size differs from the world size in both values, so a test that used the wrong
    // one would give visibly different numbers.
    c.SetRadiusAndHalfLength(0.25f, 0.5f);
    BUMatrix m;
    m.SetIdentity();
    m.m[0][0] = 2.0f;
    m.m[1][1] = 3.0f;
    m.m[2][2] = 2.0f;
    m.SetRow(3, BUVector3(0, 2.9f, 0));
    BUFrame f = test::FrameOf(m);
    BUMatrix id;
    id.SetIdentity();
    c.PrecalcData(&f, nullptr, id, true);
    PSColBox box;
    box.SetHalfExtents(BUVector3(1, 1, 1));
    test::Place(box, test::At(BUVector3(0, 0, 0)));
    PSQueryManifold man;
    PSCheckColPrimVsPrim info;
    info.pManifold = &man;
    ASSERT_TRUE(c.CheckCollisionRB(static_cast<PSShape*>(&box), info));
    ASSERT_EQ(man.GetNbContactPoints(), 1u);
    // The lower end of the axis is at 2.9 - 1.5 = 1.4, 0.4 above the box, which gives -0.1. With
    // the defined size the gap would be 2.9 - 0.5 - 1 - 0.25 = 1.15 and there would be no overlap
    // at all.
    EXPECT_NEAR(man.GetContact(0).fDistance, (2.9f - 1.5f - 1.0f) - 0.5f, 1e-4f);
    PSRayIntersectIn ray;
    ray.vOrigin = BUVector3(-5, 2.9f, 0);
    ray.vDelta = BUVector3(10, 0, 0);
    PSRayIntersectOut out;
    float t = 1.0f;
    ASSERT_TRUE(c.TestColPrimRayIntersection(ray, out, t));
    // The surface is at x = -0.5, 4.5 along a ray of 10. The defined radius of 0.25 would give
    // 0.475.
    EXPECT_NEAR(t, 0.45f, 1e-5f) << "the surface at the world radius 0.5";
    BUMatrix3 inertia;
    c.CalculateInertiaTensor(inertia, 12.0f, BUVector3(0, 0, 0));
    // Half the box's height is world radius plus world half length plus margin, 2.04, while the
    // half width is 0.54.
    const float x = 2 * 0.54f, y = 2 * (0.5f + 1.5f + 0.04f), k = 12.0f * 0.08333333f;
    EXPECT_NEAR(inertia.m[0][0], k * (x * x + y * y), 1e-3f);
}

// The line-box distance against a dense search along the line (the squared distance of a line
// point to the box is convex in the line parameter): random boxes and lines, every case of the
// reflected frame (directions with zero components included).
TEST(PSColSweptSphere, LineBoxDistanceMatchesASearch) {
    uint32_t seed = 7;
    // A small generator with a fixed seed, so a failing case comes up again on the next run of the
    // same build. The unsigned product wraps by design. Dropping the low 8 bits leaves 24, which a
    // float holds exactly, and dividing by 2^24 gives a value from 0 up to but not including 1.
    auto next = [&seed](float a, float b) {
        seed = seed * 1664525u + 1013904223u;
        return a + (b - a) * float(seed >> 8) / 16777216.0f;
    };
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        PSColBox box;
        box.SetHalfExtents(BUVector3(next(0.2f, 2), next(0.2f, 2), next(0.2f, 2)));
        const BUVector3 axis(next(-1, 1), next(-1, 1), next(-1, 1));
        // An axis too short to normalise reliably would give a poor rotation, so that case uses an
        // unrotated box at the origin.
        test::Place(box, axis.LengthSq() > 1e-3f ? test::RotAt(axis / axis.Length(), next(0, 6.28f), BUVector3(next(-1, 1), 0, 0))
                                                 : test::At(BUVector3(0, 0, 0)));
        const BUVector3 p0(next(-4, 4), next(-4, 4), next(-4, 4));
        BUVector3 d(next(-3, 3), next(-3, 3), next(-3, 3));
        // Lines along the box's axes and planes too.
        const BUMatrix& w = box.GetTransform();
        // Built from the box's own rows, so in the box's frame these directions have exact or
        // nearly exact zero components: along x alone here, and within the x-z plane on the next
        // line. Random directions would hardly ever reach those branches.
        if (i % 4 == 1) d = w.GetRow(0) * 2.0f;
        if (i % 4 == 2) d = w.GetRow(0) * 1.5f - w.GetRow(2) * 0.5f;
        float t = 0, b0 = 0, b1 = 0, b2 = 0;
        // The line is given by two points but treated as endless, so t may fall outside 0 to 1.
        // The result is a squared distance, and b0 to b2 are the nearest box point.
        const float dd = PSColSweptSphere::SqrDistance(p0, p0 + d, &box, t, b0, b1, b2);
        float best = 1e30f;
        // Samples the parameter from -10 to 10 in steps of 1/400. A sampled minimum can just miss
        // the true one from above, so the comparison has an absolute and a relative tolerance.
        for (int k = -4000; k <= 4000; ++k) {
            float c0, c1, c2;
            best = std::min(best, PSColSweptSphere::SqrDistancePt(p0 + d * (float(k) / 400.0f), &box, c0, c1, c2));
        }
        EXPECT_NEAR(dd, best, 2e-3f + 2e-3f * best);
        // The box point returned is the one at the line point of parameter t.
        float c0, c1, c2;
        // Checks that the outputs agree with each other: the distance taken afresh at parameter t
        // must match dd, and its box point must match b0 to b2. A right distance with a wrong t
        // would pass the search above but fail here.
        const float at = PSColSweptSphere::SqrDistancePt(p0 + d * t, &box, c0, c1, c2);
        EXPECT_NEAR(at, dd, 2e-3f + 2e-3f * dd);
        EXPECT_NEAR(c0, b0, 2e-3f);
        EXPECT_NEAR(c1, b1, 2e-3f);
        EXPECT_NEAR(c2, b2, 2e-3f);
        ++checked;
    }
    EXPECT_EQ(checked, 400);
}
