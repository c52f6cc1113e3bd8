// One world step of a hanging chain of unit boxes joined by hinges (or cone-twist joints), ours
// beside Bullet's btHingeConstraint / btConeTwistConstraint in a btDiscreteDynamicsWorld, both
// with 10 solver iterations, gravity (0, -10, 0), the chain started swung sideways and one fixed
// 1/60 s substep per step; and one step of a four-wheel vehicle resting on a flat floor, ours
// (PSVehicleSuspension on the physics manager) beside Bullet's btRaycastVehicle.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <memory>
#include <new>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/Constraints/PSConstraintJoints.h"
#include "Engine/Physic/Modules/PSVehicleSuspension.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kGap = 0.6f;  // half the distance between link centres along the chain

// Link i's centre: the chain runs down and sideways at 45 degrees from (0, 100, 0).
BUVector3 LinkAt(int i) { return BUVector3(kGap * 1.4142f * (float(i) + 0.5f), 100.0f - kGap * 1.4142f * (float(i) + 0.5f), 0.0f); }

// Owns the physics manager and the bodies of one benchmark run. The manager lives in a static
// buffer and is reached through a global pointer, so two of these must not exist at the same time.
struct OurWorld {
    OurWorld() {
        BUDbvtNodePool::StaticInit();
        gpPhysicMgrPtr = new (guiPhysicMgrBuf) PSPhysicMgr;
        gpPhysicMgrPtr->Init();
    }
    ~OurWorld() {
        // The bodies are registered with the manager, so they are deleted while it is still alive.
        // As it was built by placement new, its destructor is then called directly; delete would
        // try to free the static buffer.
        for (PSRigidBodyGO* b : bodies) delete b;
        gpPhysicMgrPtr->~PSPhysicMgr();
        gpPhysicMgrPtr = nullptr;
    }
    // Builds a box from its half extents, registers it and keeps ownership; the caller must not
    // delete the result. The shape goes in first because the mass and then the inertia are worked
    // out from it.
    PSRigidBodyGO* Box(const BUVector3& at, const BUVector3& half, float mass) {
        auto* b = new PSRigidBodyGO;
        b->GetColModel().AddBox(half, BUVector3(0.0f, 0.0f, 0.0f), mass);
        b->SetPhysicParams(&params);
        b->InitMassFromPrimitives();
        b->AddFlags(PSRigidBody::kPhys_Rotation);
        b->CalculateInertiaTensor();
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, at);
        b->SetBodyTransform(m);
        // Keeps a body that has come to rest from going to sleep, which would make later steps
        // cheaper than the ones meant to be timed. The Bullet boxes get the matching setting.
        b->OverrideActivationState(kPSActivationState_AlwaysActive);
        gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
        bodies.push_back(b);
        return b;
    }
    // Appends by growing the array one slot and writing the last: with 3 constraints the count
    // becomes 4 and index 3 is filled. Both bodies then get a reference, including the static
    // environment body when link 0 is joined.
    void Join(PSConstraint* c) {
        BUArray<PSConstraint*>& cs = gpPhysicMgrPtr->GetWorldConstraints();
        cs.SetCount(cs.GetCount() + 1);
        cs[cs.GetCount() - 1] = c;
        c->GetBodyA()->AddConstraintReference(c);
        c->GetBodyB()->AddConstraintReference(c);
    }
    // Shared by the boxes through a pointer. It outlives them because the destructor deletes the
    // bodies before members are destroyed.
    PSPhysicParams params;
    std::vector<PSRigidBodyGO*> bodies;
};

// The rotation stays identity, so a joint frame has the same axes as its body, and row 3 carries
// the offset.
BUMatrix Pivot(const BUVector3& p) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, p);
    return m;
}

void OursChain(benchmark::State& state, bool cone) {
    OurWorld w;
    const int n = int(state.range(0));
    const BUVector3 up(-kGap, kGap, 0.0f), down(kGap, -kGap, 0.0f);
    for (int i = 0; i < n; ++i) {
        PSRigidBodyGO* link = w.Box(LinkAt(i), BUVector3(0.5f, 0.5f, 0.5f), 1.0f);
        // Box has already appended link i, so the previous link is at i - 1 and not at the back.
        // Link 0 has no predecessor and hangs from the static environment body, which is why its
        // second frame is the anchor point (0, 100, 0) instead of down.
        PSRigidBody* above = i == 0 ? static_cast<PSRigidBody*>(&gpPhysicMgrPtr->GetStaticEnvBody()) : w.bodies[size_t(i) - 1];
        const BUMatrix fb = i == 0 ? Pivot(BUVector3(0.0f, 100.0f, 0.0f)) : Pivot(down);
        if (cone) {
            auto* c = new PSConstraintCone(link, above, Pivot(up), fb);
            // The same three limits as in the Bullet cone chain; change them together or the two
            // results no longer compare.
            c->SetLimit(1.0f, 1.0f, 0.5f);
            w.Join(c);
        } else {
            w.Join(new PSConstraintHinge(link, above, Pivot(up), fb, false));
        }
    }
    // Three untimed steps let first-step work happen before the measurement.
    for (int i = 0; i < 3; ++i) gpPhysicMgrPtr->Update(kStep);
    for (auto _ : state) {
        gpPhysicMgrPtr->Update(kStep);
        benchmark::DoNotOptimize(w.bodies.back()->GetLinearVelocity());
    }
    // A result is comparable with Bullet's only if an Update ran one substep, so another number is
    // reported as an error. The check looks at the last Update.
    if (gpPhysicMgrPtr->GetLastSubSteps() != 1) state.SkipWithError("not one substep per step");
}

void BM_Ours_HingeChain(benchmark::State& state) { OursChain(state, false); }
void BM_Ours_ConeChain(benchmark::State& state) { OursChain(state, true); }
BENCHMARK(BM_Ours_HingeChain)->Arg(20)->Arg(50);
BENCHMARK(BM_Ours_ConeChain)->Arg(20);

// Member order matters here. The world is built from the configuration, dispatcher, broadphase and
// solver, so it is declared after them and destroyed before them. Constraints come last and so go
// first, then bodies, then the motion states the bodies point to.
struct BulletWorld {
    BulletWorld() : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
        world.setGravity(btVector3(0, -10, 0));
        world.getSolverInfo().m_numIterations = 10;
    }
    ~BulletWorld() {
        // The vectors are destroyed before the world, so their contents are taken out of it here
        // while both still exist, constraints ahead of the bodies they connect.
        for (auto& c : constraints) world.removeConstraint(c.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    btRigidBody* Box(const BUVector3& p, btCollisionShape* shape, float mass) {
        btVector3 inertia(0, 0, 0);
        // With mass 0 the inertia stays zero and Bullet treats the body as static, which is how
        // the floor plane is made. A unit box of mass 1 gets 1/6 about each axis.
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(p.x, p.y, p.z));
        motions.push_back(std::make_unique<btDefaultMotionState>(t));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(), shape, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
};

void BulletChain(benchmark::State& state, bool cone) {
    BulletWorld w;
    const int n = int(state.range(0));
    btTransform up, down, top;
    up.setIdentity();
    up.setOrigin(btVector3(-kGap, kGap, 0));
    down.setIdentity();
    down.setOrigin(btVector3(kGap, -kGap, 0));
    top.setIdentity();
    top.setOrigin(btVector3(0, 100, 0));
    btRigidBody* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        btRigidBody* link = w.Box(LinkAt(i), &w.box, 1.0f);
        if (cone) {
            std::unique_ptr<btConeTwistConstraint> c =
                prev ? std::make_unique<btConeTwistConstraint>(*link, *prev, up, down)
                     : std::make_unique<btConeTwistConstraint>(*link, up);
            c->setLimit(1.0f, 1.0f, 0.5f);
            w.constraints.push_back(std::move(c));
        } else {
            // Hinge axis z (the frames' row 2).
            w.constraints.push_back(prev ? std::make_unique<btHingeConstraint>(*link, *prev, up, down)
                                         : std::make_unique<btHingeConstraint>(*link, up));
        }
        // The flag turns off collision between the two joined bodies. Neighbouring unit boxes are
        // 0.8485 apart in x and y and so overlap by about 0.15; without the flag they would
        // produce contacts that push against the joint.
        w.world.addConstraint(w.constraints.back().get(), true);
        prev = link;
    }
    // With the time step equal to the fixed step and at most one substep allowed, each call
    // advances the simulation by one substep.
    for (int i = 0; i < 3; ++i) w.world.stepSimulation(kStep, 1, kStep);
    for (auto _ : state) {
        w.world.stepSimulation(kStep, 1, kStep);
        benchmark::DoNotOptimize(prev->getLinearVelocity());
    }
}

void BM_Bullet_HingeChain(benchmark::State& state) { BulletChain(state, false); }
void BM_Bullet_ConeTwistChain(benchmark::State& state) { BulletChain(state, true); }
BENCHMARK(BM_Bullet_HingeChain)->Arg(20)->Arg(50);
BENCHMARK(BM_Bullet_ConeTwistChain)->Arg(20);

// Vehicle: a box of mass 1 on four wheels (radius 0.5, rest 0.6, stiffness 20) resting above the
// `flat` floor.
void BM_Ours_Vehicle(benchmark::State& state) {
    OurWorld w;
    PSRaycastMgrBC raycast;
    PSRaycastMgrBC* old = gpRaycastMgrPtr;
    // The global points at a local object from here on, so each way out of the function has to put
    // the old pointer back.
    gpRaycastMgrPtr = &raycast;
    tools::ColMapData d;
    tools::MakeColMapFixture("flat", d);
    tools::PakWriter pw;
    tools::WriteColMapChunk(pw, d);
    // The stream reads from this buffer, so it has to stay alive until the floor has been loaded.
    std::vector<uint8_t> bytes = pw.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    auto floor = std::make_unique<PSCollisionMap>(0x100u);
    // The chunk must be read before the floor can load from it; the || skips Load when the read
    // fails.
    if (!chunk.Read(s) || !floor->Load(chunk, s)) {
        state.SkipWithError("the floor does not load");
        gpRaycastMgrPtr = old;
        return;
    }
    floor->SetRegistered(true);
    gpPhysicMgrPtr->Register(floor.get());
    PSRigidBodyGO* car = w.Box(BUVector3(0.0f, 1.525f, 0.0f), BUVector3(0.5f, 0.5f, 0.5f), 1.0f);
    PSModule* m = PSPhysicMgr::CreateModule(kPSModule_VehicleSuspension);
    auto* v = static_cast<PSVehicleSuspension*>(m);
    PSWheelData wheels[4];
    const BUVector3 at[4] = {BUVector3(0.45f, -0.75f, 0.45f), BUVector3(-0.45f, -0.75f, 0.45f),
                             BUVector3(0.45f, -0.75f, -0.45f), BUVector3(-0.45f, -0.75f, -0.45f)};
    car->SetContext(1);
    car->AddModule(m);
    m->SetContext(1);
    v->CreateWheels(4, wheels, at);
    // 60 steps are one simulated second, in which the car settles on its wheels before timing
    // starts.
    for (int i = 0; i < 60; ++i) gpPhysicMgrPtr->Update(kStep);
    for (auto _ : state) {
        gpPhysicMgrPtr->Update(kStep);
        benchmark::DoNotOptimize(car->GetLinearVelocity());
    }
    // Without ground contact the suspension would have little to do and the time would mislead.
    // Wheel 0 stands for the four.
    if (v->GetWheel(0)->pGround == nullptr) state.SkipWithError("the wheels do not touch");
    // The floor is destroyed before w, so it must leave the manager first.
    gpPhysicMgrPtr->Unregister(floor.get());
    gpRaycastMgrPtr = old;
}
BENCHMARK(BM_Ours_Vehicle);

void BM_Bullet_RaycastVehicle(benchmark::State& state) {
    BulletWorld w;
    btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
    w.Box(BUVector3(0.0f, 0.0f, 0.0f), &plane, 0.0f);
    // This is the height of balance. Four springs of stiffness 20 carry a weight of 10 when each
    // is compressed by 10 / 80 = 0.125, and 0.55 + 0.6 + 0.5 - 0.125 = 1.525.
    btRigidBody* chassis = w.Box(BUVector3(0.0f, 1.525f, 0.0f), &w.box, 1.0f);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = 20.0f;
    tuning.m_suspensionCompression = 4.4f;
    tuning.m_suspensionDamping = 2.3f;
    btDefaultVehicleRaycaster raycaster(&w.world);
    btRaycastVehicle vehicle(tuning, chassis, &raycaster);
    // Axis indices for right, up and forward: x, y and z. The two wheels at z = 0.45 are therefore
    // the front ones, which i < 2 marks below.
    vehicle.setCoordinateSystem(0, 1, 2);
    // As an action, the vehicle is updated by the world within each substep, so stepSimulation
    // also times its ray casts and suspension.
    w.world.addAction(&vehicle);
    const btVector3 dir(0, -1, 0), axle(-1, 0, 0);
    const float xs[4] = {0.45f, -0.45f, 0.45f, -0.45f}, zs[4] = {0.45f, 0.45f, -0.45f, -0.45f};
    for (int i = 0; i < 4; ++i) vehicle.addWheel(btVector3(xs[i], -0.55f, zs[i]), dir, axle, 0.6f, 0.5f, tuning, i < 2);
    for (int i = 0; i < 60; ++i) w.world.stepSimulation(kStep, 1, kStep);
    for (auto _ : state) {
        w.world.stepSimulation(kStep, 1, kStep);
        benchmark::DoNotOptimize(chassis->getLinearVelocity());
    }
    // The vehicle is destroyed before the world, which would otherwise keep a pointer to it.
    w.world.removeAction(&vehicle);
}
BENCHMARK(BM_Bullet_RaycastVehicle);

}  // namespace
