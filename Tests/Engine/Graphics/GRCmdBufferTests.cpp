// Immediate writes of a command buffer and the draw block, byte for byte.
#include "GRCmdTestEnv.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "BaseUtils/Math/BUVector3.h"

namespace {

// Gives the float's bit pattern, 0x3F800000 for 1.0f. memcpy avoids reading a float through an
// integer pointer, which C++ does not allow.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST_F(CmdBufferTest, VShaderConstantOfOneVectorIsThirtyTwoBytes) {
    Begin();
    const uint32_t from = Used();
    const float v[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    GRCmdBufferMgr::mspActiveCmdBuffer->SetVShaderConstantF(0x15, v, 1);
    EXPECT_EQ(Used() - from, 32u);
    // Each data word comes before the header that names its register. The second header carries
    // three more words, so z, y and x follow it, and a zero word fills the block to 8 x 4 = 32
    // bytes.
    EXPECT_EQ(WordsFrom(from), (std::vector<uint32_t>{0x80000015u, 0x000F02C0u, Bits(4.0f), 0x803F02C1u, Bits(3.0f),
                                                      Bits(2.0f), Bits(1.0f), 0u}));
    // Decoded: the index, then w, z, y, x to four consecutive registers.
    RegRecorder r = DecodeFrom(from);
    ASSERT_EQ(r.writes.size(), 5u);
    EXPECT_EQ(r.writes[1], (platform::GpuRegWrite{0x02C1, 0xF, Bits(4.0f)}));
    EXPECT_EQ(r.writes[4], (platform::GpuRegWrite{0x02C4, 0xF, Bits(1.0f)}));
}

TEST_F(CmdBufferTest, VShaderConstantRunsLongerThanEightyFiveArePieced) {
    Begin();
    std::vector<float> v(4 * 90);
    // Each component holds its own position, so a wrong offset in the second piece would show.
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i);
    const uint32_t from = Used();
    GRCmdBufferMgr::mspActiveCmdBuffer->SetVShaderConstantF(3, v.data(), 90);
    // A piece of n vectors takes 8 + 24n bytes, and 90 vectors split into 85 and 5.
    EXPECT_EQ(Used() - from, (8u + 24u * 85u) + (8u + 24u * 5u));
    const std::vector<uint32_t> w = WordsFrom(from);
    const size_t second = 2 + 6 * 85;
    EXPECT_EQ(w[0], 0x80000003u);
    EXPECT_EQ(w[second], 0x80000000u | (3 + 85)) << "the second piece starts at register 88";
    // A piece starts with the index and its header, then w, a header, z, y and x, so x of its
    // first vector is word 6. Its value is 4 x 85 = 340.
    EXPECT_EQ(w[second + 6], Bits(v[4 * 85])) << "x of vector 85";
}

TEST_F(CmdBufferTest, LightPositionIsWrittenAsHalfFloats) {
    struct Case {
        const char* name;
        float value;
        uint32_t half;
    } cases[] = {
        {"one", 1.0f, 0x3C00},
        {"minus two", -2.0f, 0xC000},
        {"one and a half", 1.5f, 0x3E00},
        {"zero", 0.0f, 0},
        {"minus zero", -0.0f, 0x8000},
        {"below the range", 1.0e-10f, 0},
        {"negative below the range", -1.0e-10f, 0x8000},
    };
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t from = Used();
        const BUVector3 p(c.value, 1.0f, c.value);
        GRCmdBufferMgr::mspActiveCmdBuffer->SetFragLightPos(2, &p);
        // The first word holds x in its low half and y in its high half, here 1.0 as 0x3C00. z has
        // a word of its own.
        EXPECT_EQ(WordsFrom(from), (std::vector<uint32_t>{c.half | 0x3C00u << 16, 0x000F0164u, c.half, 0x000F0165u}));
    }
}

TEST_F(CmdBufferTest, LightDirectionIsNegatedInThirteenBitFixedPoint) {
    struct Case {
        const char* name;
        float component;
        // The code is -component x 2048 in 13-bit two's complement: 1.5 gives -3072, stored as
        // 8192 - 3072 = 5120. Finite values stop at -4096 and 4095, while infinity gives 0, as a
        // NaN does.
        uint32_t code;
    } cases[] = {
        {"minus one and a half", -1.5f, 3072},
        {"plus one and a half", 1.5f, 5120},
        {"zero", 0.0f, 0},
        {"minus zero", -0.0f, 0},
        {"one", 1.0f, 6144},
        {"far below the range", 100.0f, 4096},
        {"far above the range", -100.0f, 4095},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
        {"infinite", std::numeric_limits<float>::infinity(), 0},
    };
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t from = Used();
        const BUVector3 d(c.component, 0.0f, c.component);
        GRCmdBufferMgr::mspActiveCmdBuffer->SetFragLightDir(7, &d);
        EXPECT_EQ(WordsFrom(from), (std::vector<uint32_t>{c.code, 0x000F01B6u, c.code, 0x000F01B7u}));
    }
}

TEST_F(CmdBufferTest, FogTableEntriesPackValueAndDelta) {
    struct Case {
        const char* name;
        float value, delta;
        // The value sits above bit 13 and the delta in the 13 bits below, with 11 fraction bits
        // and no negation: 1.5 gives 3072 and -1.5 gives 8192 - 3072 = 5120.
        uint32_t entry;
    } cases[] = {
        {"one", 1.0f, 0.0f, 2047u << 13},
        {"half", 0.5f, 0.0f, 1024u << 13},
        {"above one", 3.0f, 0.0f, 2047u << 13},
        {"zero", 0.0f, 0.0f, 0},
        {"negative", -0.5f, 0.0f, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
        {"delta one and a half", 0.0f, 1.5f, 7168u - 4096u},
        {"delta minus one and a half", 0.0f, -1.5f, 1024u + 4096u},
    };
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float values[128] = {}, deltas[128] = {};
        values[5] = c.value;
        deltas[5] = c.delta;
        const uint32_t from = Used();
        GRCmdBufferMgr::mspActiveCmdBuffer->SetFogLUT(values, deltas);
        // Two index words, one header, 128 entries and a filler make 132 words, or 528 bytes.
        EXPECT_EQ(Used() - from, 528u);
        const std::vector<uint32_t> w = WordsFrom(from);
        EXPECT_EQ(w[0], 0u);
        EXPECT_EQ(w[1], 0x000F00E6u);
        EXPECT_EQ(w[3], 0x07FF00E8u);
        // Entry 0 stands before its header at word 2, so entry i above 0 is at word 3 + i.
        EXPECT_EQ(w[2 + 1 + 5], c.entry) << "entry 5";
        EXPECT_EQ(w[131], 0u) << "filler";
        RegRecorder r = DecodeFrom(from);
        EXPECT_EQ(r.writes.size(), 129u) << "the index and 128 entries";
        // The last entry goes to the same register as the others; this run does not step through
        // registers as the shader constants do.
        EXPECT_EQ(r.writes[128].reg, 0x00E8);
    }
}

TEST_F(CmdBufferTest, DrawElementsWritesPendingStatesThenTheDrawBlock) {
    GRCmdBuffer* b = Begin();
    // Empties the pending states first, so that the vertex count set next is the only one left to
    // write.
    b->WriteDirtyStates(false);
    b->GetCache().Set(b->GetCache().muiVertexCount, 36u, GRCmdCache::kDirty_Common, 0x20);
    uint32_t from = Used();
    GRCmdBufferMgr::DrawElements(true);
    RegRecorder r = DecodeFrom(from);
    // The first write is the pending vertex count of 36. The other ten are the draw block, 8 bytes
    // each, which gives the 80 bytes below.
    const std::vector<platform::GpuRegWrite> expected = {
        {0x0228, 0xF, 36},  {0x0253, 0x1, 0}, {0x025F, 0xF, 1}, {0x0245, 0x1, 0}, {0x022F, 0xF, 1},
        {0x0245, 0x1, 1},   {0x0231, 0xF, 1}, {0x025E, 0x8, 0}, {0x025E, 0x8, 0}, {0x0111, 0xF, 1},
        {0x0110, 0xF, 1},
    };
    EXPECT_EQ(r.writes, expected);
    // Without the flush only the 80-byte block is written.
    b->GetCache().Set(b->GetCache().muiVertexCount, 6u, GRCmdCache::kDirty_Common, 0x20);
    from = Used();
    GRCmdBufferMgr::DrawElements(false);
    EXPECT_EQ(Used() - from, 80u);
    // The new vertex count was not written, so its dirty bit must stay set for a later flush.
    EXPECT_EQ(b->GetCache().GetDirty(GRCmdCache::kDirty_Common), 0x20u);
}

}  // namespace
