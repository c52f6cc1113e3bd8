// One world step of free bodies: the physics manager's Update beside Bullet's
// btDiscreteDynamicsWorld::stepSimulation, both with 1,000 awake unit boxes under gravity
// (0, -10, 0), no contacts (Bullet's collision filter masks are 0) and one fixed 1/60 s substep
// per step. Fair as far as integration and bookkeeping go; contacts join as the broad and
// narrow phases do.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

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
    for (PSRigidBodyGO* b : bodies) delete b;
    gpPhysicMgrPtr->~PSPhysicMgr();
    gpPhysicMgrPtr = nullptr;
}
BENCHMARK(BM_Ours_FreeBodies)->Arg(1000);

void BM_Bullet_FreeBodies(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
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
        world.addRigidBody(bodies.back().get(), 1, 0);
    }
    for (int i = 0; i < 3; ++i) world.stepSimulation(kStep, 1, kStep);
    for (auto _ : state) {
        world.stepSimulation(kStep, 1, kStep);
        benchmark::DoNotOptimize(bodies[0]->getLinearVelocity());
    }
    for (auto& b : bodies) world.removeRigidBody(b.get());
}
BENCHMARK(BM_Bullet_FreeBodies)->Arg(1000);

}  // namespace
