// One world step of unit boxes on the flat floor: the physics manager's Update beside Bullet's
// stepSimulation with btAxisSweep3, btSequentialImpulseConstraintSolver (10 iterations, split
// impulse) and the floor as a btBvhTriangleMeshShape of the same two triangles; boxes of mass 1
// that turn, friction 0.75 (floor 0.5), gravity -10, one 1/60 s substep per step.
//  - Pile: an aligned grid (10 x 10 columns, n / 100 layers; 2,000 boxes as 20 x 10 columns in
//    ten layers), kept awake, after 120 settling steps.
//  - Heap: 500 boxes tilted about x dropped in five layers (the physics demo's heap), after 20 s
//    of settling; argument 0 keeps every box awake, 1 lets them sleep.
// Counters: manifolds, contact points of every manifold, boxes asleep, mean speed at the end.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Lib/BoxHeap/BoxHeap.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

// Both worlds advance by this same step, so one timed iteration covers equal simulated time on
// either side.
constexpr float kStep = 1.0f / 60.0f;
constexpr int kGridSettle = 120;
constexpr int kHeapSettle = 1200;
// With 10 boxes to a side, a layer holds 100 and 500 boxes make the five layers.
constexpr uint32_t kHeapSide = 10, kHeapBoxes = 500;

// Columns are 1.02 apart, leaving 0.02 between neighbouring unit boxes, while layers are exactly 1
// apart and touch. The offsets centre the grid on the origin. For i = 1234 and n = 2000 a layer
// holds 200, so layer is 6 and k is 34: column 14, row 1, at x = 4.59, y = 6.5, z = -3.57.
BUMatrix GridPlace(int i, int n) {
    const int columnsX = n > 1000 ? 20 : 10, perLayer = columnsX * 10;
    const int layer = i / perLayer, k = i % perLayer;
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(float(k % columnsX) * 1.02f - 0.51f * float(columnsX - 1), 0.5f + float(layer),
                          float(k / columnsX) * 1.02f - 4.59f));
    return m;
}

// Our world: the flat floor fixture and the boxes.
class OurWorld {
public:
    OurWorld() {
        BUDbvtNodePool::StaticInit();
        gpPhysicMgrPtr = new (guiPhysicMgrBuf) PSPhysicMgr;
        gpPhysicMgrPtr->Init();
        // The floor fixture is written to memory as a chunk and read back through a stream, so it
        // enters the world by the collision map's own loading path.
        tools::ColMapData d;
        tools::MakeColMapFixture("flat", d);
        tools::PakWriter w;
        tools::WriteColMapChunk(w, d);
        std::vector<uint8_t> bytes = w.Data();
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        mFloor = std::make_unique<PSCollisionMap>(1u);
        // Load runs only if the chunk was read. On failure the floor is never registered, and the
        // destructor relies on the same flag to skip Unregister.
        mbLoaded = chunk.Read(s) && mFloor->Load(chunk, s);
        if (mbLoaded) gpPhysicMgrPtr->Register(mFloor.get());
    }
    // Bodies are deleted and the floor is unregistered while the manager still exists. The manager
    // was constructed in a buffer, so its destructor is called by hand instead of through delete.
    // The floor object itself is freed last, as a member.
    ~OurWorld() {
        for (PSRigidBodyGO* b : mBodies) delete b;
        if (mbLoaded) gpPhysicMgrPtr->Unregister(mFloor.get());
        gpPhysicMgrPtr->~PSPhysicMgr();
        gpPhysicMgrPtr = nullptr;
    }
    bool Loaded() const { return mbLoaded; }
    // Takes ownership of the body; the destructor deletes it. The override comes before
    // registration, so the body's first step already runs in the always-active state.
    void Add(PSRigidBodyGO* b, bool awake) {
        if (awake) b->OverrideActivationState(kPSActivationState_AlwaysActive);
        gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
        mBodies.push_back(b);
    }
    void Step() { gpPhysicMgrPtr->Update(kStep); }
    void Count(benchmark::State& state) const {
        uint32_t points = 0;
        for (const PSManifold* m = gpPhysicMgrPtr->GetManifoldMgr().GetFirstManifold(); m; m = m->pNext)
            points += m->GetNbContactPoints();
        std::vector<const PSRigidBody*> bodies(mBodies.begin(), mBodies.end());
        double speed = 0.0;
        uint32_t asleep = 0;
        for (const PSRigidBody* b : bodies) {
            speed += b->GetLinearVelocity().Length();
            asleep += b->GetBodyActivationState() == kPSActivationState_Sleeping ? 1 : 0;
        }
        state.counters["contacts"] = double(points);
        state.counters["asleep"] = double(asleep);
        // Needs at least one body, since the mean divides by their number. The benchmarks add 100
        // or more.
        state.counters["speed"] = speed / double(bodies.size());
        state.counters["manifolds"] = double(gpPhysicMgrPtr->GetManifoldMgr().GetManifoldCount());
    }
    const std::vector<PSRigidBodyGO*>& Bodies() const { return mBodies; }

private:
    std::unique_ptr<PSCollisionMap> mFloor;
    bool mbLoaded = false;
    std::vector<PSRigidBodyGO*> mBodies;
};

// The caller owns the returned box until it passes it to Add. The shape goes in before
// InitMassFromPrimitives, which needs a primitive to work from.
PSRigidBodyGO* NewBox(const BUMatrix& m) {
    PSPhysicParams params;
    auto* b = new PSRigidBodyGO;
    b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    b->SetPhysicParams(&params);
    b->AddFlags(PSRigidBody::kPhys_Rotation);
    b->InitMassFromPrimitives();
    b->SetBodyTransform(m);
    b->OverrideActivationState(kPSActivationState_Active);
    return b;
}

// Bullet's world with the same floor.
class BulletWorld {
public:
    BulletWorld()
        : mDispatcher(&mConfig),
          mBroadphase(btVector3(-5000, -5000, -5000), btVector3(5000, 5000, 5000), 4000),
          mWorld(&mDispatcher, &mBroadphase, &mSolver, &mConfig) {
        mWorld.setGravity(btVector3(0, -10, 0));
        mWorld.getSolverInfo().m_numIterations = 10;
        mWorld.getSolverInfo().m_splitImpulse = 1;
        // Both triangles are wound so that their normals point up, and together they cover a 40 x
        // 40 square. The widest grid reaches only 10.19 from the centre.
        mMesh.addTriangle(btVector3(-20, 0, -20), btVector3(-20, 0, 20), btVector3(20, 0, 20));
        mMesh.addTriangle(btVector3(-20, 0, -20), btVector3(20, 0, 20), btVector3(20, 0, -20));
        // The triangles must be in the mesh by now, because the constructor builds the tree from
        // them. The shape keeps a pointer to mMesh, which therefore has to outlive it.
        mFloorShape = std::make_unique<btBvhTriangleMeshShape>(&mMesh, true);
        // A mass of zero makes the body static in Bullet.
        mFloor = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, &mFloorMotion, mFloorShape.get()));
        // Bullet multiplies the two frictions of a contact: 0.5 x 0.75 = 0.375 between floor and
        // box, 0.5625 between boxes.
        mFloor->setFriction(0.5f);
        mWorld.addRigidBody(mFloor.get());
        // Computed once for all boxes, as they share shape and mass. A unit cube of mass 1 gets
        // 1/6 on each axis.
        mShape.calculateLocalInertia(1.0f, mInertia);
    }
    // Members are destroyed in reverse order, so mBodies and mFloor go before mWorld. Without
    // these removals the world would still hold pointers to freed bodies when its own destructor
    // runs.
    ~BulletWorld() {
        for (auto& b : mBodies) mWorld.removeRigidBody(b.get());
        mWorld.removeRigidBody(mFloor.get());
    }
    void Add(const BUMatrix& m, bool awake) {
        btTransform t;
        // BUMatrix keeps its axes in rows and the position in row 3, while Bullet keeps axes in
        // columns, so the basis is transposed here. The upright grid would not show a mistake, but
        // a tilted heap box would lean the opposite way.
        t.setBasis(btMatrix3x3(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                               m.m[2][2]));
        t.setOrigin(btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
        // Bullet stores only a pointer to the motion state. Holding each through a unique_ptr
        // keeps its address fixed when the vector grows.
        mMotions.push_back(std::make_unique<btDefaultMotionState>(t));
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, mMotions.back().get(), &mShape, mInertia);
        info.m_friction = 0.75f;
        mBodies.push_back(std::make_unique<btRigidBody>(info));
        if (awake) mBodies.back()->setActivationState(DISABLE_DEACTIVATION);
        mWorld.addRigidBody(mBodies.back().get());
    }
    // The time passed equals the fixed substep, so each call performs one substep.
    void Step() { mWorld.stepSimulation(kStep, 1, kStep); }
    void Count(benchmark::State& state) {
        int points = 0;
        // A manifold can outlive its contacts while the bounds of the pair still overlap, so
        // contacts are summed separately from the manifold count.
        for (int i = 0; i < mDispatcher.getNumManifolds(); ++i)
            points += mDispatcher.getManifoldByIndexInternal(i)->getNumContacts();
        double speed = 0.0;
        uint32_t asleep = 0;
        for (auto& b : mBodies) {
            speed += b->getLinearVelocity().length();
            asleep += b->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
        }
        state.counters["contacts"] = double(points);
        state.counters["asleep"] = double(asleep);
        state.counters["speed"] = speed / double(mBodies.size());
        state.counters["manifolds"] = double(mDispatcher.getNumManifolds());
    }
    const btRigidBody& Body(size_t i) const { return *mBodies[i]; }

private:
    // Declaration order matters: the world receives pointers to the configuration, dispatcher,
    // broadphase and solver, which must be built before it and destroyed after it.
    btDefaultCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher;
    btAxisSweep3 mBroadphase;
    btSequentialImpulseConstraintSolver mSolver;
    btDiscreteDynamicsWorld mWorld;
    btTriangleMesh mMesh;
    std::unique_ptr<btBvhTriangleMeshShape> mFloorShape;
    btDefaultMotionState mFloorMotion;
    std::unique_ptr<btRigidBody> mFloor;
    btBoxShape mShape{btVector3(0.5f, 0.5f, 0.5f)};
    btVector3 mInertia{0, 0, 0};
    std::vector<std::unique_ptr<btDefaultMotionState>> mMotions;
    std::vector<std::unique_ptr<btRigidBody>> mBodies;
};

void BM_Ours_Pile(benchmark::State& state) {
    OurWorld world;
    // An error set here makes the timed loop end before its first pass.
    if (!world.Loaded()) state.SkipWithError("floor did not load");
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) world.Add(NewBox(GridPlace(i, n)), true);
    for (int i = 0; i < kGridSettle; ++i) world.Step();
    for (auto _ : state) {
        world.Step();
        benchmark::DoNotOptimize(world.Bodies()[0]->GetLinearVelocity());
    }
    // The timing stands for one substep per step, so a different count in the last update marks
    // the run as an error.
    if (gpPhysicMgrPtr->GetLastSubSteps() != 1) state.SkipWithError("not one substep per step");
    // Only the last box, in the top layer, is tested. With n = 500 it starts at y = 4.5 and the
    // run fails if it ends below 3.5.
    if (world.Bodies().back()->GetPosition().y < GridPlace(n - 1, n).GetPosition().y - 1.0f)
        state.SkipWithError("the grid fell");
    world.Count(state);
}
BENCHMARK(BM_Ours_Pile)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Bullet_Pile(benchmark::State& state) {
    // Each call builds and settles a new world, so timing starts from the settled pile and not
    // from where an earlier run ended.
    BulletWorld world;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) world.Add(GridPlace(i, n), true);
    for (int i = 0; i < kGridSettle; ++i) world.Step();
    for (auto _ : state) {
        world.Step();
        benchmark::DoNotOptimize(world.Body(0).getLinearVelocity());
    }
    world.Count(state);
}
BENCHMARK(BM_Bullet_Pile)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Ours_Heap(benchmark::State& state) {
    OurWorld world;
    if (!world.Loaded()) state.SkipWithError("floor did not load");
    // The argument is named sleeping, so 0 means that every box is kept awake.
    const bool awake = state.range(0) == 0;
    PSPhysicParams params;
    for (uint32_t i = 0; i < kHeapBoxes; ++i) world.Add(tools::NewHeapBox(i, kHeapSide, params), awake);
    for (int i = 0; i < kHeapSettle; ++i) world.Step();
    for (auto _ : state) {
        world.Step();
        benchmark::DoNotOptimize(world.Bodies()[0]->GetLinearVelocity());
    }
    // Counted after the loop, so the walk over bodies and manifolds adds nothing to the measured
    // time.
    world.Count(state);
}
BENCHMARK(BM_Ours_Heap)->ArgName("sleeping")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Bullet_Heap(benchmark::State& state) {
    BulletWorld world;
    const bool awake = state.range(0) == 0;
    // Index and side are the same as those given to NewHeapBox in the other heap benchmark.
    for (uint32_t i = 0; i < kHeapBoxes; ++i) world.Add(tools::HeapBoxTransform(i, kHeapSide), awake);
    for (int i = 0; i < kHeapSettle; ++i) world.Step();
    for (auto _ : state) {
        world.Step();
        benchmark::DoNotOptimize(world.Body(0).getLinearVelocity());
    }
    world.Count(state);
}
BENCHMARK(BM_Bullet_Heap)->ArgName("sleeping")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
