// Spheres and capsules over interior edges and vertices of a flat floor: a contact carrying the
// face normal lies under the centre (or the axis), so the body's spin or roll reads no motion
// along the contact normal (a rolling body used to jump at every seam when the point sat on the
// edge beside it).
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Physic/Collision/PSEnvColSphereTests.h"
#include "ShapeTestHelpers.h"

namespace {

// A triangle of the plane y = 0 facing up: (0, 0, 0), (0, 0, 1), (1, 0, 0). Edge 0 runs along
// x = 0, vertex 0 is the origin.
PSEnvColTriangle SeamTriangle(uint32_t flags) {
    return test::MakeEnvTriangle(BUVector3(0, 0, 0), BUVector3(0, 0, 1), BUVector3(1, 0, 0), flags);
}

}  // namespace

TEST(PSEnvSeam, InteriorFeaturesPlaceThePointUnderTheCentre) {
    struct Row {
        const char* name;
        uint32_t flags;
        BUVector3 centre;
        float distance;
    };
    const uint32_t edge0 = 1u << PSEnvColTriangle::kInteriorEdgeShift;
    const uint32_t vertex0 = 1u << PSEnvColTriangle::kInteriorVertexShift;
    const float r = 0.4f;
    const Row rows[] = {
        {"beside an interior edge", edge0, {-0.2f, 0.37f, 0.5f}, 0.37f - std::sqrt(r * r - 0.04f)},
        {"just past an interior edge", edge0, {-0.05f, 0.4f, 0.5f}, 0.4f - std::sqrt(r * r - 0.0025f)},
        {"beside an interior vertex", vertex0, {-0.1f, 0.36f, -0.1f}, 0.36f - std::sqrt(r * r - 0.02f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PSEnvColTriangle tri = SeamTriangle(row.flags);
        TestSphereStaticColWithEnvData in{row.centre, r, &tri, 0.04f};
        PSColTestContactInfo out[2];
        ASSERT_EQ(TestSphereStaticColWithEnv(in, out), 1u);
        EXPECT_NEAR(out[0].fDistance, row.distance, 1e-5f);
        EXPECT_TRUE(test::Near(out[0].vNormal, BUVector3(0, 1, 0), 1e-6f));
        // On the triangle's plane, straight below the centre.
        EXPECT_TRUE(test::Near(out[0].vPoint, BUVector3(row.centre.x, 0.0f, row.centre.z), 1e-6f));
        // A ball rolling toward the seam: its spin moves the contact point along the plane only.
        const BUVector3 spin(0.0f, 0.0f, -10.0f);
        EXPECT_NEAR((spin ^ (out[0].vPoint - row.centre)).Dot(out[0].vNormal), 0.0f, 1e-6f);
    }
}

TEST(PSEnvSeam, OrdinaryEdgesKeepTheClosestPoint) {
    // Outside an ordinary edge the normal runs from the edge to the centre: the point stays on
    // the edge, in line with the centre along the normal.
    const PSEnvColTriangle tri = SeamTriangle(0);
    TestSphereStaticColWithEnvData in{BUVector3(-0.2f, 0.3f, 0.5f), 0.4f, &tri, 0.04f};
    PSColTestContactInfo out[2];
    ASSERT_EQ(TestSphereStaticColWithEnv(in, out), 1u);
    EXPECT_TRUE(test::Near(out[0].vPoint, BUVector3(0.0f, 0.0f, 0.5f), 1e-6f));
    EXPECT_NEAR(((out[0].vPoint - in.vCentre) ^ out[0].vNormal).Length(), 0.0f, 1e-6f);
}

TEST(PSEnvSeam, CapsuleContactsWithTheFaceNormalSitUnderTheAxis) {
    // A capsule rolling about its own axis across a seam: every contact carrying the face normal
    // lies on the plane under the axis, so the roll moves no contact point along the normal (a
    // rolling capsule used to hop at seams parallel to its axis).
    struct Row {
        const char* name;
        BUVector3 centre, halfAxis;
    };
    const uint32_t edge0 = 1u << PSEnvColTriangle::kInteriorEdgeShift;
    const Row rows[] = {
        {"along an interior edge, outside", {-0.1f, 0.29f, 0.5f}, {0.0f, 0.0f, 0.3f}},
        {"along an interior edge, tilted a little", {-0.1f, 0.29f, 0.5f}, {0.0f, 0.0003f, 0.3f}},
        {"along an interior edge, inside", {0.08f, 0.29f, 0.5f}, {0.0f, 0.0003f, 0.3f}},
        {"across an interior edge", {0.0f, 0.29f, 0.5f}, {0.25f, 0.0f, 0.1f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PSEnvColTriangle tri = SeamTriangle(edge0);
        TestSweptSphereStaticColWithEnvData in{row.centre, row.halfAxis, 0.3f, &tri, 0.04f};
        PSColTestContactInfo out[4];
        const uint32_t n = TestSweptSphereStaticColWithEnv(in, out);
        ASSERT_GE(n, 1u);
        for (uint32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(test::Near(out[i].vNormal, BUVector3(0, 1, 0), 1e-6f));
            EXPECT_NEAR(out[i].vPoint.y, 0.0f, 1e-6f);
            EXPECT_NEAR((row.halfAxis ^ (out[i].vPoint - row.centre)).Dot(out[i].vNormal), 0.0f, 1e-6f);
        }
    }
}
