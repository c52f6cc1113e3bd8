// Spheres: pair tests, ray, sphere-overlap and arc tests, inertia.
#include <gtest/gtest.h>

#include <cmath>

#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "ShapeTestHelpers.h"

namespace {

// Sets up shapes at known positions, runs one query on them and compares the answer with values
// worked out by hand. Contact tests write into a manifold reached through info.pManifold, which is
// set before the check, while ray and overlap tests fill an output record. SpherePair does this
// setup for two spheres, with the tested one at +x and the other at the origin, so a normal of +x
// points from the other sphere towards the tested one. Several cases leave no direction to derive
// a normal from, and there +y is the agreed answer.
struct SpherePair {
    PSColSphere a, b;
    PSQueryManifold m;
    PSCheckColPrimVsPrim info;
    SpherePair(float distance, float ra, float rb) {
        a.SetRadius(ra);
        b.SetRadius(rb);
        test::Place(a, test::At(BUVector3(distance, 0, 0)));
        test::Place(b, test::At(BUVector3(0, 0, 0)));
        m.SetContactBreakingThreshold(0.1f);
        info.pManifold = &m;
    }
};

TEST(PSColSphere, SphereSphere) {
    struct Row {
        const char* name;
        float distance;
        bool touch;
        uint32_t kept;
        float d;
        BUVector3 normal;
    };
    // The distance is the centre distance minus both radii: 2.05 - 2 = 0.05 is a gap, yet it
    // counts because it is under the 0.1 threshold, while 2.2 leaves 0.2 and is dropped.
    // Coincident centres give -2 and the +y normal.
    const Row rows[] = {
        {"near, within the threshold", 2.05f, true, 1, 0.05f, {1, 0, 0}},
        {"far", 2.2f, false, 0, 0.0f, {0, 0, 0}},
        {"coincident", 0.0f, true, 1, -2.0f, {0, 1, 0}},
        {"penetrating", 1.5f, true, 1, -0.5f, {1, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SpherePair p(r.distance, 1.0f, 1.0f);
        EXPECT_EQ(p.a.CheckCollisionRB(&p.b, p.info), r.touch);
        ASSERT_EQ(p.m.GetNbContactPoints(), r.kept);
        if (r.kept) {
            EXPECT_NEAR(p.m.GetContact(0).fDistance, r.d, 1e-5f);
            EXPECT_TRUE(test::Near(p.m.GetContact(0).vNormal, r.normal, 1e-6f));
            // The other sphere has radius 1 and its centre at the origin, so its surface point
            // along the normal has the same coordinates as the normal.
            EXPECT_TRUE(test::Near(p.m.GetContact(0).vPoint, r.normal, 1e-6f)) << "on the other sphere";
        }
    }
}

TEST(PSColSphere, CentreInsideABox) {
    PSColSphere s;
    s.SetRadius(0.3f);
    test::Place(s, test::At(BUVector3(0.1f, 0.2f, 0.0f)));
    PSColBox b;
    b.SetHalfExtents(BUVector3(1, 1, 1));
    test::Place(b, test::At(BUVector3(0, 0, 0)));
    PSQueryManifold m;
    m.SetContactBreakingThreshold(0.1f);
    PSCheckColPrimVsPrim info;
    info.pManifold = &m;
    ASSERT_TRUE(s.CheckCollisionRB(&b, info));
    ASSERT_EQ(m.GetNbContactPoints(), 1u);
    EXPECT_TRUE(test::Near(m.GetContact(0).vNormal, BUVector3(0, 1, 0), 0.0f));
    // For a centre inside the box the nearest point of the solid is the centre itself, so that is
    // the contact point, not a point on a face.
    EXPECT_TRUE(test::Near(m.GetContact(0).vPoint, BUVector3(0.1f, 0.2f, 0.0f), 1e-6f));
    // The centre-to-box distance is 0, leaving 0 - 0.3. The 0.8 up to the top face is not added to
    // the depth.
    EXPECT_NEAR(m.GetContact(0).fDistance, -0.3f, 1e-6f);
}

TEST(PSColSphere, CapsuleEntry) {
    PSColSphere s;
    s.SetRadius(0.5f);
    test::Place(s, test::At(BUVector3(0, 0, 0)));
    PSQueryManifold m;
    m.SetContactBreakingThreshold(0.1f);
    PSCheckColPrimVsPrim info;
    info.pManifold = &m;
    // Centred on the capsule's axis at its middle: parameter 0.5, so the point is p1.
    ASSERT_TRUE(s.CheckCollisionSegment(BUVector3(-1, 0, 0), BUVector3(1, 0, 0), 0.2f, info));
    ASSERT_EQ(m.GetNbContactPoints(), 1u);
    EXPECT_TRUE(test::Near(m.GetContact(0).vNormal, BUVector3(0, 1, 0), 0.0f));
    EXPECT_TRUE(test::Near(m.GetContact(0).vPoint, BUVector3(1, 0, 0), 0.0f));
    // Depth is taken from the axis, not from the reported point: 0 - 0.5 - 0.2 = -0.7, although p1
    // is 1 away from the sphere's centre.
    EXPECT_NEAR(m.GetContact(0).fDistance, -0.7f, 1e-6f);
}

TEST(PSColSphere, RayTests) {
    PSColSphere s;
    s.SetRadius(1.0f);
    test::Place(s, test::At(BUVector3(0, 0, 0)));
    struct Row {
        const char* name;
        BUVector3 origin, delta;
        float radius;
        uint32_t flags;
        bool hit;
        // Fraction of delta travelled at the hit, not a length.
        float t;
        BUVector3 point;
    };
    // The thin ray runs 2 of its 4 units to x = -1, so t = 0.5. A radius of 0.5 makes the target
    // 1.5 wide, so t = 1.5 / 4 = 0.375 and the point is the moving centre at -1.5, or -1 on the
    // surface with 0x200. Starting inside gives t = 0 and the origin itself, which 0x80 moves out
    // to the surface.
    const Row rows[] = {
        {"thin from outside", {-3, 0, 0}, {4, 0, 0}, 0.0f, 0, true, 0.5f, {-1, 0, 0}},
        {"fat from outside", {-3, 0, 0}, {4, 0, 0}, 0.5f, 0, true, 0.375f, {-1.5f, 0, 0}},
        {"fat, surface point", {-3, 0, 0}, {4, 0, 0}, 0.5f, 0x200, true, 0.375f, {-1, 0, 0}},
        {"thin never snaps", {-3, 0, 0}, {4, 0, 0}, 0.0f, 0x200, true, 0.5f, {-1, 0, 0}},
        {"inside", {0.5f, 0, 0}, {4, 0, 0}, 0.0f, 0, true, 0.0f, {0.5f, 0, 0}},
        {"inside, nearest face", {0.5f, 0, 0}, {4, 0, 0}, 0.0f, 0x80, true, 0.0f, {1, 0, 0}},
        {"misses", {-3, 2, 0}, {4, 0, 0}, 0.0f, 0, false, 0.0f, {0, 0, 0}},
        {"zero length outside", {-3, 0, 0}, {0, 0, 0}, 0.0f, 0, false, 0.0f, {0, 0, 0}},
        {"inside at the centre, zero length", {0, 0, 0}, {0, 0, 0}, 0.0f, 0x80, true, 0.0f, {0, 1, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectIn in;
        in.vOrigin = r.origin;
        in.vDelta = r.delta;
        in.fRadius = r.radius;
        in.uiFlags = r.flags;
        PSRayIntersectOut out;
        float t = 1.0f;
        ASSERT_EQ(s.TestColPrimRayIntersection(in, out, t), r.hit);
        // A miss leaves nothing to compare, so the t and point given in those rows are
        // placeholders.
        if (!r.hit) continue;
        EXPECT_NEAR(t, r.t, 1e-6f);
        EXPECT_TRUE(test::Near(out.vPoint, r.point, 1e-5f));
        // Holds for starts inside the sphere too, including the one at the centre with no length,
        // where normalising the offset would divide by zero.
        EXPECT_NEAR(out.vNormal.Length(), 1.0f, 1e-5f);
    }
}

TEST(PSColSphere, SphereOverlapOutput) {
    PSColSphere s;
    s.SetRadius(1.0f);
    test::Place(s, test::At(BUVector3(0, 0, 0)));
    PSSphereCastIn in;
    in.fRadius = 0.5f;
    in.uiFlags = PSSphereCastIn::kFlag_WantContact;
    PSSphereCastOut out;
    in.vCentre = BUVector3(1.0f, 0, 0);
    ASSERT_TRUE(s.TestColPrimSphereCast(in, &out));
    // The point lies at the sum of the radii, 1 + 0.5, along the line between the centres, so it
    // is outside the tested sphere's own surface.
    EXPECT_TRUE(test::Near(out.vPoint, BUVector3(1.5f, 0, 0), 1e-6f));
    in.vCentre = BUVector3(0, 0, 0);
    ASSERT_TRUE(s.TestColPrimSphereCast(in, &out)) << "coincident centres";
    EXPECT_TRUE(test::Near(out.vNormal, BUVector3(0, 1, 0), 0.0f));
    EXPECT_TRUE(test::Near(out.vPoint, BUVector3(0, 1.5f, 0), 0.0f));
    // 2.0 exceeds the radius sum of 1.5. There is no contact threshold in this query to bridge the
    // gap.
    in.vCentre = BUVector3(2.0f, 0, 0);
    EXPECT_FALSE(s.TestColPrimSphereCast(in, &out));
}

TEST(PSColSphere, InertiaAndScaledFrame) {
    PSColSphere s;
    s.SetRadius(2.0f);
    BUMatrix3 I;
    s.CalculateInertiaTensor(I, 5.0f, BUVector3(0, 0, 0));
    EXPECT_FLOAT_EQ(I.m[0][0], 4.0f);
    EXPECT_FLOAT_EQ(I.m[2][2], 4.0f);
    BUMatrix m = test::At(BUVector3(0, 0, 0));
    // A scale of 3 on each axis. Applying it would turn the radius into 6, but it has to stay 2.
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 3.0f;
    BUFrame f = test::FrameOf(m);
    BUMatrix id;
    id.SetIdentity();
    s.PrecalcData(&f, nullptr, id, true);
    EXPECT_EQ(s.GetRadius(), 2.0f) << "a scaled frame keeps the defined radius";
}

// Every pair with degenerate input gives the fixed answers, never NaN.
TEST(PSShapes, DegenerateInputsGiveNoNaN) {
    PSColSphere s0, s1;
    s0.SetRadius(0.0f);
    s1.SetRadius(0.0f);
    PSColBox b0, b1;
    b0.SetHalfExtents(BUVector3(0, 0, 0));
    b1.SetHalfExtents(BUVector3(0, 0, 0));
    PSShape* shapes[4] = {&s0, &s1, &b0, &b1};
    // Zero size and one shared position make every offset between shapes a zero vector, the input
    // for which an unguarded normalisation yields 0 / 0.
    for (PSShape* s : shapes) test::Place(*s, test::At(BUVector3(0, 0, 0)));
    auto finite = [](const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Skips a shape against itself but keeps both orders of a pair, since sphere against
            // box and box against sphere start from different shapes.
            if (i == j) continue;
            SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
            PSQueryManifold m;
            m.SetContactBreakingThreshold(0.1f);
            PSCheckColPrimVsPrim info;
            info.pManifold = &m;
            shapes[i]->CheckCollisionRB(shapes[j], info);
            // The number of contacts is left open. Whatever is reported must be finite, and a pair
            // that reports none passes.
            for (uint32_t k = 0; k < m.GetNbContactPoints(); ++k) {
                EXPECT_TRUE(finite(m.GetContact(k).vNormal));
                EXPECT_TRUE(finite(m.GetContact(k).vPoint));
                EXPECT_TRUE(std::isfinite(m.GetContact(k).fDistance));
            }
        }
    for (PSShape* s : shapes) {
        PSRayIntersectIn in;
        in.vOrigin = BUVector3(0, 0, 0);
        in.vDelta = BUVector3(0, 0, 0);
        // Both flags together with a non-zero radius, so the point adjustments seen in the ray
        // tests are exercised on shapes that offer no direction.
        in.uiFlags = 0x80 | 0x200;
        in.fRadius = 0.5f;
        PSRayIntersectOut out;
        float t = 1.0f;
        s->TestColPrimRayIntersection(in, out, t);
        // The hit result is ignored and the output is checked either way, so the record must hold
        // finite values even after a miss.
        EXPECT_TRUE(finite(out.vPoint));
        EXPECT_TRUE(finite(out.vNormal));
        EXPECT_TRUE(std::isfinite(t));
        PSSphereCastIn q;
        q.fRadius = 0.0f;
        q.uiFlags = PSSphereCastIn::kFlag_WantContact;
        PSSphereCastOut so;
        s->TestColPrimSphereCast(q, &so);
        EXPECT_TRUE(finite(so.vPoint));
        EXPECT_TRUE(finite(so.vNormal));
    }
}

}  // namespace
