// The movie quad and its draw with the TextureToScreen entry point.
#include "Engine/Graphics/3ds/GRRenderMovie.h"

#include <cstring>

#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/Movie/MVMovie.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Memory.h"

namespace {

// The quad comes from device memory, purpose 2 (vertices).
constexpr uint32_t kMovieQuadPurpose = 0x102;

// Width over height of the area the movie is shown on. A value past the lower screen returns the
// movie's own ratio, so the caller compares two equal ratios and leaves the quad at full size. For
// a real screen, 400x240 (1.667) or 320x240 (1.333) stands in until the graphics manager exists
// and reports a nonzero width and height.
float MovieScreenAspect(unsigned screen, unsigned width, unsigned height) {
    if (screen > kScreen_Lower) return float(width) / float(height);
    uint32_t w = screen == kScreen_Upper ? 400 : 320, h = 240;
    if (gpGraphicsMgrPtr && gpGraphicsMgrPtr->GetScreenWidth(screen) && gpGraphicsMgrPtr->GetScreenHeight(screen)) {
        w = gpGraphicsMgrPtr->GetScreenWidth(screen);
        h = gpGraphicsMgrPtr->GetScreenHeight(screen);
    }
    return float(w) / float(h);
}

}  // namespace

uint32_t GRRenderMovie::PowerOfTwo(uint32_t n) {
    // Subtracting 1 first keeps exact powers unchanged: 256 stays 256, while 400 becomes 399,
    // smears to 511 and returns 512. An n of 0 wraps round and returns 0, so callers must exclude
    // it before dividing by the result.
    uint32_t v = n - 1;
    v |= v >> 1, v |= v >> 2, v |= v >> 4, v |= v >> 8, v |= v >> 16;
    return v + 1;
}

uint8_t* GRRenderMovie::AllocAndInitQuadBuf(unsigned w, unsigned h, Screens_e screen) {
    if (w == 0 || h == 0) return nullptr;
    uint8_t* quad =
        static_cast<uint8_t*>(GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, kMovieQuadPurpose, 0, kQuadBytes));
    if (!quad) return nullptr;
    // The picture fills only part of a texture whose sides are powers of two. For 400x240 in
    // 512x256, U is 0.78125 and V is 0.9375.
    const float U = float(w) / float(PowerOfTwo(w)), V = float(h) / float(PowerOfTwo(h));
    const float l = MovieScreenAspect(screen, w, h), m = float(w) / float(h);
    float X = 1.0f, Y = 1.0f;
    // Clip x runs along the screen's height (the target is turned): a wider movie is shortened
    // in height, a narrower one in width.
    if (l < m) X = 1.0f - (m / l - 1.0f);
    else Y = 1.0f - (l / m - 1.0f);
    // Texture u runs along clip y and v along clip x, because the target is turned. The used rows
    // are those from 1 - V to 1, so 240 lines in a 256 line texture are read from v 0.0625 to 1.
    const float v[16] = {X, Y, 0.0f, 1.0f, X, -Y, U, 1.0f, -X, Y, 0.0f, 1.0f - V, -X, -Y, U, 1.0f - V};
    std::memcpy(quad, v, sizeof v);
    // The indices follow the 64 bytes of vertices directly; SetupQuadBufArray relies on that
    // offset.
    for (uint8_t i = 0; i < 4; ++i) quad[64 + i] = i;
    // Must come after both writes, since it covers vertices and indices together, 68 bytes.
    platform::GpuUpdateBuffer(quad, size_t(kQuadBytes));
    return quad;
}

void GRRenderMovie::FreeQuadBuf(uint8_t* quad) {
    if (quad) GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, kMovieQuadPurpose, 0, quad);
}

void GRRenderMovie::SetupQuadBufArray(unsigned char* quad) {
    if (!quad) return;
    // The vertex arrays take offsets from the device memory base, not CPU pointers, so the quad
    // must come from AllocAndInitQuadBuf.
    const uint32_t offset = platform::GetPhysicalAddress(quad) - platform::kDeviceMemoryPhysicalBase;
    GRRenderer::SetupQuadBufArray(offset, offset + 64);
}

void GRRenderMovie::RenderMovieFullScreen(MVMovie* movie, Screens_e screen) {
    GRCmdCache* c = GRCmdBufferMgr::ActiveCache();
    if (!c || !movie) return;
    const uint32_t flags = movie->GetStateFlags();
    if (!(flags & MVMovie::kState_Playing) || (flags & MVMovie::kState_Ended) || movie->GetRenderTarget() ||
        movie->GetScreen() != screen || !movie->GetTexture() || !movie->GetQuad())
        return;
    using D = GRCmdCache;
    GRRenderer::ResetViewport(true);
    c->SetZMode(false, kPicaTest_Always, false);
    c->Set(c->muiCullMode, 0, D::kDirty_Common, 0x8);
    GRCmdBufferMgr::BindShader(GRRenderer::GetUberShader(), kShader_TextureToScreen);
    SetupQuadBufArray(movie->GetQuad());
    GRRenderer::SetTexture(movie->GetTexture(), 0, kUVAddr_Clamp);
    c->Set(c->muiCombSrc[0][0], 3, D::kDirty_Combiner, 0x1);
    // Colour comes from texture 0 but alpha from the constant, set to all ones below, so the alpha
    // stored in the movie texture has no effect.
    c->Set(c->muiCombSrc[0][3], 14, D::kDirty_Combiner, 0x1);
    c->Set(c->muiCombConst[0], 0xFFFFFFFFu, D::kDirty_Combiner, 0x40000);
    c->Set(c->muiCombOperand[0][0], 0, D::kDirty_Combiner, 0x40);
    c->Set(c->muiCombOperand[0][3], 0, D::kDirty_Combiner, 0x40);
    c->Set(c->muiCombMode[0][0], 0, D::kDirty_Combiner, 0x1000);
    c->Set(c->muiCombMode[0][1], 0, D::kDirty_Combiner, 0x1000);
    // Colour is written as source times one plus target times zero, replacing what was there. The
    // alpha equation and factors are handed back with their current values and so stay as they
    // were.
    c->SetBlendFunc(0, c->muiBlendEq[1], 1, 0, c->muiBlendSrc[1], c->muiBlendDst[1]);
    GRCmdBufferMgr::DrawElements(true);
    // Unbinds texture unit 0 so that later draws do not keep the movie texture; the dirty bit is
    // raised only if something was bound.
    if (c->muiTexFaceAddr[0] || c->muiTexCube) {
        c->muiTexFaceAddr[0] = 0;
        c->muiTexCube = 0;
        c->muiDirty[D::kDirty_Texture] |= 0x1;
    }
    c->Set(c->muiTex0Type, 5, D::kDirty_Texture, 0x18);
    c->SetZMode(true, kPicaTest_LessEqual, true);
}
