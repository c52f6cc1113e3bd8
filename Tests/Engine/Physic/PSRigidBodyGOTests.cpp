// Game-object bodies: the scale tolerance, time-scale velocities, activation of static bodies,
// the below-the-world message, motion written back to the owner, moved bones; member bodies of
// primitive groups.
#include <gtest/gtest.h>

#include <vector>

#include "API/BaseObject.h"
#include "BaseUtils/Math/BUFrame.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSEnvColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyPrim.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "PhysicsTestWorld.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

namespace {

// Shared by all probe objects and not emptied by them, so a test clears it just before the step
// whose messages it counts. Otherwise messages from set-up or from an earlier row would be counted
// too.
std::vector<uint32_t> gBodyMessages;

// Records the messages its object receives.
class BodyMessageProbe : public BaseObject {
public:
    explicit BodyMessageProbe(void* data) : BaseObject(2, data, false) {}
    int32_t HandleMessage(uint32_t message, void*) override {
        gBodyMessages.push_back(message);
        return 0;
    }
};

// Supplies GLInstanciateBodyMessageProbe, which the tests hand to GLAddLogicClass so that
// MakeObject can build the probe from its class name.
GL_LOGIC_FACTORY(BodyMessageProbe)

PSRigidBodyGO* OwnedUnitBody(GOGameObj* o) {
    // The order matters: the box must exist before the mass is worked out from the primitives, and
    // the body is attached before ResetTransform so that it takes its place from the owner's
    // matrix. Tests that need a position therefore set it on the owner first. They do not delete
    // the returned body but detach it with SetPhysic(nullptr).
    auto* b = new PSRigidBodyGO;
    b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    b->InitMassFromPrimitives();
    o->SetPhysic(b);
    b->ResetTransform();
    b->OverrideActivationState(kPSActivationState_Active);
    return b;
}

// The scaled flag decides which inverse CalculateTransform builds. A deviation of 0.00005 on all
// axes still counts as rigid, while 0.0002 on a single axis, upwards or downwards, counts as
// scaled, so the tolerance lies between the two.
TEST(PSRigidBodyGO, ScaleToleranceChoosesTheInverse) {
    struct Row {
        const char* name;
        BUVector3 scale;
        bool scaled;
    } rows[] = {{"1.00005 on every axis", BUVector3(1.00005f, 1.00005f, 1.00005f), false},
                {"1.0002 on one axis", BUVector3(1.0f, 1.0002f, 1.0f), true},
                {"0.9998 on one axis", BUVector3(1.0f, 1.0f, 0.9998f), true},
                {"unit", BUVector3(1.0f, 1.0f, 1.0f), false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::LogicTestEnv env;
        test::PhysicsTestWorld world;
        GOGameObj* o = env.MakeObject("body", "");
        BUMatrix m;
        m.SetIdentity();
        m.m[0][0] = r.scale.x;
        m.m[1][1] = r.scale.y;
        m.m[2][2] = r.scale.z;
        m.SetRow(3, BUVector3(1.0f, 2.0f, 3.0f));
        o->SetPos(m, true, true, false);
        PSRigidBodyGO* b = OwnedUnitBody(o);
        EXPECT_EQ((b->GetFlags() & PSRigidBody::kPhys_Scaled) != 0, r.scaled);
        b->CalculateTransform();
        BUMatrix product;
        b->GetTransform().Multiply(product, b->GetInvTransform());
        // A full inverse turns 1.0002 into 1 / 1.0002, so the product with the transform is 1
        // again. The rigid inverse only transposes the rotation part, so the diagonal element
        // comes back unchanged: 1.00005 stays 1.00005 instead of becoming about 0.99995.
        if (r.scaled) {
            EXPECT_NEAR(product.m[1][1], 1.0f, 1e-5f) << "full inverse";
        } else {
            EXPECT_FLOAT_EQ(b->GetInvTransform().m[1][1], b->GetTransform().m[1][1]) << "rigid inverse";
        }
        // Detached while both locals still exist: the world is declared after the environment, so
        // it is destroyed first, before the environment that made the object.
        o->SetPhysic(nullptr);
    }
}

// Resetting from a time scale divides the velocity by it, (1, 2, 0) / 0.5 = (2, 4, 0), and leaves
// the applied scale at 1.
TEST(PSRigidBodyGO, TimescaleVelocitiesAndStaticActivation) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    b->SetLinearVelocity(BUVector3(1.0f, 2.0f, 0.0f));
    b->ResetVelocitiesFromTimescale(0.5f);
    EXPECT_EQ(b->GetLinearVelocity(), BUVector3(2.0f, 4.0f, 0.0f));
    EXPECT_EQ(b->GetBodyAppliedTimeScale(), 1.0f);

    PSRigidBodyGO* s = world.Box(BUVector3(0.0f, 5.0f, 0.0f), PSPhysicParams(), false);
    // Mass 0 stands for infinite mass. The 200 updates of 0.1 below add up to 20 units of time,
    // and a static body must still be disabled after them.
    s->SetMass(0.0f);  // infinite
    ASSERT_TRUE(s->HasInfiniteMass());
    s->OverrideActivationState(kPSActivationState_Disabled);
    for (int i = 0; i < 200; ++i) s->UpdateActivationState(0.1f, 1.0f);
    EXPECT_EQ(s->GetActivationState(), kPSActivationState_Disabled);
}

// The message with id 103 needs two conditions at once: the body is below the limit of -100 and
// its velocity is not zero. Each of the last two rows breaks one condition, so a body at rest
// below the limit stays silent.
TEST(PSRigidBodyGO, BelowTheLowestLimitOnlyWhileMoving) {
    GLAddLogicClass("BodyMessageProbe", &GLInstanciateBodyMessageProbe);
    struct Row {
        const char* name;
        float y;
        BUVector3 velocity;
        size_t messages;
    } rows[] = {{"moving below", -200.0f, BUVector3(0.0f, -1.0f, 0.0f), 1},
                {"resting below", -200.0f, BUVector3(0.0f, 0.0f, 0.0f), 0},
                {"moving above", 0.0f, BUVector3(0.0f, -1.0f, 0.0f), 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::LogicTestEnv env;
        test::PhysicsTestWorld world;
        world.Mgr().SetWorldLowestLimit(-100.0f);
        GOGameObj* o = env.MakeObject("body", "BodyMessageProbe");
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, BUVector3(0.0f, r.y, 0.0f));
        o->SetPos(m, false, true, false);
        PSRigidBodyGO* b = OwnedUnitBody(o);
        b->SetLinearVelocity(r.velocity);
        // Emptied after the object is made and the body attached, so only messages sent by the
        // precalculation step remain.
        gBodyMessages.clear();
        b->RigidBodyPrecalcData();
        size_t n = 0;
        // The conditional binds looser than the comparison, so 1 is added for id 103 and 0 for any
        // other message the step may send.
        for (uint32_t id : gBodyMessages) n += id == 103 ? 1 : 0;
        EXPECT_EQ(n, r.messages);
        o->SetPhysic(nullptr);
    }
}

TEST(PSRigidBodyGO, MotionMovesTheOwnersLocalMatrix) {
    test::LogicTestEnv env;
    test::PhysicsTestWorld world;
    GOGameObj* o = env.MakeObject("body", "");
    PSRigidBodyGO* b = OwnedUnitBody(o);
    b->SetLinearVelocity(BUVector3(2.0f, 0.0f, 0.0f));
    // Velocity 2 over a step of 0.5 moves the body by 1 along x. The owner's local and world
    // matrices must both show it, not just the body's own transform.
    b->RigidBodyUpdateTransform(0.5f);
    EXPECT_NEAR(o->GetLocalMatrix().GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(o->GetWorldPosition().x, 1.0f, 1e-5f);
    o->SetPhysic(nullptr);
}

TEST(PSRigidBodyGO, MovedBonesMarkTheirPrimitivesAndWakeTheBody) {
    struct Row {
        const char* name;
        float move;
        bool moved;
    } rows[] = {{"still", 0.0f, false}, {"within 0.001", 0.0005f, false}, {"beyond 0.001", 0.01f, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        BUFrame bones[2];
        for (BUFrame& f : bones) {
            f.mMatrix.SetIdentity();
            f.mLocalMatrix.SetIdentity();
        }
        tools::ColVolume v;
        // Ties both volumes to bones[1], the bone that is moved further down; bones[0] stays at
        // the identity.
        v.frame = 1;
        std::vector<uint8_t> d;
        tools::AppendColVolume(d, v);
        tools::AppendColVolume(d, v);
        auto* b = new PSRigidBodyGO;
        // A result of 0 means the serialised volumes were not accepted, and nothing after this
        // would be meaningful.
        ASSERT_NE(b->GetColModel().InitCollisionVolumes(2, d.data(), d.size(), nullptr, 0, bones, 2), 0u);
        b->InitMassFromPrimitives();
        // Sleeping state and cleared flags are set after initialisation, so whatever is found
        // afterwards was caused by UpdateMovedColPrims. A shift of 0.0005 must leave all three
        // signs untouched, while 0.01 must set the primitive's bit, set the body's flag and wake
        // the body.
        b->OverrideActivationState(kPSActivationState_Sleeping);
        b->ClearFlags(PSRigidBody::kPhys_TransformChanged | PSRigidBody::kPhys_PrimsMoved);
        bones[1].mMatrix.SetRow(3, BUVector3(r.move, 0.0f, 0.0f));
        b->UpdateMovedColPrims();
        const uint32_t movedBit = b->GetColModel().GetPrim(0)->uiFlags & PSObjColPrim::kFlag_Moved;
        EXPECT_EQ(movedBit != 0, r.moved);
        EXPECT_EQ((b->GetFlags() & PSRigidBody::kPhys_PrimsMoved) != 0, r.moved);
        EXPECT_EQ(b->GetActivationState() != kPSActivationState_Sleeping, r.moved);
        // This body was not attached to an object, so the test deletes it itself.
        delete b;
    }
}

// A primitive with flag 0x40 reports an environment contact (message 32) while its manifold is
// empty; once the manifold holds the point it is not reported again.
TEST(PSRigidBodyGO, EnvironmentContactReportedOncePerManifold) {
    GLAddLogicClass("BodyMessageProbe", &GLInstanciateBodyMessageProbe);
    test::LogicTestEnv env;
    test::PhysicsTestWorld world;
    GOGameObj* o = env.MakeObject("body", "BodyMessageProbe");
    auto* b = new PSRigidBodyGO;
    ASSERT_TRUE(b->GetColModel().AddSphere(0.5f, BUVector3(0.0f, 0.0f, 0.0f), 1.0f));
    b->GetColModel().GetPrim(0)->uiFlags |= PSColModelBC::kPrimFlag_ReportEnv;
    b->InitMassFromPrimitives();
    o->SetPhysic(b);
    b->ResetTransform();
    BUMatrix m;
    m.SetIdentity();
    // Brings the body's sphere to its world place at the origin before the query, which is called
    // directly here without a world step.
    b->GetColModel().PreCalcData(&m);
    PSQueryManifold manifolds[6];
    PSManifold* list[6];
    for (int i = 0; i < 6; ++i) {
        manifolds[i].pBodyA = b;
        manifolds[i].SetContactBreakingThreshold(0.1f);
        list[i] = &manifolds[i];
    }
    PSEnvColMaterial ground;
    ground.mAttrib.uiCollisionMask = 0x1;
    PSColSphere shape;
    shape.SetRadius(0.5f);
    BUMatrix t;
    t.SetIdentity();
    // The centres are 0.9 apart and the radii add up to 1.0, so the spheres overlap by 0.1.
    t.SetRow(3, BUVector3(0.0f, -0.9f, 0.0f));
    shape.SetTransform(t);
    PSEnvColPrim prim;
    prim.pShape = &shape;
    prim.pMaterial = &ground;
    PSEnvColPrim* prims[1] = {&prim};
    uint32_t bits = 0;
    gBodyMessages.clear();
    ASSERT_TRUE(b->GetColModel().CheckRBEnvCol(nullptr, 0, prims, 1, 0, bits, list));
    // The same query again with the same manifolds: the first call left its point there, so this
    // one must send no second message.
    ASSERT_TRUE(b->GetColModel().CheckRBEnvCol(nullptr, 0, prims, 1, 0, bits, list));
    EXPECT_EQ(manifolds[3].GetNbContactPoints(), 1u) << "the same contact again takes the same slot";
    EXPECT_EQ(gBodyMessages, std::vector<uint32_t>({32u}));
    o->SetPhysic(nullptr);
}

TEST(PSRigidBodyPrim, MembersOfAGroup) {
    test::PhysicsTestWorld world;
    PSPrimGroup group;
    auto* root = new PSRigidBodyPrim(&group, 0);
    auto* arm = new PSRigidBodyPrim(&group, 1);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(root->IsPrimitiveBody());
    EXPECT_NE(root->GetFlags() & PSRigidBody::kPhys_InfiniteMass, 0u) << "a new body starts static";
    EXPECT_TRUE(root->AddChild(arm));
    EXPECT_FALSE(root->AddChild(arm)) << "one parent";
    EXPECT_EQ(arm->GetParent(), root);
    EXPECT_EQ(root->GetChild(0), arm);
    EXPECT_EQ(arm->GetIndex(), 1u);
    // The registered state is read from the group, so setting it on the group changes the answer
    // of its member.
    EXPECT_FALSE(root->IsRigidBodyRegistered());
    group.SetRegistered(true);
    EXPECT_TRUE(root->IsRigidBodyRegistered());
    arm->AddPrimFlags(PSRigidBodyPrim::kPrimFlag_Independent);
    EXPECT_EQ(arm->GetPrimFlags(), PSRigidBodyPrim::kPrimFlag_Independent);
    ASSERT_TRUE(arm->GetColModel().AddBox(BUVector3(1.0f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 2.0f));
    arm->InitMassFromPrimitives();
    arm->AddFlags(PSRigidBody::kPhys_Rotation);
    arm->CalculateInertiaTensor();
    // The half extents give a box of 2 x 1 x 1 with mass 2, so the inertia about x is 2 / 12 x (1
    // + 1), or one third.
    EXPECT_FLOAT_EQ(arm->GetLocalInertia().m[0][0], 2.0f / 12.0f * 2.0f);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(0.0f, 3.0f, 0.0f));
    arm->SetBodyTransform(m);
    // Carries the new body transform over to the collision model, whose bounding sphere then sits
    // at y = 3.
    arm->RigidBodyPrecalcData();
    EXPECT_FLOAT_EQ(arm->GetColModel().GetSphere().center.y, 3.0f);
    arm->Translate(BUVector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(arm->GetPosition().x, 1.0f);
    // Deleted by hand, child before parent, while the group on the stack is still alive.
    delete arm;
    delete root;
}

}  // namespace
