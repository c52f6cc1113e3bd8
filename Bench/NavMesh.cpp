// Navigation mesh queries on the 200 by 200 cell grid (80,000 triangles): the nearest triangle to
// a point, the triangle under a point and the map's load, beside Detour's dtNavMeshQuery on a
// dtNavMesh built from the same triangles as one tile (same random points, same search box).
#include <benchmark/benchmark.h>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "Bench/DetourTile.h"
#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/NavMesh/NMNavMeshMap.h"
#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kRadius = 3.0f;        // the nearest search's radius (Detour: half extents)
constexpr float kUnderHeight = 5.0f;   // the vertical reach of the under-point query
constexpr float kThin = 0.01f;         // Detour's thin box's half width for the under-point query
constexpr size_t kPoints = 4096;

std::unique_ptr<NMNavMeshMap> LoadMap(const std::vector<uint8_t>& bytes) {
    BUMemStream stream;
    stream.Open(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) return nullptr;
    auto map = std::make_unique<NMNavMeshMap>(0x10000u);
    if (!map->Load(chunk, stream)) return nullptr;
    return map;
}

// The grid once for every benchmark: our chunk bytes and map, Detour's tile data, mesh and
// query, and the random points.
struct Grid {
    std::vector<uint8_t> chunk;
    std::unique_ptr<NMNavMeshMap> map;
    unsigned char* tile = nullptr;
    int tileSize = 0;
    std::vector<unsigned char> tileCopy;  // what the init benchmark reads (init writes links into it)
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    std::vector<BUVector3> points;
    bool ok = false;

    Grid() {
        BUDbvtNodePool::StaticInit();
        if (!gpParamBlockMgrPtr) gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
        tools::NavMeshData d;
        if (!tools::MakeNavMeshFixture("grid", d)) return;
        chunk = tools::NavMeshChunkBytes(d);
        map = LoadMap(chunk);
        if (!map || !BuildDetour(d)) return;
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> xz(-110.0f, 110.0f), y(-2.0f, 3.0f);
        for (size_t i = 0; i < kPoints; ++i) points.emplace_back(xz(rng), y(rng), xz(rng));
        ok = true;
    }
    ~Grid() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        dtFree(tile);
    }

    // One tile of every triangle as a 3-vertex polygon (shared vertices merged, quantised to
    // cells of 0.25 exactly). The queries measured here do not follow links, so none are given.
    bool BuildDetour(const tools::NavMeshData& d) {
        const float bmin[3] = {-100.0f, -1.0f, -100.0f}, bmax[3] = {100.0f, 1.0f, 100.0f};
        benchdetour::TileBuilder builder(bmin, bmax, 0.25f, 0.25f);
        const unsigned short none[3] = {0xFFFF, 0xFFFF, 0xFFFF};
        for (const tools::NavMeshMeshData& m : d.meshes) {
            for (const tools::NavTri& t : m.tris) {
                // Detour's polygons run clockwise seen from above; ours are walkable on the side
                // (v1 - v0) x (v2 - v0) faces (up), so the order is reversed.
                const float* const corners[3] = {t.v[0], t.v[2], t.v[1]};
                if (!builder.Add(corners, none)) return false;
            }
        }
        if (!builder.Create(0.5f, &tile, &tileSize)) return false;
        tileCopy.assign(tile, tile + tileSize);
        mesh = InitDetour(tile, tileSize);
        query = dtAllocNavMeshQuery();
        return mesh && query && dtStatusSucceed(query->init(mesh, 2048));
    }

    // A mesh of the one tile (the data stays ours).
    static dtNavMesh* InitDetour(unsigned char* data, int size) {
        dtNavMesh* m = dtAllocNavMesh();
        if (m && dtStatusFailed(m->init(data, size, 0))) {
            dtFreeNavMesh(m);
            m = nullptr;
        }
        return m;
    }

    uint32_t OursNearest(const BUVector3& p) const {
        float radius = kRadius;
        NMNavOctreeInfo info;
        map->FindNearestTriIdxFromPoint(kNone, p, radius, info);
        return info.uiTriangle;
    }
    dtPolyRef DetourNearest(const BUVector3& p) const {
        const float c[3] = {p.x, p.y, p.z}, e[3] = {kRadius, kRadius, kRadius};
        dtPolyRef ref = 0;
        float nearest[3];
        query->findNearestPoly(c, e, &filter, &ref, nearest);
        return ref;
    }
    // The triangle under p with its height (ours: the hit of the vertical segment).
    uint32_t OursUnder(const BUVector3& p, float& h) const {
        float fraction = 1.0f;
        NMNavOctreeInfo info;
        map->FindTriIdxFromRay(kNone, BUVector3(p.x, p.y + kUnderHeight, p.z), BUVector3(0.0f, -2.0f * kUnderHeight, 0.0f),
                               kNone, true, fraction, info);
        h = p.y + kUnderHeight - 2.0f * kUnderHeight * fraction;
        return info.uiTriangle;
    }
    dtPolyRef DetourUnder(const BUVector3& p, float& h) const {
        const float c[3] = {p.x, p.y, p.z}, e[3] = {kThin, kUnderHeight, kThin};
        dtPolyRef ref = 0;
        float nearest[3];
        query->findNearestPoly(c, e, &filter, &ref, nearest);
        if (ref && dtStatusFailed(query->getPolyHeight(ref, c, &h))) ref = 0;
        return ref;
    }
};

Grid& TheGrid() {
    static Grid g;
    return g;
}

// Before anything is timed (and as the warm-up): the under-point queries of both sides find a
// triangle for the same points at the same height. The nearest searches differ by design near the
// grid's rim (ours measures to triangle centres within a sphere, Detour to polygons within a box):
// their counts of points answered are reported.
bool Agree(benchmark::State& state, bool under) {
    Grid& g = TheGrid();
    if (!g.ok) {
        state.SkipWithError("the grid did not build");
        return false;
    }
    size_t differ = 0, ours = 0, detour = 0;
    for (const BUVector3& p : g.points) {
        float h1 = 0.0f, h2 = 0.0f;
        const bool a = under ? g.OursUnder(p, h1) != kNone : g.OursNearest(p) != kNone;
        const bool b = under ? g.DetourUnder(p, h2) != 0 : g.DetourNearest(p) != 0;
        ours += a;
        detour += b;
        differ += a != b || (under && a && std::fabs(h1 - h2) > 1e-3f);
    }
    state.counters["ours_found"] = double(ours);
    state.counters["detour_found"] = double(detour);
    if (under && differ) {
        state.SkipWithError("our answers and Detour's differ");
        return false;
    }
    return true;
}

void BM_Ours_NearestTri(benchmark::State& state) {
    if (!Agree(state, false)) return;
    Grid& g = TheGrid();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.OursNearest(g.points[i++ % kPoints]));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Ours_NearestTri);

void BM_Detour_FindNearestPoly(benchmark::State& state) {
    if (!Agree(state, false)) return;
    Grid& g = TheGrid();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.DetourNearest(g.points[i++ % kPoints]));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Detour_FindNearestPoly);

void BM_Ours_TriUnderPoint(benchmark::State& state) {
    if (!Agree(state, true)) return;
    Grid& g = TheGrid();
    size_t i = 0;
    for (auto _ : state) {
        float h;
        benchmark::DoNotOptimize(g.OursUnder(g.points[i++ % kPoints], h));
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Ours_TriUnderPoint);

void BM_Detour_PolyUnderPoint(benchmark::State& state) {
    if (!Agree(state, true)) return;
    Grid& g = TheGrid();
    size_t i = 0;
    for (auto _ : state) {
        float h = 0.0f;
        benchmark::DoNotOptimize(g.DetourUnder(g.points[i++ % kPoints], h));
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Detour_PolyUnderPoint);

// The whole map from its chunk bytes (and freed), beside dtNavMesh::init from the prepared tile.
void BM_Ours_LoadNavMesh(benchmark::State& state) {
    Grid& g = TheGrid();
    if (!g.ok) return state.SkipWithError("the grid did not build");
    benchmark::DoNotOptimize(LoadMap(g.chunk).get());  // warm-up
    for (auto _ : state) {
        auto map = LoadMap(g.chunk);
        benchmark::DoNotOptimize(map.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g.chunk.size()));
}
BENCHMARK(BM_Ours_LoadNavMesh)->Unit(benchmark::kMillisecond);

void BM_Detour_InitNavMesh(benchmark::State& state) {
    Grid& g = TheGrid();
    if (!g.ok) return state.SkipWithError("the grid did not build");
    dtFreeNavMesh(Grid::InitDetour(g.tileCopy.data(), g.tileSize));  // warm-up
    for (auto _ : state) {
        dtNavMesh* m = Grid::InitDetour(g.tileCopy.data(), g.tileSize);
        benchmark::DoNotOptimize(m);
        dtFreeNavMesh(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g.tileSize));
}
BENCHMARK(BM_Detour_InitNavMesh)->Unit(benchmark::kMillisecond);

}  // namespace
