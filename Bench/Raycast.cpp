// World rays: the collision map's octree walk beside Bullet's btBvhTriangleMeshShape raycast
// over the same triangles (10,000 random rays against the big fixture), and rays through 1,000
// boxes: our broad-phase ray query and box tests beside btCollisionWorld::rayTest with a
// btAxisSweep3. Both sides find the nearest hit of every ray over the same data, after the same
// warm-up.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <memory>
#include <random>
#include <vector>

#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

struct Seg {
    BUVector3 a, b;
};

// The fixed seed makes this return the same 10,000 rays to both terrain benchmarks of one build,
// so their hit counts and times compare directly. A ray starts anywhere in a 400 by 400 area; its
// end is shifted by a tenth of another such draw, so at most 20 units along x and z, while its
// height is drawn afresh from -6 to 12.
std::vector<Seg> TerrainRays() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xz(-200.0f, 200.0f), y(-6.0f, 12.0f);
    std::vector<Seg> r(10000);
    for (Seg& s : r) {
        s.a = BUVector3(xz(rng), y(rng), xz(rng));
        s.b = BUVector3(s.a.x + xz(rng) * 0.1f, y(rng), s.a.z + xz(rng) * 0.1f);
    }
    return r;
}

// Fills a grid 32 wide in x, then 32 deep in z, then upward in layers of 1,024. Index 40 gives x =
// 8 * 3 = 24, y = 0 and z = 1 * 3 = 3. With 1,000 boxes the top layer is never left, so all sit at
// y = 0.
BUVector3 BoxPos(int i) { return BUVector3(float(i % 32) * 3.0f, float(i / 1024) * 3.0f, float((i / 32) % 32) * 3.0f); }

// The x and z range of -5 to 100 covers the grid's centres, 0 to 93, with a margin, and heights
// within 1 of the boxes' centre plane keep the rays near the single layer. The fixed seed again
// gives both sides the same set.
std::vector<Seg> BoxRays() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-5.0f, 100.0f), h(-1.0f, 1.0f);
    std::vector<Seg> r(1000);
    for (Seg& s : r) {
        s.a = BUVector3(u(rng), h(rng), u(rng));
        s.b = BUVector3(u(rng), h(rng), u(rng));
    }
    return r;
}

void BM_Ours_ThinRayEnv(benchmark::State& state) {
    tools::RaycastWorld w;
    // Leaves before the map is dereferenced and before the timed loop starts.
    if (!w.LoadFixture("big")) return state.SkipWithError("no map");
    const std::vector<Seg> rays = TerrainRays();
    PSCollisionMap& map = *w.Map();
    for (auto _ : state) {
        uint32_t hits = 0;
        for (const Seg& s : rays) {
            PSRayIntersectIn in(0, 0, 0xFFFFFFFFu, 0x1, 0, 0);
            in.vOrigin = s.a;
            // The whole segment, not a unit direction, so the ray's length is carried here.
            in.vDelta = s.b - s.a;
            PSRayIntersectOut out;
            // Set again for each ray, so that no ray starts from the fraction of the one before.
            float t = 1.0f;
            hits += map.CheckRayIntersectionNoRadius(in, out, t);
        }
        // Using the count keeps the compiler from dropping the ray tests as dead work.
        benchmark::DoNotOptimize(hits);
    }
    // One item is one ray, so the reported rate is rays per second whatever the batch size.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_Ours_ThinRayEnv)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);

struct NearestTriangle : btTriangleRaycastCallback {
    NearestTriangle(const btVector3& a, const btVector3& b) : btTriangleRaycastCallback(a, b) {
        // Only the sign of the reported normal depends on this flag. Back faces are not filtered
        // out, so triangles are hit from both sides.
        m_flags = kF_KeepUnflippedNormal;
    }
    btScalar reportHit(const btVector3&, btScalar f, int, int) override {
        // Bullet also stores the returned value as the new limit and calls this only for a hit
        // below the current one, so the last fraction kept is the nearest.
        m_hitFraction = f;  // later triangles must be nearer
        return f;
    }
};

void BM_Bullet_ThinRayEnv(benchmark::State& state) {
    tools::ColMapData d;
    if (!tools::MakeColMapFixture("big", d)) return state.SkipWithError("no map");
    btTriangleMesh mesh(true, false);
    for (const tools::ColMapTri& t : d.tris)
        mesh.addTriangle(btVector3(t.v[0][0], t.v[0][1], t.v[0][2]), btVector3(t.v[1][0], t.v[1][1], t.v[1][2]),
                         btVector3(t.v[2][0], t.v[2][1], t.v[2][2]));
    // The shape builds its tree from the mesh here, so all triangles must be added first, and it
    // keeps a pointer to the mesh, which must outlive it.
    btBvhTriangleMeshShape shape(&mesh, true);
    const std::vector<Seg> rays = TerrainRays();
    for (auto _ : state) {
        uint32_t hits = 0;
        for (const Seg& s : rays) {
            const btVector3 a(s.a.x, s.a.y, s.a.z), b(s.b.x, s.b.y, s.b.z);
            NearestTriangle cb(a, b);
            shape.performRaycast(&cb, a, b);
            // A new callback starts at fraction 1, the segment's end; a value still at 1 means a
            // miss.
            hits += cb.m_hitFraction < 1.0f;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_Bullet_ThinRayEnv)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);

void BM_Ours_ObjectRays(benchmark::State& state) {
    tools::RaycastWorld w;
    for (int i = 0; i < int(state.range(0)); ++i) w.Box(BoxPos(i));
    const std::vector<Seg> rays = BoxRays();
    for (auto _ : state) {
        uint32_t hits = 0;
        for (const Seg& s : rays) {
            PSRayIntersectIn in(0xFFFFFFFFu, 0, 0, 0, 0, 0);
            in.vOrigin = s.a;
            in.vDelta = s.b - s.a;
            in.hRequester = PSRaycastMgrBC::kRequester_None;
            PSRayIntersectOut out;
            // Any result other than none adds one, whatever kind of hit it is.
            hits += w.Raycast().TestRayIntersection(in, out, nullptr) != kRayResult_None;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_Ours_ObjectRays)->Arg(1000)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);

void BM_Bullet_ObjectRays(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btAxisSweep3 broadphase(btVector3(-5000, -5000, -5000), btVector3(5000, 5000, 5000));
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<std::unique_ptr<btCollisionObject>> objs;
    for (int i = 0; i < int(state.range(0)); ++i) {
        auto o = std::make_unique<btCollisionObject>();
        btTransform t;
        t.setIdentity();
        const BUVector3 p = BoxPos(i);
        t.setOrigin(btVector3(p.x, p.y, p.z));
        o->setWorldTransform(t);
        o->setCollisionShape(&shape);
        // The transform and shape must be set by now, since adding the object computes its
        // broad-phase box from both.
        world.addCollisionObject(o.get());
        objs.push_back(std::move(o));
    }
    world.updateAabbs();
    const std::vector<Seg> rays = BoxRays();
    for (auto _ : state) {
        uint32_t hits = 0;
        for (const Seg& s : rays) {
            const btVector3 a(s.a.x, s.a.y, s.a.z), b(s.b.x, s.b.y, s.b.z);
            // A fresh callback per ray resets the closest fraction to 1 and clears the hit object,
            // which is what hasHit tests.
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            world.rayTest(a, b, cb);
            hits += cb.hasHit();
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_Bullet_ObjectRays)->Arg(1000)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);

}  // namespace
