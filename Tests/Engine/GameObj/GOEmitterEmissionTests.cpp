// Emission timing and particle birth: rates, catch-up bursts, the ring's capacity, start delay,
// duration and looping, lifetimes shorter than the catch-up, rate guards, volumes, and
// instances sharing their source's particles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "BaseUtils/Random/BURandom.h"
#include "Tests/Engine/GameObj/GOEmitterTestEnv.h"

namespace {

using emittertest::EmitterEnv;

// Both particle types draw their life from a range whose ends are equal, so each particle's age at
// death is known exactly: 5 s for Long, which outlives the shorter runs below, and 0.2 s for
// Short, which can expire within one catch-up step.
class GOEmitterEmissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Seeding before each test makes the random draws independent of which tests ran earlier
        // or in what order.
        BUSRand(1);
        tools::PakParticleType longLife;
        longLife.lifeMin = longLife.lifeMax = 5.0f;
        tools::PakParticleType shortLife;
        shortLife.lifeMin = shortLife.lifeMax = 0.2f;
        mEnv.LoadTypes({{"Long", longLife}, {"Short", shortLife}});
    }
    EmitterEnv mEnv;
};

// The timer counts down by the step, and each emission adds one interval (1 / rate) back. At rate
// 10 a step of 0.35 takes it from 0 to -0.35, four emissions add 0.4, and 0.05 remains. The timer
// still pays for emissions whose particles were overwritten or had no slot, so with 2 slots it
// ends at the same 0.05 although only two particles live.
TEST_F(GOEmitterEmissionTest, RatesAndBurstsEmitTheDueParticles) {
    struct Case {
        const char* name;
        float rate;
        uint32_t maxParticles;
        float step;
        uint32_t live;
        float timer;
    };
    const Case cases[] = {
        {"rate 10, step 0.35: 4 emissions", 10.0f, 64, 0.35f, 4, 0.05f},
        {"the same with 2 slots: the 2 latest", 10.0f, 2, 0.35f, 2, 0.05f},
        {"rate 100, step 1, 10 slots: burst of 10", 100.0f, 10, 1.0f, 10, 0.01f},
        {"rate 10, step 0.05: one due at once", 10.0f, 64, 0.05f, 1, 0.05f},
        {"rate 4, step 0.125: one due, timer 0.125", 4.0f, 64, 0.125f, 1, 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMChunkEmitterData r = EmitterEnv::Record("Long");
        r.fRate = c.rate;
        r.uiMaxParticles = c.maxParticles;
        GOEmitter* e = mEnv.Make({r});
        // Making the emitter must not emit anything by itself, or the counts below would be off by
        // the particles born early.
        ASSERT_EQ(e->GetLiveCount(0), 0u);
        e->UpdateParticles(c.step, false);
        EXPECT_EQ(e->GetLiveCount(0), c.live);
        EXPECT_NEAR(e->GetGroup(0)->fTimer, c.timer, 1e-5f);
    }
}

// Rate 8 gives an interval of 0.125, which equals the step and is exact in binary, so no rounding
// can move an emission into a neighbouring step. The 16 steps cover 2 s, less than the 5 s life,
// and need fewer than 100 slots, so no particle dies or is overwritten and the count equals the
// step number.
TEST_F(GOEmitterEmissionTest, CountsOverTimeFollowTheRate) {
    CMChunkEmitterData r = EmitterEnv::Record("Long");
    r.fRate = 8.0f;
    r.uiMaxParticles = 100;
    GOEmitter* e = mEnv.Make({r});
    for (int i = 1; i <= 16; ++i) {
        e->UpdateParticles(0.125f, false);
        EXPECT_EQ(e->GetLiveCount(0), uint32_t(i)) << "step " << i;
    }
}

TEST_F(GOEmitterEmissionTest, DurationFinishesAndResetRestarts) {
    CMChunkEmitterData r = EmitterEnv::Record("Long");
    r.fDuration = 1.0f;
    r.fStartDelay = 0.5f;
    GOEmitter* e = mEnv.Make({r});
    GOEmitterData* g = e->GetGroup(0);
    // Six steps of 0.25 cover 1.5 s, exactly the delay of 0.5 plus the duration of 1. The step
    // that reaches the end sets the finished flag and also rearms the timer to the delay and the
    // time left to delay plus duration, ready for a later reset.
    for (int i = 0; i < 6; ++i) e->UpdateParticles(0.25f, false);
    EXPECT_NE(g->uiFlags & kGroupFlag_Finished, 0u);
    EXPECT_EQ(g->fTimer, 0.5f);
    EXPECT_EQ(g->fTimeLeft, 1.5f);
    // Emissions ran from the end of the delay until the step that finished the group.
    const uint32_t live = e->GetLiveCount(0);
    // About 1 s of emission at 10 per second is expected. The range leaves room for what happens
    // in the finishing step and at the edge of the delay.
    EXPECT_GE(live, 7u);
    EXPECT_LE(live, 9u);
    // A finished group emits nothing more, while its living particles stay; the oldest is still
    // well under 5 s old.
    e->UpdateParticles(0.25f, false);
    EXPECT_EQ(e->GetLiveCount(0), live);
    // Reset clears the flag but keeps the particles, and the start delay applies again. The next
    // 0.25 leaves 0.25 of the delay, so nothing is born; the following 0.375 passes its end by
    // 0.125 and emission resumes.
    ASSERT_TRUE(e->Reset(0));
    EXPECT_EQ(g->uiFlags & kGroupFlag_Finished, 0u);
    EXPECT_EQ(g->fTimer, 0.5f);
    e->UpdateParticles(0.25f, false);
    EXPECT_EQ(e->GetLiveCount(0), live);
    e->UpdateParticles(0.375f, false);
    EXPECT_GT(e->GetLiveCount(0), live);
    // The emitter was made from one record, so group 1 does not exist and the reset reports
    // failure.
    EXPECT_FALSE(e->Reset(1));
}

TEST_F(GOEmitterEmissionTest, LoopCarriesTheOvershoot) {
    CMChunkEmitterData r = EmitterEnv::Record("Long");
    r.fDuration = 1.0f;
    r.fStartDelay = 0.5f;
    r.uiFlags = kGroupFlag_Loop;
    GOEmitter* e = mEnv.Make({r});
    // One cycle is the delay plus the duration, 1.5 s. The step of 1.625 passes its end by 0.125,
    // and that excess is taken from the next cycle: 1.5 - 0.125 = 1.375. Dropping it would make
    // loops drift with the frame rate. These values are exact in binary, so plain equality holds.
    e->UpdateParticles(1.625f, false);
    const GOEmitterData* g = e->GetGroup(0);
    EXPECT_EQ(g->uiFlags & kGroupFlag_Finished, 0u);
    EXPECT_EQ(g->fTimeLeft, 1.375f);
}

TEST_F(GOEmitterEmissionTest, EmissionsDueLongerAgoThanTheLifeAreSkipped) {
    CMChunkEmitterData r = EmitterEnv::Record("Short");
    r.uiMaxParticles = 8;
    GOEmitter* e = mEnv.Make({r});
    GOEmitterData* g = e->GetGroup(0);
    // Setting the timer by hand and calling Emit directly leaves out the countdown in
    // UpdateParticles. A timer of -0.5 means an emission due 0.5 s ago, which a particle living
    // 0.2 s could not have survived, so it takes no slot and the next slot stays 0.
    g->fTimer = -0.5f;
    e->Emit(0.5f, 0, nullptr, nullptr);
    EXPECT_EQ(e->GetLiveCount(0), 0u);
    EXPECT_EQ(g->uiNextSlot, 0u);
    // Due 0.1 s ago is within the 0.2 s life, so the particle is born already 0.1 s old. Its age
    // comes from the timer, not from the 0.5 step passed to Emit.
    g->fTimer = -0.1f;
    e->Emit(0.5f, 0, nullptr, nullptr);
    EXPECT_EQ(e->GetLiveCount(0), 1u);
    EXPECT_EQ(g->uiNextSlot, 1u);
    EXPECT_FLOAT_EQ(g->pParticles[0].fAge, 0.1f);
}

// A negative, zero or NaN rate has no usable interval: adding 1 / rate to the timer would never
// bring it above zero, and every ordered comparison with NaN is false. Both ways in, the setter
// and the record, must therefore store such a rate as 0.
TEST_F(GOEmitterEmissionTest, NegativeAndNanRatesNeverLoop) {
    struct Case {
        const char* name;
        float rate;
    };
    const Case cases[] = {{"negative", -5.0f}, {"not a number", std::nanf("")}, {"zero", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOEmitter* e = mEnv.Make({EmitterEnv::Record("Long")});
        EmissionParams p;
        ASSERT_TRUE(e->GetEmissionParams(0, &p));
        p.fRate = c.rate;
        ASSERT_TRUE(e->SetEmissionParams(0, &p));
        EmissionParams back;
        e->GetEmissionParams(0, &back);
        // Reading the value back shows that it was corrected when stored, so code that uses the
        // rate later meets no NaN or negative number.
        EXPECT_EQ(back.fRate, 0.0f);
        for (int i = 0; i < 10; ++i) e->UpdateParticles(0.5f, false);
        EXPECT_EQ(e->GetLiveCount(0), 0u);
        // A record with such a rate is held the same way.
        CMChunkEmitterData r = EmitterEnv::Record("Long");
        r.fRate = c.rate;
        GOEmitter* loaded = mEnv.Make({r});
        EXPECT_EQ(loaded->GetGroup(0)->fRate, 0.0f);
        loaded->UpdateParticles(0.5f, false);
        // The bound is looser than for the setter above: a group loaded with such a rate may give
        // one particle, but not a stream of them.
        EXPECT_LE(loaded->GetLiveCount(0), 1u);
    }
    // Group indices past the single group, and a null result pointer, must be answered with false.
    EmissionParams p;
    EXPECT_FALSE(mEnv.mEmitters.back()->GetEmissionParams(3, &p));
    EXPECT_FALSE(mEnv.mEmitters.back()->SetEmissionParams(8, &p));
    EXPECT_FALSE(mEnv.mEmitters.back()->GetEmissionParams(0, nullptr));
}

TEST_F(GOEmitterEmissionTest, VolumesPlaceParticlesInsideOrOnThem) {
    struct Case {
        const char* name;
        uint32_t flags;
        BUVector3 extents;
    };
    const Case cases[] = {
        {"sphere inside", kGroupFlag_Sphere, {2, 0, 0}},
        {"sphere surface", kGroupFlag_Sphere | kGroupFlag_Surface, {2, 0, 0}},
        {"box inside", kGroupFlag_Box, {1, 2, 3}},
        {"box surface", kGroupFlag_Box | kGroupFlag_Surface, {1, 2, 3}},
        {"ring", kGroupFlag_Ring, {1, 2, 0}},
        {"local box", kGroupFlag_Box | kGroupFlag_Local, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMChunkEmitterData r = EmitterEnv::Record("Long");
        r.uiFlags = c.flags;
        r.vExtents = c.extents;
        r.fRate = 100.0f;
        // With false passed here, the test places, starts and registers the emitter itself, so the
        // translation of 10 along X is set before the first particle is born.
        GOEmitter* e = mEnv.Make({r}, false);
        BUMatrix m;
        m.SetIdentity();
        m.m[3][0] = 10.0f;
        e->SetPos(m, true, true, false);
        e->AddFlags(kGOFlag_Running);
        e->Register();
        e->UpdateParticles(0.5f, false);
        const GOEmitterData* g = e->GetGroup(0);
        // Half a second at rate 100 makes about 50 emissions due. Requiring more than 20 live
        // particles keeps the loop below from passing on an empty or nearly empty group.
        ASSERT_GT(g->uiLiveCount, 20u);
        // Particles of a local group are stored in the emitter's own frame, so the translation
        // does not show in their positions. All other groups store world positions, centred on x =
        // 10.
        const BUVector3 centre = (c.flags & kGroupFlag_Local) ? BUVector3(0, 0, 0) : BUVector3(10, 0, 0);
        for (uint32_t i = 0; i < g->uiMaxParticles; ++i) {
            const APIParticleData& p = g->pParticles[i];
            // A negative age marks a slot without a live particle, so the walk covers the whole
            // array and skips those, rather than trusting that the live ones come first.
            if (p.fAge < 0.0f) continue;
            const BUVector3 d = p.vPosition - centre;
            if (c.flags & kGroupFlag_Sphere) {
                // For a sphere only the x extent matters, as the radius. On the surface the
                // distance must equal 2; inside it may be anything up to 2. The unbraced else is
                // fine because gtest's macros are built to avoid binding it to their own if.
                if (c.flags & kGroupFlag_Surface) EXPECT_NEAR(d.Length(), 2.0f, 1e-4f);
                else EXPECT_LE(d.Length(), 2.0f + 1e-4f);
            } else if (c.flags & kGroupFlag_Box) {
                EXPECT_LE(std::fabs(d.x), c.extents.x + 1e-4f);
                EXPECT_LE(std::fabs(d.y), c.extents.y + 1e-4f);
                EXPECT_LE(std::fabs(d.z), c.extents.z + 1e-4f);
                if (c.flags & kGroupFlag_Surface) {
                    // A point lies on the surface of the box when at least one coordinate reaches
                    // its half extent; the bounds checked just before keep the other two within
                    // the face.
                    const bool onFace = std::fabs(std::fabs(d.x) - c.extents.x) < 1e-4f ||
                                        std::fabs(std::fabs(d.y) - c.extents.y) < 1e-4f ||
                                        std::fabs(std::fabs(d.z) - c.extents.z) < 1e-4f;
                    EXPECT_TRUE(onFace);
                }
            } else {
                // The ring is flat in the XZ plane, so y must be exactly 0, and the larger extent,
                // 2, bounds the radius.
                EXPECT_EQ(d.y, 0.0f);
                EXPECT_LE(d.Length(), 2.0f + 1e-4f);
            }
        }
    }
}

TEST_F(GOEmitterEmissionTest, GivenPositionAndVelocityStillDrawLifeAndAdvance) {
    GOEmitter* e = mEnv.Make({EmitterEnv::Record("Long")});
    GOEmitterData* g = e->GetGroup(0);
    // The emission was due 0.25 s ago, so the particle is aged by 0.25 and moved along its
    // velocity for that time: x = 1 + 4 * 0.25 = 2. Only the life is still drawn from the type.
    g->fTimer = -0.25f;
    const BUVector3 pos(1, 2, 3), vel(4, 0, 0);
    e->Emit(0.5f, 0, &pos, &vel);
    const APIParticleData& p = g->pParticles[0];
    EXPECT_EQ(p.fLife, 5.0f);
    EXPECT_EQ(p.fAge, 0.25f);
    EXPECT_EQ(p.vPosition, BUVector3(2, 2, 3));
    EXPECT_EQ(p.vVelocity, vel);
    // A particle added while no emission is due is not aged backwards.
    g->fTimer = 0.5f;
    e->Emit(0.5f, 0, &pos, &vel);
    EXPECT_EQ(g->pParticles[1].fAge, 0.0f);
    EXPECT_EQ(e->GetLiveCount(0), 2u);
}

TEST_F(GOEmitterEmissionTest, SeededRunsRepeat) {
    // Each run reseeds and builds a fresh emitter, so neither the order in which the two calls are
    // evaluated nor earlier draws matter. Slot 5 holds the sixth birth, so its position also
    // depends on the draws of the five before it.
    auto run = [&]() {
        BUSRand(99);
        CMChunkEmitterData r = EmitterEnv::Record("Long");
        r.uiFlags = kGroupFlag_Sphere;
        r.vExtents = BUVector3(1, 0, 0);
        r.fSpeedMin = 1.0f;
        r.fSpeedMax = 3.0f;
        GOEmitter* e = mEnv.Make({r});
        for (int i = 0; i < 10; ++i) e->UpdateParticles(0.1f, false);
        return e->GetGroup(0)->pParticles[5].vPosition;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(GOEmitterEmissionTest, InstancesShareTheSourceParticlesAndBoxFollowsThem) {
    CMChunkEmitterData r = EmitterEnv::Record("Long");
    r.fSpeedMin = r.fSpeedMax = 1.0f;
    GOEmitter* source = mEnv.Make({r});
    GOEmitter* instance = static_cast<GOEmitter*>(source->Copy(nullptr, true, 1, nullptr));
    ASSERT_NE(instance, nullptr);
    mEnv.mEmitters.push_back(instance);
    BUMatrix m;
    m.SetIdentity();
    m.m[3][0] = 50.0f;
    instance->SetPos(m, true, true, false);
    instance->AddFlags(kGOFlag_Running);
    instance->Register();
    EXPECT_NE(source->GetEmitterFlags() & kEmitterFlag_Instanced, 0u);
    EXPECT_NE(instance->GetEmitterFlags() & kEmitterFlag_Instance, 0u);
    EXPECT_EQ(instance->GetSource(), source);
    EXPECT_EQ(source->GetInstanceCount(), 1u);
    EXPECT_FALSE(source->CanBeDeleted());
    // Equal pointers mean one shared array, not equal contents. The instance treats it as local so
    // that the same particles can be shown at its own place.
    EXPECT_EQ(instance->GetGroup(0)->pParticles, source->GetGroup(0)->pParticles);
    EXPECT_NE(instance->GetGroup(0)->uiFlags & kGroupFlag_Local, 0u);
    // One second at rate 10 gives 10 particles. Had the instance's update simulated too, the
    // shared array would have been advanced twice and the count would differ.
    source->UpdateParticles(1.0f, false);
    instance->Update(1.0f);  // an instance never simulates
    EXPECT_EQ(source->GetLiveCount(0), 10u);
    // The shared particles lie around the source at the origin; the instance's box must be moved
    // by its own translation, to x = 50.
    instance->UpdateClippingBBox();
    EXPECT_EQ(instance->GetClipBoxCentre(), BUVector3(50, 0, 0));
    // A second copy of an instanced emitter is an instance even without sharing asked.
    GOEmitter* second = static_cast<GOEmitter*>(source->Copy(nullptr, false, 1, nullptr));
    mEnv.mEmitters.push_back(second);
    EXPECT_NE(second->GetEmitterFlags() & kEmitterFlag_Instance, 0u);
    // Setting the instance flag on a normal emitter is ignored.
    source->SetEmitterFlags(source->GetEmitterFlags() | kEmitterFlag_Instance);
    EXPECT_EQ(source->GetEmitterFlags() & kEmitterFlag_Instance, 0u);
}

TEST_F(GOEmitterEmissionTest, IndependentCopiesOwnTheirParticlesAndFields) {
    GOEmitter* source = mEnv.Make({EmitterEnv::Record("Long")});
    APIEmitterField_Base f;
    f.uiKind = kEmitterField_Drag;
    ASSERT_EQ(source->SetFieldParams(3, &f), 1);
    GOEmitter* copy = static_cast<GOEmitter*>(source->Copy(nullptr, false, 1, nullptr));
    mEnv.mEmitters.push_back(copy);
    EXPECT_EQ(copy->GetEmitterFlags() & kEmitterFlag_Instance, 0u);
    EXPECT_NE(copy->GetGroup(0)->pParticles, source->GetGroup(0)->pParticles);
    EXPECT_EQ(copy->GetFieldType(3), int(kEmitterField_Drag));
    // The copy has a field of the same kind in the same slot but as a separate object, so changing
    // one emitter's field leaves the other's alone.
    EXPECT_NE(copy->GetField(3), source->GetField(3));
}

}  // namespace

namespace {

TEST_F(GOEmitterEmissionTest, UninstanciateCopiesTheParticlesAndReleasesTheSource) {
    CMChunkEmitterData r = EmitterEnv::Record("Long");
    GOEmitter* source = mEnv.Make({r});
    source->UpdateParticles(0.5f, false);
    GOEmitter* instance = static_cast<GOEmitter*>(source->Copy(nullptr, true, 1, nullptr));
    mEnv.mEmitters.push_back(instance);
    BUMatrix m;
    m.SetIdentity();
    m.m[3][1] = 7.0f;
    instance->SetPos(m, true, true, false);
    instance->AddFlags(kGOFlag_Running);
    instance->Register();
    source->AddFlags(kGOFlag_Running);
    // Clearing this one bit through the setter does the whole conversion: the instance gets its
    // own particle array, copies the source's particles into it and drops its link to the source.
    // The other flags are passed back unchanged.
    instance->SetEmitterFlags(instance->GetEmitterFlags() & ~uint32_t(kEmitterFlag_Instance));
    EXPECT_EQ(instance->GetEmitterFlags() & kEmitterFlag_Instance, 0u);
    EXPECT_EQ(instance->GetSource(), nullptr);
    EXPECT_EQ(source->GetInstanceCount(), 0u);
    EXPECT_EQ(source->GetFlags() & kGOFlag_Active, 0u);  // deactivated with its last instance
    const GOEmitterData* own = instance->GetGroup(0);
    ASSERT_NE(own->pParticles, source->GetGroup(0)->pParticles);
    EXPECT_EQ(own->uiLiveCount, source->GetGroup(0)->uiLiveCount);
    EXPECT_GT(own->uiLiveCount, 0u);
    // The copied positions are carried to the instance's place, here 7 up along Y, so the
    // particles do not jump when sharing ends.
    EXPECT_EQ(own->pParticles[0].vPosition.y, source->GetGroup(0)->pParticles[0].vPosition.y + 7.0f);
}

TEST_F(GOEmitterEmissionTest, CollisionWithASphere) {
    CMChunkEmitterData r = EmitterEnv::Record("Long");
    GOEmitter* e = mEnv.Make({r});
    GOEmitterData* g = e->GetGroup(0);
    g->fTimer = 0.0f;
    const BUVector3 pos(3, 0, 0), vel(0, 0, 0);
    // With the timer and the step at 0 the particle is born with age 0 and stays at x = 3. It is
    // hit when 3 is within the sum of both radii: 2 + 1.414 = 3.414 reaches it, 1.5 + 1.414 =
    // 2.914 does not.
    e->Emit(0.0f, 0, &pos, &vel);
    struct Case {
        const char* name;
        BUVector3 centre;
        float radius;
        uint32_t options;
        float threshold;
        int hit;
    };
    // The type's curve radius is sqrt(2) (size curve (1, 1)), its opacity 1 until the last key.
    const Case cases[] = {
        {"touching", {0, 0, 0}, 2.0f, 0, 1.0f, 1},
        {"too far", {0, 0, 0}, 1.5f, 0, 1.0f, 0},
        {"opacity above the threshold", {0, 0, 0}, 2.0f, 0x2, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmitterCollideParams p;
        p.vCentre = c.centre;
        p.fRadius = c.radius;
        p.uiOptions = c.options;
        p.fOpacityThreshold = c.threshold;
        EXPECT_EQ(e->IsCollidingWith(&p), c.hit);
    }
    EXPECT_EQ(e->IsCollidingWith(nullptr), 0);
    // An inactive emitter reports no hit, even for a sphere of radius 100 that would otherwise
    // reach the particle.
    e->RemoveFlags(kGOFlag_Active);
    EmitterCollideParams p;
    p.fRadius = 100.0f;
    EXPECT_EQ(e->IsCollidingWith(&p), 0);
}

}  // namespace

namespace {

TEST_F(GOEmitterEmissionTest, ReloadKeepsTheParticles) {
    struct Case {
        const char* name;
        uint32_t newMax;
        uint32_t kept;
        uint32_t nextSlot;
    };
    // Six particles are alive before the reload. With 4 slots only the first four fit, and the
    // saved next slot, 6, would point past the array, so it goes back to 0.
    const Case cases[] = {
        {"same size", 64, 6, 6},
        {"smaller than the next slot", 4, 4, 0},
        {"larger", 100, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMChunkEmitterData r = EmitterEnv::Record("Long");
        GOEmitter* e = mEnv.Make({r});
        e->UpdateParticles(0.55f, false);
        ASSERT_EQ(e->GetLiveCount(0), 6u);
        const BUVector3 third = e->GetGroup(0)->pParticles[2].vPosition;
        // The order matters: Preload moves the particles into the backup, LoadRecord rebuilds the
        // group empty, and Postload puts back what fits. The backup's pointer is null afterwards,
        // so it holds no particles any more.
        GOEmitterDataBackup backup;
        e->Preload(0, backup);
        ASSERT_NE(backup.pParticles, nullptr);
        r.uiMaxParticles = c.newMax;
        r.fRate = 1000.0f;  // no cap from the rate
        ASSERT_TRUE(e->LoadRecord(r, 0));
        EXPECT_EQ(e->GetGroup(0)->uiLiveCount, 0u);
        e->Postload(0, backup);
        EXPECT_EQ(backup.pParticles, nullptr);
        EXPECT_EQ(e->GetGroup(0)->uiLiveCount, c.kept);
        EXPECT_EQ(e->GetGroup(0)->uiNextSlot, c.nextSlot);
        EXPECT_EQ(e->GetGroup(0)->pParticles[2].vPosition, third);
    }
    // Asking for all groups saves nothing into a single backup. For group 5, which does not exist,
    // the test only requires that both calls return without crashing.
    GOEmitterDataBackup none;
    mEnv.mEmitters.back()->Preload(GOEmitterBC::kAllGroups, none);
    EXPECT_EQ(none.pParticles, nullptr);
    mEnv.mEmitters.back()->Preload(5, none);
    mEnv.mEmitters.back()->Postload(5, none);
}

TEST_F(GOEmitterEmissionTest, UpdateGateByDistanceAndOverride) {
    struct Case {
        // A limit of 0 means no limit. Where the update runs, 0.35 s at rate 10 gives the 4
        // particles; where the distance gate holds it back there are none.
        const char* name;
        float hiddenMax;
        uint32_t groupFlags;
        uint32_t live;
    };
    // Seen by no camera (a culling entry of a clipping manager starts as seen by all, so it is
    // marked unseen) and infinitely far.
    const Case cases[] = {
        {"no limit: updates", 0.0f, 0, 4},
        {"hidden limit 10: too far", 10.0f, 0, 0},
        {"the override of parent-synchronised groups wins", 10.0f, kGroupFlag_ParentAnimSync, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMChunkEmitterData r = EmitterEnv::Record("Long");
        r.mFrequency.mHidden.fMaxDistance = c.hiddenMax;
        r.uiFlags = c.groupFlags;
        GOEmitter* e = mEnv.Make({r});
        if (GRClipObjEntry* entry = e->GetClipEntry()) entry->uiVisibility = 0;
        e->Update(0.35f);
        EXPECT_EQ(e->GetLiveCount(0), c.live);
        // The clip box is marked stale even when the gate skipped the simulation, and recomputing
        // the bounding volume is what clears the mark.
        EXPECT_NE(e->GetEmitterFlags() & kEmitterFlag_ClipBoxStale, 0u);
        e->UpdateClippingBoundingVolume();
        EXPECT_EQ(e->GetEmitterFlags() & kEmitterFlag_ClipBoxStale, 0u);
    }
}

}  // namespace
