// The physics table's joint, module and ragdoll-joint entries.
#include <gtest/gtest.h>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Constraints/PSConstraintJoints.h"
#include "Engine/Physic/Modules/PSModuleTypes.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace joint_api_tests {

class APIPhysicJoints : public GO3dObjTestWorld {
protected:
    // The engine's physics manager, made by the engine manager of the test world.
    PSPhysicMgr& Physics() { return *gpPhysicMgrPtr; }
};

TEST_F(APIPhysicJoints, ConstraintsAreMadeLimitedAndRemoved) {
    GOGameObj* a = MakeObj(kGOType_GameObj, 0x200);
    GOGameObj* b = MakeObj(kGOType_GameObj, 0x201);
    // This object never gets a body, so it can show both cases: refused as the first object of a
    // joint, accepted as the second.
    GOGameObj* none = MakeObj(kGOType_GameObj, 0x202);
    PSRigidBodyGO* ba = WithBox(a);
    PSRigidBodyGO* bb = WithBox(b);
    // A reference to the manager's own array, so every count and index below sees the joints as
    // they are at that moment.
    BUArray<PSConstraint*>& world = Physics().GetWorldConstraints();
    const GLAPIMatrix3 r;
    const BUVector3 pivot(0, 1, 0);
    EXPECT_EQ(GLAPIPhysic::ConstraintCreateHinge(none->GetHandle(), r, pivot, b->GetHandle(), &r, &pivot, true),
              nullptr)
        << "the first object needs a body";
    void* hinge = GLAPIPhysic::ConstraintCreateHinge(a->GetHandle(), r, pivot, b->GetHandle(), &r, &pivot, true);
    // The second object has no body, so the joint is tied to the static environment body instead.
    // The last argument is false here, and the joint does not appear in the body's own constraint
    // count.
    void* p2p = GLAPIPhysic::ConstraintCreatePointToPoint(a->GetHandle(), pivot, none->GetHandle(), nullptr, false);
    void* cone = GLAPIPhysic::ConstraintCreateCone(a->GetHandle(), r, pivot, b->GetHandle(), r, pivot, true);
    ASSERT_NE(hinge, nullptr);
    ASSERT_NE(p2p, nullptr);
    ASSERT_NE(cone, nullptr);
    // The refused hinge at the top left nothing behind: three joints, in the order they were made.
    ASSERT_EQ(world.GetCount(), 3u);
    EXPECT_EQ(static_cast<PSConstraint*>(p2p)->GetBodyB(), &Physics().GetStaticEnvBody());
    EXPECT_EQ(ba->GetConstraintCount(), 2u) << "the point-to-point joint asked for no references";
    // The hinge and the cone join the two bodies, which stops them colliding with each other until
    // both joints are gone.
    EXPECT_FALSE(ba->ShouldCollideWithOverride(bb));
    GLAPIPhysic::ConstraintHingeSetLimit(hinge, -0.5f, 0.5f);
    EXPECT_EQ(static_cast<PSConstraintHinge*>(hinge)->GetLowerLimit(), -0.5f);
    GLAPIPhysic::ConstraintSetDrawInfo(hinge, true, 2.0f);
    EXPECT_EQ(static_cast<PSConstraint*>(hinge)->GetDrawFlag(), 1u);
    GLAPIPhysic::ConstraintConeSetLimit(cone, 0.3f, 0.4f, 0.5f);
    // The middle one goes: first, last remain.
    GLAPIPhysic::ConstraintRemove(p2p);
    ASSERT_EQ(world.GetCount(), 2u);
    EXPECT_EQ(world[0], hinge);
    EXPECT_EQ(world[1], cone);
    // Null is accepted and changes nothing, so a caller may pass on the result of a failed
    // creation.
    GLAPIPhysic::ConstraintRemove(nullptr);
    GLAPIPhysic::ConstraintRemove(hinge);
    GLAPIPhysic::ConstraintRemove(cone);
    EXPECT_EQ(world.GetCount(), 0u);
    // Removal also takes the joint out of the body's own list, and with the last one gone the pair
    // may collide again.
    EXPECT_EQ(ba->GetConstraintCount(), 0u);
    EXPECT_TRUE(ba->ShouldCollideWithOverride(bb));
}

TEST_F(APIPhysicJoints, ModulesByHandle) {
    GOGameObj* bare = MakeObj(kGOType_GameObj, 0x210);
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x211);
    PSRigidBodyGO* b = WithBox(o);
    // A creation that fails answers 0, which is therefore never a usable handle: here once for an
    // object without a body and once for a type the table does not accept.
    EXPECT_EQ(GLAPIPhysic::ModuleCreate(bare->GetHandle(), nullptr, kPSModule_Wave), 0u);
    EXPECT_EQ(GLAPIPhysic::ModuleCreate(o->GetHandle(), nullptr, PSModuleTypes_e(11)), 0u);
    const uint32_t h = GLAPIPhysic::ModuleCreate(o->GetHandle(), nullptr, kPSModule_GroundGrip);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(b->GetModuleCount(), 1u);
    // Body and module are both given context 2; the module is then the one found in list 1 of the
    // body.
    b->SetContext(2);
    EXPECT_EQ(GLAPIPhysic::ModuleSetContext(h, 2), 1u);
    EXPECT_EQ(b->GetModuleList(1), PSModule::FromHandle(h));
    PSGroundGripParams p;
    p.fBrakingLimit = 7.0f;
    GLAPIPhysic::ModuleSetParams(h, &p);
    // A fresh record, so the 7 can only come from the module and not from the one that was sent.
    PSGroundGripParams out;
    GLAPIPhysic::ModuleGetParams(h, &out);
    EXPECT_EQ(out.fBrakingLimit, 7.0f);
    // Starts away from zero, because action 1 of this module sets the vector to zero and that is
    // how the test sees that it ran.
    BUVector3 motion(1, 1, 1);
    GLAPIPhysic::ModuleDoActionOnAll(o->GetHandle(), nullptr, 1, &motion);
    EXPECT_EQ(motion, BUVector3(0, 0, 0));
    // By handle the entry passes the module's own answer on.
    struct ActionCase {
        uint32_t module, action;
        bool withData;
        uint32_t answer;
    };
    // Only action 1 with a vector answers 1. Without the vector, with action 2, or with the
    // handles 0 and 0xFFFFFFFF, nothing is done and the answer is 0.
    const ActionCase actions[] = {
        {h, 1, true, 1}, {h, 1, false, 0}, {h, 2, true, 0}, {0, 1, true, 0}, {0xFFFFFFFFu, 1, true, 0}};
    for (const ActionCase& c : actions) {
        BUVector3 out(1, 1, 1);
        EXPECT_EQ(GLAPIPhysic::ModuleDoAction(c.module, c.action, c.withData ? &out : nullptr), c.answer)
            << "module " << c.module << " action " << c.action;
        // The answer and the effect must agree: the vector is zeroed exactly when the call says 1.
        // In the row without data the vector is not passed at all, so it keeps its ones.
        EXPECT_EQ(out == BUVector3(0, 0, 0), c.answer == 1u);
    }
    GLAPIPhysic::ModuleSetPriority(h, 3);
    EXPECT_EQ(PSModule::FromHandle(h)->GetPriority(), 3u);
    // The kill takes the module off the body, and from here on its handle resolves to nothing, so
    // later calls answer 0 and leave their data alone.
    GLAPIPhysic::ModuleKill(h);
    EXPECT_EQ(b->GetModuleCount(), 0u);
    EXPECT_EQ(GLAPIPhysic::ModuleSetContext(h, 2), 0u) << "a stale handle names nothing";
    BUVector3 untouched(1, 1, 1);
    EXPECT_EQ(GLAPIPhysic::ModuleDoAction(h, 1, &untouched), 0u);
    EXPECT_EQ(untouched, BUVector3(1, 1, 1));
    // Killing the same handle a second time has to be harmless.
    GLAPIPhysic::ModuleKill(h);
}

TEST_F(APIPhysicJoints, RagdollConstraintSwitch) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x220);
    WithBox(o);  // one own primitive: parts are numbered from 1
    ASSERT_TRUE(PSRigidBodyPrim::StaticInit());
    auto* group = new PSPrimGroup;
    auto* root = new PSRigidBodyPrim(group, 0);
    auto* arm = new PSRigidBodyPrim(group, 1);
    auto* hand = new PSRigidBodyPrim(group, 2);
    ASSERT_TRUE(group->AddMember(root) && group->AddMember(arm) && group->AddMember(hand));
    // A chain: root holds arm, arm holds hand. After the one own primitive they are parts 1, 2 and
    // 3.
    ASSERT_TRUE(root->AddChild(arm) && arm->AddChild(hand));
    o->SetPrimGroup(group);
    BUArray<PSConstraint*>& world = Physics().GetWorldConstraints();
    // The joint is put into the manager's list by hand, since no table entry here makes joints
    // between parts.
    ASSERT_TRUE(world.SetCount(1));
    world[0] = new PSConstraintPointToPoint(arm, root, BUVector3(0, 0, 0), BUVector3(0, 0, 0));
    EXPECT_FALSE(GLAPIPhysic::RagdollSetConstraintActive(o->GetHandle(), nullptr, 0, 1, false)) << "own primitive";
    // Arm and hand are parent and child but have no constraint between them, so there is nothing
    // to switch.
    EXPECT_FALSE(GLAPIPhysic::RagdollSetConstraintActive(o->GetHandle(), nullptr, 2, 3, false)) << "no joint";
    // Parts 1 and 2 are root and arm. Switching their joint off frees everything below it: arm and
    // hand become independent, while the root on the other side does not.
    EXPECT_TRUE(GLAPIPhysic::RagdollSetConstraintActive(o->GetHandle(), nullptr, 1, 2, false));
    EXPECT_EQ(world[0]->GetEnabled(), 0u);
    EXPECT_NE(arm->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_Independent, 0u);
    EXPECT_NE(hand->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_Independent, 0u);
    EXPECT_EQ(root->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_Independent, 0u);
    // The parts are named the other way round and the same joint is found; switching it on takes
    // the independent mark off the hand again.
    EXPECT_TRUE(GLAPIPhysic::RagdollSetConstraintActive(o->GetHandle(), nullptr, 2, 1, true)) << "either order";
    EXPECT_EQ(world[0]->GetEnabled(), 1u);
    EXPECT_EQ(hand->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_Independent, 0u);
    GLAPIPhysic::RagdollActivate(o->GetHandle(), nullptr, true, 1.0f, 0);
    // The object lets go of the group first, otherwise it would keep a pointer to the deleted one.
    o->SetPrimGroup(nullptr);
    delete group;  // its members, and with them their joint
    EXPECT_EQ(world.GetCount(), 0u);
}

}  // namespace joint_api_tests
