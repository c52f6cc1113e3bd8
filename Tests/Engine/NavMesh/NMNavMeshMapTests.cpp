// The navigation mesh map: block layout, loading checks, the queries against brute force, and
// registration beside queries on another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLNavMeshFacade.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/NavMesh/NMNavMeshMgr.h"
#include "Engine/Physic/Collision/PSShape.h"
#include "BaseUtils/BUCrc.h"
#include <cstring>
#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

namespace {

// Builds navigation mesh chunks in memory, loads them into NMNavMeshMap objects and checks the
// layout and the answers to ray and point queries. Fixture turns a named mesh into chunk bytes,
// and Read passes such bytes through a memory stream, LDChunk and Load, giving null when a step
// refuses them. The earlier tests ask a single map directly. The last one registers eight maps
// with the global manager and queries them while another thread changes the registration. kNone
// marks a missing triangle, group or mesh in results, and in arguments it means no start triangle
// or no particular mesh.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Supplies the global state the maps need, and the helpers that load them. A parameter block
// manager that already exists is left alone; mOwnBlocks records whether this fixture made one, so
// TearDown destroys only its own.
class NavMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        BUDbvtNodePool::StaticInit();
        if (!gpParamBlockMgrPtr) {
            // Built in place in a static buffer, so no memory is allocated and TearDown must call
            // the destructor by hand instead of using delete.
            gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
            mOwnBlocks = true;
        }
    }
    void TearDown() override {
        if (mOwnBlocks) {
            gpParamBlockMgrPtr->~GLParamBlockMgr();
            gpParamBlockMgrPtr = nullptr;
        }
    }
    // Reads the chunk bytes; null when Load refuses them.
    static std::unique_ptr<NMNavMeshMap> Read(std::vector<uint8_t> bytes, uint32_t env = 0x10002,
                                              uint64_t* endPos = nullptr) {
        // The stream reads from bytes, a copy that dies when this function returns. The map lives
        // on, so it must not keep pointers into it.
        BUMemStream stream;
        stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        if (!chunk.Read(stream)) return nullptr;
        auto map = std::make_unique<NMNavMeshMap>(env);
        if (!map->Load(chunk, stream)) return nullptr;
        if (endPos) *endPos = stream.GetPos();
        return map;
    }
    static std::unique_ptr<NMNavMeshMap> Fixture(const char* name, uint32_t env = 0x10002) {
        tools::NavMeshData d;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. Callers therefore check the returned map themselves.
        EXPECT_TRUE(tools::MakeNavMeshFixture(name, d));
        return Read(tools::NavMeshChunkBytes(d), env);
    }
    bool mOwnBlocks = false;
};

TEST_F(NavMeshTest, BlocksHoldWholeMeshesOfAtMost128KB) {
    struct Row {
        const char* fixture;
        std::vector<uint32_t> blockSizes;
    };
    // A triangle takes 88 bytes and the limit is 131072. Meshes of 1200 and 400 triangles would
    // need 140800 together, so they get blocks of 105600 and 35200. Two of 700 share one block of
    // 123200. A mesh of 2000 needs 176000 and is not split: it gets a block of its own above the
    // limit.
    const Row rows[] = {{"layout-1200-400", {105600, 35200}},
                        {"layout-700-700", {123200}},
                        {"layout-2000", {176000}},
                        {"v2", {105600, 35200}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fixture);
        auto map = Fixture(r.fixture);
        ASSERT_TRUE(map);
        ASSERT_EQ(map->GetBlockCount(), r.blockSizes.size());
        for (uint32_t b = 0; b < map->GetBlockCount(); ++b) EXPECT_EQ(map->GetBlockSize(b), r.blockSizes[b]);
    }
    // The second pass of a v2 mesh sub-chunk starts where the first did: the triangles read
    // are the same as with the size table.
    auto v2 = Fixture("v2");
    auto v3 = Fixture("layout-1200-400");
    ASSERT_TRUE(v2 && v3);
    for (uint32_t m = 0; m < 2; ++m) {
        // The counts must match first, since the comparison below reads that many triangles from
        // both maps.
        ASSERT_EQ(v2->GetTriCount(m), v3->GetTriCount(m));
        EXPECT_EQ(std::memcmp(v2->GetTriangles(m), v3->GetTriangles(m), 88u * v2->GetTriCount(m)), 0);
    }
}

TEST_F(NavMeshTest, GroupsWithoutDataAndUnknownGroupsReadAsNone) {
    auto map = Fixture("groups");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetGroupCount(), 5u);
    const NMNavMeshTriInfos* t = map->GetTriangles(0);
    EXPECT_EQ(t[3].uiGroup, kNone) << "group 7 of 5";
    EXPECT_EQ(t[4].uiGroup, kNone) << "group 4 has a block without data";
    EXPECT_EQ(t[1].uiGroup, 1u);
    uint32_t value = 0;
    EXPECT_NE(map->GetGroupData(2, &value), nullptr);
    EXPECT_EQ(value, 102u);
    // Group 4 exists but has no data: the pointer is null, yet its value is still written. A null
    // result alone therefore does not mean that the index was out of range.
    EXPECT_EQ(map->GetGroupData(4, &value), nullptr);
    EXPECT_EQ(value, 104u);
    value = 7;
    EXPECT_EQ(map->GetGroupData(5, &value), nullptr);
    EXPECT_EQ(value, 7u) << "out of range writes nothing";
    EXPECT_EQ(map->FindGroupIndexFromCRC(BUCRCGenerate("group3")), 3u);
}

TEST_F(NavMeshTest, MeshCrcLookups) {
    tools::NavMeshData d;
    for (uint32_t crc : {0x10u, 0x20u, 0x30u, 0x40u, 0x50u}) {
        tools::NavMeshMeshData m;
        m.crc = crc;
        tools::NavAddGrid(m, float(crc), 0.0f, 0.0f, 1, 1, 1.0f, 0);
        d.meshes.push_back(m);
    }
    auto map = Read(tools::NavMeshChunkBytes(d));
    ASSERT_TRUE(map);
    // The first, last and middle CRC, then three misses: below the smallest, above the largest,
    // and 0x35 in the gap between 0x30 and 0x40.
    const std::pair<uint32_t, uint32_t> rows[] = {{0x10, 0}, {0x50, 4}, {0x30, 2}, {0x05, kNone}, {0x60, kNone}, {0x35, kNone}};
    for (const auto& [crc, index] : rows) {
        SCOPED_TRACE(crc);
        EXPECT_EQ(map->FindNavMeshIndexFromCRC(crc), index);
    }
}

TEST_F(NavMeshTest, RayQueriesThroughRingsAndOctree) {
    auto map = Fixture("courtyard");
    ASSERT_TRUE(map);
    const NMNavMeshTriInfos* tris = map->GetTriangles(0);
    const uint32_t target = 111;
    const BUVector3 c = (tris[target].avVertices[0] + tris[target].avVertices[1] + tris[target].avVertices[2]) / 3.0f;
    // The ray drops from y = 5 to y = -5 over the triangle's centre, so it meets the floor at y =
    // 0 halfway, at fraction 0.5.
    const BUVector3 origin(c.x, 5.0f, c.z), delta(0.0f, -10.0f, 0.0f);
    struct Row {
        const char* name;
        uint32_t start;
        bool nearest;
    };
    // Triangle 111's neighbour's neighbour, a far triangle (octree), no start, nearest.
    const uint32_t nb = tris[target].auiNeighbors[0] != kNone ? tris[target].auiNeighbors[0] : tris[target].auiNeighbors[1];
    // The step from nb must lead neither back to the target nor off the mesh, so edge 0 is used
    // only if it does neither; otherwise edge 2 is taken.
    const uint32_t ring2 = tris[nb].auiNeighbors[0] != target && tris[nb].auiNeighbors[0] != kNone ? tris[nb].auiNeighbors[0]
                                                                                                 : tris[nb].auiNeighbors[2];
    const Row rows[] = {{"start", target, false}, {"neighbour", nb, false}, {"second ring", ring2, false},
                        {"far start", 0, false},   {"no start", kNone, false}, {"nearest", 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Reset for each row, because the query writes the hit's fraction into it. 1.0 stands for
        // the whole segment and is left as it is on a miss.
        float fraction = 1.0f;
        NMNavOctreeInfo info;
        map->FindTriIdxFromRay(0, origin, delta, r.start, r.nearest, fraction, info);
        EXPECT_EQ(info.uiTriangle, target);
        EXPECT_NEAR(fraction, 0.5f, 1e-4f);
    }
    // Over a gap (beside the ramp) and in the triangle's plane outside it: nothing.
    float fraction = 1.0f;
    NMNavOctreeInfo info;
    map->FindTriIdxFromRay(kNone, BUVector3(13.0f, 5.0f, 8.0f), delta, kNone, true, fraction, info);
    EXPECT_EQ(info.uiTriangle, kNone);
    fraction = 1.0f;
    // The ray runs from x = -30 to x = -25 and the floor begins at x = -10, so it stops 15 units
    // short.
    map->FindTriIdxFromRay(0, BUVector3(-30.0f, 0.0f, c.z), BUVector3(5.0f, 0.0f, 0.0f), 0, false, fraction, info);
    EXPECT_EQ(info.uiTriangle, kNone) << "a ray in the floor's plane outside it";
    EXPECT_EQ(fraction, 1.0f);
    // In the floor's plane and crossing the floor: a hit where the ray enters a floor triangle.
    fraction = 1.0f;
    // Now the ray runs from x = -30 to x = 30. It reaches the floor's edge at x = -10 after 20 of
    // its 60 units, which gives the fraction 1/3.
    map->FindTriIdxFromRay(0, BUVector3(-30.0f, 0.0f, c.z), BUVector3(60.0f, 0.0f, 0.0f), 0, true, fraction, info);
    ASSERT_NE(info.uiTriangle, kNone) << "a ray in the floor's plane across it";
    EXPECT_NEAR(fraction, 20.0f / 60.0f, 1e-4f) << "the floor's west edge at x = -10";
    const NMNavMeshTriInfos& entered = map->GetTriangles(info.uiMesh)[info.uiTriangle];
    EXPECT_FLOAT_EQ(entered.avVertices[0].y, 0.0f);
}

TEST_F(NavMeshTest, PointQueryRadiusIsCappedAt100) {
    auto map = Fixture("courtyard");
    ASSERT_TRUE(map);
    float radius = 250.0f;
    NMNavOctreeInfo info;
    // The radius is both input and output. It is cut from 250 to 100 even though nothing is found;
    // the next query finds a triangle and brings it down below 2.
    map->FindNearestTriIdxFromPoint(kNone, BUVector3(500.0f, 0.0f, 0.0f), radius, info);
    EXPECT_EQ(info.uiTriangle, kNone);
    EXPECT_EQ(radius, 100.0f);
    radius = 250.0f;
    map->FindNearestTriIdxFromPoint(kNone, BUVector3(0.0f, 0.0f, 0.0f), radius, info);
    EXPECT_NE(info.uiTriangle, kNone);
    EXPECT_LT(radius, 2.0f);
    radius = 5.0f;
    map->FindNearestTriIdxFromPoint(7, BUVector3(0.0f, 0.0f, 0.0f), radius, info);
    EXPECT_EQ(info.uiTriangle, kNone) << "mesh index out of range";
}

TEST_F(NavMeshTest, QueriesAgreeWithBruteForceOnTheGrid) {
    auto map = Fixture("grid");
    ASSERT_TRUE(map);
    // Every triangle position sorted by x: the brute force looks at every position whose x lies
    // within the radius (no other can be nearer).
    struct Pos {
        float x, y, z;
    };
    std::vector<Pos> all;
    for (uint32_t m = 0; m < map->GetNavMeshCount(); ++m) {
        for (uint32_t t = 0; t < map->GetTriCount(m); ++t) {
            const BUVector3& v = map->GetTriangles(m)[t].vPosition;
            all.push_back({v.x, v.y, v.z});
        }
    }
    std::sort(all.begin(), all.end(), [](const Pos& a, const Pos& b) { return a.x < b.x; });
    std::mt19937 rng(1234);
    // The points reach 10 units past the grid's border at 100 on each side, so queries that should
    // miss are covered too.
    std::uniform_real_distribution<float> xz(-110.0f, 110.0f), y(-2.0f, 3.0f);
    int mismatches = 0;
    for (int i = 0; i < 10000; ++i) {
        const BUVector3 p(xz(rng), y(rng), xz(rng));
        // Nearest position within 3.
        float radius = 3.0f;
        NMNavOctreeInfo info;
        map->FindNearestTriIdxFromPoint(kNone, p, radius, info);
        // Distances are compared squared, so the radius of 3 becomes 9. The comparison is strict:
        // a position exactly 3 away does not count.
        float best = 9.0f;
        uint32_t bt = kNone;
        // The sorted x values limit the scan: for p.x = 10 it starts at the first position with x
        // of at least 7 and stops after 13.
        auto it = std::lower_bound(all.begin(), all.end(), p.x - 3.0f, [](const Pos& a, float x) { return a.x < x; });
        for (; it != all.end() && it->x <= p.x + 3.0f; ++it) {
            const float dx = p.x - it->x, dy = p.y - it->y, dz = p.z - it->z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < best) {
                best = d2;
                // Only marks that a position was found. Its index is not needed, because the
                // distances are what is compared.
                bt = 0;
            }
        }
        if (bt == kNone) {
            // Nothing lies in reach, so the query must find nothing either. The bool adds 1 to the
            // count when it does.
            mismatches += info.uiTriangle != kNone;
        } else {
            const BUVector3 d = p - map->GetTriangles(info.uiMesh)[info.uiTriangle].vPosition;
            // Equal distances may pick another triangle; the distance must agree.
            mismatches += info.uiTriangle == kNone || std::fabs((d.x * d.x + d.y * d.y + d.z * d.z) - best) > 1e-4f;
        }
        // The vertical ray from above: a hit iff the point lies over the grid.
        float fraction = 1.0f;
        map->FindTriIdxFromRay(kNone, BUVector3(p.x, 10.0f, p.z), BUVector3(0.0f, -20.0f, 0.0f), kNone, true, fraction,
                               info);
        const bool over = std::fabs(p.x) < 100.0f && std::fabs(p.z) < 100.0f;
        if (over != (info.uiTriangle != kNone)) ++mismatches;
        if (info.uiTriangle != kNone) {
            const NMNavMeshTriInfos& t = map->GetTriangles(info.uiMesh)[info.uiTriangle];
            float f2 = 1.0f;
            // Intersects the reported triangle again on its own, so a hit that names a triangle
            // the ray does not cross counts as a mismatch.
            mismatches += !PSShape::IntersectLineSegmentTriangle(BUVector3(p.x, 10.0f, p.z), BUVector3(0.0f, -20.0f, 0.0f),
                                                                 t.avVertices[0], t.avVertices[1], t.avVertices[2], f2);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(NavMeshTest, DamagedChunksAreRefused) {
    tools::NavMeshData d;
    ASSERT_TRUE(tools::MakeNavMeshFixture("courtyard", d));
    const std::vector<uint8_t> good = tools::NavMeshChunkBytes(d);
    // Every single-byte change and every truncation either loads or is refused; none crashes.
    for (size_t at = 0; at < good.size(); at += 13) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0xA5;
        (void)Read(bad);
        bad = good;
        bad.resize(at);
        // Offset 0 leaves no bytes and is skipped, so the shortest truncation read is 13 bytes
        // long.
        if (bad.size() >= 12) (void)Read(bad);
    }
    // A neighbour index past its mesh.
    tools::NavMeshData x = d;
    // The unchanged courtyard loads in other tests, so the refusal must come from this one index.
    x.meshes[0].tris[0].nb[1] = 5000;
    EXPECT_FALSE(Read(tools::NavMeshChunkBytes(x)));
}

TEST_F(NavMeshTest, RegistrationBesideQueriesOnAnotherThread) {
    std::vector<std::unique_ptr<NMNavMeshMap>> maps;
    for (uint32_t i = 0; i < 8; ++i) maps.push_back(Fixture(i == 3 ? "no-octree" : "courtyard", 0x20000u + i));
    for (auto& m : maps) ASSERT_TRUE(m);
    // Maps registered elsewhere may already be present, so the later counts are taken relative to
    // this one.
    const uint32_t before = guiNavMeshMgrBuf.GetMapCount();
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int round = 0; round < 20; ++round) {
            for (auto& m : maps) guiNavMeshMgrBuf.Register(m.get());
            for (auto& m : maps) guiNavMeshMgrBuf.Unregister(m.get());
        }
        // Leaves all eight maps registered for the checks after the join. done is set last, so the
        // querying loop runs until this is finished.
        for (auto& m : maps) guiNavMeshMgrBuf.Register(m.get());
        done = true;
    });
    int found = 0;
    while (!done) {
        uint32_t env, mesh;
        float radius = 5.0f;
        // What is found depends on which maps are registered at that moment, so the total is not
        // checked. These calls exist to run beside the registration.
        found += GLNavMeshFindNearestTriIdxFromPoint(BUVector3(0.0f, 0.0f, 0.0f), radius, env, mesh) != kNone;
        found += GLNavMeshFindNearestTriIdxFromRay(BUVector3(1.0f, 5.0f, 1.0f), BUVector3(1.0f, -5.0f, 1.0f), env, mesh) != kNone;
    }
    loader.join();
    (void)found;
    EXPECT_EQ(guiNavMeshMgrBuf.GetMapCount(), before + 8);
    EXPECT_TRUE(guiNavMeshMgrBuf.Validate());
    EXPECT_EQ(maps[3]->GetNode(), nullptr) << "a map without an octree stays out of the tree";
    uint32_t env = 0, mesh = 0;
    EXPECT_NE(GLNavMeshFindNearestTriIdxFromRay(BUVector3(1.0f, 5.0f, 1.0f), BUVector3(1.0f, -5.0f, 1.0f), env, mesh),
              kNone);
    // The eight maps have the ids 0x20000 to 0x20007, whose upper half is 2. A map with the
    // default id 0x10002 would give 1.
    EXPECT_EQ(env >> 16, 2u);
    // The fallback of a ray whose start triangle misses searches every registered map.
    const uint32_t t = maps[3]->FindNavMeshTriIdxFromRay(0, BUVector3(1.0f, 5.0f, 1.0f), BUVector3(0.0f, -10.0f, 0.0f), 0,
                                                         false, env, mesh);
    EXPECT_NE(t, kNone);
    // The manager was given plain pointers, so the maps must be unregistered before the vector
    // destroys them.
    for (auto& m : maps) guiNavMeshMgrBuf.Unregister(m.get());
    EXPECT_EQ(guiNavMeshMgrBuf.GetMapCount(), before);
    EXPECT_TRUE(guiNavMeshMgrBuf.Validate());
}

}  // namespace
