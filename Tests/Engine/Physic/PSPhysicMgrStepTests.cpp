// The world step: substep counts, pause, time scale, the frame's arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/GameLogic/PSPhysicFacade.h"
#include "PhysicsTestWorld.h"

namespace {

constexpr float k60 = 1.0f / 60.0f;

struct StepCase {
    const char* name;
    std::vector<float> dts;
    std::vector<uint32_t> substeps;
};

TEST(PSPhysicMgrStep, SubstepCountsFollowTheFrameTimes) {
    const std::vector<StepCase> cases = {
        {"first update runs none", {k60}, {0}},
        {"steady one per frame", {k60, k60, k60, k60, k60}, {0, 1, 1, 1, 1}},
        // Six substeps leave the accumulator one rounding (3.7e-9 s) above a step, so the next
        // frame catches up with a second one; then one per frame.
        {"0.1 then 1/60 runs six once", {0.1f, 0.1f, 0.1f, k60, k60, k60, k60}, {0, 1, 1, 6, 2, 1, 1}},
        {"never more than six", {0.1f, 0.001f, 0.001f}, {0, 6, 6}},
        {"longer frame runs one", {k60, k60, 0.05f, 0.05f}, {0, 1, 1, 1}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::PhysicsTestWorld world;
        world.Box(BUVector3(0.0f, 10.0f, 0.0f));
        uint32_t total = 0;
        for (size_t i = 0; i < c.dts.size(); ++i) {
            world.Mgr().Update(c.dts[i]);
            EXPECT_EQ(world.Mgr().GetLastSubSteps(), c.substeps[i]) << "frame " << i;
            EXPECT_LE(world.Mgr().GetLastSubSteps(), PSPhysicMgr::kMaxSubSteps);
            total += c.substeps[i];
        }
        EXPECT_EQ(world.Mgr().GetPhysicFrameCount(), total);
    }
}

TEST(PSPhysicMgrStep, PausedChangesNothing) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* body = world.Box(BUVector3(0.0f, 10.0f, 0.0f));
    PSPhysicMgr& mgr = world.Mgr();
    mgr.Update(k60);
    mgr.Update(k60);
    const BUVector3 pos = body->GetPosition();
    const BUVector3 vel = body->GetLinearVelocity();
    const float timer = body->GetDeactivationTimer();
    const float acc = mgr.GetAccumulator();
    const uint32_t winds = mgr.GetWinds().GetUpdateCount();
    const uint32_t frames = mgr.GetPhysicFrameCount();
    const uint32_t cleanups = mgr.GetSdf().GetCleanupCount();
    PSPhysicFacade::PausePhysic(true);
    EXPECT_NE(mgr.GetFlags() & 0x2u, 0u);
    for (int i = 0; i < 5; ++i) mgr.Update(i == 2 ? 0.1f : k60);
    EXPECT_EQ(mgr.GetLastSubSteps(), 0u);
    EXPECT_EQ(body->GetPosition(), pos);
    EXPECT_EQ(body->GetLinearVelocity(), vel);
    EXPECT_EQ(body->GetDeactivationTimer(), timer);
    EXPECT_EQ(mgr.GetAccumulator(), acc);
    EXPECT_EQ(mgr.GetWinds().GetUpdateCount(), winds);
    EXPECT_EQ(mgr.GetPhysicFrameCount(), frames);
    EXPECT_EQ(mgr.GetSdf().GetCleanupCount(), cleanups);
    PSPhysicFacade::PausePhysic(false);
    EXPECT_EQ(mgr.GetFlags() & 0x2u, 0u);
    mgr.Update(k60);
    EXPECT_EQ(mgr.GetLastSubSteps(), 1u);
    EXPECT_LT(body->GetPosition().y, pos.y);
}

TEST(PSPhysicMgrStep, TimeScaleKeepsTheSubstepAndHalvesVelocitiesInside) {
    struct Row {
        const char* name;
        float scale;
        uint32_t physicFlags;
        float expectedMove;  // x distance of the second frame's substep
    };
    const Row rows[] = {
        {"scale 1", 1.0f, 0, k60},
        {"scale 0.5", 0.5f, 0, 0.5f * k60},
        {"scale 0.5, body ignores it", 0.5f, PSRigidBody::kPhys_NoTimeScale, k60},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld world;
        PSPhysicParams p;
        p.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
        PSRigidBodyGO* body = world.Box(BUVector3(0.0f, 0.0f, 0.0f), p);
        body->AddFlags(r.physicFlags);
        body->SetLinearVelocity(BUVector3(1.0f, 0.0f, 0.0f));
        PSPhysicMgr& mgr = world.Mgr();
        mgr.SetEngineTimeScale(r.scale);
        mgr.Update(k60 * r.scale);
        EXPECT_FLOAT_EQ(mgr.GetStep(), k60);
        const float x0 = body->GetPosition().x;
        mgr.Update(k60 * r.scale);
        ASSERT_EQ(mgr.GetLastSubSteps(), 1u);
        EXPECT_FLOAT_EQ(mgr.GetStep(), k60);
        EXPECT_NEAR(body->GetPosition().x - x0, r.expectedMove, 1e-6f);
        EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 1.0f);
        EXPECT_FLOAT_EQ(body->GetAppliedTimeScale(), 1.0f);
    }
}

TEST(PSPhysicMgrStep, FreeBodyFallsAtGravityAndDampedOneSlower) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* faller = world.Box(BUVector3(0.0f, 10.0f, 0.0f));
    PSPhysicParams damped;
    damped.fLinearDamping = 0.5f;
    PSRigidBodyGO* slow = world.Box(BUVector3(2.0f, 10.0f, 0.0f), damped);
    for (int i = 0; i < 61; ++i) world.Mgr().Update(k60);
    // 60 substeps of 1/60 s under gravity 10: v = -10 (semi-implicit Euler).
    EXPECT_NEAR(faller->GetLinearVelocity().y, -10.0f, 1e-3f);
    EXPECT_GT(slow->GetLinearVelocity().y, faller->GetLinearVelocity().y);
    EXPECT_GT(slow->GetPosition().y, faller->GetPosition().y);
    EXPECT_EQ(faller->GetActivationState(), kPSActivationState_Active);
}

TEST(PSPhysicMgrStep, AtRestWithoutGravityAsksToSleepAfterItsTime) {
    test::PhysicsTestWorld world;
    PSPhysicParams p;
    p.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    PSRigidBodyGO* floater = world.Box(BUVector3(0.0f, 0.0f, 0.0f), p);
    world.Mgr().Update(k60);
    int frame = 1;
    for (; frame < 400 && floater->GetActivationState() == kPSActivationState_Active; ++frame) world.Mgr().Update(k60);
    EXPECT_EQ(floater->GetActivationState(), kPSActivationState_WantsSleep);
    // The timer passes 2 s after 121 substeps (the first frame runs none).
    EXPECT_NEAR(frame, 122, 1);
}

TEST(PSPhysicMgrStep, FrameArraysSkipBySimulationFlag) {
    test::PhysicsTestWorld world;
    PSRigidBodyGO* a = world.Box(BUVector3(0.0f, 0.0f, 0.0f));
    PSRigidBodyGO* b = world.Box(BUVector3(2.0f, 0.0f, 0.0f));
    b->AddEntityFlags(PSCollidable::kEntity_NotSimulated);
    a->AddFlags(PSRigidBody::kPhys_EnvPhysics);
    world.Mgr().SetupInternalArrays();
    ASSERT_EQ(world.Mgr().GetFrameCollidables().GetCount(), 1u);
    EXPECT_EQ(world.Mgr().GetFrameCollidables()[0], static_cast<PSCollidable*>(a));
    ASSERT_EQ(world.Mgr().GetEnvPhysicsBodies().GetCount(), 1u);
    EXPECT_EQ(world.Mgr().GetEnvPhysicsBodies()[0], a);
    world.Mgr().FreeInternalArrays(false);
}

TEST(PSPhysicMgrStep, FacadeLimitsAndFrameCount) {
    test::PhysicsTestWorld world;
    EXPECT_FLOAT_EQ(world.Mgr().GetWorldLowestLimit(), -1000.0f);
    PSPhysicFacade::SetWorldLowestLimit(-50.0f);
    EXPECT_FLOAT_EQ(world.Mgr().GetWorldLowestLimit(), -50.0f);
    world.Box(BUVector3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 4; ++i) world.Mgr().Update(k60);
    EXPECT_EQ(PSPhysicFacade::GetPhysicFrameCount(), 3u);
}

}  // namespace
