// The state cache: reset masks, compare-and-mark, the framebuffer access rules and their
// validation, the depth mode with its gas class, vertex elements and boolean constants.
#include "GRCmdTestEnv.h"

#include "Platform/Gpu/GpuMemory.h"

namespace {

using C = GRCmdCache;

TEST(GRCmdCacheTest, InvalidateSetsEveryResetMaskAndTheResetValues) {
    GRCmdCache c;
    c.muiFixedValue[5] = 0x12345678;
    c.muiColorMask = 0;
    c.Invalidate();
    // The dirty words differ in width, and each reset mask ends at the last bit that Invalidate
    // marks: 0x1FF covers nine bits, 0xFF eight. A dirty bit added to a group needs a wider mask
    // here as well.
    const uint32_t masks[C::kDirty_Count] = {0x3FFFF, 0xFFF, 0x1FF, 0xFFFFFFF, 0xFFFFFF,
                                             0x7FFFF, 0x7FFFFFFF, 0x1FFFFFF, 0xFFFFFFFF, 0xFF};
    for (unsigned w = 0; w < C::kDirty_Count; ++w) EXPECT_EQ(c.GetDirty(w), masks[w]) << "word " << w;
    EXPECT_EQ(c.GetDirty(C::kDirty_LightCommon) & (0x20000u << 3), 0x20000u << 3) << "light 3's second specular";
    EXPECT_EQ(c.muiColorMask, 7);
    EXPECT_EQ(c.muiFixedValue[5], 0x12345678u) << "fixed values are not reset";
    EXPECT_EQ(c.muiColorAddr, platform::kVramAPhysicalBase);
    EXPECT_EQ(c.muiDepthAddr, platform::kVramBPhysicalBase);
    EXPECT_EQ(c.muiFBAccess, C::kFB_ColorRead | C::kFB_ColorWrite | C::kFB_DepthRead | C::kFB_DepthWrite);
    EXPECT_EQ(c.miShaderKey, -1);
    EXPECT_EQ(c.muiShaderEntry, 255);
    c.Clean();
    EXPECT_TRUE(c.IsClean());
}

TEST(GRCmdCacheTest, AnUnchangedValueMarksNothing) {
    GRCmdCache c;
    c.Invalidate();
    c.Clean();
    // Set compares before it marks and returns whether the value changed. The setters that follow
    // pass the values Invalidate left behind, so they also show what the defaults are.
    EXPECT_FALSE(c.Set(c.muiVertexCount, 3u, C::kDirty_Common, 0x20));
    c.SetZMode(true, kPicaTest_LessEqual, true);
    c.SetColorMask(7);
    c.SetBlendMode(1);
    c.SetBlendFunc(0, 0, 1, 0, 1, 0);
    c.SetViewport({0, 0, 240, 400});
    c.SetScissor(true, {0, 0, 240, 400});
    EXPECT_TRUE(c.IsClean());
    EXPECT_TRUE(c.Set(c.muiVertexCount, 4u, C::kDirty_Common, 0x20));
    EXPECT_EQ(c.GetDirty(C::kDirty_Common), 0x20u);
    // Values outside a field's width are truncated to it.
    c.Clean();
    // The one-byte field cuts 0x101 to 1, which is the current mode. The comparison uses the cut
    // value; comparing the full 0x101 would mark the bit on every call.
    c.Set(c.muiCullMode, 0x101u, C::kDirty_Common, 0x8);
    EXPECT_EQ(c.muiCullMode, 1);
    EXPECT_TRUE(c.IsClean());
}

TEST(GRCmdCacheTest, ColourMaskDecidesColourReadWithPlainBlending) {
    GRCmdCache c;
    c.Invalidate();
    c.Clean();
    // Bit 0x40 stands for the mask itself and 0x80 for colour read. With all four channels
    // overwritten and nothing blended the old colour is not needed, while mask 7 has to keep one
    // channel of it. Crossing between the two marks both bits.
    c.SetColorMask(15);
    EXPECT_FALSE(c.muiFBAccess & C::kFB_ColorRead) << "all channels, source one, destination zero, add";
    EXPECT_EQ(c.GetDirty(C::kDirty_FBCache), 0x40u | 0x80u);
    c.Clean();
    c.SetColorMask(7);
    EXPECT_TRUE(c.muiFBAccess & C::kFB_ColorRead);
    EXPECT_EQ(c.GetDirty(C::kDirty_FBCache), 0x40u | 0x80u);
    // With blending, colour read stays on whatever the mask.
    c.SetColorMask(15);
    // The mask of 15 has just turned colour read off; the blend setter works out the access again
    // by itself and turns it back on.
    c.SetBlendFunc(0, 0, 6, 7, 1, 0);
    EXPECT_TRUE(c.muiFBAccess & C::kFB_ColorRead);
    // No channels and no depth write: no colour write, no depth read.
    c.SetZMode(true, kPicaTest_LessEqual, false);
    // Depth write is already off here, so clearing the channels leaves no colour or depth write
    // for a depth test to gate.
    c.SetColorMask(0);
    EXPECT_FALSE(c.muiFBAccess & C::kFB_ColorWrite);
    EXPECT_FALSE(c.muiFBAccess & C::kFB_DepthRead);
}

TEST(GRCmdCacheTest, FragmentModeRecomputesEveryAccessBit) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t access;
    } cases[] = {
        {"gas: colour read and write, depth and stencil read", 1,
         C::kFB_ColorRead | C::kFB_ColorWrite | C::kFB_DepthRead | C::kFB_StencilRead},
        {"shadow: colour read and write only", 3, C::kFB_ColorRead | C::kFB_ColorWrite},
        {"default again", 0, C::kFB_ColorRead | C::kFB_ColorWrite | C::kFB_DepthRead | C::kFB_DepthWrite},
    };
    GRCmdCache c;
    c.Invalidate();
    // One cache runs through all the cases, so each mode starts from the bits the last one left.
    // Shadow has to drop the stencil read that gas added, and mode 0 has to bring depth read and
    // write back.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.SetFragOpMode(k.mode);
        EXPECT_EQ(c.muiFBAccess, k.access);
    }
}

TEST(GRCmdCacheTest, FramebufferAccessIsValidatedToAcceptedCombinations) {
    const uint8_t CR = C::kFB_ColorRead, CW = C::kFB_ColorWrite, DR = C::kFB_DepthRead, SR = C::kFB_StencilRead,
                  DW = C::kFB_DepthWrite, SW = C::kFB_StencilWrite;
    // Reads without any write are dropped, and a depth or stencil write brings its own read along.
    // Colour read without colour write depends on whether depth read was asked for: CR | DW loses
    // the colour read, while CR | DR | DW gains the colour write.
    struct Case {
        const char* name;
        uint8_t in, out;
    } cases[] = {
        {"nothing", 0, 0},
        {"colour read alone", CR, 0},
        {"reads without writes", uint8_t(CR | DR | SR), 0},
        {"colour write alone", CW, CW},
        {"colour read and write", uint8_t(CR | CW), uint8_t(CR | CW)},
        {"depth write without read", DW, uint8_t(DR | DW)},
        {"stencil write without read", SW, uint8_t(SR | SW)},
        {"colour read with a depth write", uint8_t(CR | DW), uint8_t(DR | DW)},
        {"colour read and write with a depth write", uint8_t(CR | CW | DW), uint8_t(CR | CW | DR | DW)},
        {"depth read and write with colour read", uint8_t(CR | DR | DW), uint8_t(CR | CW | DR | DW)},
        {"full", uint8_t(CR | CW | DR | SR | DW | SW), uint8_t(CR | CW | DR | SR | DW | SW)},
        {"depth read and write only", uint8_t(DR | DW), uint8_t(DR | DW)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(C::ValidatedFBAccess(c.in), c.out);
        GRCmdCache cache;
        cache.muiFBAccess = c.in;
        cache.ValidateFBCtrl();
        EXPECT_EQ(cache.muiFBAccess, c.out);
        // The four access bits, 0x80 to 0x400, are marked together as 0x780 as soon as validation
        // changes anything. A new cache has none of them marked, so an accepted input leaves 0.
        EXPECT_EQ(cache.GetDirty(C::kDirty_FBCache), c.in == c.out ? 0u : 0x780u);
    }
}

TEST(GRCmdCacheTest, DepthModeChangesTheGasClassOnlyAcrossClasses) {
    // The order of the cases matters, since each is compared with the one before. Less or equal
    // starts in class 3; greater moves to 2 and marks 0x10000, then greater or equal stays in 2
    // and does not. Never is class 0 and always is class 1.
    struct Case {
        const char* name;
        PicaDataDepthTest function;
        uint8_t gasClass;
        bool classChanges;
    } cases[] = {
        {"greater", kPicaTest_Greater, 2, true},
        {"greater or equal", kPicaTest_GreaterEqual, 2, false},
        {"never", kPicaTest_Never, 0, true},
        {"always", kPicaTest_Always, 1, true},
        {"less", kPicaTest_Less, 3, true},
        {"equal", kPicaTest_Equal, 3, false},
    };
    GRCmdCache c;
    c.Invalidate();
    c.SetZMode(true, kPicaTest_LessEqual, true);
    c.Clean();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.Clean();
        c.SetZMode(true, k.function, true);
        EXPECT_EQ(c.muiGasDepthClass, k.gasClass);
        EXPECT_EQ(c.GetDirty(C::kDirty_FBCache), 0x40u | (k.classChanges ? 0x10000u : 0u));
    }
    c.Clean();
    c.SetZMode(true, kPicaTest_Equal, true);
    EXPECT_TRUE(c.IsClean()) << "the same mode again";
    c.SetZMode(false, kPicaTest_Equal, false);
    EXPECT_EQ(c.GetDirty(C::kDirty_FBCache), 0x40u | 0x200u | 0x400u) << "depth read and write turn off";
}

TEST_F(CmdBufferTest, DepthModeGreaterWritesTheGasRegister) {
    GRCmdBuffer* b = Begin();
    b->WriteDirtyStates(false);
    b->GetCache().SetZMode(true, kPicaTest_Greater, true);
    const uint32_t from = Used();
    b->WriteDirtyStates(false);
    RegRecorder r = DecodeFrom(from);
    // The first two writes are the framebuffer group's fixed part. In 0x0107 the nibble at bit 4
    // holds the test function and goes from 5 to 6; in 0x0126 the gas class at bit 24 goes from 3
    // to 2.
    const std::vector<platform::GpuRegWrite> expected = {
        {0x0111, 0xF, 1}, {0x0110, 0xF, 1}, {0x0107, 0xF, 0x1761}, {0x0126, 0xF, 0x2000A00}};
    EXPECT_EQ(r.writes, expected);
}

TEST_F(CmdBufferTest, BooleanConstantsAlwaysMark) {
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    // Unlike Set, this setter marks its bit even when the value repeats, as the second case shows.
    // Booleans 0 to 7 mark 0x20 and 8 to 15 mark 0x10, while index 16 is ignored. Clean resets
    // only the dirty bits, so the values add up across cases and 15 after 8 gives 0x8100.
    struct Case {
        unsigned index;
        bool value;
        uint16_t bools;
        uint32_t bit;
    } cases[] = {{2, true, 0x4, 0x20}, {2, true, 0x4, 0x20}, {2, false, 0, 0x20}, {8, true, 0x100, 0x10},
                 {15, true, 0x8100, 0x10}, {16, true, 0x8100, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        c.Clean();
        GRCmdBufferMgr::SetVShaderConstantB(k.index, k.value);
        EXPECT_EQ(c.muiVShaderBools, k.bools);
        EXPECT_EQ(c.GetDirty(C::kDirty_VShader), k.bit);
    }
}

TEST_F(CmdBufferTest, VertexElementsMarkTheirBufferByComponentHalf) {
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    // Components 0 to 7 mark the bit of their buffer and 8 to 11 the bit twelve places higher, so
    // buffer 4 with component 8 gives 1 << 16. The first case marks nothing because component 3 of
    // buffer 0 already holds attribute 3. Buffer 12 and component 12 are out of range and ignored.
    struct Case {
        unsigned buffer, component;
        uint8_t attribute;
        uint32_t bit;
    } cases[] = {{0, 3, 3, 0}, {0, 3, 5, 0x1}, {4, 7, 2, 0x10}, {4, 8, 2, 0x10000}, {11, 11, 1, 0x800000},
                 {12, 0, 1, 0}, {0, 12, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.buffer * 100 + k.component);
        c.Clean();
        b->SetVtxArrayElem(k.buffer, k.component, k.attribute);
        EXPECT_EQ(c.GetDirty(C::kDirty_VtxElem), k.bit);
    }
}

}  // namespace
