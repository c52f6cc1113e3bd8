// Zones: the volume tests against a reference, the bounding spheres (scale included), nearest
// points, loading with hostile counts, cube-map data, copies and registration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/CMChunkGOZone.h"
#include "Engine/GameObj/GOZone.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "GOTestWorld.h"

namespace {

// A polygon lies in the x-z plane. The zone's height, given separately to SetPolygon, extends it
// along y.
const BUVector3 kUnitSquare[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};

// Builds the transform by rows: the first three hold the axes with a uniform scale, the fourth the
// position. Local points are therefore scaled first and then moved.
void PlaceZone(GOZone& zone, const BUVector3& pos, float scale = 1.0f) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(0, BUVector3(scale, 0, 0));
    m.SetRow(1, BUVector3(0, scale, 0));
    m.SetRow(2, BUVector3(0, 0, scale));
    m.SetRow(3, pos);
    zone.SetPos(m, true, true, false);
}

// The textbook even-odd test in double precision.
bool ReferenceInside(const std::vector<BUVector3>& poly, double x, double z) {
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge from last to first is
    // included.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        double xi = poly[i].x, zi = poly[i].z, xj = poly[j].x, zj = poly[j].z;
        // Counts the edges crossed to the left of the point; an odd number means inside. For (0.5,
        // 0.5) in the unit square only the edge at x = 0 counts, so one flip gives true. An edge
        // level in z fails the first comparison, which keeps the division by zj - zi away from
        // zero.
        if ((zi > z) != (zj > z) && x > (xj - xi) * (z - zi) / (zj - zi) + xi) inside = !inside;
    }
    return inside;
}

// Distance from (x, z) to the nearest polygon edge.
double EdgeDistance(const std::vector<BUVector3>& poly, double x, double z) {
    double best = 1e30;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        double ex = poly[i].x - poly[j].x, ez = poly[i].z - poly[j].z;
        // t is the place of the nearest point along the edge's line, clamped below to 0..1 so that
        // it stays between the end points. The edge needs a length: two equal neighbouring points
        // would divide by zero.
        double t = ((x - poly[j].x) * ex + (z - poly[j].z) * ez) / (ex * ex + ez * ez);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        double dx = poly[j].x + t * ex - x, dz = poly[j].z + t * ez - z;
        best = std::fmin(best, std::sqrt(dx * dx + dz * dz));
    }
    return best;
}

TEST(GOZone, HeightBoundsAndTheSphereSurface) {
    GOZone zone(1);
    ASSERT_TRUE(zone.SetPolygon(kUnitSquare, 4, 2.0f));
    PlaceZone(zone, BUVector3(10, 5, -3));
    // Local sphere: centre at the square's centre raised by the height, radius to the corners.
    EXPECT_FLOAT_EQ(zone.GetLocalBSphere().center.x, 0.5f);
    EXPECT_FLOAT_EQ(zone.GetLocalBSphere().center.y, 2.0f);
    EXPECT_FLOAT_EQ(zone.GetLocalBSphere().center.z, 0.5f);
    // From the centre (0.5, 2, 0.5) to the corner (0, 0, 0): 0.25 + 4 + 0.25 = 4.5, and the radius
    // is its root, about 2.12.
    EXPECT_FLOAT_EQ(zone.GetLocalBSphere().radius, std::sqrt(4.5f));
    struct Case {
        const char* name;
        BUVector3 local;
        bool inside;
    };
    // Both height limits are inclusive. The rejected points all lie within the sphere's radius of
    // about 2.12 (the one beside the polygon is about 1.22 from the centre), so the height and
    // polygon tests reject them, not the sphere.
    const Case cases[] = {
        {"middle", {0.5f, 1.0f, 0.5f}, true},
        {"at y = height", {0.5f, 2.0f, 0.5f}, true},
        {"just above", {0.5f, 2.0001f, 0.5f}, false},
        {"at y = 0", {0.5f, 0.0f, 0.5f}, true},
        {"just below", {0.5f, -0.0001f, 0.5f}, false},
        {"beside the polygon", {1.2f, 1.0f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zone.IsPointInZone(c.local + BUVector3(10, 5, -3)), c.inside);
    }
}

TEST(GOZone, PointOnTheSphereSurfaceIsOutside) {
    // A diamond whose points lie at y = 1, height 4: local centre (0, 5, 0), radius 5, both
    // exact. The floor's centre (0, 0, 0) is inside the polygon and at distance 5 exactly.
    const BUVector3 diamond[] = {{3, 1, 0}, {0, 1, 3}, {-3, 1, 0}, {0, 1, -3}};
    GOZone zone(1);
    ASSERT_TRUE(zone.SetPolygon(diamond, 4, 4.0f));
    PlaceZone(zone, BUVector3(20, 0, -8));
    // Exact on purpose: from (0, 5, 0) to (3, 1, 0) is a 3-4-5 triangle. The next check is only
    // about the surface if the radius has no rounding error.
    ASSERT_EQ(zone.GetBSphere().radius, 5.0f);
    EXPECT_FALSE(zone.IsPointInZone(BUVector3(20, 0, -8))) << "on the sphere's surface";
    // The world centre is (20, 5, -8), so this point is 4.5 away and inside the sphere. It also
    // lies below the polygon points' own y of 1, which shows that height is measured from the
    // zone's origin and not from its points.
    EXPECT_TRUE(zone.IsPointInZone(BUVector3(20, 0.5f, -8)));
    EXPECT_EQ(zone.GetDistanceToBoundingSphere(BUVector3(20, 0, -8)), 0.0f);
    // The point is 8 from the centre along z, and 8 - 5 leaves 3. The distance is measured to the
    // surface, not to the centre.
    EXPECT_FLOAT_EQ(zone.GetDistanceToBoundingSphere(BUVector3(20, 5, 0)), 3.0f);
}

TEST(GOZone, ConcavePolygonsMatchTheReferenceEvenOddTest) {
    const std::vector<std::vector<BUVector3>> polygons = {
        // an L
        {{0, 0, 0}, {4, 0, 0}, {4, 0, 1}, {1, 0, 1}, {1, 0, 4}, {0, 0, 4}},
        // a star of 5 points (not self-intersecting)
        {{0, 0, 3}, {0.7f, 0, 1}, {2.8f, 0, 0.9f}, {1.1f, 0, -0.4f}, {1.8f, 0, -2.4f},
         {0, 0, -1.2f}, {-1.8f, 0, -2.4f}, {-1.1f, 0, -0.4f}, {-2.8f, 0, 0.9f}, {-0.7f, 0, 1}},
        // a comb with three teeth
        {{0, 0, 0}, {5, 0, 0}, {5, 0, 3}, {4, 0, 3}, {4, 0, 1}, {3, 0, 1}, {3, 0, 3}, {2, 0, 3},
         {2, 0, 1}, {1, 0, 1}, {1, 0, 3}, {0, 0, 3}},
    };
    // A fixed seed repeats the same sequence in every run with the same library, so a mismatch can
    // be reproduced.
    std::srand(7);
    for (size_t k = 0; k < polygons.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<BUVector3>& poly = polygons[k];
        GOZone zone(1);
        ASSERT_TRUE(zone.SetPolygon(poly.data(), uint32_t(poly.size()), 1.0f));
        PlaceZone(zone, BUVector3(-2, 7, 3));
        const BUSphere sphere = zone.GetBSphere();
        int checked = 0;
        for (int n = 0; n < 4000; ++n) {
            // Samples run from -4 to 6 on both axes, which covers all three polygons with a
            // margin, so both inside and outside points turn up.
            double x = -4 + 10.0 * std::rand() / RAND_MAX;
            double z = -4 + 10.0 * std::rand() / RAND_MAX;
            if (EdgeDistance(poly, x, z) < 1e-3) continue;  // too close to call in single precision
            // Adds the zone's position (-2, 7, 3) to the local sample. The y of 7.5 is 0.5 above
            // the zone's floor, within its height of 1, so height never decides the result.
            BUVector3 world(float(x) - 2, 7.5f, float(z) + 3);
            float d2 = (world - sphere.center).LengthSq();
            // Samples close to the sphere's surface are skipped for the same reason as those near
            // an edge: rounding could put them on either side.
            if (std::fabs(d2 - sphere.radius * sphere.radius) < 1e-3f) continue;
            // The zone accepts a point only if it is also strictly inside its bounding sphere, so
            // the reference has to apply both tests.
            bool want = ReferenceInside(poly, x, z) && d2 < sphere.radius * sphere.radius;
            ASSERT_EQ(zone.IsPointInZone(world), want) << x << ", " << z;
            ++checked;
        }
        // Guards against the two skips removing so many samples that the comparison proves little.
        EXPECT_GT(checked, 3000);
    }
}

TEST(GOZone, ZoneWithoutPointsIsEmpty) {
    GOZone zone(1);
    PlaceZone(zone, BUVector3(1, 2, 3));
    EXPECT_FALSE(zone.IsPointInZone(BUVector3(1, 2, 3)));
    EXPECT_EQ(zone.GetBSphere().radius, 0.0f);
    // With no points there is nothing to average for a centre, and it must still be a number: the
    // distance check at the end measures from it.
    EXPECT_FALSE(std::isnan(zone.GetBSphere().center.x));
    BUVector3 out;
    zone.GetNearestPoint(BUVector3(5, -4, 6), &out);  // height 0: y clamps to the zone's floor
    // x and z come back unchanged because there is no edge to move to.
    EXPECT_FLOAT_EQ(out.x, 5);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 6);
    // With radius 0 the distance is simply the one to the zone's position: z runs from 3 to 7.
    EXPECT_FLOAT_EQ(zone.GetDistanceToBoundingSphere(BUVector3(1, 2, 7)), 4.0f);
}

TEST(GOZone, WorldSphereFollowsTheLargestScale) {
    GOZone zone(1);
    ASSERT_TRUE(zone.SetPolygon(kUnitSquare, 4, 2.0f));
    PlaceZone(zone, BUVector3(0, 0, 0), 3.0f);
    // The sphere has to grow with the scale. At 3 the radius is about 6.36, and an unscaled one of
    // about 2.12 would reject points that lie well inside the volume.
    EXPECT_FLOAT_EQ(zone.GetBSphere().radius, 3.0f * std::sqrt(4.5f));
    // A point inside the scaled volume, near its far corner, well outside the unscaled sphere.
    BUVector3 corner(2.9f, 0.1f, 2.9f);
    // The scaled centre is (1.5, 6, 1.5) and the corner is about 6.22 from it, just under the
    // radius of 6.36.
    EXPECT_TRUE(zone.IsPointInZone(corner));
    // About 6.27 from the centre, so still inside the sphere. It is the polygon, reaching only to
    // x = 3 after scaling, that excludes it.
    EXPECT_FALSE(zone.IsPointInZone(BUVector3(3.1f, 0.1f, 2.9f)));
}

TEST(GOZone, NearestPoints) {
    GOZone zone(1);
    ASSERT_TRUE(zone.SetPolygon(kUnitSquare, 4, 2.0f));
    PlaceZone(zone, BUVector3(10, 0, 0));
    struct Case {
        const char* name;
        BUVector3 local, nearest;
    };
    // Height and outline are handled separately: y is clamped to 0..2, while x and z move to the
    // nearest edge only when outside the polygon. For (-1, 9, -1) that gives the corner (0, 0) and
    // y = 2.
    const Case cases[] = {
        {"inside: itself", {0.25f, 1, 0.75f}, {0.25f, 1, 0.75f}},
        {"below: straight up to y = 0", {0.25f, -3, 0.75f}, {0.25f, 0, 0.75f}},
        {"above: straight down to the top", {0.25f, 5, 0.75f}, {0.25f, 2, 0.75f}},
        {"beside: the nearest edge", {2, 1, 0.5f}, {1, 1, 0.5f}},
        {"beyond a corner and above", {-1, 9, -1}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUVector3 out;
        zone.GetNearestPoint(c.local + BUVector3(10, 0, 0), &out);
        EXPECT_NEAR(out.x, c.nearest.x + 10, 1e-5f);
        EXPECT_NEAR(out.y, c.nearest.y, 1e-5f);
        EXPECT_NEAR(out.z, c.nearest.z, 1e-5f);
    }
}

// A 104-byte zone record with the given fields.
std::vector<uint8_t> ZoneRecord(uint32_t flags, float height, uint32_t count) {
    // Fields not set below stay zero.
    std::vector<uint8_t> r(CMChunkGOZone::kRecordSize, 0);
    std::memcpy(&r[CMChunkGOZone::kFlagsOffset], &flags, 4);
    std::memcpy(&r[CMChunkGOZone::kHeightOffset], &height, 4);
    std::memcpy(&r[CMChunkGOZone::kPointCountOffset], &count, 4);
    return r;
}

// The point count comes from the data, so Load has to check it against the end of the chunk before
// it reads any points. A refused count leaves the zone without points.
TEST(GOZone, LoadBoundsThePointCountByTheChunk) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t pointsInChunk;
        bool ok;
        uint32_t loaded;
    };
    const Case cases[] = {
        {"exact", 4, 4, true, 4},
        {"room to spare", 3, 4, true, 3},
        {"no points", 0, 0, true, 0},
        {"one point too many", 5, 4, false, 0},
        {"huge count", 0xFFFFFFFFu, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = ZoneRecord(0x2, 1.5f, c.count);
        for (uint32_t i = 0; i < c.pointsInChunk; ++i) {
            float p[3] = {kUnitSquare[i % 4].x, 0.0f, kUnitSquare[i % 4].z};
            const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
            bytes.insert(bytes.end(), b, b + sizeof(p));
        }
        bytes.resize(bytes.size() + 16, 0xEE);  // bytes of the next chunk
        // The chunk ends before the 16 filler bytes. In the case with 5 points stored as 4, the
        // points need 60 bytes and the chunk has 48, but the stream has 64 left. A check against
        // the stream's length would accept it and read into the next chunk.
        uint64_t end = bytes.size() - 16;
        BUMemStream stream;
        stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        CMChunkGOZone record;
        ASSERT_TRUE(record.Read(bytes.data(), uint32_t(bytes.size())));
        // Load reads the points from the stream's current position, so the stream has to stand
        // just behind the record.
        stream.SetPos(CMChunkGOZone::kRecordSize, BUStream::kOri_Begin);
        GOZone zone(1);
        EXPECT_EQ(zone.Load(record, stream, end), c.ok);
        EXPECT_EQ(zone.GetPointCount(), c.loaded);
        // Height and flags are taken from the record even when the points are refused, so these
        // checks hold for the failing cases too.
        EXPECT_FLOAT_EQ(zone.GetHeight(), 1.5f);
        EXPECT_EQ(zone.GetZoneFlags(), 0x2u);
        EXPECT_FALSE(std::isnan(zone.GetLocalBSphere().radius));
    }
    CMChunkGOZone record;
    // One byte short of a full record is refused, whatever the fields hold.
    EXPECT_FALSE(record.Read(ZoneRecord(0, 1, 1).data(), CMChunkGOZone::kRecordSize - 1));
}

// A chunk header: type, version, reserved, payload size.
void Header(std::vector<uint8_t>& out, uint32_t type, uint32_t size) {
    // Zeroed first, so bytes 4 to 7, which hold version and reserved, stay 0.
    uint8_t h[12] = {};
    std::memcpy(h, &type, 4);
    std::memcpy(h + 8, &size, 4);
    out.insert(out.end(), h, h + 12);
}

// Builds a cube-map chunk: an outer header around sub-chunk 1 (a 4-byte value and 24 bytes) and
// sub-chunk 2 (a count and 8 bytes per entry). The stored count is separate from the real number
// of entries so that a case can make them disagree. With 3 entries each sub-chunk takes 40 bytes
// including its header, so the outer size is 80.
std::vector<uint8_t> CubeMapChunk(uint32_t entries, uint32_t storedCount, bool second = true) {
    std::vector<uint8_t> first;
    uint32_t value = 0xC0FFEE;
    first.insert(first.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + 4);
    for (int i = 0; i < 24; ++i) first.push_back(uint8_t(i));
    std::vector<uint8_t> secondPayload(reinterpret_cast<uint8_t*>(&storedCount),
                                       reinterpret_cast<uint8_t*>(&storedCount) + 4);
    // Bytes number up from 100, so the last byte of n entries is 100 + 8n - 1 and tells whether
    // all of them were read.
    for (uint32_t i = 0; i < entries * 8; ++i) secondPayload.push_back(uint8_t(100 + i));
    std::vector<uint8_t> body;
    Header(body, 1, uint32_t(first.size()));
    body.insert(body.end(), first.begin(), first.end());
    if (second) {
        Header(body, 2, uint32_t(secondPayload.size()));
        body.insert(body.end(), secondPayload.begin(), secondPayload.end());
    }
    std::vector<uint8_t> out;
    // The outer header needs the body's size, so the body is finished before it is written.
    Header(out, 2604, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(GOZone, CubeMapData) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t entries;
    };
    // A stored count of 4 needs 32 bytes of entries where 24 exist. The huge count times 8 is 2 to
    // the power 34, which becomes 0 in 32 bits, so a size check done in 32 bits would let it
    // through.
    const Case cases[] = {
        {"three entries", CubeMapChunk(3, 3), true, 3},
        {"no entries", CubeMapChunk(0, 0), true, 0},
        {"count larger than the sub-chunk", CubeMapChunk(3, 4), false, 0},
        {"huge count", CubeMapChunk(1, 0x80000000u), false, 0},
        {"second sub-chunk missing", CubeMapChunk(0, 0, false), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        BUMemStream stream;
        stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        // Reading the outer header leaves the stream at the first sub-chunk, where LoadCubeMap
        // goes on.
        ASSERT_TRUE(chunk.Read(stream));
        GOZone zone(1);
        EXPECT_EQ(zone.LoadCubeMap(chunk, stream), c.ok);
        const GOZoneCubeMap* map = zone.GetCubeMap();
        // A failed load leaves no map at all, not one with only the first sub-chunk filled in.
        EXPECT_EQ(map != nullptr, c.ok);
        if (!map) continue;
        EXPECT_EQ(map->uiFirst, 0xC0FFEEu);
        EXPECT_EQ(map->aData[23], 23);
        EXPECT_EQ(map->uiEntryCount, c.entries);
        if (c.entries) {
            // Checks the last byte of the last entry: for three entries 100 + 24 - 1 = 123.
            EXPECT_EQ(map->pEntries[c.entries - 1].aData[7], uint8_t(100 + c.entries * 8 - 1));
        }
    }
}

TEST(GOZone, CopyIsDeep) {
    std::vector<uint8_t> bytes = CubeMapChunk(2, 2);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    ASSERT_TRUE(chunk.Read(stream));
    GOZone source(77);
    ASSERT_TRUE(source.LoadCubeMap(chunk, stream));
    ASSERT_TRUE(source.SetPolygon(kUnitSquare, 4, 3.0f));
    GOZone::StaticInit();
    GOZone* copy = static_cast<GOZone*>(source.Copy(nullptr, false, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), kGOType_Zone);
    EXPECT_EQ(copy->GetConstructorIdentifier(), 77u);
    EXPECT_EQ(copy->GetPointCount(), 4u);
    // The copy needs arrays of its own, as it must stay usable when the source changes or goes
    // away. The same holds for the map and its entries below.
    EXPECT_NE(copy->GetPoints(), source.GetPoints());
    EXPECT_FLOAT_EQ(copy->GetHeight(), 3.0f);
    ASSERT_NE(copy->GetCubeMap(), nullptr);
    EXPECT_NE(copy->GetCubeMap(), source.GetCubeMap());
    EXPECT_NE(copy->GetCubeMap()->pEntries, source.GetCubeMap()->pEntries);
    // 16 bytes are the two entries of 8 bytes each.
    EXPECT_EQ(std::memcmp(copy->GetCubeMap()->pEntries, source.GetCubeMap()->pEntries, 16), 0);
    delete copy;
}

using GOZoneWorldTest = GOTestWorld;

TEST_F(GOZoneWorldTest, CubeMapZonesRegisterWhileActive) {
    std::vector<uint8_t> bytes = CubeMapChunk(1, 1);
    std::vector<GOZone*> zones;
    // The zones get ids 0 to 16, one more than there are slots. The last one is the 0x00000010
    // named in the expected log line.
    for (int i = 0; i < 17; ++i) {
        BUMemStream stream;
        stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        ASSERT_TRUE(chunk.Read(stream));
        GOZone* z = new GOZone(uint32_t(i));
        ASSERT_NE(z, nullptr);
        CMChunkGOZone record;
        std::vector<uint8_t> r = ZoneRecord(GOZone::kZoneFlag_CubeMap, 1.0f, 0);
        ASSERT_TRUE(record.Read(r.data(), uint32_t(r.size())));
        BUMemStream empty;
        empty.Open(r.data(), uint32_t(r.size()), BUStream::kAcc_Read);
        // The record's point count is 0, so nothing is read from the stream and an end of 0 is
        // accepted.
        ASSERT_TRUE(z->Load(record, empty, 0));
        ASSERT_TRUE(z->LoadCubeMap(chunk, stream));
        z->SetPackageIndex(kScenePackage);
        z->GetHandle();
        z->SetActiveFlags(true, true);
        Mgr().Register(z);
        zones.push_back(z);
    }
    // Slots are given out in the order in which the zones became active, so slot and zone index
    // match.
    for (unsigned s = 0; s < GRGraphicsMgr::kCubeMapZoneSlots; ++s) EXPECT_EQ(gpGraphicsMgrPtr->GetCubeMapZone(s), zones[s]);
    EXPECT_FALSE(Lines("zone 0x00000010: every cube-map zone slot is taken").empty());
    zones[3]->DeActivate(false);
    // Deactivating a zone empties its slot, and zone 16, which found none, is not moved in by
    // itself.
    EXPECT_EQ(gpGraphicsMgrPtr->GetCubeMapZone(3), nullptr);
    // Going inactive and active again makes zone 16 ask for a slot once more, and now it finds
    // number 3 empty.
    zones[16]->DeActivate(false);
    zones[16]->Activate();
    EXPECT_EQ(gpGraphicsMgrPtr->GetCubeMapZone(3), zones[16]) << "the first empty slot";
}

}  // namespace
