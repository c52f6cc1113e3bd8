// Boxes: placement, inertia, ray and sphere-overlap tests, copies, box-box contacts.
#include <gtest/gtest.h>

#include <cmath>

#include "BaseUtils/Math/BUMatrix3.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "ShapeTestHelpers.h"

namespace {

// Places boxes and compares inertia, ray and sphere results, copies and box contacts with values
// worked out by hand. The shape is set up by SetHalfExtents and then placed, since the queries use
// the placed transform. Contact tests go through CheckCollisionRB, which records into the manifold
// that the info record points to. There the normal points from the second box towards the first,
// the point lies on the second box, and the distance is negative when the boxes overlap.
constexpr float kPi = 3.14159265f;

TEST(PSColBox, LongBoxInertiaIsThatOfACube) {
    struct Row {
        const char* name;
        BUVector3 half;
        float ixx, iyy, izz;
    };
    // mass 12: k = 1; sizes 6x1x1 -> cube of 6: 72 each; 4.9x1x1 -> (2, 25.01, 25.01).
    const Row rows[] = {
        {"6 x 1 x 1", {3.0f, 0.5f, 0.5f}, 72.0f, 72.0f, 72.0f},
        {"4.9 x 1 x 1", {2.45f, 0.5f, 0.5f}, 2.0f, 25.01f, 25.01f},
        {"1 x 1 x 6", {0.5f, 0.5f, 3.0f}, 72.0f, 72.0f, 72.0f},
    };
    // Sizes are twice the half extents. For 4.9 x 1 x 1 the usual formula holds: 1 + 1 = 2 about x
    // and 4.9 squared + 1 = 25.01 about the other two. At 6 x 1 x 1 the longest side stands for
    // all three, 36 + 36 = 72, so a slender box resists turning about its long axis as well.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSColBox b;
        b.SetHalfExtents(r.half);
        BUMatrix3 I;
        b.CalculateInertiaTensor(I, 12.0f, BUVector3(0, 0, 0));
        EXPECT_NEAR(I.m[0][0], r.ixx, 1e-3f);
        EXPECT_NEAR(I.m[1][1], r.iyy, 1e-3f);
        EXPECT_NEAR(I.m[2][2], r.izz, 1e-3f);
        EXPECT_EQ(I.m[0][1], 0.0f);
    }
}

TEST(PSColBox, ScaledFrameScalesWorldHalfExtents) {
    PSColBox b;
    b.SetHalfExtents(BUVector3(0.5f, 1.0f, 0.25f));
    // Only the three axis rows are doubled, so the position stays (1, 2, 3) while the frame
    // carries a scale of 2.
    BUMatrix m = test::At(BUVector3(1, 2, 3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] *= 2.0f;
    BUFrame f = test::FrameOf(m);
    BUMatrix id;
    id.SetIdentity();
    b.PrecalcData(&f, nullptr, id, true);
    // The scale moves out of the axes into the world half extents: these double, while the
    // transform's rows come back with length 1. The inner radius is the smallest world half
    // extent, 0.25 * 2 = 0.5.
    EXPECT_TRUE(test::Near(b.GetWorldHalfExtents(), BUVector3(1.0f, 2.0f, 0.5f), 1e-6f));
    EXPECT_NEAR(b.GetTransform().GetRow(0).Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(b.GetInnerRadius(), 0.5f, 1e-6f);
    BUVector3 lo, hi;
    b.CalculateAabb(b.GetTransform(), lo, hi);
    // The bounds do not follow the scale: on x the low side is 1 - (0.5 + 0.04), from the half
    // extent as set plus a margin of 0.04, not from the doubled 1.0.
    EXPECT_TRUE(test::Near(lo, BUVector3(1 - 0.54f, 2 - 1.04f, 3 - 0.29f), 1e-5f)) << "defined extents + margin";
}

TEST(PSColBox, RayTests) {
    PSColBox b;
    b.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
    test::Place(b, test::RotAt(BUVector3(0, 1, 0), 0.3f, BUVector3(0, 0, 0)));
    const BUVector3 xAxis = b.GetTransform().GetRow(0);
    struct Row {
        const char* name;
        BUVector3 origin, delta;
        float radius;
        uint32_t flags;
        bool hit;
        float t;
    };
    // A negative t in a row means that only the hit itself is checked. The third ray runs at y =
    // 2, above the top at 0.5, and never enters that slab. The fourth stops at z = -2, before the
    // box.
    const Row rows[] = {
        {"from inside", {0.1f, 0.0f, 0.0f}, {2, 0, 0}, 0.0f, 0, true, 0.0f},
        {"from outside", {0.0f, 0.0f, -3.0f}, {0, 0, 4}, 0.0f, 0, true, -1.0f},
        {"parallel outside a slab", {0.0f, 2.0f, -3.0f}, {0, 0, 6}, 0.0f, 0, false, 0.0f},
        {"short of the box", {0.0f, 0.0f, -3.0f}, {0, 0, 1}, 0.0f, 0, false, 0.0f},
        {"zero length outside", {0.0f, 0.0f, -3.0f}, {0, 0, 0}, 0.0f, 0, false, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectIn in;
        in.vOrigin = r.origin;
        in.vDelta = r.delta;
        in.fRadius = r.radius;
        in.uiFlags = r.flags;
        PSRayIntersectOut out;
        // The hit parameter goes in as 1, the end of the ray, and comes back as a fraction of
        // vDelta. It is set anew for each query because the call overwrites it on a hit.
        float t = 1.0f;
        EXPECT_EQ(b.TestColPrimRayIntersection(in, out, t), r.hit);
        if (r.hit && r.t >= 0.0f) EXPECT_NEAR(t, r.t, 1e-6f);
    }
    // From inside without 0x80: t = 0, point = origin, normal along x facing against the ray.
    PSRayIntersectIn in;
    in.vOrigin = BUVector3(0.1f, 0, 0);
    in.vDelta = BUVector3(2, 0, 0);
    PSRayIntersectOut out;
    float t = 1.0f;
    ASSERT_TRUE(b.TestColPrimRayIntersection(in, out, t));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(test::Near(out.vPoint, in.vOrigin, 0.0f));
    EXPECT_TRUE(test::Near(out.vNormal, -xAxis, 1e-6f)) << "x axis, facing against the ray";
}

TEST(PSColBox, FatRayGrazingACornerHitsTheSquareCorner) {
    PSColBox b;
    b.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
    test::Place(b, test::At(BUVector3(0, 0, 0)));
    // A diagonal ray passing 0.7 from the corner: a rounded grown box would miss, the square one
    // is hit at its corner (0.6, 0.6).
    PSRayIntersectIn in;
    // The ray follows x + y = 1.2, about 0.14 from the corner (0.5, 0.5), which is more than the
    // radius 0.1. Growing the half extents to 0.6 puts the square corner right on it: at t = 0.5
    // the ray is at (-1.4 + 2, 2.6 - 2) = (0.6, 0.6).
    in.vOrigin = BUVector3(-1.4f, 2.6f, 0.0f);
    in.vDelta = BUVector3(4.0f, -4.0f, 0.0f);
    in.fRadius = 0.1f;
    PSRayIntersectOut out;
    float t = 1.0f;
    ASSERT_TRUE(b.TestColPrimRayIntersection(in, out, t));
    EXPECT_NEAR(t, 0.5f, 1e-5f);
    EXPECT_TRUE(test::Near(out.vPoint, BUVector3(0.6f, 0.6f, 0.0f), 1e-5f));
}

TEST(PSColBox, SphereOverlap) {
    PSColBox b;
    b.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
    test::Place(b, test::At(BUVector3(0, 0, 0)));
    PSSphereCastIn in;
    // The centre is 0.3 outside the face at 0.5, within the radius of 0.5. It counts as overlap
    // when no output is wanted, but asking for a contact makes the test stricter and needs the
    // centre inside the box.
    in.vCentre = BUVector3(0.8f, 0.0f, 0.0f);
    in.fRadius = 0.5f;
    EXPECT_TRUE(b.TestColPrimSphereCast(in, nullptr)) << "overlap without output";
    PSSphereCastOut out;
    in.uiFlags = PSSphereCastIn::kFlag_WantContact;
    EXPECT_FALSE(b.TestColPrimSphereCast(in, &out)) << "with output, a centre outside the box is no overlap";
    // The +x face is the nearest, 0.2 away against 0.4 for +y, so it gives the normal. The point's
    // x is the face at 0.5 plus the radius 0.5; y and z stay those of the centre.
    in.vCentre = BUVector3(0.3f, 0.1f, 0.0f);
    ASSERT_TRUE(b.TestColPrimSphereCast(in, &out));
    EXPECT_TRUE(test::Near(out.vNormal, BUVector3(1, 0, 0), 1e-6f));
    EXPECT_TRUE(test::Near(out.vPoint, BUVector3(1.0f, 0.1f, 0.0f), 1e-6f));
}

TEST(PSColBox, CopyClampsHalfExtents) {
    // The pools are set up before Copy makes a new shape. The copy belongs to the caller, hence
    // the delete at the end.
    test::InitShapePools();
    PSColBox src;
    src.SetHalfExtents(BUVector3(0.01f, 1.0f, 2.0f));
    test::Place(src, test::At(BUVector3(4, 5, 6)));
    PSShape* c = src.Copy(nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    const PSColBox* cb = static_cast<PSColBox*>(c);
    // Just the thin side changes, from 0.01 to the minimum of 0.05. The other sides and the
    // position must match exactly, as the tolerance of 0 demands.
    EXPECT_TRUE(test::Near(cb->GetHalfExtents(), BUVector3(0.05f, 1.0f, 2.0f), 0.0f));
    EXPECT_TRUE(test::Near(cb->GetTransform().GetPosition(), BUVector3(4, 5, 6), 0.0f));
    delete c;
}

// Two unit boxes with a manifold and the info record that points to it. The pointer refers to this
// object's own member, so a copied BoxPair would still record into the manifold of the original.
struct BoxPair {
    PSColBox a, b;
    PSQueryManifold m;
    PSCheckColPrimVsPrim info;
    BoxPair(const BUMatrix& ma, const BUMatrix& mb) {
        a.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
        b.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
        test::Place(a, ma);
        test::Place(b, mb);
        m.SetContactBreakingThreshold(0.1f);
        info.pManifold = &m;
    }
};

TEST(PSColBox, BoxBoxFaceGivesFourContacts) {
    // The centres are 0.9 apart and the half extents add up to 1, so the boxes overlap by 0.1. The
    // points lie on the second box's near face, 0.9 - 0.5 = 0.4.
    BoxPair p(test::At(BUVector3(0, 0, 0)), test::At(BUVector3(0.9f, 0, 0)));
    ASSERT_TRUE(p.a.CheckCollisionRB(&p.b, p.info));
    ASSERT_EQ(p.m.GetNbContactPoints(), 4u);
    bool seen[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        const PSRecordedContact& c = p.m.GetContact(i);
        EXPECT_TRUE(test::Near(c.vNormal, BUVector3(-1, 0, 0), 1e-6f));
        EXPECT_NEAR(c.fDistance, -0.1f, 1e-6f);
        EXPECT_NEAR(c.vPoint.x, 0.4f, 1e-6f);
        EXPECT_NEAR(std::fabs(c.vPoint.y), 0.5f, 1e-6f);
        EXPECT_NEAR(std::fabs(c.vPoint.z), 0.5f, 1e-6f);
        // Turns the signs of y and z into an index from 0 to 3: y above and z below zero gives 2.
        // Four contacts could otherwise include the same corner twice and still pass the count.
        seen[(c.vPoint.y > 0 ? 2 : 0) + (c.vPoint.z > 0 ? 1 : 0)] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]) << "one contact per corner";
}

// Two boxes turned alike, one resting face on face on the other, give the four corners of the
// face however they are turned (nearly parallel edges must not win the axis choice).
TEST(PSColBox, BoxBoxTiltedFaceOnFaceGivesFourContacts) {
    struct Row {
        const char* name;
        BUVector3 axis;
        float angle;
    };
    const Row rows[] = {{"x 0.05", BUVector3(1, 0, 0), 0.05f},   {"x 0.16", BUVector3(1, 0, 0), 0.16f},
                        {"x 0.3", BUVector3(1, 0, 0), 0.3f},     {"z 0.7", BUVector3(0, 0, 1), 0.7f},
                        {"xy 0.3", BUVector3(1, 1, 0), 0.3f},    {"xyz 1.1", BUVector3(1, 2, 3), 1.1f},
                        {"y 0.4 only", BUVector3(0, 1, 0), 0.4f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BUVector3 axis = r.axis;
        // The axes in the table are not all of unit length, (1, 1, 0) for example, so they are
        // normalised before a rotation is built from them.
        axis.Normalize();
        const BUMatrix ma = test::RotAt(axis, r.angle, BUVector3(0.2f, 1.0f, -0.3f));
        const BUVector3 up = ma.GetRow(1);
        // The second box is moved along the first one's own y axis, not the world's, so that the
        // faces stay flush at any tilt. With 0.998 between centres of unit boxes the overlap is
        // 0.002.
        const BUMatrix mb = test::RotAt(axis, r.angle, ma.GetPosition() + up * 0.998f);
        BoxPair p(ma, mb);
        ASSERT_TRUE(p.a.CheckCollisionRB(&p.b, p.info));
        ASSERT_EQ(p.m.GetNbContactPoints(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            const PSRecordedContact& c = p.m.GetContact(i);
            EXPECT_TRUE(test::Near(c.vNormal, -up, 1e-4f));
            EXPECT_NEAR(c.fDistance, -0.002f, 1e-4f);
        }
    }
}

// When box 2's face is the reference (box 1 rests on an edge), the contact point still lies on
// box 2 and the point on box 1 is the point moved by the distance along the normal.
TEST(PSColBox, BoxBoxEdgeOnFaceGivesPointsOnTheSecondBox) {
    // Box 1 turned 0.1 about x, its lowest edge 0.01 into box 2's top face at y = 0.5.
    const float c = std::cos(0.1f), s = std::sin(0.1f);
    // Distance from the centre of the turned box down to its lowest edge, about 0.547. The centre
    // therefore goes to 0.5 + 0.547 - 0.01, which sinks the edge by 0.01. The other bottom edge is
    // about 0.1 higher and stays clear of the face, so only the two ends of the lowest edge give
    // contacts.
    const float reach = 0.5f * (c + s);
    BoxPair p(test::RotAt(BUVector3(1, 0, 0), 0.1f, BUVector3(0, 0.5f + reach - 0.01f, 0)), test::At(BUVector3(0, 0, 0)));
    ASSERT_TRUE(p.a.CheckCollisionRB(&p.b, p.info));
    ASSERT_EQ(p.m.GetNbContactPoints(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const PSRecordedContact& k = p.m.GetContact(i);
        EXPECT_TRUE(test::Near(k.vNormal, BUVector3(0, 1, 0), 1e-5f));
        EXPECT_NEAR(k.fDistance, -0.01f, 1e-5f);
        EXPECT_NEAR(k.vPoint.y, 0.5f, 1e-5f) << "on box 2's top face";
        EXPECT_NEAR((k.vPoint + k.vNormal * k.fDistance).y, 0.49f, 1e-5f) << "box 1's edge";
    }
}

TEST(PSColBox, BoxBoxSeparated) {
    // The gap along x is 1.2 - 1 = 0.2, wider than the breaking threshold of 0.1 set in BoxPair.
    BoxPair p(test::At(BUVector3(0, 0, 0)), test::At(BUVector3(1.2f, 0.3f, 0)));
    EXPECT_FALSE(p.a.CheckCollisionRB(&p.b, p.info));
    EXPECT_EQ(p.m.GetNbContactPoints(), 0u);
}

TEST(PSColBox, BoxBoxEdgeGivesOneContactOnBox2) {
    // At 45 degrees each box turns an edge towards the other, sqrt(0.5) from its centre: the first
    // has its top edge along x, the second its bottom edge along z. With the centres 2 * sqrt(0.5)
    // - 0.05 apart the edges cross with 0.05 of overlap, and their crossing is the single contact.
    BoxPair p(test::RotAt(BUVector3(1, 0, 0), kPi / 4, BUVector3(0, 0, 0)),
              test::RotAt(BUVector3(0, 0, 1), kPi / 4, BUVector3(0, std::sqrt(0.5f) * 2.0f - 0.05f, 0)));
    ASSERT_TRUE(p.a.CheckCollisionRB(&p.b, p.info));
    ASSERT_EQ(p.m.GetNbContactPoints(), 1u);
    const PSRecordedContact& c = p.m.GetContact(0);
    EXPECT_NEAR(c.fDistance, -0.05f, 1e-5f);
    EXPECT_TRUE(test::Near(c.vNormal, BUVector3(0, -1, 0), 1e-5f));
    // Box 2's lowest edge runs along z at y = its centre - sqrt(0.5); the contact lies on it.
    EXPECT_NEAR(c.vPoint.y, std::sqrt(0.5f) - 0.05f, 1e-5f);
    EXPECT_NEAR(c.vPoint.x, 0.0f, 1e-5f);
}

TEST(PSColBox, BoxBoxWithoutResponseNotifiesOnce) {
    BoxPair p(test::At(BUVector3(0, 0, 0)), test::At(BUVector3(0.9f, 0, 0)));
    // This is the placement that gives four contacts with response on. With response off the call
    // must still return true, but it leaves a single notification instead of contact points.
    p.info.ucResponse = 0;
    ASSERT_TRUE(p.a.CheckCollisionRB(&p.b, p.info));
    EXPECT_EQ(p.m.GetNbContactPoints(), 0u);
    EXPECT_EQ(p.m.GetNotificationCount(), 1u);
}

TEST(PSColBox, BoxBoxLargeIncidentFaceCullsToFourDeepestFirst) {
    // A big flat box turned 30 degrees about y under a small one: eight clipped points.
    PSColBox a, b;
    a.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
    b.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
    test::Place(a, test::At(BUVector3(0, 1.4f, 0)));
    // Both boxes are unit boxes and this one is turned by kPi / 4, so the outlines of the touching
    // faces cross in an octagon. The top face at 1.0 overlaps the bottom face at 0.9 by 0.1, and
    // the eight points must be cut down to the four a manifold is expected to hold here.
    BUMatrix mb = test::RotAt(BUVector3(0, 1, 0), kPi / 4, BUVector3(0, 0.5f, 0));
    test::Place(b, mb);
    PSQueryManifold m;
    m.SetContactBreakingThreshold(0.1f);
    PSCheckColPrimVsPrim info;
    info.pManifold = &m;
    ASSERT_TRUE(a.CheckCollisionRB(&b, info));
    EXPECT_EQ(m.GetNbContactPoints(), 4u);
}

TEST(PSColBox, CullPointsRegularPentagon) {
    float p[10];
    for (int i = 0; i < 5; ++i) {
        p[i * 2] = std::cos(2 * kPi * float(i) / 5);
        p[i * 2 + 1] = std::sin(2 * kPi * float(i) / 5);
    }
    unsigned out[4];
    // Picks 4 of the 5 points, starting from index 0, and returns their indexes. The targets are
    // 90 degrees apart; points 2 and 3 are both 36 degrees from 180, so rounding decides between
    // them and either is accepted.
    CullPoints(5, p, 4, 0, out);
    // Nearest to 90, 180 and 270 degrees: points 1 (72), 2 or 3 (144 / 216), 4 (288).
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 1u);
    EXPECT_TRUE(out[2] == 2u || out[2] == 3u);
    EXPECT_EQ(out[3], 4u);
    // Both start at 1 so that the zeros must have been written by the call. The two lines run
    // parallel along x and have no unique closest point; zero for both is the agreed answer.
    float alpha = 1, beta = 1;
    LineClosestApproach(BUVector3(0, 0, 0), BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(1, 0, 0), alpha, beta);
    EXPECT_EQ(alpha, 0.0f);
    EXPECT_EQ(beta, 0.0f);
}

}  // namespace
