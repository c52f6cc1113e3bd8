// Pairs with primitive groups: body-group and group-group manifolds, the dispatch by kinds and
// the primitive ids of group members.
#include <gtest/gtest.h>

#include <vector>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"
#include "PhysicsTestWorld.h"
#include "Support/LogicTestEnv.h"
#include "TestPrimGroupCollidable.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

namespace {

PSRigidBodyGO* FreeBoxAt(test::PhysicsTestWorld& world, const BUVector3& pos) {
    PSRigidBodyGO* b = world.Box(pos, PSPhysicParams(), false);
    b->GetColModel().PreCalcData(&b->GetTransform());
    return b;
}

void MoveBox(PSRigidBodyGO* b, const BUVector3& pos) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pos);
    b->SetBodyTransform(m);
    b->GetColModel().PreCalcData(&b->GetTransform());
}

// The member indices the pair's manifolds hold as second body, in list order.
std::vector<uint32_t> SecondMembers(const PSPair& pair) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < pair.mManifolds.GetCount(); ++i)
        out.push_back(static_cast<const PSRigidBodyPrim*>(pair.mManifolds[i]->pBodyB)->GetIndex());
    return out;
}

// A body between members 0 and 1 touches both; moved away from member 1 it keeps the manifold
// of member 0 only, and member 2 never gets one.
TEST(PSGroupPairs, BodyMovingAwayKeepsOnlyTheOverlappingMembers) {
    test::PhysicsTestWorld world;
    test::TestPrimGroupCollidable group({BUVector3(0, 0, 0), BUVector3(2, 0, 0), BUVector3(6, 0, 0)});
    PSRigidBodyGO* g = FreeBoxAt(world, BUVector3(1.0f, 0.9f, 0.0f));
    PSManifoldMgr& mgr = world.Mgr().GetManifoldMgr();
    PSNarrowPhaseMgr& np = world.Mgr().GetNarrowPhase();
    PSPair pair;
    np.CreateAndUpdateGOGroupManifold(&pair, g, &group.Group(), &mgr);
    EXPECT_EQ(SecondMembers(pair), std::vector<uint32_t>({0u, 1u})) << "touching boxes count";
    for (uint32_t i = 0; i < pair.mManifolds.GetCount(); ++i) EXPECT_EQ(pair.mManifolds[i]->pBodyA, g);
    // Again in place: the same manifolds, none added.
    PSManifold* first = pair.mManifolds[0];
    np.CreateAndUpdateGOGroupManifold(&pair, g, &group.Group(), &mgr);
    EXPECT_EQ(pair.mManifolds.GetCount(), 2u);
    EXPECT_EQ(pair.mManifolds[0], first);
    MoveBox(g, BUVector3(0.2f, 0.9f, 0.0f));
    np.CreateAndUpdateGOGroupManifold(&pair, g, &group.Group(), &mgr);
    EXPECT_EQ(SecondMembers(pair), std::vector<uint32_t>({0u}));
    EXPECT_GT(pair.mManifolds[0]->GetNbContactPoints(), 0u) << "resting on member 0";
    MoveBox(g, BUVector3(0.2f, 5.0f, 0.0f));
    np.CreateAndUpdateGOGroupManifold(&pair, g, &group.Group(), &mgr);
    EXPECT_EQ(pair.mManifolds.GetCount(), 0u);
    pair.Clean();
}

// A body with physic flag 0x8 does not pair with cut-off members; without it, it does.
TEST(PSGroupPairs, CutOffMembersSkippedForEnvironmentPhysicsBodies) {
    struct Row {
        const char* name;
        bool envPhysics;
        std::vector<uint32_t> members;
    } rows[] = {{"plain body", false, {0u, 1u}}, {"flag 0x8", true, {0u}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        test::TestPrimGroupCollidable group({BUVector3(0, 0, 0), BUVector3(2, 0, 0)});
        group.Member(1)->AddPrimFlags(PSRigidBodyPrim::kPrimFlag_CutOff);
        PSRigidBodyGO* g = FreeBoxAt(world, BUVector3(1.0f, 0.9f, 0.0f));
        if (r.envPhysics) g->AddFlags(PSRigidBody::kPhys_EnvPhysics);
        PSPair pair;
        world.Mgr().GetNarrowPhase().CreateAndUpdateGOGroupManifold(&pair, g, &group.Group(),
                                                                    &world.Mgr().GetManifoldMgr());
        EXPECT_EQ(SecondMembers(pair), r.members);
        pair.Clean();
    }
}

// Two groups: one manifold per pair of members whose boxes meet, the first group's member as
// body A; a member moved away loses its manifolds.
TEST(PSGroupPairs, GroupAgainstGroupPairsMeetingMembers) {
    test::PhysicsTestWorld world;
    test::TestPrimGroupCollidable p({BUVector3(0, 0, 0), BUVector3(2, 0, 0)});
    test::TestPrimGroupCollidable q({BUVector3(1, 0.9f, 0), BUVector3(10, 0, 0)});
    PSPair pair;
    PSNarrowPhaseMgr& np = world.Mgr().GetNarrowPhase();
    np.CreateAndUpdateGroupGroupManifold(&pair, &p.Group(), &q.Group(), &world.Mgr().GetManifoldMgr());
    ASSERT_EQ(pair.mManifolds.GetCount(), 2u);
    EXPECT_EQ(pair.mManifolds[0]->pBodyA, p.Member(0));
    EXPECT_EQ(pair.mManifolds[0]->pBodyB, q.Member(0));
    EXPECT_EQ(pair.mManifolds[1]->pBodyA, p.Member(1));
    EXPECT_EQ(pair.mManifolds[1]->pBodyB, q.Member(0));
    p.Place(1, BUVector3(4, 0, 0));
    np.CreateAndUpdateGroupGroupManifold(&pair, &p.Group(), &q.Group(), &world.Mgr().GetManifoldMgr());
    ASSERT_EQ(pair.mManifolds.GetCount(), 1u);
    EXPECT_EQ(pair.mManifolds[0]->pBodyA, p.Member(0));
    EXPECT_GT(pair.mManifolds[0]->GetNbContactPoints(), 0u);
    pair.Clean();
}

// The narrow phase sends a pair of a body and a registered group to the body-group case (a
// group and a body of one owner never pair: the group has an owner of its own here).
TEST(PSGroupPairs, DispatchByKinds) {
    test::LogicTestEnv env;
    test::PhysicsTestWorld world;
    test::TestPrimGroupCollidable group({BUVector3(0, 0, 0), BUVector3(6, 0, 0)});
    group.SetOwner(env.MakeObject("ragdoll", ""));
    world.Mgr().Register(static_cast<PSCollidable*>(&group), true);
    PSRigidBodyGO* g = world.Box(BUVector3(0.0f, 0.95f, 0.0f));
    g->GetColModel().PreCalcData(&g->GetTransform());
    PSOverlappingPairCache& c = world.Mgr().GetBroadPhase().GetPairCache();
    ASSERT_EQ(c.GetCount(), 1u);
    world.Mgr().GetNarrowPhase().DoObjCollisionDetection();
    EXPECT_EQ(SecondMembers(c.GetPair(0)), std::vector<uint32_t>({0u}));
    world.Mgr().Unregister(static_cast<PSCollidable*>(g));
    world.Mgr().Unregister(static_cast<PSCollidable*>(&group));
}

// Member 2 of a group whose owner's own model has five primitives is primitive 7; a body that is
// not a member keeps the part index.
TEST(PSGroupPairs, PrimitiveIdOfAMember) {
    test::LogicTestEnv env;
    test::PhysicsTestWorld world;
    GOGameObj* o = env.MakeObject("ragdoll", "");
    std::vector<uint8_t> d;
    tools::ColVolume v;
    for (int i = 0; i < 5; ++i) tools::AppendColVolume(d, v);
    auto* own = new PSRigidBodyGO;
    ASSERT_NE(own->GetColModel().InitCollisionVolumes(5, d.data(), d.size(), nullptr, 0), 0u);
    ASSERT_EQ(own->GetColModel().GetNbPrim(), 5u);
    o->SetPhysic(own);
    test::TestPrimGroupCollidable group({BUVector3(0, 0, 0), BUVector3(2, 0, 0), BUVector3(4, 0, 0)});
    EXPECT_EQ(PSManifoldMgr::GetPrimitiveId(group.Member(2), 0), 0u) << "no owner: the part";
    group.SetMembersOwner(o);
    EXPECT_EQ(PSManifoldMgr::GetPrimitiveId(group.Member(2), 0), 7u);
    EXPECT_EQ(PSManifoldMgr::GetPrimitiveId(group.Member(0), 3), 5u);
    EXPECT_EQ(PSManifoldMgr::GetPrimitiveId(own, 3), 3u);
    EXPECT_EQ(PSManifoldMgr::GetPrimitiveId(nullptr, 4), 4u);
    o->SetPhysic(nullptr);
}

}  // namespace
