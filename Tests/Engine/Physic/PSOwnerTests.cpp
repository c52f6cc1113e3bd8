// Bodies on game objects: registration with the object, the physics-idle flag, the object's
// primitives, the owner's placement written back.
#include <gtest/gtest.h>

#include "Engine/GameObj/GOGameObj.h"
#include "PhysicsTestWorld.h"
#include "Support/LogicTestEnv.h"

namespace {

constexpr uint32_t kIdle = 0x8;

PSRigidBodyGO* BodyFor(GOGameObj* o) {
    auto* b = new PSRigidBodyGO;
    b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    b->InitMassFromPrimitives();
    o->SetPhysic(b);
    b->ResetTransform();
    b->OverrideActivationState(kPSActivationState_Active);
    return b;
}

TEST(PSOwner, PhysicsIdleFlagFollowsTheFrameArrays) {
    struct Row {
        const char* name;
        uint32_t entityFlags;
        uint32_t ownerFlagsAdded;
        bool inFrame;
        bool idle;
    };
    const Row rows[] = {
        {"running owner is stepped", 0, 0, true, false},
        {"beyond its distance: idle", PSCollidable::kEntity_Far, 0, false, true},
        {"paused owner: skipped, not idle", 0, kGOFlag_Paused, false, false},
        {"not simulated: skipped, flag kept", PSCollidable::kEntity_NotSimulated, 0, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::LogicTestEnv env;
        test::PhysicsTestWorld world;
        GOGameObj* o = env.MakeObject("body", "");
        ASSERT_NE(o, nullptr);
        o->AddFlags(kGOFlag_Running | kIdle);
        PSRigidBodyGO* b = BodyFor(o);
        world.Mgr().Register(static_cast<PSCollidable*>(b), true);
        b->AddEntityFlags(r.entityFlags);
        o->AddFlags(r.ownerFlagsAdded);
        world.Mgr().SetupInternalArrays();
        EXPECT_EQ(world.Mgr().GetFrameCollidables().GetCount(), r.inFrame ? 1u : 0u);
        EXPECT_EQ((o->GetFlags() & kIdle) != 0, r.idle);
        world.Mgr().FreeInternalArrays(false);
        o->SetPhysic(nullptr);
    }
}

TEST(PSOwner, ObjectPrimitivesAndPlacement) {
    test::LogicTestEnv env;
    test::PhysicsTestWorld world;
    GOGameObj* o = env.MakeObject("body", "");
    ASSERT_NE(o, nullptr);
    o->AddFlags(kGOFlag_Running);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(1.0f, 20.0f, 3.0f));
    o->SetPos(m, false, true, false);
    EXPECT_EQ(o->GetPhysicPrim(0), nullptr) << "no body yet";
    PSRigidBodyGO* b = BodyFor(o);
    EXPECT_NE(o->GetPhysicPrim(0), nullptr);
    EXPECT_EQ(o->GetPhysicPrim(1), nullptr);
    EXPECT_EQ(b->GetOwner(), o);
    EXPECT_EQ(b->GetRigidBodyOwner(), o);
    EXPECT_EQ(b->GetPosition(), BUVector3(1.0f, 20.0f, 3.0f));
    world.Mgr().Register(static_cast<PSCollidable*>(b), true);
    for (int i = 0; i < 11; ++i) world.Mgr().Update(1.0f / 60.0f);
    // Ten substeps of gravity moved the object itself: 10 / 3600 x (1 + 2 + ... + 10).
    EXPECT_NEAR(o->GetWorldPosition().y, 20.0f - 10.0f * 55.0f / 3600.0f, 1e-4f);
    EXPECT_FLOAT_EQ(o->GetWorldPosition().y, b->GetPosition().y);
    EXPECT_EQ(o->GetFlags() & kIdle, 0u);
}

TEST(PSOwner, PlacedKeyBodySkipsItsNextAntiTunnellingTest) {
    struct Row {
        const char* name;
        bool place;
        bool keepKey;
        uint32_t candidates;
    };
    const Row rows[] = {
        {"not placed: tested", false, false, 1},
        {"placed: skipped once", true, false, 0},
        {"placed keeping its key test: tested", true, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::LogicTestEnv env;
        test::PhysicsTestWorld world;
        GOGameObj* o = env.MakeObject("key", "");
        ASSERT_NE(o, nullptr);
        o->AddFlags(kGOFlag_Running);
        PSRigidBodyGO* b = BodyFor(o);
        b->SetKeyPrimitiveIndex(0);
        world.Mgr().Register(static_cast<PSCollidable*>(b), true);
        world.Mgr().Update(1.0f / 60.0f);
        if (r.place) {
            BUMatrix m = o->GetLocalMatrix();
            m.SetRow(3, BUVector3(0.0f, 3.0f, 0.0f));
            o->SetPos(m, false, true, r.keepKey);
        }
        world.Mgr().SetupInternalArrays();
        EXPECT_EQ(world.Mgr().GetLastKeyCandidateCount(), r.candidates);
        EXPECT_EQ(b->GetFlags() & PSRigidBody::kPhys_Placed, 0u) << "the flag lasts one frame";
        world.Mgr().FreeInternalArrays(false);
        world.Mgr().SetupInternalArrays();
        EXPECT_EQ(world.Mgr().GetLastKeyCandidateCount(), 1u);
        world.Mgr().FreeInternalArrays(false);
        o->SetPhysic(nullptr);
    }
}

}  // namespace
