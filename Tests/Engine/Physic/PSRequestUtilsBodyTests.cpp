// Request utilities on bodies: the anti-tunnelling test's short-move rule, the quick velocity's
// wake threshold, and primitive flags spreading the mass over the remaining primitives.
#include <gtest/gtest.h>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

namespace {

// A free body with one sphere of radius 0.5 as its key primitive.
PSRigidBodyGO* KeySphere() {
    // The static setup comes before the first body is made, here and in the mass test below.
    EXPECT_TRUE(PSRigidBodyGO::StaticInit());
    auto* b = new PSRigidBodyGO;
    EXPECT_TRUE(b->GetColModel().AddSphere(0.5f, BUVector3(0, 0, 0), 1.0f));
    PSObjColPrim* p = b->GetColModel().GetPrim(0);
    // The flags are written straight into the primitive, so the model does not notice the change.
    // CalculateBitFields must follow to bring its combined bits up to date.
    p->uiFlags |= PSObjColPrim::kFlag_Active;
    p->uiEnvColFlags = 0xFFFFFFFFu;
    b->GetColModel().CalculateBitFields();
    // The body is given a pointer, so the parameters are static and stay alive after this function
    // returns.
    static PSPhysicParams params;
    b->SetPhysicParams(&params);
    b->InitMassFromPrimitives();
    b->ResetTransform();
    b->RigidBodyPrecalcData();
    // Chooses the sphere as the primitive that TestKeyPhysics works with.
    b->SetKeyPrimitiveIndex(0);
    return b;
}

}  // namespace

// A move of 0.1 is short for a sphere of inner radius 0.5, so it is normally skipped. The rows
// show the two exceptions: a deepest collision somewhere between -0.03 and -0.04 or beyond, and
// the body flag.
TEST(PSRequestUtilsBody, ShortKeyMovesAreSkippedUnlessSinkingOrFlagged) {
    tools::RaycastWorld w;
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{});
    // A wall at x = 0.05 facing the origin.
    d.tris.push_back(tools::ColMapTri{{{0.05f, -5, -5}, {0.05f, -5, 5}, {0.05f, 5, 5}}, 0, 0});
    d.tris.push_back(tools::ColMapTri{{{0.05f, -5, -5}, {0.05f, 5, 5}, {0.05f, 5, -5}}, 0, 0});
    ASSERT_TRUE(w.LoadMap(d));
    PSRigidBodyGO* b = KeySphere();
    ASSERT_NEAR(b->GetColModel().GetPrim(0)->GetShape()->GetInnerRadius(), 0.5f, 1e-6f);
    struct Row {
        const char* name;
        float depth;
        bool flag;
        int32_t expected;
    } rows[] = {
        {"plain short move", 0.0f, false, 0},
        {"shallow contact", -0.03f, false, 0},
        {"sinking", -0.04f, false, 1},
        {"flag 0x100", 0.0f, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        b->SetDeepestCollision(r.depth);
        // All rows use the same body, so the flag is cleared explicitly when a row does not want
        // it.
        if (r.flag) b->AddFlags(PSRigidBody::kPhys_KeyBelowThreshold);
        else b->ClearFlags(PSRigidBody::kPhys_KeyBelowThreshold);
        BUVector3 movement;
        PSRayIntersectOut hit;
        // The centre moves from 0 to 0.1 and meets the wall at 0.05, so the fraction is 0.05 / 0.1
        // = 0.5. It is measured along the path of the centre, not from the sphere's surface, which
        // already reaches through the wall.
        BUVector3 to(0.1f, 0, 0);
        EXPECT_EQ(PSRequestUtils::TestKeyPhysics(b, false, true, movement, hit, BUVector3(0, 0, 0), &to), r.expected);
        // The movement is filled in even when the test is skipped; the hit is read only when the
        // result is 1.
        EXPECT_NEAR(movement.x, 0.1f, 1e-6f);
        if (r.expected) EXPECT_NEAR(hit.fFraction, 0.5f, 1e-4f);
    }
    // Without skipping, the short move is tested too.
    b->SetDeepestCollision(0.0f);
    b->ClearFlags(PSRigidBody::kPhys_KeyBelowThreshold);
    BUVector3 movement;
    PSRayIntersectOut hit;
    BUVector3 to(0.1f, 0, 0);
    // Same depth and flag as the first row, which gave 0. Only the third argument differs, so it
    // alone switches the short-move rule off.
    EXPECT_EQ(PSRequestUtils::TestKeyPhysics(b, false, false, movement, hit, BUVector3(0, 0, 0), &to), 1);
    delete b;
}

// The velocity is stored in both cases. Only waking depends on the speed, with the limit between
// 0.005 and 0.02.
TEST(PSRequestUtilsBody, QuickLinearVelocityWakesOnlyAboveTheThreshold) {
    PSRigidBodyGO* b = KeySphere();
    // Forces the state, so that the body sleeps no matter what its setup did.
    b->OverrideActivationState(kPSActivationState_Sleeping);
    PSRequestUtils::QuickSetLinearVelocity(b, BUVector3(0.005f, 0, 0));
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 0.005f);
    EXPECT_EQ(b->GetBodyActivationState(), kPSActivationState_Sleeping);
    PSRequestUtils::QuickSetLinearVelocity(b, BUVector3(0.02f, 0, 0));
    EXPECT_EQ(b->GetBodyActivationState(), kPSActivationState_Active);
    EXPECT_EQ(PSRequestUtils::QuickGetMass(b), 1.0f);
    delete b;
}

class PSRequestUtilsObj : public GO3dObjTestWorld {};

TEST_F(PSRequestUtilsObj, RemovingThePrimitiveActiveFlagSpreadsTheMassOverTheRest) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0, BUVector3(0, 0, 0));
    ASSERT_TRUE(PSRigidBodyGO::StaticInit());
    auto* b = new PSRigidBodyGO;
    o->SetPhysic(b);
    std::vector<uint8_t> d;
    for (float x : {-1.0f, 0.0f, 1.0f}) {
        tools::ColVolume box;
        // Element 12 of the 4x4 matrix is the x translation, so the three boxes sit side by side
        // at -1, 0 and 1.
        box.local[12] = x;
        tools::AppendColVolume(d, box);
    }
    // The return value is the number of bytes read, so equality with the buffer size shows that
    // all three volumes were used.
    ASSERT_EQ(b->GetColModel().InitCollisionVolumes(3, d.data(), d.size(), nullptr, 0), d.size());
    static PSPhysicParams params;
    b->SetPhysicParams(&params);
    b->InitMassFromPrimitives();
    // The boxes have equal size, so a total of 3 gives each of them 1.
    b->DistributeMassOverPrimitives(3.0f);
    b->ResetTransform();
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(b->GetColModel().GetPrim(i)->fMass, 1.0f, 1e-5f);
    // The total of 3 is kept: with primitive 1 inactive the other two get 3 / 2 = 1.5 each, and
    // switching it on again brings all three back to 1. The result tells whether a flag really
    // changed.
    EXPECT_TRUE(PSRequestUtils::RemovePrimFlags(o, 1, PSObjColPrim::kFlag_Active));
    EXPECT_NEAR(b->GetColModel().GetPrim(0)->fMass, 1.5f, 1e-5f);
    EXPECT_NEAR(b->GetColModel().GetPrim(2)->fMass, 1.5f, 1e-5f);
    EXPECT_FALSE(PSRequestUtils::RemovePrimFlags(o, 1, PSObjColPrim::kFlag_Active)) << "already inactive";
    EXPECT_FALSE(PSRequestUtils::AddPrimFlags(o, 0, PSObjColPrim::kFlag_Active)) << "already active: no change";
    EXPECT_TRUE(PSRequestUtils::AddPrimFlags(o, 1, PSObjColPrim::kFlag_Active));
    EXPECT_NEAR(b->GetColModel().GetPrim(1)->fMass, 1.0f, 1e-5f);
    // Valid indices are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(PSRequestUtils::GetColPrim(o, 3), nullptr) << "out of range";
    EXPECT_EQ(PSRequestUtils::GetColPrimPhys(o, 2), b);
}
