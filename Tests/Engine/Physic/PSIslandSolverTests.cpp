// Islands, the constraint solver and the narrow phase's pair filters, on a test world.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/NarrowPhase/PSNarrowPhaseMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSConstraintSolver.h"
#include "Engine/Physic/PSIslandMgr.h"
#include "PhysicsTestWorld.h"
#include "Tools/Lib/BoxHeap/BoxHeap.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

// Builds small physics worlds and checks how bodies are grouped into islands, how contacts are
// solved and which overlapping pairs get manifolds. Some tests call a single stage by hand, such
// as BuildIslands, SolveGroup or DoObjCollisionDetection, on a prepared state. Others step the
// whole world at 60 updates a second and look at where the boxes end up. Small helpers supply the
// floor, hand-made contacts and tilted transforms. A floor or body that a test owns is given to
// the world by raw pointer, so it must stay alive while the world steps.
const BUVector3 kUpN(0.0f, 1.0f, 0.0f);

// The "flat" floor fixture registered with the world (40 x 40 at y = 0).
std::unique_ptr<PSCollisionMap> FlatFloor(PSPhysicMgr& mgr) {
    // The fixture is written to memory and loaded back from a stream; bytes is declared before the
    // stream and so outlives it. The map is registered by raw pointer while the caller owns it.
    // Callers declare the floor after the world, so it is destroyed first and has to be
    // unregistered before the test ends.
    tools::ColMapData d;
    tools::MakeColMapFixture("flat", d);
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    auto map = std::make_unique<PSCollisionMap>(7u);
    // The chunk is read first, because Load needs it filled and carries on with the same stream.
    EXPECT_TRUE(chunk.Read(s));
    EXPECT_TRUE(map->Load(chunk, s));
    mgr.Register(map.get());
    return map;
}

TEST(PSIslands, UniteWithEqualSizesPutsTheSecondUnderTheFirst) {
    PSIslandMgr islands;
    islands.InitIslands(3);
    // Both sets hold one element, and the first argument's root stays the root.
    islands.Unite(0, 1);
    EXPECT_EQ(islands.Find(1), 0);
    EXPECT_EQ(islands.Find(0), 0);
    // The sizes now differ, two against one, and 2 becomes the root. Element 1, hung under 0
    // earlier, must answer 2 as well. Code that uses islands must not expect the lowest index to
    // be the root.
    islands.Unite(0, 2);
    EXPECT_EQ(islands.Find(0), 2);
    EXPECT_EQ(islands.Find(1), 2);
}

TEST(PSIslands, TwoBodiesOnOneStaticStayApart) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* ground = world.Box(BUVector3(0, 0, 0));
    // Mass zero makes this box static. If a static body joined islands, everything standing on the
    // same ground would have to sleep and wake together.
    ground->SetMass(0.0f);
    // The centres are 1.2 apart, so with half sizes of 0.5 the two boxes leave a gap of 0.2. They
    // are linked only through the ground, into which each sinks by 0.01.
    PSRigidBodyGO* a = world.Box(BUVector3(-0.6f, 0.99f, 0));
    PSRigidBodyGO* b = world.Box(BUVector3(0.6f, 0.99f, 0));
    world.Mgr().Update(1.0f / 60.0f);
    world.Mgr().Update(1.0f / 60.0f);
    // Both boxes must have a pair with the ground, or different tags would prove nothing.
    ASSERT_GT(world.Mgr().GetBroadPhase().GetPairCache().GetCount(), 1u);
    EXPECT_NE(a->GetIslandTagCopy(), b->GetIslandTagCopy());
    // 0xFFFF is the tag of a body that is in no island, as expected for the ground below.
    EXPECT_NE(a->GetIslandTagCopy(), 0xFFFF);
    EXPECT_EQ(ground->GetIslandTagCopy(), 0xFFFF);
}

TEST(PSIslands, AnIslandSleepsAsAWholeOrStaysAwake) {
    struct Row {
        const char* name;
        bool oneActive;
    } rows[] = {{"all want sleep", false}, {"one active", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        PSPhysicMgr& mgr = world.Mgr();
        // Centres one unit apart make the faces just touch, which links box 0 to 1 and 1 to 2 and
        // so puts all three into one island.
        PSRigidBodyGO* bs[3] = {world.Box(BUVector3(0, 0.5f, 0)), world.Box(BUVector3(0, 1.5f, 0)),
                                world.Box(BUVector3(0, 2.5f, 0))};
        // The stages of a step are run by hand so that states can be set between them. InitIslands
        // takes the number of collidables gathered here, and the arrays are freed again at the end
        // of each row.
        mgr.SetupInternalArrays();
        const uint32_t n = mgr.GetFrameCollidables().GetCount();
        ASSERT_EQ(n, 3u);
        mgr.GetIslands().InitIslands(n);
        mgr.PreCollisionStage(0.0f);
        // The states are overridden after PreCollisionStage and directly before BuildIslands, so
        // the island code sees exactly these values.
        for (PSRigidBodyGO* b : bs) b->OverrideActivationState(kPSActivationState_WantsSleep);
        if (r.oneActive) {
            // The stack now holds one body that wants sleep, one active and one already asleep;
            // the active one decides for all three.
            bs[1]->OverrideActivationState(kPSActivationState_Active);
            bs[2]->OverrideActivationState(kPSActivationState_Sleeping);
        }
        mgr.GetIslands().BuildIslands(mgr, nullptr);
        const uint16_t t = bs[0]->GetIslandTagCopy();
        EXPECT_EQ(bs[1]->GetIslandTagCopy(), t);
        EXPECT_EQ(bs[2]->GetIslandTagCopy(), t);
        // The tag is used as an index into the flags below, so a body without an island has to
        // stop the test here.
        ASSERT_LT(t, 3u);
        if (!r.oneActive) {
            // An island put to sleep as a whole is flagged 2, one that is kept awake is flagged 1.
            EXPECT_EQ(mgr.GetIslandFlags()[t], 2u);
            for (PSRigidBodyGO* b : bs) EXPECT_EQ(b->GetActivationState(), kPSActivationState_Sleeping);
        } else {
            EXPECT_EQ(mgr.GetIslandFlags()[t], 1u);
            // A sleeping member does not stay asleep in an island that is awake. It is raised only
            // to WantsSleep, so it does not itself hold the island awake afterwards.
            EXPECT_EQ(bs[2]->GetActivationState(), kPSActivationState_WantsSleep);
        }
        mgr.FreeInternalArrays(false);
    }
}

// A manifold of the body against the static environment body with points at the given
// distances below the body's centre corners.
PSManifold* EnvManifold(test::PhysicsTestWorld& world, PSRigidBodyGO* b, const float* d, uint32_t n) {
    // The corners are added to the centre without a rotation, so the body must be unrotated. There
    // are two corners, so n may be at most 2, and d must hold n values.
    b->GetColModel().PreCalcData(&b->GetTransform());
    PSManifold* m = world.Mgr().GetManifoldMgr().GetNewManifold(b, &world.Mgr().GetStaticEnvBody());
    m->SetContactBreakingThreshold(0.1f);
    const BUVector3 c = b->GetPosition();
    const BUVector3 corners[2] = {BUVector3(-0.5f, -0.5f, 0.0f), BUVector3(0.5f, -0.5f, 0.0f)};
    for (uint32_t i = 0; i < n; ++i) {
        PSManifoldPoint* p = m->GetNewEnvContactPoint(corners[i], kUpN, d[i]);
        p->vLocalPointA = corners[i];
        p->vWorldPointA = c + corners[i];
        // A negative distance means penetration. With the centre at y = 0.4 the corner lies at
        // -0.1, and d = -0.1 puts point B at 0, above point A along the normal. Local and world
        // points are the same for the environment body.
        p->vWorldPointB = c + corners[i] - kUpN * d[i];
        p->vLocalPointB = p->vWorldPointB;
        p->vNormal = kUpN;
        p->fDistance = d[i];
        p->fCombinedFriction = 0.5f;
    }
    return m;
}

TEST(PSSolver, PassesFollowTheContactTally) {
    // The number of passes does not grow evenly: a tally of 4 allows 5 passes, a tally of 5
    // already 10.
    EXPECT_EQ(PSConstraintSolver::PassesFromTally(1), 1u);
    EXPECT_EQ(PSConstraintSolver::PassesFromTally(2), 3u);
    EXPECT_EQ(PSConstraintSolver::PassesFromTally(4), 5u);
    EXPECT_EQ(PSConstraintSolver::PassesFromTally(5), 10u);
    test::PhysicsTestWorld world;
    PSConstraintSolver solver;
    const float d[2] = {-0.001f, -0.001f};
    // The tally is not the number of points. Two points in one manifold count 4, but two points
    // spread over two manifolds count 2, so the same number of contacts gets 5 passes or 3.
    struct Row {
        const char* name;
        uint32_t manifolds, points, tally, passes;
    } rows[] = {{"one contact", 1, 1, 1, 1}, {"one manifold of two", 1, 2, 4, 5}, {"two manifolds of one", 2, 1, 2, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSManifold* ms[2] = {};
        for (uint32_t i = 0; i < r.manifolds; ++i) {
            PSRigidBodyGO* b = world.Box(BUVector3(float(i) * 3.0f, 0.5f, 0), PSPhysicParams(), false);
            // Moving down into the contact gives the solver a velocity to stop.
            b->SetLinearVelocity(BUVector3(0, -1.0f, 0));
            ms[i] = EnvManifold(world, b, d, r.points);
        }
        // One solver serves all rows, so the tally has to start afresh with each call: the last
        // row expects 2, not 4 + 2.
        solver.SolveGroup(ms, r.manifolds, nullptr, 0, 1.0f / 60.0f);
        EXPECT_EQ(solver.GetLastTally(), r.tally);
        EXPECT_EQ(solver.GetLastPassLimit(), r.passes);
        // These manifolds were fetched directly and not through a pair, so the test gives them
        // back itself.
        for (uint32_t i = 0; i < r.manifolds; ++i) world.Mgr().GetManifoldMgr().ReleaseManifold(ms[i]);
    }
}

TEST(PSSolver, PenetrationIsSeparatedByPushNotVelocity) {
    test::PhysicsTestWorld world;
    // A centre at 0.4 puts the bottom of the box 0.1 below the surface at y = 0, which matches the
    // two distances.
    PSRigidBodyGO* b = world.Box(BUVector3(0, 0.4f, 0), PSPhysicParams(), false);
    const float d[2] = {-0.1f, -0.1f};
    PSManifold* m = EnvManifold(world, b, d, 2);
    PSConstraintSolver solver;
    solver.SolveGroup(&m, 1, nullptr, 0, 1.0f / 60.0f);
    EXPECT_GT(b->GetPosition().y, 0.4f) << "pushed up";
    // Removing the overlap through the velocity would leave the box flying up once it is free. The
    // position has to change while the velocity stays near zero.
    EXPECT_NEAR(b->GetLinearVelocity().y, 0.0f, 1e-4f) << "no velocity gained";
    world.Mgr().GetManifoldMgr().ReleaseManifold(m);
}

// Sets mucPrimitiveBody from a derived constructor, which gives the test below a body that the
// solver's speed clamp applies to.
struct PrimitiveBody : PSRigidBodyGO {
    PrimitiveBody() { mucPrimitiveBody = 1; }
};

TEST(PSSolver, PrimitiveBodyLeavingFastIsClampedTo100) {
    test::PhysicsTestWorld world;
    auto* b = new PrimitiveBody;
    // This body does not come from world.Box, so the test sets it up itself. The shape is added
    // before the mass is worked out from it.
    b->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0, 0, 0), 1.0f);
    PSPhysicParams params;
    b->SetPhysicParams(&params);
    b->InitMassFromPrimitives();
    BUMatrix t;
    t.SetIdentity();
    t.SetRow(3, BUVector3(0, 0.5f, 0));
    b->SetBodyTransform(t);
    b->SetLinearVelocity(BUVector3(0, 150.0f, 0));
    // The distance is positive and the body moves away at 150, so the contact has nothing to stop.
    // The drop to 100 can only come from the clamp.
    const float d[1] = {0.01f};
    PSManifold* m = EnvManifold(world, b, d, 1);
    PSConstraintSolver solver;
    solver.SolveGroup(&m, 1, nullptr, 0, 1.0f / 60.0f);
    EXPECT_NEAR(b->GetLinearVelocity().Length(), 100.0f, 1e-3f);
    // The manifold refers to the body, so it is released before the body is deleted.
    world.Mgr().GetManifoldMgr().ReleaseManifold(m);
    delete b;
}

TEST(PSNarrowPhase, PairsOfTwoUnislandedCollidablesGetNoManifold) {
    // The flag 0x20000000 filters a pair only when both sides carry it; one flagged side still
    // gets its manifold.
    struct Row {
        const char* name;
        uint32_t a, b;
        bool manifold;
    } rows[] = {{"both", 0x20000000u, 0x20000000u, false}, {"one", 0x20000000u, 0u, true}, {"none", 0u, 0u, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        // Centres 0.95 apart overlap by 0.05, so there is a contact to find unless the flags
        // prevent it.
        PSRigidBodyGO* a = world.Box(BUVector3(0, 0.5f, 0));
        PSRigidBodyGO* b = world.Box(BUVector3(0, 1.45f, 0));
        a->AddEntityFlags(r.a);
        b->AddEntityFlags(r.b);
        PSOverlappingPairCache& c = world.Mgr().GetBroadPhase().GetPairCache();
        // The pair is in the cache in every row, whatever the flags; the filter acts in the narrow
        // phase.
        ASSERT_EQ(c.GetCount(), 1u);
        world.Mgr().GetNarrowPhase().DoObjCollisionDetection();
        EXPECT_EQ(c.GetPair(0).mManifolds.GetCount() > 0, r.manifold);
        if (r.manifold) {
            EXPECT_GT(c.GetPair(0).mManifolds[0]->GetNbContactPoints(), 0u);
        }
    }
}

TEST(PSNarrowPhase, ExhaustedManifoldPoolSkipsThePair) {
    test::PhysicsTestWorld world;
    world.Box(BUVector3(0, 0.5f, 0));
    world.Box(BUVector3(0, 1.45f, 0));
    // The limit is the number of manifolds already live, so the request for this pair's manifold
    // has to fail.
    PSManifoldMgr::SetPoolLimits(PSManifoldMgr::GetLiveManifolds(), 0);
    world.Mgr().GetNarrowPhase().DoObjCollisionDetection();
    // The limits are static and outlast this world. They are set back straight after the
    // detection, before a failing ASSERT could leave the test and pass them on to others.
    PSManifoldMgr::SetPoolLimits(0, 0);
    PSOverlappingPairCache& c = world.Mgr().GetBroadPhase().GetPairCache();
    ASSERT_EQ(c.GetCount(), 1u);
    // Running out is tolerated: the pair stays in the cache without a manifold and is counted as
    // skipped.
    EXPECT_EQ(c.GetPair(0).mManifolds.GetCount(), 0u);
    EXPECT_EQ(world.Mgr().GetNarrowPhase().GetSkippedPairs(), 1u);
}

TEST(PSWorldStep, BoxSettlesOnTheFloorAndSleeps) {
    test::PhysicsTestWorld world;
    auto floor = FlatFloor(world.Mgr());
    PSRigidBodyGO* b = world.Box(BUVector3(0, 2.0f, 0));
    // 300 steps are 5 s, time enough to fall 1.5 units, come to rest at the half size of 0.5 and
    // fall asleep.
    for (int f = 0; f < 300; ++f) world.Mgr().Update(1.0f / 60.0f);
    EXPECT_NEAR(b->GetPosition().y, 0.5f, 0.03f);
    EXPECT_EQ(b->GetActivationState(), kPSActivationState_Sleeping);
    // One contact for each bottom corner, still counted while the box sleeps.
    EXPECT_EQ(b->GetEnvContactCount(), 4u);
    world.Mgr().Unregister(floor.get());
}

// A resting stack kept awake fetches the same manifolds with the same tags every substep: the
// sorted list is kept without sorting again, and a new manifold makes the fetch sort anew.
TEST(PSIslands, UnchangedManifoldsAreNotSortedAgain) {
    test::PhysicsTestWorld world;
    auto floor = FlatFloor(world.Mgr());
    std::vector<PSRigidBodyGO*> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(world.Box(BUVector3(float(i) * 3.0f, 0.5f, 0.0f)));
        boxes.push_back(world.Box(BUVector3(float(i) * 3.0f, 1.5f, 0.0f)));
    }
    for (PSRigidBodyGO* b : boxes) b->OverrideActivationState(kPSActivationState_AlwaysActive);
    PSIslandMgr& islands = world.Mgr().GetIslands();
    // One second lets the stacks settle, so that neither the manifolds nor their tags change any
    // more.
    for (int f = 0; f < 60; ++f) world.Mgr().Update(1.0f / 60.0f);
    // The counter already includes the settling steps, so only its growth matters: one skipped
    // sort for each of the 10 updates below.
    const uint32_t skipped = islands.GetSortsSkipped();
    // Pointers and tags are copied, because later steps work on the manager's own list. The
    // comparison below covers the order too.
    std::vector<std::pair<PSManifold*, uint32_t>> before;
    for (uint32_t i = 0; i < islands.GetSortedManifoldCount(); ++i)
        before.emplace_back(islands.GetSortedManifolds()[i].pManifold, islands.GetSortedManifolds()[i].uiTag);
    ASSERT_FALSE(before.empty());
    for (int f = 0; f < 10; ++f) world.Mgr().Update(1.0f / 60.0f);
    EXPECT_EQ(islands.GetSortsSkipped(), skipped + 10u);
    std::vector<std::pair<PSManifold*, uint32_t>> after;
    for (uint32_t i = 0; i < islands.GetSortedManifoldCount(); ++i)
        after.emplace_back(islands.GetSortedManifolds()[i].pManifold, islands.GetSortedManifolds()[i].uiTag);
    EXPECT_EQ(after, before);
    // A box dropped onto the first stack brings a new pair and manifold: sorted anew.
    PSRigidBodyGO* extra = world.Box(BUVector3(0.0f, 2.52f, 0.0f));
    extra->OverrideActivationState(kPSActivationState_AlwaysActive);
    world.Mgr().Update(1.0f / 60.0f);
    world.Mgr().Update(1.0f / 60.0f);
    EXPECT_GT(islands.GetSortedManifoldCount(), before.size());
    world.Mgr().Unregister(floor.get());
}

// A box turned about x by the angle and placed at pos.
BUMatrix TiltedAt(float angle, const BUVector3& pos) {
    // Each row is one of the box's axes in world space, and row 3 is the position. The box's up
    // axis becomes (0, cos, sin), for example (0, 0.955, 0.296) at an angle of 0.3.
    const float c = std::cos(angle), s = std::sin(angle);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(1, BUVector3(0.0f, c, s));
    m.SetRow(2, BUVector3(0.0f, -s, c));
    m.SetRow(3, pos);
    return m;
}

// Walks the manager's linked list and accepts the two bodies in either order, since callers cannot
// rely on which one became body A. Returns the first match, or null when the two have no manifold.
PSManifold* ManifoldBetween(PSPhysicMgr& mgr, const PSRigidBody* a, const PSRigidBody* b) {
    for (PSManifold* m = mgr.GetManifoldMgr().GetFirstManifold(); m; m = m->pNext)
        if ((m->pBodyA == a && m->pBodyB == b) || (m->pBodyA == b && m->pBodyB == a)) return m;
    return nullptr;
}

// A box resting on the tilted top face of a fixed box, turned alike, keeps the face's four
// contact points at every one of 100 steps, whether or not it may turn.
TEST(PSRestingContact, TiltedBoxOnBoxKeepsFourPoints) {
    struct Row {
        const char* name;
        float angle;
        bool turns;
    };
    const Row rows[] = {{"0.05 fixed axes", 0.05f, false}, {"0.16 fixed axes", 0.16f, false},
                        {"0.3 fixed axes", 0.3f, false},   {"0.05 turning", 0.05f, true},
                        {"0.16 turning", 0.16f, true},     {"0.3 turning", 0.3f, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        PSRigidBodyGO* ground = world.Box(BUVector3(0, 0, 0));
        ground->SetMass(0.0f);
        ground->SetBodyTransform(TiltedAt(r.angle, BUVector3(0, 0, 0)));
        PSRigidBodyGO* top = world.Box(BUVector3(0, 0, 0));
        if (r.turns) {
            top->AddFlags(PSRigidBody::kPhys_Rotation);
            top->InitMassFromPrimitives();
        }
        // The centre lies one unit along the ground box's up axis, so the two tilted faces meet
        // exactly.
        top->SetBodyTransform(TiltedAt(r.angle, BUVector3(0.0f, std::cos(r.angle), std::sin(r.angle))));
        // The first step sets up the contact and is not counted.
        world.Mgr().Update(1.0f / 60.0f);
        uint32_t fewer = 0;
        for (int f = 0; f < 100; ++f) {
            world.Mgr().Update(1.0f / 60.0f);
            const PSManifold* m = ManifoldBetween(world.Mgr(), ground, top);
            // A missing manifold counts as a failed step too, so a contact lost for one step shows
            // up.
            if (!m || m->GetNbContactPoints() != 4) ++fewer;
        }
        EXPECT_EQ(fewer, 0u) << "steps without the face's four points";
        // Friction holds it on the slope.
        EXPECT_NEAR(top->GetPosition().y, std::cos(r.angle), 0.01f);
        EXPECT_NEAR(top->GetPosition().z, std::sin(r.angle), 0.01f);
    }
}

// A box dropped tilted onto a box standing on the floor turns flat onto it and the stack falls
// asleep once both have been slow for the time to sleep (2 s).
TEST(PSRestingContact, TwoBoxTiltedStackSleepsWithinTheTimeToSleep) {
    test::PhysicsTestWorld world;
    auto floor = FlatFloor(world.Mgr());
    PSRigidBodyGO* boxes[2] = {world.Box(BUVector3(0, 0.5f, 0)), world.Box(BUVector3(0, 0, 0))};
    for (PSRigidBodyGO* b : boxes) {
        b->AddFlags(PSRigidBody::kPhys_Rotation);
        b->InitMassFromPrimitives();
    }
    // At a tilt of 0.16 the lowest edge is 0.5 * (0.987 + 0.159) = 0.573 below the centre, at y =
    // 1.047. The box therefore drops about 0.05 onto the lower one and lands on an edge.
    boxes[1]->SetBodyTransform(TiltedAt(0.16f, BUVector3(0, 1.62f, 0)));
    // Landing takes about 0.3 s; the 2 s of rest and one island pass follow.
    int asleep = -1;
    for (int f = 0; f < 600 && asleep < 0; ++f) {
        world.Mgr().Update(1.0f / 60.0f);
        if (boxes[0]->GetActivationState() == kPSActivationState_Sleeping &&
            boxes[1]->GetActivationState() == kPSActivationState_Sleeping)
            asleep = f;
    }
    // 120 steps are the 2 s of rest, so sleep cannot come sooner; 150 leaves half a second for
    // landing and turning flat.
    EXPECT_GE(asleep, 120);
    EXPECT_LE(asleep, 150) << "asleep at frame " << asleep;
    // The y of the up axis is the cosine of the tilt, so 0.9999 allows about 0.014 radians.
    EXPECT_GT(boxes[1]->GetTransform().GetRow(1).y, 0.9999f) << "the top box lies flat";
    EXPECT_NEAR(boxes[1]->GetPosition().y, 1.5f, 0.01f);
    const PSManifold* m = ManifoldBetween(world.Mgr(), boxes[0], boxes[1]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetNbContactPoints(), 4u);
    world.Mgr().Unregister(floor.get());
}

// The physics demo's heap, smaller (48 boxes in three layers): asleep by 20 s, nothing below
// the floor, no two boxes overlapping.
TEST(PSRestingContact, SmallTiltedHeapSleepsBy20Seconds) {
    test::PhysicsTestWorld world;
    auto floor = FlatFloor(world.Mgr());
    // All boxes are made with these parameters, which are declared before owned and so outlive the
    // boxes. The pointers in heap are valid only until owned is cleared.
    PSPhysicParams params;
    std::vector<std::unique_ptr<PSRigidBodyGO>> owned;
    std::vector<const PSRigidBody*> heap;
    for (uint32_t i = 0; i < 48; ++i) {
        owned.emplace_back(tools::NewHeapBox(i, 4, params));
        // The cast selects the Register call for collidables rather than the one that takes a
        // collision map.
        world.Mgr().Register(static_cast<PSCollidable*>(owned.back().get()), true);
        heap.push_back(owned.back().get());
    }
    for (int f = 0; f < 1200; ++f) world.Mgr().Update(1.0f / 60.0f);
    const tools::HeapState s = tools::MeasureHeap(heap);
    EXPECT_EQ(s.asleep, 48u);
    // Exactly zero, not just small: a sleeping body must keep no leftover velocity.
    EXPECT_EQ(s.maxSpeed, 0.0);
    EXPECT_GT(s.lowestCorner, -0.01f);
    EXPECT_LT(s.worstOverlap, 0.01f);
    owned.clear();
    world.Mgr().Unregister(floor.get());
}

}  // namespace

namespace {

TEST(PSWorldStep, MoreBodiesThanHandlesAreLeftOutCleanly) {
    test::PhysicsTestWorld world;
    std::vector<PSRigidBodyGO*> bodies;
    // A grid of 100 by 50 boxes, 3 units apart, so that none touch. The last 1000 bodies find no
    // free handle.
    for (int i = 0; i < 5000; ++i)
        bodies.push_back(world.Box(BUVector3(float(i % 100) * 3.0f, 10.0f, float(i / 100) * 3.0f)));
    EXPECT_EQ(world.Mgr().GetBroadPhase().GetHandleCount(), 4000u);
    EXPECT_EQ(bodies.back()->GetBroadPhaseHandle(), nullptr);
    world.Mgr().Update(1.0f / 60.0f);
    world.Mgr().Update(1.0f / 60.0f);
    EXPECT_LT(bodies.back()->GetPosition().y, 10.0f) << "a body without handle still moves";
}

}  // namespace

namespace {

TEST(PSBroadPhaseRefresh, PrimitiveThatNoLongerCollidesDropsItsPoints) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* a = world.Box(BUVector3(0, 0.5f, 0));
    world.Box(BUVector3(0, 1.45f, 0));
    world.Mgr().GetNarrowPhase().DoObjCollisionDetection();
    PSOverlappingPairCache& c = world.Mgr().GetBroadPhase().GetPairCache();
    ASSERT_EQ(c.GetCount(), 1u);
    ASSERT_EQ(c.GetPair(0).mManifolds.GetCount(), 1u);
    // The pointer is used across both refreshes: they may drop the points, but the manifold stays
    // with its pair.
    PSManifold* m = c.GetPair(0).mManifolds[0];
    ASSERT_GT(m->GetNbContactPoints(), 0u);
    // With every collision bit set the refresh must change nothing, which shows that a refresh
    // alone does not clear the points.
    PSObjColPrim same(nullptr);
    same.uiFlags = 1;
    same.uiObjColFlags = 0xFFFFFFFFu;
    world.Mgr().GetBroadPhase().RefreshPhysicManifolds(a->GetBroadPhaseHandle(), 0, &same);
    EXPECT_GT(m->GetNbContactPoints(), 0u) << "still allowed";
    PSObjColPrim none(nullptr);
    none.uiFlags = 1;
    // Without any collision bit the primitive can meet nothing, so its old points have to go at
    // once, with no new detection pass.
    none.uiObjColFlags = 0;
    world.Mgr().GetBroadPhase().RefreshPhysicManifolds(a->GetBroadPhaseHandle(), 0, &none);
    EXPECT_EQ(m->GetNbContactPoints(), 0u);
}

}  // namespace
