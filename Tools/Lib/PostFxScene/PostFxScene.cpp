// The post effects' scene: renderer set-up without a graphics manager, the scene's rectangles,
// the run on the software GPU and the screen image read back from the turned target.
#include "Tools/Lib/PostFxScene/PostFxScene.h"

#include <cstring>
#include <new>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Memory/MMMemoryHeaps.h"
#include "Platform/Gpu/GpuCmdDecoder.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Os/Memory.h"

namespace tools {

namespace {

constexpr uint32_t kSceneHeapBytes = 16u << 20;
constexpr uint32_t kSceneDeviceBytes = 4u << 20;
constexpr uint32_t kSceneTargetBytes = PostFxScene::kTargetWidth * PostFxScene::kTargetHeight * 4;

// The render target at the start of VRAM A with the post-effect area after it; depth in B.
constexpr uint32_t kSceneColour = platform::kVramAPhysicalBase;
constexpr uint32_t kSceneDepth = platform::kVramBPhysicalBase;

// The halo scene's two objects (no model: the halo pass draws them through the hook).
alignas(GO3dObj) unsigned char gSceneObjBuf[2][sizeof(GO3dObj)];
GO3dObj* gpSceneObjs[2] = {};
const BURect kSceneObjRects[2] = {BURect(150.0f, 70.0f, 100.0f, 100.0f), BURect(215.0f, 100.0f, 80.0f, 110.0f)};

// Draws a screen rectangle in a flat colour with the quad, leaving blending and the colour
// mask as the pass set them.
void SceneQuad(const BURect& r, uint32_t colour) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    const GRCacheRect v = GRRenderPostEffects::ViewportRect(r, PostFxScene::kTargetWidth, PostFxScene::kTargetHeight, false);
    c->SetViewport(v);
    c->SetScissor(true, v);
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_Clear);
    const float depth[4] = {-0.5f, -0.5f, -0.5f, -0.5f};
    GRCmdBufferMgr::mspActiveCmdBuffer->SetVShaderConstantF(84, depth, 1);
    GRRenderer::SetupQuadBufArray();
    c->SetZMode(true, kPicaTest_Always, false);
    c->Set(c->muiCombSrc[0][0], 14, GRCmdCache::kDirty_Combiner, 0x1);
    c->Set(c->muiCombSrc[0][3], 14, GRCmdCache::kDirty_Combiner, 0x1);
    c->Set(c->muiCombOperand[0][0], 0, GRCmdCache::kDirty_Combiner, 0x40);
    c->Set(c->muiCombOperand[0][3], 0, GRCmdCache::kDirty_Combiner, 0x40);
    c->Set(c->muiCombMode[0][0], 0, GRCmdCache::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombMode[0][1], 0, GRCmdCache::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombConst[0], colour, GRCmdCache::kDirty_Combiner, 0x40000);
    GRCmdBufferMgr::DrawElements(true);
}

void SceneDrawHaloObj(GO3dObj* o, GRCamera*, unsigned, GO3dObjRenderPaths_e path) {
    for (unsigned i = 0; i < 2; ++i) {
        if (o != gpSceneObjs[i]) continue;
        const uint8_t* h = o->GetHaloParams();
        const uint32_t colour = path == kRenderPath_HaloCasters
                                    ? (uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | 0xFFu)
                                    : 0xFFu;
        // A model drawn by the object pass keeps the viewport: so does its stand-in.
        GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
        const GRCacheRect viewport = c->GetViewport(), scissor = c->GetScissor();
        SceneQuad(kSceneObjRects[i], colour);
        c->SetViewport(viewport);
        c->SetScissor(true, scissor);
    }
}

}  // namespace

PostFxCamera::PostFxCamera() {
    mViewport = BURect(0.0f, 0.0f, float(PostFxScene::kScreenWidth), float(PostFxScene::kScreenHeight));
    mfFov = 1.0f;
}

// The memory manager of the scenes: made once and left installed for the rest of the process,
// because platform registries may keep blocks taken from it while it was installed.
MMMemoryMgr* PostFxSceneMemory() {
    static MMMemoryMgr* mgr = [] {
        MMMemoryMgr* m = new MMMemoryMgr();
        uint8_t* heap = new uint8_t[kSceneHeapBytes];
        m->Init(heap, kSceneHeapBytes);
        uint8_t* start[2] = {heap, platform::GetDeviceMemoryAddress()};
        uint32_t size[2] = {kSceneHeapBytes, uint32_t(platform::GetDeviceMemorySize())};
        const uint32_t table[5] = {0, 0, 1, 0xFFFFFFFFu, 0};
        m->InitHeaps(start, size, table);
        m->GetQuarantine().SetEnabled(false);
        return m;
    }();
    return mgr;
}

PostFxScene::PostFxScene() {
    if (platform::GetDeviceMemorySize() == 0 && !platform::SetDeviceMemorySize(kSceneDeviceBytes)) return;
    MMSetGlobalAllocator(PostFxSceneMemory());
    platform::GpuDeleteAllCmdlists();
    GRCmdList::smuiBoundCmdList = 0;
    gpCmdBufferMgrPtr = new (guiCmdBufferMgrBuf) GRCmdBufferMgr();
    if (!GRRenderer::Init()) return;
    mpBuffer = gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true);
    GRRenderPostEffects::smuiRTCopy = kSceneColour + kSceneTargetBytes;
    GRRenderPostEffects::smuiRTAddr = GRRenderPostEffects::smuiRTCopy + kSceneTargetBytes;
    for (unsigned i = 0; i < 2; ++i) {
        gpSceneObjs[i] = new (gSceneObjBuf[i]) GO3dObj(0x600 + i);
        // Caster: orange, opacity 1; hider: hides halos.
        const uint8_t caster[4] = {255, 160, 32, 0x1}, hider[4] = {0, 0, 0, 0x2};
        gpSceneObjs[i]->SetHaloParams(i == 0 ? caster : hider, 1.0f);
    }
    mbOk = mpBuffer != nullptr;
}

PostFxScene::~PostFxScene() {
    RemoveHaloDrawing();
    for (GO3dObj*& o : gpSceneObjs) {
        if (o) o->~GO3dObj();
        o = nullptr;
    }
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
    GRRenderer::Release();
    if (gpCmdBufferMgrPtr) gpCmdBufferMgrPtr->~GRCmdBufferMgr();
    gpCmdBufferMgrPtr = nullptr;
    platform::GpuDeleteAllCmdlists();
    GRCmdList::smuiBoundCmdList = 0;
    GRRenderPostEffects::smuiRTCopy = GRRenderPostEffects::smuiRTAddr = 0;
}

GO3dObj* PostFxScene::HaloCaster() { return gpSceneObjs[0]; }
GO3dObj* PostFxScene::HaloHider() { return gpSceneObjs[1]; }
void PostFxScene::InstallHaloDrawing() { GRRenderHaloPostFX::smpfnRenderObj = &SceneDrawHaloObj; }
void PostFxScene::RemoveHaloDrawing() { GRRenderHaloPostFX::smpfnRenderObj = &GRRenderHaloPostFX::RenderObjDefault; }

void PostFxScene::Begin() {
    mpBuffer->BeginRecording();
    GRCmdBufferMgr::mspActiveCmdBuffer = mpBuffer;
    GRCmdCache& c = mpBuffer->GetCache();
    // Each recording runs on its own from a cleared GPU: every state is written again.
    c.Invalidate();
    GRCmdBufferMgr::InitDefaultStates(mpBuffer);
    c.SetColorBuffer({kSceneColour, uint16_t(kTargetWidth), uint16_t(kTargetHeight), 0});
    c.SetDepthBuffer({kSceneDepth, uint16_t(kTargetWidth), uint16_t(kTargetHeight), 3});
}

void PostFxScene::FillRect(const BURect& r, uint32_t colour) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c) return;
    SceneQuad(r, colour);
    c->SetZMode(true, kPicaTest_LessEqual, true);
}

void PostFxScene::DrawBloomScene() {
    GRCmdCache& c = mpBuffer->GetCache();
    c.SetBlendFunc(0, 0, 1, 0, 1, 0);
    c.SetColorMask(15);
    // The scene at half range: 0x80 is full white once the bloom doubles it.
    FillRect(BURect(0, 0, 400, 240), 0x101828FFu);
    FillRect(BURect(0, 180, 400, 60), 0x283020FFu);
    FillRect(BURect(40, 40, 60, 60), 0x808080FFu);     // white
    FillRect(BURect(130, 50, 40, 110), 0x807010FFu);   // yellow
    FillRect(BURect(200, 60, 70, 40), 0x602020FFu);    // dim red
    FillRect(BURect(300, 30, 12, 140), 0x7880FFFFu);   // light blue bar, over range in blue
    FillRect(BURect(330, 120, 40, 40), 0x404040FFu);   // grey
    c.SetColorMask(7);
    GRRenderer::ResetViewport(true);
}

void PostFxScene::DrawHaloScene() {
    GRCmdCache& c = mpBuffer->GetCache();
    c.SetBlendFunc(0, 0, 1, 0, 1, 0);
    c.SetColorMask(15);
    FillRect(BURect(0, 0, 400, 240), 0x203040FFu);
    FillRect(BURect(0, 190, 400, 50), 0x304028FFu);
    FillRect(kSceneObjRects[0], 0xC08040FFu);  // the caster
    FillRect(kSceneObjRects[1], 0x505868FFu);  // the hider in front of its right part
    c.SetColorMask(7);
    GRRenderer::ResetViewport(true);
}

uint32_t PostFxScene::RecordedBytes() const {
    return uint32_t(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_WritePosition) -
                    platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_BufferStart));
}

bool PostFxScene::Run(uint32_t from, uint32_t to, bool fresh) {
    const uint32_t* start =
        reinterpret_cast<const uint32_t*>(platform::GpuGetCmdlistParameter(platform::kGpuCmdlistParam_BufferStart));
    if (fresh || !mpGpu) {
        platform::GpuClearVram();
        mpGpu = std::make_unique<platform::GpuSoftExecutor>();
    }
    const uint32_t failed = mpGpu->FailedDraws();
    const bool ok = to > from && platform::GpuDecodeCommands(start + from / 4, (to - from) / 4, *mpGpu);
    muiDraws = mpGpu->DrawCount();
    return ok && mpGpu->FailedDraws() == failed;
}

bool PostFxScene::Execute() {
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
    return Run(0, RecordedBytes(), true);
}

uint32_t PostFxScene::TargetPixel(uint32_t address, uint32_t width, uint32_t height, uint32_t x, uint32_t yDown) {
    const uint8_t* base = platform::GpuGetHostAddr(address, width * height * 4);
    if (!base || x >= width || yDown >= height) return 0;
    const uint8_t* p = base + 4 * platform::GpuTiledPixelIndex(x, yDown, width);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t PostFxScene::ScreenPixel(uint32_t x, uint32_t y) const {
    // Screen x runs along the target's rows, screen y against its columns.
    return TargetPixel(kSceneColour, kTargetWidth, kTargetHeight, kTargetWidth - 1 - y, x);
}

std::vector<uint8_t> PostFxScene::ScreenRgb() const {
    std::vector<uint8_t> rgb(kScreenWidth * kScreenHeight * 3);
    for (uint32_t y = 0; y < kScreenHeight; ++y) {
        for (uint32_t x = 0; x < kScreenWidth; ++x) {
            const uint32_t p = ScreenPixel(x, y);
            for (unsigned k = 0; k < 3; ++k) rgb[(y * kScreenWidth + x) * 3 + k] = uint8_t(p >> (24 - 8 * k));
        }
    }
    return rgb;
}

}  // namespace tools
