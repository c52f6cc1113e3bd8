// The broad phase, the box-triangle test and the manifold refresh beside Bullet's:
// - SapUpdate: 4,000 moving boxes, one box update each per iteration (our sweep and prune beside
//   btAxisSweep3 with the same world box); SapUpdateStaged moves ours as the world's substep
//   does, all boxes staged and then sorted in one pass per axis;
// - SapFall: 1,000 boxes side by side falling together 0.1 a step for 600 steps, their heights
//   a little apart (less than a step; the higher ones are moved first, so that box by box each
//   box passes the edges of every box not yet moved, as in a world of bodies dropped side by
//   side), ours box by box and staged beside btAxisSweep3;
// - BoxTriangle: a unit box resting 0.01 deep on a floor triangle (our environment test beside
//   btGjkPairDetector with btBoxShape and btTriangleShape);
// - ManifoldRefresh: a four-point manifold re-projected with the bodies' transforms (ours beside
//   btPersistentManifold::refreshContactPoints).
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <memory>
#include <new>
#include <random>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/Collision/PSEnvColTests.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

// Feeds the engine's collision code and Bullet's the same geometry and times one step per
// iteration. The sweep benchmarks create a handle or proxy per box before timing, then move all
// boxes each iteration, using Boxes (random drift) or FallBox (a falling grid); index i ties a box
// to its handle. Both generators are deterministic, so the two sides make the same moves, and the
// final pair count is reported as a counter. The box-triangle and manifold benchmarks set up one
// resting contact and repeat the query on it unchanged; the engine's manifold benchmark also needs
// the global physics manager alive around it.
struct Boxes {
    std::vector<BUVector3> lo, hi, v;
    explicit Boxes(int n) {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(-100.0f, 100.0f), vel(-0.2f, 0.2f);
        for (int i = 0; i < n; ++i) {
            // Centres are spread over 200 units in x and z but only 20 in y, so the boxes overlap
            // far more often on the y axis than on the other two.
            lo.push_back(BUVector3(pos(rng), pos(rng) * 0.1f, pos(rng)));
            hi.push_back(lo.back() + BUVector3(1.0f, 1.0f, 1.0f));
            v.push_back(BUVector3(vel(rng), vel(rng), vel(rng)));
        }
    }
    // Moves every box one step, turning back every 50 steps.
    void Step(int i, int frame) {
        // Frames 0 to 49 move forward, 50 to 99 back, 100 to 149 forward again. At 0.2 a step at
        // most, a box stays within about 10 units per axis of its start, well inside the world box
        // given to btAxisSweep3. The caller must pass the same frame for every box of a step.
        const float s = (frame / 50) % 2 ? -1.0f : 1.0f;
        lo[i] += v[i] * s;
        hi[i] += v[i] * s;
    }
};

// Shared body of the two update benchmarks; staged chooses whether each box is sorted as it moves
// or all of them together at the flush.
void OursSapUpdate(benchmark::State& state, bool staged) {
    const int n = int(state.range(0));
    auto bp = std::make_unique<PSBroadPhaseMgr>();
    Boxes boxes(n);
    std::vector<PSBroadPhaseHandle*> hs;
    for (int i = 0; i < n; ++i) hs.push_back(bp->CreateHandle(boxes.lo[i], boxes.hi[i], nullptr));
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            boxes.Step(i, frame);
            if (staged)
                bp->StageAabb(hs[i], boxes.lo[i], boxes.hi[i]);
            else
                bp->UpdateAabb(hs[i], boxes.lo[i], boxes.hi[i]);
        }
        // Staged boxes reach the sorted axes here, so the pair count is read only afterwards. The
        // box-by-box variant makes the call too, with nothing staged.
        bp->FlushStagedAabbs();
        ++frame;
        benchmark::DoNotOptimize(bp->GetPairCache().GetCount());
    }
    // Taken after the last iteration. The library picks the iteration count here, so runs may end
    // at different frames of the motion and report different counts.
    state.counters["pairs"] = double(bp->GetPairCache().GetCount());
}

void BM_Ours_SapUpdate(benchmark::State& state) { OursSapUpdate(state, false); }
BENCHMARK(BM_Ours_SapUpdate)->Arg(4000);

void BM_Ours_SapUpdateStaged(benchmark::State& state) { OursSapUpdate(state, true); }
BENCHMARK(BM_Ours_SapUpdateStaged)->Arg(4000);

constexpr int kFallSteps = 600;

// Box i of the falling grid at the given step: unit boxes 2 apart on a 32-wide grid, box i
// 0.00005 i below box 0.
void FallBox(int i, int step, BUVector3& lo, BUVector3& hi) {
    // Computed from the step number, not accumulated, so every variant gets identical heights. Box
    // 33 at step 10 is at x = 2, y = 1000 - 1 - 0.00165 = 998.99835, z = 2. Unit boxes 2 apart
    // leave a gap of 1 in x and z, so no two boxes ever overlap although their y ranges do.
    lo = BUVector3(float(i % 32) * 2.0f, 1000.0f - 0.1f * float(step) - 0.00005f * float(i), float(i / 32) * 2.0f);
    hi = lo + BUVector3(1.0f, 1.0f, 1.0f);
}

void OursSapFall(benchmark::State& state, bool staged) {
    const int n = int(state.range(0));
    auto bp = std::make_unique<PSBroadPhaseMgr>();
    std::vector<PSBroadPhaseHandle*> hs;
    BUVector3 lo, hi;
    for (int i = 0; i < n; ++i) {
        FallBox(i, 0, lo, hi);
        hs.push_back(bp->CreateHandle(lo, hi, nullptr));
    }
    int step = 0;
    for (auto _ : state) {
        // The handles were created at step 0, so the first iteration moves to step 1 and each one
        // is a real fall of 0.1.
        ++step;
        // The order matters: box 0 is the highest and goes first. At step 1 it drops to 999.9,
        // below box 999, which still waits at 999.95, so it passes all the others; box 1 then does
        // the same. Staged, the boxes have all moved before the sort and stand in about the order
        // they had.
        for (int i = 0; i < n; ++i) {
            FallBox(i, step, lo, hi);
            if (staged)
                bp->StageAabb(hs[i], lo, hi);
            else
                bp->UpdateAabb(hs[i], lo, hi);
        }
        bp->FlushStagedAabbs();
        benchmark::DoNotOptimize(bp->GetPairCache().GetCount());
    }
    state.counters["pairs"] = double(bp->GetPairCache().GetCount());
}

void BM_Ours_SapFall(benchmark::State& state) { OursSapFall(state, false); }
// The fixed count makes each variant cover the same fall, box 0 going from y = 1000 to 940.
BENCHMARK(BM_Ours_SapFall)->Arg(1000)->Iterations(kFallSteps);

void BM_Ours_SapFallStaged(benchmark::State& state) { OursSapFall(state, true); }
BENCHMARK(BM_Ours_SapFallStaged)->Arg(1000)->Iterations(kFallSteps);

void BM_Bullet_AxisSweep3Fall(benchmark::State& state) {
    const int n = int(state.range(0));
    // btAxisSweep3 stores box edges as 16-bit steps across this world box, about 0.15 units each
    // (10,000 / 65,535), so a fall of 0.1 can leave an edge on the value it had. The handle limit
    // of 4001 also covers the 4,000 boxes of the update benchmark.
    btAxisSweep3 bp(btVector3(-5000, -5000, -5000), btVector3(5000, 5000, 5000), 4001);
    btCollisionDispatcher* dispatcher = nullptr;
    std::vector<btBroadphaseProxy*> ps;
    // Held by pointer so that the addresses given to createProxy stay valid while the vector
    // grows.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    BUVector3 lo, hi;
    for (int i = 0; i < n; ++i) {
        objects.push_back(std::make_unique<btCollisionObject>());
        FallBox(i, 0, lo, hi);
        ps.push_back(bp.createProxy(btVector3(lo.x, lo.y, lo.z), btVector3(hi.x, hi.y, hi.z), 0, objects.back().get(),
                                    1, 1, dispatcher));
    }
    int step = 0;
    for (auto _ : state) {
        ++step;
        for (int i = 0; i < n; ++i) {
            FallBox(i, step, lo, hi);
            // setAabb sorts the box's edges at once, so the like-for-like partner is the engine's
            // unstaged variant.
            bp.setAabb(ps[i], btVector3(lo.x, lo.y, lo.z), btVector3(hi.x, hi.y, hi.z), dispatcher);
        }
        benchmark::DoNotOptimize(bp.getOverlappingPairCache()->getNumOverlappingPairs());
    }
    state.counters["pairs"] = double(bp.getOverlappingPairCache()->getNumOverlappingPairs());
}
BENCHMARK(BM_Bullet_AxisSweep3Fall)->Arg(1000)->Iterations(kFallSteps);

void BM_Bullet_AxisSweep3Update(benchmark::State& state) {
    const int n = int(state.range(0));
    btAxisSweep3 bp(btVector3(-5000, -5000, -5000), btVector3(5000, 5000, 5000), 4001);
    btCollisionDispatcher* dispatcher = nullptr;
    // The seed is fixed inside Boxes, so the same n gives the same boxes and velocities as in
    // OursSapUpdate.
    Boxes boxes(n);
    std::vector<btBroadphaseProxy*> ps;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int i = 0; i < n; ++i) {
        objects.push_back(std::make_unique<btCollisionObject>());
        const BUVector3& a = boxes.lo[i];
        const BUVector3& b = boxes.hi[i];
        ps.push_back(bp.createProxy(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z), 0, objects.back().get(), 1, 1,
                                    dispatcher));
    }
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            boxes.Step(i, frame);
            const BUVector3& a = boxes.lo[i];
            const BUVector3& b = boxes.hi[i];
            bp.setAabb(ps[i], btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z), dispatcher);
        }
        ++frame;
        benchmark::DoNotOptimize(bp.getOverlappingPairCache()->getNumOverlappingPairs());
    }
    state.counters["pairs"] = double(bp.getOverlappingPairCache()->getNumOverlappingPairs());
}
BENCHMARK(BM_Bullet_AxisSweep3Update)->Arg(4000);

PSEnvColTriangle FloorTriangle() {
    PSEnvColTriangle t;
    t.av[0] = BUVector3(-20, 0, -20);
    t.av[1] = BUVector3(-20, 0, 20);
    t.av[2] = BUVector3(20, 0, 20);
    // The winding makes the normal point up: (0, 0, 40) x (40, 0, 40) = (0, 1600, 0), normalized
    // to (0, 1, 0), and fD is 0. Swapping two vertices would turn the floor to face down.
    BUVector3 n = (t.av[1] - t.av[0]) ^ (t.av[2] - t.av[0]);
    n.Normalize();
    t.vNormal = n;
    t.fD = -n.Dot(t.av[0]);
    for (uint32_t e = 0; e < 3; ++e) {
        // Edge direction x normal points out of the triangle, so inside points are negative on all
        // three planes. Edge 0 gives (-1, 0, 0) with distance -20; at x = -5 that is 5 - 20 = -15.
        BUVector3 m = (t.av[(e + 1) % 3] - t.av[e]) ^ n;
        m.Normalize();
        t.aEdgePlanes[e] = BUPlane(m, -m.Dot(t.av[e]));
    }
    return t;
}

void BM_Ours_BoxTriangle(benchmark::State& state) {
    PSEnvColTriangle tri = FloorTriangle();
    BUMatrix m;
    m.SetIdentity();
    // Half extent 0.5 at height 0.49 puts the bottom face at -0.01. At (-5, 5) the whole box lies
    // over the triangle's interior, about 7 units from the diagonal edge, so the contact is with
    // the face.
    m.SetRow(3, BUVector3(-5.0f, 0.49f, 5.0f));
    TestBoxStaticColWithEnvData in;
    PSMakeBoxEnvTestData(in, BUVector3(0.5f, 0.5f, 0.5f), m, &tri, 0.05f);
    PSColTestContactInfo out[8];
    for (auto _ : state) {
        benchmark::DoNotOptimize(TestBoxStaticColWithEnv(in, out));
        // Makes the compiler treat the contacts written to out as observed, so those stores stay
        // in the timed work.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Ours_BoxTriangle);

void BM_Bullet_BoxTriangle(benchmark::State& state) {
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btTriangleShape tri(btVector3(-20, 0, -20), btVector3(-20, 0, 20), btVector3(20, 0, 20));
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(&box, &tri, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA.setIdentity();
    input.m_transformA.setOrigin(btVector3(-5.0f, 0.49f, 5.0f));
    input.m_transformB.setIdentity();
    for (auto _ : state) {
        // A collector keeps a point only if it is closer than the one it holds, so each query
        // needs a fresh one.
        btPointCollector out;
        gjk.getClosestPoints(input, out, nullptr);
        benchmark::DoNotOptimize(out.m_distance);
    }
}
BENCHMARK(BM_Bullet_BoxTriangle);

void BM_Ours_ManifoldRefresh(benchmark::State& state) {
    BUDbvtNodePool::StaticInit();
    // The manager is placed in its global buffer and initialized before the bodies and the
    // manifold are made. The inner block destroys both bodies while the manager still exists.
    gpPhysicMgrPtr = new (guiPhysicMgrBuf) PSPhysicMgr;
    gpPhysicMgrPtr->Init();
    {
        PSRigidBodyGO a, b;
        a.GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0, 0, 0), 1.0f);
        b.GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0, 0, 0), 1.0f);
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, BUVector3(0, 1.0f, 0));
        a.SetBodyTransform(m);
        // The collision models are precalculated from the body transforms, so this has to follow
        // SetBodyTransform.
        a.GetColModel().PreCalcData(&a.GetTransform());
        b.GetColModel().PreCalcData(&b.GetTransform());
        PSManifold* mf = gpPhysicMgrPtr->GetManifoldMgr().GetNewManifold(&a, &b);
        const BUVector3 up(0, 1, 0);
        // Body a is centred 1 above b, so the unit boxes meet at y = 0.5; the four points sit
        // there, 0.1 in from the sides.
        for (float x : {-0.4f, 0.4f})
            for (float z : {-0.4f, 0.4f})
                mf->AddContactPoint(up, BUVector3(x, 0.5f, z), -0.001f, false, 0, 0, nullptr, false);
        for (auto _ : state) {
            mf->RefreshContactPoints();
            benchmark::DoNotOptimize(mf->GetContactPoint(0).fDistance);
        }
        // The bodies do not move, so all four points should survive every refresh. If one was
        // dropped, the loop timed less work and the result is rejected.
        if (mf->GetNbContactPoints() != 4) state.SkipWithError("points lost");
        // The manifold refers to both bodies, so it goes back to the manager before they are
        // destroyed.
        gpPhysicMgrPtr->GetManifoldMgr().ReleaseManifold(mf);
    }
    // Placement new needs an explicit destructor call; the buffer itself is not freed.
    gpPhysicMgrPtr->~PSPhysicMgr();
    gpPhysicMgrPtr = nullptr;
}
BENCHMARK(BM_Ours_ManifoldRefresh);

void BM_Bullet_ManifoldRefresh(benchmark::State& state) {
    btCollisionObject a, b;
    btTransform ta, tb;
    ta.setIdentity();
    ta.setOrigin(btVector3(0, 1, 0));
    tb.setIdentity();
    a.setWorldTransform(ta);
    b.setWorldTransform(tb);
    btPersistentManifold mf(&a, &b, 0, 0.0866f, 0.0866f);
    for (float x : {-0.4f, 0.4f})
        for (float z : {-0.4f, 0.4f}) {
            // The first two arguments are local to each body. With a raised by 1, -0.501 becomes
            // 0.499 against b's 0.5, which gives the distance -0.001 along the up normal, the same
            // depth as in the engine's manifold.
            btManifoldPoint p(btVector3(x, -0.501f, z), btVector3(x, 0.5f, z), btVector3(0, 1, 0), -0.001f);
            mf.addManifoldPoint(p);
        }
    for (auto _ : state) {
        mf.refreshContactPoints(ta, tb);
        benchmark::DoNotOptimize(mf.getContactPoint(0).m_distance1);
    }
    if (mf.getNumContacts() != 4) state.SkipWithError("points lost");
}
BENCHMARK(BM_Bullet_ManifoldRefresh);

}  // namespace
