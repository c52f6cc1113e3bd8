// Path search on the obstacles fixture (40 by 40 cells of 1 m, twelve holes) beside Detour's
// dtNavMeshQuery on the same triangles as one tile (polygons v0, v1, v2, the order whose portals
// Detour's funnel reads left and right as ours does; its edges 0, 1, 2 are our edges 2, 1, 0,
// and the neighbour links are ours). 256 seeded point pairs, agent radius 0.05; both sides
// get the same start and end triangles, found before the timed loops.
// - The A* alone (our FindPath, Detour's findPath with the same 512 nodes): ratio ours / Detour's,
//   gated at 2 (every enemy's requests share a 2 ms frame budget, and Detour answers the same
//   query).
// - Our smoothing (CreateSplinePath, with the band test that drops points) beside
//   findStraightPath over Detour's own corridor; the funnel alone (no band test) is checked by
//   feeding findStraightPath our corridor: the two lengths agree within the agent radius per
//   turn (gated).
// - The corridors may rightly differ (our estimate is inflated, (d + t) x sqrt 2): their length
//   difference is reported (median_pct, p95_pct), and the pairs either side fails are counted.
#include <benchmark/benchmark.h>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Bench/DetourTile.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"
#include "Tools/Lib/pathmesh/PathMesh.h"

namespace {

constexpr uint32_t kPairs = 256;
constexpr float kRadius = 0.05f;
constexpr int kMaxCorridor = 1024;

struct Pair {
    BXVector3 a, b;
    uint32_t ta, tb;
};

struct Scene {
    tools::PathMeshWorld world;
    NavMeshHandle mesh;
    std::unique_ptr<PathSearch> search = std::make_unique<PathSearch>();
    unsigned char* tile = nullptr;
    int tileSize = 0;
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    dtPolyRef base = 0;
    std::vector<Pair> pairs;
    bool ok = false;

    Scene() {
        world.Install();
        tools::NavMeshData d;
        if (!tools::MakeNavMeshFixture("obstacles", d)) return;
        mesh = NavMeshHandle{world.LoadData(d), 0};
        if (mesh.hEnvironment == kPathNone || world.RegisterAll(mesh.hEnvironment) != 1) return;
        if (!BuildDetour(d)) return;
        std::mt19937 rng(46);
        std::uniform_real_distribution<float> xz(0.3f, 39.7f);
        while (pairs.size() < kPairs) {
            Pair p{BXVector3(xz(rng), 0.0f, xz(rng)), BXVector3(xz(rng), 0.0f, xz(rng)), 0, 0};
            const int32_t ta = PathfindingManager::FindNavMeshTriIdxFromPoint(mesh, p.a, kPathNone, 1.0f, 1.0f);
            const int32_t tb = PathfindingManager::FindNavMeshTriIdxFromPoint(mesh, p.b, kPathNone, 1.0f, 1.0f);
            if (ta < 0 || tb < 0 || ta == tb) continue;
            p.ta = uint32_t(ta), p.tb = uint32_t(tb);
            pairs.push_back(p);
        }
        ok = true;
    }
    ~Scene() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
        dtFree(tile);
    }

    bool BuildDetour(const tools::NavMeshData& d) {
        const float bmin[3] = {-1.0f, -1.0f, -1.0f}, bmax[3] = {41.0f, 1.0f, 41.0f};
        benchdetour::TileBuilder builder(bmin, bmax, 0.25f, 0.25f);
        const tools::NavMeshMeshData& m = d.meshes[0];
        const NavMeshInformation& info = *PathfindingManager::FindRegistered(mesh);
        for (uint32_t i = 0; i < m.tris.size(); ++i) {
            const tools::NavTri& t = m.tris[i];
            // Detour's edge j runs from its vertex j to j + 1: (v0, v1), (v1, v2), (v2, v0) are our
            // edges 2, 1 and 0.
            unsigned short nb[3];
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t n = PathfindingManager::Neighbour(info, i, k);
                nb[k] = n == kPathNone ? 0xFFFF : uint16_t(n);
            }
            const float* const corners[3] = {t.v[0], t.v[1], t.v[2]};
            const unsigned short links[3] = {nb[2], nb[1], nb[0]};
            if (!builder.Add(corners, links)) return false;
        }
        if (!builder.Create(kRadius, &tile, &tileSize)) return false;
        nav = dtAllocNavMesh();
        if (nav == nullptr || dtStatusFailed(nav->init(tile, tileSize, 0))) return false;
        tile = nullptr;  // the mesh owns it now
        base = nav->getPolyRefBase(nav->getTileAt(0, 0, 0));
        query = dtAllocNavMeshQuery();
        return query != nullptr && dtStatusSucceed(query->init(nav, 512));
    }

    // Our A* alone on the pair; false when it fails or ends partial.
    bool Ours(const Pair& p, PathfindingModule& m) {
        m.mfAgentRadius = kRadius;
        m.mRequest = PathRequestSettings();
        m.mRequest.vStart = p.a, m.mRequest.vGoal = p.b;
        m.mRequest.hStartNavMesh = m.mRequest.hGoalNavMesh = mesh;
        m.mRequest.uiStartTriIdx = p.ta, m.mRequest.uiGoalTriIdx = p.tb;
        m.mRequest.fMaxCost = 1e6f;
        m.mucFailure = 0;
        search->BeginSearch();
        search->FindPath(m);
        return m.mucFailure == 0 && !search->Partial() && search->PathLength() > 0;
    }
    // Our corridor, start to goal, as Detour references.
    int OurCorridor(dtPolyRef* out) const {
        const uint32_t n = search->PathLength();
        for (uint32_t i = 0; i < n; ++i) out[i] = base | search->PathTriangle(n - 1 - i);
        return int(n);
    }
    bool Detour(const Pair& p, dtPolyRef* path, int* count) const {
        const float a[3] = {p.a.x, p.a.y, p.a.z}, b[3] = {p.b.x, p.b.y, p.b.z};
        const dtStatus s = query->findPath(base | p.ta, base | p.tb, a, b, &filter, path, count, kMaxCorridor);
        return dtStatusSucceed(s) && !dtStatusDetail(s, DT_PARTIAL_RESULT) && *count > 0;
    }
    // Length of Detour's straight path through a corridor and its corner count.
    float Straight(const Pair& p, const dtPolyRef* path, int count, int* corners) const {
        const float a[3] = {p.a.x, p.a.y, p.a.z}, b[3] = {p.b.x, p.b.y, p.b.z};
        float pts[3 * 256];
        int n = 0;
        query->findStraightPath(a, b, path, count, pts, nullptr, nullptr, &n, 256);
        float len = 0.0f;
        for (int i = 1; i < n; ++i) len += std::hypot(pts[3 * i] - pts[3 * i - 3], pts[3 * i + 2] - pts[3 * i - 1]);
        *corners = n > 2 ? n - 2 : 0;
        return len;
    }
};

Scene& TheScene() {
    static Scene s;
    return s;
}

using Clock = std::chrono::steady_clock;

void BM_PathSearchBesideDetour(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("scene not built");
        return;
    }
    PathfindingModule m;
    std::vector<dtPolyRef> path(kMaxCorridor);
    double ours = 0.0, detour = 0.0;
    uint32_t oursFailed = 0, detourFailed = 0;
    for (auto _ : state) {
        oursFailed = detourFailed = 0;
        auto t0 = Clock::now();
        for (const Pair& p : s.pairs) oursFailed += s.Ours(p, m) ? 0u : 1u;
        auto t1 = Clock::now();
        for (const Pair& p : s.pairs) {
            int n = 0;
            detourFailed += s.Detour(p, path.data(), &n) ? 0u : 1u;
        }
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        detour += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = detour > 0.0 ? ours / detour : 0.0;
    state.counters["ratio"] = ratio;
    state.counters["ours_us"] = 1e6 * ours / double(state.iterations() * kPairs);
    state.counters["detour_us"] = 1e6 * detour / double(state.iterations() * kPairs);
    state.counters["ours_failed"] = oursFailed;
    state.counters["detour_failed"] = detourFailed;
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
    if (ratio > 2.0) state.SkipWithError("our search takes more than twice Detour's time");
}
BENCHMARK(BM_PathSearchBesideDetour);

void BM_SmoothingBesideStraightPath(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("scene not built");
        return;
    }
    // The searches once, outside the timed loops.
    std::vector<std::vector<uint32_t>> ourPaths;
    std::vector<std::vector<dtPolyRef>> detourPaths;
    std::vector<uint32_t> usable;
    std::vector<float> diffPct;
    uint32_t funnelOff = 0, failed = 0;
    PathfindingModule m;
    std::vector<dtPolyRef> path(kMaxCorridor), mine(kMaxCorridor);
    for (uint32_t i = 0; i < s.pairs.size(); ++i) {
        const Pair& p = s.pairs[i];
        int n = 0;
        const bool ok = s.Ours(p, m) && s.Detour(p, path.data(), &n);
        ourPaths.emplace_back();
        detourPaths.emplace_back(path.begin(), path.begin() + (ok ? n : 0));
        if (!ok) {
            ++failed;
            continue;
        }
        for (uint32_t k = 0; k < s.search->PathLength(); ++k) ourPaths.back().push_back(s.search->PathTriangle(k));
        usable.push_back(i);
        // The funnel alone: Detour's straight path through our corridor.
        int corners = 0, detourCorners = 0;
        const int mineCount = s.OurCorridor(mine.data());
        const float viaDetour = s.Straight(p, mine.data(), mineCount, &corners);
        const float detourOwn = s.Straight(p, path.data(), n, &detourCorners);
        std::reverse(ourPaths.back().begin(), ourPaths.back().end());
        s.search->SetPath(ourPaths.back().data(), uint32_t(ourPaths.back().size()));
        s.search->mbOptimizeFinalPath = false;
        s.search->CreateSplinePath(m);
        s.search->mbOptimizeFinalPath = true;
        if (std::fabs(m.GetLength() - viaDetour) > 2.0f * kRadius * float(corners + 1) + 1e-3f) ++funnelOff;
        diffPct.push_back(100.0f * (viaDetour - detourOwn) / std::max(detourOwn, 1e-3f));
    }
    double ours = 0.0, detour = 0.0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (uint32_t i : usable) {
            s.search->SetPath(ourPaths[i].data(), uint32_t(ourPaths[i].size()));
            m.mRequest.vStart = s.pairs[i].a, m.mRequest.vGoal = s.pairs[i].b;
            s.search->CreateSplinePath(m);
        }
        auto t1 = Clock::now();
        for (uint32_t i : usable) {
            int c = 0;
            benchmark::DoNotOptimize(s.Straight(s.pairs[i], detourPaths[i].data(), int(detourPaths[i].size()), &c));
        }
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        detour += std::chrono::duration<double>(t2 - t1).count();
    }
    std::sort(diffPct.begin(), diffPct.end());
    const auto at = [&](float q) { return diffPct.empty() ? 0.0f : diffPct[size_t(q * float(diffPct.size() - 1))]; };
    state.counters["ratio"] = detour > 0.0 ? ours / detour : 0.0;
    state.counters["median_pct"] = at(0.5f);
    state.counters["p95_pct"] = at(0.95f);
    state.counters["failed_pairs"] = failed;
    state.counters["funnel_off"] = funnelOff;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(usable.size()));
    if (funnelOff != 0) state.SkipWithError("our funnel and Detour's straight path differ by more than the radius per turn");
}
BENCHMARK(BM_SmoothingBesideStraightPath);

}  // namespace
