// One step of a soft body: ours (prediction and four solve iterations of PSSoftBody) beside
// Bullet's btSoftBody in a btSoftRigidDynamicsWorld with piterations 4, on a 32 x 32 cloth
// pinned at two corners with shear links (Bullet's patch with diagonals) and on a rope of 64
// particles pinned at both ends. Neither side has anything to collide with.
#include <benchmark/benchmark.h>

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <new>

#include "Engine/Physic/SBSoftBodyMgr.h"

namespace {

// Times one 1/60 s step of a cloth and of a rope in the engine and in Bullet. The engine's
// benchmarks make sure the manager exists, create a spring system and hand its handle to StepOurs;
// Bullet's build a BulletWorld and hand a body to Run. Both runners take three untimed steps, time
// the rest and then destroy the body they were given.
constexpr float kStep = 1.0f / 60.0f;

// Builds the manager in its static buffer if there is none yet. It has no destructor, so the
// manager stays for later benchmarks.
struct OurMgr {
    OurMgr() {
        if (!gpSoftBodyMgrPtr) gpSoftBodyMgrPtr = new (guiSoftBodyMgrBuf) SBSoftBodyMgr;
    }
};

void StepOurs(benchmark::State& state, SoftBodyHandle h) {
    PSSoftBody* sb = SBSoftBodyMgr::Resolve(h);
    if (!sb) {
        state.SkipWithError("not created");
        return;
    }
    // Same calls in the same order as the timed loop, so timing does not start on a freshly
    // created body.
    for (int i = 0; i < 3; ++i) {
        sb->ResetCollisions();
        sb->PredictMotion(kStep, 1.0f);
        sb->SolveConstraints();
    }
    for (auto _ : state) {
        sb->ResetCollisions();
        sb->PredictMotion(kStep, 1.0f);
        sb->SolveConstraints();
        benchmark::DoNotOptimize(sb->GetParticle(0)->vPosition);
    }
    // The benchmark function may run several times with different iteration counts, so each run
    // must give its system back.
    gpSoftBodyMgrPtr->DestroySpringSystem(h);
}

void BM_Ours_Cloth(benchmark::State& state) {
    OurMgr m;
    // Must be at least 2: the counts passed below leave out the two edge particles, 30 for 32, and
    // the unsigned subtraction would wrap.
    const uint32_t n = uint32_t(state.range(0));
    SBClothParams p{BUVector3(-4, 5, -4), BUVector3(-4, 5, 4), BUVector3(4, 5, -4), BUVector3(4, 5, 4),
                    0x1 | 0x4 | 0x10, n - 2, n - 2, 0};
    StepOurs(state, gpSoftBodyMgrPtr->CreateSpringSystem(kSBSpringSystem_Cloth, &p, 0));
}
BENCHMARK(BM_Ours_Cloth)->Arg(32);

void BM_Ours_Rope(benchmark::State& state) {
    OurMgr m;
    SBRopeParams p{BUVector3(-4, 5, 0), BUVector3(4, 5, 0), 3, uint32_t(state.range(0)) - 2};
    StepOurs(state, gpSoftBodyMgrPtr->CreateSpringSystem(kSBSpringSystem_Rope, &p, 0));
}
BENCHMARK(BM_Ours_Rope)->Arg(64);

// Member order matters: the dispatcher needs config and the world needs the four before it.
// Destruction runs in reverse, so the world goes first.
struct BulletWorld {
    btSoftBodyRigidBodyCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    BulletWorld() {
        world.setGravity(btVector3(0, -10, 0));
        // Soft bodies take gravity from the world info, which setGravity does not update.
        info.m_gravity = btVector3(0, -10, 0);
        info.m_dispatcher = &dispatcher;
        info.m_broadphase = &broadphase;
        info.m_sparsesdf.Initialize();
    }
    void Run(benchmark::State& state, btSoftBody* sb) {
        sb->m_cfg.piterations = 4;
        // Keeps the mass per node equal for both shapes: 480 for the cloth's 1,024 nodes, 30 for
        // the rope's 64.
        sb->setTotalMass(float(sb->m_nodes.size()) * 0.46875f);
        world.addSoftBody(sb);
        // Frame time equals the fixed step, so a call makes one substep.
        for (int i = 0; i < 3; ++i) world.stepSimulation(kStep, 1, kStep);
        for (auto _ : state) {
            world.stepSimulation(kStep, 1, kStep);
            benchmark::DoNotOptimize(sb->m_nodes[0].m_x);
        }
        // The world holds a pointer to the body, so removal comes before delete.
        world.removeSoftBody(sb);
        delete sb;
    }
};

void BM_Bullet_Cloth(benchmark::State& state) {
    BulletWorld w;
    const int n = int(state.range(0));
    btSoftBody* sb = btSoftBodyHelpers::CreatePatch(w.info, btVector3(-4, 5, -4), btVector3(4, 5, -4),
                                                    btVector3(-4, 5, 4), btVector3(4, 5, 4), n, n, 1 + 2, true);
    w.Run(state, sb);
}
BENCHMARK(BM_Bullet_Cloth)->Arg(32);

void BM_Bullet_Rope(benchmark::State& state) {
    BulletWorld w;
    // CreateRope adds the two end nodes itself, hence 62 for 64; CreatePatch above takes the full
    // count.
    btSoftBody* sb =
        btSoftBodyHelpers::CreateRope(w.info, btVector3(-4, 5, 0), btVector3(4, 5, 0), int(state.range(0)) - 2, 1 + 2);
    w.Run(state, sb);
}
BENCHMARK(BM_Bullet_Rope)->Arg(64);

}  // namespace
