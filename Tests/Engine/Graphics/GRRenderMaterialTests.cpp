// Material rendering: combiner encodings, blend modes, the specular-table cache and contents,
// animated colours and intensity, flat colour and depth.
#include <cmath>

#include "Engine/Graphics/3ds/GRRenderLighting.h"
#include "Engine/Graphics/3ds/GRRenderMaterial.h"
#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRMaterial.h"
#include "GRCmdTestEnv.h"

namespace {

// A material whose record the test fills directly.
struct TestMaterial : GRMaterial {
    explicit TestMaterial(const CMMaterial3DS& r) { Apply(r); }
};

// Packs the fields low byte first: constant in bytes 0 to 3, sources in 4 to 7, operands in 8 to
// 11, then modes and scales. Each nibble is one setting, lowest first, so a source word of 0x321
// means sources 1, 2 and 3, and modes of 0x21 mean rgb mode 1 and alpha mode 2.
CMMaterialCombiner3DS Combiner(uint32_t constant, uint16_t rgbSrc, uint16_t aSrc, uint16_t rgbOp, uint16_t aOp,
                               uint8_t modes, uint8_t scales) {
    CMMaterialCombiner3DS c{};
    for (int i = 0; i < 4; ++i) c.aucData[i] = uint8_t(constant >> (8 * i));
    c.aucData[4] = uint8_t(rgbSrc), c.aucData[5] = uint8_t(rgbSrc >> 8);
    c.aucData[6] = uint8_t(aSrc), c.aucData[7] = uint8_t(aSrc >> 8);
    c.aucData[8] = uint8_t(rgbOp), c.aucData[9] = uint8_t(rgbOp >> 8);
    c.aucData[10] = uint8_t(aOp), c.aucData[11] = uint8_t(aOp >> 8);
    c.aucData[12] = modes;
    c.aucData[13] = scales;
    return c;
}

// Gives every context the same two stages, so a test can pick any context and change only the
// field it is about. Combiners past stage 1 stay zeroed.
CMMaterial3DS Record() {
    CMMaterial3DS r{};
    for (uint32_t i = 0; i < 3; ++i) r.auiTextureCRC[i] = CMMaterial3DS::kNoTexture;
    for (CMMaterialContext3DS& c : r.aContexts) {
        c.ucStageCount = 2;
        // The low nibble is for rgb and the high nibble for alpha, one bit per stage from stage 1
        // on. 0x21 sets rgb bit 0 and alpha bit 5; bit 5 belongs to stage 2, which is not in use
        // here, so it must have no effect.
        c.ucBufferUpdateMask = 0x21;
        c.uiBufferColour = 0x11223344;
        c.aCombiners[0] = Combiner(0xAABBCCDD, 0x321, 0xE3F, 0x123, 0x010, 0x21, 0x12);
        // Modes 8 and 9 need all four bits of their nibbles, so a narrower mask when unpacking
        // would show up.
        c.aCombiners[1] = Combiner(0x01020304, 0xFFF, 0xFFF, 0, 0, 0x98, 0x00);
        c.usAnimatedColourStages = 0x0001;  // colour 0 -> stage 1
        c.ucAnimatedIntensity = 0x10;       // stage 0, divisor 2
        c.ucLightingStage = 1;
    }
    r.ucFlatColourStage = 1;
    r.uiFlags = kMatFlag_DepthWrite;
    return r;
}

class GRRenderMaterialTest : public CmdBufferTest {
protected:
    void SetUp() override {
        CmdBufferTest::SetUp();
        GRRenderLighting::Reset();
        GRRenderMaterial::Reset();
        mBuffer = Begin();
    }
    GRCmdBuffer* mBuffer = nullptr;
};

TEST_F(GRRenderMaterialTest, CombinerRecordsLandInTheirStageFields) {
    TestMaterial m(Record());
    GRRenderMaterialParams p{nullptr, &m, nullptr, nullptr, 0, 0, 0};
    GRRenderMaterial::Begin(&p);
    const GRCmdCache& c = mBuffer->GetCache();
    struct Case {
        const char* name;
        unsigned value, expected;
    };
    // The values are copied out of the cache when this array is built, so it has to come after
    // Begin. The nibbles are read from the low end: alpha sources 0xE3F are expected as 15, 3 and
    // 14, and rgb operands 0x123 as 3, 2 and 1.
    const Case cases[] = {
        {"rgb source 1", c.muiCombSrc[0][0], 1}, {"rgb source 2", c.muiCombSrc[0][1], 2},
        {"rgb source 3", c.muiCombSrc[0][2], 3}, {"alpha source 1", c.muiCombSrc[0][3], 15},
        {"alpha source 2", c.muiCombSrc[0][4], 3}, {"alpha source 3", c.muiCombSrc[0][5], 14},
        {"rgb operand 1", c.muiCombOperand[0][0], 3}, {"rgb operand 3", c.muiCombOperand[0][2], 1},
        {"alpha operand 2", c.muiCombOperand[0][4], 1}, {"rgb mode", c.muiCombMode[0][0], 1},
        {"alpha mode", c.muiCombMode[0][1], 2}, {"rgb scale", c.muiCombScale[0][0], 2},
        {"alpha scale", c.muiCombScale[0][1], 1}, {"constant", c.muiCombConst[0], 0xAABBCCDDu},
        {"stage 1 rgb mode 8", c.muiCombMode[1][0], 8}, {"stage 1 alpha mode 9", c.muiCombMode[1][1], 9},
        {"buffer colour", c.muiCombBufferColor, 0x11223344u},
        {"buffer colour update 0 from stage 1 (mask bit 0)", c.muiCombColorUpdate[0], 1},
        {"buffer alpha update 0 from stage 1 (mask bit 4)", c.muiCombAlphaUpdate[0], 0},
        {"buffer alpha update 1 untouched without stage 2", c.muiCombAlphaUpdate[1], 0},
        {"depth write", c.muiDepthWrite, 1}, {"depth test", c.muiDepthTest, 1}, {"lighting off", c.muiLightEnable, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.value, k.expected);
    }
    GRRenderMaterial::End(&p);
    // End puts stage 1 back to source 15 and mode 0. Stage 0 loses its scale but keeps its
    // sources, so the next user of stage 0 must set them itself.
    EXPECT_EQ(c.muiCombSrc[1][0], 15);
    EXPECT_EQ(c.muiCombMode[1][0], 0);
    EXPECT_EQ(c.muiCombScale[0][0], 0);
    EXPECT_EQ(c.muiCombSrc[0][0], 1) << "stage 0 sources are not reset";
}

TEST_F(GRRenderMaterialTest, BlendModesAndAlphaReference) {
    struct Case {
        CMStageBlends_e mode;
        uint8_t eq, src, dst;
    };
    // Columns are equation, source factor and destination factor. Subtractive differs from
    // additive only in its equation, 2 instead of 0.
    const Case cases[] = {{kBlend_Opaque, 0, 1, 0}, {kBlend_Additive, 0, 6, 1}, {kBlend_Subtractive, 2, 6, 1}, {kBlend_Alpha, 0, 6, 7}};
    const GRCmdCache& c = mBuffer->GetCache();
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.mode));
        // A reference other than zero turns the alpha test on in every mode listed, opaque
        // included.
        GRRenderMaterial::SetBlend(k.mode, 0x40);
        EXPECT_EQ(c.muiBlendEq[0], k.eq);
        EXPECT_EQ(c.muiBlendSrc[0], k.src);
        EXPECT_EQ(c.muiBlendDst[0], k.dst);
        EXPECT_EQ(c.muiAlphaTest, 1);
    }
    // Zero disables the test without writing the reference, so muiAlphaRef alone does not tell
    // whether a test is active.
    GRRenderMaterial::SetBlend(kBlend_Opaque, 0);
    EXPECT_EQ(c.muiAlphaTest, 0);
    EXPECT_EQ(c.muiAlphaRef, 0x40) << "a zero reference keeps the old one";
}

TEST_F(GRRenderMaterialTest, SpecularTablesAreSharedAndTheOlderOneEvicted) {
    // Returns a heap material that the test deletes at its end. Only power and intensity differ
    // between the four, and that pair is what the table cache matches on.
    auto material = [](float power, float intensity) {
        TestMaterial* m = new TestMaterial(Record());
        CMMaterial3DS r = Record();
        r.fSpecularPower = power;
        r.fSpecularIntensity = intensity;
        r.aucSpecular[0] = 200;
        m->Apply(r);
        return m;
    };
    TestMaterial* a = material(8.0f, 1.0f);
    TestMaterial* b = material(8.0f, 1.0f);
    TestMaterial* x = material(4.0f, 0.5f);
    TestMaterial* y = material(2.0f, 0.5f);
    // The return value is the index of the table that holds the material's curve. The first upload
    // lands in table 1 and the next different pair in table 0.
    EXPECT_EQ(GRRenderMaterial::UploadSpecLUT(a), 1u);
    const uint32_t used = Used();
    EXPECT_EQ(GRRenderMaterial::UploadSpecLUT(b), 1u);
    EXPECT_EQ(Used(), used) << "same pair: no upload";
    EXPECT_EQ(GRRenderMaterial::UploadSpecLUT(x), 0u);
    // A hit, which does not make a's table any younger: the next new pair still replaces it,
    // because age counts from the upload and not from the last use.
    EXPECT_EQ(GRRenderMaterial::UploadSpecLUT(a), 1u);
    EXPECT_EQ(GRRenderMaterial::UploadSpecLUT(y), 1u) << "evicts the older table (a's, written before x's)";
    // Still a hit in table 0, which shows that y replaced only the other table.
    EXPECT_EQ(GRRenderMaterial::UploadSpecLUT(x), 0u);
    // Context 2: no specular table, no lights.
    GRLightSelection s{};
    // A selection is passed on purpose: lighting must stay off because of the context, not for
    // want of a selection. The flat colour is expected in stage 1, the record's ucFlatColourStage.
    GRRenderMaterialParams p{nullptr, x, &s, nullptr, kMatContext_FlatColour, 0, 0x5566AAFF};
    GRRenderMaterial::Begin(&p);
    EXPECT_EQ(mBuffer->GetCache().muiLightEnable, 0);
    EXPECT_EQ(mBuffer->GetCache().muiLutEnables & 3, 0);
    EXPECT_EQ(mBuffer->GetCache().muiCombConst[1], 0x5566AAFFu);
    GRRenderMaterial::End(&p);
    delete a;
    delete b;
    delete x;
    delete y;
}

TEST(GRRenderMaterialTables, SpecularEntriesFollowTheCurve) {
    // A specular table takes the room of a spot table and has the same layout, with entry 0 at
    // word 2 and entry i at word 3 + i.
    std::vector<uint32_t> block(GRRenderLighting::kSpotBlockBytes / 4);
    // The square root doubled gets to 1.0 at entry 64, since sqrt(64/256) * 2 = 1, so three
    // quarters of the table test the clamp.
    const float power = 0.5f, intensity = 2.0f;  // reaches 1.0 early: clamped values of 4095
    GRRenderMaterial::BuildSpecBlock(block.data(), 1, power, intensity);
    EXPECT_EQ(block[0], 1u << 8);
    for (unsigned i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        auto value = [&](unsigned k) { return std::min(1.0f, std::max(0.0f, std::pow(float(k) / 256.0f, power) * intensity)); };
        const float v = value(i);
        // The upper part of each word is the difference to the next entry. The last entry has no
        // successor and is measured against 1.0.
        const float d = i < 255 ? value(i + 1) - v : 1.0f - v;
        const uint32_t word = i == 0 ? block[2] : block[3 + i];
        const uint32_t v12 = v > 0 ? std::min(4095u, uint32_t(v * 4096.0f)) : 0u;
        uint32_t d12 = 0;
        // The difference is sign and magnitude, not two's complement: 0x800 marks a fall and the
        // low 11 bits hold the size in 1/2048. Entry 0 has value 0 and successor 2/16 = 0.125, so
        // its difference is 256 and its word 0x100000.
        if (d != 0) d12 = (d < 0 ? 0x800u : 0u) | std::min(2047u, uint32_t(std::fabs(d) * 2048.0f));
        EXPECT_EQ(word, v12 | d12 << 12);
        if (v == 1.0f) {
            EXPECT_EQ(word & 0xFFF, 4095u);
        }
    }
}

TEST_F(GRRenderMaterialTest, AnimatedColourAndIntensityPatchTheirStages) {
    struct Case {
        const char* name;
        bool half;
        uint32_t intensityByte;
    };
    const Case cases[] = {{"full", false, 0x80}, {"half intensity", true, 0x40}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // This flag is static and outlives the fixture's objects, so the test clears it after the
        // loop to keep later tests at full intensity.
        GRRenderLighting::smbHalfIntensity = k.half;
        TestMaterial m(Record());
        ANMaterialAnimResult a;
        a.uiFlags = ANMaterialAnimResult::kFlag_Colour0 | ANMaterialAnimResult::kFlag_Intensity;
        a.afColours[0][0] = 1.0f;
        a.afColours[0][1] = 0.5f;
        a.afColours[0][2] = 0.25f;
        a.afColours[0][3] = 0.0f;
        a.fIntensity = 1.0f;
        GRRenderMaterialParams p{nullptr, &m, nullptr, &a, 0, 0, 0};
        GRRenderMaterial::SetCombiners(&p, nullptr);
        const GRCmdCache& c = mBuffer->GetCache();
        // Red is in the top byte and alpha in the lowest. Here 0.5 becomes 0x80 and 0.25 becomes
        // 0x40, not the truncated 0x7F and 0x3F that light colours get.
        EXPECT_EQ(c.muiCombConst[1], 0xFF804000u);
        // Intensity 1.0 over the divisor 2 gives 0x80, and the half-intensity flag halves it again
        // to 0x40. The multiplication copies that byte into all four channels.
        EXPECT_EQ(c.muiCombConst[0], k.intensityByte * 0x01010101u);
    }
    GRRenderLighting::smbHalfIntensity = false;
}

TEST_F(GRRenderMaterialTest, LightScaleRaisesTheLightingStageAndDepthFlagsOverride) {
    CMMaterial3DS r = Record();
    // DepthWrite is left out here, so without overrides this material neither tests nor writes
    // depth.
    r.uiFlags = kMatFlag_NoDepthTest | kMatFlag_DepthOffset;
    TestMaterial m(r);
    GRLightSelection s{};
    // The lighting stage, stage 1, has scale 0 in its record, so the 2 expected below can come
    // only from this code.
    s.uiScaleCode = 2;
    struct Case {
        uint32_t depthFlags;
        uint8_t test, write;
    };
    // Flags of 0 leave the material's own state. 0x1 with 0x4 turns on the write that the material
    // lacks, 0x2 with 0x8 turns on the test that it disables, and 0x3 leaves both off.
    const Case cases[] = {{0x0, 0, 0}, {0x1 | 0x4, 0, 1}, {0x2 | 0x8, 1, 0}, {0x3, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.depthFlags);
        GRRenderMaterialParams p{nullptr, &m, &s, nullptr, 0, k.depthFlags, 0};
        GRRenderMaterial::Begin(&p);
        const GRCmdCache& c = mBuffer->GetCache();
        EXPECT_EQ(c.muiCombScale[1][0], 2);
        EXPECT_EQ(c.muiDepthTest, k.test);
        EXPECT_EQ(c.muiDepthWrite, k.write);
        EXPECT_EQ(c.muiPolyOffset, 1);
        EXPECT_EQ(c.mfPolyOffsetUnits, 256.0f);
        GRRenderMaterial::End(&p);
        // End must undo the offset and turn the depth test back on; otherwise a material drawn
        // next would inherit them.
        EXPECT_EQ(c.muiPolyOffset, 0);
        EXPECT_EQ(c.muiDepthTest, 1);
    }
}

TEST_F(GRRenderMaterialTest, ObjectColourAndAlphaMultiplyAfterTheMaterialStages) {
    const uint8_t orange[4] = {255, 128, 0, 255};
    const uint8_t halfRed[4] = {255, 0, 0, 128};
    struct Case {
        const char* name;
        float alpha;
        const uint8_t* colour;
        uint8_t context, stages, blend;
        unsigned stage;      // 6: no stage added
        uint32_t constant;   // of the added stage
        uint8_t src, dst;    // colour blend factors during the draw
    };
    // Constants have alpha in the low byte: 0.5 gives 0x80, and halfRed's 128/255 times 0.5 is
    // about 0.25, giving 0x40. The added stage follows the last one in use, so a count of 2 adds
    // stage 2. Alpha below 1 moves an opaque material from factors 1, 0 to 6, 7, but only if a
    // stage could be added: the last two rows keep 1, 0.
    const Case cases[] = {
        {"full alpha, no colour: nothing added", 1.0f, nullptr, 0, 2, kBlend_Opaque, 6, 0, 1, 0},
        {"half alpha blends", 0.5f, nullptr, 0, 2, kBlend_Opaque, 2, 0xFFFFFF80u, 6, 7},
        {"alpha 0 draws nothing through", 0.0f, nullptr, 0, 2, kBlend_Opaque, 2, 0xFFFFFF00u, 6, 7},
        {"colour alone keeps the blend", 1.0f, orange, 0, 2, kBlend_Opaque, 2, 0xFF8000FFu, 1, 0},
        {"colour alpha times object alpha", 0.5f, halfRed, 0, 2, kBlend_Opaque, 2, 0xFF000040u, 6, 7},
        {"additive keeps its factors", 0.5f, nullptr, 0, 2, kBlend_Additive, 2, 0xFFFFFF80u, 6, 1},
        {"HDR context too", 0.5f, nullptr, 1, 3, kBlend_Opaque, 3, 0xFFFFFF80u, 6, 7},
        {"flat-colour context: none", 0.5f, orange, 2, 2, kBlend_Opaque, 6, 0, 1, 0},
        {"six stages in use: none", 0.5f, orange, 0, 6, kBlend_Opaque, 6, 0, 1, 0},
    };
    const GRCmdCache& c = mBuffer->GetCache();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CMMaterial3DS r = Record();
        r.ucBlendMode = k.blend;
        r.aContexts[k.context].ucStageCount = k.stages;
        TestMaterial m(r);
        GRRenderMaterialParams p{nullptr, &m, nullptr, nullptr, k.context, 0, 0x10203040u, k.alpha, k.colour};
        // Has to be an ASSERT: the checks below use k.stage as an array index, so a wrong stage
        // would make them compare unrelated fields.
        ASSERT_EQ(GRRenderMaterial::ObjectStage(&p), k.stage);
        GRRenderMaterial::Begin(&p);
        EXPECT_EQ(c.muiBlendSrc[0], k.src);
        EXPECT_EQ(c.muiBlendDst[0], k.dst);
        if (k.stage < 6) {
            const unsigned s = k.stage;
            EXPECT_EQ(c.muiCombConst[s], k.constant);
            // Source 15 is the previous stage's result and 14 this stage's constant. Mode 1
            // multiplies them, for rgb and for alpha, so the object colour scales whatever the
            // material stages produced.
            EXPECT_EQ(c.muiCombSrc[s][0], 15);
            EXPECT_EQ(c.muiCombSrc[s][1], 14);
            EXPECT_EQ(c.muiCombSrc[s][3], 15);
            EXPECT_EQ(c.muiCombSrc[s][4], 14);
            EXPECT_EQ(c.muiCombMode[s][0], 1) << "modulate";
            EXPECT_EQ(c.muiCombMode[s][1], 1) << "modulate";
        }
        GRRenderMaterial::End(&p);
        if (k.stage < 6) {
            EXPECT_EQ(c.muiCombSrc[k.stage][1], 15) << "the added stage passes the previous one again";
            EXPECT_EQ(c.muiCombMode[k.stage][0], 0);
        }
        // Begin may have switched an opaque material to 6, 7 for the object alpha, so End has to
        // bring back 1, 0 for the draws that follow.
        if (k.blend == kBlend_Opaque) {
            EXPECT_EQ(c.muiBlendSrc[0], 1);
            EXPECT_EQ(c.muiBlendDst[0], 0);
        }
    }
}

}  // namespace
