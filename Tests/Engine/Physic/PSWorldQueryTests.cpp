// World queries: the thin ray against one triangle, the map's octree walk against a loop over
// every triangle, the sphere, view and arc queries, the broad-phase candidates, and the ray-cast
// manager's combination of level and bodies and its deferred queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "BaseUtils/Math/BUAABB.h"

#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseQuery.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"
#include "TestPrimGroupCollidable.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"

namespace {

// Builds a triangle by hand with the data the ray tests read. The winding decides which side is
// the front: the normal is (b - a) ^ (c - a), so swapping two corners flips it. The three points
// must not lie on one line, or there is no normal to normalize.
PSEnvColTriangle Tri(BUVector3 a, BUVector3 b, BUVector3 c, uint32_t flags = 0) {
    PSEnvColTriangle t;
    t.av[0] = a, t.av[1] = b, t.av[2] = c;
    t.vNormal = (b - a) ^ (c - a);
    t.vNormal.Normalize();
    // Chosen so that vNormal.Dot(p) + fD is 0 for points on the plane.
    t.fD = -t.vNormal.Dot(a);
    for (int e = 0; e < 3; ++e) {
        const BUVector3& p = t.av[e];
        const BUVector3& q = t.av[(e + 1) % 3];
        // Edge ^ normal points away from the triangle, so a point inside is at or below 0 on all
        // three edge planes. For the edge from (-1, 0, -1) to (-1, 0, 1) with an upward normal it
        // gives -x, while the third corner lies towards +x. Swapping the operands would turn
        // inside into outside.
        BUVector3 n = (q - p) ^ t.vNormal;
        n.Normalize();
        t.aEdgePlanes[e] = BUPlane(n, -n.Dot(p));
    }
    t.uiFlags = flags;
    return t;
}

// Makes a ray for the tests. d is the whole displacement and not a unit direction, so a fraction
// of 1 is the point o + d. The environment mask is full but the object mask defaults to 0, so a
// test that wants bodies has to ask for them.
PSRayIntersectIn Ray(BUVector3 o, BUVector3 d, uint32_t flags = 0, uint32_t objMask = 0) {
    PSRayIntersectIn in(objMask, 0, 0xFFFFFFFFu, flags, 0, 0);
    in.vOrigin = o;
    in.vDelta = d;
    in.hRequester = PSRaycastMgrBC::kRequester_None;
    return in;
}

TEST(PSWorldQuery, ThinRayAgainstOneTriangle) {
    // Floor triangle at y = 0 facing up.
    const PSEnvColTriangle up = Tri({-1, 0, -1}, {-1, 0, 1}, {1, 0, -1});
    ASSERT_GT(up.vNormal.y, 0.99f);
    const PSEnvColTriangle twoSided = Tri({-1, 0, -1}, {-1, 0, 1}, {1, 0, -1}, PSEnvColTriangle::kTwoSided);
    struct Row {
        const char* name;
        const PSEnvColTriangle* tri;
        BUVector3 o, d;
        uint32_t flags;
        int expect;
        float t, ny;
    } rows[] = {
        {"ends exactly on it", &up, {-0.5f, 1, -0.5f}, {0, -1, 0}, 0, 1, 1.0f, 1.0f},
        {"stops short", &up, {-0.5f, 1, -0.5f}, {0, -0.99f, 0}, 0, 0, 0, 0},
        {"from behind, one-sided", &up, {-0.5f, -1, -0.5f}, {0, 2, 0}, 0, 0, 0, 0},
        {"from behind with 0x1", &up, {-0.5f, -1, -0.5f}, {0, 2, 0}, 0x1, 1, 0.5f, -1.0f},
        {"from behind, two-sided", &twoSided, {-0.5f, -1, -0.5f}, {0, 2, 0}, 0, 1, 0.5f, -1.0f},
        {"parallel", &up, {-0.5f, 0, -0.5f}, {1, 0, 0}, 0x1, 0, 0, 0},
        {"outside an edge", &up, {0.9f, 1, 0.9f}, {0, -2, 0}, 0, 0, 0, 0},
    };
    // The end of the ray counts: a drop of 1 from y = 1 hits at fraction 1, a drop of 0.99 does
    // not. From behind, -1 + 2t = 0 gives 0.5. The last row's point (0.9, 0.9) is inside the
    // triangle's bounding square but beyond the slanted edge x + z = 0, so it tests the edge
    // planes and not just the plane.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectIn in = Ray(r.o, r.d, r.flags);
        PSRayIntersectOut out;
        // t goes in as the farthest fraction accepted and comes out as the hit, so it starts again
        // at 1 for each row.
        float t = 1.0f;
        PSEnvColMaterial* m = nullptr;
        BUVector3 ref;
        EXPECT_EQ(PSRequestUtils::CheckRayIntersectionNoRadius(*r.tri, in, out, t, m, ref), r.expect);
        if (r.expect) {
            EXPECT_FLOAT_EQ(t, r.t);
            EXPECT_FLOAT_EQ(out.vNormal.y, r.ny);
            // Holds for back hits too: there the reported normal is the triangle's normal turned
            // round, hence ny = -1 in those rows.
            EXPECT_LE(out.vNormal.Dot(in.vDelta), 0.0f) << "normal faces the ray";
        }
    }
}

// The nearest hit over every triangle whose box can touch the segment: the triangles sorted by
// their boxes' minimum x, so the loop starts at the first that can reach the segment's x range.
struct TriangleList {
    // Keeps a reference to the map and reads triangles from it again in Nearest, so the map must
    // outlive the list. The boxes, the sorted order and the largest x width are worked out once
    // here, which keeps thousands of brute-force rays affordable.
    explicit TriangleList(PSCollisionMap& m) : map(m), boxes(m.GetTriangleCount()) {
        for (uint32_t i = 0; i < m.GetTriangleCount(); ++i) {
            PSRequestUtils::GetAABB(*m.GetTriangle(i), boxes[i].min, boxes[i].max);
            order.push_back(i);
            width = std::max(width, boxes[i].max.x - boxes[i].min.x);
        }
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return boxes[a].min.x < boxes[b].min.x; });
        // minX repeats the sorted minimums in their own array, and has to be filled after the sort
        // because Nearest runs a binary search on it.
        for (uint32_t i : order) minX.push_back(boxes[i].min.x);
    }
    // Gives the reference answer for a thin ray without using the octree. It returns whether
    // anything was hit, and t stays at 1 when nothing was.
    bool Nearest(const PSRayIntersectIn& in, float& t) const {
        bool hit = false;
        t = 1.0f;
        BUAABB r;
        // The small padding gives the box some thickness when the segment runs along an axis, so
        // that a flat triangle lying right on it is not rejected by rounding.
        PSRequestUtils::FillRaycastVolume(r, in.vOrigin, in.vOrigin + in.vDelta, 1e-4f);
        // No box is wider than width, so one that starts before r.min.x - width also ends before
        // r.min.x and can be skipped. With width 2 and a segment starting at x = 10, a box
        // starting at 7.9 ends at 9.9 or earlier. Searching from r.min.x itself would lose
        // triangles that start earlier and reach into the range.
        size_t k = size_t(std::lower_bound(minX.begin(), minX.end(), r.min.x - width) - minX.begin());
        for (; k < order.size() && minX[k] <= r.max.x; ++k) {
            const BUAABB& b = boxes[order[k]];
            // The search bounded x on one side only, so boxes that end before the segment are
            // dropped here, along with those apart from it in y or z.
            if (b.max.x < r.min.x || b.min.z > r.max.z || b.max.z < r.min.z || b.min.y > r.max.y || b.max.y < r.min.y)
                continue;
            PSRayIntersectOut out;
            PSEnvColMaterial* m = nullptr;
            BUVector3 ref;
            // The same t is handed from triangle to triangle, so each test has to beat the nearest
            // hit so far and the order of the loop does not matter.
            if (PSRequestUtils::CheckRayIntersectionNoRadius(*map.GetTriangle(order[k]), in, out, t, m, ref)) hit = true;
        }
        return hit;
    }
    PSCollisionMap& map;
    std::vector<BUAABB> boxes;
    std::vector<uint32_t> order;
    std::vector<float> minX;
    float width = 0.0f;
};

TEST(PSWorldQuery, OctreeRaysMatchEveryTriangleOnTheBigMap) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("big"));
    PSCollisionMap& map = *w.Map();
    // With a single node there would be no tree to walk and the comparison would prove little.
    ASSERT_GT(map.GetNodeCount(), 1u);
    const TriangleList all(map);
    // The fixed seed repeats the same rays from run to run of one build, so a mismatch can be
    // traced.
    std::mt19937 rng(49);
    std::uniform_real_distribution<float> xz(-210.0f, 210.0f), y(-6.0f, 12.0f);
    uint32_t hits = 0, mismatches = 0;
    for (int i = 0; i < 10000; ++i) {
        const BUVector3 a(xz(rng), y(rng), xz(rng));
        // The end point is at most 21 away from the start in x and in z, with a fresh height
        // between -6 and 12, so many rays cross the terrain steeply, both upwards and downwards.
        const BUVector3 b(a.x + xz(rng) * 0.1f, y(rng), a.z + xz(rng) * 0.1f);
        // Odd rays also accept back faces, so half of the rays cover each of the two modes.
        PSRayIntersectIn in = Ray(a, b - a, i & 1 ? 0x1 : 0);
        PSRayIntersectOut out;
        float t = 1.0f;
        const bool ours = map.CheckRayIntersectionNoRadius(in, out, t);
        float tb = 1.0f;
        const bool brute = all.Nearest(in, tb);
        if (brute) ++hits;
        // The fractions are compared only when both sides hit. Mismatches are counted rather than
        // asserted one by one, so a broken walk gives one total and not thousands of failures.
        if (ours != brute || (ours && std::fabs(t - tb) > 1e-5f)) ++mismatches;
    }
    // Guards against an empty success: if nearly all rays missed, the two sides would agree
    // without testing much.
    EXPECT_GT(hits, 1000u);
    EXPECT_EQ(mismatches, 0u);
}

// Rays with a radius that reach a few or thousands of leaves (more than the walk keeps on the
// stack) find the nearest of every triangle's own fat-ray test.
TEST(PSWorldQuery, FatRaysMatchEveryTriangleOnTheBigMap) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("big"));
    PSCollisionMap& map = *w.Map();
    struct Row {
        const char* name;
        BUVector3 o, d;
        float radius;
    } rows[] = {
        {"short and steep", {10, 6, 10}, {2, -12, 1}, 0.5f},
        {"across the map through the hills", {-190, 0.5f, 3}, {380, 0, 1}, 1.0f},
        {"across the map above the hills", {-190, 4, -150}, {380, 0, 300}, 1.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectIn in = Ray(r.o, r.d);
        // Ray() has no radius argument, so it is set on the finished record.
        in.fRadius = r.radius;
        PSRayIntersectOut out;
        float t = 1.0f;
        const bool ours = map.CheckRayIntersectionWithRadius(in, out, t);
        float tb = 1.0f;
        bool brute = false;
        // No box filter is used here: a box drawn tightly round the segment would ignore the
        // radius and could drop triangles that the fat ray touches. As with the thin rays, tb
        // shrinks from triangle to triangle.
        for (uint32_t i = 0; i < map.GetTriangleCount(); ++i) {
            PSRayIntersectOut o;
            PSEnvColMaterial* m = nullptr;
            BUVector3 ref;
            if (PSRequestUtils::CheckRayIntersectionWithRadius(*map.GetTriangle(i), in, o, tb, m, ref)) brute = true;
        }
        // The fractions mean something only if both sides agree on the hit, so a difference here
        // ends the test.
        ASSERT_EQ(ours, brute);
        if (ours) EXPECT_NEAR(t, tb, 1e-5f);
    }
}

TEST(PSWorldQuery, RaysMeetTheLeafPrimitivesAndInstances) {
    // v4-shapes: flat ground, primitives lifted to y = 1 (a sphere and a box of half size 0.5
    // among them), two instances of primitives 0 and 1 at the origin.
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("v4-shapes"));
    struct Row {
        const char* name;
        BUVector3 o, d;
        uint32_t flags;
        bool hit;
        float t;
    } rows[] = {
        {"down onto the lifted primitives", {0.3f, 5, 0.2f}, {0, -10, 0}, 0, true, 0.35f},
        {"down beside them reaches the ground", {5, 5, 0}, {0, -10, 0}, 0, true, 0.5f},
        {"up from below meets an instance at the origin", {0, -5, 0}, {0, 10, 0}, 0, true, 0.45f},
        {"first contact stops at a hit", {0.3f, 5, 0.2f}, {0, -10, 0}, PSRayIntersectIn::kFlag_FirstContact, true, -1.0f},
    };
    // The fractions follow from a length of 10. The lifted box has its top at 1.5, so (5 - 1.5) /
    // 10 = 0.35; the ground gives 5 / 10 = 0.5; an instance at the origin has its underside at
    // -0.5, so (-0.5 + 5) / 10 = 0.45.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectIn in = Ray(r.o, r.d, r.flags);
        PSRayIntersectOut out;
        float t = 1.0f;
        ASSERT_EQ(w.Map()->CheckRayIntersectionNoRadius(in, out, t), r.hit);
        // A negative t in a row stands for any fraction below 1: a first-contact ray may stop at
        // whichever primitive it meets first in the walk, which need not be the nearest.
        if (r.t >= 0.0f) EXPECT_NEAR(t, r.t, 1e-4f);
        else EXPECT_LT(t, 1.0f);
        // Whatever was hit, the point has to lie on the ray at the returned fraction.
        EXPECT_NEAR(out.vPoint.y, r.o.y + r.d.y * t, 1e-4f);
        EXPECT_EQ(out.iMaterial, 0);
    }
}

TEST(PSWorldQuery, RayParallelToAnAxisOutsideTheSlabMisses) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("flat"));
    // The ray runs along x at y = 5 with no movement in y or z. On those axes there is nothing to
    // divide by, so the box test has to compare the origin with the slab, and a miss must leave t
    // at 1.
    PSRayIntersectIn in = Ray({-100, 5, 0}, {200, 0, 0}, 0x1);
    PSRayIntersectOut out;
    float t = 1.0f;
    EXPECT_FALSE(w.Map()->CheckRayIntersectionNoRadius(in, out, t));
    EXPECT_EQ(t, 1.0f);
}

TEST(PSWorldQuery, SphereViewAndArcQueriesReturnEachTriangleOnce) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("big"));
    PSCollisionMap& map = *w.Map();
    std::vector<PSEnvColTriangle*> tris(4096);
    PSGetPrimInSphere q;
    q.sphere = BUSphere(BUVector3(0, 0, 0), 6.0f);  // straddles the root's split planes
    q.ppTriangles = tris.data();
    q.uiTriangleCapacity = uint32_t(tris.size());
    uint32_t nT = 0, nP = 0, nI = 0;
    map.GetPrimitivesInSphere(q, 0, 0, 0, nT, nP, nI);
    EXPECT_GT(nT, 20u);
    // A set drops repeated pointers, so equal sizes prove that a triangle reachable through
    // several leaves was returned once.
    EXPECT_EQ(std::set<PSEnvColTriangle*>(tris.begin(), tris.begin() + nT).size(), nT);
    // A second query finds the same triangles again (a new stamp).
    uint32_t nT2 = 0;
    map.GetPrimitivesInSphere(q, 0, 0, 0, nT2, nP, nI);
    EXPECT_EQ(nT2, nT);

    // The normals point outwards, so inside means a plane value of at most 0. Together they bound
    // x and z to -5..5 and y to -50..50, which leaves both eye points, at y = 40 and y = -40,
    // inside.
    BUPlane planes[6] = {BUPlane(BUVector3(1, 0, 0), -5), BUPlane(BUVector3(-1, 0, 0), -5),
                         BUPlane(BUVector3(0, 0, 1), -5), BUPlane(BUVector3(0, 0, -1), -5),
                         BUPlane(BUVector3(0, 1, 0), -50), BUPlane(BUVector3(0, -1, 0), -50)};
    std::vector<uint32_t> flags(4096);
    uint32_t count = 0;
    map.GetEnvPrimitiveFromView(planes, 6, BUVector3(0, 40, 0), count, 4096, tris.data(), flags.data(), 0xFFFFFFFFu);
    EXPECT_GT(count, 20u);
    EXPECT_EQ(std::set<PSEnvColTriangle*>(tris.begin(), tris.begin() + count).size(), count);
    uint32_t cut = 0;
    // A sum above 0 shows that some triangle is flagged, and a sum below count that at least one
    // is not, so the view must hold both triangles cut by its planes and triangles wholly inside.
    for (uint32_t i = 0; i < count; ++i) cut += flags[i];
    EXPECT_GT(cut, 0u);
    EXPECT_LT(cut, count);
    // Seen from below, the one-sided terrain is culled.
    uint32_t below = 0;
    map.GetEnvPrimitiveFromView(planes, 6, BUVector3(0, -40, 0), below, 4096, tris.data(), flags.data(), 0xFFFFFFFFu);
    EXPECT_EQ(below, 0u);
}

TEST(PSWorldQuery, ArcMeetsTheFloor) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("flat"));
    TestArcCircleCollisionInputData a;
    a.vCentre = BUVector3(0, 0.5f, 0);
    a.vStart = BUVector3(0, -1, 0);
    a.vEnd = BUVector3(1, 0.5f, 0);
    a.fRadius = 2.0f;
    a.uiObjMask = 0;
    float d = 0.0f;
    BUVector3 p;
    ASSERT_TRUE(w.Raycast().TestArcCircleCollision(a, d, p));
    // The expected distance of 0.5 equals the height of the centre above the floor, well within
    // the radius of 2.
    EXPECT_NEAR(d, 0.5f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    // Above the floor, swinging upwards: nothing.
    a.vStart = BUVector3(-1, 0.5f, 0);
    a.vEnd = BUVector3(0, 2, 0);
    // With radius 0.4 around y = 0.5 the lowest point of the circle is at 0.1, so it cannot touch
    // the floor whatever the arc.
    a.fRadius = 0.4f;
    EXPECT_FALSE(w.Raycast().TestArcCircleCollision(a, d, p));
    // A record of the wrong tag is refused.
    a.uiTag = 0x4E3F0003;
    EXPECT_FALSE(w.Raycast().TestArcCircleCollision(a, d, p));
}

TEST(PSWorldQuery, ManagerCombinesLevelAndBodies) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("flat"));
    w.Box(BUVector3(0, 2, 0));  // top face at y = 2.5
    struct Row {
        const char* name;
        uint32_t flags, objMask;
        RayIntersectResults_e expect;
        float fraction;
    } rows[] = {
        {"objects off: the floor", 0, 0, kRayResult_Env, 0.5f},
        {"nearer object wins", 0, 0xFFFFFFFFu, kRayResult_Object, 0.25f},
        {"first contact stops at the level", 0x40, 0xFFFFFFFFu, kRayResult_Env, 0.5f},
    };
    // The ray falls from y = 5 by 10, so the box top at 2.5 is at 0.25 and the floor at 0.5. In
    // the last row the floor is reported although the box is nearer: the level is asked first, and
    // with first contact its hit ends the query before the bodies are looked at.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectIn in = Ray({0, 5, 0}, {0, -10, 0}, r.flags, r.objMask);
        PSRayIntersectOut out;
        EXPECT_EQ(w.Raycast().TestRayIntersection(in, out, nullptr), r.expect);
        EXPECT_NEAR(out.fFraction, r.fraction, 1e-5f);
        EXPECT_NEAR(out.vNormal.y, 1.0f, 1e-5f);
    }
    // A zero-length ray leaves the result as it was.
    PSRayIntersectIn in = Ray({0, 5, 0}, {0, 0, 0}, 0, 0xFFFFFFFFu);
    PSRayIntersectOut out;
    // 7 is a value no cast can produce, so finding it again shows that out was not written.
    out.fFraction = 7.0f;
    EXPECT_EQ(w.Raycast().TestRayIntersection(in, out, nullptr), kRayResult_None);
    EXPECT_EQ(out.fFraction, 7.0f);
    // Both masks 0: nothing, fraction 1, no object.
    in = Ray({0, 5, 0}, {0, -10, 0});
    // Ray() already left the object mask at 0. Unlike the zero-length ray, this query does reset
    // the result, which is why the 7 from above turns into 1.
    in.uiEnvMask = 0;
    EXPECT_EQ(w.Raycast().TestRayIntersection(in, out, nullptr), kRayResult_None);
    EXPECT_EQ(out.fFraction, 1.0f);
    EXPECT_EQ(out.hObject, 0xFFFFFFFFu);
    // From below the floor the hit normal is turned to face the ray.
    in = Ray({3, -5, 3}, {0, 10, 0}, 0x1);
    ASSERT_EQ(w.Raycast().TestRayIntersection(in, out, nullptr), kRayResult_Env);
    EXPECT_NEAR(out.vNormal.y, -1.0f, 1e-5f);
    // The plain segment entry.
    float f = 0.0f;
    BUVector3 p, n;
    ASSERT_TRUE(w.Raycast().CastSegmentVsLevel(BUVector3(1, 4, 1), BUVector3(1, -4, 1), f, p, n));
    EXPECT_NEAR(f, 0.5f, 1e-5f);
}

TEST(PSWorldQuery, QueueTakes256RequestsAFrameAndRefusesTheRest) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("flat"));
    PSRaycastMgrBC& m = w.Raycast();
    PSRayIntersectionIn r;
    // No logic is running in this test, so the requester is set to none instead of the default,
    // which stands for the running logic.
    r.hRequester = PSRaycastMgrBC::kRequester_None;
    uint32_t last = 0;
    for (uint32_t i = 1; i <= 256; ++i) {
        r.uiUser = i;
        last = m.QueueRequest(r);
        // Numbers start at 1, which leaves 0 free to mean refused. Request i sits in slot i - 1.
        ASSERT_EQ(last, i);
    }
    EXPECT_EQ(m.GetSlot(255).uiUser, 256u);
    EXPECT_EQ(m.GetSlot(255).uiRequest, 256u);
    r.uiUser = 257;
    EXPECT_EQ(m.QueueRequest(r), 0u) << "the 257th is refused";
    EXPECT_EQ(m.GetSlot(0).uiUser, 1u) << "slot 0 is kept";
    // Bad records.
    PSRayIntersectionIn bad = r;
    bad.uiTag = 0x4E3F0004;
    EXPECT_EQ(m.QueueRequest(bad), 0u);
    bad = r;
    bad.uiSize = 72;
    EXPECT_EQ(m.QueueRequest(bad), 0u);
    bad = r;
    // This invalid handle is a different value from kRequester_None, which the queue accepts.
    bad.hRequester = 0xFFFFFFFFu;
    EXPECT_EQ(m.QueueRequest(bad), 0u);
    m.LaunchRaycastJobs();
    EXPECT_EQ(m.GetLastQueued(), 256u);
    // Four requests were turned down but one is counted: the 257th, which found the queue full.
    // The three malformed records are not part of this number.
    EXPECT_EQ(m.GetLastRefused(), 1u);
    EXPECT_EQ(m.GetLastAnswered(), 256u);
    EXPECT_EQ(m.GetQueuedCount(), 0u);
    // The queue was emptied by the launch, so there is room again. Getting 257 also shows that the
    // refused requests used up no numbers.
    EXPECT_EQ(m.QueueRequest(r), 257u) << "numbers keep growing";
}

TEST(PSWorldQuery, BroadPhaseCandidates) {
    tools::RaycastWorld w;
    PSRigidBodyGO* before = w.Box(BUVector3(-10, 0, 0));  // both x edges before the range
    PSRigidBodyGO* inside = w.Box(BUVector3(0, 0, 0));
    PSRigidBodyGO* spanning = w.Box(BUVector3(3, 0, 0), 4.0f);  // spans the query box
    // The unit box reaches from 4999.3 to 5000.3 and so sticks out past the bound of 5,000.
    PSRigidBodyGO* far = w.Box(BUVector3(4999.8f, 0, 0));
    PSBroadPhaseMgr& bp = w.Physics().GetBroadPhase();
    uint32_t out[16];
    const uint32_t n = PSBroadPhaseQuery::FindCandidates(bp, BUVector3(1.0f, -0.2f, -0.2f), BUVector3(2.0f, 0.2f, 0.2f),
                                                         out, 16);
    std::set<PSCollidable*> found;
    // FindCandidates returns handle indices, not bodies, so each one is looked up in the broad
    // phase to compare it with the bodies made above.
    for (uint32_t i = 0; i < n; ++i) found.insert(bp.GetHandle(out[i])->pCollidable);
    EXPECT_EQ(found.count(static_cast<PSCollidable*>(before)), 0u);
    // This body ends at x = 0.5 and the query starts at x = 1, so it is not a candidate until the
    // wider query below.
    EXPECT_EQ(found.count(static_cast<PSCollidable*>(inside)), 0u);
    EXPECT_EQ(found.count(static_cast<PSCollidable*>(spanning)), 1u);
    // Wider: the unit box at the origin too.
    const uint32_t n2 = PSBroadPhaseQuery::FindCandidates(bp, BUVector3(-0.2f, -0.2f, -0.2f),
                                                          BUVector3(2.0f, 0.2f, 0.2f), out, 16);
    EXPECT_EQ(n2, 2u);
    // A box wholly beyond +5,000 still finds the body clamped to the bound.
    const uint32_t n3 = PSBroadPhaseQuery::FindCandidates(bp, BUVector3(6000, -1, -1), BUVector3(6001, 1, 1), out, 16);
    ASSERT_EQ(n3, 1u);
    EXPECT_EQ(bp.GetHandle(out[0])->pCollidable, static_cast<PSCollidable*>(far));
    // A sphere touching three bodies counts three; one whose mask is 0 counts none.
    PSSphereCastIn q;
    q.vCentre = BUVector3(0, 0, 0);
    q.fRadius = 12.0f;
    q.uiObjMask = 0xFFFFFFFFu;
    q.hRequester = PSRaycastMgrBC::kRequester_None;
    // Radius 12 around the origin takes in the bodies at x = -10, 0 and 3 but not the one near
    // 5,000.
    EXPECT_EQ(w.Raycast().TestSphereCast(q), 3u);
    // The size is put back to 48 below before the mask is cleared, so that each refusal has a
    // single cause.
    q.uiSize = 40;
    EXPECT_EQ(w.Raycast().TestSphereCast(q), 0u) << "short record refused";
    q.uiSize = 48;
    q.uiObjMask = 0;
    EXPECT_EQ(w.Raycast().TestSphereCast(q), 0u);
}

}  // namespace

#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

TEST(PSWorldQuery, FacadeRayChecksItsRecords) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("flat"));
    GLAPIPhysic api;
    PSRayIntersectionIn in;
    in.vOrigin = BUVector3(0, 5, 0);
    in.vDelta = BUVector3(0, -10, 0);
    in.uiEnvMask = 0xFFFFFFFFu;
    PSRayIntersectionOut out;
    EXPECT_EQ(api.RayIntersect(in, out), 1u);
    EXPECT_EQ(out.iResult, 1);
    EXPECT_NEAR(out.fFraction, 0.5f, 1e-6f);
    EXPECT_EQ(out.iMaterial, 0);
    struct Row {
        const char* name;
        uint32_t tag, size;
    } rows[] = {{"wrong tag", 0x4E3F0004, 76}, {"too small", 0x4E3F0003, 75}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSRayIntersectionIn bad = in;
        bad.uiTag = r.tag;
        bad.uiSize = r.size;
        PSRayIntersectionOut o2;
        EXPECT_EQ(api.RayIntersect(bad, o2), 0u);
        // A fresh record has fraction 0, while an answered ray would have written 0.5 here.
        EXPECT_EQ(o2.fFraction, 0.0f) << "untouched";
        EXPECT_EQ(api.RayIntersectRequest(bad), 0u);
    }
    // The default requester stands for the running logic and there is none here, so the request
    // names no requester.
    in.hRequester = PSRaycastMgrBC::kRequester_None;
    EXPECT_EQ(api.RayIntersectRequest(in), 1u);
    PSSphereCastIn q;
    // 44 is below the 48 bytes of a full sphere record, so the cast is refused before anything is
    // searched.
    q.uiSize = 44;
    q.uiObjMask = 0xFFFFFFFFu;
    EXPECT_EQ(api.SphereCast(q), 0u);
}

TEST(PSWorldQuery, FacadeViewFillsTheCapacityOverTheMaps) {
    // Two maps of six floor triangles each (three quads in front of the camera).
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{});
    for (int q = 0; q < 3; ++q) {
        // The quads stand side by side along x, from -3 to -1, -1 to 1 and 1 to 3, each 4 deep in
        // z.
        const float xa = -3.0f + 2.0f * float(q), xb = xa + 2.0f, za = 0.0f, zb = 4.0f;
        d.tris.push_back(tools::ColMapTri{{{xa, 0, za}, {xa, 0, zb}, {xb, 0, zb}}, 0, 0});
        d.tris.push_back(tools::ColMapTri{{{xa, 0, za}, {xb, 0, zb}, {xb, 0, za}}, 0, 0});
    }
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadMap(d, 0x50000u));
    // The same data is loaded under a second id, so the two maps lie on top of each other but own
    // separate triangles; this is why twelve different pointers can come back.
    ASSERT_TRUE(w.LoadMap(d, 0x50001u));
    GRMainCamera cam;
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(0, 3, -20));
    cam.SetViewMatrix(m, true);
    cam.SetPerspectiveProjection(1.0f, 1.6666666f, 0.5f, 80.0f);
    cam.SetupNormalMatrices();
    GLAPIMatrix4 view, proj;
    // The facade takes matrices as plain float arrays, so the camera's are copied over byte for
    // byte.
    std::memcpy(view.af, cam.mCameraMatrix.m, sizeof view.af);
    std::memcpy(proj.af, cam.mProjection.m, sizeof proj.af);
    struct Row {
        const char* name;
        uint32_t capacity, want;
    } rows[] = {{"capacity 10 over 6 + 6", 10, 10}, {"room for all", 20, 12}, {"capacity 0", 0, 0}};
    // Capacity 10 takes the six triangles of the first map and four of the second, so the limit
    // applies to the total and not to each map. Capacity 0 finds nothing and returns false.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<PSEnvColTriangle*> tris(20, nullptr);
        std::vector<uint32_t> extra(20, 7u);
        // 99 is never a right answer, so the checks show that count is written even when nothing
        // is found.
        uint32_t count = 99;
        EXPECT_EQ(GLAPIPhysic::GetEnvPrimitiveFromView(view, proj, 0xFFFFFFFFu, r.capacity, tris.data(), extra.data(), count),
                  r.want > 0);
        EXPECT_EQ(count, r.want);
        EXPECT_EQ(std::set<PSEnvColTriangle*>(tris.begin(), tris.begin() + count).size(), count);
        // Looks at the first slot behind the results, which has to be null still. The 19 keeps the
        // index inside the array should a row ever want all 20.
        EXPECT_EQ(tris[r.want < 20 ? r.want : 19] == nullptr, r.want < 20) << "nothing written past the count";
        count = 99;
        EXPECT_EQ(GLAPIPhysic::GetEnvPrimitiveFromView_Deprecated(view, proj, 0xFFFFFFFFu, r.capacity, tris.data(), count),
                  r.want > 0);
        EXPECT_EQ(count, r.want);
    }
    std::vector<PSEnvColTriangle*> all(12, nullptr);
    uint32_t count = 0;
    // The array has room for 12 while the capacity claims far more. That works because the maps
    // hold 12 triangles and no more than that can be written.
    EXPECT_TRUE(GLAPIPhysic::GetEnvPrimitiveFromView_Deprecated(view, proj, 0xFFFFFFFFu, 0xFFFFFFFFu, all.data(), count))
        << "a capacity past what the maps hold asks for no more scratch than they hold";
    EXPECT_EQ(count, 12u);
    count = 5;
    // Without an output array the call fails, and it sets count to 0 instead of leaving the 5.
    EXPECT_FALSE(GLAPIPhysic::GetEnvPrimitiveFromView(view, proj, 0xFFFFFFFFu, 10, nullptr, nullptr, count));
    EXPECT_EQ(count, 0u);
}

}  // namespace

namespace {

// A group of unit boxes entered in the broad phase (its handle removed again on the way out).
struct GroupInWorld {
    // The broad phase is given the address of the group member, so an object of this type must
    // stay where it was built and not be copied or moved. It also has to be destroyed before the
    // broad phase it refers to.
    GroupInWorld(PSBroadPhaseMgr& b, const std::vector<BUVector3>& at) : bp(b), group(at) {
        BUVector3 lo, hi;
        group.GetAabb(lo, hi);
        handle = bp.CreateHandle(lo, hi, &group);
    }
    // The destructor body runs before the members are destroyed, so the handle is gone before the
    // group it points to.
    ~GroupInWorld() { bp.DestroyHandle(handle); }
    PSBroadPhaseMgr& bp;
    test::TestPrimGroupCollidable group;
    PSBroadPhaseHandle* handle = nullptr;
};

}  // namespace

TEST(PSWorldQuery, SphereTouchingThreeBodiesOfAGroupCountsOnce) {
    tools::RaycastWorld w;
    PSBroadPhaseMgr& bp = w.Physics().GetBroadPhase();
    // The end boxes have their near faces at x = 0.5 and 1.9, each 0.7 from the sphere's centre at
    // 1.2, so the radius of 1.5 touches all three members.
    GroupInWorld g(bp, {BUVector3(0, 0, 0), BUVector3(1.2f, 0, 0), BUVector3(2.4f, 0, 0)});
    ASSERT_NE(g.handle, nullptr);
    w.Box(BUVector3(1.2f, 1.6f, 0));  // a game-object body inside the sphere too
    w.Box(BUVector3(20, 0, 0));       // and one far away
    PSSphereCastIn q;
    q.vCentre = BUVector3(1.2f, 0, 0);
    q.fRadius = 1.5f;
    q.uiObjMask = 0xFFFFFFFFu;
    q.hRequester = PSRaycastMgrBC::kRequester_None;
    // The group counts as 1 and the body above it, whose underside at y = 1.1 is within 1.5, as
    // another. Counting members one by one would give 4.
    EXPECT_EQ(PSBroadPhaseQuery::ExecuteAABBSphereCast(bp, q), 2u);
    // Disabled groups still count for spheres (only rays skip them).
    g.group.SetActivationState(kPSActivationState_Disabled, true);
    EXPECT_EQ(PSBroadPhaseQuery::ExecuteAABBSphereCast(bp, q), 2u);
}

TEST(PSWorldQuery, FirstContactRayStopsAtABodyButContinuesPastAGroup) {
    // The ray runs along x from -5 to 10 (length 15); a unit box centred at x = 0 is met at
    // fraction 4.5 / 15, one at x = 5 at 9.5 / 15. Candidates are scanned in handle order.
    struct Row {
        const char* name;
        bool groupFirst;  // the group's handle before the body's
        std::vector<BUVector3> members;
        float bodyX;
        uint32_t flags;
        float fraction;
    } rows[] = {
        {"group first, first contact: its other member skipped, on to the body", true, {{5, 0, 0}, {-2, 0, 0}}, 0, 0x40,
         4.5f / 15},
        {"group first, nearest: its nearer member", true, {{5, 0, 0}, {-2, 0, 0}}, 0, 0, 2.5f / 15},
        {"far body first, first contact: stops at the body", false, {{0, 0, 0}}, 5, 0x40, 9.5f / 15},
        {"far body first, nearest: the nearer group", false, {{0, 0, 0}}, 5, 0, 4.5f / 15},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a fresh world so that the handle order starts over. It is declared before
        // g, so the group is removed while the broad phase still exists.
        tools::RaycastWorld w;
        PSBroadPhaseMgr& bp = w.Physics().GetBroadPhase();
        std::unique_ptr<GroupInWorld> g;
        // Creating the group before or after the body is what sets the scan order. In the first
        // row the member at x = 5 is met first at 9.5 / 15, which ends the group and hides the
        // member at -2, but the scan goes on and the body at 0 improves the result to 4.5 / 15.
        if (r.groupFirst) g = std::make_unique<GroupInWorld>(bp, r.members);
        w.Box(BUVector3(r.bodyX, 0, 0));
        if (!r.groupFirst) g = std::make_unique<GroupInWorld>(bp, r.members);
        ASSERT_NE(g->handle, nullptr);
        PSRayIntersectIn in = Ray({-5, 0, 0}, {15, 0, 0}, r.flags, 0xFFFFFFFFu);
        PSRayIntersectOut out;
        float f = 1.0f;
        RayIntersectResults_e kind = kRayResult_None;
        // The sphere encloses the segment from x = -5 to 10: its midpoint is 2.5 and half its
        // length 7.5.
        const BUSphere sphere(BUVector3(2.5f, 0, 0), 7.5f);
        PSBroadPhaseQuery::ExecuteAABBRayCast(bp, in, out, f, sphere, kind);
        EXPECT_EQ(kind, kRayResult_Object);
        EXPECT_NEAR(f, r.fraction, 1e-4f);
        // A disabled group is not met by rays.
        g->group.SetActivationState(kPSActivationState_Disabled, true);
        // f carries the nearest hit so far into the call, so without this reset the second cast
        // would be limited by the first one's result.
        f = 1.0f;
        kind = kRayResult_None;
        PSBroadPhaseQuery::ExecuteAABBRayCast(bp, in, out, f, sphere, kind);
        // With the group out of the way the body is the sole target, so its own fraction is
        // expected with or without first contact.
        EXPECT_NEAR(f, r.bodyX == 0 ? 4.5f / 15 : 9.5f / 15, 1e-4f);
    }
}

namespace {

// Collects the results sent with one message id, in the order they arrived. It reads the whole
// log, which the test below does not clear between its steps, so later calls return earlier
// answers of the same kind as well.
std::vector<PSRayIntersectionOut> Received(uint32_t message) {
    std::vector<PSRayIntersectionOut> out;
    for (const test::RecorderLogic::Received& r : test::RecorderLogic::Log()) {
        // The size is checked first because the payload is copied as raw bytes into the record.
        if (r.uiMessage != message || r.payload.size() != sizeof(PSRayIntersectionOut)) continue;
        PSRayIntersectionOut m;
        std::memcpy(&m, r.payload.data(), sizeof(m));
        out.push_back(m);
    }
    return out;
}

}  // namespace

TEST(PSWorldQuery, ReportModesAndDelayedAnswersReachTheRequester) {
    test::LogicTestEnv env;
    test::RecorderLogic::Register();
    GOGameObj* asker = env.MakeObject("Asker", "RecorderLogic");
    ASSERT_NE(asker, nullptr);
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("flat"));
    // Straight down onto the flat map's diagonal: both of its triangles are hit.
    PSRayIntersectIn in = Ray({0, 5, 0}, {0, -10, 0}, PSRayIntersectIn::kFlag_ReportEnv);
    in.hRequester = asker->GetHandle();
    in.uiRequest = 7;
    in.uiUser = 99;
    PSRayIntersectOut out;
    float t = 1.0f;
    EXPECT_TRUE(w.Map()->CheckRayIntersectionNoRadius(in, out, t));
    // Reporting does not shorten the ray: both triangles lie at the same 0.5 and both must be
    // sent, so the true return value says there was a hit and t says nothing about where.
    EXPECT_EQ(t, 1.0f) << "the caller's fraction is restored";
    std::vector<PSRayIntersectionOut> env132 = Received(kMsg_RayHitEnvPrim);
    ASSERT_EQ(env132.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(env132[i].fFraction, 0.5f, 1e-5f);
        EXPECT_EQ(env132[i].iResult, 2);
        EXPECT_EQ(env132[i].uiRequest, 7u);
        EXPECT_EQ(env132[i].uiUser, 99u);
        EXPECT_EQ(env132[i].uiTriangle, i) << "leaf order";
    }

    // Objects: two boxes along a ray, each reported with message 119.
    w.Box(BUVector3(0, 0, 3));
    w.Box(BUVector3(0, 0, 6));
    PSRayIntersectIn objs = Ray({0, 0, 0}, {0, 0, 10}, PSRayIntersectIn::kFlag_ReportObjects, 0xFFFFFFFFu);
    objs.hRequester = asker->GetHandle();
    PSRayIntersectOut oo;
    float f = 1.0f;
    RayIntersectResults_e kind = kRayResult_None;
    PSBroadPhaseQuery::ExecuteAABBRayCast(w.Physics().GetBroadPhase(), objs, oo, f, BUSphere(BUVector3(0, 0, 5), 5.0f),
                                          kind);
    EXPECT_EQ(kind, kRayResult_Object);
    // f stays at 1 here as well. If the box at z = 3 shortened the ray to 0.25, the one at z = 6
    // could be skipped.
    EXPECT_EQ(f, 1.0f);
    std::vector<PSRayIntersectionOut> obj119 = Received(kMsg_RayHitObject);
    ASSERT_EQ(obj119.size(), 2u);
    std::vector<float> fr = {obj119[0].fFraction, obj119[1].fFraction};
    // Messages follow the scan order and not the distance, so they are sorted before comparing.
    // The near faces at z = 2.5 and 5.5 on a ray of length 10 give 0.25 and 0.55.
    std::sort(fr.begin(), fr.end());
    EXPECT_NEAR(fr[0], 0.25f, 1e-4f);
    EXPECT_NEAR(fr[1], 0.55f, 1e-4f);

    // A queued ray that misses still gets message 127 with the record's defaults.
    PSRayIntersectionIn q;
    q.hRequester = asker->GetHandle();
    // The ray starts 5 above the floor's height and goes up by 1, so it can meet neither the level
    // nor the boxes.
    q.vOrigin = BUVector3(100, 5, 100);
    q.vDelta = BUVector3(0, 1, 0);
    const uint32_t number = w.Raycast().QueueRequest(q);
    ASSERT_NE(number, 0u);
    w.Raycast().LaunchRaycastJobs();
    std::vector<PSRayIntersectionOut> late = Received(kMsg_DelayedRaycastResult);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].iResult, 0);
    EXPECT_EQ(late[0].hObject, 0xFFFFFFFFu);
    EXPECT_EQ(late[0].vNormal.z, -1.0f);
    // A fraction of 0 here does not mean a hit at the start of the ray. A receiver has to look at
    // iResult before it uses the other fields.
    EXPECT_EQ(late[0].fFraction, 0.0f);
    EXPECT_EQ(late[0].uiRequest, number);

    // The default requester names the logic running when the ray is queued: the answer reaches it
    // although no logic runs when the queue is answered.
    PSRayIntersectionIn mine;
    mine.vOrigin = BUVector3(0, 0, 0);
    mine.vDelta = BUVector3(0, 0, 10);
    mine.uiObjMask = 0xFFFFFFFFu;
    ASSERT_EQ(mine.hRequester, PSRaycastMgrBC::kRequester_CurrentLogic);
    // The logic is pushed just for the QueueRequest call and popped before the launch, so the
    // requester has to be resolved while queuing. Resolving it when the queue is answered would
    // find no running logic and the message would be lost.
    GLLogicMgrBC::PushLogicInstance(asker->GetLogicInstance());
    const uint32_t mineNumber = w.Raycast().QueueRequest(mine);
    GLLogicMgrBC::PopLogicInstance();
    ASSERT_NE(mineNumber, 0u);
    w.Raycast().LaunchRaycastJobs();
    std::vector<PSRayIntersectionOut> answered = Received(kMsg_DelayedRaycastResult);
    ASSERT_EQ(answered.size(), 2u) << "the miss above, then this one";
    EXPECT_EQ(answered[1].uiRequest, mineNumber);
    EXPECT_EQ(answered[1].iResult, int32_t(kRayResult_Object));
    // The ray runs along z from the origin, so it meets the box at z = 3 on its near face: 2.5 /
    // 10 = 0.25.
    EXPECT_NEAR(answered[1].fFraction, 0.25f, 1e-4f);
}
