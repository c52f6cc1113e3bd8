// Persistent contact manifolds: refusals, combination rules, replacement and reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "PhysicsTestWorld.h"

namespace {

// Feeds contacts by hand into a persistent manifold between two boxes one unit apart along Y, then
// reads back the stored points, return codes and notice counts. The fixture computes both
// collision models from their transforms before it asks the world's manager for the manifold, and
// hands it back when the test ends. The later tests go to the manager itself: they cap its pool,
// then release entries from a list of 600 and compare the linked list, the slot array and the
// count.
struct ManifoldFixture {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* a;
    PSRigidBodyGO* b;
    PSManifold* m;
    explicit ManifoldFixture(const PSPhysicParams& pa = PSPhysicParams(), const PSPhysicParams& pb = PSPhysicParams()) {
        a = world.Box(BUVector3(0, 1, 0), pa, false);
        b = world.Box(BUVector3(0, 0, 0), pb, false);
        a->GetColModel().PreCalcData(&a->GetTransform());
        b->GetColModel().PreCalcData(&b->GetTransform());
        m = world.Mgr().GetManifoldMgr().GetNewManifold(a, b);
    }
    // The destructor body runs before the members are destroyed, so the manager is still alive
    // when the manifold goes back.
    ~ManifoldFixture() { world.Mgr().GetManifoldMgr().ReleaseManifold(m); }
};

const BUVector3 kUp(0.0f, 1.0f, 0.0f);

TEST(PSManifold, DistanceAtThresholdStoredAboveRefused) {
    ManifoldFixture f;
    const float T = f.m->GetContactBreakingThreshold();
    ASSERT_GT(T, 0.0f);
    EXPECT_EQ(f.m->AddContactPoint(kUp, BUVector3(0, 0.5f, 0), T, false, 0, 0, nullptr, false), 1);
    // Placed 0.4 away from the first point, so the 0 comes from the distance, 0.1 % over the
    // threshold, and not from a nearby stored contact.
    EXPECT_EQ(f.m->AddContactPoint(kUp, BUVector3(0.4f, 0.5f, 0), T * 1.001f, false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(f.m->GetNbContactPoints(), 1u);
}

TEST(PSManifold, CombinedFrictionClampedAndRestitutionWeights) {
    PSPhysicParams pa, pb;
    pa.fFriction = 4.0f;
    pb.fFriction = 3.0f;
    pa.fRestitutionWeight = 1.0f;
    pb.fRestitutionWeight = 1.0f;
    pa.fRestitution = 0.7f;
    pb.fRestitution = 0.9f;
    ManifoldFixture f(pa, pb);
    // The product 4 x 3 = 12 is cut to the upper limit of 10.
    EXPECT_FLOAT_EQ(f.m->CalculateCombinedFriction(nullptr), 10.0f);
    // Full weight on both sides gives 0 here, whereas a plain product would be 0.7 x 0.9 = 0.63.
    EXPECT_FLOAT_EQ(f.m->CalculateCombinedRestitution(nullptr), 0.0f);
}

TEST(PSManifold, FifthContactNeverReplacesTheDeepest) {
    ManifoldFixture f;
    // Four corners of the top face fill the manifold, so the fifth contact has to take over a
    // slot; index 1 holds the deepest one.
    const BUVector3 pts[4] = {BUVector3(-0.4f, 0.5f, -0.4f), BUVector3(0.4f, 0.5f, -0.4f), BUVector3(0.4f, 0.5f, 0.4f),
                              BUVector3(-0.4f, 0.5f, 0.4f)};
    const float depth[4] = {-0.01f, -0.05f, -0.01f, -0.01f};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(f.m->AddContactPoint(kUp, pts[i], depth[i], false, 0, 0, nullptr, false), 1);
    // A fifth contact right next to the deepest point's corner but outside the threshold.
    ASSERT_EQ(f.m->AddContactPoint(kUp, BUVector3(0.25f, 0.5f, -0.4f), -0.01f, false, 0, 0, nullptr, false), 1);
    ASSERT_EQ(f.m->GetNbContactPoints(), 4u);
    bool deepest = false;
    // No slot order is assumed: the deep point is searched for by its distance, which has to come
    // back unaltered for the exact comparison.
    for (uint32_t i = 0; i < 4; ++i)
        if (f.m->GetContactPoint(i).fDistance == -0.05f) deepest = true;
    EXPECT_TRUE(deepest);
}

TEST(PSManifold, NearContactKeepsImpulseAndLifetime) {
    ManifoldFixture f;
    ASSERT_EQ(f.m->AddContactPoint(kUp, BUVector3(0, 0.5f, 0), -0.01f, false, 0, 0, nullptr, false), 1);
    // Marks set by hand: a point rebuilt from the new contact would lose them, while a refreshed
    // one takes the new distance of -0.02 and keeps both.
    f.m->GetContactPoint(0).fAppliedImpulse = 3.0f;
    f.m->GetContactPoint(0).uiLifeTime = 7;
    ASSERT_EQ(f.m->AddContactPoint(kUp, BUVector3(0.001f, 0.5f, 0), -0.02f, false, 0, 0, nullptr, false), 1);
    ASSERT_EQ(f.m->GetNbContactPoints(), 1u);
    EXPECT_FLOAT_EQ(f.m->GetContactPoint(0).fDistance, -0.02f);
    EXPECT_FLOAT_EQ(f.m->GetContactPoint(0).fAppliedImpulse, 3.0f);
    EXPECT_EQ(f.m->GetContactPoint(0).uiLifeTime, 7u);
}

TEST(PSManifold, EnvContactNearAShallowerStoredOneIsDiscarded) {
    ManifoldFixture f;
    const float T = f.m->GetContactBreakingThreshold();
    PSManifoldPoint* p = f.m->GetNewEnvContactPoint(BUVector3(0, -0.5f, 0), kUp, -0.05f);
    ASSERT_NE(p, nullptr);
    // The call hands out a slot and the caller fills it; the next calls are compared with these
    // values.
    p->vLocalPointA = BUVector3(0, -0.5f, 0);
    p->vNormal = kUp;
    p->fDistance = -0.05f;
    // Within 0.2 T, shallower by more than 0.0001: discarded.
    EXPECT_EQ(f.m->GetNewEnvContactPoint(BUVector3(0.1f * T, -0.5f, 0), kUp, -0.04f), nullptr);
    // Equally deep: the stored one is overwritten.
    EXPECT_EQ(f.m->GetNewEnvContactPoint(BUVector3(0.1f * T, -0.5f, 0), kUp, -0.05f), p);
    // Far away: a new slot.
    PSManifoldPoint* q = f.m->GetNewEnvContactPoint(BUVector3(0.4f, -0.5f, 0), kUp, -0.04f);
    EXPECT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(f.m->GetNbContactPoints(), 2u);
}

TEST(PSManifold, FirstContactNoticeOnlyOnce) {
    ManifoldFixture f;
    f.m->AddContactPoint(kUp, BUVector3(0, 0.5f, 0), -0.01f, false, 0, 0, nullptr, false);
    f.m->AddContactPoint(kUp, BUVector3(0.4f, 0.5f, 0), -0.01f, false, 0, 0, nullptr, false);
    EXPECT_EQ(f.m->GetFirstContactNotices(), 1u);
}

// A contact that stands over several steps: with response it is reported once, when the
// manifold gets its first point; without response it is reported on every step and stored never.
TEST(PSManifold, StandingContactReportedEveryStepOnlyWithoutResponse) {
    ManifoldFixture f;
    for (int step = 0; step < 3; ++step) {
        // Neither body moves, so the stored point survives each refresh and the contact added next
        // merges with it; if it were dropped, the manifold would run empty and report a first
        // contact again.
        f.m->RefreshContactPoints();
        f.m->AddContactPoint(kUp, BUVector3(0, 0.5f, 0), -0.01f, false, 0, 0, nullptr, false);
        f.m->SendNoContactResponseNotification(kUp, BUVector3(0, 0.5f, 0), -0.01f, false, 0, 0, nullptr);
    }
    EXPECT_EQ(f.m->GetNbContactPoints(), 1u);
    EXPECT_EQ(f.m->GetFirstContactNotices(), 1u + 3u) << "one first contact, then a notice per step without response";
    EXPECT_EQ(f.m->GetNotificationCount(), 3u);
}

TEST(PSManifold, RefreshDropsSeparatedPoints) {
    ManifoldFixture f;
    f.m->AddContactPoint(kUp, BUVector3(0, 0.5f, 0), -0.01f, false, 0, 0, nullptr, false);
    f.m->RefreshContactPoints();
    ASSERT_EQ(f.m->GetNbContactPoints(), 1u);
    EXPECT_EQ(f.m->GetContactPoint(0).uiLifeTime, 1u);
    BUMatrix up;
    up.SetIdentity();
    up.SetRow(3, BUVector3(0, 1.5f, 0));
    // Lifts the upper box from y 1 to 1.5, so the contact opens from -0.01 to about 0.49 and is
    // dropped.
    f.a->SetBodyTransform(up);
    f.m->RefreshContactPoints();
    EXPECT_EQ(f.m->GetNbContactPoints(), 0u);
}

TEST(PSManifold, ExhaustedPoolGivesNull) {
    test::PhysicsTestWorld world;
    PSManifoldMgr& mgr = world.Mgr().GetManifoldMgr();
    // The limit is set on the class and not on this manager, so it outlives the world; the call at
    // the end resets it for the tests that follow.
    PSManifoldMgr::SetPoolLimits(1, 0);
    // The limit counts live manifolds: environment manifolds of registered bodies may hold some.
    PSManifold* first = mgr.GetNewManifold(nullptr, nullptr);
    PSManifold* second = mgr.GetNewManifold(nullptr, nullptr);
    EXPECT_EQ(second, nullptr);
    mgr.ReleaseManifold(first);
    PSManifoldMgr::SetPoolLimits(0, 0);
}

// Manifolds released from the middle, the head and the tail of a long list leave the others
// linked both ways in their order, and the count follows.
TEST(PSManifoldMgr, ReleaseInTheMiddleOfALongListKeepsTheRestLinked) {
    test::PhysicsTestWorld world;
    PSManifoldMgr& mgr = world.Mgr().GetManifoldMgr();
    const uint32_t before = mgr.GetManifoldCount();
    std::vector<PSManifold*> made;
    for (int i = 0; i < 600; ++i) made.push_back(mgr.GetNewManifold(nullptr, nullptr));
    ASSERT_EQ(mgr.GetManifoldCount(), before + 600u);
    // Newest first: the list starts with the last one made.
    EXPECT_EQ(mgr.GetFirstManifold(), made.back());
    std::vector<PSManifold*> released;
    // Index 300 lies in the middle, 0 is the oldest and 599 the newest. 301 borders the gap left
    // by 300, and 598 is the newest one left once 599 has gone.
    for (int i : {300, 0, 599, 301, 150, 450, 598}) {
        SCOPED_TRACE(i);
        mgr.ReleaseManifold(made[size_t(i)]);
        released.push_back(made[size_t(i)]);
        made[size_t(i)] = nullptr;
        // Walk both ways over the manager's list: every remaining manifold once, in order.
        std::vector<PSManifold*> want;
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (*it) want.push_back(*it);
        std::vector<PSManifold*> got;
        const PSManifold* prev = nullptr;
        bool backLinks = true;
        for (PSManifold* m = mgr.GetFirstManifold(); m; m = m->pNext) {
            // The first entry must have a null back link and each later one must point to its
            // predecessor; entries not made here are checked too.
            backLinks = backLinks && m->pPrev == prev;
            prev = m;
            if (std::find(made.begin(), made.end(), m) != made.end()) got.push_back(m);
        }
        EXPECT_TRUE(backLinks);
        EXPECT_EQ(got, want);
        // The slot array read backwards gives the same order.
        std::vector<PSManifold*> slots;
        // The test comes before the decrement, so the unsigned index runs from the last slot to 0
        // and an empty array is skipped; a slot may be null.
        for (uint32_t k = mgr.GetSlotCount(); k-- > 0;) {
            PSManifold* m = mgr.GetSlot(k);
            if (m && std::find(made.begin(), made.end(), m) != made.end()) slots.push_back(m);
        }
        EXPECT_EQ(slots, want);
        EXPECT_EQ(mgr.GetManifoldCount(), before + 600u - uint32_t(released.size()));
    }
    // Releasing most of them closes up the slot array, order kept.
    for (size_t i = 0; i < made.size(); ++i)
        if (made[i] && i % 10 != 3) {
            mgr.ReleaseManifold(made[i]);
            made[i] = nullptr;
        }
    std::vector<PSManifold*> want, slots;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (*it) want.push_back(*it);
    // Of the 600, the 60 indices ending in 3 remain, since none of the seven released earlier ends
    // in 3. An array that merely kept its gaps would still have about 600 slots.
    EXPECT_LT(mgr.GetSlotCount(), 300u);
    for (uint32_t k = mgr.GetSlotCount(); k-- > 0;) {
        PSManifold* m = mgr.GetSlot(k);
        if (m && std::find(made.begin(), made.end(), m) != made.end()) slots.push_back(m);
    }
    EXPECT_EQ(slots, want);
    for (PSManifold* m : made)
        if (m) mgr.ReleaseManifold(m);
    EXPECT_EQ(mgr.GetManifoldCount(), before);
}

TEST(PSManifold, ContactPointInfoChecksTagAndSize) {
    ManifoldFixture f;
    f.m->AddContactPoint(kUp, BUVector3(0, 0.5f, 0), -0.01f, false, 0, 0, nullptr, false);
    PSContactPoint_Info info;
    ASSERT_TRUE(ManifoldGetContactPointInfo(*f.m, 0, info));
    EXPECT_FLOAT_EQ(info.fDistance, -0.01f);
    EXPECT_FALSE(ManifoldGetContactPointInfo(*f.m, 1, info));
    // Index 0 was accepted a moment ago, so the refusal now comes from the size alone.
    info.uiSize = 200;
    EXPECT_FALSE(ManifoldGetContactPointInfo(*f.m, 0, info));
}

}  // namespace
