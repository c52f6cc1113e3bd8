// Bodies of objects that leave their parent: the parent's hold (physic flag 0x400000) is
// released, and a child released on the far side of a wall is brought back by the next step's
// anti-tunnelling test.
#include <gtest/gtest.h>

#include "Engine/GameObj/GOGameObj.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

constexpr uint32_t kKeyTestOnLeave = 0x200;

PSRigidBodyGO* CarriedBody(GOGameObj* o) {
    auto* b = new PSRigidBodyGO;
    b->GetColModel().AddBox(BUVector3(0.25f, 0.25f, 0.25f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    PSPhysicParams p;
    p.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    b->SetPhysicParams(&p);
    b->InitMassFromPrimitives();
    o->SetPhysic(b);
    b->ResetTransform();
    b->OverrideActivationState(kPSActivationState_Active);
    return b;
}

BUMatrix PlacedAt(const BUVector3& p) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, p);
    return m;
}

// A two-sided wall across the x axis at x.
tools::ColMapData WallAt(float x) {
    tools::ColMapData d;
    d.materials.push_back(tools::ColMapMaterial{});
    d.tris.push_back(tools::ColMapTri{{{x, -5, -5}, {x, 5, -5}, {x, 5, 5}}, 0, 0x10000});
    d.tris.push_back(tools::ColMapTri{{{x, -5, -5}, {x, 5, 5}, {x, -5, 5}}, 0, 0x10000});
    return d;
}

}  // namespace

TEST(PSOwnerParent, LeaveParentBeyondAWallMovesTheChildBack) {
    struct Row {
        const char* name;
        float wallX;
        uint32_t physicFlags;  // added to the child's body
        float endX;            // where the child's body is after the next step
    };
    const Row rows[] = {
        {"wall crossed, key test asked: moved back", 2.0f, kKeyTestOnLeave, 0.0f},
        {"free way: stays where it was released", 10.0f, kKeyTestOnLeave, 3.0f},
        {"wall crossed, no key test asked: the key position follows", 2.0f, 0, 3.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::LogicTestEnv env;
        tools::RaycastWorld w;
        ASSERT_TRUE(w.LoadMap(WallAt(r.wallX)));
        GOGameObj* parent = env.MakeObject("Carrier", "");
        GOGameObj* child = env.MakeObject("Carried", "");
        child->AddFlags(kGOFlag_Running);
        child->SetPos(PlacedAt(BUVector3(0.0f, 0.5f, 0.0f)), true, true, false);
        parent->AddChild(child);
        PSRigidBodyGO* b = CarriedBody(child);
        b->SetKeyPrimitiveIndex(0);
        b->AddFlags(PSRigidBody::kPhys_FixedOnParent | r.physicFlags);
        w.Physics().Register(static_cast<PSCollidable*>(b), true);
        // The key position of the last step, then the carrier walks through the wall.
        b->SetKeyPosition(BUVector3(0.0f, 0.5f, 0.0f));
        b->SetKeyPositionValid(-1);
        parent->SetPos(PlacedAt(BUVector3(3.0f, 0.0f, 0.0f)), true, true, false);
        ASSERT_NEAR(child->GetWorldPosition().x, 3.0f, 1e-5f);
        child->LeaveParent();
        EXPECT_EQ(child->GetParent(), nullptr);
        EXPECT_EQ(b->GetFlags() & PSRigidBody::kPhys_FixedOnParent, 0u);
        EXPECT_EQ(b->GetFlags() & kKeyTestOnLeave, 0u);
        EXPECT_NEAR(b->GetPosition().x, 3.0f, 1e-5f) << "released where the carrier left it";
        EXPECT_NEAR(b->GetKeyPosition().x, r.endX, 1e-5f) << "the key position follows only a free move";
        w.Physics().Update(1.0f / 60.0f);
        EXPECT_NEAR(b->GetPosition().x, r.endX, 1e-3f);
        child->SetPhysic(nullptr);
    }
}

TEST(PSOwnerParent, UnlinkReleasesEveryChildsBody) {
    test::LogicTestEnv env;
    tools::RaycastWorld w;
    GOGameObj* parent = env.MakeObject("Parent", "");
    GOGameObj* grand = env.MakeObject("Grand", "");
    GOGameObj* a = env.MakeObject("A", "");
    GOGameObj* b = env.MakeObject("B", "");
    grand->AddChild(parent);
    parent->AddChild(a);
    parent->AddChild(b);
    PSRigidBodyGO* bodies[] = {CarriedBody(parent), CarriedBody(a), CarriedBody(b)};
    for (PSRigidBodyGO* body : bodies) body->AddFlags(PSRigidBody::kPhys_FixedOnParent);
    parent->Unlink();
    EXPECT_EQ(parent->GetParent(), nullptr);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);
    const char* names[] = {"parent", "a", "b"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(bodies[i]->GetFlags() & PSRigidBody::kPhys_FixedOnParent, 0u);
    }
    for (GOGameObj* o : {parent, a, b}) o->SetPhysic(nullptr);
}
