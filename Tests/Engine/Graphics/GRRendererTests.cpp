// Renderer utilities: quad clears and their viewport/scissor, viewport reset, texture binding,
// material vertex layouts, the quad and the ramp.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Platform/Os/Memory.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "GRCmdTestEnv.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

// The renderer over a memory manager whose heap 2 is the platform's device memory, so that
// its buffers and loaded textures have GPU addresses. The manager and its heap live until the
// process ends and take the frees of their blocks after each test too: while it is the global
// allocator, GoogleTest keeps blocks from it (a scoped trace's stack, a failure's record) that
// it frees at exit.
class RendererTest : public CmdBufferTest {
protected:
    static MMMemoryMgr* Manager() {
        static MMMemoryMgr* sMgr = nullptr;
        if (sMgr) return sMgr;
        if (platform::GetDeviceMemorySize() == 0 && !platform::SetDeviceMemorySize(4u << 20)) return nullptr;
        static std::vector<uint8_t>* sHeap = new std::vector<uint8_t>(2u << 20);
        MMMemoryMgr* mgr = new MMMemoryMgr();
        mgr->Init(sHeap->data(), uint32_t(sHeap->size()));
        uint8_t* start[2] = {sHeap->data(), platform::GetDeviceMemoryAddress()};
        uint32_t size[2] = {uint32_t(sHeap->size()), uint32_t(platform::GetDeviceMemorySize())};
        const uint32_t table[5] = {0, 0, 1, 0xFFFFFFFFu, 0};
        mgr->InitHeaps(start, size, table);
        mgr->GetQuarantine().SetEnabled(false);
        if (!MMKeepTakingFrees(mgr)) return nullptr;
        sMgr = mgr;
        return sMgr;
    }
    void SetUp() override {
        MMMemoryMgr* mgr = Manager();
        ASSERT_NE(mgr, nullptr);
        mpPrevious = MMGetGlobalAllocator();
        MMSetGlobalAllocator(mgr);
        CmdBufferTest::SetUp();
        ASSERT_TRUE(GRRenderer::Init());
    }
    void TearDown() override {
        GRRenderer::Release();
        CmdBufferTest::TearDown();
        MMSetGlobalAllocator(mpPrevious);
    }
    MMMemoryMgr* mpPrevious = nullptr;
};

TEST_F(RendererTest, QuadAndRamp) {
    const float* q = GRRenderer::GetQuad();
    const float expect[16] = {1, 1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, -1, -1, 1, 1};
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(q[i], expect[i]) << i;
    const uint8_t* idx = reinterpret_cast<const uint8_t*>(q + 16);
    EXPECT_EQ(idx[0] | idx[1] << 8 | idx[2] << 16 | idx[3] << 24, 0x03020100);
    EXPECT_EQ(GRRenderer::GetQuadIndexOffset(), GRRenderer::GetQuadVertexOffset() + 64);
    const uint8_t* r = GRRenderer::GetRampData();
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 1);      // 1.992
    EXPECT_EQ(r[8], 0);      // every run of a block repeats
    EXPECT_EQ(r[64], 15);    // 8 x 1.992
    EXPECT_EQ(r[1023], 253);
    EXPECT_EQ(GRRenderer::GetRampHeader().uiFormat, 8);
    EXPECT_EQ(GRRenderer::GetRampHeader().uiWidth, 128);
}

TEST_F(RendererTest, ClearViewportAndScissor) {
    struct Case {
        const char* name;
        BURect rect;
        bool screenUnits, useRect;
        GRCacheRect viewport;
        uint16_t scissor[4];  // left, top, right, bottom
    } const cases[] = {
        {"whole upper screen", BURect(0, 0, 1, 1), true, true, {16, 112, 240, 400}, {16, 112, 256, 512}},
        {"pixel rectangle", BURect(0, 0, 200, 120), false, true, {136, 312, 120, 200}, {136, 312, 256, 512}},
        {"size only", BURect(50, 60, 200, 120), false, false, {0, 0, 120, 200}, {0, 0, 120, 200}},
    };
    GRCmdBuffer* b = Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRRenderer::ClearDepthAndColor(c.rect, c.screenUnits, c.useRect, 0x11223344u, 1.0f);
        const GRCmdCache& k = b->GetCache();
        EXPECT_EQ(k.GetViewport(), c.viewport);
        EXPECT_TRUE(k.IsScissorOn());
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(k.muiScissor[i], c.scissor[i]) << i;
        EXPECT_EQ(k.muiShaderEntry, kShader_Clear);
        EXPECT_EQ(k.muiCombConst[0], 0x11223344u);
        EXPECT_EQ(k.muiDepthFunc, 5);
        EXPECT_EQ(k.muiDepthWrite, 1);
    }
    // The same as ResetViewport(true) for the whole screen.
    GRRenderer::ClearDepthAndColor(BURect(0, 0, 1, 1), true, true, 0, 1.0f);
    const GRCacheRect v = b->GetCache().GetViewport();
    GRRenderer::ResetViewport(true);
    EXPECT_EQ(b->GetCache().GetViewport(), v);
    EXPECT_EQ(b->GetCache().muiScissor[2], 256);
}

TEST_F(RendererTest, ClearDepthLeavesColourMaskSeven) {
    GRCmdBuffer* b = Begin();
    b->GetCache().SetColorMask(15);
    GRRenderer::ClearDepth(BURect(0, 0, 1, 1), true, true, 0.5f);
    EXPECT_EQ(b->GetCache().muiColorMask, 7);
    EXPECT_EQ(b->GetCache().muiDepthFunc, 5);
}

TEST_F(RendererTest, ClearDrawsAndDecodes) {
    GRCmdBuffer* b = Begin();
    b->WriteDirtyStates(false);
    const uint32_t from = Used();
    GRRenderer::ClearColor(BURect(0, 0, 1, 1), true, true, 0xFF0000FFu);
    RegRecorder r = DecodeFrom(from);
    EXPECT_EQ(r.errors, 0u);
    bool viewportX = false, drawn = false;
    for (const platform::GpuRegWrite& w : r.writes) {
        drawn |= w.reg == 0x022F;
        viewportX |= w.reg == 0x0068;
    }
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(viewportX);
}

TEST_F(RendererTest, TextureBinding) {
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    GRRenderer::SetTexture(static_cast<const GRTexture*>(nullptr), 0, kUVAddr_Repeat);
    EXPECT_EQ(c.muiTexFaceAddr[0], platform::kDeviceMemoryPhysicalBase);
    EXPECT_EQ(c.muiTex0Type, 0);
    EXPECT_EQ(c.muiTexWidth[0], 32);
    EXPECT_EQ(c.muiTexHeight[0], 32);
    EXPECT_EQ(c.muiTexFormat[0], 0);
    EXPECT_EQ(c.muiTexMaxLod[0], 0);
    EXPECT_EQ(c.muiTexWrapS[0], 2);

    // A cube map: six faces, clamped even with mode 0.
    static uint8_t cube[6 * 8192];
    GRTextureImp t;
    CMTextureHeader3DS h;
    h.uiWidth = h.uiHeight = 64;
    h.uiLevels = 1;
    h.uiFormat = 3;
    h.uiFlags = CMTextureHeader3DS::kFlag_CubeMap;
    t.SetTextureHeader(h, sizeof(cube));
    t.SetTextureData(nullptr);
    struct Fake : GRTexture {
        Fake(const CMTextureHeader3DS& hd, uint32_t addr, uint32_t size) {
            mHeader = hd;
            muiPhysicalAddress = addr;
            muiDataSize = size;
        }
    } fake(h, 0x20001000u, sizeof(cube));
    GRRenderer::SetTexture(&fake, 0, kUVAddr_Repeat);
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(c.muiTexFaceAddr[k], 0x20001000u + k * 8192) << k;
    EXPECT_EQ(c.muiTexCube, 1);
    EXPECT_EQ(c.muiTex0Type, 1);
    EXPECT_EQ(c.muiTexWrapS[0], 0);
    EXPECT_EQ(c.muiTexWrapT[0], 0);

    // Same address again on unit 0 keeps a type another pass gave it.
    GRRenderer::SetTexture(&h, 0x20004000u, 0, kUVAddr_Clamp);
    c.muiTex0Type = 2;
    c.Clean();
    GRRenderer::SetTexture(&h, 0x20004000u, 0, kUVAddr_Clamp);
    EXPECT_EQ(c.muiTex0Type, 2);
    EXPECT_EQ(c.GetDirty(GRCmdCache::kDirty_Texture), 0u);
    // Units 1 and 2 enable with an address.
    GRRenderer::SetTexture(&h, 0x20008000u, 2, kUVAddr_Clamp);
    EXPECT_EQ(c.muiTexAddr[1], 0x20008000u);
    EXPECT_EQ(c.muiTexEnable[1], 1);
    EXPECT_NE(c.GetDirty(GRCmdCache::kDirty_Texture) & 0x4, 0u);
}

TEST_F(RendererTest, MaterialVertexLayouts) {
    struct Case {
        const char* name;
        int flags;
        bool morph;
        uint8_t attrs[12];
        uint8_t count;
        uint16_t fixedMask;
    } const cases[] = {
        {"colours, normals, two uv sets", 0x2 | 0x1000 | (2 << 5), false, {0, 1, 2, 4, 5}, 5, 0x3C8},
        {"position only", 0, false, {0}, 1, 0x3FE},
        {"everything with morph", 0x2 | 0x1000 | 0x10000 | (3 << 5) | 0x8000, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 0},
        {"tangents and generics without colours", 0x10000 | 0x8000, false, {0, 3, 7, 8}, 4, 0x276},
    };
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    GRRenderer::BeginVtxAttribMaterial();
    EXPECT_EQ(c.muiAttrTotal, 10);
    EXPECT_EQ(c.muiShaderEntry, kShader_MaterialMeshes);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GRRenderer::SetupVtxAttribMaterial(k.flags, 0x80808080u, k.morph);
        EXPECT_EQ(c.muiBufferCompCount[0], k.count);
        for (unsigned i = 0; i < k.count; ++i) EXPECT_EQ(c.muiBufferElem[0][i], k.attrs[i]) << i;
        EXPECT_EQ(c.muiFixedMask, k.fixedMask);
        EXPECT_EQ(c.muiBufferCompCount[1], k.morph ? 1 : 0);
    }
    GRRenderer::SetupVtxAttribMaterial(0x4, 0x80808080u, false);
    EXPECT_EQ(c.muiFixedValue[1], 0x80808080u);
    GRRenderer::EndVtxAttribMaterial();
    EXPECT_EQ(c.muiFixedMask, 0);
    EXPECT_EQ(c.muiBufferStride[1], 0);
}

TEST_F(RendererTest, ResolveAndBlurLayouts) {
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    static uint8_t texels[64 * 64 * 4];
    GRTexture t(64, 64, texels);
    GRRenderer::PrepareResolve(&t, BURect(0, 0, 32, 16));
    EXPECT_EQ(c.muiShaderEntry, kShader_ResolveToTexture);
    EXPECT_EQ(c.muiColorMask, 7);
    EXPECT_EQ(c.muiTex0Type, 5);
    EXPECT_EQ(c.muiDepthFunc, 5);
    GRRenderer::SetupFullScreenBlurArray(0x55555555u);
    EXPECT_EQ(c.muiAttrTotal, 3);
    EXPECT_EQ(c.muiFixedMask, 2);
    EXPECT_EQ(c.muiFixedValue[1], 0x55555555u);
    EXPECT_EQ(c.muiBufferElem[0][1], 2);
    EXPECT_EQ(c.muiVertexCount, 4u);
    EXPECT_EQ(c.muiIndex16, 0);
}

namespace {

// The demo's checker texture: 64x64 RGBA8 with two levels, the second being its low quality.
tools::PakTexture DemoChecker() {
    tools::TexImage im;
    im.width = im.height = 64;
    im.rgba.resize(64 * 64 * 4);
    for (size_t i = 0; i < im.rgba.size(); ++i) im.rgba[i] = uint8_t(i * 3);
    tools::PakTexture t;
    EXPECT_TRUE(tools::MakeTexture(im, tools::kTex_RGBA8, 2, true, t));
    return t;
}

}  // namespace

TEST_F(RendererTest, DemoTextureLoadsInBothQualitiesAndBinds) {
    const tools::PakTexture demo = DemoChecker();
    tools::PakWriter w;
    tools::WriteTextureChunk(w, demo);
    const std::vector<uint8_t> bytes = w.Data();
    struct Case {
        const char* name;
        bool low;
        uint16_t size;
        uint8_t maxLod;
        uint32_t loaded;
    } const cases[] = {
        {"full quality", false, 64, 1, 64 * 64 * 4 + 32 * 32 * 4},
        {"low quality", true, 32, 0, 32 * 32 * 4},
    };
    GRCmdBuffer* b = Begin();
    GRCmdCache& c = b->GetCache();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BUMemStream s;
        s.Open(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk, sub;
        ASSERT_TRUE(chunk.Read(s));
        GRTextureImp t;
        EXPECT_TRUE(t.PreLoad(chunk, s));
        ASSERT_TRUE(chunk.ReadSub(sub, s));
        ASSERT_TRUE(t.Load(sub, s, 0, k.low));
        EXPECT_EQ(t.GetLoadedSize(), k.loaded);
        ASSERT_NE(t.GetPhysicalAddress(), 0u);
        EXPECT_EQ(t.GetPhysicalAddress() % 128, 0u);
        GRRenderer::SetTexture(&t, 1, kUVAddr_Repeat);
        EXPECT_EQ(c.muiTexAddr[0], t.GetPhysicalAddress());
        EXPECT_EQ(c.muiTexEnable[0], 1);
        EXPECT_EQ(c.muiTexWidth[1], k.size);
        EXPECT_EQ(c.muiTexHeight[1], k.size);
        EXPECT_EQ(c.muiTexMaxLod[1], k.maxLod);
        EXPECT_EQ(c.muiTexFormat[1], 0);
        // The bytes the GPU reads at that address are the level the header names.
        const uint8_t* gpu = platform::GpuGetHostAddr(t.GetPhysicalAddress(), k.loaded);
        ASSERT_NE(gpu, nullptr);
        EXPECT_EQ(gpu[0], demo.data[k.low ? 64 * 64 * 4 : 0]);
        GRRenderer::SetTexture(static_cast<const GRTexture*>(nullptr), 1, kUVAddr_Repeat);
    }
}

}  // namespace
