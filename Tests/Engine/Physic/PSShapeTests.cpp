// The shared shape functions: dispatch table, line and segment geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "ShapeTestHelpers.h"

namespace {

// Holds the first argument of the last recorded pair test, which tells whether dispatch kept the
// caller's order.
PSShape* gRanFirst = nullptr;
// Matches the signature of the dispatch table's entries. It returns true so that the caller sees a
// hit, but writes no contact.
bool RecordHullTest(PSShape* first, PSShape*, PSCheckColPrimVsPrim&) {
    gRanFirst = first;
    return true;
}

// A stand-in hull: only its kind and the shared dispatch.
class FakeHull : public PSShape {
public:
    FakeHull() : PSShape(kCMColPrimType_ConvexHull) {}
    void CalculateAabb(const BUMatrix&, BUVector3&, BUVector3&) const override {}
    void PrecalcData(const BUFrame*, const BUMatrix*, const BUMatrix&, bool) override {}
    // The one override that does work: it goes straight to the shared dispatch under test. The
    // others are inert and exist only to make the class concrete.
    bool CheckCollisionRB(PSShape* o, PSCheckColPrimVsPrim& i) override { return DispatchCollision(o, i); }
    uint32_t CheckEnvColRB(PSEnvColTriangle*, float, PSColTestContactInfo*) override { return 0; }
    bool TestColPrimRayIntersection(const PSRayIntersectIn&, PSRayIntersectOut&, float&) override { return false; }
    bool TestColPrimSphereCast(const PSSphereCastIn&, PSSphereCastOut*) override { return false; }
};

class OtherKind : public FakeHull {
public:
    // Overwrites the hull kind set by the base constructor, so that dispatch meets kinds for which
    // there is no real shape here.
    explicit OtherKind(uint8_t kind) { mucType = kind; }
};

// The sphere reaches down to y = 0.4 and the box up to y = 0.5, so they overlap by 0.1 and one
// contact is expected.
TEST(PSShape, DispatchSwapsBoxToSphereButNotHullToSphere) {
    PSColBox box;
    box.SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
    test::Place(box, test::At(BUVector3(0.0f, 0.0f, 0.0f)));
    PSColSphere sphere;
    sphere.SetRadius(0.5f);
    test::Place(sphere, test::At(BUVector3(0.0f, 0.9f, 0.0f)));
    PSQueryManifold m;
    m.SetContactBreakingThreshold(0.1f);
    PSCheckColPrimVsPrim info;
    info.pManifold = &m;
    EXPECT_TRUE(box.CheckCollisionRB(&sphere, info));
    EXPECT_EQ(info.cSwapped, 1) << "box against sphere runs the sphere's test";
    ASSERT_EQ(m.GetNbContactPoints(), 1u);
    // In the caller's order (box first) the normal points from the sphere to the box.
    EXPECT_TRUE(test::Near(m.GetContact(0).GetCallerNormal(), BUVector3(0.0f, -1.0f, 0.0f), 1e-6f));

    FakeHull hull;
    // The dispatch table is shared by the whole process, so the entry for this pair is kept and
    // put back at the end. Without that, later tests would still run the recorder.
    const PSPairTestFn saved = PSShape::GetPairTest(3, 0);
    PSShape::SetPairTest(kCMColPrimType_ConvexHull, kCMColPrimType_Sphere, RecordHullTest);
    PSCheckColPrimVsPrim info2;
    info2.pManifold = &m;
    EXPECT_TRUE(hull.CheckCollisionRB(&sphere, info2));
    EXPECT_EQ(info2.cSwapped, 0) << "a hull never swaps";
    EXPECT_EQ(gRanFirst, &hull);
    PSShape::SetPairTest(kCMColPrimType_ConvexHull, kCMColPrimType_Sphere, saved);
}

TEST(PSShape, PlaneAndKindsFourAndAboveGiveFalse) {
    PSColBox box;
    PSColSphere sphere;
    PSQueryManifold m;
    // With a threshold this wide, distance would not keep a contact out, so an empty manifold at
    // the end shows that no pair test wrote to it.
    m.SetContactBreakingThreshold(100.0f);
    for (uint8_t kind : {uint8_t(4), uint8_t(5), uint8_t(6), uint8_t(200)}) {
        SCOPED_TRACE(int(kind));
        OtherKind other(kind);
        PSCheckColPrimVsPrim info;
        info.pManifold = &m;
        EXPECT_FALSE(box.CheckCollisionRB(&other, info));
        EXPECT_FALSE(sphere.CheckCollisionRB(&other, info));
        // The unknown kind is also tried as the caller, since dispatch looks at both sides. 200
        // checks a value far beyond the small kinds.
        EXPECT_FALSE(other.CheckCollisionRB(&box, info));
        EXPECT_EQ(info.cSwapped, 0);
    }
    EXPECT_EQ(m.GetNbContactPoints(), 0u) << "nothing written";
    // The order is swapped for 2 against 0 and for 1 against 3. A hull, kind 3, keeps first place
    // against a sphere, kind 0, and a pair with kind 5 answers false.
    EXPECT_TRUE(PSShape::IsPairSwapped(2, 0));
    EXPECT_TRUE(PSShape::IsPairSwapped(1, 3));
    EXPECT_FALSE(PSShape::IsPairSwapped(3, 0));
    EXPECT_FALSE(PSShape::IsPairSwapped(0, 5));
}

// Seen from +z the triangle runs counter-clockwise, with its normal along +z. The line has a
// direction: from z = 1 it hits going down but not going up. A point on an edge counts as inside,
// while (0.8, 0.8) lies outside because its coordinates add up to more than 1.
TEST(PSShape, IntersectLineTriangle) {
    const BUVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Row {
        const char* name;
        BUVector3 p, dir;
        bool hit;
    };
    const Row rows[] = {
        {"from the front", {0.2f, 0.2f, 1.0f}, {0, 0, -1}, true},
        {"opposite direction", {0.2f, 0.2f, 1.0f}, {0, 0, 1}, false},
        {"grazing edge a-b", {0.5f, 0.0f, 1.0f}, {0, 0, -1}, true},
        {"beside the triangle", {0.8f, 0.8f, 1.0f}, {0, 0, -1}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PSShape::IntersectLineTriangle(r.p, r.dir, a, b, c), r.hit);
    }
}

// The last argument goes both ways: on entry it is the furthest parameter accepted, on a hit it
// becomes the hit parameter, and on a miss it stays as it was. From z = 1 with direction -2 the
// plane is reached at 0.5, which a limit of 1 accepts and a limit of 0.4 refuses. In the plane,
// the start at x = -1 with direction 2 enters at x = 0, again 0.5.
TEST(PSShape, IntersectLineSegmentTriangle) {
    const BUVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Row {
        const char* name;
        BUVector3 p, dir;
        float tIn;
        bool hit;
        float tOut;
    };
    const Row rows[] = {
        {"through the middle", {0.2f, 0.2f, 1.0f}, {0, 0, -2}, 1.0f, true, 0.5f},
        {"beyond the incoming t", {0.2f, 0.2f, 1.0f}, {0, 0, -2}, 0.4f, false, 0.4f},
        {"beside", {0.8f, 0.8f, 1.0f}, {0, 0, -2}, 1.0f, false, 1.0f},
        {"parallel off the plane", {0.2f, 0.2f, 1.0f}, {1, 0, 0}, 1.0f, false, 1.0f},
        // In the plane: a hit only where the segment crosses the triangle, at its entry.
        {"in plane far away", {5.0f, 5.0f, 0.0f}, {1, 0, 0}, 1.0f, false, 1.0f},
        {"in plane entering", {-1.0f, 0.25f, 0.0f}, {2, 0, 0}, 1.0f, true, 0.5f},
        {"in plane starting inside", {0.2f, 0.2f, 0.0f}, {1, 0, 0}, 1.0f, true, 0.0f},
        {"in plane stopping short", {-1.0f, 0.25f, 0.0f}, {2, 0, 0}, 0.4f, false, 0.4f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        float t = r.tIn;
        EXPECT_EQ(PSShape::IntersectLineSegmentTriangle(r.p, r.dir, a, b, c, t), r.hit);
        EXPECT_NEAR(t, r.tOut, 1e-6f);
    }
}

TEST(PSShape, PointSegmentDistance) {
    float t = -1.0f;
    // A segment of no length must not lead to a division by zero: the distance is taken to the
    // point itself, 1 + 4 = 5.
    EXPECT_FLOAT_EQ(PSShape::PointSegmentDistanceSq(&t, {0, 2, 0}, {1, 0, 0}, {1, 0, 0}), 5.0f);
    EXPECT_EQ(t, 0.0f) << "a = b gives parameter 0";
    EXPECT_FLOAT_EQ(PSShape::PointSegmentDistanceSq(&t, {0.5f, 1, 0}, {0, 0, 0}, {2, 0, 0}), 1.0f);
    EXPECT_FLOAT_EQ(t, 0.25f);
    // The parameter output may be null. The point lies beyond the end at x = 2, so the projection
    // is clamped there and the squared distance is 1.
    EXPECT_FLOAT_EQ(PSShape::PointSegmentDistanceSq(nullptr, {3, 0, 0}, {0, 0, 0}, {2, 0, 0}), 1.0f);
}

// Results are squared distances with both parameters clamped to the segments. In "skew beyond the
// ends" the first stops at (1, 0, 0) and the second is nearest at (2, 1, 0), which gives 1 + 1 =
// 2. The opposed parallel row has many equally near pairs, so its parameters are left open.
TEST(PSShape, SegmentSegmentDistance) {
    struct Row {
        const char* name;
        BUVector3 p0, p1, q0, q1;
        float dist2;
        float s, t;  // < 0: not checked
    };
    const Row rows[] = {
        {"parallel overlapping", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, 0.0f, 0.5f, 0.0f},
        {"parallel opposed apart", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {-1, 1, 0}, 1.0f, -1.0f, -1.0f},
        {"crossing", {0, 0, 0}, {2, 0, 0}, {0.5f, -1, 0}, {0.5f, 1, 0}, 0.0f, 0.25f, 0.5f},
        {"skew", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, 1.0f, 0.5f, 0.5f},
        {"skew beyond the ends", {0, 0, 0}, {1, 0, 0}, {2, 1, -1}, {2, 1, 1}, 2.0f, 1.0f, 0.5f},
        {"first a point", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0f, 0.0f, 0.5f},
        {"both points", {1, 1, 0}, {1, 1, 0}, {1, 3, 0}, {1, 3, 0}, 4.0f, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starting at -1, outside the valid range, makes the range checks below fail if the
        // function does not write a parameter.
        float s = -1, t = -1;
        const float d = PSShape::SegmentSegmentDistanceSq(&s, &t, r.p0, r.p1, r.q0, r.q1);
        EXPECT_NEAR(d, r.dist2, 1e-5f);
        if (r.s >= 0) EXPECT_NEAR(s, r.s, 1e-5f);
        if (r.t >= 0) EXPECT_NEAR(t, r.t, 1e-5f);
        EXPECT_GE(s, 0.0f);
        EXPECT_LE(s, 1.0f);
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 1.0f);
    }
}

// A zero direction falls back to the corner with all negative coordinates. The corner of the box
// shrunk by the margin 0.04 is (-0.96, -1.96, -2.96), and the margin is then added along the
// normalised diagonal, 0.04 / sqrt(3) = 0.0231 per axis, so x becomes about -0.983.
TEST(PSShape, SupportVertexOfZeroDirection) {
    PSColBox box;
    box.SetHalfExtents(BUVector3(1, 2, 3));
    const BUVector3 v = box.GetSupportVertexNonVirtual(BUVector3(0, 0, 0));
    const float k = 0.04f / std::sqrt(3.0f);
    EXPECT_TRUE(test::Near(v, BUVector3(-0.96f - k, -1.96f - k, -2.96f - k), 1e-5f));
}

}  // namespace
