// World registration: collidables, collision maps and their tree, the sphere query, PlaneSpace,
// the anti-tunnelling answer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "PhysicsTestWorld.h"
#include "Support/LogicTestEnv.h"

namespace {

// Box has already registered both bodies, so the explicit call is the second one for a.
// Registering and unregistering must both tolerate repeats: the counts stay at two bodies and 2 *
// 6 = 12 manifolds, then drop once to one body and six manifolds.
TEST(PSRegistration, DoubleRegisterListsOnce) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* a = world.Box(BUVector3(0.0f, 0.0f, 0.0f));
    PSRigidBodyGO* b = world.Box(BUVector3(3.0f, 0.0f, 0.0f));
    PSPhysicMgr& mgr = world.Mgr();
    mgr.Register(static_cast<PSCollidable*>(a), true);
    EXPECT_EQ(mgr.GetRegisteredCollidables().GetCount(), 2u);
    EXPECT_NE(a->GetBroadPhaseHandle(), nullptr);
    // Index 5 is the last of the six environment manifolds, so a partly filled set would show
    // here.
    EXPECT_NE(a->GetEnvManifold(5), nullptr);
    EXPECT_EQ(mgr.GetManifoldMgr().GetManifoldCount(), 12u) << "six environment manifolds per body";
    EXPECT_EQ(mgr.GetBroadPhase().GetHandleCount(), 2u);
    mgr.Unregister(static_cast<PSCollidable*>(a));
    mgr.Unregister(static_cast<PSCollidable*>(a));
    EXPECT_EQ(mgr.GetRegisteredCollidables().GetCount(), 1u);
    EXPECT_EQ(mgr.GetRegisteredCollidables()[0], static_cast<PSCollidable*>(b));
    EXPECT_FALSE(a->IsRegistered());
    EXPECT_EQ(a->GetBroadPhaseHandle(), nullptr);
    EXPECT_EQ(a->GetEnvManifold(0), nullptr);
    EXPECT_EQ(mgr.GetManifoldMgr().GetManifoldCount(), 6u);
    EXPECT_EQ(a->GetEntityFlagsCopy() & PSCollidable::kEntity_Registered, 0u);
}

// A body with an empty collision model has nothing to put into the broad phase and gets no
// environment manifolds, yet it still counts as registered and takes part in the frame.
TEST(PSRegistration, BodyWithoutPrimitiveHasNoHandleButSteps) {
    test::PhysicsTestWorld world;
    auto* b = new PSRigidBodyGO;
    world.Mgr().Register(static_cast<PSCollidable*>(b), true);
    EXPECT_TRUE(b->IsRegistered());
    EXPECT_EQ(b->GetBroadPhaseHandle(), nullptr);
    EXPECT_EQ(b->GetEnvManifold(0), nullptr);
    // Builds the per-frame list without running a step, so the body's place in it can be checked
    // alone. FreeInternalArrays below is its counterpart.
    world.Mgr().SetupInternalArrays();
    EXPECT_EQ(world.Mgr().GetFrameCollidables().GetCount(), 1u);
    world.Mgr().FreeInternalArrays(false);
    delete b;
}

TEST(PSRegistration, DestroyedCollidableLeavesTheWorld) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* a = world.Box(BUVector3(0.0f, 0.0f, 0.0f));
    world.Box(BUVector3(3.0f, 0.0f, 0.0f));
    // The step fills the frame list, which keeps its entries after Update returns. Deleting a body
    // must therefore remove it from that list as well as from the registered one, or a dangling
    // pointer would remain.
    world.Mgr().Update(1.0f / 60.0f);
    ASSERT_EQ(world.Mgr().GetFrameCollidables().GetCount(), 2u);
    world.Delete(a);
    EXPECT_EQ(world.Mgr().GetRegisteredCollidables().GetCount(), 1u);
    EXPECT_EQ(world.Mgr().GetFrameCollidables().GetCount(), 1u);
    EXPECT_EQ(world.Mgr().GetBroadPhase().GetHandleCount(), 1u);
    world.Mgr().Update(1.0f / 60.0f);
    // The world still steps with the remaining body, and 1/60 of a second makes one sub-step.
    EXPECT_EQ(world.Mgr().GetLastSubSteps(), 1u);
}

TEST(PSRegistration, PlaneSpace) {
    struct Row {
        const char* name;
        BUVector3 n, p, q;
    };
    // In each row q is the cross product of n and p: for z, (0, 0, 1) x (0, -1, 0) = (1, 0, 0).
    // The rows pin down the signs as well as the axes, which the perpendicularity checks further
    // down cannot do.
    const Row rows[] = {
        {"z", BUVector3(0, 0, 1), BUVector3(0, -1, 0), BUVector3(1, 0, 0)},
        {"x", BUVector3(1, 0, 0), BUVector3(0, 1, 0), BUVector3(0, 0, 1)},
        {"y", BUVector3(0, 1, 0), BUVector3(-1, 0, 0), BUVector3(0, 0, 1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BUVector3 p, q;
        PSPhysicMgr::PlaneSpace(r.n, p, q);
        EXPECT_FLOAT_EQ(p.x, r.p.x);
        EXPECT_FLOAT_EQ(p.y, r.p.y);
        EXPECT_FLOAT_EQ(p.z, r.p.z);
        EXPECT_FLOAT_EQ(q.x, r.q.x);
        EXPECT_FLOAT_EQ(q.y, r.q.y);
        EXPECT_FLOAT_EQ(q.z, r.q.z);
    }
    // Any unit normal: p, q and n are perpendicular unit vectors.
    BUVector3 n(0.3f, -0.5f, 0.81f);
    // The squares add up to 0.9961, so the vector is slightly short of unit length. PlaneSpace
    // gets a unit normal, on which the length checks to 1e-6 rest.
    n.Normalize();
    BUVector3 p, q;
    PSPhysicMgr::PlaneSpace(n, p, q);
    EXPECT_NEAR(p.Dot(n), 0.0f, 1e-6f);
    EXPECT_NEAR(q.Dot(n), 0.0f, 1e-6f);
    EXPECT_NEAR(p.Dot(q), 0.0f, 1e-6f);
    EXPECT_NEAR(p.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(q.Length(), 1.0f, 1e-6f);
}

TEST(PSRegistration, UnregisteringAMapThatWasNeverRegisteredIsHarmless) {
    test::PhysicsTestWorld world;
    PSCollisionMap registered(1), stray(2);
    registered.vRootHalfExtents = BUVector3(10.0f, 10.0f, 10.0f);
    world.Mgr().Register(&registered);
    world.Mgr().Unregister(&stray);
    EXPECT_EQ(world.Mgr().GetMapLeafCount(), 1u);
    EXPECT_EQ(world.Mgr().GetCollisionMaps(), &registered);
    // The removal is counted even though the stray map was in neither the list nor the tree. The
    // environment references behave the same way: the two Unregister calls give two removals at
    // the end.
    EXPECT_EQ(world.Mgr().GetMapRemovalCount(), 1u);
    world.Mgr().Unregister(&registered);
    EXPECT_EQ(world.Mgr().GetMapLeafCount(), 0u);
    EXPECT_EQ(world.Mgr().GetCollisionMaps(), nullptr);
    EXPECT_EQ(registered.mpMapTreeNode, nullptr);
    EXPECT_EQ(world.Mgr().GetManifoldMgr().GetEnvRefRemovals(), 2u);
}

TEST(PSRegistration, SphereQueryFindsEveryMapOfADeepTree) {
    test::PhysicsTestWorld world;
    // Maps along a line, each nested so that every insert goes down one side: a tree far deeper
    // than 64 nodes.
    constexpr int kMaps = 200;
    std::vector<std::unique_ptr<PSCollisionMap>> maps;
    for (int i = 0; i < kMaps; ++i) {
        maps.push_back(std::make_unique<PSCollisionMap>(uint32_t(i)));
        // Map i reaches from x = -1 to x = 2i + 1 and so encloses all maps before it: map 2 has
        // its centre at 2 and half extents of 3, which gives -1 to 5. Each one also contains the
        // query sphere at the origin, so no leaf may be skipped.
        const float h = 1.0f + float(i);
        maps.back()->vRootCentre = BUVector3(float(i), 0.0f, 0.0f);
        maps.back()->vRootHalfExtents = BUVector3(h, h, h);
        world.Mgr().Register(maps.back().get());
    }
    ASSERT_EQ(world.Mgr().GetMapLeafCount(), uint32_t(kMaps));
    PSGetPrimInSphere q;
    q.sphere = BUSphere(BUVector3(0.0f, 0.0f, 0.0f), 0.5f);
    // The outputs start at 9 so that a sum of zero proves the query wrote them.
    uint32_t t = 9, p = 9, n = 9;
    world.Mgr().GetPrimitivesInSphere(q, 0, t, p, n);
    EXPECT_EQ(t + p + n, 0u);
    // Exactly one visit per map: a walk that drops nodes gives 0 somewhere, one that repeats them
    // gives 2. The maps hold no primitives, so the visit count is the only trace the query leaves.
    for (int i = 0; i < kMaps; ++i) EXPECT_EQ(maps[i]->GetSphereQueryCount(), 1u) << "map " << i;
    // The maps are freed before the world is, so each must be out of the tree and the list by
    // then.
    for (auto& m : maps) world.Mgr().Unregister(m.get());
    EXPECT_EQ(world.Mgr().GetMapTree().GetRoot(), nullptr);
    // No map: three zeros.
    t = p = n = 9;
    world.Mgr().GetPrimitivesInSphere(q, 0, t, p, n);
    EXPECT_EQ(t + p + n, 0u);
}

// A logic that records message 125 and marks it handled when told to.
class KeyHitLogic : public BaseObject {
public:
    explicit KeyHitLogic(void* paramData) : BaseObject(0, paramData, false) {}
    // The return value and ucHandled are separate answers: 1 says the message was known, while
    // ucHandled decides whether the physics manager leaves the body as it is. The hit is copied
    // because the message only points to it.
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message != kMsg_KeyPhysicsHit) return 0;
        auto* msg = static_cast<KeyPhysicsHit_MsgData*>(data);
        Hits().push_back(*msg->pHit);
        if (Handle()) msg->ucHandled = 1;
        return 1;
    }
    // Hits and Handle are static because the logic instance is made by its factory, out of the
    // test's reach. They outlive a row, so each row resets both.
    static std::vector<PSRayIntersectionOut>& Hits() {
        static std::vector<PSRayIntersectionOut> s;
        return s;
    }
    static bool& Handle() {
        static bool s = false;
        return s;
    }
};
// Provides GLInstanciateKeyHitLogic, the function the test registers under the class name.
GL_LOGIC_FACTORY(KeyHitLogic)

TEST(PSRegistration, KeyPhysicsHitMessage) {
    // A static local runs its initialiser once per process, so a repeated test does not add the
    // class again. It has to come before MakeObject, which looks the logic up by name.
    static bool sRegistered = GLAddLogicClass("KeyHitLogic", &GLInstanciateKeyHitLogic);
    (void)sRegistered;
    struct Row {
        const char* name;
        bool handled;
        BUVector3 expectPos;
        BUVector3 expectVel;
    };
    // When unhandled, the movement is taken back: 5 - (-0.25) = 5.25. The velocity (1, -4, 0)
    // loses its part along the normal (0, 1, 0), which is -4, and keeps the sliding part (1, 0,
    // 0).
    const Row rows[] = {
        {"handled keeps position and velocity", true, BUVector3(0, 5, 0), BUVector3(1, -4, 0)},
        {"unhandled moves back and drops the velocity into the surface", false, BUVector3(0, 5.25f, 0),
         BUVector3(1, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::LogicTestEnv env;
        test::PhysicsTestWorld world;
        GOGameObj* obj = env.MakeObject("keyobj", "KeyHitLogic");
        ASSERT_NE(obj, nullptr);
        ASSERT_NE(obj->GetLogicInstance(), nullptr);
        PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 5.0f, 0.0f), PSPhysicParams(), false);
        // The owner is the link from the body to the logic; the message reaches KeyHitLogic
        // through it.
        b->SetRigidBodyOwner(obj);
        b->SetLinearVelocity(BUVector3(1.0f, -4.0f, 0.0f));
        KeyHitLogic::Hits().clear();
        KeyHitLogic::Handle() = r.handled;
        PSRayIntersectOut hit;
        hit.vPoint = BUVector3(0.0f, 4.75f, 0.0f);
        hit.vNormal = BUVector3(0.0f, 1.0f, 0.0f);
        hit.iMaterial = 3;
        hit.fFraction = 0.5f;
        world.Mgr().HandleKeyPhysicsHit(b, 1, BUVector3(0.0f, -0.25f, 0.0f), hit);
        ASSERT_EQ(KeyHitLogic::Hits().size(), 1u);
        // The logic receives a PSRayIntersectionOut, not the PSRayIntersectOut passed in. The
        // manager fills a new record with tag, size and the result argument, and copies the
        // material and point over.
        const PSRayIntersectionOut& rec = KeyHitLogic::Hits()[0];
        EXPECT_EQ(rec.uiTag, 0x4E3F0004u);
        EXPECT_EQ(rec.uiSize, 72u);
        EXPECT_EQ(rec.iResult, 1);
        EXPECT_EQ(rec.iMaterial, 3);
        EXPECT_FLOAT_EQ(rec.vPoint.y, 4.75f);
        EXPECT_EQ(b->GetPosition(), r.expectPos);
        EXPECT_EQ(b->GetLinearVelocity(), r.expectVel);
        b->SetRigidBodyOwner(nullptr);
        // A zero result sends nothing.
        world.Mgr().HandleKeyPhysicsHit(b, 0, BUVector3(0.0f, -0.25f, 0.0f), hit);
        EXPECT_EQ(KeyHitLogic::Hits().size(), 1u);
    }
}

}  // namespace
