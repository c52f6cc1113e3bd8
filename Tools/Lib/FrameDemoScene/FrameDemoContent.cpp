// framedemo's drawn scene: a demo texture drawn as a textured quad (TextureToScreen) on each
// screen, and on the upper screen a corner of the frame copied into a texture (block image
// copies and ResolveToTexture) and drawn again.
#include "Tools/Lib/FrameDemoScene/FrameDemoContent.h"

#include <cstring>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRTexture.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"

namespace {

using D = GRCmdCache;

constexpr uint16_t kDemoTexSize = 128;
constexpr uint16_t kCopyWidth = 200, kCopyHeight = 120;  // upper-screen corner copied back

GRTexture* gDemoTexture = nullptr;
GRTexture* gCopyTexture = nullptr;
void* gDemoData = nullptr;
void* gCopyData = nullptr;

// The demo texture: a colour ramp with a bright frame, a dark cross and a marker square near
// its first texels (so that its orientation shows), tiled RGBA8.
void FillDemoTexture(uint8_t* data) {
    const uint32_t n = kDemoTexSize;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            uint8_t r = uint8_t(x * 2), g = uint8_t(y * 2), b = uint8_t(255 - x - y / 2);
            if (x < 6 || y < 6 || x >= n - 6 || y >= n - 6) r = g = b = 240;
            if ((x > 60 && x < 68) || (y > 60 && y < 68)) r = g = b = 30;
            if (x >= 12 && x < 36 && y >= 12 && y < 36) r = 255, g = 230, b = 0;
            // t = 0 is the last stored row: image row y (from the top) is stored row y.
            uint8_t* p = data + 4 * platform::GpuTiledPixelIndex(x, y, n);
            p[0] = 255, p[1] = b, p[2] = g, p[3] = r;
        }
    }
}

// Viewport and scissor over a rectangle of the current screen given in screen fractions
// (the target holds the screen turned by 90 degrees).
void SetScreenRect(GRCmdCache& c, float x, float y, float w, float h) {
    uint32_t W, H, Tw, Th;
    GRRenderer::GetScreenDims(W, H, Tw, Th);
    const uint32_t vx = uint32_t((1.0f - (y + h)) * float(H) + float(Tw - H));
    const uint32_t vy = uint32_t((1.0f - (x + w)) * float(W) + float(Th - W));
    const uint32_t vw = uint32_t(h * float(H)), vh = uint32_t(w * float(W));
    c.SetViewport({vx, vy, vw, vh});
    c.SetScissor(true, {vx, vy, vw, vh});
}

// The texture over the rectangle through the TextureToScreen entry point, then the state the
// engine expects back (depth test and write, stage 0 constant, unit 0 unbound, viewport).
void DrawTextureToScreen(const GRTexture* texture, float x, float y, float w, float h) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !texture) return;
    SetScreenRect(*c, x, y, w, h);
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_TextureToScreen);
    GRRenderer::SetupQuadBufArray();
    c->SetZMode(true, kPicaTest_Always, false);
    GRRenderer::SetTexture(texture, 0, kUVAddr_Clamp);
    c->Set(c->muiCombSrc[0][0], 3, D::kDirty_Combiner, 0x1);
    c->Set(c->muiCombSrc[0][3], 14, D::kDirty_Combiner, 0x1);
    c->Set(c->muiCombOperand[0][0], 0, D::kDirty_Combiner, 0x40);
    c->Set(c->muiCombOperand[0][3], 0, D::kDirty_Combiner, 0x40);
    c->Set(c->muiCombMode[0][0], 0, D::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombMode[0][1], 0, D::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombConst[0], 0xFFFFFFFFu, D::kDirty_Combiner, 0x40000);
    c->SetBlendFunc(0, 0, 1, 0, 1, 0);
    GRCmdBufferMgr::DrawElements(true);
    c->SetZMode(true, kPicaTest_LessEqual, true);
    c->Set(c->muiCombSrc[0][0], 14, D::kDirty_Combiner, 0x1);
    if (c->muiTexFaceAddr[0] || c->muiTexCube) {
        c->muiTexFaceAddr[0] = 0;
        c->muiTexCube = 0;
        c->muiDirty[D::kDirty_Texture] |= 0x1;
        c->Set(c->muiTex0Type, 5, D::kDirty_Texture, 0x18);
    }
    GRRenderer::ResetViewport(true);
}

}  // namespace

bool FrameDemoContentInit() {
    const uint32_t demoBytes = uint32_t(kDemoTexSize) * kDemoTexSize * 4;
    // The copy texture holds the corner rounded up to powers of two (256 x 128).
    const uint32_t copyBytes = 256u * 128u * 4u;
    gDemoData = GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, demoBytes);
    gCopyData = GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, copyBytes);
    if (!gDemoData || !gCopyData) return false;
    FillDemoTexture(static_cast<uint8_t*>(gDemoData));
    std::memset(gCopyData, 0, copyBytes);
    platform::GpuUpdateBuffer(gDemoData, demoBytes);
    gDemoTexture = new GRTexture(kDemoTexSize, kDemoTexSize, gDemoData);
    gCopyTexture = new GRTexture(256, 128, gCopyData);
    return gDemoTexture && gCopyTexture;
}

void FrameDemoContentRelease() {
    delete gDemoTexture;
    delete gCopyTexture;
    gDemoTexture = gCopyTexture = nullptr;
    if (gDemoData) GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, gDemoData);
    if (gCopyData) GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, gCopyData);
    gDemoData = gCopyData = nullptr;
}

void FrameDemoContentDraw(unsigned screen) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!gDemoTexture || !gpGraphicsMgrPtr || !c) return;
    // The other screen's recording runs on the GPU between this buffer's recordings, so the
    // GPU does not hold what this cache remembers: every cached state is written again and
    // the entry point bound anew.
    std::memcpy(c->muiDirty, GRCmdCache::skuiDirtyResetMask, sizeof c->muiDirty);
    c->muiShaderEntry = 255;
    if (screen != 0) {
        DrawTextureToScreen(gDemoTexture, 0.2f, 0.1f, 0.6f, 0.8f);
        return;
    }
    // Upper screen: the texture in the top-left corner, that corner copied into a texture
    // (which draws at the start of the target: the corner is drawn again afterwards) and the
    // copy drawn at the bottom right.
    DrawTextureToScreen(gDemoTexture, 0.05f, 0.08f, 0.35f, 0.42f);
    gpGraphicsMgrPtr->GetDevice().CopyRBToTexture(gCopyTexture, BURect(0.0f, 0.0f, kCopyWidth, kCopyHeight));
    GRRenderer::ClearColor(BURect(0.0f, 0.0f, 0.5f, 1.0f), true, true, kFrameDemoUpperClear << 8 | 0xFF);
    DrawTextureToScreen(gDemoTexture, 0.05f, 0.08f, 0.35f, 0.42f);
    DrawTextureToScreen(gCopyTexture, 0.5f, 0.5f, 0.5f, 0.5f);
}

void FrameDemoCamera::Render() {
    gpGraphicsMgrPtr->RenderCam(this, GRGraphicsMgrImp::kPass_Main);
    FrameDemoContentDraw(mScreen);
}

bool FrameDemoSceneStart(FrameDemoCamera& upper, FrameDemoCamera& lower) {
    if (!FrameDemoContentInit()) return false;
    gpGraphicsMgrPtr->SetClearColor(kScreen_Upper, kFrameDemoUpperClear);
    gpGraphicsMgrPtr->SetClearColor(kScreen_Lower, kFrameDemoLowerClear);
    upper.SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
    lower.SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
    gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, &upper);
    gpCameraMgrPtr->AddDrawCamera(kScreen_Lower, &lower);
    return true;
}
