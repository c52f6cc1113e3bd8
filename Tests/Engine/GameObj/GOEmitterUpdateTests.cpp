// The particle update: batches over the whole array, deaths at the end of the life, group
// boxes (emission volume, margin, local groups, logic-emitting groups), the emitter's culling
// box, spline emission, and instances drawn in their own frame.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/GameObj/GOEmitterUpdate.h"
#include "Tests/Engine/GameObj/GOEmitterTestEnv.h"

namespace {

using emittertest::EmitterEnv;

// Steps emitters through time and checks the particles, group boxes and draws that result. One
// test calls the batch routine directly on a single particle, while the others build an emitter
// from a record, register it and call UpdateParticles. The stopped flag is set wherever a test
// must watch particles age or die without new ones filling the array. Expected counts follow from
// rate x step, and expected boxes from the emission volume plus a margin taken from the particle
// type.
class GOEmitterUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        BUSRand(4);
        tools::PakParticleType t;
        // A fixed life of 1 s makes deaths predictable: any step longer than that empties a
        // stopped group.
        t.lifeMin = t.lifeMax = 1.0f;
        t.sizeMax = 2.0f;
        // The peak value 3 in this curve, together with the maximum size of 2, determines the box
        // margin expected in GroupBoxes.
        t.sizeCurve = {1, 1, 3, 3, 1, 1, 1, 1};
        mEnv.LoadTypes({{"One", t}});
    }
    EmitterEnv mEnv;
};

TEST(GOEmitterBatch, AgeingAndDeathAtTheEndOfTheLife) {
    struct Case {
        const char* name;
        float age, life, step;
        bool alive;
        float x;
    };
    // A particle dies only when its age passes its life. In the first row 0.5 + 0.5 equals 1, so
    // it lives and moves 2 x 0.5 = 1 along x. In the second 0.9 + 0.11 is past 1, so it dies and
    // its position stays at 0. A life of 0 is passed by any step.
    const Case cases[] = {
        {"0.9 + 0.1 reaches the life exactly", 0.5f, 1.0f, 0.5f, true, 1.0f},
        {"0.9 + 0.11 dies without moving", 0.9f, 1.0f, 0.11f, false, 0.0f},
        {"a free slot stays free", -1.0f, 1.0f, 0.1f, false, 0.0f},
        {"a zero life dies at once", 0.0f, 0.0f, 0.1f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        APIParticleData p{};
        p.fAge = c.age;
        p.fLife = c.life;
        p.vVelocity = BUVector3(2, 0, 0);
        // The box starts inside out, so the first live particle replaces both corners, and it
        // stays that way if none is alive.
        BUVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        unsigned deaths = 0;
        EXPECT_EQ(BatchStdUpdate(&p, 1, lo, hi, c.step, deaths), c.alive ? 1u : 0u);
        // A death counts only for a particle that was alive before the step. A slot that was
        // already free must not be counted again.
        EXPECT_EQ(deaths, (!c.alive && c.age >= 0.0f) ? 1u : 0u);
        EXPECT_EQ(p.vPosition.x, c.x);
        if (!c.alive) {
            EXPECT_EQ(p.fAge, -1.0f);
        }
    }
}

TEST_F(GOEmitterUpdateTest, BatchesCoverTheWholeArray) {
    CMChunkEmitterData r = EmitterEnv::Record("One");
    // Two full runs of 64 and a remainder of 2. The slots checked below lie on both sides of each
    // boundary, so a skipped or partly handled run would show. 1000 x 0.13 s = 130 fills the array
    // exactly.
    r.uiMaxParticles = 130;
    r.fRate = 1000.0f;
    GOEmitter* e = mEnv.Make({r});
    APIEmitterField_Base f;
    f.uiKind = kEmitterField_Gravity;
    f.mData.ucCoordMode = 1;
    f.mData.uiGroupMask = 1;
    // An acceleration of -10 over the later 0.1 s step changes the velocity by -1, hence the limit
    // of -0.99 with a little room for rounding.
    f.afValues[0] = -10.0f;
    e->SetFieldParams(0, &f);
    e->SetFieldEnabled(0, true);
    e->UpdateParticles(0.13f, false);
    ASSERT_EQ(e->GetLiveCount(0), 130u);
    // Stopping emission before the next steps means the count can only fall. It must still be 130
    // at an age of at most 0.23 s, and 0 once another second has passed.
    e->SetEmitterFlags(kEmitterFlag_Stopped);
    e->UpdateParticles(0.1f, false);
    EXPECT_EQ(e->GetLiveCount(0), 130u);
    const GOEmitterData* g = e->GetGroup(0);
    for (uint32_t i : {0u, 63u, 64u, 127u, 128u, 129u}) EXPECT_LT(g->pParticles[i].vVelocity.y, -0.99f) << "slot " << i;
    e->UpdateParticles(1.0f, false);
    EXPECT_EQ(e->GetLiveCount(0), 0u);
}

TEST_F(GOEmitterUpdateTest, GroupBoxes) {
    struct Case {
        const char* name;
        uint32_t flags;
        BUVector3 extents;
        BUVector3 centre, half;
    };
    // Margin: maximum size 2 x largest size-curve value 3 x scale 1 x 0.5 = 3. The emitter
    // stands at (10, 0, 0); all particles have died, so only the emission volume is left.
    const Case cases[] = {
        {"point", 0, {0, 0, 0}, {10, 0, 0}, {3, 3, 3}},
        {"sphere", kGroupFlag_Sphere, {2, 0, 0}, {10, 0, 0}, {5, 5, 5}},
        {"box", kGroupFlag_Box, {1, 2, 3}, {10, 0, 0}, {4, 5, 6}},
        {"local box in world space", kGroupFlag_Box | kGroupFlag_Local, {1, 2, 3}, {10, 0, 0}, {4, 5, 6}},
    };
    // The half sizes are the emission volume plus the margin of 3 on each axis: a point gives 3, a
    // sphere of radius 2 gives 5, and the box (1, 2, 3) gives (4, 5, 6). The local box must come
    // out the same, as its result is converted to world space.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMChunkEmitterData r = EmitterEnv::Record("One");
        r.uiFlags = c.flags;
        r.vExtents = c.extents;
        // Made unregistered so that the position is set first. Registering runs the warm-up, which
        // should already happen at (10, 0, 0).
        GOEmitter* e = mEnv.Make({r}, false);
        BUMatrix m;
        m.SetIdentity();
        m.m[3][0] = 10.0f;
        e->SetPos(m, true, true, false);
        e->AddFlags(kGOFlag_Running);
        e->Register();
        // Particles are emitted first and then all outlive their 1 s during the 2 s step. The box
        // must shrink back to the volume instead of keeping their old extent.
        e->UpdateParticles(0.5f, false);
        e->SetEmitterFlags(kEmitterFlag_Stopped);
        e->UpdateParticles(2.0f, false);
        const GOEmitterData* g = e->GetGroup(0);
        EXPECT_EQ(g->uiLiveCount, 0u);
        EXPECT_EQ(g->vBoxCentre, c.centre);
        EXPECT_EQ(g->vBoxHalf, c.half);
        EXPECT_EQ(g->fBoxMargin, 3.0f);
        // The emitter's culling box is refreshed by this separate call. With only one group it
        // must equal that group's box.
        e->UpdateClippingBBox();
        EXPECT_EQ(e->GetClipBoxCentre(), c.centre);
        EXPECT_EQ(e->GetClipBoxHalf(), c.half);
    }
    // A logic-emitting group without particles keeps its previous box.
    CMChunkEmitterData r = EmitterEnv::Record("One");
    r.uiFlags = kGroupFlag_LogicEmits;
    GOEmitter* e = mEnv.Make({r});
    // A recognisable value: had the update rebuilt the box from the point volume, the half size
    // would be the margin of 3 instead of 7.
    e->GetGroup(0)->vBoxHalf = BUVector3(7, 7, 7);
    e->UpdateParticles(0.5f, false);
    EXPECT_EQ(e->GetGroup(0)->vBoxHalf, BUVector3(7, 7, 7));
}

TEST_F(GOEmitterUpdateTest, SplineEmissionFollowsTheSpline) {
    GOSpline::StaticInit();
    const BSplinePoint points[3] = {
        {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}}, {{5, 0, 0}, {4, 0, 0}, {6, 0, 0}}, {{10, 0, 5}, {9, 0, 5}, {11, 0, 5}}};
    BSplineDefinition d;
    d.pPoints = points;
    d.uiPointCount = 3;
    d.uiSubdivisions = 16;
    GOSpline spline(0);
    ASSERT_TRUE(spline.LoadDynamic(d, 0));
    struct Case {
        const char* name;
        uint32_t flags;
        BUVector3 extents;
        float within;
    };
    const Case cases[] = {
        {"exactly on the spline", kGroupFlag_Spline | kGroupFlag_Surface, {0, 0, 0}, 1e-3f},
        {"offset up to the extents", kGroupFlag_Spline, {0, 1, 0}, 1.0f + 1e-3f},
        {"fixed offset", kGroupFlag_Spline | kGroupFlag_Surface, {0, 2, 0}, 2.0f + 1e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMChunkEmitterData r = EmitterEnv::Record("One");
        r.uiFlags = c.flags;
        r.vExtents = c.extents;
        r.fRate = 100.0f;
        GOEmitter* e = mEnv.Make({r});
        // The spline is set directly on the group after registration, without a lookup by CRC, so
        // only the update below emits along it: 100 x 0.3 s is about 30 particles.
        e->GetGroup(0)->pSpline = &spline;
        e->UpdateParticles(0.3f, false);
        const GOEmitterData* g = e->GetGroup(0);
        ASSERT_GT(g->uiLiveCount, 20u);
        float furthest = 0.0f;
        // Walks the whole array and skips free slots by their negative age, because the live count
        // does not say which slots are in use.
        for (uint32_t i = 0; i < g->uiMaxParticles; ++i) {
            const APIParticleData& p = g->pParticles[i];
            if (p.fAge < 0.0f) continue;
            BUVector3 nearest;
            spline.GetNearestPoint(BUVector3(1, 1, 1), p.vPosition, &nearest, nullptr);
            const float off = (p.vPosition - nearest).Length();
            EXPECT_LE(off, c.within);
            furthest = off > furthest ? off : furthest;
            EXPECT_GE(p.vPosition.x, -1e-3f);
            EXPECT_LE(p.vPosition.x, 10.0f + 1e-3f);
        }
        // With the surface flag the offset has a fixed length, so the furthest particle must lie
        // at the full extent: 0 or 2. Without it the offset may be anything up to the extent, and
        // only the upper limit can be checked.
        if (c.flags & kGroupFlag_Surface) {
            EXPECT_NEAR(furthest, c.extents.y, 1e-3f);
        }
    }
}

TEST_F(GOEmitterUpdateTest, InstancesDrawInTheirOwnFrame) {
    GOEmitter* source = mEnv.Make({EmitterEnv::Record("One")});
    source->UpdateParticles(0.35f, false);
    GOEmitter* instance = static_cast<GOEmitter*>(source->Copy(nullptr, true, 1, nullptr));
    mEnv.mEmitters.push_back(instance);
    BUMatrix m;
    m.SetIdentity();
    m.m[3][0] = 50.0f;
    m.m[3][2] = -4.0f;
    // The instance is moved away from its source, so the draws must differ in their particle space
    // while sharing the same vertices. If the position were built into the vertices, they could
    // not be shared.
    instance->SetPos(m, true, true, false);
    instance->AddFlags(kGOFlag_Running);
    instance->Register();
    GOEmitterImp::GetRecorder().Clear();
    GOEmitterRenderView view;
    view.mCameraWorld.SetIdentity();
    view.uiFrame = 9;
    source->Render(view);
    instance->Render(view);
    const auto& draws = GOEmitterImp::GetRecorder().GetDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].mParticleSpace.m[3][0], 0.0f);
    EXPECT_EQ(draws[1].mParticleSpace.m[3][0], 50.0f);
    EXPECT_EQ(draws[1].mParticleSpace.m[3][2], -4.0f);
    EXPECT_EQ(draws[1].uiCount, draws[0].uiCount);
    EXPECT_EQ(draws[1].pVertices, draws[0].pVertices);
    // This fixture has no TearDown to clear the shared recorder, so the test removes its own draws
    // before the emitters are destroyed.
    GOEmitterImp::GetRecorder().Clear();
}

}  // namespace
