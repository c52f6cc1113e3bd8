// Force fields: each kind's effect on one particle against closed-form motion, the volumes and
// their masks, frames of the field against the particles, and the guarded edge cases (fan with
// far = near, zero directions, oriented boxes of gravity fields).
#include <gtest/gtest.h>

#include <cmath>

#include "BaseUtils/Random/BURandom.h"
#include "Tests/Engine/GameObj/GOEmitterTestEnv.h"

namespace {

using emittertest::EmitterEnv;

// The life of 100 is far longer than any step used here, so ageing plays no part in what a field
// does to the particle.
APIParticleData Particle(const BUVector3& pos, const BUVector3& vel) {
    APIParticleData p{};
    p.fAge = 0.0f;
    p.fLife = 100.0f;
    p.vPosition = pos;
    p.vVelocity = vel;
    return p;
}

// One field step on one particle in a group with the given flags and world frame.
BUVector3 Step(GOEmitterBaseField& f, APIParticleData& p, float step, uint32_t groupFlags = 0, float scale = 1.0f,
               const BUMatrix* world = nullptr) {
    GOEmitterData::StaticInit();
    GOEmitterData g;
    g.uiFlags = groupFlags;
    g.fScale = scale;
    BUMatrix w;
    w.SetIdentity();
    // InitUpdate has to come first: it hands the field the step, the scale and the frame, while
    // the two calls after it receive only particles and masks. CheckBounds then sets the bit of
    // each particle to be affected, and BatchProcess changes the velocity of those. One mask word
    // is enough for one particle.
    f.InitUpdate(&g, nullptr, step, world ? *world : w, false);
    uint32_t mask = 0;
    f.CheckBounds(&p, 1, &mask);
    f.BatchProcess(&p, 1, &mask);
    return p.vVelocity;
}

// Mode 1 gives the field in world space, mode 0 in the frame of the group. The mask with all bits
// set lets the field act on any group, so a test that wants to exclude one must narrow it.
APIEmitterField_Base Record(uint32_t kind, std::array<float, 4> values, uint8_t mode = 1) {
    APIEmitterField_Base r;
    r.uiKind = kind;
    r.mData.ucCoordMode = mode;
    r.mData.uiGroupMask = 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) r.afValues[i] = values[size_t(i)];
    return r;
}

TEST(GOEmitterField, FanPushFadesFromNearToFar) {
    struct Case {
        const char* name;
        float distance, nearD, farD;
        float push;  // fraction of the full push
    };
    // The push is full up to near and falls linearly to zero at far: at distance 3 between 2 and 4
    // it is (4 - 3) / (4 - 2) = 0.5. When far equals near that division has a zero divisor, so the
    // last three cases require a hard edge instead of a fade.
    const Case cases[] = {
        {"inside near", 1.0f, 2.0f, 4.0f, 1.0f},  {"halfway", 3.0f, 2.0f, 4.0f, 0.5f},
        {"beyond far", 5.0f, 2.0f, 4.0f, 0.0f},   {"far = near, inside", 1.0f, 2.0f, 2.0f, 1.0f},
        {"far = near, outside", 3.0f, 2.0f, 2.0f, 0.0f}, {"far below near, outside", 3.0f, 2.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOEmitterField_Fan fan;
        APIEmitterField_Base r = Record(kEmitterField_Fan, {1000.0f, 2.0f, c.nearD, c.farD});
        r.mData.vDirection = BUVector3(0, 1, 0);
        fan.SetParams(&r, true);
        APIParticleData p = Particle(BUVector3(c.distance, 0, 0), BUVector3(0, 0, 0));
        const BUVector3 v = Step(fan, p, 0.5f);
        // The full push is strength times step, 2 * 0.5 = 1, along +Y. The first value, 1000, is a
        // speed cap set high enough not to interfere.
        EXPECT_FLOAT_EQ(v.y, 1.0f * c.push);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
    // The speed cap (not scaled).
    GOEmitterField_Fan fan;
    // A strength of 10 over a full second far exceeds the cap of 1.5. The scale of 2 passed to the
    // step must not raise the cap to 3. Only the length is compared, as no direction is set.
    APIEmitterField_Base r = Record(kEmitterField_Fan, {1.5f, 10.0f, 5.0f, 6.0f});
    fan.SetParams(&r, true);
    APIParticleData p = Particle(BUVector3(0, 0, 0), BUVector3(0, 0, 0));
    EXPECT_FLOAT_EQ(Step(fan, p, 1.0f, 0, 2.0f).Length(), 1.5f);
}

TEST(GOEmitterField, DragFactorsPerAxis) {
    struct Case {
        float k, step, factor;
    };
    // The factor is 1 - k * step, held at 0 from below. With k = 20 and a step of 0.1 the plain
    // formula gives -1, which would turn the particle round instead of stopping it.
    const Case cases[] = {{20.0f, 0.1f, 0.0f}, {5.0f, 0.1f, 0.5f}, {0.0f, 0.1f, 1.0f}, {10.0f, 0.1f, 0.0f}};
    for (const Case& c : cases) {
        GOEmitterField_Drag drag;
        APIEmitterField_Base r = Record(kEmitterField_Drag, {c.k, c.k, c.k, 0});
        drag.SetParams(&r, true);
        APIParticleData p = Particle(BUVector3(0, 0, 0), BUVector3(2, 4, -6));
        EXPECT_EQ(Step(drag, p, c.step), BUVector3(2, 4, -6) * c.factor) << "k " << c.k;
    }
}

TEST(GOEmitterField, RadialAndVortexOneStep) {
    GOEmitterField_Radial radial;
    APIEmitterField_Base r = Record(kEmitterField_Radial, {3.0f, 0, 0, 0});
    radial.SetParams(&r, true);
    APIParticleData p = Particle(BUVector3(0, 0, 4), BUVector3(0, 0, 0));
    // The pull is strength * step * scale = 3 * 0.5 * 2 = 3, directed from the particle at z = 4
    // toward the origin. The distance does not enter.
    EXPECT_EQ(Step(radial, p, 0.5f, 0, 2.0f), BUVector3(0, 0, -3.0f));
    // At the centre there is no direction to normalise, so the velocity must come back unchanged
    // rather than as NaN.
    APIParticleData at = Particle(BUVector3(0, 0, 0), BUVector3(1, 1, 1));
    EXPECT_EQ(Step(radial, at, 0.5f), BUVector3(1, 1, 1));  // exactly at the point: skipped

    GOEmitterField_Vortex vortex;
    // The values are the swirl, the inward pull and the speed cap. For a particle at x = 1 and an
    // axis along Y, the swirl adds 2 * 0.5 = 1 along +Z and the pull adds 1 * 0.5 = 0.5 along -X.
    APIEmitterField_Base v = Record(kEmitterField_Vortex, {2.0f, 1.0f, 100.0f, 0});
    v.mData.vDirection = BUVector3(0, 1, 0);
    vortex.SetParams(&v, true);
    APIParticleData q = Particle(BUVector3(1, 0, 0), BUVector3(0, 0, 0));
    const BUVector3 out = Step(vortex, q, 0.5f);
    EXPECT_FLOAT_EQ(out.x, -0.5f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    // The cap limits the particle's whole speed, including the 50 it already had along the axis,
    // and not just what the vortex adds.
    APIParticleData fast = Particle(BUVector3(1, 0, 0), BUVector3(0, 50, 0));
    v.afValues[2] = 2.0f;
    vortex.SetParams(&v, true);
    EXPECT_NEAR(Step(vortex, fast, 0.5f).Length(), 2.0f, 1e-5f);
}

TEST(GOEmitterField, GravityFramesAndWorldY) {
    // The rows hold the images of the axes, so local Y becomes world -X. Gravity of -4 over 0.5 s
    // gives -2 along its direction: rotated with the group that is (2, 0, 0). The inverse rotation
    // takes world Y to local +X and so gives (-2, 0, 0).
    BUMatrix rotZ;
    rotZ.SetIdentity();
    rotZ.m[0][0] = 0.0f, rotZ.m[0][1] = 1.0f;   // x axis -> y
    rotZ.m[1][0] = -1.0f, rotZ.m[1][1] = 0.0f;  // y axis -> -x
    struct Case {
        const char* name;
        uint8_t mode;
        uint32_t groupFlags;
        BUVector3 expected;
    };
    const Case cases[] = {
        {"group frame, world particles: rotated", 0, 0, {2, 0, 0}},
        {"world field, world particles: world Y with the sign of g", 1, 0, {0, -2, 0}},
        {"group frame, group particles: as given", 0, kGroupFlag_Local, {0, -2, 0}},
        {"world field, group particles: inverse rotation", 1, kGroupFlag_Local, {-2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOEmitterField_Gravity g;
        APIEmitterField_Base r = Record(kEmitterField_Gravity, {-4.0f, 0, 0, 0}, c.mode);
        r.mData.vDirection = BUVector3(0, 1, 0);
        g.SetParams(&r, true);
        APIParticleData p = Particle(BUVector3(0, 0, 0), BUVector3(0, 0, 0));
        const BUVector3 v = Step(g, p, 0.5f, c.groupFlags, 1.0f, &rotZ);
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f);
    }
}

TEST(GOEmitterField, VolumesSelectParticlesAndFillTheirMaskWords) {
    struct Case {
        const char* name;
        uint32_t shape;
        unsigned n;
        uint32_t expected0, expected1;
    };
    // Particles at x = 0, 1, 2, ... along the X axis; the volume holds x in [2, 4].
    const Case cases[] = {
        {"no volume: every live particle", kFieldShape_All, 10, 0x3FFu, 0},
        {"box", kFieldShape_Box, 10, 0x1Cu, 0},
        {"sphere", kFieldShape_Sphere, 10, 0x1Cu, 0},
        {"oriented box, 10 particles in one word", kFieldShape_OrientedBox, 10, 0x1Cu, 0},
        {"box, 40 particles in two words", kFieldShape_Box, 40, 0x1Cu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOEmitterField_Drag f;
        APIEmitterField_Base r = Record(kEmitterField_Drag, {0, 0, 0, 0});
        r.mData.uiShape = c.shape;
        r.mData.vPosition = BUVector3(3, 0, 0);
        r.mData.vBoxHalf = BUVector3(1, 1, 1);
        r.mData.fSphereRadius = 1.0f;
        r.mData.vDirection = BUVector3(0, 1, 0);
        r.mData.vSecondAxis = BUVector3(0, 0, 1);
        f.SetParams(&r, true);
        std::vector<APIParticleData> ps;
        for (unsigned i = 0; i < c.n; ++i) ps.push_back(Particle(BUVector3(float(i), 0, 0), BUVector3(0, 0, 0)));
        // Particle 0 is made dead in the volume cases, where it also lies outside, and is brought
        // back to life for the case without a volume, which expects its bit to be set.
        ps[0].fAge = -1.0f;
        if (c.shape == kFieldShape_All) ps[0].fAge = 0.0f;
        GOEmitterData::StaticInit();
        GOEmitterData g;
        BUMatrix w;
        w.SetIdentity();
        f.InitUpdate(&g, nullptr, 0.1f, w, false);
        // The fill pattern shows which words were written. For 40 particles the second word must
        // be cleared although none of its particles is inside, and the word after the last one
        // needed, index (n + 31) / 32, must keep the pattern.
        uint32_t masks[3] = {0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu};
        f.CheckBounds(ps.data(), c.n, masks);
        EXPECT_EQ(masks[0], c.expected0);
        if (c.n > 32) {
            EXPECT_EQ(masks[1], c.expected1);
        }
        EXPECT_EQ(masks[(c.n + 31) / 32], 0xDEADBEEFu);  // nothing written past the words needed
    }
}

TEST(GOEmitterField, OrientedBoxOfAGravityFieldKeepsItsAxes) {
    GOEmitterField_Gravity g;
    APIEmitterField_Base r = Record(kEmitterField_Gravity, {100.0f, 0, 0, 0});
    r.mData.uiShape = kFieldShape_OrientedBox;
    // For this field the direction is both the way gravity pulls and an axis of the box. The
    // strength of 100 must go into the velocity only: the particle at y = 0.5 is still found
    // inside, and the axis is still of unit length after the step.
    r.mData.vDirection = BUVector3(0, 1, 0);
    r.mData.vSecondAxis = BUVector3(1, 0, 0);
    r.mData.vBoxHalf = BUVector3(1, 1, 1);
    g.SetParams(&r, true);
    APIParticleData p = Particle(BUVector3(0, 0.5f, 0), BUVector3(0, 0, 0));
    EXPECT_EQ(Step(g, p, 1.0f).y, 100.0f);
    EXPECT_EQ(g.GetBounds().vAxisA, BUVector3(0, 1, 0));
}

TEST(GOEmitterField, RecordsFromLevelDataAndTheFacade) {
    tools::PakField zero;
    zero.kindId = 1701;
    // A record with a zero direction must still give a usable unit vector, and +Y is the fallback.
    // The second record, with (0, 0, 2), shows that other directions are normalised on loading.
    zero.direction = {0, 0, 0};
    tools::PakSubChunk s = tools::FieldSubChunk(zero);
    GOEmitterField_Gravity g;
    bool enabled = false;
    ASSERT_TRUE(g.LoadFromRecord(s.payload.data() + 4, uint32_t(s.payload.size() - 4), &enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(g.GetData().vDirection, BUVector3(0, 1, 0));
    tools::PakField skewed = zero;
    skewed.direction = {0, 0, 2};
    s = tools::FieldSubChunk(skewed);
    ASSERT_TRUE(g.LoadFromRecord(s.payload.data() + 4, uint32_t(s.payload.size() - 4), &enabled));
    EXPECT_EQ(g.GetData().vDirection, BUVector3(0, 0, 1));
    // The size argument is checked: with only 79 bytes offered, the gravity field refuses the
    // record.
    EXPECT_FALSE(g.LoadFromRecord(s.payload.data() + 4, 79, &enabled));
    // The fan's four float values add 16 bytes to the 76 of the base record, which gives 92.
    EXPECT_EQ(GOEmitterBaseField::RecordSize(kEmitterField_Fan), 92u);
    EXPECT_EQ(GOEmitterBaseField::RecordSize(kEmitterField_Base), 76u);
}

// The motion tests run the full emitter update instead of calling the field alone, so they also
// cover the order in which velocity and position are advanced. The life of 100 s keeps the
// particle alive throughout.
class GOEmitterFieldMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools::PakParticleType t;
        t.lifeMin = t.lifeMax = 100.0f;
        mEnv.LoadTypes({{"Still", t}});
    }
    // One particle at pos with velocity vel under one field, `steps` updates of h.
    APIParticleData Run(const APIEmitterField_Base& field, BUVector3 pos, BUVector3 vel, int steps, float h) {
        CMChunkEmitterData r = EmitterEnv::Record("Still");
        // A zero rate together with the stopped flag keeps the emitter from adding particles, so
        // slot 0 holds only the one placed by hand.
        r.fRate = 0.0f;
        GOEmitter* e = mEnv.Make({r});
        e->SetEmitterFlags(kEmitterFlag_Stopped);
        e->SetFieldParams(0, &field);
        e->SetFieldEnabled(0, true);
        // With the timer at 0, Emit does not age the particle or move it ahead, so it starts
        // exactly at pos whatever h is.
        e->GetGroup(0)->fTimer = 0.0f;
        e->Emit(h, 0, &pos, &vel);
        for (int i = 0; i < steps; ++i) e->UpdateParticles(h, false);
        return e->GetGroup(0)->pParticles[0];
    }
    EmitterEnv mEnv;
};

TEST_F(GOEmitterFieldMotionTest, TrajectoriesMatchTheClosedForm) {
    // Twenty steps of 0.05 make one second. The formulas describe stepping that updates the
    // velocity first and then moves with the new velocity, hence k (k + 1) / 2. For gravity the
    // height is 10 + 2 - 5.145 = 6.855, while continuous motion would give 7.1, so changing the
    // order of integration fails here.
    const int k = 20;
    const float h = 0.05f;
    // Gravity g along world Y: v_k = v0 + k g h, x_k = x0 + k h v0 + g h^2 k (k + 1) / 2.
    {
        APIEmitterField_Base f = Record(kEmitterField_Gravity, {-9.8f, 0, 0, 0});
        const APIParticleData p = Run(f, BUVector3(0, 10, 0), BUVector3(1, 2, 0), k, h);
        EXPECT_NEAR(p.vVelocity.y, 2.0f - 9.8f * h * k, 1e-4f);
        EXPECT_NEAR(p.vPosition.y, 10.0f + k * h * 2.0f - 9.8f * h * h * k * (k + 1) / 2.0f, 1e-3f);
        EXPECT_NEAR(p.vPosition.x, k * h * 1.0f, 1e-4f);
    }
    // Drag d: v_k = v0 f^k with f = 1 - d h; x_k = x0 + h v0 (f + ... + f^k).
    {
        APIEmitterField_Base f = Record(kEmitterField_Drag, {2.0f, 2.0f, 2.0f, 0});
        const APIParticleData p = Run(f, BUVector3(0, 0, 0), BUVector3(4, 0, 0), k, h);
        // The factor per step is 1 - 2 * 0.05 = 0.9. The sum starts at the first power because the
        // first move already uses the damped velocity.
        const double fac = 1.0 - 2.0 * h;
        double sum = 0.0;
        for (int i = 1; i <= k; ++i) sum += std::pow(fac, i);
        EXPECT_NEAR(p.vVelocity.x, 4.0 * std::pow(fac, k), 1e-4);
        EXPECT_NEAR(p.vPosition.x, h * 4.0 * sum, 1e-3);
    }
    // Radial pull s toward the origin along +X while the particle stays on that side:
    // v_k = -k s h, x_k = x0 - s h^2 k (k + 1) / 2.
    {
        // The pull has constant strength, so the particle goes from x = 5 to 5 - 0.525 = 4.475 and
        // never reaches the centre, where the formula would stop holding.
        APIEmitterField_Base f = Record(kEmitterField_Radial, {1.0f, 0, 0, 0});
        const APIParticleData p = Run(f, BUVector3(5, 0, 0), BUVector3(0, 0, 0), k, h);
        EXPECT_NEAR(p.vVelocity.x, -k * 1.0f * h, 1e-4f);
        EXPECT_NEAR(p.vPosition.x, 5.0f - h * h * k * (k + 1) / 2.0f, 1e-4f);
    }
    // No field: a straight line.
    {
        APIEmitterField_Base f = Record(kEmitterField_Base, {0, 0, 0, 0});
        const APIParticleData p = Run(f, BUVector3(1, 1, 1), BUVector3(1, -1, 2), k, h);
        EXPECT_NEAR(p.vPosition.x, 1.0f + k * h, 1e-4f);
        EXPECT_NEAR(p.vPosition.z, 1.0f + 2.0f * k * h, 1e-4f);
    }
}

TEST_F(GOEmitterFieldMotionTest, FieldSlotsAndGroupMasks) {
    GOEmitter* e = mEnv.Make({EmitterEnv::Record("Still")});
    // Kind 9 is not a known field, and setting it stores a base field, which leaves particles
    // alone. Slots run from 0 to 31: index 32 is refused, and an empty slot reports type -1 and
    // gives no parameters.
    APIEmitterField_Base f = Record(9, {0, 0, 0, 0});
    EXPECT_EQ(e->GetFieldType(32), -1);
    EXPECT_EQ(e->GetFieldType(5), -1);
    EXPECT_EQ(e->SetFieldParams(5, &f), 1);
    EXPECT_EQ(e->GetFieldType(5), int(kEmitterField_Base));
    EXPECT_EQ(e->SetFieldParams(32, &f), 0);
    EXPECT_EQ(e->SetFieldParams(1, nullptr), 0);
    EXPECT_EQ(e->GetFieldParams(5, nullptr), 0);
    EXPECT_EQ(e->GetFieldParams(6, &f), 0);
    // A gravity field whose group mask lacks the group's bit does nothing.
    APIEmitterField_Base g = Record(kEmitterField_Gravity, {-10.0f, 0, 0, 0});
    // Only bit 1 is set, while the particle in Run belongs to group 0, which is bit 0. Run builds
    // its own emitter, so the fields set on the one above have no influence.
    g.mData.uiGroupMask = 0x2;
    const APIParticleData p = Run(g, BUVector3(0, 0, 0), BUVector3(0, 0, 0), 5, 0.1f);
    EXPECT_EQ(p.vVelocity, BUVector3(0, 0, 0));
}

}  // namespace
