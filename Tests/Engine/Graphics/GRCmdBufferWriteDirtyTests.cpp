// The dirty-state writer: the default state of every recording word for word, and the
// group writers' fixed parts.
#include "GRCmdTestEnv.h"

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Memory.h"

namespace {

using platform::GpuRegWrite;

// The register writes of the first flush after Invalidate and InitDefaultStates.
std::vector<GpuRegWrite> DefaultStateTable(bool mainFrame) {
    // The entries stand in the order in which the flush emits them, because the test compares
    // write by write. Each is a register, a byte mask and a value, so a mask of 0x3 touches only
    // the low two bytes. Sizes are already encoded: 0x45E000 in 0x0041 is the 24-bit float 120,
    // half of 240 pixels, and 0x469000 in 0x0043 is 200, half of 400. Framebuffer addresses are
    // kept in units of eight bytes, hence the shifts by 3.
    std::vector<GpuRegWrite> t = {
        // Framebuffer.
        {0x0111, 0xF, 1}, {0x0110, 0xF, 1}, {0x0107, 0xF, 0x1751}, {0x0105, 0xF, 0}, {0x0106, 0xF, 0},
        {0x0126, 0xF, 0x3000A00}, {0x0100, 0xF, 0xE40100}, {0x0104, 0x3, 0x70}, {0x0101, 0xF, 0x1010000},
        {0x0103, 0xF, 0xFFFFFFFF}, {0x00E0, 0xF, 0}, {0x011D, 0xF, platform::kVramAPhysicalBase >> 3},
        {0x011C, 0xF, platform::kVramBPhysicalBase >> 3}, {0x011E, 0xF, 0x118F0F0}, {0x0117, 0xF, 2},
        {0x0116, 0xF, 3}, {0x0112, 0x1, 0xF}, {0x0113, 0x1, 0xF}, {0x0114, 0x1, 2}, {0x0115, 0x1, 2},
        // Common.
        {0x0041, 0x7, 0x45E000}, {0x0042, 0xF, 0x38111112}, {0x0043, 0x7, 0x469000}, {0x0044, 0xF, 0x3747AE14},
        {0x0068, 0xF, 0}, {0x0065, 0xF, 3}, {0x0066, 0xF, 0}, {0x0067, 0xF, 0x18F00EF}, {0x0040, 0xF, 1},
        {0x0227, 0xF, 0x80000000}, {0x0228, 0xF, 3}, {0x02BB, 0xF, 0x76543210}, {0x02BC, 0xF, 0xBA98},
        {0x0280, 0xF, 0x7FFF0000}, {0x006D, 0xF, 1}, {0x004D, 0xF, 0xBF0000}, {0x004E, 0xF, 0},
        {0x0229, 0x2, 0}, {0x0253, 0x2, 0}, {0x025E, 0x2, 0x100}, {0x006E, 0xF, 0x118F0F0}, {0x00E1, 0xF, 0},
        // Vertex shader.
        {0x02B9, 0xB, 0xA0000000}, {0x0242, 0xF, 0}, {0x02BA, 0xF, 0x7FFF0000}, {0x02BD, 0xF, 1},
        {0x0251, 0xF, 0}, {0x024A, 0xF, 0}, {0x004F, 0xF, 1}, {0x025E, 0x1, 0},
    };
    // Each mask for register 0x02B0 leaves out one byte: 0xE skips byte 0, and the 0xD that opens
    // the tail skips byte 1. Byte 1 holds the high booleans, which go only into a main frame
    // buffer, so this write is conditional and has to stand before the tail.
    if (mainFrame) t.push_back({0x02B0, 0xE, 0x7FFF0000});
    const std::vector<GpuRegWrite> shaderTail = {
        {0x02B0, 0xD, 0x7FFF0000}, {0x0064, 0xF, 0}, {0x006F, 0xF, 1}, {0x0050, 0xF, 0x03020100},
        {0x0051, 0xF, 0x1F1F1F1F}, {0x0052, 0xF, 0x1F1F1F1F}, {0x0053, 0xF, 0x1F1F1F1F}, {0x0054, 0xF, 0x1F1F1F1F},
        {0x0055, 0xF, 0x1F1F1F1F}, {0x0056, 0xF, 0x1F1F1F1F},
        // Vertex arrays.
        {0x0200, 0xF, (platform::kDeviceMemoryPhysicalBase >> 4) << 1}, {0x0201, 0xF, 0}, {0x0202, 0xF, 0},
    };
    t.insert(t.end(), shaderTail.begin(), shaderTail.end());
    for (uint16_t i = 0; i < 12; ++i) t.push_back({uint16_t(0x0203 + 3 * i), 0xF, 0});
    // Vertex elements.
    t.push_back({0x0204, 0xF, 0x76543210});
    // Each nibble names the attribute of one component, eight in the first register and the rest
    // here. Array 0 therefore starts with component n reading attribute n, for 0 to 9.
    t.push_back({0x0205, 0xF, 0x98});
    // Starts at 1 because array 0 has its own values above.
    for (uint16_t i = 1; i < 12; ++i) {
        t.push_back({uint16_t(0x0204 + 3 * i), 0xF, 0});
        t.push_back({uint16_t(0x0205 + 3 * i), 0xF, 0});
    }
    // Texture units: the cache clear, then the units.
    const std::vector<GpuRegWrite> textures = {
        {0x0080, 0x0, 0}, {0x0080, 0x0, 0}, {0x0080, 0x0, 0}, {0x0080, 0xB, 0x11407}, {0x0083, 0x8, 0x10000000},
        {0x0080, 0x4, 0x11001}, {0x0080, 0xB, 0x1000}, {0x0083, 0x8, 0x50000000},
        {0x0085, 0xF, 0}, {0x0095, 0xF, 0}, {0x009D, 0xF, 0}, {0x0080, 0xB, 0x1000},
        {0x0083, 0xF, 0x50000000}, {0x0093, 0xF, 0}, {0x009B, 0xF, 0},
        {0x008E, 0xF, 0}, {0x0082, 0xF, 0x00100010}, {0x0081, 0xF, 0xFFFFFFFF}, {0x0084, 0xF, 0},
        {0x0096, 0xF, 0}, {0x0092, 0xF, 0x00100010}, {0x0091, 0xF, 0xFFFFFFFF}, {0x0094, 0xF, 0},
        {0x009E, 0xF, 0}, {0x009A, 0xF, 0x00100010}, {0x0099, 0xF, 0xFFFFFFFF}, {0x009C, 0xF, 0},
        // Combiners.
        {0x00FD, 0xF, 0xFFFFFFFF},
    };
    t.insert(t.end(), textures.begin(), textures.end());
    const uint16_t stages[6] = {0x00C0, 0x00C8, 0x00D0, 0x00D8, 0x00F0, 0x00F8};
    for (unsigned s = 0; s < 6; ++s) {
        t.push_back({stages[s], 0xF, s == 0 ? 0x0EEE0EEEu : 0x0FFF0FFFu});
        for (uint16_t k = 1; k <= 4; ++k) t.push_back({uint16_t(stages[s] + k), 0xF, 0});
    }
    // Lighting.
    const std::vector<GpuRegWrite> lighting = {
        {0x008F, 0xF, 0}, {0x01C6, 0xF, 1}, {0x01C2, 0xF, 0}, {0x01D9, 0xF, 0}, {0x01C0, 0xF, 0},
        {0x01C3, 0xF, 0x80000400}, {0x01C4, 0xF, 0xFF7FFFFF}, {0x01D1, 0xF, 0x400}, {0x01D2, 0xF, 0},
        {0x01D0, 0xF, 0x2222000},
    };
    t.insert(t.end(), lighting.begin(), lighting.end());
    // The lights sit 16 registers apart, but the flush goes group by group and not light by light:
    // two registers of all eight lights, then four more of each, and 0x0149 last.
    for (uint16_t i = 0; i < 8; ++i) {
        t.push_back({uint16_t(0x0140 + 16 * i), 0xF, 0});
        t.push_back({uint16_t(0x0141 + 16 * i), 0xF, 0});
    }
    for (uint16_t i = 0; i < 8; ++i) {
        t.push_back({uint16_t(0x0142 + 16 * i), 0xF, 0});
        t.push_back({uint16_t(0x0143 + 16 * i), 0xF, 0});
        t.push_back({uint16_t(0x014A + 16 * i), 0xF, 0});
        // 0x3F000 is 1.0 as a 20-bit float: the exponent 63, equal to the bias, at bit 12 and an
        // empty mantissa.
        t.push_back({uint16_t(0x014B + 16 * i), 0xF, 0x3F000});
    }
    for (uint16_t i = 0; i < 8; ++i) t.push_back({uint16_t(0x0149 + 16 * i), 0xF, 1});
    return t;
}

TEST_F(CmdBufferTest, FirstFlushWritesTheDefaultStateTable) {
    for (bool mainFrame : {false, true}) {
        SCOPED_TRACE(mainFrame ? "main frame buffer" : "camera buffer");
        GRCmdBuffer* b = Begin();
        b->SetMainFrame(mainFrame);
        const uint32_t from = Used();
        b->WriteDirtyStates(false);
        EXPECT_TRUE(b->GetCache().IsClean());
        const RegRecorder r = DecodeFrom(from);
        const std::vector<GpuRegWrite> expected = DefaultStateTable(mainFrame);
        // Ends the test on a length mismatch, so that the loop below cannot index past the end of
        // r.writes.
        ASSERT_EQ(r.writes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.writes[i], expected[i]) << "write " << i;
        // Invalidate and the defaults again give the same words.
        b->GetCache().Invalidate();
        GRCmdBufferMgr::InitDefaultStates(b);
        const uint32_t again = Used();
        b->WriteDirtyStates(false);
        EXPECT_EQ(DecodeFrom(again).writes, expected);
        // A flush with nothing pending writes nothing.
        const uint32_t idle = Used();
        b->WriteDirtyStates(false);
        EXPECT_EQ(Used(), idle);
        gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    }
}

// One group's fixed part in front of its first command.
TEST_F(CmdBufferTest, GroupsWriteOnlyTheirSetBits) {
    // A command for one register takes 8 bytes, so 16 + 8 for the framebuffer is the fixed pair
    // 0x0111 and 0x0110 plus the register asked for. The bits 0x81 name lights 0 and 7 and give
    // two commands with no fixed part; bit 2 of the light settings gives 0x0142 + 2 x 16 = 0x0162.
    // With zero bytes the bit is still cleared, just without output.
    struct Case {
        const char* name;
        unsigned word;
        uint32_t bits;
        uint32_t bytes;
        uint16_t firstReg;
    } cases[] = {
        {"light configuration of two lights", GRCmdCache::kDirty_LightConfig, 0x81, 16, 0x0149},
        {"one texture bit", GRCmdCache::kDirty_Texture, 0x2, 56 + 8, 0x0080},
        {"one framebuffer bit", GRCmdCache::kDirty_FBCache, 0x800, 16 + 8, 0x0111},
        {"fixed mask 0 with every fixed value asked", GRCmdCache::kDirty_VtxArray, 0x8000, 0, 0},
        {"high booleans on a camera buffer", GRCmdCache::kDirty_VShader, 0x10, 0, 0},
        {"low booleans", GRCmdCache::kDirty_VShader, 0x20, 8, 0x02B0},
        {"one light's diffuse", GRCmdCache::kDirty_LightSetting, 0x4, 8, 0x0162},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRCmdBuffer* b = Begin();
        b->WriteDirtyStates(false);
        // The flush above emptied the cache, so these are the only pending bits. Assigning the
        // word directly avoids Set, which marks only when a value changes.
        b->GetCache().muiDirty[c.word] = c.bits;
        const uint32_t from = Used();
        b->WriteDirtyStates(false);
        EXPECT_EQ(Used() - from, c.bytes);
        if (c.bytes) {
            EXPECT_EQ(DecodeFrom(from).writes[0].reg, c.firstReg);
        }
        EXPECT_TRUE(b->GetCache().IsClean());
        gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    }
}

TEST_F(CmdBufferTest, FixedAttributesAreWrittenAsFourFloats) {
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    b->WriteDirtyStates(false);
    c.muiFixedValue[3] = 0xFF800100;  // x 255, y 128, z 1, w 0
    // Bit 0x4 asks for register 0x0202, which carries the mask in its upper half (0x8 becomes
    // 0x80000). Bit 0x8000 asks for the value of every attribute in the mask.
    c.Set(c.muiFixedMask, 0x8u, GRCmdCache::kDirty_VtxArray, 0x4 | 0x8000);
    const uint32_t from = Used();
    b->WriteDirtyStates(false);
    const RegRecorder r = DecodeFrom(from);
    // f24: 255 = 0x46FE00, 128 = 0x460000, 1 = 0x3F0000, 0 = 0.
    const uint32_t x = 0x46FE00, y = 0x460000, z = 0x3F0000, w = 0;
    // Register 0x0232 takes the attribute index, then four 24-bit floats fill three words, from w
    // at the top down to x. The data words come to 0x3F, 0x4600 and 0x46FE00; bits shifted out at
    // the top of one word are those already placed in the word before.
    const std::vector<GpuRegWrite> expected = {
        {0x0202, 0xF, 0x80000}, {0x0232, 0xF, 3}, {0x0233, 0xF, w << 8 | z >> 16},
        {0x0234, 0xF, (z << 16 | y >> 8)}, {0x0235, 0xF, (y << 24 | x)},
    };
    EXPECT_EQ(r.writes, expected);
    // Later, a changed value is written alone.
    c.Set(c.muiFixedValue[3], 0u, GRCmdCache::kDirty_VtxArray, 0x10000u << 3);
    const uint32_t again = Used();
    b->WriteDirtyStates(false);
    // One command with four values is a value, a header and three more values: five words, padded
    // to six. Bit 0x10000 << 3 selects attribute 3 alone, so 0x0202 is not written again.
    EXPECT_EQ(Used() - again, 24u);
}

TEST_F(CmdBufferTest, NumberEncodingsOfTheCommonGroup) {
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    b->WriteDirtyStates(false);
    // A w-buffer with polygon offset, a 16-bit depth format and a disabled scissor.
    c.Set(c.mfWScale, 2.0f, GRCmdCache::kDirty_Common, 0x200);
    c.Set(c.muiPolyOffset, 1, GRCmdCache::kDirty_Common, 0x200);
    c.Set(c.mfPolyOffsetUnits, 65535.0f, GRCmdCache::kDirty_Common, 0x200);
    c.Set(c.muiDepthFormat, 0, GRCmdCache::kDirty_FBCache, 0x800);
    c.SetScissor(false, {0, 0, 240, 400});
    c.SetViewport({0, 0, 128, 64});
    c.Set(c.mfTexLodBias[1], -1.0f, GRCmdCache::kDirty_Texture, 0x20000);
    c.Set(c.muiTexMin[1], 5, GRCmdCache::kDirty_Texture, 0x20000);
    c.Set(c.muiTexMaxLod[1], 4, GRCmdCache::kDirty_Texture, 0x20000);
    c.Set(c.mfAttnScale[2], -0.5f, GRCmdCache::kDirty_LightSetting, 0x1000000u << 2);
    c.Set(c.muiDiffuse[2], 0x00FF8001u, GRCmdCache::kDirty_LightSetting, 0x4);
    const uint32_t from = Used();
    b->WriteDirtyStates(false);
    const RegRecorder r = DecodeFrom(from);
    // Returns the first write to a register. A missing register is reported as a failure before 0
    // is returned, so the checks that expect 0 cannot pass merely because nothing was written.
    auto find = [&](uint16_t reg) {
        for (const GpuRegWrite& w : r.writes) {
            if (w.reg == reg) return w.value;
        }
        ADD_FAILURE() << "register " << reg << " not written";
        return 0u;
    };
    EXPECT_EQ(find(0x006D), 0u) << "w-buffering";
    // A 24-bit float has its sign at bit 23, a 7-bit exponent with bias 63 and 16 mantissa bits,
    // so -2 is 0x800000 | 64 << 16.
    EXPECT_EQ(find(0x004D), 0xC00000u) << "f24(-2)";
    EXPECT_EQ(find(0x004E), 0x3F0000u) << "f24(65535 x 1 / 65535)";
    EXPECT_EQ(find(0x0065), 0u) << "scissor off";
    // The register holds the last pixel, not the size: 128 by 64 gives 127 and 63. With the
    // scissor off it follows the viewport and not the 240 by 400 rectangle passed to SetScissor.
    EXPECT_EQ(find(0x0067), 127u | 63u << 16) << "the viewport's rectangle";
    EXPECT_EQ(find(0x0041), 0x450000u) << "f24(64)";
    // The bias has eight fraction bits: -1 becomes -256, and 0x2000 - 0x100 = 0x1F00.
    EXPECT_EQ(find(0x0094), 0x1F00u | 4u << 16) << "bias -1 as 13-bit two's complement, levels 0..4";
    EXPECT_EQ(find(0x016B), 0x80000u | 62u << 12) << "f20(-0.5)";
    EXPECT_EQ(find(0x0162), 0x01u | 0x80u << 10 | 0xFFu << 20) << "blue low, green at 10, red at 20";
}

}  // namespace
