// Collidables, bodies and rigid bodies: activation rules, copies, the cache policy, mass,
// integration, damping, module order, parameter records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "Engine/GameLogic/PSPhysicFacade.h"
#include "Engine/Physic/Modules/PSModule.h"
#include "PhysicsTestWorld.h"

namespace {

// Drives bodies from PhysicsTestWorld through their setters and update calls and compares the
// getters with worked values. Most cases pass false as Box's last argument to get a body that is
// not registered. The table cases build a new world for each row so that no state leaks from one
// to the next; the parameter record case keeps one body instead and resets it before each row.
// Order matters within a case: the activation state is set before the timer, and the rotation flag
// before inertia is looked at.
TEST(PSBody, SetActivationStateLeavesStates3And4Alone) {
    struct Row {
        const char* name;
        PSActivationState_e from;
        PSActivationState_e to;
        bool reset;
        PSActivationState_e expectState;
        float expectTimer;
    };
    // The first two rows differ in the reset flag: with it the timer goes from 1.5 to 0, without
    // it 1.5 survives the change of state. The last two rows ask for a reset as well, yet expect
    // 1.5, so a refused state change must leave the timer alone too.
    const Row rows[] = {
        {"active to wants sleep, reset", kPSActivationState_Active, kPSActivationState_WantsSleep, true,
         kPSActivationState_WantsSleep, 0.0f},
        {"active to sleeping, no reset", kPSActivationState_Active, kPSActivationState_Sleeping, false,
         kPSActivationState_Sleeping, 1.5f},
        {"always active stays", kPSActivationState_AlwaysActive, kPSActivationState_Sleeping, true,
         kPSActivationState_AlwaysActive, 1.5f},
        {"disabled stays", kPSActivationState_Disabled, kPSActivationState_Active, true, kPSActivationState_Disabled,
         1.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
        // The starting state has to be forced, since SetActivationState could not leave
        // AlwaysActive or Disabled again. It comes before the timer because an override to Active
        // zeroes the timer; the other way round, the row without reset would start from 0 instead
        // of 1.5.
        b->OverrideActivationState(r.from);
        b->SetDeactivationTimer(1.5f);
        b->SetActivationState(r.to, r.reset);
        EXPECT_EQ(b->GetActivationState(), r.expectState);
        EXPECT_FLOAT_EQ(b->GetDeactivationTimer(), r.expectTimer);
    }
}

TEST(PSBody, OverrideActivationStateMovesOutOf3And4) {
    struct Row {
        const char* name;
        PSActivationState_e from;
        PSActivationState_e to;
        float expectTimer;
    };
    // There is no reset argument here: the target state alone decides. Going to Active clears the
    // timer, while going to Sleeping or WantsSleep keeps the 1.5 set after the first override.
    const Row rows[] = {
        {"disabled to active zeroes the timer", kPSActivationState_Disabled, kPSActivationState_Active, 0.0f},
        {"always active to sleeping keeps it", kPSActivationState_AlwaysActive, kPSActivationState_Sleeping, 1.5f},
        {"disabled to wants sleep keeps it", kPSActivationState_Disabled, kPSActivationState_WantsSleep, 1.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
        b->OverrideActivationState(r.from);
        b->SetDeactivationTimer(1.5f);
        b->OverrideActivationState(r.to);
        EXPECT_EQ(b->GetActivationState(), r.to);
        EXPECT_FLOAT_EQ(b->GetDeactivationTimer(), r.expectTimer);
    }
}

TEST(PSBody, CopyNeverMarksTheDestinationRegistered) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* src = world.Box(BUVector3(1.0f, 2.0f, 3.0f));
    // The two bits are the ones looked for in both flag words of the destination, so the copy has
    // to fill GetEntityFlags and GetEntityFlagsCopy alike. The negative distance set next is
    // expected to read as FLT_MAX in the destination, while 5.0 arrives unchanged.
    src->AddEntityFlags(0x10 | 0x800);
    src->SetUpdateFrequencyDistances(5.0f, -1.0f);
    // Without a registered source the check on the destination would prove nothing, because false
    // would then be a faithful copy.
    ASSERT_TRUE(src->IsRegistered());
    PSRigidBodyGO* dst = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    // Copy is called on the source and takes the destination as its argument. Registration belongs
    // to the one body in its world, so it is left out, whereas flags, distances and position go
    // across and kPhys_Copied marks the result.
    src->Copy(static_cast<PSCollidable*>(dst));
    EXPECT_FALSE(dst->IsRegistered());
    EXPECT_EQ(dst->GetEntityFlags(), 0x10u | 0x800u);
    EXPECT_EQ(dst->GetEntityFlagsCopy(), 0x10u | 0x800u);
    EXPECT_FLOAT_EQ(dst->GetUpdateFrequencyDistance(0), 5.0f);
    EXPECT_FLOAT_EQ(dst->GetUpdateFrequencyDistance(1), FLT_MAX);
    EXPECT_EQ(dst->GetPosition(), src->GetPosition());
    EXPECT_NE(dst->GetFlags() & PSRigidBody::kPhys_Copied, 0u);
}

TEST(PSBody, StaticBodyFillsItsCacheOnceUnlessAsked) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    // Mass 0 gives the body infinite mass, which is what makes it static for the cache. A body
    // left at its default mass is refreshed on each request, as the last part of the test shows.
    b->SetMass(0.0f);
    PSCollidable& c = *b;
    c.GetColPrimCache(false);
    c.GetColPrimCache(false);
    // Reading the count is itself a request, so this is the third one. A count of 1 means that
    // neither the second nor the third filled the cache again.
    EXPECT_EQ(c.GetColPrimCache(false).GetUpdateCount(), 1u) << "filled on the first request only";
    c.GetColPrimCache(true);
    EXPECT_EQ(c.GetColPrimCache(false).GetUpdateCount(), 2u) << "force refreshes";
    // A reset drops the contents but not the counter: the next request refills and takes it from 2
    // to 3, and the read after that adds nothing.
    c.ResetColPrimCache();
    c.GetColPrimCache(false);
    EXPECT_EQ(c.GetColPrimCache(false).GetUpdateCount(), 3u) << "refilled after a reset";
    c.AddEntityFlags(PSCollidable::kEntity_CacheEveryRequest);
    // With the flag on, both this request and the one that reads the count refresh, so 3 becomes 5
    // and not 4.
    c.GetColPrimCache(false);
    EXPECT_EQ(c.GetColPrimCache(false).GetUpdateCount(), 5u) << "flag 0x800 refreshes every request";
    // A moving body refreshes on every request.
    PSRigidBodyGO* m = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    static_cast<PSCollidable*>(m)->GetColPrimCache(false);
    EXPECT_EQ(static_cast<PSCollidable*>(m)->GetColPrimCache(false).GetUpdateCount(), 2u);
}

// Zero, a negative mass and FLT_MAX are three ways to ask for the same thing. Each must end as
// mass FLT_MAX with inverse mass exactly 0, so -3 is not kept as it was given.
TEST(PSRigidBody, InfiniteMassRule) {
    const float masses[] = {0.0f, -3.0f, FLT_MAX};
    for (float mass : masses) {
        SCOPED_TRACE(mass);
        test::PhysicsTestWorld world;
        PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
        // Rotation is enabled first so that the body has a nonzero local inertia, which the ASSERT
        // confirms. Otherwise the zero inertia expected after SetMass could have been there from
        // the start. The velocities are set for the same reason: SetMass must clear them.
        PSPhysicFacade::AddBodyFlags(*b, PSRigidBody::kPhys_Rotation);
        b->SetLinearVelocity(BUVector3(1.0f, 2.0f, 3.0f));
        b->SetAngularVelocity(BUVector3(1.0f, 0.0f, 0.0f));
        ASSERT_NE(b->GetLocalInertia().m[0][0], 0.0f);
        b->SetMass(mass);
        EXPECT_EQ(b->GetMass(), FLT_MAX);
        EXPECT_EQ(b->GetInvMass(), 0.0f);
        EXPECT_NE(b->GetFlags() & PSRigidBody::kPhys_InfiniteMass, 0u);
        EXPECT_TRUE(b->HasInfiniteMass());
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(b->GetLocalInertia().m[i][j], 0.0f);
                EXPECT_EQ(b->GetWorldInvInertia().m[i][j], 0.0f);
            }
        EXPECT_EQ(b->GetLinearVelocity(), BUVector3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(b->GetAngularVelocity(), BUVector3(0.0f, 0.0f, 0.0f));
    }
    // The finite counterpart: mass 2 gives the inverse 1 / 2 = 0.5 and leaves the infinite mass
    // flag clear.
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    b->SetMass(2.0f);
    EXPECT_FLOAT_EQ(b->GetInvMass(), 0.5f);
    EXPECT_EQ(b->GetFlags() & PSRigidBody::kPhys_InfiniteMass, 0u);
}

TEST(PSRigidBody, ZeroVelocitiesKeepTheTransformExactly) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.25f, 1.5f, -3.0f), PSPhysicParams(), false);
    BUMatrix m = b->GetTransform();
    // The turn fills the matrix with values that are not round, so that even a needless
    // renormalisation would be likely to alter some last bits and show up in the byte comparison.
    m.Rotate(BUVector3(0.3f, 1.0f, 0.2f), 0.7f);
    b->SetBodyTransform(m);
    const BUMatrix before = b->GetTransform();
    // Moved is cleared after placing the body, so that the flag read later can only come from
    // UpdateNewTransform. At zero velocity it must stay clear; with a velocity of 1 along y the
    // same call must raise it.
    b->RemoveBodyFlags(PSBody::kBodyFlag_Moved);
    b->UpdateNewTransform(1.0f / 60.0f);
    EXPECT_EQ(std::memcmp(&before, &b->GetTransform(), sizeof(BUMatrix)), 0);
    EXPECT_EQ(b->GetBodyFlags() & PSBody::kBodyFlag_Moved, 0u);
    b->SetLinearVelocity(BUVector3(0.0f, 1.0f, 0.0f));
    b->UpdateNewTransform(1.0f / 60.0f);
    EXPECT_NE(b->GetBodyFlags() & PSBody::kBodyFlag_Moved, 0u);
}

TEST(PSRigidBody, IntegrationTurnsAtMostOneTurnPerStep) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    BUMatrix out;
    // Rates are written as angle / dt, so the angle turned in the step can be read off directly:
    // pi / 0.1 is about 31.4 radians per second, which over 0.1 seconds is half a turn. The result
    // goes to out. The second call starts from the body's transform again, so the first must not
    // have turned the body.
    const float dt = 0.1f;
    // Half a turn about y: the x axis ends on -x.
    ASSERT_TRUE(b->IntegrateTransform(b->GetTransform(), BUVector3(0.0f, 0.0f, 0.0f),
                                      BUVector3(0.0f, 3.14159265f / dt, 0.0f), dt, out));
    EXPECT_NEAR(out.m[0][0], -1.0f, 1e-5f);
    // Ten turns in one step are held to one: the orientation comes back to where it was.
    ASSERT_TRUE(b->IntegrateTransform(b->GetTransform(), BUVector3(0.0f, 0.0f, 0.0f),
                                      BUVector3(0.0f, 10.0f * 6.2831855f / dt, 0.0f), dt, out));
    EXPECT_NEAR(out.m[0][0], 1.0f, 1e-4f);
    EXPECT_NEAR(out.m[2][2], 1.0f, 1e-4f);
}

// The same damping must give the same factor whatever dt is: 0.98851402 is 0.5 to the power 1/60,
// expected for a step of 1 second and of 0.001 seconds alike. UpdateVelocity therefore damps by
// the number of calls, not by elapsed time, and changing the step rate changes how fast a body
// slows down.
TEST(PSRigidBody, DampingIsPerCall) {
    struct Row {
        const char* name;
        float damping;
        float dt;
        float expect;
    };
    const Row rows[] = {
        {"damping 1 stops in one step", 1.0f, 1.0f / 60.0f, 0.0f},
        {"damping 0.5, long step", 0.5f, 1.0f, 0.98851402f},
        {"damping 0.5, short step", 0.5f, 0.001f, 0.98851402f},
        {"no damping", 0.0f, 1.0f / 60.0f, 1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        PSPhysicParams p;
        // Gravity is taken out so that damping is the one thing left to change the velocities.
        p.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
        p.fLinearDamping = r.damping;
        p.fAngularDamping = r.damping;
        PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), p, false);
        b->SetLinearVelocity(BUVector3(1.0f, 0.0f, 0.0f));
        b->SetAngularVelocity(BUVector3(0.0f, 1.0f, 0.0f));
        b->UpdateVelocity(r.dt);
        EXPECT_NEAR(b->GetLinearVelocity().x, r.expect, 1e-6f);
        EXPECT_NEAR(b->GetAngularVelocity().y, r.expect, 1e-6f);
    }
}

TEST(PSRigidBody, ParameterRecordsAreCheckedByTagAndSize) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    // These values differ from the defaults, so a record that was taken can be told from one
    // refused: friction 0.25 against 0.75, time to sleep 4 against 2. The sleep speed is kept
    // squared, hence 2 reads back as 4.
    PSPhysicParams p;
    p.fFriction = 0.25f;
    p.fContactLimit = 3.0f;
    p.fRestitutionWeight = 0.5f;
    p.fDeactivationTime = 4.0f;
    p.fLinearSleepSpeed = 2.0f;
    struct Row {
        const char* name;
        uint32_t tag;
        uint32_t size;
        bool taken;
        float contactLimit;
        float weight;
    };
    // The size says how much of the record is read. The first 48 bytes are required, 52 adds the
    // contact limit and 56 the restitution weight. A field beyond the given size keeps its
    // default, FLT_MAX or 0, although p holds 3.0 and 0.5.
    const Row rows[] = {
        {"wrong tag refused", 0x4E3F0008, 56, false, FLT_MAX, 0.0f},
        {"size below the fixed part refused", PSPhysicParams::kTag, 44, false, FLT_MAX, 0.0f},
        {"fixed part only", PSPhysicParams::kTag, 48, true, FLT_MAX, 0.0f},
        {"contact limit too", PSPhysicParams::kTag, 52, true, 3.0f, 0.0f},
        {"whole record", PSPhysicParams::kTag, 56, true, 3.0f, 0.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSPhysicParams reset;
        // The body is shared by the rows, so defaults go back in first. Otherwise a refused record
        // would be compared with what an earlier row had left behind.
        ASSERT_TRUE(b->SetPhysicParams(&reset));
        p.uiTag = r.tag;
        p.uiSize = r.size;
        EXPECT_EQ(b->SetPhysicParams(&p), r.taken);
        EXPECT_FLOAT_EQ(b->GetPhysicParams().fFriction, r.taken ? 0.25f : 0.75f);
        EXPECT_FLOAT_EQ(b->GetPhysicParams().fContactLimit, r.contactLimit);
        EXPECT_FLOAT_EQ(b->GetPhysicParams().fRestitutionWeight, r.weight);
        EXPECT_FLOAT_EQ(b->GetTimeToSleep(), r.taken ? 4.0f : 2.0f);
        EXPECT_FLOAT_EQ(b->GetLinearSleepThresholdSq(), r.taken ? 4.0f : 0.64f);
    }
    EXPECT_FALSE(b->SetPhysicParams(nullptr));
}

// Writes its id to a shared log when its pre stage runs, so the log shows the order of execution.
// The log is held by reference and has to exist for as long as the module may be updated. It
// reports the pre and final stages as active but not post, which is what the three HasActive
// checks rely on.
class OrderModule : public PSModule {
public:
    OrderModule(std::vector<int>& log, int id) : mLog(log), miId(id) {}
    uint32_t GetActiveFlags() const override { return kActive_Pre | kActive_Final; }
    void PreUpdate(float) override { mLog.push_back(miId); }
    std::vector<int>& mLog;
    int miId;
};

TEST(PSRigidBody, EqualPriorityModulesKeepInsertionOrder) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    b->SetContext(1);
    std::vector<int> log;
    const uint32_t priorities[] = {10, 10, 5, 10, 10, 4};
    for (int i = 0; i < 6; ++i) {
        // The module is handed to the body, which becomes its owner, and the test does not delete
        // it. Context mask and priority are set before AddModule because the place in the order is
        // worked out on insertion.
        auto* m = new OrderModule(log, i);
        m->SetContextMask(1);
        m->SetPriority(priorities[i]);
        ASSERT_TRUE(b->AddModule(m));
        EXPECT_EQ(m->GetOwner(), static_cast<PSRigidBody*>(b));
    }
    EXPECT_TRUE(b->HasActivePreModule());
    EXPECT_TRUE(b->HasActiveFinalModule());
    EXPECT_FALSE(b->HasActivePostModule());
    // Adding the count keeps equal priorities in order but also weakens the priority of later
    // modules: a sixth module of priority 6 would get 6 + 5 = 11 and so sort behind the first one
    // of priority 10.
    b->PreCollisionUpdate(1.0f / 60.0f);
    // Priority plus the count at insertion: 10, 11, 7, 13, 14, 9; the four of priority 10
    // run in the order they were added.
    EXPECT_EQ(log, (std::vector<int>{2, 5, 0, 1, 3, 4}));
    // A module whose context does not match runs in no stage.
    b->SetContext(2);
    // SetContext is followed by this call, which works out again which stages have a module to
    // run. Mask 1 does not cover context 2, so the pre stage ends up empty.
    b->UpdateShouldExecutePhysModules();
    EXPECT_FALSE(b->HasActivePreModule());
}

TEST(PSRigidBody, ImpulsesMoveByInverseMass) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    b->SetMass(2.0f);
    // No point of application is given, so the impulse only changes linear velocity: 4 / 2 = 2.
    // The body must also be Active afterwards.
    b->ApplyWorldImpulse(BUVector3(4.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 2.0f);
    EXPECT_EQ(b->GetActivationState(), kPSActivationState_Active);
    // Rotation is switched on for the second impulse, whose second argument is the offset from the
    // centre. The torque impulse of -1 about y divided by the inertia 1/3 gives -3.
    PSPhysicFacade::AddBodyFlags(*b, PSRigidBody::kPhys_Rotation);
    b->ApplyWorldImpulse(BUVector3(0.0f, 0.0f, 1.0f), BUVector3(1.0f, 0.0f, 0.0f));
    // r x j = (1,0,0) x (0,0,1) = (0,-1,0); inertia of a unit box of mass 2 is 1/3.
    EXPECT_NEAR(b->GetAngularVelocity().y, -3.0f, 1e-4f);
}

TEST(PSRigidBody, FacadeFlagsAreMasked) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* b = world.Box(BUVector3(0.0f, 0.0f, 0.0f), PSPhysicParams(), false);
    const uint32_t before = b->GetFlags();
    PSPhysicFacade::AddBodyFlags(*b, 0xFFFFFFFFu);
    // Bits that were set beforehand are masked out on both sides, so just the newly added ones are
    // compared. All 32 bits are requested, but one outside 0x6003FFFF, such as 0x00040000, must
    // not get through.
    EXPECT_EQ(b->GetFlags() & ~before, 0x6003FFFFu & ~before);
    PSPhysicFacade::RemoveBodyFlags(*b, 0x6003FFFFu);
    EXPECT_EQ(b->GetFlags() & 0x6003FFFFu, 0u);
    EXPECT_EQ(b->GetLocalInertia().m[1][1], 0.0f) << "removing 0x2 zeroes the inertia";
}

}  // namespace
