// One world step of a heap of unit boxes resting on the flat floor (10 x 10 columns, n / 100
// layers, kept awake): the physics manager's Update beside Bullet's stepSimulation with
// btAxisSweep3, btSequentialImpulseConstraintSolver (10 iterations, split impulse) and the floor
// as a btBvhTriangleMeshShape of the same two triangles. Both settle for 120 steps first.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSettle = 120;

BUVector3 Place(int i) {
    const int layer = i / 100, k = i % 100;
    return BUVector3(float(k % 10) * 1.02f - 4.6f, 0.5f + float(layer), float(k / 10) * 1.02f - 4.6f);
}

void BM_Ours_Pile(benchmark::State& state) {
    BUDbvtNodePool::StaticInit();
    gpPhysicMgrPtr = new (guiPhysicMgrBuf) PSPhysicMgr;
    gpPhysicMgrPtr->Init();
    tools::ColMapData d;
    tools::MakeColMapFixture("flat", d);
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    auto floor = std::make_unique<PSCollisionMap>(1u);
    if (!chunk.Read(s) || !floor->Load(chunk, s)) state.SkipWithError("floor did not load");
    gpPhysicMgrPtr->Register(floor.get());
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
        b->OverrideActivationState(kPSActivationState_AlwaysActive);
        gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
        bodies.push_back(b);
    }
    for (int i = 0; i < kSettle; ++i) gpPhysicMgrPtr->Update(kStep);
    for (auto _ : state) {
        gpPhysicMgrPtr->Update(kStep);
        benchmark::DoNotOptimize(bodies[0]->GetLinearVelocity());
    }
    if (gpPhysicMgrPtr->GetLastSubSteps() != 1) state.SkipWithError("not one substep per step");
    if (bodies.back()->GetPosition().y < float(n / 100) - 1.0f) state.SkipWithError("the heap fell");
    state.counters["contacts"] = double(gpPhysicMgrPtr->GetLastContactCount());
    for (PSRigidBodyGO* b : bodies) delete b;
    gpPhysicMgrPtr->Unregister(floor.get());
    gpPhysicMgrPtr->~PSPhysicMgr();
    gpPhysicMgrPtr = nullptr;
}
BENCHMARK(BM_Ours_Pile)->Arg(100)->Arg(500)->Arg(1000);

void BM_Bullet_Pile(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btAxisSweep3 broadphase(btVector3(-5000, -5000, -5000), btVector3(5000, 5000, 5000), 4000);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -10, 0));
    world.getSolverInfo().m_numIterations = 10;
    world.getSolverInfo().m_splitImpulse = 1;
    btTriangleMesh mesh;
    mesh.addTriangle(btVector3(-20, 0, -20), btVector3(-20, 0, 20), btVector3(20, 0, 20));
    mesh.addTriangle(btVector3(-20, 0, -20), btVector3(20, 0, 20), btVector3(20, 0, -20));
    btBvhTriangleMeshShape floorShape(&mesh, true);
    btDefaultMotionState floorMotion;
    btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0.0f, &floorMotion, &floorShape));
    floor.setFriction(0.5f);
    world.addRigidBody(&floor);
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
        info.m_friction = 0.75f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
    }
    for (int i = 0; i < kSettle; ++i) world.stepSimulation(kStep, 1, kStep);
    for (auto _ : state) {
        world.stepSimulation(kStep, 1, kStep);
        benchmark::DoNotOptimize(bodies[0]->getLinearVelocity());
    }
    int contacts = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
        contacts += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
    state.counters["contacts"] = double(contacts);
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(&floor);
}
BENCHMARK(BM_Bullet_Pile)->Arg(100)->Arg(500)->Arg(1000);

}  // namespace
