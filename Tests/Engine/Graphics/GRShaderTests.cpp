// Shader containers: program and constant blocks, entry-point records, binding.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/3ds/GRShaderContainer.h"
#include "Engine/Graphics/3ds/GRUberShader.h"
#include "GRCmdTestEnv.h"

namespace {

// Two entry points and 130 code words: entry 0 with an integer and a float constant and two
// booleans, entry 1 with texture coordinate 0 written to z only.
constexpr GRShConstDesc kConsts0[] = {{kShConst_Bool, 0, {1, 0, 0, 0}},
                                      {kShConst_Bool, 3, {0, 0, 0, 0}},
                                      {kShConst_Int, 2, {1, 2, 3, 4}},
                                      {kShConst_Float, 84, {1.0f, -2.0f, 0.5f, 0.0f}}};
constexpr GRShOutDesc kOuts0[] = {{kShOut_Position, 0, 0xF}, {kShOut_Color, 1, 0xF}};
constexpr GRShConstDesc kConsts1[] = {{kShConst_Bool, 1, {1, 0, 0, 0}}};
constexpr GRShOutDesc kOuts1[] = {{kShOut_Position, 0, 0xF}, {kShOut_TexCoord0, 2, 0x4}};
const GRShEntryDesc kMini[2] = {{5, 0x3, kConsts0, 4, kOuts0, 2}, {100, 0x1, kConsts1, 1, kOuts1, 2}};

std::vector<uint32_t> Container(const GRShEntryDesc* e, uint32_t n, uint32_t codeWords, uint32_t descriptors) {
    std::vector<uint32_t> code(codeWords), desc(descriptors);
    for (uint32_t i = 0; i < codeWords; ++i) code[i] = 0x1000 + i;
    for (uint32_t i = 0; i < descriptors; ++i) desc[i] = 0x2000 + i;
    std::vector<uint32_t> out(GRWriteShaderContainer(e, n, code.data(), codeWords, desc.data(), descriptors, nullptr, 0));
    GRWriteShaderContainer(e, n, code.data(), codeWords, desc.data(), descriptors, out.data(), uint32_t(out.size()));
    return out;
}

}  // namespace

TEST(GRShader, ProgramBlockSizes) {
    struct Case {
        const char* name;
        uint32_t code, desc, bytes;
    } const cases[] = {
        {"the uber-shader", 478, 94, 2688},
        {"130 code words, 2 descriptors", 130, 2, 360 + 520 + 16 + 16},
        {"exact multiple of 128: full commands only", 256, 1, 360 + 1040 + 8},
        {"odd remainder", 129, 3, 360 + 520 + 8 + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GRShader::ProgramBlockBytes(c.code, c.desc), c.bytes);
    }
}

TEST(GRShader, MiniatureContainerBlocksAndRecords) {
    const std::vector<uint32_t> bin = Container(kMini, 2, 130, 2);
    GRShader s;
    ASSERT_TRUE(s.LoadFromShBin(bin.data(), uint32_t(bin.size() * 4)));
    ASSERT_EQ(s.GetEntryPointCount(), 2u);
    EXPECT_EQ(s.GetProgramCmdSize(), 360u + 520 + 16 + 16);
    const uint32_t* p = s.GetProgramCmd();
    // Preamble, then the code in a full command and a command of 2 words with its filler.
    EXPECT_EQ(p[1], 0x00900251u);
    EXPECT_EQ(p[83], 0x000A0289u);
    EXPECT_EQ(p[84], 0u);
    EXPECT_EQ(p[85], 0x000F02CBu);
    EXPECT_EQ(p[86], 0x1000u);
    EXPECT_EQ(p[87], 0x07FF02CCu);
    EXPECT_EQ(p[88 + 126], 0x1000u + 127);
    EXPECT_EQ(p[88 + 127], 0u);
    EXPECT_EQ(p[216], 0x1000u + 128);
    EXPECT_EQ(p[217], 0x001F02CCu);
    EXPECT_EQ(p[218], 0x1000u + 129);
    EXPECT_EQ(p[219], 0u);
    EXPECT_EQ(p[220], 1u);
    EXPECT_EQ(p[221], 0x000F02BFu);
    EXPECT_EQ(p[223], 0x000F02D5u);
    EXPECT_EQ(p[224], 0x2000u);
    EXPECT_EQ(p[225], 0x001F02D6u);
    EXPECT_EQ(p[226], 0x2001u);

    const GRShaderEntryPoint* e0 = s.GetEntryPoint(0);
    EXPECT_EQ(e0->uiEntryPoint, 5);
    EXPECT_EQ(e0->uiInCount, 2);
    EXPECT_EQ(e0->uiBoolMask, 0x9);
    EXPECT_EQ(e0->uiBoolValues, 0x1);
    EXPECT_EQ(e0->uiOutMask, 0x3);
    EXPECT_EQ(e0->uiOutCount, 2);
    EXPECT_EQ(e0->uiOutMap[0], 0x03020100u);
    EXPECT_EQ(e0->uiOutMap[1], 0x0B0A0908u);
    EXPECT_EQ(e0->uiOutAttrClock, 0x3u);
    ASSERT_EQ(e0->uiConstCmdSize, 8u + 24u);
    const uint32_t x = GRFloatToF24(1.0f), y = GRFloatToF24(-2.0f), z = GRFloatToF24(0.5f), w = GRFloatToF24(0.0f);
    EXPECT_EQ(x, 0x3F0000u);
    EXPECT_EQ(y, 0xC00000u);  // sign, exponent 64, mantissa 0
    const std::vector<uint32_t> words(e0->puiConstCmd, e0->puiConstCmd + 8);
    EXPECT_EQ(words, (std::vector<uint32_t>{0x04030201u, 0x000F02B3u, 84u, 0x803F02C0u, w << 8 | z >> 16,
                                            z << 16 | y >> 8, y << 24 | x, 0u}));

    const GRShaderEntryPoint* e1 = s.GetEntryPoint(1);
    EXPECT_EQ(e1->uiConstCmdSize, 0u);
    EXPECT_EQ(e1->uiBoolValues, 0x2);
    // Texture coordinate 0 with a z-only mask maps z to code 12.
    EXPECT_EQ(e1->uiOutMap[2], 0x1F0C1F1Fu);
    EXPECT_EQ(e1->uiTexCoordOut, 1);
    EXPECT_EQ(e1->uiOutMask, 0x5);
}

TEST(GRShader, MalformedContainersAreRefused) {
    const std::vector<uint32_t> good = Container(kMini, 2, 130, 2);
    struct Case {
        const char* name;
        size_t word;
        uint32_t value;
        uint32_t bytes;  // 0: whole
    } const cases[] = {
        {"bad magic", 0, 0, 0},
        {"entry count past the end", 1, 1000, 0},
        {"code past the end", 4 + 3, 100000, 0},
        {"too many descriptors", 4 + 5, 129, 0},
        {"DVLE offset past the end", 2, 0xFFFF0, 0},
        {"cut short", 1, 2, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> bin = good;
        bin[c.word] = c.value;
        GRShader s;
        EXPECT_FALSE(s.LoadFromShBin(bin.data(), c.bytes ? c.bytes : uint32_t(bin.size() * 4)));
        EXPECT_EQ(s.GetKey(), 0);
        EXPECT_EQ(s.GetEntryPointCount(), 0u);
    }
}

TEST(GRShader, UberShaderContainer) {
    uint32_t bytes = 0;
    const uint32_t* bin = GRUberShaderData(bytes);
    GRShader s;
    ASSERT_TRUE(s.LoadFromShBin(bin, bytes));
    EXPECT_EQ(s.GetEntryPointCount(), 13u);
    EXPECT_EQ(s.GetProgramCmdSize(), 2688u);
    const uint8_t inputs[13] = {2, 5, 3, 4, 2, 10, 3, 2, 2, 1, 3, 2, 3};
    for (unsigned k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.GetEntryPoint(k)->uiInCount, inputs[k]);
        EXPECT_EQ(s.GetEntryPoint(k)->uiBoolMask, 0x3);
        EXPECT_LE(s.GetEntryPoint(k)->uiConstCmdSize, 144u);
    }
    EXPECT_EQ(s.GetEntryPoint(kShader_MaterialMeshes)->uiOutMask, 0x3F);
    EXPECT_EQ(s.GetEntryPoint(kShader_MaterialMeshes)->uiOutMap[3], 0x1F100D0Cu);
    EXPECT_EQ(s.GetEntryPoint(kShader_MaterialMeshes)->uiOutMap[4], 0x17160F0Eu);
}

class ShaderBindTest : public CmdBufferTest {};

TEST_F(ShaderBindTest, ProgramUploadsOncePerBufferAndAfterInvalidate) {
    uint32_t bytes = 0;
    const uint32_t* bin = GRUberShaderData(bytes);
    GRShader s;
    ASSERT_TRUE(s.LoadFromShBin(bin, bytes));
    GRCmdBuffer* b = Begin();
    const uint32_t cb5 = s.GetEntryPoint(5)->uiConstCmdSize, cb8 = s.GetEntryPoint(8)->uiConstCmdSize;
    struct Step {
        const char* name;
        unsigned entry;
        bool invalidate;
        uint32_t bytes;
    } const steps[] = {
        {"first bind uploads the program", 5, false, 2688 + cb5},
        {"same entry again writes nothing", 5, false, 0},
        {"another entry writes its constants only", 8, false, cb8},
        {"none", 255, false, 0},
        {"after none the entry binds again", 8, false, cb8},
        {"after Invalidate the program is uploaded again", 8, true, 2688 + cb8},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        if (st.invalidate) b->GetCache().Invalidate();
        const uint32_t from = Used();
        GRCmdBufferMgr::BindShader(s, st.entry);
        EXPECT_EQ(Used() - from, st.bytes);
        EXPECT_EQ(b->GetCache().muiShaderEntry, st.entry);
    }
    const GRCmdCache& c = b->GetCache();
    EXPECT_EQ(c.muiVShaderEntry, 8 * kUberShaderEntryStride);
    EXPECT_EQ(c.muiVShaderInCount, 2);
    EXPECT_NE(c.GetDirty(GRCmdCache::kDirty_VShader) & 0x120, 0u);
    // The program block decodes: its first code word is entry 0's marker.
    b->GetCache().Invalidate();
    b->GetCache().Clean();
    const uint32_t from = Used();
    GRCmdBufferMgr::BindShader(s, 0);
    RegRecorder r = DecodeFrom(from);
    EXPECT_EQ(r.errors, 0u);
    bool marker = false;
    for (const platform::GpuRegWrite& w : r.writes) marker |= w.reg == 0x02CC && w.value == 0x4E000000u;
    EXPECT_TRUE(marker);
}

TEST_F(ShaderBindTest, ProgramUploadChecksTheThresholdForItsSize) {
    uint32_t bytes = 0;
    const uint32_t* bin = GRUberShaderData(bytes);
    GRShader s;
    ASSERT_TRUE(s.LoadFromShBin(bin, bytes));
    struct Case {
        const char* name;
        uint32_t free;
        bool newList;
    } const cases[] = {
        {"room above the program's size", 2688 + 256, false},
        {"more than the general margin but less than the program", 2600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRCmdBuffer* b = Begin(8192, 128);
        GRCmdList& l = b->GetCurrentCmdList();
        FillTo(8192, c.free);
        GRCmdBufferMgr::BindShader(s, kShader_Clear);
        EXPECT_EQ(l.GetListCount(), c.newList ? 2 : 1);
        EXPECT_LE(Used(), 8192u);
        if (c.newList) {
            EXPECT_EQ(Used(), 2688u + s.GetEntryPoint(0)->uiConstCmdSize);
        }
        GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
        gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    }
}
