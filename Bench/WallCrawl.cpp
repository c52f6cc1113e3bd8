// The crawl sphere's queries: filling a body's environment primitive cache with a radius-3
// sphere at 1,000 places of the big map, beside Bullet's btBvhTriangleMeshShape walking the same
// spheres' boxes and keeping the triangles that touch the sphere; and crawl moves per second on
// the courtyard (no outside peer).
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/Collision/PSSphereMoveOnWall.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

// Times sphere queries against map triangles in two settings. The two fill benchmarks share one
// world and one fixed list of places, so both answer the same spheres: one refills a primitive
// cache, the other walks a Bullet tree and filters triangles in a callback. Both report triangles
// per place, so their results can be compared as well as their times. The move benchmark uses
// another map, fills its cache once ahead of the timed loop and feeds each move's result into the
// next.
constexpr float kRadius = 3.0f;
constexpr uint32_t kPlaces = 1000;

std::vector<BUVector3> Places() {
    std::vector<BUVector3> out;
    uint32_t s = 12345;
    auto next = [&s]() {
        // Unsigned arithmetic wraps at 2^32, and the fixed seed gives the same places on every
        // run.
        s = s * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the result is at least 0 and
        // below 1. A value of 0.5 becomes coordinate 0 below, and 0 becomes -190.
        return float(s >> 8) / float(1u << 24);
    };
    for (uint32_t i = 0; i < kPlaces; ++i) out.emplace_back(next() * 380.0f - 190.0f, 0.0f, next() * 380.0f - 190.0f);
    return out;
}

struct BigWorld {
    tools::RaycastWorld world;
    tools::ColMapData data;
    std::vector<BUVector3> places = Places();
    BigWorld() {
        world.LoadFixture("big");
        tools::MakeColMapFixture("big", data);
    }
};

BigWorld& Big() {
    // Built by the first caller, outside its timed loop, and never deleted, so no destructor runs
    // at exit.
    static BigWorld* w = new BigWorld;
    return *w;
}

void BM_Ours_PrimCacheFill(benchmark::State& state) {
    BigWorld& w = Big();
    PSColPrimCache cache;
    uint64_t found = 0;
    for (auto _ : state) {
        for (const BUVector3& p : w.places) {
            cache.Reset();
            // The margin is taken off the radius so that the sphere with its margin matches the
            // radius-3 one of the Bullet benchmark.
            cache.Update(BUSphere(p, kRadius - PSColPrimCache::kMargin), nullptr, 0xFFFFFFFFu);
            found += cache.GetTriangleCount();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["triangles/place"] = double(found) / double(state.iterations() * kPlaces);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaces);
}
BENCHMARK(BM_Ours_PrimCacheFill)->Unit(benchmark::kMillisecond);

// Keeps the triangles of the box walk that touch the sphere.
class SphereCollector : public btTriangleCallback {
public:
    // The caller sets the centre and the squared radius before a walk and empties hits between
    // walks; the callback only appends.
    btVector3 c;
    float r2 = 0.0f;
    std::vector<int> hits;
    void processTriangle(btVector3* t, int part, int index) override {
        (void)part;
        // The closest point of the triangle to the centre (the usual region test).
        const btVector3 ab = t[1] - t[0], ac = t[2] - t[0], ap = c - t[0];
        const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
        btVector3 q;
        if (d1 <= 0 && d2 <= 0) {
            q = t[0];
        } else {
            const btVector3 bp = c - t[1];
            const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
            const btVector3 cp = c - t[2];
            const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
            const btScalar vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
            // Corners are ruled out first, then edges, then the face. With corners (0,0,0),
            // (2,0,0), (0,2,0) and centre (1,-1,0), d1 = 2, d3 = -2 and vc = -8, so the first edge
            // is chosen at 2 / 4 and q = (1,0,0).
            if (d3 >= 0 && d4 <= d3) q = t[1];
            else if (d6 >= 0 && d5 <= d6) q = t[2];
            else if (vc <= 0 && d1 >= 0 && d3 <= 0) q = t[0] + ab * (d1 / (d1 - d3));
            else if (vb <= 0 && d2 >= 0 && d6 <= 0) q = t[0] + ac * (d2 / (d2 - d6));
            else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
                q = t[1] + (t[2] - t[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
            else {
                // Only the face is left: va, vb and vc are the corners' weights, and den scales
                // them to sum to 1.
                const btScalar den = 1 / (va + vb + vc);
                q = t[0] + ab * (vb * den) + ac * (vc * den);
            }
        }
        // Squared lengths avoid a root; a triangle that just touches the sphere counts.
        if ((q - c).length2() <= r2) hits.push_back(index);
    }
};

void BM_Bullet_ProcessAllTriangles(benchmark::State& state) {
    BigWorld& w = Big();
    btTriangleMesh mesh(true, false);
    for (const tools::ColMapTri& t : w.data.tris)
        mesh.addTriangle(btVector3(t.v[0][0], t.v[0][1], t.v[0][2]), btVector3(t.v[1][0], t.v[1][1], t.v[1][2]),
                         btVector3(t.v[2][0], t.v[2][1], t.v[2][2]), false);
    // Built ahead of the timed loop. The shape keeps a pointer to the mesh, so the mesh must
    // outlive it.
    btBvhTriangleMeshShape shape(&mesh, true, true);
    SphereCollector cb;
    cb.r2 = kRadius * kRadius;
    // Reserved here, and kept by clear(), so that appending need not allocate while timed unless a
    // place exceeds this count.
    cb.hits.reserve(PSColPrimCache::kMaxTriangles);
    uint64_t found = 0;
    for (auto _ : state) {
        for (const BUVector3& p : w.places) {
            cb.hits.clear();
            cb.c = btVector3(p.x, p.y, p.z);
            const btVector3 e(kRadius, kRadius, kRadius);
            shape.processAllTriangles(&cb, cb.c - e, cb.c + e);
            found += cb.hits.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["triangles/place"] = double(found) / double(state.iterations() * kPlaces);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaces);
}
BENCHMARK(BM_Bullet_ProcessAllTriangles)->Unit(benchmark::kMillisecond);

void BM_Ours_SphereMove(benchmark::State& state) {
    static tools::RaycastWorld* world = [] {
        auto* w = new tools::RaycastWorld;
        w->LoadFixture("courtyard");
        return w;
    }();
    (void)world;
    PSColPrimCache cache;
    cache.Update(BUSphere(BUVector3(0, 1, 0), 12.0f), nullptr, 0xFFFFFFFFu);
    SphereMoveOnWallInputData in;
    in.fRadius = 0.5f;
    in.vPosition = BUVector3(0, 0.5f, 0);
    float angle = 0.0f;
    int64_t moves = 0, refused = 0;
    for (auto _ : state) {
        // Each step is 0.4 long and turns by 0.37 radians, so about 17 moves make a full circle.
        in.vMovement = BUVector3(0.4f * std::cos(angle), 0.0f, 0.4f * std::sin(angle));
        angle += 0.37f;
        PSSphereMoveOnWall mover(in);
        mover.SetTriangles(cache.GetTriangles(), cache.GetTriangleCount());
        SphereMoveOnWallOutputData out;
        const int32_t r = mover.Move(out);
        ++moves;
        // Result 3 is counted as no support; the crawl then restarts from its first position with
        // an upward normal.
        if (r == 3) {
            ++refused;
            in.vPosition = BUVector3(0, 0.5f, 0);
            in.vNormal = BUVector3(0, 1, 0);
        } else {
            in.vPosition = out.vPosition;
            in.vNormal = out.vNormal;
        }
        benchmark::DoNotOptimize(out);
    }
    // If each move was refused, the time would describe only failures, so an error is reported.
    if (refused == moves) state.SkipWithError("no move found a support");
    state.SetItemsProcessed(moves);
    state.counters["no support"] = double(refused);
}
BENCHMARK(BM_Ours_SphereMove);

}  // namespace
