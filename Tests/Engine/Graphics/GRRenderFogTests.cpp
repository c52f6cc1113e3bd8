// Fog: the table against its formula, the colour, and when a new table is written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/GameObj/3ds/GOCameraImp.h"
#include "Engine/Graphics/3ds/GRRenderFog.h"
#include "GRCmdTestEnv.h"

namespace {

// The table entry as the fog formula gives it for index k inside the fogged range.
float FogFormula(unsigned k, float n, float f, float s0, float e, float a, float p) {
    const float A = f / (f - n), B = -A * n;
    const float s = s0 > n ? s0 : n;
    const float z = B / (float(k) / 128.0f - A);
    return 1.0f - std::pow((z - s) / (e - s), p) * a;
}

TEST(GRRenderFogLUT, EntriesFollowTheFormulaBetweenTheStartAndEndIndices) {
    struct Case {
        const char* name;
        float n, f, s, e, a, p;
        unsigned i0, i1;
    };
    const Case cases[] = {
        {"near 10 far 500, fog 100 to 300", 10, 500, 100, 300, 0.8f, 1.0f, 118, 126},
        {"fog from the near plane to 1000", 1, 1001, 0, 1000, 1.0f, 0.45454544f, 0, 127},
        {"start below near uses near", 5, 105, 1, 50, 0.5f, 2.0f, 0, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float v[128], d[128];
        GRRenderFog::ComputeFogLUT(c.n, c.f, c.s, c.e, c.a, c.p, v, d);
        for (unsigned k = 0; k < c.i0; ++k) EXPECT_FLOAT_EQ(v[k], 1.0f) << k;
        for (unsigned k = c.i0; k < c.i1; ++k) EXPECT_NEAR(v[k], FogFormula(k, c.n, c.f, c.s, c.e, c.a, c.p), 1e-5f) << k;
        for (unsigned k = c.i1; k < 128; ++k) EXPECT_NEAR(v[k], 1.0f - c.a, 1e-6f) << k;
        if (c.i0 > 0) {
            EXPECT_LT(v[c.i0], 1.0f);
        }
        for (unsigned k = 0; k < 127; ++k) EXPECT_FLOAT_EQ(d[k], v[k + 1] - v[k]) << k;
        EXPECT_FLOAT_EQ(d[127], (1.0f - c.a) - v[127]);
    }
}

TEST(GRRenderFogLUT, EndAtOrBeforeStartIsAbsorbedAndNearPlaneIsClear) {
    float v[128], d[128];
    GRRenderFog::ComputeFogLUT(1, 1001, 0, 1000, 1.0f, 0.45454544f, v, d);
    EXPECT_FLOAT_EQ(v[0], 1.0f);  // z = near: 0 to the power p
    EXPECT_NEAR(v[127], 0.0f, 1e-6f);
    // End before start: the range floor keeps every entry a number.
    GRRenderFog::ComputeFogLUT(10, 500, 300, 100, 0.8f, 1.0f, v, d);
    for (unsigned k = 0; k < 128; ++k) EXPECT_TRUE(std::isfinite(v[k]) && std::isfinite(d[k])) << k;
}

class GRRenderFogTest : public CmdBufferTest {
protected:
    void SetUp() override {
        CmdBufferTest::SetUp();
        GRRenderFog::InvalidateKey();
        mpBuffer = Begin();
        mFog = PostFx_Fog{{100.0f, 300.0f, 1.0f, 0.5f, 0.0f, 0.8f}, true, 1.0f};
    }
    uint32_t SetFog(uint8_t on, float n, float f) {
        GRRenderFogParams p;
        p.ucEnabled = on;
        p.fNear = n;
        p.fFar = f;
        p.pFog = &mFog;
        const uint32_t before = GRRenderFog::GetTableWrites();
        GRRenderFog().SetupFog(&p);
        return GRRenderFog::GetTableWrites() - before;
    }
    GRCmdBuffer* mpBuffer = nullptr;
    PostFx_Fog mFog{};
};

TEST_F(GRRenderFogTest, ModeAndColourGoToTheCache) {
    GRCmdCache& c = mpBuffer->GetCache();
    SetFog(1, 10, 500);
    EXPECT_EQ(c.muiFogMode, 5);
    EXPECT_EQ(c.muiFogFlip, 0);
    EXPECT_EQ(c.muiFogColor[0], 255);
    EXPECT_EQ(c.muiFogColor[1], 127);
    EXPECT_EQ(c.muiFogColor[2], 0);
    EXPECT_NE(c.muiDirty[GRCmdCache::kDirty_FBCache] & 0x20000, 0u);
    SetFog(0, 10, 500);
    EXPECT_EQ(c.muiFogMode, 0);
    EXPECT_EQ(c.muiFogColor[0], 255);  // off touches nothing else
}

TEST_F(GRRenderFogTest, TableWrittenOncePerChangeOfTheSixValues) {
    EXPECT_EQ(SetFog(1, 10, 500), 1u);
    EXPECT_EQ(SetFog(1, 10, 500), 0u);
    EXPECT_EQ(SetFog(0, 10, 500), 0u);  // off and on again with the same settings
    EXPECT_EQ(SetFog(1, 10, 500), 0u);
    mFog.afValues[2] = 0.0f;  // colour only: no table
    EXPECT_EQ(SetFog(1, 10, 500), 0u);
    EXPECT_EQ(SetFog(1, 20, 500), 1u);
}

TEST_F(GRRenderFogTest, SettingsWhoseWordsShareAnExclusiveOrStillWriteATable) {
    // Swapping near with the start and far with the end keeps the exclusive-or of the six
    // words but changes the table.
    mFog.afValues[0] = 100.0f;
    mFog.afValues[1] = 300.0f;
    EXPECT_EQ(SetFog(1, 10, 500), 1u);
    mFog.afValues[0] = 10.0f;
    mFog.afValues[1] = 500.0f;
    EXPECT_EQ(SetFog(1, 100, 300), 1u);
}

TEST_F(GRRenderFogTest, InvalidatedCacheWritesTheTableAgain) {
    EXPECT_EQ(SetFog(1, 10, 500), 1u);
    mpBuffer->GetCache().Invalidate();  // the state rebuild after the HOME menu does this
    EXPECT_EQ(SetFog(1, 10, 500), 1u);
}

TEST_F(GRRenderFogTest, TheTableIsRecordedAsOneBlock) {
    const uint32_t from = Used();
    SetFog(1, 10, 500);
    EXPECT_EQ(Used() - from, 528u);
    RegRecorder r = DecodeFrom(from);
    unsigned lut = 0;
    for (const auto& w : r.writes) lut += w.reg >= 0x0E8 && w.reg <= 0x0EF;
    EXPECT_EQ(lut, 128u);
}

}  // namespace
