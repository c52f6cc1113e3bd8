// Fragment lighting: table contents against their formulas, slot reuse, colours, permutation
// and table configuration.
#include <cmath>
#include <memory>
#include <vector>

#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/3ds/GRRenderLighting.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "GRCmdTestEnv.h"

namespace {

// Encodes a value as truncated 12-bit fixed point: 0.5 gives 2048, while 1.0 would give 4096 and
// is capped to 4095. Zero, negative values, NaN and infinity give 0; the negated comparison is
// also true for NaN, so the cast never sees one.
uint32_t Value12(float v) {
    if (!(v > 0.0f) || !std::isfinite(v)) return 0;
    return std::min(4095u, uint32_t(v * 4096.0f));
}

// The 256 entries of the table starting at word `at` of a block (after its select pair).
std::vector<uint32_t> Entries(const uint32_t* block, size_t at) {
    std::vector<uint32_t> e;
    e.push_back(block[at + 2]);
    // Entry 0 is at word 2 but entry k at word 3 + k, so word 3 is stepped over: it is not an
    // entry. Entry 255 is at word 258.
    for (int k = 1; k < 256; ++k) e.push_back(block[at + 3 + k]);
    return e;
}

TEST(GRRenderLightingTables, DistanceTablesFollowTheirFormula) {
    std::vector<uint32_t> block(GRRenderLighting::kDistAttnBlockBytes / 4);
    GRRenderLighting::BuildDistAttnBlock(block.data());
    for (unsigned t = 0; t < 8; ++t) {
        SCOPED_TRACE(t);
        const size_t at = t * 260;
        // The table number sits from bit 8 up: t = 3 gives 19 << 8, which is 0x1300.
        EXPECT_EQ(block[at], (16u + t) << 8);
        const std::vector<uint32_t> e = Entries(block.data(), at);
        EXPECT_EQ(e[0], 0x808FFFu);
        // The low 12 bits fall by 16 per entry, so j = 1 gives 4080 and the word 0x808FF0. The
        // upper 12 bits, 0x808, are a sign bit and the step -16/4096 in units of 1/2048, which is
        // 8. Entry 0 is checked apart because 4096 does not fit 12 bits, and the last entry
        // carries no step.
        for (unsigned j = 1; j < 255; ++j) EXPECT_EQ(e[j], (4096u - 16u * j) | 0x808000u);
        EXPECT_EQ(e[255], 16u);
    }
    EXPECT_EQ(block[8 * 260 + 4], 0x12345678u);
}

TEST(GRRenderLightingTables, SpotTablesRampBetweenTheConeCosines) {
    struct Case {
        const char* name;
        float inner, outer;
    };
    const Case cases[] = {
        {"ramp", 0.9f, 0.7f},
        {"same byte: a step", 0.7f + 0.5f / 255.0f, 0.7f},
        {"wide outer cone", 0.5f, -0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> block(GRRenderLighting::kSpotBlockBytes / 4);
        GRRenderLighting::BuildSpotBlock(block.data(), 3, c.inner, c.outer);
        EXPECT_EQ(block[0], 11u << 8);
        const std::vector<uint32_t> e = Entries(block.data(), 0);
        // The cosines select table entries by truncation: 0.9 gives 229 and 0.7 gives 178. A
        // negative outer cosine starts at 0, since converting a negative float to unsigned is
        // undefined.
        const unsigned i = c.outer > 0 ? unsigned(c.outer * 255.0f) : 0, j = unsigned(c.inner * 255.0f);
        // The slope uses the cosines before truncation: 0.9 and 0.7 are 51 entries apart, so the
        // step is 1/51 and the delta 2048/51, truncated to 40.
        const float step = 1.0f / (c.inner * 255.0f - c.outer * 255.0f);
        const uint32_t delta = std::min(2047u, uint32_t(std::fabs(step) * 2048.0f));
        // Starts at 1, so the first ramp entry is already one step up: entry 178 of the first case
        // holds 4096/51 = 80. In the wide case the ramp gets only to 126/178.5 at entry 126 before
        // entry 127 jumps to 4095.
        unsigned n = 1;
        for (unsigned k = 0; k < 256; ++k) {
            SCOPED_TRACE(k);
            // The inner cone is tested first, so it wins where both limits fall on the same entry.
            // Entry 0 stays 0 even when the outer limit is 0.
            if (k >= j) EXPECT_EQ(e[k], 4095u);
            else if (k < i || k == 0) EXPECT_EQ(e[k], 0u);
            else EXPECT_EQ(e[k], Value12(float(n++) * step) | delta << 12);
        }
        EXPECT_EQ(block[GRRenderLighting::kSpotBlockBytes / 4 - 4], 0x12345678u);
    }
}

// The renderer keeps its slots and upload flags in statics, so they are reset before each test;
// otherwise the result would depend on the order of the tests.
class GRRenderLightingTest : public CmdBufferTest {
protected:
    void SetUp() override {
        CmdBufferTest::SetUp();
        GOLight::StaticInit();
        GRRenderLighting::Reset();
        mBuffer = Begin();
    }
    // The returned GRLight only borrows its GOLight; mLights owns it for the length of the test.
    // Holding unique_ptrs keeps those addresses valid when a later call grows the vector.
    GRLight Make(uint32_t kind, float intensity, BUVector3 colour) {
        mLights.push_back(std::make_unique<GOLight>(0));
        GOLight* l = mLights.back().get();
        l->SetLightFlags(kind | GOLightBC::kLightFlag_Lit);
        l->SetIntensity(intensity);
        l->SetColour(colour);
        l->SetRange(2.0f, 6.0f);
        l->SetAngles(0.2f, 0.5f);
        GRLight r;
        r.pLight = l;
        r.uiGroupMask = 1;
        r.vPosition = BUVector3(0, 0, 0);
        r.fRange = 6.0f;
        r.fFade = 1.0f;
        return r;
    }
    // Stores the pointers as given, so the GRLights must outlive the selection, and their number
    // must fit apLights. Codes 0, 1 and 2 stand for scales 1, 0.5 and 0.25.
    static GRLightSelection Select(std::vector<GRLight*> lights, uint32_t code) {
        GRLightSelection s{};
        s.uiCount = uint32_t(lights.size());
        for (size_t i = 0; i < lights.size(); ++i) s.apLights[i] = lights[i];
        s.uiScaleCode = code;
        s.fLightScale = code == 2 ? 0.25f : (code == 1 ? 0.5f : 1.0f);
        s.uiAmbient = 0x102030;
        return s;
    }
    GRCmdBuffer* mBuffer = nullptr;
    std::vector<std::unique_ptr<GOLight>> mLights;
};

TEST_F(GRRenderLightingTest, LightsKeepTheirSlotsUntilTheScaleCodeChanges) {
    GRLight point = Make(GOLightBC::kLightFlag_Point, 1.0f, BUVector3(1.0f, 0.5f, 0.25f));
    GRLight spot = Make(GOLightBC::kLightFlag_Spot, 0.5f, BUVector3(1.0f, 1.0f, 1.0f));
    GRLightSelection s = Select({&point, &spot}, 0);
    GRRenderLightingParams params{&s, 0x804020, 1};
    GRRenderLighting::Begin(&params);
    // Taken by reference: the later checks read the same cache again after further Begin and End
    // calls.
    const GRCmdCache& c = mBuffer->GetCache();
    EXPECT_EQ(c.muiLightEnable, 1);
    EXPECT_EQ(c.muiLightCount, 2);
    EXPECT_EQ(c.muiGlobalAmbient, 0x102030u);
    // Channels are colour times intensity times 255, truncated: 1, 0.5 and 0.25 give 255, 127 and
    // 63. The white spot at intensity 0.5 gives 127 in all three.
    EXPECT_EQ(c.muiDiffuse[0], 0xFF7F3Fu);
    EXPECT_EQ(c.muiDiffuse[1], 0x7F7F7Fu);
    EXPECT_EQ(c.muiLightSpotMask, 0x2);
    EXPECT_EQ(c.muiLightDistAttnMask, 0x3);
    // The range 2 to 6 gives scale 1 / (6 - 2) = 0.25 and bias -2 * 0.25 = -0.5.
    EXPECT_FLOAT_EQ(c.mfAttnScale[0], 0.25f);
    EXPECT_FLOAT_EQ(c.mfAttnBias[0], -0.5f);
    EXPECT_EQ(c.muiLightPerm[0], 0);
    EXPECT_EQ(c.muiLightPerm[1], 1);
    EXPECT_EQ(c.muiLightEnvConfig, 6);  // specular in D1 and a spot
    // Specular 1 = material colour x the slot's luminance; specular 0 = 0.
    const float lum0 = 255 * 0.3f / 255 + 127 * 0.59f / 255 + 63 * 0.11f / 255;
    EXPECT_EQ(c.muiSpecular0[0], 0u);
    // The luminance is about 0.621, so 0x80, 0x40 and 0x20 become 79, 39 and 19, or 0x4F2713.
    EXPECT_EQ(c.muiSpecular1[0], uint32_t(0x80 * lum0) << 16 | uint32_t(0x40 * lum0) << 8 | uint32_t(0x20 * lum0));
    EXPECT_TRUE(GRRenderLighting::smbDistAttnTableUploaded);
    EXPECT_EQ(GRRenderLighting::smppUploadedLights[1], &spot);

    // The same lights again: nothing uploaded (no table, no position); the spot now first
    // still sits in slot 1.
    const uint32_t before = Used();
    GRLightSelection again = Select({&spot, &point}, 0);
    params.pLightSelection = &again;
    GRRenderLighting::Begin(&params);
    EXPECT_EQ(Used(), before);
    EXPECT_EQ(GRRenderLighting::smppUploadedLights[0], &point);
    EXPECT_EQ(GRRenderLighting::smppUploadedLights[1], &spot);

    // A new scale code: both uploaded again, at half colour.
    GRLightSelection scaled = Select({&spot, &point}, 1);
    params.pLightSelection = &scaled;
    GRRenderLighting::Begin(&params);
    EXPECT_GT(Used(), before);
    EXPECT_EQ(GRRenderLighting::smppUploadedLights[0], &spot);
    // The point light is second in the selection and now takes slot 1. Its channels 0.5, 0.25 and
    // 0.125 truncate to 127, 63 and 31.
    EXPECT_EQ(c.muiDiffuse[1], 0x7F3F1Fu);
    GRRenderLighting::End();
    EXPECT_EQ(c.muiLightEnable, 0);
    EXPECT_EQ(c.muiLightEnvConfig, 0);
}

TEST_F(GRRenderLightingTest, NoLightsLeaveTheAmbientTermAndConfigurationsFollowTheTables) {
    GRLightSelection none = Select({}, 0);
    GRRenderLightingParams params{&none, 0, 0};
    GRRenderLighting::Begin(&params);
    const GRCmdCache& c = mBuffer->GetCache();
    EXPECT_EQ(c.muiLightEnable, 1);
    EXPECT_EQ(c.muiLightCount, 0);
    EXPECT_EQ(c.muiDiffuse[0], 0u);
    EXPECT_FALSE(GRRenderLighting::smbDistAttnTableUploaded);

    GRLight dir = Make(GOLightBC::kLightFlag_Directional, 1.0f, BUVector3(1, 1, 1));
    struct Case {
        uint8_t lut;
        uint8_t config;
    };
    // The table index decides which specular colour carries the material: 0 uses specular 0 with
    // configuration 0, and 1 uses specular 1 with configuration 2.
    for (const Case& k : {Case{0, 0}, Case{1, 2}}) {
        SCOPED_TRACE(int(k.lut));
        GRLightSelection s = Select({&dir}, 0);
        GRRenderLightingParams p{&s, 0xFFFFFF, k.lut};
        GRRenderLighting::Begin(&p);
        EXPECT_EQ(c.muiLightEnvConfig, k.config);
        EXPECT_EQ(c.muiDirectionalMask & 1, 1);
        EXPECT_EQ(c.muiLightDistAttnMask & 1, 0);
        EXPECT_EQ((k.lut ? c.muiSpecular1[0] : c.muiSpecular0[0]), 0xFFFFFFu);
    }
    // A null selection switches lighting off, unlike the empty selection above, which keeps it on
    // with no lights for the sake of the ambient term.
    GRRenderLightingParams unlit{nullptr, 0, 0};
    GRRenderLighting::Begin(&unlit);
    EXPECT_EQ(c.muiLightEnable, 0);
}

}  // namespace
