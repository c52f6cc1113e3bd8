// Physics modules: handles, stages, the wave and ground grip, the character modules and the
// vehicle suspension's wheel arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/Modules/PSModuleTypes.h"
#include "Engine/Physic/Modules/PSVehicleSuspension.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "PhysicsTestWorld.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"

namespace module_tests {

// Checks physics modules, mostly through the body they are attached to. A module is created by
// type, added to a body and given a context that the body shares; its stages then run, either by
// calling the body's update methods directly or through whole world updates. Parameters travel in
// records that are refused when their tag or size is wrong. The redirector and damper tests let
// Sink play the game logic: the module sends it a message and acts on the answer preset in a
// SinkLog. The wheel formulas are fed with hand-made values.
constexpr float kStep = 1.0f / 60.0f;

// A manifold between a and b holding one contact: normal from b toward a, signed distance.
void OneContact(PSManifold& m, PSRigidBody* a, PSRigidBody* b, const BUVector3& normal, float distance) {
    m.pBodyA = a;
    m.pBodyB = b;
    // The point lies half a unit from the first body's centre against the normal: a centre at y 1
    // with an upward normal gives y 0.5, the face of a unit box. A failed ASSERT leaves this
    // helper alone, and the calling test goes on.
    ASSERT_EQ(m.AddContactPoint(normal, a->GetPosition() - normal * 0.5f, distance, false, 0, 0, nullptr, false), 1);
    ASSERT_EQ(m.GetNbContactPoints(), 1u);
}

TEST(PSModule, WithoutContextRunsInNoStage) {
    test::PhysicsTestWorld w;
    PSRigidBodyGO* b = w.Box(BUVector3(0.0f, 0.0f, 0.0f));
    b->SetContext(1);
    PSModule* m = PSPhysicMgr::CreateModule(kPSModule_Wave);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetPriority(), 256u);
    ASSERT_TRUE(b->AddModule(m));
    // Added with no context of its own, the module belongs to the body but is listed in none of
    // the four stages, 0 to 3.
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(b->GetModuleList(s), nullptr);
    // Sharing the context after AddModule is enough: the module appears in stage 0 with no second
    // add.
    m->SetContext(1);
    EXPECT_EQ(b->GetModuleList(0), m);
    EXPECT_TRUE(PSModule::Kill(m->GetHandle()));
    EXPECT_EQ(b->GetModuleCount(), 0u);
}

TEST(PSModule, FullHandleTableRefusesAndSlotsAreReused) {
    std::vector<PSModule*> made;
    // Modules made elsewhere may hold handles, so the loop fills what is free now and does not
    // rely on a table size.
    const uint32_t free = PSModule::GetFreeHandleCount();
    for (uint32_t i = 0; i < free; ++i) {
        PSModule* m = PSPhysicMgr::CreateModule(kPSModule_AirGrip);
        ASSERT_NE(m, nullptr);
        made.push_back(m);
    }
    EXPECT_EQ(PSModule::GetFreeHandleCount(), 0u);
    // The next module would have handle 0: it is destroyed and nothing is returned.
    EXPECT_EQ(PSPhysicMgr::CreateModule(kPSModule_Camera), nullptr);
    EXPECT_EQ(PSModule::GetFreeHandleCount(), 0u);
    const uint32_t h = made[5]->GetHandle();
    EXPECT_TRUE(PSModule::Kill(h));
    EXPECT_FALSE(PSModule::Kill(h)) << "a stale handle names nothing";
    PSModule* again = PSPhysicMgr::CreateModule(kPSModule_Wave);
    ASSERT_NE(again, nullptr);
    // The upper 16 bits name the slot, which is reused, and the lower 16 count its uses: they go
    // up by one, so the killed handle no longer matches.
    EXPECT_EQ(again->GetHandle() >> 16, h >> 16);
    EXPECT_EQ(again->GetHandle() & 0xFFFFu, (h & 0xFFFFu) + 1);
    // The old pointer names a killed module; replacing it lets the loop below kill the new one
    // instead.
    made[5] = again;
    for (PSModule* m : made) PSModule::Kill(m->GetHandle());
    EXPECT_EQ(PSModule::GetFreeHandleCount(), free);
    EXPECT_EQ(PSPhysicMgr::CreateModule(11), nullptr);
    EXPECT_EQ(PSModule::FromHandle(0x08000001u), nullptr);
}

TEST(PSModule, WaveProfile) {
    struct Row {
        const char* name;
        float distance, top, accel;
        float expAccel, expAccelTime, expTop, expLeg;
    };
    // Acceleration is top speed over ramp time, and two full ramps cover top speed x ramp time.
    // Row one needs 2 x 1 = 2 but has distance 1, so the ramp shrinks to sqrt(1 / 2) = 0.7071, the
    // top speed to 2 x 0.7071 = 1.4142 and the leg to two ramps. Row three has 4 - 1 = 3 left for
    // cruising at speed 1, so its leg is 1 + 3 + 1 = 5.
    const Row rows[] = {
        {"two ramps", 1.0f, 2.0f, 1.0f, 2.0f, 0.70710677f, 1.4142135f, 1.4142135f},
        {"kept values", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f},
        {"cruise between ramps", 4.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 5.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PSWave wave;
        PSWaveParams p;
        p.fTopSpeed = r.top;
        p.fAccelTime = r.accel;
        p.vPointB = BUVector3(0.0f, 0.0f, r.distance);
        ASSERT_TRUE(wave.SetParams(&p));
        EXPECT_NEAR(wave.GetAcceleration(), r.expAccel, 1e-5f);
        EXPECT_NEAR(wave.GetAccelTime(), r.expAccelTime, 1e-5f);
        EXPECT_NEAR(wave.GetTopSpeed(), r.expTop, 1e-5f);
        EXPECT_NEAR(wave.GetLegTime(), r.expLeg, 1e-5f);
        EXPECT_NEAR(wave.TravelledAt(wave.GetLegTime()), r.distance, 1e-4f);
        PSWaveParams back;
        wave.GetParams(&back);
        // Reading back gives the reduced speed, 1.4142 in the first row, and not the 2 that was
        // set.
        EXPECT_NEAR(back.fTopSpeed, r.expTop, 1e-5f);
    }
    PSWave wave;
    PSWaveParams p;
    p.fTime = 5.0f;  // beyond the leg of 2: the leg restarts the other way
    ASSERT_TRUE(wave.SetParams(&p));
    EXPECT_EQ(wave.GetTime(), 0.0f);
    EXPECT_EQ(wave.GetDirection(), 0u);
    p.uiTag = 0x4E3F0003;
    EXPECT_FALSE(wave.SetParams(&p));
    p.uiTag = PSWaveParams::kTag;
    p.uiSize = 48;
    EXPECT_FALSE(wave.SetParams(&p));
}

TEST(PSModule, WaveWithCoincidentPointsOrNoRampDoesNotMove) {
    test::PhysicsTestWorld w;
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        PSRigidBodyGO* b = w.Box(BUVector3(0.0f, 0.0f, 0.0f));
        b->SetContext(1);
        auto* wave = static_cast<PSWave*>(PSPhysicMgr::CreateModule(kPSModule_Wave));
        PSWaveParams p;
        // Both settings are accepted but leave a zero length or a zero ramp time to divide by, so
        // the module must neither change the velocity nor give a non-finite distance.
        if (variant == 0)
            p.vPointB = p.vPointA;
        else
            p.fAccelTime = 0.0f;
        ASSERT_TRUE(wave->SetParams(&p));
        ASSERT_TRUE(b->AddModule(wave));
        wave->SetContext(1);
        b->SetLinearVelocity(BUVector3(0.0f, 0.0f, 0.0f));
        b->PreCollisionUpdate(kStep);
        EXPECT_EQ(b->GetLinearVelocity(), BUVector3(0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(std::isfinite(wave->TravelledAt(0.5f)));
    }
}

TEST(PSModule, WaveDrivesItsBodyAlongTheLeg) {
    test::PhysicsTestWorld w;
    PSPhysicParams still;
    still.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    PSRigidBodyGO* b = w.Box(BUVector3(0.0f, 0.0f, 0.0f), still);
    b->SetContext(1);
    PSModule* wave = PSPhysicMgr::CreateModule(kPSModule_Wave);
    PSWaveParams p;
    p.vPointB = BUVector3(2.0f, 0.0f, 0.0f);
    ASSERT_TRUE(wave->SetParams(&p));
    ASSERT_TRUE(b->AddModule(wave));
    wave->SetContext(1);
    float far = 0.0f;
    // 400 frames are about 6.7 seconds. The limits are checked in each frame and catch an
    // overshoot of 0.05 at either end, while the farthest x proves that the body moved at all.
    for (int f = 0; f < 400; ++f) {
        w.Mgr().Update(kStep);
        if (b->GetPosition().x > far) far = b->GetPosition().x;
        ASSERT_GT(b->GetPosition().x, -0.05f);
        ASSERT_LT(b->GetPosition().x, 2.05f);
    }
    EXPECT_GT(far, 1.9f);
}

TEST(PSModule, GroundGripBrakesFromNormalY06) {
    struct Row {
        const char* name;
        float normalY;
        bool brakes;
    };
    const Row rows[] = {{"0.59 ignored", 0.59f, false}, {"0.6 is ground", 0.6f, true}, {"flat", 1.0f, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld w;
        PSRigidBodyGO* a = w.Box(BUVector3(0.0f, 1.0f, 0.0f));
        PSRigidBodyGO* ground = w.Box(BUVector3(0.0f, 0.0f, 0.0f));
        auto* grip = static_cast<PSGroundGrip*>(PSPhysicMgr::CreateModule(kPSModule_GroundGrip));
        ASSERT_TRUE(a->AddModule(grip));
        a->SetContext(1);
        grip->SetContext(1);
        // Completes a unit normal: y 0.6 goes with x 0.8.
        const float s = std::sqrt(1.0f - r.normalY * r.normalY);
        PSQueryManifold m;
        OneContact(m, a, ground, BUVector3(s, r.normalY, 0.0f), -0.01f);
        a->SetLinearVelocity(BUVector3(1.0f, 0.0f, 0.0f));
        uint32_t word = 0;
        EXPECT_EQ(a->RigidBodyCollisionUpdate(&m, 0.01f, word), 0u);
        EXPECT_EQ(word, 0u);
        // Braking limit 50 x 0.01 = 0.5 of velocity change.
        EXPECT_NEAR(a->GetLinearVelocity().x, r.brakes ? 0.5f : 1.0f, 1e-5f);
        // Filled with 9 to show that the module writes zeros and does not merely leave the vector
        // alone.
        BUVector3 motion(9.0f, 9.0f, 9.0f);
        grip->DoAction(1, &motion);
        EXPECT_EQ(motion, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

TEST(PSCharacterModule, RootMotionBecomesVelocity) {
    // Exact equality fixes the order of the arithmetic, step count times step first; the next
    // check gives the readable value 0.1 / (2 / 60) = 3.
    EXPECT_EQ(PSMoveByAnimation::RootMotionVelocity(BUVector3(0.1f, 0.0f, 0.0f), 2, 1.0f / 60.0f).x,
              0.1f / (2.0f * (1.0f / 60.0f)));
    EXPECT_NEAR(PSMoveByAnimation::RootMotionVelocity(BUVector3(0.1f, 0.0f, 0.0f), 2, 1.0f / 60.0f).x, 3.0f, 1e-5f);

    test::PhysicsTestWorld w;
    PSRigidBodyGO* b = w.Box(BUVector3(0.0f, 0.0f, 0.0f));
    b->SetContext(1);
    auto* mba = static_cast<PSMoveByAnimation*>(PSPhysicMgr::CreateModule(kPSModule_MoveByAnimation));
    PSMoveByAnimationParams p;
    p.uiFlags = 1 | 0x8;  // keep Y when the animation does not move along Y
    p.vResidualLinear = BUVector3(0.0f, 0.0f, 7.0f);
    ASSERT_TRUE(mba->SetParams(&p));
    ASSERT_TRUE(b->AddModule(mba));
    mba->SetContext(1);
    uint32_t flags = 0x40;
    BUVector3 t(0.1f, 0.0f, 0.0f);
    BUQuaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    // The module keeps the addresses: below, clearing flags without another call ends the root
    // motion. The variables must therefore outlive its use of them.
    mba->SetRootMotionSource(&flags, &t, &q);
    b->SetLinearVelocity(BUVector3(0.0f, -2.0f, 0.0f));
    b->PreCollisionUpdate(kStep);
    // No world update has run, so the planned count can be 0 and then counts as 1. The motion is
    // spread over the substeps, hence the division.
    const uint32_t substeps = w.Mgr().GetPlannedSubSteps() ? w.Mgr().GetPlannedSubSteps() : 1;
    EXPECT_NEAR(b->GetLinearVelocity().x, 0.1f / (float(substeps) * kStep), 1e-4f);
    EXPECT_EQ(b->GetLinearVelocity().y, -2.0f) << "kept by flag 0x8";
    EXPECT_NE(flags & 0x20u, 0u) << "the handler learns the motion was taken";
    // Root motion stops: the residuals once, then the body is left alone.
    flags = 0;
    // The residual velocity replaces all three components, including the Y of -2 that flag 0x8
    // kept before.
    b->PreCollisionUpdate(kStep);
    EXPECT_EQ(b->GetLinearVelocity(), BUVector3(0.0f, 0.0f, 7.0f));
    EXPECT_NE(mba->GetFlags() & PSMoveByAnimation::kResidualApplied, 0u);
    b->SetLinearVelocity(BUVector3(1.0f, 1.0f, 1.0f));
    b->PreCollisionUpdate(kStep);
    EXPECT_EQ(b->GetLinearVelocity(), BUVector3(1.0f, 1.0f, 1.0f));
}

TEST(PSCharacterModule, RecordSizesReadTheirOptionalFields) {
    PSMoveByAnimation mba;
    PSMoveByAnimationParams p;
    p.vAngularScale = BUVector3(2.0f, 2.0f, 2.0f);
    p.vLinearScale = BUVector3(3.0f, 3.0f, 3.0f);
    ASSERT_TRUE(mba.SetParams(&p));
    PSMoveByAnimationParams out;
    // Cleared first, since the constructor's defaults could hide a field that was not written.
    out.vAngularScale = BUVector3(0.0f, 0.0f, 0.0f);
    mba.GetParams(&out);
    EXPECT_EQ(out.vAngularScale, BUVector3(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(out.vLinearScale, BUVector3(3.0f, 3.0f, 3.0f));
    // The short form: the angular fields return to their defaults and are not written back.
    p.uiSize = PSMoveByAnimationParams::kShortSize;
    ASSERT_TRUE(mba.SetParams(&p));
    PSMoveByAnimationParams longOut;
    longOut.vAngularScale = BUVector3(0.0f, 0.0f, 0.0f);
    mba.GetParams(&longOut);
    EXPECT_EQ(longOut.vAngularScale, BUVector3(1.0f, 1.0f, 1.0f));
    PSMoveByAnimationParams shortOut;
    // The size in the caller's record decides how much GetParams writes, so the 5s beyond the
    // short form stay.
    shortOut.uiSize = PSMoveByAnimationParams::kShortSize;
    shortOut.vAngularScale = BUVector3(5.0f, 5.0f, 5.0f);
    mba.GetParams(&shortOut);
    EXPECT_EQ(shortOut.vAngularScale, BUVector3(5.0f, 5.0f, 5.0f));
    p.uiSize = 56;
    EXPECT_FALSE(mba.SetParams(&p));
    p.uiSize = 84;
    p.uiTag = 0;
    EXPECT_FALSE(mba.SetParams(&p));

    PSFollowPosition follow;
    PSFollowPositionParams fp;
    fp.vTarget = BUVector3(1.0f, 2.0f, 3.0f);
    fp.vDirection = BUVector3(0.0f, 0.0f, 4.0f);
    ASSERT_TRUE(follow.SetParams(&fp));
    EXPECT_TRUE(follow.IsFacing());
    // The direction is stored at unit length: (0, 0, 4) becomes (0, 0, 1).
    EXPECT_EQ(follow.GetDirection(), BUVector3(0.0f, 0.0f, 1.0f));
    fp.uiSize = PSFollowPositionParams::kShortSize;
    ASSERT_TRUE(follow.SetParams(&fp));
    EXPECT_FALSE(follow.IsFacing()) << "the short form turns facing off";
    EXPECT_EQ(follow.GetDirection(), BUVector3(0.0f, 0.0f, 0.0f));
    PSFollowPositionParams fout;
    fout.uiSize = PSFollowPositionParams::kShortSize;
    fout.vDirection = BUVector3(9.0f, 9.0f, 9.0f);
    follow.GetParams(&fout);
    EXPECT_EQ(fout.vTarget, BUVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(fout.vDirection, BUVector3(9.0f, 9.0f, 9.0f));
    fp.uiSize = 24;
    EXPECT_FALSE(follow.SetParams(&fp));
}

TEST(PSCharacterModule, FollowPositionChasesItsTarget) {
    test::PhysicsTestWorld w;
    PSPhysicParams still;
    still.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    PSRigidBodyGO* b = w.Box(BUVector3(0.0f, 0.0f, 0.0f), still);
    b->SetContext(8);
    PSModule* m = PSPhysicMgr::CreateModule(kPSModule_FollowPosition);
    PSFollowPositionParams p;
    p.uiSize = PSFollowPositionParams::kShortSize;
    p.vTarget = BUVector3(1.0f, 0.5f, -2.0f);
    ASSERT_TRUE(m->SetParams(&p));
    ASSERT_TRUE(b->AddModule(m));
    m->SetContext(8);
    // The target is sqrt(1 + 0.25 + 4) = 2.29 away, and the body has to be within 0.001 of it
    // after four frames.
    for (int f = 0; f < 4; ++f) w.Mgr().Update(kStep);
    EXPECT_NEAR((b->GetPosition() - p.vTarget).Length(), 0.0f, 1e-3f);
}

// Shared by a test and Sink: the test presets the answers, Sink copies them into the message data
// and notes the message numbers in order of arrival. It has to stay alive as long as the module
// may send messages, since the sink gets its address.
struct SinkLog {
    std::vector<uint32_t> messages;
    int8_t result = 0;
    uint8_t act = 0;
    float factor = 0.0f;
    uint8_t ownerImmovable = 0;
};

// The message number decides what data points to, so each cast sits behind its check. The answers
// go back through that structure, as the return value is 0 in every case.
int32_t Sink(void* user, PSModule*, uint32_t message, void* data) {
    auto* log = static_cast<SinkLog*>(user);
    log->messages.push_back(message);
    if (message == kMsg_PSRedirectorUpdate) {
        auto* d = static_cast<PSRedirector_Update_MsgData*>(data);
        d->cResult = log->result;
        d->afFriction[0] = 0.125f;
    }
    if (message == kMsg_PSDamperUpdate) {
        auto* d = static_cast<PSDamper_Update_MsgData*>(data);
        d->ucAct = log->act;
        d->fDampingFactor = log->factor;
        d->ucOwnerImmovable = log->ownerImmovable;
    }
    return 0;
}

TEST(PSCharacterModule, RedirectorHandsEveryStageToTheLogic) {
    for (int8_t result : {int8_t(0), int8_t(1)}) {
        SCOPED_TRACE(int(result));
        test::PhysicsTestWorld w;
        PSRigidBodyGO* a = w.Box(BUVector3(0.0f, 1.0f, 0.0f));
        PSRigidBodyGO* b = w.Box(BUVector3(0.0f, 0.0f, 0.0f));
        auto* r = static_cast<PSRedirector*>(PSPhysicMgr::CreateModule(kPSModule_Redirector));
        SinkLog log;
        log.result = result;
        r->SetMessageSink(Sink, &log);
        ASSERT_TRUE(a->AddModule(r));
        a->SetContext(4);
        r->SetContext(4);
        PSQueryManifold m;
        OneContact(m, a, b, BUVector3(0.0f, 1.0f, 0.0f), -0.01f);
        a->PreCollisionUpdate(kStep);
        uint32_t word = 0;
        // The logic's cResult comes back as the return value of the body's collision update.
        EXPECT_EQ(a->RigidBodyCollisionUpdate(&m, kStep, word), uint32_t(result));
        a->RigidBodyPostCollisionUpdate(kStep);
        a->RigidBodyFinalCollisionUpdate(kStep);
        EXPECT_EQ(log.messages, (std::vector<uint32_t>{100, 101, 102, 109}));
        EXPECT_EQ(m.GetContactPoint(0).fCombinedFriction, 0.125f) << "the answer is written back";
        // Only the final stage once the flags say so.
        PSRedirectorParams p;
        p.uiActiveFlags = PSModule::kActive_Final;
        ASSERT_TRUE(r->SetParams(&p));
        // New flags take effect on an attached module at once: it leaves the stage 0 list and is
        // found in that of stage 3.
        EXPECT_EQ(a->GetModuleList(0), nullptr);
        EXPECT_EQ(a->GetModuleList(3), r);
    }
}

TEST(PSCharacterModule, RedirectorResultSkipsTheContactsInTheSolver) {
    for (int8_t result : {int8_t(0), int8_t(1)}) {
        SCOPED_TRACE(int(result));
        test::PhysicsTestWorld w;
        PSRigidBodyGO* a = w.Box(BUVector3(0.0f, 0.95f, 0.0f));
        PSRigidBodyGO* b = w.Box(BUVector3(0.0f, 0.0f, 0.0f));
        // Mass 0 makes the lower box immovable, so it does not fall along with the upper one.
        b->SetMass(0.0f);
        auto* r = static_cast<PSRedirector*>(PSPhysicMgr::CreateModule(kPSModule_Redirector));
        SinkLog log;
        log.result = result;
        r->SetMessageSink(Sink, &log);
        ASSERT_TRUE(a->AddModule(r));
        a->SetContext(4);
        r->SetContext(4);
        // Half a second: a free fall at 9.8 units per second squared would cover about 1.2 units,
        // well past the 0.5 mark, while a held box stays near 0.95.
        for (int f = 0; f < 30; ++f) w.Mgr().Update(kStep);
        if (result)
            EXPECT_LT(a->GetPosition().y, 0.5f) << "falls through";
        else
            EXPECT_GT(a->GetPosition().y, 0.85f) << "held up";
    }
}

TEST(PSCharacterModule, DamperAnswers) {
    struct Row {
        const char* name;
        uint8_t act;
        float factor;
        uint8_t ownerImmovable;
        bool wall;  // an environment-physics body across the push
        uint32_t result, word;
        float otherMove;
    };
    // With factor 1 the result is 0 and the word marks the immovable body, 2 for the second and 1
    // for the first. With factor 0.5 the result is 1, and the other body moves by 0.5 x 0.2 = 0.1
    // unless the way is blocked.
    const Row rows[] = {
        {"no act", 0, 0.5f, 0, false, 0, 0, 0.0f},
        {"factor 1, owner movable: second body immovable", 1, 1.0f, 0, false, 0, 2, 0.0f},
        {"factor 1, owner immovable: first body immovable", 1, 1.0f, 1, false, 0, 1, 0.0f},
        {"factor 0.5 pushes the other by half the depth", 1, 0.5f, 0, false, 1, 0, 0.1f},
        {"factor 0.5 with a wall in the way: no push", 1, 0.5f, 0, true, 1, 0, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A world with a ray-cast manager: the push is checked by a ray that starts inside the
        // pushed body and must not meet it.
        tools::RaycastWorld w;
        // The push is checked through this global, so it has to refer to the manager of the
        // current row's world.
        ASSERT_EQ(gpRaycastMgrPtr, &w.Raycast());
        PSRigidBodyGO* owner = w.Box(BUVector3(0.0f, 0.0f, 0.0f));
        // Unit boxes 0.8 apart overlap by 0.2, the depth given to the contact below.
        PSRigidBodyGO* other = w.Box(BUVector3(0.0f, 0.0f, 0.8f));
        if (r.wall) {
            // A thin wall just past the other body's centre, within the stretch from 0.8 to 0.9
            // that the push would cross.
            PSRigidBodyGO* wall = w.Box(BUVector3(0.0f, 0.0f, 0.86f), 0.02f);
            wall->AddFlags(PSRigidBody::kPhys_EnvPhysics);
        }
        auto* d = static_cast<PSCollisionDamper*>(PSPhysicMgr::CreateModule(kPSModule_CollisionDamper));
        SinkLog log;
        log.act = r.act;
        log.factor = r.factor;
        log.ownerImmovable = r.ownerImmovable;
        d->SetMessageSink(Sink, &log);
        ASSERT_TRUE(owner->AddModule(d));
        owner->SetContext(2);
        d->SetContext(2);
        PSQueryManifold m;
        // Normal from the other body toward the owner, 0.2 deep.
        OneContact(m, owner, other, BUVector3(0.0f, 0.0f, -1.0f), -0.2f);
        uint32_t word = 0;
        EXPECT_EQ(owner->RigidBodyCollisionUpdate(&m, kStep, word), r.result);
        EXPECT_EQ(word, r.word);
        EXPECT_NEAR(other->GetPosition().z - 0.8f, r.otherMove, 1e-5f);
        EXPECT_EQ(log.messages.size(), 1u);
    }
}

TEST(PSVehicle, SuspensionForce) {
    struct Row {
        const char* name;
        float length, speed, factor, mass;
        float force;
    };
    // Mass 2 at rest gives 8, thus 4 per unit of mass. Damping depends on the direction: speed -1
    // makes 16.8, speed 1 makes 3.4. The contact factor multiplies the force, 10 x 8 = 80, and a
    // total below 0 is cut to 0, so a wheel does not pull the body down.
    const Row rows[] = {
        {"resting", 0.4f, 0.0f, 1.0f, 2.0f, 8.0f},
        {"compressing adds 4.4 x mass", 0.4f, -1.0f, 1.0f, 2.0f, 8.0f + 8.8f},
        {"extending removes 2.3 x mass", 0.4f, 1.0f, 1.0f, 2.0f, 8.0f - 4.6f},
        {"negative gives 0", 0.6f, 1.0f, 1.0f, 2.0f, 0.0f},
        {"steep ground factor 10", 0.4f, 0.0f, 10.0f, 2.0f, 80.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::PhysicsTestWorld w;
        PSWheel wheel;
        // The force needs a ground that is not null, as the last check of the loop shows; the
        // static environment body serves as one.
        wheel.pGround = &w.Mgr().GetStaticEnvBody();
        wheel.fLength = r.length;
        wheel.fSpeed = r.speed;
        wheel.fContactFactor = r.factor;
        EXPECT_NEAR(PSVehicleSuspension::SuspensionForce(wheel, r.mass), r.force, 1e-4f);
        wheel.pGround = nullptr;
        EXPECT_EQ(PSVehicleSuspension::SuspensionForce(wheel, r.mass), 0.0f);
    }
}

TEST(PSVehicle, ContactFromHit) {
    PSWheel w;
    w.vWorldDirection = BUVector3(0.0f, -1.0f, 0.0f);
    PSVehicleSuspension::ContactFromHit(w, 0.2f, BUVector3(0.0f, 1.0f, 0.0f), BUVector3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(w.fLength, 0.0f) << "0.2 x 1.1 - 0.5 is below 0";
    EXPECT_FLOAT_EQ(w.fContactFactor, 1.0f);
    EXPECT_FLOAT_EQ(w.fSpeed, -1.0f);
    PSVehicleSuspension::ContactFromHit(w, 0.9f, BUVector3(0.0f, 1.0f, 0.0f), BUVector3(0.0f, 0.0f, 0.0f));
    // The hit value is scaled by 1.1 and 0.5 is taken off: 0.9 x 1.1 - 0.5 = 0.49.
    EXPECT_NEAR(w.fLength, 0.49f, 1e-5f);
    // d = -0.05: too steep, factor 10 and no speed.
    const float c = 0.05f, s = std::sqrt(1.0f - c * c);
    // The velocity of -3 is there to show that it is ignored on such a slope.
    PSVehicleSuspension::ContactFromHit(w, 0.5f, BUVector3(s, c, 0.0f), BUVector3(0.0f, -3.0f, 0.0f));
    EXPECT_FLOAT_EQ(w.fContactFactor, 10.0f);
    EXPECT_EQ(w.fSpeed, 0.0f);
}

TEST(PSVehicle, WheelRecordsAreChecked) {
    test::PhysicsTestWorld w;
    PSRigidBodyGO* car = w.Box(BUVector3(0.0f, 1.0f, 0.0f));
    auto* v = static_cast<PSVehicleSuspension*>(PSPhysicMgr::CreateModule(kPSModule_VehicleSuspension));
    ASSERT_TRUE(car->AddModule(v));
    EXPECT_EQ(v->GetActiveFlags(), 8u);
    PSWheelData wheels[2];
    PSVehicleSuspensionParams p;
    p.uiWheelCount = 2;
    p.pWheels = wheels;
    // A body without an object has no bone: the default bone -1 is refused.
    EXPECT_FALSE(v->SetParams(&p));
    EXPECT_EQ(v->GetWheelCount(), 0u);
    const BUVector3 at[2] = {BUVector3(0.5f, -0.5f, 0.5f), BUVector3(-0.5f, -0.5f, 0.5f)};
    // Positions are passed in directly, so the default bone is no obstacle and the same records
    // are accepted.
    ASSERT_TRUE(v->CreateWheels(2, wheels, at));
    EXPECT_EQ(v->GetWheelCount(), 2u);
    PSWheel* first = v->GetWheel(0);
    ASSERT_TRUE(v->CreateWheels(2, wheels, at));
    EXPECT_EQ(v->GetWheel(0), first) << "the same count keeps the array";
    // One wrong size refuses the call as a whole and also drops the two wheels made before, so the
    // pointer kept above must not be used after it.
    wheels[1].uiSize = 40;
    EXPECT_FALSE(v->CreateWheels(2, wheels, at));
    EXPECT_EQ(v->GetWheelCount(), 0u);
    p.uiTag = 0x4E3F0011;
    EXPECT_FALSE(v->SetParams(&p));
}

}  // namespace module_tests
