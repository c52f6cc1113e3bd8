// One world step of free bodies: the physics manager's Update beside Bullet's
// btDiscreteDynamicsWorld::stepSimulation, both with 1,000 awake unit boxes free to turn, under
// gravity (0, -10, 0), 2 units apart at one height (no contacts) and one fixed 1/60 s substep per
// step. Every run is the same 600 steps (10 s of fall, from y = 1000 down to 500), so both sides
// do the same work whatever their speed (left running, the boxes would leave the world's box and
// stop moving in the broad phases).
//  - Bullet_FreeBodies: Bullet's bodies with collision filter mask 0 on its default dynamic
//    tree broad phase: integration and bookkeeping only.
//  - Bullet_FreeBodiesTree: Bullet's default dynamic tree with the default filter, so that it
//    tracks the boxes and their pairs as ours does (its best broad phase for free bodies).
//  - Bullet_FreeBodiesSweep: Bullet's sweep and prune (btAxisSweep3, the same world bounds and
//    handle count as ours) with the default filter.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSteps = 600;

BUVector3 Place(int i) { return BUVector3(float(i % 32) * 2.0f, 1000.0f + float(i / 1024) * 2.0f, float((i / 32) % 32) * 2.0f); }

void BM_Ours_FreeBodies(benchmark::State& state) {
    BUDbvtNodePool::StaticInit();
    gpPhysicMgrPtr = new (guiPhysicMgrBuf) PSPhysicMgr;
    gpPhysicMgrPtr->Init();
    std::vector<PSRigidBodyGO*> bodies;
    const int n = int(state.range(0));
    PSPhysicParams params;
    for (int i = 0; i < n; ++i) {
        auto* b = new PSRigidBodyGO;
        b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
        b->SetPhysicParams(&params);
        b->AddFlags(PSRigidBody::kPhys_Rotation);
        b->InitMassFromPrimitives();
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, Place(i));
        b->SetBodyTransform(m);
        b->OverrideActivationState(kPSActivationState_Active);
        gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
        bodies.push_back(b);
    }
    // Warm-up: the first step runs no substep; the next ones one each.
    for (int i = 0; i < 3; ++i) gpPhysicMgrPtr->Update(kStep);
    for (auto _ : state) {
        gpPhysicMgrPtr->Update(kStep);
        benchmark::DoNotOptimize(bodies[0]->GetLinearVelocity());
    }
    if (gpPhysicMgrPtr->GetLastSubSteps() != 1) state.SkipWithError("not one substep per step");
    if (gpPhysicMgrPtr->GetLastAwakeCount() != uint32_t(n)) state.SkipWithError("bodies fell asleep");
    state.counters["pairs"] = double(gpPhysicMgrPtr->GetBroadPhase().GetPairCache().GetCount());
    for (PSRigidBodyGO* b : bodies) delete b;
    gpPhysicMgrPtr->~PSPhysicMgr();
    gpPhysicMgrPtr = nullptr;
}
BENCHMARK(BM_Ours_FreeBodies)->Arg(1000)->Iterations(kSteps);

// Bullet's world on the given broad phase; without a filter its bodies' collision mask is 0.
void RunBullet(benchmark::State& state, btBroadphaseInterface& broadphase, bool filtered) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -10, 0));
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia(0, 0, 0);
    shape.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        const BUVector3 p = Place(i);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(p.x, p.y, p.z));
        motions.push_back(std::make_unique<btDefaultMotionState>(t));
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, motions.back().get(), &shape, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        if (filtered)
            world.addRigidBody(bodies.back().get());
        else
            world.addRigidBody(bodies.back().get(), 1, 0);
    }
    for (int i = 0; i < 3; ++i) world.stepSimulation(kStep, 1, kStep);
    for (auto _ : state) {
        world.stepSimulation(kStep, 1, kStep);
        benchmark::DoNotOptimize(bodies[0]->getLinearVelocity());
    }
    state.counters["pairs"] = double(broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
    for (auto& b : bodies) world.removeRigidBody(b.get());
}

void BM_Bullet_FreeBodies(benchmark::State& state) {
    btDbvtBroadphase broadphase;
    RunBullet(state, broadphase, false);
}
BENCHMARK(BM_Bullet_FreeBodies)->Arg(1000)->Iterations(kSteps);

void BM_Bullet_FreeBodiesTree(benchmark::State& state) {
    btDbvtBroadphase broadphase;
    RunBullet(state, broadphase, true);
}
BENCHMARK(BM_Bullet_FreeBodiesTree)->Arg(1000)->Iterations(kSteps);

void BM_Bullet_FreeBodiesSweep(benchmark::State& state) {
    btAxisSweep3 broadphase(btVector3(-5000, -5000, -5000), btVector3(5000, 5000, 5000), 4000);
    RunBullet(state, broadphase, true);
}
BENCHMARK(BM_Bullet_FreeBodiesSweep)->Arg(1000)->Iterations(kSteps);

}  // namespace
