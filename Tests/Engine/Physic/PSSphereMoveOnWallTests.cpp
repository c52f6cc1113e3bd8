// The crawl sphere on triangles built in code: planar moves, walls that carry or block, corners,
// free edges, the roll over a convex edge, the direction rules and the next-support scoring.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "Engine/Physic/Collision/PSSphereMoveOnWall.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Engine/Physic/PSCollisionMap.h"

namespace {

// Triangles and materials that stay in place for one test.
struct Course {
    // Deques are used because emplace_back on them leaves earlier elements where they are. The
    // list and each triangle's pMaterial hold raw pointers into these two containers, so a vector
    // that grew would leave them dangling.
    std::deque<PSEnvColMaterial> materials;
    std::deque<PSEnvColTriangle> tris;
    // Non-owning pointers in the order of insertion, which the tests index directly. A Quad adds
    // two entries, so after a Floor the floor is at 0 and 1 and the next quad starts at 2.
    std::vector<PSEnvColTriangle*> list;

    PSEnvColMaterial* Material(uint32_t mask) {
        materials.emplace_back();
        materials.back().mAttrib.uiCollisionMask = mask;
        return &materials.back();
    }
    // The order of the corners decides which way the triangle faces: the normal runs along (b - a)
    // x (c - a). For (2,0,-10), (2,0,10), (2,5,10) that product is (-100, 0, 0), so the wall faces
    // -x. Swapping two corners turns it over.
    PSEnvColTriangle* Tri(BUVector3 a, BUVector3 b, BUVector3 c, PSEnvColMaterial* m) {
        tris.emplace_back();
        PSEnvColTriangle& t = tris.back();
        ObjEnvPrimCache::ComputePrimFromPoints(t, a, b, c);
        t.pMaterial = m;
        list.push_back(&t);
        return &t;
    }
    // Two triangles (a, b, c) and (a, c, d).
    void Quad(BUVector3 a, BUVector3 b, BUVector3 c, BUVector3 d, PSEnvColMaterial* m) {
        // Both halves share the diagonal a-c and run round the same way, so they face the same
        // side. The corners must therefore be given in order round the outline.
        Tri(a, b, c, m);
        Tri(a, c, d, m);
    }
    // The floor y = 0 over x in [x0, x1], z in [-10, 10].
    void Floor(PSEnvColMaterial* m, float x0 = -10.0f, float x1 = 10.0f) {
        Quad({x0, 0, -10}, {x0, 0, 10}, {x1, 0, 10}, {x1, 0, -10}, m);
    }
};

// Sets just position, movement and radius. A test that needs a support mask or flags changes the
// returned record before the run.
SphereMoveOnWallInputData Input(BUVector3 pos, BUVector3 movement, float r = 0.5f) {
    SphereMoveOnWallInputData in;
    in.vPosition = pos;
    in.vMovement = movement;
    in.fRadius = r;
    return in;
}

// A new mover is built for each call, so two runs on one course share no state except the
// triangles. The triangle pointers come from the course, which has to outlive the call.
int32_t Crawl(Course& c, const SphereMoveOnWallInputData& in, SphereMoveOnWallOutputData& out,
            PSSphereMoveOnWall* keep = nullptr) {
    PSSphereMoveOnWall m(in);
    m.SetTriangles(c.list.data(), uint32_t(c.list.size()));
    const int32_t r = m.Move(out);
    // Copied after Move, so the caller can read the roll and iteration counters of the finished
    // run.
    if (keep) *keep = m;
    return r;
}

void ExpectVec(const BUVector3& a, const BUVector3& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(PSSphereMoveOnWall, MovementAlongTheNormalOnlyReturnsTheInput) {
    Course c;
    c.Floor(c.Material(1));
    SphereMoveOnWallOutputData out;
    // The floor's normal is +y, so a movement of (0, 3, 0) has nothing left once projected onto
    // the plane. The run still counts as a success, with a zero direction and fraction 0.
    EXPECT_EQ(Crawl(c, Input({1, 0.5f, 2}, {0, 3, 0}), out), 0);
    ExpectVec(out.vPosition, {1, 0.5f, 2});
    ExpectVec(out.vNormal, {0, 1, 0});
    ExpectVec(out.vDirection, {0, 0, 0});
    EXPECT_EQ(out.fFraction, 0.0f);
    EXPECT_EQ(out.pMaterial, nullptr);
}

TEST(PSSphereMoveOnWall, BadRecordsAndNoSupportGiveResult3) {
    Course c;
    c.Floor(c.Material(1));
    SphereMoveOnWallOutputData out;
    SphereMoveOnWallInputData bad = Input({0, 0.5f, 0}, {1, 0, 0});
    // A size the mover does not accept gives result 3, yet the output still receives the input
    // position, as the check after the call shows.
    bad.uiSize = 68;
    EXPECT_EQ(Crawl(c, bad, out), 3);
    ExpectVec(out.vPosition, {0, 0.5f, 0});
    SphereMoveOnWallOutputData badOut;
    badOut.uiTag = 0;
    EXPECT_EQ(Crawl(c, Input({0, 0.5f, 0}, {1, 0, 0}), badOut), 3);
    // The centre is 5 above the floor with a radius of 0.5 and a movement of 2, so no triangle can
    // carry it. The direction is still filled in with the unit vector of the request.
    SphereMoveOnWallInputData high = Input({0, 5, 0}, {2, 0, 0});
    EXPECT_EQ(Crawl(c, high, out), 3) << "nothing within reach carries";
    ExpectVec(out.vDirection, {1, 0, 0});
    EXPECT_EQ(out.fFraction, 0.0f);
}

TEST(PSSphereMoveOnWall, AcrossTheMiddleOfAFlatTriangle) {
    Course c;
    PSEnvColMaterial* m = c.Material(1);
    c.Tri({-10, 0, -10}, {-10, 0, 10}, {10, 0, 0}, m);
    SphereMoveOnWallOutputData out;
    // The sphere starts 0.2 above its resting height of 0.5, so this also covers settling onto the
    // support. The expected x is -4 + 1.5 = -2.5, checked loosely, while the height is checked to
    // 1e-4.
    EXPECT_EQ(Crawl(c, Input({-4, 0.7f, 0}, {1.5f, 0, 0}), out), 0);
    ExpectVec(out.vPosition, {-2.5f, 0.5f, 0}, 2e-2f);
    EXPECT_NEAR(out.vPosition.y, 0.5f, 1e-4f) << "placed at height r";
    EXPECT_FLOAT_EQ(out.fFraction, 1.0f);
    EXPECT_EQ(out.pMaterial, m);
}

TEST(PSSphereMoveOnWall, WallOutsideTheSupportMaskIsSlidAlong) {
    Course c;
    c.Floor(c.Material(1));
    c.Quad({2, 0, -10}, {2, 0, 10}, {2, 5, 10}, {2, 5, -10}, c.Material(2));
    SphereMoveOnWallInputData in = Input({0, 0.5f, 0}, {3, 0, 3});
    // The floor's material has mask 1 and the wall's has mask 2, so the floor can carry the sphere
    // while the wall can merely block it.
    in.uiSupportMask = 1;
    SphereMoveOnWallOutputData out;
    EXPECT_EQ(Crawl(c, in, out), 4);
    // The wall stands at x = 2, so the centre is held at 2 - 0.5 = 1.5 while the z part of the
    // movement goes on.
    EXPECT_NEAR(out.vPosition.x, 1.5f, 2e-3f) << "held off the wall by r";
    EXPECT_GT(out.vPosition.z, 2.0f) << "slid along it";
    EXPECT_NEAR(out.vDirection.z, 1.0f, 1e-3f);
}

TEST(PSSphereMoveOnWall, NarrowCornerStops) {
    Course c;
    c.Floor(c.Material(1));
    // Two walls meeting at (3, y, 0) at 60 degrees, the pocket opening toward -x.
    const BUVector3 apex(3, 0, 0), top(3, 5, 0);
    // 8.66 and 5 are 10 cos 30 and 10 sin 30, so each wall is 10 long and leans 30 degrees from
    // the x axis, which makes the 60 degrees between them.
    const BUVector3 a(3 - 8.66f, 0, 5), at(3 - 8.66f, 5, 5), b(3 - 8.66f, 0, -5), bt(3 - 8.66f, 5, -5);
    PSEnvColMaterial* wall = c.Material(2);
    c.Quad(apex, top, at, a, wall);
    c.Quad(apex, b, bt, top, wall);
    // Starting at z = 0.3 puts the path off the pocket's centre line, so one wall is met before
    // the other and the slide along it leads into the second.
    SphereMoveOnWallInputData in = Input({0, 0.5f, 0.3f}, {6, 0, 0});
    in.uiSupportMask = 1;
    SphereMoveOnWallOutputData out;
    EXPECT_EQ(Crawl(c, in, out), 5);
    // By geometry a sphere of radius 0.5 touches both walls when its centre is 0.5 / sin 30 = 1
    // from the apex, near x = 2. The test asks just that it stays short of the apex.
    EXPECT_LT(out.vPosition.x, 3.0f);
    EXPECT_LT(out.fFraction, 1.0f);
}

TEST(PSSphereMoveOnWall, CarryingWallIsClimbedAndTheContactMovesBack) {
    Course c;
    PSEnvColMaterial* m = c.Material(1);
    c.Floor(m);
    c.Quad({2, 0, -10}, {2, 0, 10}, {2, 5, 10}, {2, 5, -10}, m);
    SphereMoveOnWallOutputData out;
    // Reaching the wall uses 1.5 of the 3 units, from x = 0 to 1.5. The rest is spent going up
    // from y = 0.5, which is why the height must end above 1.5.
    EXPECT_EQ(Crawl(c, Input({0, 0.5f, 0}, {3, 0, 0}), out), 0);
    ExpectVec(out.vNormal, {-1, 0, 0});
    EXPECT_NEAR(out.vPosition.x, 1.5f, 2e-3f);
    EXPECT_GT(out.vPosition.y, 1.5f) << "climbed";
    ExpectVec(out.vDirection, {0, 1, 0});

    // The reaction itself: switched onto the wall, the contact 0.01 back toward the floor.
    PSSphereMoveOnWall mover(Input({0, 0.5f, 0}, {3, 0, 0}));
    mover.SetCandidates(c.list.data(), uint32_t(c.list.size()));
    PSSphereMoveOnWall::Cursor cur;
    // The cursor is filled by hand to the moment of contact: supported by the floor's first half,
    // centre r away from the wall, moving straight at it. HandleCollision then gets list[2], the
    // first half of the wall.
    cur.pSupport = c.list[0];
    cur.vCentre = BUVector3(1.5f, 0.5f, 0);
    cur.vDirection = BUVector3(1, 0, 0);
    cur.vWantedDirection = cur.vDirection;
    cur.vNormal = cur.vSurfaceNormal = BUVector3(0, 1, 0);
    PSSphereMoveOnWall::CheckCollisionsOut hit;
    hit.vNormal = BUVector3(-1, 0, 0);
    hit.vPoint = BUVector3(2, 0.5f, 0);
    EXPECT_EQ(mover.HandleCollision(cur, c.list[2], hit), 2);
    // The hit point was at y = 0.5 and the contact ends at 0.51, shifted by 0.01 along the wall.
    // The cursor's direction has turned from +x to +y in the same call.
    ExpectVec(cur.vContact, {2, 0.51f, 0}, 1e-5f);
    ExpectVec(cur.vDirection, {0, 1, 0});
}

TEST(PSSphereMoveOnWall, FreeEdgeStopsWithoutSlidingAndSlidesWithIt) {
    Course c;
    c.Floor(c.Material(1), -10.0f, 0.0f);
    SphereMoveOnWallOutputData out;
    // The movement (3, 0, 1) reaches the edge x = 0 after a third of its length. Without the
    // sliding flag the run ends there with result 5.
    EXPECT_EQ(Crawl(c, Input({-1, 0.5f, 0}, {3, 0, 1}), out), 5);
    EXPECT_LT(out.fFraction, 1.0f);
    EXPECT_NEAR(out.vPosition.x, 0.0f, 1e-3f) << "stopped at the edge";
    SphereMoveOnWallInputData slide = Input({-1, 0.5f, 0}, {3, 0, 1});
    slide.uiFlags = SphereMoveOnWallInputData::kFlag_EdgeSliding;
    EXPECT_EQ(Crawl(c, slide, out), 4) << "slides along the edge";
    EXPECT_NEAR(out.vPosition.x, 0.0f, 1e-3f);
    // The request has a z part of just 1, so z above 1 shows that the slide goes further than a
    // plain projection of the movement onto the edge would.
    EXPECT_GT(out.vPosition.z, 1.0f);
    // Along the edge of a lone triangle the slide runs into its corner and stops.
    Course t;
    t.Tri({-10, 0, -10}, {-10, 0, 10}, {0, 0, 0}, t.Material(1));
    EXPECT_EQ(Crawl(t, slide, out), 5);
}

TEST(PSSphereMoveOnWall, RollOverARightAngledConvexEdgeTakesSixSteps) {
    Course c;
    PSEnvColMaterial* m = c.Material(1);
    c.Floor(m, -10.0f, 0.0f);
    // The face below the ledge, facing +x.
    c.Quad({0, 0, -10}, {0, 0, 10}, {0, -10, 10}, {0, -10, -10}, m);
    // The roll needs a face that looks outward from the ledge, so a wrong corner order is caught
    // here before the crawl is judged.
    ASSERT_GT(c.list[2]->vNormal.x, 0.99f);
    PSSphereMoveOnWall keep;
    SphereMoveOnWallOutputData out;
    EXPECT_EQ(Crawl(c, Input({-1, 0.5f, 0.5f}, {3, 0, 0}), out, &keep), 0);
    EXPECT_EQ(keep.GetRollSteps(), 6u) << "K = 5";
    EXPECT_LE(keep.GetIterations(), 15u);
    ExpectVec(out.vNormal, {1, 0, 0});
    // A quarter turn about the edge brings the centre from above it to (0.5, 0) beside it. A
    // height under -0.5 then proves that the crawl went on down the face after the roll.
    EXPECT_NEAR(out.vPosition.x, 0.5f, 1e-3f);
    EXPECT_LT(out.vPosition.y, -0.5f) << "down the face";
    ExpectVec(out.vDirection, {0, -1, 0});
}

TEST(PSSphereMoveOnWall, NextDirectionRules) {
    Course c;
    PSEnvColMaterial* m = c.Material(1);
    PSEnvColTriangle* wallAhead = c.Tri({2, 0, -10}, {2, 0, 10}, {2, 5, 10}, m);   // normal -x
    PSEnvColTriangle* faceBelow = c.Tri({0, 0, -10}, {0, 0, 10}, {0, -10, 10}, m); // normal +x
    PSEnvColTriangle* gentle = c.Tri({0, 0, -10}, {0, 0, 10}, {10, 0.5f, 10}, m);  // cos >= 0.99
    PSEnvColTriangle* folded = c.Tri({0, 0, -10}, {10, 0, 10}, {0, 0, 10}, m);      // normal -y
    PSSphereMoveOnWall::Cursor cur;
    cur.vSurfaceNormal = BUVector3(0, 1, 0);
    // A direction of length 2 rather than 1 lets the checks below show that the length is kept
    // through the turn.
    cur.vDirection = BUVector3(2, 0, 0);
    BUVector3 nd;
    ASSERT_TRUE(PSSphereMoveOnWall::GetNextDirection(nd, cur, wallAhead));
    ExpectVec(nd, {0, 2, 0});  // up the wall
    ASSERT_TRUE(PSSphereMoveOnWall::GetNextDirection(nd, cur, faceBelow));
    ExpectVec(nd, {0, -2, 0});  // down the face
    ASSERT_TRUE(PSSphereMoveOnWall::GetNextDirection(nd, cur, gentle));
    // A plain projection onto this slope of 0.05 would have length 2 x 0.99875 = 1.9975, outside
    // the tolerance, so the length must be restored after projecting.
    EXPECT_NEAR(nd.Length(), 2.0f, 1e-5f);
    EXPECT_NEAR(nd.Dot(gentle->vNormal), 0.0f, 1e-5f) << "only projected";
    EXPECT_FALSE(PSSphereMoveOnWall::GetNextDirection(nd, cur, folded)) << "folds back";
}

TEST(PSSphereMoveOnWall, FindNextPrimSkipsTheSupportAndPrefersTheFrontSide) {
    Course c;
    PSEnvColMaterial* m = c.Material(1);
    PSEnvColTriangle* support = c.Tri({-5, 0.4f, -5}, {-5, 0.4f, 5}, {5, 0.4f, 0}, m);
    // Never the expected answer, but it has to be in the list as the rival: it lies 0.5 above the
    // centre, facing up, so the centre is behind it.
    PSEnvColTriangle* above = c.Tri({-5, 1.0f, -5}, {-5, 1.0f, 5}, {5, 1.0f, 0}, m);
    PSEnvColTriangle* below = c.Tri({-5, 0.0f, -5}, {-5, 0.0f, 5}, {5, 0.0f, 0}, m);
    PSSphereMoveOnWall mover(Input({0, 0.5f, 0}, {1, 0, 0}));
    mover.SetCandidates(c.list.data(), uint32_t(c.list.size()));
    PSSphereMoveOnWall::Cursor cur;
    cur.pSupport = support;
    // With the centre at 0.5 the support at 0.4 is the nearest triangle, at 0.1. It must be left
    // out, or the search would return the triangle the sphere is already on.
    cur.vCentre = BUVector3(0, 0.5f, 0);
    cur.vDirection = BUVector3(1, 0, 0);
    cur.vSurfaceNormal = BUVector3(0, 1, 0);
    EXPECT_EQ(mover.FindNextPrim(cur), below) << "equal distance 0.5: the one the centre is in front of";
    (void)above;
    cur.pSupport = below;
    EXPECT_NE(mover.FindNextPrim(cur), below);
}

TEST(PSSphereMoveOnWall, SweptSphereMeetsATriangleFromBehindAtHeightMinusR) {
    Course c;
    PSEnvColTriangle* t = c.Tri({-5, 0, -5}, {-5, 0, 5}, {5, 0, 0}, c.Material(1));
    float f = 0.0f;
    BUVector3 p;
    ASSERT_TRUE(PSSphereMoveOnWall::CheckCollision(*t, {0, -2, 0}, {0, 4, 0}, 0.5f, 1.0f, f, p));
    // The centre goes from -2 to 2, so it reaches height -0.5 at 1.5 / 4 = 0.375. Waiting until it
    // had crossed to +0.5 would give 2.5 / 4 = 0.625.
    EXPECT_NEAR(f, 0.375f, 1e-6f) << "enters the slab at height -r, not after crossing it";
    ExpectVec(p, {0, 0, 0}, 1e-5f);
    ASSERT_TRUE(PSSphereMoveOnWall::CheckCollision(*t, {0, 2, 0}, {0, -4, 0}, 0.5f, 1.0f, f, p));
    EXPECT_NEAR(f, 0.375f, 1e-6f) << "from the front at height +r";
}
