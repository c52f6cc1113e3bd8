// The crawl sphere and its caches: the body's environment primitive cache (reuse, refills,
// extra radius, report rays), the distance field's cleaning, the object box-face cache, and
// the sphere's movement over floors, walls, edges and corners.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <cstring>
#include <vector>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/Collision/PSSparseSDF.h"
#include "Engine/Physic/Collision/PSSphereMoveOnWall.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Platform/Os/Log.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

// A horizontal square of half size h at height y, facing up.
void Square(tools::ColMapData& d, float y, float h) {
    // The corners are ordered so that the cross product of the first two edges points along +y,
    // which makes both triangles face up. They share the diagonal from (-h, -h) to (h, h).
    d.tris.push_back(tools::ColMapTri{{{-h, y, -h}, {-h, y, h}, {h, y, h}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{-h, y, -h}, {h, y, h}, {h, y, -h}}, 0, 0});
}

// Builds map data with one default material and two triangles per height, in the order given: {0,
// 2, 4} makes six triangles.
tools::ColMapData Floors(std::initializer_list<float> heights, float h = 10.0f) {
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{});
    for (float y : heights) Square(d, y, h);
    return d;
}

}  // namespace

TEST(PSColPrimCache, FillsOnceAndRefillsWhenTheSphereLeavesItsMargin) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadMap(Floors({0.0f})));
    PSColPrimCache c;
    EXPECT_TRUE(c.IsEmpty());
    const BUSphere s(BUVector3(0, 0.5f, 0), 1.0f);
    c.Update(s, nullptr, 0xFFFFFFFFu);
    c.Update(s, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(c.GetFillCount(), 1u) << "the same sphere twice fills once";
    EXPECT_EQ(c.GetTriangleCount(), 2u);
    EXPECT_FLOAT_EQ(c.GetSphere().radius, 1.5f) << "radius + 0.5 margin";
    struct Row {
        const char* name;
        BUVector3 centre;
        float radius;
        uint32_t fills;
    } rows[] = {
        {"moved 0.4 keeps", BUVector3(0.4f, 0.5f, 0), 1.0f, 1},
        {"moved 0.6 refills", BUVector3(0.6f, 0.5f, 0), 1.0f, 2},
        {"same place keeps", BUVector3(0.6f, 0.5f, 0), 1.0f, 2},
        {"larger radius refills", BUVector3(0.6f, 0.5f, 0), 1.6f, 3},
    };
    // The rows run in order on one cache, so the fill counts add up. With radius 1.5 cached around
    // x = 0, a move of 0.4 needs 0.4 + 1.0 = 1.4 and still fits, while 0.6 + 1.0 = 1.6 does not.
    // That refill centres the cache on x = 0.6, and the last row's radius of 1.6 is again more
    // than 1.5.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        c.Update(BUSphere(r.centre, r.radius), nullptr, 0xFFFFFFFFu);
        EXPECT_EQ(c.GetFillCount(), r.fills);
    }
    // The sphere is the one of the last row, so the changed mask is the sole reason for this fill.
    c.Update(BUSphere(rows[3].centre, 1.6f), nullptr, 7u);
    EXPECT_EQ(c.GetFillCount(), 4u) << "another key refills";
}

TEST(PSColPrimCache, RemovingAnyMapAndTheExtraRadiusForceARefill) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadMap(Floors({0.0f})));
    // The second map has its own id and lies at y = 50, far out of reach of the cached sphere.
    ASSERT_TRUE(w.LoadMap(Floors({50.0f}), 0x50001u));
    PSColPrimCache c;
    const BUSphere s(BUVector3(0, 0.5f, 0), 1.0f);
    c.Update(s, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(c.GetFillCount(), 1u);
    // The far map is not in the cache, yet taking it out invalidates every cache.
    w.Physics().Unregister(w.Map());
    c.Update(s, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(c.GetFillCount(), 2u);
    w.Physics().Register(w.Map());
    // Putting the map back and raising the extra radius both happen before a single Update, so
    // together they cost one fill.
    c.SetExtraRadius(1.0f);
    c.Update(s, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(c.GetFillCount(), 3u);
    EXPECT_FLOAT_EQ(c.GetSphere().radius, 2.5f) << "radius + 1.5";
}

TEST(PSColPrimCache, SubCacheKeepsTheParentTrianglesItsSphereTouches) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadMap(Floors({0.0f, 2.0f, 4.0f})));
    PSColPrimCache parent;
    // The parent reaches 3.0 + 0.5 around y = 2, that is from -1.5 to 5.5, and so holds all three
    // floors.
    parent.Update(BUSphere(BUVector3(0, 2, 0), 3.0f), nullptr, 0xFFFFFFFFu);
    ASSERT_EQ(parent.GetTriangleCount(), 6u);
    PSColPrimCache sub;
    // The sphere has to be set before UpdateSubCache, which is given nothing but the parent. The
    // reach is 0.1 + 0.5 = 0.6: the floor at y = 4 is 0.2 away, the next one down 2.2.
    sub.SetSphere(BUSphere(BUVector3(0, 4.2f, 0), 0.1f));
    sub.UpdateSubCache(parent);
    EXPECT_EQ(sub.GetTriangleCount(), 2u) << "only the top square is within 0.6";
    for (uint32_t i = 0; i < sub.GetTriangleCount(); ++i) EXPECT_FLOAT_EQ(sub.GetTriangles()[i]->av[0].y, 4.0f);
}

TEST(PSColPrimCache, ReportModeSendsEveryTriangleInCacheOrder) {
    test::LogicTestEnv env;
    test::RecorderLogic::Register();
    GOGameObj* asker = env.MakeObject("Asker", "RecorderLogic");
    ASSERT_NE(asker, nullptr);
    tools::RaycastWorld w;
    // Three triangles, one above the other, all on the ray's line.
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{});
    for (float y : {1.0f, 2.0f, 3.0f})
        d.tris.push_back(tools::ColMapTri{{{-1, y, -1}, {-1, y, 1}, {1, y, 1}}, 0, 0});
    ASSERT_TRUE(w.LoadMap(d));
    PSColPrimCache c;
    c.Update(BUSphere(BUVector3(0, 2, 0), 3.0f), nullptr, 0xFFFFFFFFu);
    ASSERT_EQ(c.GetTriangleCount(), 3u);
    PSRayIntersectIn in(0, 0, 0xFFFFFFFFu, PSRayIntersectIn::kFlag_ReportEnv, 0, 0);
    in.vOrigin = BUVector3(-0.5f, 5, 0.5f);
    in.vDelta = BUVector3(0, -5, 0);
    in.hRequester = asker->GetHandle();
    PSRayIntersectOut out;
    float f = 1.0f;
    PSEnvColMaterial* m = nullptr;
    RayIntersectResults_e kind = kRayResult_None;
    BUVector3 scratch;
    // The recorder's log is static, so it is cleared here to count the messages of this cast
    // alone.
    test::RecorderLogic::Log().clear();
    c.CheckRayIntersection(in, out, f, m, kind, scratch);
    EXPECT_EQ(kind, kRayResult_Env);
    std::vector<float> fractions;
    for (const auto& r : test::RecorderLogic::Log()) {
        // The payload is raw bytes, so its size has to be checked before the memcpy below.
        if (r.uiMessage != kMsg_RayHitEnvPrim || r.payload.size() != sizeof(PSRayIntersectionOut)) continue;
        PSRayIntersectionOut msg;
        std::memcpy(&msg, r.payload.data(), sizeof(msg));
        fractions.push_back(msg.fFraction);
    }
    ASSERT_EQ(fractions.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Cache order is the map's order, each with its own fraction.
        const float y = c.GetTriangles()[i]->av[0].y;
        // The ray falls from y = 5 to y = 0, so the heights 1, 2 and 3 give 0.8, 0.6 and 0.4.
        // Matching index by index means the messages may not be sorted by distance: in the map's
        // order the farthest hit comes first.
        EXPECT_NEAR(fractions[i], (5.0f - y) / 5.0f, 1e-5f);
    }
}

TEST(PSSparseSDF, CleaningDropsCellsOlderThan150FramesHundredBucketsAFrame) {
    ASSERT_TRUE(PSSdfCell::StaticInit());
    PSSparseSDF sdf;
    sdf.Initialize();
    ASSERT_EQ(sdf.GetBucketCount(), 2383u);
    const uint32_t now = 1000;
    struct Row {
        uint32_t bucket;
        uint32_t age;
        bool kept;
    } rows[] = {{0, 0, true}, {5, 150, true}, {5, 151, false}, {99, 1000, false}, {100, 400, true}, {2382, 999, true}};
    // One pass visits buckets 0 to 99 and drops ages above 150. Of the six cells, 151 in bucket 5
    // and 1000 in bucket 99 go; buckets 100 and 2382 hold old cells too, but their turn has not
    // come, so four remain.
    for (const Row& r : rows) {
        PSSdfCell* cell = new PSSdfCell;
        ASSERT_NE(cell, nullptr);
        cell->uiLastUsed = now - r.age;
        ASSERT_TRUE(sdf.InsertCell(r.bucket, cell));
    }
    sdf.CleanOldCells(now);
    EXPECT_EQ(sdf.GetCleanPosition(), 100u);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "bucket " << r.bucket << " age " << r.age);
        bool found = false;
        // The cell is looked up by its stamp and not through its pointer, because a cleaned cell
        // may no longer exist. Bucket 5 gets two cells that differ in nothing but the stamp.
        for (PSSdfCell* c = sdf.GetBucket(r.bucket); c; c = c->pNext) found = found || c->uiLastUsed == now - r.age;
        EXPECT_EQ(found, r.kept);
    }
    EXPECT_EQ(sdf.GetCellCount(), 4u);
    // 23 more frames reach bucket 2382 and wrap.
    for (int i = 0; i < 23; ++i) sdf.CleanOldCells(now);
    EXPECT_EQ(sdf.GetCellCount(), 2u) << "buckets 100 and 2382 cleaned on their turn";
    // 2400 % 2383 = 17, so the last pass also goes over buckets 0 to 16 again. The cell in bucket
    // 0 stays because now has not advanced.
    EXPECT_EQ(sdf.GetCleanPosition(), (24u * 100u) % 2383u);
    sdf.Reset();
    EXPECT_EQ(sdf.GetCellCount(), 0u);
}

TEST(PSRequestUtilsSphere, SphereAgainstATriangleAndItsEdges) {
    PSEnvColTriangle t;
    ObjEnvPrimCache::ComputePrimFromPoints(t, {-1, 0, -1}, {-1, 0, 1}, {1, 0, 1});
    PSEnvColMaterial m;
    m.mAttrib.uiCollisionMask = 0x2;
    // The triangle merely points at the material, so m has to live as long as t is tested.
    t.pMaterial = &m;
    struct Row {
        const char* name;
        BUVector3 centre;
        uint32_t mask;
        bool hit;
    } rows[] = {
        {"centre on the plane inside", {-0.5f, 0, 0.5f}, 0x2, true},
        {"just above, within the radius", {-0.5f, 0.4f, 0.5f}, 0x2, true},
        {"too high", {-0.5f, 0.6f, 0.5f}, 0x2, false},
        {"beyond an edge by more than r", {-1.6f, 0, 0}, 0x2, false},
        {"beyond an edge by less than r", {-1.4f, 0, 0}, 0x2, true},
        {"mask shares no bit", {-0.5f, 0, 0.5f}, 0x1, false},
    };
    // The radius is 0.5 in each row. The edge rows sit beside the edge at x = -1: a centre at -1.6
    // is 0.6 away and misses, one at -1.4 is 0.4 away and hits.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSSphereCastIn in;
        in.vCentre = r.centre;
        in.fRadius = 0.5f;
        in.uiEnvMask = r.mask;
        in.uiFlags = PSSphereCastIn::kFlag_WantContact;
        PSSphereCastOut out;
        EXPECT_EQ(PSRequestUtils::TestSphereCast(t, in, out), r.hit);
    }
    PSSphereCastIn in;
    in.vCentre = BUVector3(-0.5f, 0.2f, 0.5f);
    in.fRadius = 0.5f;
    in.uiEnvMask = 0x2;
    in.uiFlags = PSSphereCastIn::kFlag_WantContact;
    PSSphereCastOut out;
    ASSERT_TRUE(PSRequestUtils::TestSphereCast(t, in, out));
    // The centre is 0.2 above the plane, so a radius of 0.5 sinks in by 0.3. vPoint is the centre
    // moved up by that 0.3, to 0.5, and not a point on the triangle.
    EXPECT_NEAR(out.vPoint.y, 0.5f, 1e-6f) << "pushed out by the penetration";
    EXPECT_NEAR(out.vNormal.y, 1.0f, 1e-6f);
}

namespace {
// The sink is installed with a null user pointer, so it collects into this global, which has to be
// cleared before each capture.
std::vector<std::string> gPhysicsLines;
void PhysicsSink(const char* channel, const char* line, void*) {
    if (std::string(channel) == "physics") gPhysicsLines.push_back(line);
}
}  // namespace

TEST(PSColPrimCache, KeepsTheFirst5192TrianglesAndLogsTheTruncation) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("big"));
    gPhysicsLines.clear();
    // The sink goes in after the map is loaded, so that lines logged while loading are not
    // counted.
    platform::LogSetSink(&PhysicsSink, nullptr);
    platform::LogSetEnabled("physics", true);
    PSColPrimCache c;
    c.Update(BUSphere(BUVector3(0, 0, 0), 80.0f), nullptr, 0xFFFFFFFFu);
    platform::LogSetEnabled("physics", false);
    // The sink is taken out before the assertions, since a failed ASSERT leaves the test at once
    // and would keep it installed for later tests.
    platform::LogSetSink(nullptr, nullptr);
    EXPECT_EQ(c.GetTriangleCount(), PSColPrimCache::kMaxTriangles);
    ASSERT_EQ(gPhysicsLines.size(), 1u);
    EXPECT_NE(gPhysicsLines[0].find("kept 5192 of"), std::string::npos) << gPhysicsLines[0];
    // A sphere with room to spare says nothing.
    gPhysicsLines.clear();
    platform::LogSetSink(&PhysicsSink, nullptr);
    platform::LogSetEnabled("physics", true);
    // This sphere is about 141 away from the first, well outside the cached radius of 80.5, so the
    // cache has to fill again and the silence does not come from reuse.
    c.Update(BUSphere(BUVector3(100, 0, 100), 5.0f), nullptr, 0xFFFFFFFFu);
    platform::LogSetEnabled("physics", false);
    platform::LogSetSink(nullptr, nullptr);
    EXPECT_LT(c.GetTriangleCount(), PSColPrimCache::kMaxTriangles);
    EXPECT_TRUE(gPhysicsLines.empty());
}
