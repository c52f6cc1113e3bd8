// A floor material's collision switched off at run time reaches the bodies that asked for
// collision-map changes: the world's next step wakes them and drops their old contacts.
#include <gtest/gtest.h>

#include "Engine/Physic/PSCollisionMap.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"

TEST(PSMaterialChange, SwitchedOffFloorDropsOnlyTheBodiesThatAsked) {
    tools::RaycastWorld w;
    ASSERT_TRUE(w.LoadFixture("flat"));
    PSPhysicParams p;
    p.fDeactivationTime = 0.25f;
    struct Crate {
        const char* name;
        bool asks;  // entity flag 0x10
        PSRigidBodyGO* body;
    } crates[] = {{"with flag 0x10", true, nullptr}, {"without it", false, nullptr}};
    float x = -1.0f;
    for (Crate& c : crates) {
        c.body = w.Box(BUVector3(x, 0.5f, 0.0f));
        c.body->SetPhysicParams(&p);
        c.body->OverrideActivationState(kPSActivationState_Active);
        if (c.asks) static_cast<PSCollidable*>(c.body)->AddEntityFlags(PSCollidable::kEntity_MapChanges);
        x += 2.0f;
    }
    const float dt = 1.0f / 60.0f;
    for (int f = 0; f < 60; ++f) w.Physics().Update(dt);
    for (const Crate& c : crates) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.body->GetActivationState(), kPSActivationState_Sleeping);
        EXPECT_NEAR(c.body->GetPosition().y, 0.5f, 0.01f);
    }
    // What the facade's ColMaterialAddFlags(env, 0, 0x10000) does.
    PSCollisionMap* map = w.Map();
    map->ColMaterialSetFlags(0, map->GetMaterial(0)->mAttrib.uiFlags | PSEnvColMaterial::kFlag_NoCollision);
    EXPECT_NE(w.Physics().GetFlags() & 0x8u, 0u);
    w.Physics().Update(dt);
    EXPECT_EQ(w.Physics().GetFlags() & 0x1Cu, 0u) << "cleared after the collision detection";
    EXPECT_EQ(w.Physics().GetPendingCollisionMask(), 0u);
    for (int f = 0; f < 59; ++f) w.Physics().Update(dt);
    EXPECT_LT(crates[0].body->GetPosition().y, 0.0f) << "woken, falls through the floor";
    EXPECT_EQ(crates[1].body->GetActivationState(), kPSActivationState_Sleeping) << "never asked";
    EXPECT_NEAR(crates[1].body->GetPosition().y, 0.5f, 0.01f);
}
