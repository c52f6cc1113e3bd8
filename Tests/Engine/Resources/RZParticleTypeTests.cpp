// The particle-type record: sizes by version, quad axes from the facing direction, flags,
// frame tables with gaps and with bad counts or indices, curve segments and samples, frame
// choice and pivots; loading through a resource library.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Resources/RZParticleType.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/GameObjFixtures/ParticleFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

// Builds particle types from fixture records and checks what the loader derives from them: quad
// axes, flags, a gap-free frame table, curve segments and samples, and pivots. Most tests go
// through Make, which parses the bytes directly and keeps the object in mMade for TearDown to
// delete; the last one loads through a library and the resource manager instead. TearDown runs
// before the members are destroyed, so the types go while mEnv still exists. The pivot test needs
// no object, as that function is static.
class RZParticleTypeTest : public ::testing::Test {
protected:
    RZParticleType* Make(const tools::PakParticleType& t, size_t cut = 0) {
        std::vector<uint8_t> body = tools::ParticleTypeBody(t);
        // Bytes are taken off the end after the body is built, so the version still promises the
        // full record.
        if (cut) body.resize(body.size() - cut);
        // body dies when Make returns, so the tests that read the type afterwards depend on it
        // holding no pointer into these bytes.
        RZParticleType* p = RZParticleType::CreateFromBytes(RZResource::kAnonymousCRC, body.data(), uint32_t(body.size()), t.version);
        if (p) mMade.push_back(p);
        return p;
    }
    void TearDown() override {
        for (RZParticleType* p : mMade) delete p;
    }
    test::PackageTestEnv mEnv{false};
    std::vector<RZParticleType*> mMade;
};

TEST_F(RZParticleTypeTest, RecordSizeByVersionAndShortRecordsRefused) {
    struct Case {
        const char* name;
        uint16_t version;
        size_t cut;
        bool loads;
    };
    // Version 16 short by 4 is 248 bytes, exactly a full version 15 record, so the size has to be
    // judged against the version and not against a common minimum.
    const Case cases[] = {
        {"version 15: 248 bytes", 15, 0, true},
        {"version 16: 252 bytes", 16, 0, true},
        {"version 16 short by 4", 16, 4, false},
        {"version 15 short by 1", 15, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakParticleType t;
        t.version = c.version;
        EXPECT_EQ(Make(t, c.cut) != nullptr, c.loads);
    }
}

TEST_F(RZParticleTypeTest, AxesFromFacingDirectionAndFlags) {
    struct Case {
        const char* name;
        std::array<float, 3> facing;
        BUVector3 first, second;
    };
    // In these cases first x second equals the facing direction: for up, (0,0,1) x (1,0,0) =
    // (0,1,0). Up and down need axes of their own, because the (0,1,0) used as first axis for x
    // would be parallel to them.
    const Case cases[] = {
        {"up", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"down", {0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
        {"x", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakParticleType t;
        t.facing = c.facing;
        RZParticleType* p = Make(t);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetParams().vFirstAxis, c.first);
        EXPECT_EQ(p->GetParams().vSecondAxis, c.second);
    }
    tools::PakParticleType t;
    // With 0x40 set, bit 0x200000 is dropped; alone, as in the next check, it is kept.
    t.flags = 0x200040;
    EXPECT_EQ(Make(t)->GetFlags(), 0x40u);
    t.flags = 0x200000;
    EXPECT_EQ(Make(t)->GetFlags(), 0x200000u);
    t.lifeMin = 0.5f;
    t.lifeMax = 2.0f;
    RZParticleType* p = Make(t);
    EXPECT_EQ(p->GetParams().fLifeMin, 0.5f);
    EXPECT_EQ(p->GetParams().fLifeMax, 2.0f);
}

TEST_F(RZParticleTypeTest, FrameTablesWithGapsAndBadData) {
    struct Case {
        const char* name;
        uint32_t count;
        std::vector<uint32_t> indices;
        int64_t stored;
        std::vector<uint32_t> sourceOfSlot;  // which written frame (by index) each slot shows
    };
    // An empty slot repeats the slot before it, and leading empty slots take the first frame
    // present: frames 0 and 2 in four slots show 0, 0, 2, 2, while frame 1 alone fills all three.
    // A stored count of -1 leaves the count to the fixture writer; 9 claims more frames than were
    // written, and the loader must stop at the bytes it has.
    const Case cases[] = {
        {"count 4, frames 0 and 2", 4, {0, 2}, -1, {0, 0, 2, 2}},
        {"all present", 3, {0, 1, 2}, -1, {0, 1, 2}},
        {"index beyond the count dropped", 3, {0, 7, 2}, -1, {0, 0, 2}},
        {"stored count above the frame count held", 2, {0, 1, 1}, -1, {0, 1}},
        {"stored count beyond the bytes held", 3, {0, 1}, 9, {0, 1, 1}},
        {"first frame not 0 fills slot 0", 3, {1}, -1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakParticleType t;
        t.frameCount = c.count;
        t.storedFrames = c.stored;
        for (uint32_t idx : c.indices) {
            tools::PakParticleFrame f;
            f.index = idx;
            // The UV value marks which written frame a slot was filled from.
            f.uv[0] = float(idx) + 0.5f;
            t.frames.push_back(f);
        }
        RZParticleType* p = Make(t);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->GetFrameCount(), c.count);
        for (uint32_t s = 0; s < c.count; ++s) {
            // A repeated frame still carries its slot's number: in the first case slot 3 shows the
            // UV of frame 2 but has index 3.
            EXPECT_EQ(p->GetFrames()[s].uiIndex, s);
            EXPECT_EQ(p->GetFrames()[s].afUV[0], float(c.sourceOfSlot[s]) + 0.5f) << "slot " << s;
        }
    }
}

TEST_F(RZParticleTypeTest, FrameChoiceByRateAndOverLifeWithZeroLifeGuarded) {
    tools::PakParticleType t;
    t.frameCount = 4;
    for (uint32_t i = 0; i < 4; ++i) t.frames.push_back({i, {}});
    t.frameRate = 10.0f;
    RZParticleType* hold = Make(t);
    t.flags |= 0x8;
    RZParticleType* loop = Make(t);
    // Plain assignment, so the loop bit 0x8 set above is gone and only the over-life mode is on.
    t.flags = 0x4;
    t.cyclesPerLife = 2.0f;
    RZParticleType* life = Make(t);
    struct Case {
        const char* name;
        RZParticleType* type;
        float age, life;
        uint32_t frame;
    };
    // By rate, 0.55 s at 10 frames per second is frame 5, which is held at 3 or wraps to 5 mod 4 =
    // 1. Over life, age / life * 2 cycles * 4 frames gives 4 at half life, wrapping to 0, and 2 at
    // a quarter. A life of 0 must give frame 0 without the division.
    const Case cases[] = {
        {"rate, clamped", hold, 0.55f, 1.0f, 3},   {"rate, start", hold, 0.0f, 1.0f, 0},
        {"rate, looped", loop, 0.55f, 1.0f, 1},    {"over life, half", life, 0.5f, 1.0f, 0},
        {"over life, quarter", life, 0.25f, 1.0f, 2}, {"over life, zero life", life, 0.5f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type->ChooseFrame(c.age, c.life), c.frame);
    }
}

TEST_F(RZParticleTypeTest, SegmentsAndCurveSamples) {
    tools::PakParticleType t;
    // Four curve keys sit at time 0 and at these three times. Two equal times make a segment of
    // zero length, where a slope found by dividing by the length would not be finite.
    t.keyTimes = {0.5f, 0.5f, 1.0f};
    t.colourCurve = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    RZParticleType* p = Make(t);
    // Segment 1 (0.5 to 0.5) is flat at key 1.
    EXPECT_EQ(p->GetShaderConstants()[2][0], 1.0f);
    EXPECT_EQ(p->GetShaderConstants()[6][0], 0.0f);
    EXPECT_FLOAT_EQ(p->GetColourValue(0, 0.25f), 0.5f);
    // The last segment runs from 0.5 to 1.0, so 0.75 is halfway between keys 2 and 3.
    EXPECT_FLOAT_EQ(p->GetColourValue(0, 0.75f), 2.5f);
    EXPECT_FLOAT_EQ(p->GetColourValue(3, 1.0f), 3.0f);

    tools::PakParticleType s;
    s.keyTimes = {0.25f, 0.75f, 1.0f};
    // Pairs of half sizes whose length is the radius: (3,4) gives 5 and (6,8) gives 10.
    s.sizeCurve = {0, 0, 3, 4, 6, 8, 6, 8};
    s.colourCurve = {0, 0, 0, 0, 0, 0, 0, 0.2f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    const float* table = Make(s)->ComputeParticleCurveSample();
    ASSERT_NE(table, nullptr);
    // The table holds radius and alpha in turn, so 2 * 16 is the radius of sample 16, which falls
    // at time 0.5, midway between the keys at 0.25 and 0.75.
    EXPECT_FLOAT_EQ(table[2 * 16], 7.5f);       // halfway from radius 5 to 10
    EXPECT_FLOAT_EQ(table[2 * 16 + 1], 0.6f);   // halfway from 0.2 to 1.0
    EXPECT_FLOAT_EQ(table[0], 0.0f);
}

TEST_F(RZParticleTypeTest, PivotTable) {
    struct Case {
        uint32_t flags, pivot;
    };
    // Pivots number a 3 x 3 grid as row * 3 + column. 0x40000 picks row 0, 0x80000 row 2, and
    // neither row 1. 0x10000 picks column 0; 0x8000 without a side bit picks column 1; otherwise
    // it is column 2. So 0x8000 with 0x80000 is 2 * 3 + 1 = 7. No flags at all is the exception
    // and gives the centre, 4.
    const Case cases[] = {{0x8000 | 0x40000, 1}, {0x8000 | 0x80000, 7}, {0x8000 | 0x10000, 3}, {0x8000 | 0x20000, 5},
                          {0x8000, 4},           {0x40000 | 0x10000, 0}, {0x40000, 2},          {0x80000 | 0x10000, 6},
                          {0x80000, 8},          {0, 4}};
    for (const Case& c : cases) EXPECT_EQ(RZParticleTypeBC::GetParticlePivot(c.flags), c.pivot) << std::hex << c.flags;
}

TEST_F(RZParticleTypeTest, LoadsFromALibraryAndIsFoundByCRC) {
    tools::PakWriter w;
    tools::PakParticleType t;
    t.lifeMin = 0.25f;
    tools::WriteLibrary(w, tools::kParticleTypeLibrary, {tools::ParticleTypeResource("Puff", t)});
    ASSERT_TRUE(mEnv.LoadChunkBytes(w.Data(), 1));
    RZResource* r = mEnv.Resources().GetResourceByCRC(kRes_ParticleType, tools::PakCrc("Puff"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<RZParticleType*>(r)->GetParams().fLifeMin, 0.25f);
    // The lookup handed out a reference, which is given back only after the last use of r.
    r->Release();
}

}  // namespace
