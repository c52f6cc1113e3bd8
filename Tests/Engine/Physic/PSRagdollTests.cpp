// Primitive groups as ragdolls: stretched joints and blocked rays cut members off, members
// collide with one another, DeletePrims empties the group.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Physic/Constraints/PSConstraintJoints.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSConstraintSolver.h"
#include "PhysicsTestWorld.h"
#include "TestPrimGroupCollidable.h"

namespace ragdoll_tests {

// The frame has no rotation. The pivot goes into row 3, the translation row, in the local space of
// the member the joint end belongs to.
BUMatrix At(const BUVector3& pivot) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pivot);
    return m;
}

// Enters a joint in the world the way the tests need it: one slot in the world's constraint list
// and one reference on each of its two bodies. MembersCollideUnlessJoined depends on this link,
// since two joined members must get no manifold. The joint comes back with its own type so that
// calls can be nested around new.
template <class J>
J* Join(test::PhysicsTestWorld& w, J* j) {
    BUArray<PSConstraint*>& cs = w.Mgr().GetWorldConstraints();
    // The count is read before the array grows because the old count is the index of the new slot:
    // with two constraints listed, the array grows to three and the joint goes into cs[2].
    const uint32_t n = cs.GetCount();
    EXPECT_TRUE(cs.SetCount(n + 1));
    cs[n] = j;
    j->GetBodyA()->AddConstraintReference(j);
    j->GetBodyB()->AddConstraintReference(j);
    return j;
}

// A chain of three members hanging down: 0 the root, 1 its child, 2 the grandchild.
struct Chain {
    test::PhysicsTestWorld world;
    // Neighbours are 1.2 apart, so joint pivots 0.6 below a parent and 0.6 above its child meet in
    // the middle.
    test::TestPrimGroupCollidable group{{BUVector3(0.0f, 0.0f, 0.0f), BUVector3(0.0f, -1.2f, 0.0f),
                                         BUVector3(0.0f, -2.4f, 0.0f)}};
    std::vector<std::pair<BUVector3, BUVector3>> rays;
    bool block = false;

    Chain() {
        EXPECT_TRUE(group.Member(0)->AddChild(group.Member(1)));
        EXPECT_TRUE(group.Member(1)->AddChild(group.Member(2)));
        group.Group().SetRootIndex(0);
        // The callback reaches the chain through the user pointer, which is this object's address,
        // so a Chain must stay where it was built. Each ray is logged before the answer is given,
        // which lets the tests count the rays that were blocked as well as those that were free.
        group.Group().SetRayTest(
            [](void* user, PSPrimGroup&, const BUVector3& a, const BUVector3& b, uint32_t) {
                auto* c = static_cast<Chain*>(user);
                c->rays.push_back({a, b});
                // True means the line of sight is blocked, which cuts the child off; false leaves
                // it attached or brings it back.
                return c->block;
            },
            this);
    }
    uint16_t Flags(uint32_t i) { return group.Member(i)->GetPrimFlags(); }
};

// Each row runs three passes over a new chain: the first launches the rays, the second looks at
// the joint with all rays blocked, the third frees the rays with the joint disabled. The 0.039 and
// 0.041 rows enclose the stretch limit from both sides, while a point to point joint holds even at
// 0.5.
TEST(PSRagdoll, StretchedJointsCutTheChildSubtree) {
    struct Row {
        const char* name;
        int kind;  // 0 hinge, 1 cone, 2 point to point
        float gap;
        bool cut;
    };
    const Row rows[] = {
        {"hinge 0.039 intact", 0, 0.039f, false}, {"hinge 0.041 cut", 0, 0.041f, true},
        {"cone 0.041 cut", 1, 0.041f, true},      {"point to point never cuts", 2, 0.5f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Chain c;
        PSRigidBodyPrim* child = c.group.Member(1);
        PSRigidBodyPrim* parent = c.group.Member(0);
        // The child's pivot lies at y = -1.2 + 0.6 = -0.6 in the world and the parent's at -0.6 -
        // gap, so the distance between the two pivots is exactly the gap.
        const BUVector3 onChild(0.0f, 0.6f, 0.0f), onParent(0.0f, -0.6f - r.gap, 0.0f);
        PSConstraint* j = nullptr;
        if (r.kind == 0)
            j = Join(c.world, new PSConstraintHinge(child, parent, At(onChild), At(onParent), false));
        else if (r.kind == 1)
            j = Join(c.world, new PSConstraintCone(child, parent, At(onChild), At(onParent)));
        else
            j = Join(c.world, new PSConstraintPointToPoint(child, parent, onChild, onParent));
        PSPrimGroup& g = c.group.Group();
        g.HandleRagdollDeformation();  // first pass: the rays only
        // With free rays the walk goes down the whole chain: root to child, then child to
        // grandchild.
        EXPECT_EQ(c.rays.size(), 2u);
        EXPECT_EQ(g.GetGroupFlags() & PSPrimGroup::kGroup_RaysLaunched, PSPrimGroup::kGroup_RaysLaunched);
        EXPECT_EQ(c.Flags(1) & PSRigidBodyPrim::kPrimFlag_CutOff, 0u);
        // The stretch cuts the child off and the cut members are re-tested at once; a blocked
        // re-test keeps them cut, an intact joint re-tests nothing.
        c.rays.clear();
        // Blocking must be on before this pass. A free re-test would restore the members within
        // the same call and the cut could not be seen.
        c.block = true;
        g.HandleRagdollDeformation();
        // One ray and not two: the re-test from root to child is blocked, so the grandchild is not
        // tried. For an intact joint the blocked callback has no effect, because it is not asked.
        EXPECT_EQ(c.rays.size(), r.cut ? 1u : 0u);
        const uint16_t cut = r.cut ? PSRigidBodyPrim::kPrimFlag_CutOff : 0;
        EXPECT_EQ(c.Flags(0) & PSRigidBodyPrim::kPrimFlag_CutOff, 0u);
        EXPECT_EQ(c.Flags(1) & PSRigidBodyPrim::kPrimFlag_CutOff, cut);
        EXPECT_EQ(c.Flags(2) & PSRigidBodyPrim::kPrimFlag_CutOff, cut) << "the subtree goes with it";
        EXPECT_EQ(g.GetGroupFlags() & PSPrimGroup::kGroup_CutOff, r.cut ? PSPrimGroup::kGroup_CutOff : 0u);
        // A free line of sight brings the members back and clears the group flag; a disabled
        // joint is not looked at.
        j->SetEnabled(0);
        c.block = false;
        g.HandleRagdollDeformation();
        EXPECT_EQ(c.Flags(2) & PSRigidBodyPrim::kPrimFlag_CutOff, 0u);
        EXPECT_EQ(g.GetGroupFlags() & PSPrimGroup::kGroup_CutOff, 0u);
    }
}

// Runs one chain through cut, still cut and restored, with no joint involved, so the rays alone
// decide. The ray log is cleared before each later pass so that its size counts that pass only.
TEST(PSRagdoll, BlockedRaysCutAndFreeRaysRestore) {
    Chain c;
    PSPrimGroup& g = c.group.Group();
    c.block = true;
    g.HandleRagdollDeformation();
    EXPECT_NE(g.GetGroupFlags() & PSPrimGroup::kGroup_CutOff, 0u);
    EXPECT_NE(c.Flags(1) & PSRigidBodyPrim::kPrimFlag_CutOff, 0u);
    EXPECT_NE(c.Flags(2) & PSRigidBodyPrim::kPrimFlag_CutOff, 0u);
    ASSERT_EQ(c.rays.size(), 1u) << "a cut child's children are not tested";
    // The ray runs from the parent's position to the child's, here from y = 0 to y = -1.2.
    EXPECT_EQ(c.rays[0].first, BUVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(c.rays[0].second, BUVector3(0.0f, -1.2f, 0.0f));
    // Still blocked: only the cut child is re-tested.
    c.rays.clear();
    g.HandleRagdollDeformation();
    EXPECT_EQ(c.rays.size(), 1u);
    c.block = false;
    c.rays.clear();
    g.HandleRagdollDeformation();
    EXPECT_EQ(c.rays.size(), 2u) << "free again: the child is descended into";
    EXPECT_EQ(c.Flags(1) & PSRigidBodyPrim::kPrimFlag_CutOff, 0u);
    EXPECT_EQ(c.Flags(2) & PSRigidBodyPrim::kPrimFlag_CutOff, 0u);
    EXPECT_EQ(g.GetGroupFlags() & PSPrimGroup::kGroup_CutOff, 0u);
    // An independent member is never cut off by a ray.
    c.block = true;
    // No member is cut at this point and the rays have been launched once, so another
    // HandleRagdollDeformation would test nothing. The ray walk is therefore called directly,
    // first from the root and then from the independent member.
    c.group.Member(1)->AddPrimFlags(PSRigidBodyPrim::kPrimFlag_Independent);
    c.rays.clear();
    EXPECT_EQ(g.LaunchRaycastsWithChildren(g.GetRoot()), 1);  // 0 -> 1 still tested
    EXPECT_EQ(g.LaunchRaycastsWithChildren(c.group.Member(1)), 0);
    EXPECT_EQ(c.Flags(2) & PSRigidBodyPrim::kPrimFlag_CutOff, 0u);
}

// Follows the manifold of one pair through its life: made on overlap, kept while it lasts,
// released when apart, and not made at all once a joint links the two members.
TEST(PSRagdoll, MembersCollideUnlessJoined) {
    test::PhysicsTestWorld world;
    test::TestPrimGroupCollidable group({BUVector3(0.0f, 0.0f, 0.0f), BUVector3(0.0f, 0.9f, 0.0f),
                                         BUVector3(5.0f, 0.0f, 0.0f)});
    PSPrimGroup& g = group.Group();
    g.DoPrimPrimCollision();
    ASSERT_EQ(g.GetManifoldCount(), 1u) << "only the overlapping pair";
    EXPECT_GT(g.GetManifold(0)->GetNbContactPoints(), 0u);
    g.DoPrimPrimCollision();
    EXPECT_EQ(g.GetManifoldCount(), 1u) << "kept, not doubled";
    group.Place(1, BUVector3(0.0f, 3.0f, 0.0f));
    g.DoPrimPrimCollision();
    EXPECT_EQ(g.GetManifoldCount(), 0u) << "released once apart";
    group.Place(1, BUVector3(0.0f, 0.9f, 0.0f));
    // Member 1 is back at 0.9, where the pair overlapped before, so only the joint can explain the
    // missing manifold. The pivots coincide at y = 0.45 (0 + 0.45 and 0.9 - 0.45), which leaves
    // the joint unstretched.
    Join(world, new PSConstraintPointToPoint(group.Member(0), group.Member(1), BUVector3(0.0f, 0.45f, 0.0f),
                                             BUVector3(0.0f, -0.45f, 0.0f)));
    g.DoPrimPrimCollision();
    EXPECT_EQ(g.GetManifoldCount(), 0u) << "a joint keeps the pair apart";
}

TEST(PSRagdoll, DeletePrimsReleasesManifoldsAndClearsFlags) {
    test::PhysicsTestWorld world;
    PSManifoldMgr& mgr = world.Mgr().GetManifoldMgr();
    PSRigidBodyGO* a = world.Box(BUVector3(0.0f, 0.0f, 0.0f));
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.5f, 0.0f));
    // The boxes already hold manifolds of their own, so the baseline is taken after they are made
    // and later counts are compared with it.
    const uint32_t before = mgr.GetManifoldCount();
    {
        test::TestPrimGroupCollidable group({BUVector3(0.0f, 0.0f, 0.0f), BUVector3(0.0f, 0.9f, 0.0f)});
        PSPrimGroup& g = group.Group();
        g.DoPrimPrimCollision();
        EXPECT_EQ(mgr.GetManifoldCount(), before + 1);
        // The flags are set by hand so that the check below shows DeletePrims clearing them, not
        // that they were never set.
        g.AddGroupFlags(PSPrimGroup::kGroup_CutOff | PSPrimGroup::kGroup_RaysLaunched);
        g.DeletePrims();
        EXPECT_EQ(g.GetNbMembers(), 0u);
        EXPECT_EQ(g.GetManifoldCount(), 0u);
        EXPECT_EQ(mgr.GetManifoldCount(), before);
        EXPECT_EQ(g.GetGroupFlags() & 0x6u, 0u);
    }
    // A group without members still gives its manifolds back.
    PSPrimGroup empty;
    // The adopted manifold joins two world boxes, not members, so no member could lead to it.
    // DeletePrims has to release it from the group's own list, or the manager's count would stay
    // at before + 1.
    ASSERT_TRUE(empty.AdoptManifold(mgr.GetNewManifold(a, b)));
    empty.AddGroupFlags(PSPrimGroup::kGroup_CutOff | PSPrimGroup::kGroup_RaysLaunched);
    empty.DeletePrims();
    EXPECT_EQ(empty.GetManifoldCount(), 0u);
    EXPECT_EQ(mgr.GetManifoldCount(), before);
    EXPECT_EQ(empty.GetGroupFlags() & 0x6u, 0u);
}

// Members 0 and 1 lie at x = 0 and x = 4, so the sphere has its centre at 2 and a radius of half
// their distance plus one member's own radius. Counting the member at x = 100 would move the
// centre to about 50.
TEST(PSRagdoll, GroupSphereLeavesIndependentMembersOut) {
    test::PhysicsTestWorld world;
    test::TestPrimGroupCollidable group({BUVector3(0.0f, 0.0f, 0.0f), BUVector3(4.0f, 0.0f, 0.0f),
                                         BUVector3(100.0f, 0.0f, 0.0f)});
    group.Member(2)->AddPrimFlags(PSRigidBodyPrim::kPrimFlag_Independent);
    PSPrimGroup& g = group.Group();
    g.UpdateColModelBSphere();
    const float r0 = group.Member(0)->GetColModel().GetSphere().radius;
    EXPECT_NEAR(g.GetSphere().center.x, 2.0f, 1e-4f);
    EXPECT_NEAR(g.GetSphere().radius, 2.0f + r0, 1e-4f);
    EXPECT_EQ(group.GetBoundingSphere().radius, g.GetSphere().radius);
}

// Shows that a registered group gets its ray, reset and self-collision stages from Update alone.
// The members are 0.9 apart, near enough to overlap, and the ray test answers blocked every time.
TEST(PSRagdoll, TheWorldStepRunsTheGroups) {
    test::PhysicsTestWorld world;
    test::TestPrimGroupCollidable group({BUVector3(0.0f, 10.0f, 0.0f), BUVector3(0.0f, 10.9f, 0.0f)});
    ASSERT_TRUE(group.Member(0)->AddChild(group.Member(1)));
    uint32_t rays = 0;
    group.Group().SetRayTest(
        [](void* user, PSPrimGroup&, const BUVector3&, const BUVector3&, uint32_t) {
            ++*static_cast<uint32_t*>(user);
            return true;
        },
        &rays);
    world.Mgr().Register(static_cast<PSCollidable*>(&group), true);
    // A value the step must overwrite: the 0 expected after the updates proves that the deepest
    // collision is reset for group members too.
    group.Member(0)->SetDeepestCollision(-1.0f);
    for (int f = 0; f < 3; ++f) world.Mgr().Update(1.0f / 60.0f);
    PSPrimGroup& g = group.Group();
    EXPECT_NE(g.GetGroupFlags() & PSPrimGroup::kGroup_RaysLaunched, 0u);
    EXPECT_NE(group.Member(1)->GetPrimFlags() & PSRigidBodyPrim::kPrimFlag_CutOff, 0u) << "the blocked ray cut it";
    EXPECT_GE(rays, 2u) << "launched, then re-tested";
    EXPECT_EQ(group.Member(0)->GetDeepestCollision(), 0.0f);
    EXPECT_EQ(g.GetManifoldCount(), 1u) << "the self-collision stage";
    // The group lives on the stack and is destroyed before the world, so it leaves the world's
    // lists first.
    world.Mgr().Unregister(static_cast<PSCollidable*>(&group));
}

// Hands two members and one joint straight to the solver, without registering anything in the
// world. The pivots meet at y = 0.5, so there is no position error and only the velocities need
// solving.
TEST(PSRagdoll, TheSolverTakesGroupMembers) {
    test::PhysicsTestWorld world;
    test::TestPrimGroupCollidable group({BUVector3(0.0f, 0.0f, 0.0f), BUVector3(0.0f, 1.0f, 0.0f)});
    PSRigidBodyPrim* a = group.Member(0);
    PSRigidBodyPrim* b = group.Member(1);
    a->SetMass(1.0f);
    b->SetMass(1.0f);
    b->SetLinearVelocity(BUVector3(0.0f, 2.0f, 0.0f));
    PSConstraintPointToPoint joint(a, b, BUVector3(0.0f, 0.5f, 0.0f), BUVector3(0.0f, -0.5f, 0.0f));
    PSConstraint* list[1] = {&joint};
    PSConstraintSolver solver;
    solver.SolveGroup(nullptr, 0, list, 1, 1.0f / 60.0f);
    // The joint shares the separating velocity between the two members.
    EXPECT_NEAR(a->GetLinearVelocity().y, 1.0f, 0.05f);
    EXPECT_NEAR(b->GetLinearVelocity().y, 1.0f, 0.05f);
    // The index is valid only while SolveGroup runs; both members must be back at -1 afterwards,
    // or a later solve could take a stale index for a current one.
    EXPECT_EQ(a->GetSolverBodyId(), -1) << "the index is the group's only";
    EXPECT_EQ(b->GetSolverBodyId(), -1);
}

}  // namespace ragdoll_tests
